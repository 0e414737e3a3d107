#include "app/shell/Deployment.h"

#include <sys/stat.h>

#include <cstring>
#include <mutex>
#include <string>

#include "foundation/FileINI.h"
#include "foundation/SslConnection.h"
#include "foundation/TraceFunc.h"
#include "plat/codepage.h"
#include "plat/kernel.h"

namespace SkyvaneLib {
namespace {

std::mutex g_mutex;  // guards g_settings
DeploymentSettings g_settings;

// The file is parsed once for all its settings.
class IniReader {
 public:
  explicit IniReader(const char* path) : m_path(path) { m_ini.InitialiseMemoireCacheFichierINI(); }
  ~IniReader() { m_ini.FermeMemoireCacheFichierINI(); }
  CStdString Text(const char* section, const char* key, const char* defaultValue = "") {
    char buffer[1024];
    m_ini.FastGetPrivateProfileString(section, key, defaultValue, buffer, sizeof buffer, m_path);
    return CStdString(buffer);
  }
  // A port is the whole value, a number from 1 to 65535; anything else keeps the default.
  int Port(const char* section, const char* key, int defaultValue) {
    const CStdString text = Text(section, key);
    int port = defaultValue;
    if (text.IsEmpty() || ParseIntSetting(text.GetData(), 1, 65535, port)) return port;
    UITraceFunc::TraceLine("deployment.ini : port invalide ignore, [", section, "] ", key);
    return defaultValue;
  }

