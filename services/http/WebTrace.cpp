#include "services/http/WebTrace.h"

#include <cstdarg>
#include <cstdio>

#include "foundation/TraceFunc.h"

namespace {

// The program opens the trace log before the server starts and closes it after the server stops, so a plain
// look at the handle tells whether a line would go anywhere; without it every request would take the trace
// lock several times for nothing.
bool trace_open() { return __atomic_load_n(&SkyvaneLib::UITraceFunc::trace_file_, __ATOMIC_RELAXED) != nullptr; }

}  // namespace

void web_trace(const char* function, int number, const char* format, ...) {
  if (!trace_open()) return;
  char line[512];
  int used = std::snprintf(line, sizeof line, "%s.%d: ", function, number);
  if (used < 0 || used >= static_cast<int>(sizeof line)) return;
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(line + used, sizeof line - used, format, ap);
  va_end(ap);
  // The assembled line may hold request text: it is written as it stands, never used as a format.
  SkyvaneLib::UITraceFunc::__Trace(line);
}

void web_trace_scope_line(const char* scope, const char* format, ...) {
  if (!trace_open()) return;
  char line[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  SkyvaneLib::UITraceFunc trace{SkyvaneLib::CStdString(scope)};
  SkyvaneLib::UITraceFunc::__Trace(line);
}
