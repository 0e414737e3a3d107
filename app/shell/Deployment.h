// The deployment settings: what one installation of the studio is told about its vendor and its mail relay, read
// from deployment.ini beside the program. Nothing secret is compiled in, and the secrets (the access codes and
// the relay password) are never traced or shown.
#pragma once

#include "foundation/StdString.h"

namespace SkyvaneLib {

struct DeploymentSettings {
  // The vendor's web service.
  CStdString host;            // a host name or address, nothing else
  int httpsPort = 443;        // the account and update queries
  int httpPort = 80;          // the installer download and the pages opened in the browser
  CStdString loginCode;       // access code of the login command (32 lower-case hexadecimal digits)
  CStdString updateCode;      // access code of the update query
  CStdString guestAccount;    // let in without the service's approval; empty admits nobody
  CStdString codeSigningCertificate;   // PEM file of the vendor's code-signing certificate
  CStdString clientCertificateFolder;  // client certificates offered when the service asks for one
  CStdString caFile;          // certificate authorities trusted for the service (empty: the system's)
  // The crash-report mail.
  CStdString mailRelay;
  int mailPort = 465;
  CStdString mailSecurity = "TLS";
  CStdString mailLogin;
  CStdString mailPassword;
  CStdString mailSender;
  CStdString mailRecipient;
  CStdString mailCaFile;      // certificate authorities trusted for the relay besides the system's

  bool HoldsSecret() const;
};

enum class DeploymentStatus { Loaded, Missing, Refused };

// Reads the settings from `path` (CP1252). A file that someone other than the user or root may change or put in
// its place (plat::CheckFileTrust), or that names such a certificate file or certificate folder, or that holds a
// secret and that group or others may read, is refused: `settings` keep their defaults and `message` says why
// (in French, for the user). A missing file
// leaves the defaults. Values that cannot be right (a port out of range, a code of the wrong form) keep their
// default or are traced without their value.
DeploymentStatus LoadDeployment(const char* path, DeploymentSettings& settings, CStdString& message);

// deployment.ini beside the program.
CStdString DeploymentPath();

// A copy of the settings of this run (defaults until ApplyDeployment); any thread.
DeploymentSettings Deployment();
// Makes `settings` the settings of this run and hands the HTTPS client its certificate settings.
void ApplyDeployment(const DeploymentSettings& settings);

// Whether a text is an access code: 32 lower-case hexadecimal digits.
bool IsAccessCode(const char* text);

}  // namespace SkyvaneLib
