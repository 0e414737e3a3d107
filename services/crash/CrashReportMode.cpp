#include "services/crash/CrashReportMode.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "foundation/TraceFunc.h"
#include "plat/display.h"
#include "plat/kernel.h"
#include "plat/user.h"
#include "services/crash/CrashHandler.h"
#include "services/crash/ExceptionFrameWnd.h"

using namespace SkyvaneLib;

bool IsCrashReportMode(int argc, char** argv) {
  return argc == 3 && argv[1] && strcmp(argv[1], kCrashReportArgument) == 0 && argv[2] && argv[2][0];
}

int RunCrashReportMode(const char* reportFolder) {
  SetReportFolder(reportFolder);
  // Without a display no one could see the window or close it: the crashed program, which waits for this one,
  // goes on at once and keeps the report files.
  if (!plat::UseX11IfReachable()) return 2;
  // The crashed program, our parent, waits in its signal handler where it cannot talk to the display: its
  // windows are hidden from here, before the report window shows.
  plat::HideProcessWindows(getppid());
  CPaintManagerUI::SetInstance(nullptr);
  CPaintManagerUI::SetResourcePath((plat::ProgramFolder() + "skin/TessalyRes/").c_str());
  CExceptionFrameWnd frame;
  if (!frame.Create(nullptr, "Crash Rapport",
                    WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 800,
                    572))
    return 1;
  frame.CenterWindow();
  frame.ShowWindow(true, true);
  CPaintManagerUI::MessageLoop();
  return 0;
}
