/*
 * Runs the built studio program as a child with its own XDG runtime folder. It sends the child
 * signals, waits for its exit and ends it in the destructor. TraceText reads the program's trace
 * log. GuestAccount reads the guest name from deployment.ini, first copying the example with mode
 * 0600 when the file is absent. The window and login helpers pass straight to shared free
 * functions.
 */
#include "StudioProcess.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "support/Programs.h"

namespace testsupport {

StudioProcess::StudioProcess(std::string runtimeDir) : runtime_(std::move(runtimeDir)) {}

StudioProcess::~StudioProcess() {
  // Without a process there is nothing to end.
  if (child_.pid() <= 0) return;
  Signal(SIGTERM);
  child_.Wait(15000);  // a process still running then is killed by the child's owner
}

bool StudioProcess::Start() {
  return child_.Start({ProgramFolder() + "Tessaly"}, {"XDG_RUNTIME_DIR=" + runtime_});
}

std::string StudioProcess::WaitWindow(const std::string& windowClass, int ms) {
  return WaitWindowOfClass(windowClass, ms);
}

std::string StudioProcess::WaitWindowNamed(const std::string& title, int ms) {
  return testsupport::WaitWindowNamed(title, ms);
}

bool StudioProcess::LogInAs(const std::string& account) { return testsupport::LogInAs(account); }

// False when there is no process or kill fails.
bool StudioProcess::Signal(int signo) { return child_.pid() > 0 && kill(child_.pid(), signo) == 0; }

int StudioProcess::WaitExit(int ms) { return child_.Wait(ms); }

std::string StudioProcess::ProgramFolder() { return TESSALY_BIN_DIR "/"; }

std::string StudioProcess::TraceText() {
  // Read in binary so the log's bytes come back unchanged; a missing log gives an empty string.
  std::ifstream in(ProgramFolder() + "report/trace.log", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string StudioProcess::GuestAccount() {
  const std::string path = ProgramFolder() + "deployment.ini";
  // Mode 0600 keeps the copy closed to others, as the deployment tests require of a file that
  // holds a secret.
  if (access(path.c_str(), F_OK) != 0) {
    std::ifstream example(TESSALY_SOURCE_DIR "/deployment.ini.example", std::ios::binary);
    std::ofstream(path, std::ios::binary) << example.rdbuf();
    chmod(path.c_str(), 0600);
  }
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // A prefix test; substr(13) skips the 13 characters of "GuestAccount=". The first such line
    // wins, in any section, and a trailing CR or spaces are trimmed, e.g. "GuestAccount=invite \r"
    // gives "invite".
    if (line.rfind("GuestAccount=", 0) == 0) {
      std::string value = line.substr(13);
      while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
      return value;
    }
  }
  // No such line: empty.
  return std::string();
}

}  // namespace testsupport
