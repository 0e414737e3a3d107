// The studio's entry point. Until the application shell lands it opens the trace log and ends cleanly.
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "foundation/StdString.h"
#include "foundation/TraceFunc.h"
#include "plat/codepage.h"
#include "plat/display.h"
#include "plat/kernel.h"
#include "plat/oledate.h"
#include "services/crash/CrashReportMode.h"

using SkyvaneLib::CStdString;
using SkyvaneLib::UITraceFunc;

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
  UITraceFunc::CloseTrace_();
  return 0;
}
