// The crash handling chain and the report folder. Three chained unhandled-exception filters: the crash log
// writer runs first, then the crash-report handler (the report window in a helper process, then the report
// files deleted), and the last one ends the process with status 255 (-1). They run in the signal handler of
// the crashing thread, so they do only async-signal-safe work.
#pragma once

#include "plat/debughelp.h"

// The report files, in the order of the zip and of the deletion.
inline constexpr const char* kReportFiles[] = {"trace.log", "crash.log", "module.mdl", "process.proc", "dump.dmp",
                                               "RapportCrash.zip"};
inline constexpr int kReportFileCount = 6;
// The five files the report zip holds (all but the zip itself).
inline constexpr int kZippedReportFiles = 5;

LONG WINAPI CrashLogFilter(PEXCEPTION_POINTERS pointers);
LONG WINAPI CrashWindowFilter(PEXCEPTION_POINTERS pointers);
[[noreturn]] LONG WINAPI CrashExitFilter(PEXCEPTION_POINTERS pointers);

// Installs CrashExitFilter, CrashWindowFilter and CrashLogFilter in that order, each keeping the filter it
// replaces; the paths the filters use are taken now. Restoring puts the three kept filters back in reverse
// order, which leaves the filter that was there before.
void InstallCrashFilters();
void RestoreCrashFilters();

// The trace scope in which the handler stops the live picture and its sources, written (with the handler's own
// writes) before "Exception -- ?": the main window's while it exists, null otherwise. The text must stay.
void SetCrashPreviewScope(const char* scope);

// The crash-report handler: runs the report window (the program in its crash-report mode, with the report
// folder) and waits for it, then deletes the report files. The crash log path is not read.
void ShowCrashReport(const char* crashLogPath);

// The report folder, ending with "/": "report/" beside the program unless set (the helper process is given
// its folder; tests use their own).
void SetReportFolder(const char* folder);
const char* GetReportFolder();
// The path (UTF-8, for the system calls of the handler) of report file i of kReportFiles, as taken when the
// filters were installed or the folder set.
const char* ReportFilePath(int index);
// The program that shows the report window; the running program unless set.
void SetCrashReportProgram(const char* path);
// The argument that starts a program in its crash-report mode, followed by the report folder.
inline constexpr const char* kCrashReportArgument = "--crash-report";

// The report folder + name (at most 259 characters), new text the caller frees with free(); null when it does not
// fit.
char* GetReportPath(const char* name);
// The file's first size - 1 bytes as a new zero-ended text (free()), or null when the path is null, the file
// cannot be read or is empty.
char* ReadWholeFile(const char* path);
char* ReadReportFile(const char* name);
// A folder the user chooses in the folder dialog, owned by `owner` (new text, free()), or null when cancelled.
char* ChooseFolder(HWND owner);
