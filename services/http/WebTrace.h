// Debug lines of the web server go to the program's trace log as "function.number: message".
#pragma once

void web_trace(const char* function, int number, const char* format, ...) __attribute__((format(printf, 3, 4)));

// One line written inside a trace scope of the given name (entered and left around it).
void web_trace_scope_line(const char* scope, const char* format, ...) __attribute__((format(printf, 2, 3)));
