// The trace log: one diagnostic file per run, written by every thread, one whole line at a time.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>
#include <type_traits>

#include "foundation/Mutex.h"
#include "foundation/StdString.h"
#include "plat/wintypes.h"

struct iovec;

namespace SkyvaneLib {

class UITraceFunc {
 public:
  // Scoped tracer: "Entered <name>" now, "Leaving <name>" when it goes out of scope.
  explicit UITraceFunc(CStdString name);
  UITraceFunc(CStdString name, CStdString detail);
  UITraceFunc(const UITraceFunc& other) = default;
  UITraceFunc& operator=(const UITraceFunc& other) = default;
  ~UITraceFunc();

  // Creates or truncates the file, readable by others while open. Lines are handed to a writer thread of the
  // trace's own: no caller waits for the disk, and the kernel holds each line once written (a crash loses none).
  // A line the disk refuses, or that finds megabytes still waiting for it, is dropped; a note line counts them.
  static void StartTrace_(CStdString path);
  // The program's trace log, "report/trace.log" beside the program (CP1252); empty when the program's folder
  // cannot be read. Start-up opens it; pages that show the log read it.
  static CStdString GetTracePath();
  // Waits until every line taken so far is handed to the system (not the disk).
  static void Flush_();
  // Writes out what the writer holds, then closes the file.
  static void CloseTrace_();
  // Whether a trace file is open now: lets a busy caller skip composing lines that would go nowhere, without
  // taking the trace lock.
  static bool IsOpen();

  // One line of the formatted text, cut to 497 characters.
  static void __Trace2(const char* format, ...) __attribute__((format(printf, 1, 2)));
  // One line of the text as it stands (never a format), cut to 497 characters.
  static void __Trace(const char* text);
  // The name of a window message, or "0x%04X" of its number in a buffer the next such call overwrites.
  static const char* __TraceMsg(unsigned int message);

  // From a crash's signal handler, without the lock (async-signal-safe): what the writer had not written yet,
  // then these lines, right after the file's last whole line; after it the log takes no more lines, as if closed.
  static void TraceFromHandler(const char* const* texts, int count);
  static void TraceFromHandler(const char* text) { TraceFromHandler(&text, 1); }

  // Tests: called by the trace's writer thread before each write to the file, as a slow or stalled disk would be.
  static void SetBeforeWriteForTest(void (*hook)());
  // Tests: the trace's writes to its file go through this call instead of pwritev (a disk that fills, or takes a
  // write only in part); null goes back to pwritev. Called from a crash's signal handler too.
  static void SetFileWriteForTest(ssize_t (*write)(int fd, const iovec* parts, int count, off_t at));

  // A failure line: "<qualified name>.<line>: " followed by the formatted message, composed in 512 bytes and
  // written as one line without being formatted again.
  static void TraceAt(const char* name, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

  // One line of the arguments one after the other: texts as they stand, numbers in decimal; never cut.
  template <typename... Args>
  static void TraceLine(const Args&... args) {
    std::string line;
    (AppendPiece(line, args), ...);
    WriteLine(line.data(), line.size());
  }

  static HANDLE trace_file_;     // guarded by the trace lock
  static UIMutex mutex_write;    // its owner word is the trace lock

 private:
  static std::atomic<bool> open_;  // follows trace_file_, written under the trace lock, read without it

  static void WriteLine(const char* text, size_t length);

  static void AppendPiece(std::string& out, const char* text) {
    if (text) out += text;
  }
  static void AppendPiece(std::string& out, const CStdString& text) { out += text.GetData(); }
  template <typename T>
  static void AppendPiece(std::string& out, const T& number) {
    static_assert(std::is_arithmetic_v<T>, "TraceLine takes texts and numbers");
    out += std::to_string(number);
  }

  CStdString m_sName;
};

}  // namespace SkyvaneLib
