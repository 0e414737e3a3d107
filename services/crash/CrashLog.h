// The crash log writer: one sectioned entry appended to "crash.log" (date, system, exception, call stack) and
// the companion files it names: the module list "module.mdl", the minidump "dump.dmp" and the process list
// "process.proc". Everything it writes also goes to the debugger output. It runs in the crash's signal handler:
// fixed buffers, plain system calls, no allocation.
#pragma once

#include <cstddef>

#include "plat/debughelp.h"

// An open report file: what is written is gathered in a fixed buffer and reaches the file (opened for
// write-through) when the buffer fills and at Close.
class ReportFile {
 public:
  explicit ReportFile(int fd) : m_fd(fd) {}
  ~ReportFile() { Close(); }
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;
  bool IsOpen() const { return m_fd >= 0; }
  void Write(const char* text, size_t length);
  void Close();

 private:
  void Flush();
  int m_fd;
  size_t m_used = 0;
  char m_buffer[16384];
};

// Opens a report file for writing, write-through and created when missing, with the further open flags (O_APPEND);
// it is readable by the user only, also when an earlier run left it open to others. A link at its name is never
// followed: a new file takes the link's place. Handler-safe.
int OpenReportFile(const char* path, int flags);

// The name of a file made beside the one it will replace.
struct FreshName {
  char path[4096] = {};
};
// A companion file (or the report's zip) is written under a fresh name beside its place, created there and
// readable by the user only, then renamed into place: a link or an older file at its name is replaced, never
// written through, truncated or made private. Opens the fresh file for writing (write-through); -1 when it
// cannot be made. Handler-safe.
int OpenCompanionFile(const char* path, FreshName& fresh);
// Puts the fresh file, once closed, at `path`; false (and the fresh file removed) when it cannot. Handler-safe.
bool PlaceCompanionFile(const FreshName& fresh, const char* path);

void WriteCrashLog(ReportFile& file, PEXCEPTION_POINTERS pointers);
// printf-style into 1024 bytes (a longer text is cut), to the debugger output and to the file, without a line end.
void WriteReportLine(ReportFile& file, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The name of an exception code without "EXCEPTION_"; for a signal without a Windows code, its description.
const char* GetExceptionName(DWORD code);
// The system's description into a 256-character buffer.
void DescribeWindowsVersion(char* buffer);
void WriteCallStack(ReportFile& file, const CONTEXT& context);
void WriteModuleList(const char* path);
bool WriteModuleInfo(ReportFile& file, const plat::ModuleEntry& module, int number);
void WriteProcessList(const char* path);
void WriteMiniDump(const char* path, PEXCEPTION_POINTERS pointers);

// The most frames the call stack follows (a damaged stack could keep the walk going).
inline constexpr int kMaxStackFrames = 128;
