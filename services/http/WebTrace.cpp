#include "services/http/WebTrace.h"

#include <cstdarg>
#include <cstdio>

#include "foundation/TraceFunc.h"

namespace {

// Without this test every request would compose lines and take the trace lock several times for nothing.
bool trace_open() { return SkyvaneLib::UITraceFunc::IsOpen(); }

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
