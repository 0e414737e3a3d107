/*
 * Loads the crash-mail relay settings from the [CrashMail] section of the deployment file, zips
 * the report files and mails the zip through the SMTP client. SendCrashMail reads the settings
 * again on each call, from the path that GetDeploymentPath returns. A lock shares that path with
 * SetDeploymentPath across threads. LoadCrashMailSettings returns false, after a trace line, in
 * any of these cases: a missing file, an untrusted file or authorities file, a password in a file
 * others may read, or an incomplete relay setup. ZipReport writes a fresh companion file and
 * renames it over the target only once the zip is written and not empty.
 */
#include "services/crash/CrashMail.h"

#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "foundation/FileINI.h"
#include "foundation/TraceFunc.h"
#include "foundation/Zip.h"
#include "plat/codepage.h"
#include "plat/kernel.h"
#include "services/crash/CrashHandler.h"
#include "services/crash/CrashLog.h"

using SkyvaneLib::CZip;
using SkyvaneLib::UIFileINI;
using SkyvaneLib::UITraceFunc;

namespace {

std::mutex g_pathLock;  // guards g_deploymentPath
std::string g_deploymentPath;

std::string Setting(UIFileINI& ini, const char* key, const char* path) {
  char value[1024];
  // An absent key reads as the empty string, which the checks below treat as unset.
  ini.FastGetPrivateProfileString("CrashMail", key, "", value, sizeof value, path);
  return value;
}

SmtpSecurity SecurityOf(const std::string& text) {
  if (strcasecmp(text.c_str(), "STARTTLS") == 0) return SECURITY_STARTTLS;
  if (strcasecmp(text.c_str(), "NONE") == 0) return SECURITY_NONE;
  // The text is matched without regard to case, and any other text, the empty one included,
  // selects SSL.
  return SECURITY_SSL;
}

}  // namespace

void SetDeploymentPath(const char* path) {
  std::lock_guard<std::mutex> hold(g_pathLock);
  g_deploymentPath = path ? path : "";
}

std::string GetDeploymentPath() {
  std::lock_guard<std::mutex> hold(g_pathLock);
  // An empty path, including one set from null, falls back to deployment.ini in the program
  // folder.
  return g_deploymentPath.empty() ? plat::ProgramFolder() + "deployment.ini" : g_deploymentPath;
}

bool LoadCrashMailSettings(const char* iniPath, CrashMailSettings& settings) {
  // The settings are reset first, so nothing from an earlier load survives a refusal.
  settings = CrashMailSettings();
  struct stat st{};
  // The path is in the Windows-1252 code page and is converted for stat; the mode found here is
  // the one checked for the password below.
  if (!iniPath || stat(plat::Cp1252ToUtf8(iniPath).c_str(), &st) != 0) {
    UITraceFunc::TraceAt("LoadCrashMailSettings", __LINE__, "%s", "deployment.ini introuvable");
    return false;
  }
  UIFileINI ini;
  settings.relay = Setting(ini, "Relay", iniPath);
  // The port is the whole value, a number from 1 to 65535 (0: refused below).
  const std::string port = Setting(ini, "Port", iniPath);
  settings.port = 465;
  // An empty Port keeps 465, while text that is not a whole number from 1 to 65535, such as "abc"
  // or "70000", becomes 0 so the check below fails the load.
  if (!port.empty() && !SkyvaneLib::ParseIntSetting(port.c_str(), 1, 65535, settings.port)) settings.port = 0;
  settings.security = SecurityOf(Setting(ini, "Security", iniPath));
  settings.login = Setting(ini, "Login", iniPath);
  settings.password = Setting(ini, "Password", iniPath);
  settings.sender = Setting(ini, "Sender", iniPath);
  settings.recipient = Setting(ini, "Recipient", iniPath);
  settings.caFile = Setting(ini, "CAFile", iniPath);
  // The file and the relay's authorities decide where the report goes and which relay is trusted: only the user
  // or root may have put them there, as at start-up.
  for (const char* file : {iniPath, settings.caFile.c_str()}) {
    std::string culprit;
    const plat::FileTrust trust = plat::CheckFileTrust(file, culprit);
    if (trust == plat::FileTrust::OtherOwner || trust == plat::FileTrust::OthersMayWrite) {
      // The password is cleared before returning, so a refused file's password does not stay in
      // the caller's settings.
      settings.password.clear();
      UITraceFunc::TraceAt("LoadCrashMailSettings", __LINE__, "%s%s",
                           "deployment.ini refuse : modifiable par d'autres utilisateurs : ", culprit.c_str());
      return false;
    }
  }
  // Any group or other permission bit fails the load: mode 0640 with a password set is refused,
  // 0600 is accepted.
  if (!settings.password.empty() && (st.st_mode & (S_IRWXG | S_IRWXO))) {
    settings.password.clear();
    UITraceFunc::TraceAt("LoadCrashMailSettings", __LINE__, "%s",
                         "deployment.ini refuse : lisible par d'autres utilisateurs (chmod 600)");
    return false;
  }
  if (settings.relay.empty() || settings.sender.empty() || settings.recipient.empty() || settings.port <= 0 ||
      settings.port > 65535) {
    UITraceFunc::TraceAt("LoadCrashMailSettings", __LINE__, "%s", "relais de messagerie non configure");
    return false;
  }
  return true;
}

