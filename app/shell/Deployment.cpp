#include "app/shell/Deployment.h"

#include <sys/stat.h>

#include <cstring>
#include <mutex>

#include "foundation/FileINI.h"
#include "foundation/SslConnection.h"
#include "foundation/TraceFunc.h"
#include "plat/codepage.h"
#include "plat/kernel.h"

namespace SkyvaneLib {
namespace {

std::mutex g_mutex;  // guards g_settings
DeploymentSettings g_settings;

class IniReader {
 public:
  explicit IniReader(const char* path) : m_path(path) {}
  CStdString Text(const char* section, const char* key, const char* defaultValue = "") {
    char buffer[1024];
    m_ini.FastGetPrivateProfileString(section, key, defaultValue, buffer, sizeof buffer, m_path);
    return CStdString(buffer);
  }
  // A port of 1 to 65535; anything else keeps the default.
  int Port(const char* section, const char* key, int defaultValue) {
    const int port = m_ini.FastGetPrivateProfileInt(section, key, defaultValue, m_path);
    if (port >= 1 && port <= 65535) return port;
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

// Whether group or others may change a file that exists (a missing one is not refused here: using it fails).
bool OthersMayWrite(const char* path) {
  struct stat st{};
  if (!path || !*path || stat(plat::Cp1252ToUtf8(path).c_str(), &st) != 0) return false;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

void RefuseWritable(const char* path, CStdString& message) {
  message = "Le fichier ";
  message += path;
  message += " décide des installeurs et du service acceptés et d'autres utilisateurs peuvent le modifier.\n"
             "Rendez-le modifiable par vous seul (chmod go-w) puis relancez Tessaly.";
  UITraceFunc::TraceLine("deployment.ini refuse : modifiable par le groupe ou les autres : ", path);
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
  if (!path || stat(plat::Cp1252ToUtf8(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    UITraceFunc::TraceLine("deployment.ini absent : ", path ? path : "");
    return DeploymentStatus::Missing;
  }
  DeploymentSettings read;
  Read(path, read);
  // The file and the certificates it names decide which installer signature and which service are trusted.
  for (const char* file : {path, read.codeSigningCertificate.GetData(), read.caFile.GetData()}) {
    if (OthersMayWrite(file)) {
      RefuseWritable(file, message);
      return DeploymentStatus::Refused;
    }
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
