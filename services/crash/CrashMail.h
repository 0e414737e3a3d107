// The report's zip and its mail to the vendor. The relay, port, security, account, password, sender and
// recipient are deployment settings (section [CrashMail] of deployment.ini); the password is never traced or
// shown, and a deployment.ini that holds one is refused when others may read it.
#pragma once

#include <atomic>
#include <string>

#include "services/smtp/SmtpClient.h"

struct CrashMailSettings {
  std::string relay;
  int port = 465;
  SmtpSecurity security = SECURITY_SSL;
  std::string login;
  std::string password;
  std::string sender;
  std::string recipient;
  std::string caFile;  // certificate authorities trusted for the relay besides the system's
};

// Reads the settings; false (with a trace line) when the file or the relay's authorities file it names may be
// changed by someone other than the user or root (plat::CheckFileTrust), when the file holds a password and is
// group- or world-readable, or when the relay, sender or recipient is missing.
bool LoadCrashMailSettings(const char* iniPath, CrashMailSettings& settings);
// deployment.ini beside the program unless set (tests).
void SetDeploymentPath(const char* path);
std::string GetDeploymentPath();

// Zips the five report files into the archive, each under its plain name; false when the zip could not be made.
// The archive is made under a fresh name beside its place and renamed into place: a link or an older file at its
// name is replaced, never written through; a zip that fails leaves what was there.
bool ZipReport(const char* zipPath);
// True when the file exists and is not empty.
bool FileHasContent(const char* path);

// Builds and sends the report mail with the zip attached and the body text ("Unknown email" when empty or
// null); false when the settings are unusable or the mail client failed. A `stop` that turns true ends the
// mail's waits on the relay (within a tenth of a second) and the send fails.
bool SendCrashMail(const char* attachment, const char* body, const std::atomic<bool>* stop = nullptr);
