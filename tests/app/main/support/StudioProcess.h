// The studio program run as a user runs it, on the test display: started from the build's program folder with a
// runtime folder of its own, its windows found by class through xdotool, its published picture read from the
// shared memory, and its end awaited.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/Programs.h"
#include "support/StudioRun.h"

namespace testsupport {

class StudioProcess {
 public:
  // `runtimeDir`: the XDG runtime folder (the single-instance lock lives there).
  explicit StudioProcess(std::string runtimeDir);
  ~StudioProcess();  // ends a process still running (SIGTERM, then SIGKILL after 15 s)
  StudioProcess(const StudioProcess&) = delete;
  StudioProcess& operator=(const StudioProcess&) = delete;

  bool Start();
  pid_t Pid() const { return child_.pid(); }
  // The X window of a class, polled for up to `ms`; empty when none came.
  static std::string WaitWindow(const std::string& windowClass, int ms);
  // The same by the window's title.
  static std::string WaitWindowNamed(const std::string& title, int ms);
  // Types the guest's name and a password into the login window and confirms.
  static bool LogInAs(const std::string& account);
  bool Signal(int signo);
  // Waits for the end: its exit status; -1 when it did not exit normally, -2 when it still runs after `ms`.
  int WaitExit(int ms);

  // The program's folder and its trace log (CP1252 text).
  static std::string ProgramFolder();
  static std::string TraceText();
  // The guest account of the program's deployment.ini, which is made from the example when missing.
  static std::string GuestAccount();

 private:
  std::string runtime_;
  ChildProcess child_;
};

}  // namespace testsupport
