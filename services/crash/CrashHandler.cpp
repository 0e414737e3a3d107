#include "services/crash/CrashHandler.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include "foundation/TraceFunc.h"
#include "plat/codepage.h"
#include "plat/kernel.h"
#include "services/crash/CrashLog.h"

using SkyvaneLib::UITraceFunc;

namespace {

constexpr size_t kPathSize = 4096;

// Taken when the filters are installed, read in the handler.
char g_folder[kPathSize];
char g_program[kPathSize] = "/proc/self/exe";
char g_crashLogPath[kPathSize];
char g_reportPaths[kReportFileCount][kPathSize];

// The scope of the main window's preview while the window exists; read in the handler.
std::atomic<const char*> g_previewScope{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free, "read from a signal handler");

// The filter each of ours replaced.
LPTOP_LEVEL_EXCEPTION_FILTER g_beforeExit = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER g_beforeWindow = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER g_beforeLog = nullptr;

void CopyText(char* to, size_t size, const char* from) {
  size_t n = from ? strlen(from) : 0;
  if (n >= size) n = size - 1;
  if (n) memcpy(to, from, n);
  to[n] = '\0';
}

const char* Folder() {
  if (!g_folder[0]) {
    const std::string beside = plat::ProgramFolder() + "report/";
    CopyText(g_folder, sizeof g_folder, beside.c_str());
  }
  return g_folder;
}

void TakePaths() {
  const std::string folder = plat::Cp1252ToUtf8(Folder());
  plat::SafeFormatF(g_crashLogPath, kPathSize, "%s%s", folder.c_str(), "crash.log");
  for (int i = 0; i < kReportFileCount; ++i)
    plat::SafeFormatF(g_reportPaths[i], kPathSize, "%s%s", folder.c_str(), kReportFiles[i]);
}

LONG CallPrevious(LPTOP_LEVEL_EXCEPTION_FILTER previous, PEXCEPTION_POINTERS pointers) {
  return previous ? previous(pointers) : EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

LONG WINAPI CrashLogFilter(PEXCEPTION_POINTERS pointers) {
  // Appended, written through, and kept from other writers while the entry is written.
  const int fd = OpenReportFile(g_crashLogPath, O_APPEND);
  if (fd >= 0) {
    flock(fd, LOCK_EX | LOCK_NB);
    ReportFile file(fd);
    WriteCrashLog(file, pointers);
    file.Close();
  }
  OutputDebugStringA(
      "An unhandled exception has occurred.\r\nInformation regarding the exception has been logged.\r\n"
      "Please contact your application vendor for further assistance.\r\n");
  return CallPrevious(g_beforeLog, pointers);
}

LONG WINAPI CrashWindowFilter(PEXCEPTION_POINTERS pointers) {
  ShowCrashReport(g_crashLogPath);
  return CallPrevious(g_beforeWindow, pointers);
}

LONG WINAPI CrashExitFilter(PEXCEPTION_POINTERS) { _exit(255); }

void ShowCrashReport(const char*) {
  // The live picture and its sources (the cameras, the screen, the robot, the sound devices) stop with the crash
  // flag the layer has set before the filters run; the program's windows are hidden by the helper, which can talk
  // to the display safely.
  char entered[160], leaving[160];
  const char* lines[3] = {nullptr, nullptr, "Exception -- ?"};
  if (const char* scope = g_previewScope.load()) {
    plat::SafeFormatF(entered, sizeof entered, "Entered %s", scope);
    plat::SafeFormatF(leaving, sizeof leaving, "Leaving %s", scope);
    lines[0] = entered;
    lines[1] = leaving;
  }
  UITraceFunc::TraceFromHandler(lines, 3);
  const char* argv[] = {g_program, kCrashReportArgument, g_folder, nullptr};
  const int status = plat::RunAndWait(g_program, argv);
  if (status != 0) {
    // No window showed the report (no display, or the helper failed): the files are the only record of the crash.
    const int fd = open(g_crashLogPath, O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      ReportFile file(fd);
      WriteReportLine(file, "The report window could not be shown (status %d): the report files are kept.\r\n", status);
      file.Close();
    }
    return;
  }
  for (int i = 0; i < kReportFileCount; ++i) unlink(g_reportPaths[i]);
}

void SetCrashPreviewScope(const char* scope) { g_previewScope.store(scope); }

void InstallCrashFilters() {
  TakePaths();
  g_beforeExit = SetUnhandledExceptionFilter(CrashExitFilter);
  g_beforeWindow = SetUnhandledExceptionFilter(CrashWindowFilter);
  g_beforeLog = SetUnhandledExceptionFilter(CrashLogFilter);
}

void RestoreCrashFilters() {
  SetUnhandledExceptionFilter(g_beforeLog);
  SetUnhandledExceptionFilter(g_beforeWindow);
  SetUnhandledExceptionFilter(g_beforeExit);
}

void SetReportFolder(const char* folder) {
  std::string f = folder ? folder : "";
  if (!f.empty() && f.back() != '/') f += '/';
  CopyText(g_folder, sizeof g_folder, f.c_str());
  TakePaths();
}

const char* GetReportFolder() { return Folder(); }

const char* ReportFilePath(int index) {
  if (!g_reportPaths[0][0]) TakePaths();
  return index >= 0 && index < kReportFileCount ? g_reportPaths[index] : "";
}

void SetCrashReportProgram(const char* path) {
  CopyText(g_program, sizeof g_program, path && *path ? path : "/proc/self/exe");
}
