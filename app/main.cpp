// The studio's entry point: the crash-report helper mode, or the run.
#include "app/main/QuitSignals.h"
#include "app/main/Startup.h"
#include "plat/display.h"
#include "plat/kernel.h"
#include "services/crash/CrashReportMode.h"

int main(int argc, char** argv) {
  // The helper process of a crash shows the report window and nothing else.
  if (IsCrashReportMode(argc, argv)) return RunCrashReportMode(argv[2]);
  // Before any thread exists, so that every thread leaves SIGTERM and SIGINT to the watcher.
  StartQuitSignals();
  // Real windows on the user's display; the headless backend when none is reachable.
  plat::UseX11IfReachable();
  const int result = SkyvaneLib::RunStudio();
  StopQuitSignals();
  // A thread left running past its shutdown wait may still be at work: the end spares what it uses.
  plat::EndProcess(result);
}
