// The studio's entry point. For now it runs the login: the trace log, the display, the deployment settings,
// the component versions, the built-in resources and the login window's message loop.
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "app/shell/Deployment.h"
#include "app/shell/FontChooserDialog.h"
#include "app/shell/LoginFrameWnd.h"
#include "app/shell/ShellResources.h"
#include "app/shell/UserRecord.h"
#include "foundation/CheckVersionUI.h"
#include "foundation/StdString.h"
#include "foundation/TraceFunc.h"
#include "plat/codepage.h"
#include "plat/com.h"
#include "plat/display.h"
#include "plat/kernel.h"
#include "plat/oledate.h"
#include "plat/user.h"
#include "services/crash/CrashReportMode.h"
#include "ui/core/UIManager.h"

using namespace SkyvaneLib;

namespace {

// Shows the login window until it closes; whether the operator logged in.
bool RunLogin() {
  auto* login = new CLoginFrameWnd;
  HWND hwnd = login->Create(nullptr, "", WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION |
                                             WS_SYSMENU, 0, 0, 0, 0, 0);
  if (hwnd) {
    login->CenterWindow();
    UserRecord().m_hWnd = hwnd;
    login->ShowWindow(true);
    CPaintManagerUI::MessageLoop();
  }
  delete login;
  return UserRecord().m_bLogged;
}

}  // namespace

int main(int argc, char** argv) {
  // The helper process of a crash shows the report window and nothing else.
  if (IsCrashReportMode(argc, argv)) return RunCrashReportMode(argv[2]);
  // Date names in the user's language, before any other thread runs; numbers keep their ".".
  plat::SetUserLocale();
  const std::string folder = plat::ProgramFolder();
  if (folder.empty()) return 1;
  const std::string report = plat::Cp1252ToUtf8(folder + "report");
  if (mkdir(report.c_str(), 0755) != 0 && errno != EEXIST) return 1;
  UITraceFunc::StartTrace_(UITraceFunc::GetTracePath());
  UITraceFunc::__Trace("Tessaly : demarrage");
  // Real windows on the user's display; the headless backend when none is reachable.
  UITraceFunc::__Trace(plat::UseX11IfReachable() ? "Affichage : X11" : "Affichage : aucun (sans fenetre)");
  CoInitialize(nullptr);
  DeploymentSettings settings;
  CStdString refusal;
  if (LoadDeployment(DeploymentPath(), settings, refusal) == DeploymentStatus::Refused) {
    ::MessageBoxA(nullptr, refusal, "Information", MB_OK | MB_ICONWARNING);
    UITraceFunc::CloseTrace_();
    return 1;
  }
  ApplyDeployment(settings);
  UserRecord().m_sServer += settings.host;
  CheckVersionUI::GetVersion();
  RegisterShellResources();
  InstallFontChooser();
  CPaintManagerUI::SetResourcePath((CPaintManagerUI::GetInstancePath() + "skin/TessalyRes").GetData());
  const bool logged = RunLogin();
  UITraceFunc::__Trace(logged ? "Connexion acceptee" : "Close Application");
  CheckVersionUI::FreeVersion();
  CoUninitialize();
  UITraceFunc::CloseTrace_();
  return 0;
}