bool ZipReport(const char* zipPath) {
  char* names[kZippedReportFiles];
  char* sources[kZippedReportFiles];
  for (int i = 0; i < kZippedReportFiles; ++i) {
    names[i] = const_cast<char*>(kReportFiles[i]);
    sources[i] = GetReportPath(kReportFiles[i]);
  }
  // The zip holds what the report files hold: the user's alone from its making.
  const std::string path = plat::Cp1252ToUtf8(zipPath ? zipPath : "");
  FreshName fresh;
  const int fd = OpenCompanionFile(path.c_str(), fresh);
  struct stat st{};
  // The zip counts only when it was written and the resulting file is not empty.
  bool ok = fd >= 0 && CZip::ZipFile(fd, names, sources, kZippedReportFiles) && fstat(fd, &st) == 0 && st.st_size > 0;
  if (fd >= 0) ok = close(fd) == 0 && ok;
  // Only a whole zip replaces the target; on failure the fresh file is removed and the target is
  // left as it was.
  if (ok) ok = PlaceCompanionFile(fresh, path.c_str());
  else if (fd >= 0) unlink(fresh.path);
  for (char* source : sources) free(source);
  return ok;
}

bool FileHasContent(const char* path) {
  struct stat st{};
  return path && stat(plat::Cp1252ToUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

bool SendCrashMail(const char* attachment, const char* body, const std::atomic<bool>* stop) {
  CrashMailSettings settings;
  // The settings are read on each send, so a change to the file applies to the next mail.
  if (!LoadCrashMailSettings(GetDeploymentPath().c_str(), settings)) return false;
  try {
    CSmtpClient client;
    client.SetStopFlag(stop);
    client.SetServerName(settings.relay.c_str());
    client.SetPort(static_cast<uint16_t>(settings.port));
    client.SetSecurity(settings.security);
    if (!settings.caFile.empty()) client.SetCAFile(plat::Cp1252ToUtf8(settings.caFile.c_str()).c_str());
    client.SetLogin(settings.login.c_str());
    client.SetPassword(settings.password.c_str());
    client.SetSenderName("webmaster");
    client.SetSenderMail(settings.sender.c_str());
    client.SetReplyTo(settings.sender.c_str());
    client.SetSubject("Tessaly");
    client.AppendRecipient(settings.recipient.c_str());
    client.SetPriority(3);
    client.SetXMailer("Mailer Tessaly");
    client.AppendBodyLine("Rapport de bug");
    client.AppendBodyLine("");
    client.AppendBodyLine(body && *body ? body : "Unknown email");
    client.AppendAttachment(plat::Cp1252ToUtf8(attachment ? attachment : "").c_str());
    client.SendMail();
    return true;
  } catch (const ESmtpClient& error) {
    UITraceFunc::TraceAt("SendCrashMail", __LINE__, "erreur smtp %d", error.GetErrorCode());
    return false;
  }
}
