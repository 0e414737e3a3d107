#include "services/http/WebTrace.h"

#include <cstdarg>
#include <cstdio>

void web_trace(const char* function, int number, const char* format, ...) {
  char line[512];
  int used = std::snprintf(line, sizeof line, "%s.%d: ", function, number);
  if (used < 0 || used >= static_cast<int>(sizeof line)) return;
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(line + used, sizeof line - used, format, ap);
  va_end(ap);
  // The trace log itself is wired in once the foundation's writer is available.
  (void)line;
}

void web_trace_scope_line(const char* scope, const char* format, ...) {
  char line[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  (void)scope;
  (void)line;
}
