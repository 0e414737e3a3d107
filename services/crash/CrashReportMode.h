// The program's crash-report mode: the helper process that the crash-report handler starts hides the crashed
// program's windows (its parent's) and shows the report window for the report folder it is given, with its own
// message loop, and ends when the window closes.
#pragma once

// Whether the command line asks for the crash-report mode ("--crash-report <folder>").
bool IsCrashReportMode(int argc, char** argv);
// Shows the window for the report folder; the process's exit status: 0 once the window closed, not 0 when it could
// not be shown (no display, or the window not made).
int RunCrashReportMode(const char* reportFolder);
