// The studio's entry point. Until the application shell lands it opens the trace log and ends cleanly.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "foundation/StdString.h"
#include "foundation/TraceFunc.h"
#include "plat/codepage.h"
#include "plat/display.h"

using SkyvaneLib::CStdString;
using SkyvaneLib::UITraceFunc;

namespace {

// The folder of the running program (/proc/self/exe), in UTF-8; empty when it cannot be read.
std::string ProgramFolder() {
  std::string path(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<size_t>(n) >= path.size()) return std::string();
  path.resize(static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

int main() {
  const std::string folder = ProgramFolder();
  if (folder.empty()) return 1;
  const std::string report = folder + "/report";
  if (mkdir(report.c_str(), 0755) != 0 && errno != EEXIST) return 1;
  // The layer's file functions take the system's CP1252 names.
  UITraceFunc::StartTrace_(CStdString(plat::Utf8ToCp1252(report + "/trace.log").c_str()));
  UITraceFunc::__Trace("Tessaly : demarrage");
  // Real windows on the user's display; the headless backend when none is reachable.
  UITraceFunc::__Trace(plat::UseX11IfReachable() ? "Affichage : X11" : "Affichage : aucun (sans fenetre)");
  UITraceFunc::CloseTrace_();
  return 0;
}