 private:
  UIFileINI m_ini;
  const char* m_path;
};

void CheckCode(const char* key, const CStdString& code) {
  if (!code.IsEmpty() && !IsAccessCode(code.GetData()))
    UITraceFunc::TraceLine("deployment.ini : ", key, " n'a pas la forme d'un code d'acces (32 chiffres hexadecimaux)");
}

void Read(const char* path, DeploymentSettings& s) {
  IniReader ini(path);
  s.host = ini.Text("Vendor", "Host");
  s.httpsPort = ini.Port("Vendor", "HttpsPort", 443);
  s.httpPort = ini.Port("Vendor", "HttpPort", 80);
  s.loginCode = ini.Text("Vendor", "LoginCode");
  s.updateCode = ini.Text("Vendor", "UpdateCode");
  s.guestAccount = ini.Text("Vendor", "GuestAccount");
  s.codeSigningCertificate = ini.Text("Vendor", "CodeSigningCertificate");
  s.clientCertificateFolder = ini.Text("Vendor", "ClientCertificateFolder");
  s.caFile = ini.Text("Vendor", "CAFile");
  s.mailCaFile = ini.Text("CrashMail", "CAFile");
  s.mailRelay = ini.Text("CrashMail", "Relay");
  s.mailPort = ini.Port("CrashMail", "Port", 465);
  s.mailSecurity = ini.Text("CrashMail", "Security", "TLS");
  s.mailLogin = ini.Text("CrashMail", "Login");
  s.mailPassword = ini.Text("CrashMail", "Password");
  s.mailSender = ini.Text("CrashMail", "Sender");
  s.mailRecipient = ini.Text("CrashMail", "Recipient");
  CheckCode("LoginCode", s.loginCode);
  CheckCode("UpdateCode", s.updateCode);
}

// The file, a certificate it names, a file the certificate folder offers or a folder on their way that someone else
// may change or own, or a file offered there that is no ordinary file or whose private key others may read. The
// message names the file and what fails, and says how to mend it.
void RefuseUntrusted(const char* file, plat::FileTrust why, const std::string& culprit, CStdString& message) {
  const bool itself = culprit == file;
  message = "Le fichier ";
  message += file;
  message += " décide des installeurs et des serveurs acceptés et ";
  if (why == plat::FileTrust::NotAFile) {
    message += "il offre ";
    message += culprit.c_str();
    message += ", qui n'est pas un fichier ordinaire.\nRetirez-le du dossier puis relancez Tessaly.";
  } else if (why == plat::FileTrust::OthersMayRead) {
    message += "d'autres utilisateurs peuvent lire la clé privée de ";
    message += culprit.c_str();
    message += ".\nRendez-le privé (chmod 600) puis relancez Tessaly.";
  } else {
    if (itself) {
      message += why == plat::FileTrust::OtherOwner ? "appartient à un autre utilisateur."
                                                     : "d'autres utilisateurs peuvent le modifier.";
    } else {
      message += "d'autres utilisateurs peuvent le remplacer : ";
      message += culprit.c_str();
      message += why == plat::FileTrust::OtherOwner ? " appartient à l'un d'eux." : " leur est ouvert en écriture.";
    }
    message += why == plat::FileTrust::OtherOwner
                   ? "\nIl doit être à vous ou à root (chown), puis relancez Tessaly."
                   : itself ? "\nRendez-le modifiable par vous seul (chmod go-w) puis relancez Tessaly."
                            : "\nRendez-le modifiable par vous seul (chmod go-w, ou chmod +t pour un dossier partagé "
                              "comme /tmp) puis relancez Tessaly.";
  }
  UITraceFunc::TraceLine("deployment.ini refuse : ", CSslConnection::TrustFaultText(why), " : ", culprit.c_str());
}

}  // namespace

bool DeploymentSettings::HoldsSecret() const {
  return !loginCode.IsEmpty() || !updateCode.IsEmpty() || !mailPassword.IsEmpty();
}

bool IsAccessCode(const char* text) {
  if (!text || std::strlen(text) != 32) return false;
  for (const char* p = text; *p; ++p)
    if (!((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f'))) return false;
  return true;
}

DeploymentStatus LoadDeployment(const char* path, DeploymentSettings& settings, CStdString& message) {
  settings = DeploymentSettings{};
  message.Empty();
  struct stat st{};
  if (!path || stat(plat::Cp1252ToUtf8(path).c_str(), &st) != 0) {
    UITraceFunc::TraceLine("deployment.ini absent : ", path ? path : "");
    return DeploymentStatus::Missing;
  }
  // The reader refuses such files too; this says why nothing was read.
  if (!S_ISREG(st.st_mode)) {
    UITraceFunc::TraceLine("deployment.ini ignore, pas un fichier ordinaire : ", path);
    return DeploymentStatus::Missing;
  }
  if (static_cast<unsigned long long>(st.st_size) > UIFileINI::kMaxIniFileBytes) {
    UITraceFunc::TraceLine("deployment.ini ignore, trop grand pour un fichier de reglages : ", path);
    return DeploymentStatus::Missing;
  }
  DeploymentSettings read;
  Read(path, read);
  // The file and the certificates it names decide which installer signature, which service and which mail relay
  // are trusted: only the user or root may have put them there.
  for (const char* file : {path, read.codeSigningCertificate.GetData(), read.caFile.GetData(),
                           read.clientCertificateFolder.GetData(), read.mailCaFile.GetData()}) {
    std::string culprit;
    const plat::FileTrust trust = plat::CheckFileTrust(file, culprit);
    if (trust == plat::FileTrust::OtherOwner || trust == plat::FileTrust::OthersMayWrite) {
      RefuseUntrusted(file, trust, culprit, message);
      return DeploymentStatus::Refused;
    }
  }
  // The files the certificate folder offers are as much the deployment's certificates as those it names.
  std::string culprit;
  const plat::FileTrust offered = CSslConnection::CheckClientCertificateFolder(read.clientCertificateFolder, culprit);
  if (offered != plat::FileTrust::Trusted) {
    RefuseUntrusted(read.clientCertificateFolder.GetData(), offered, culprit, message);
    return DeploymentStatus::Refused;
  }
  if (read.HoldsSecret() && (st.st_mode & (S_IRGRP | S_IROTH))) {
    message = "Le fichier de configuration ";
    message += path;
    message += " contient un code d'accès ou un mot de passe et d'autres utilisateurs peuvent le lire.\n"
               "Rendez-le privé (chmod 600) puis relancez Tessaly.";
    UITraceFunc::TraceLine("deployment.ini refuse : lisible par le groupe ou les autres alors qu'il contient un secret");
    return DeploymentStatus::Refused;
  }
  settings = read;
  return DeploymentStatus::Loaded;
}

CStdString DeploymentPath() { return CStdString(plat::ProgramFolder().c_str()) + "deployment.ini"; }

DeploymentSettings Deployment() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_settings;
}

void ApplyDeployment(const DeploymentSettings& settings) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_settings = settings;
  }
  CSslConnection::SetCAFile(settings.caFile);
  CSslConnection::SetClientCertificateFolder(settings.clientCertificateFolder);
}

}  // namespace SkyvaneLib
