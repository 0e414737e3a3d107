// Outside programs run by end-to-end tests (xdotool, ImageMagick import): argv only, never a shell.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

enum class Output { Shown, Quiet };

// Runs a program found on PATH with its arguments and waits for it; its exit code, -1 when it did not run
// or did not exit normally. Quiet sends its standard output and error to /dev/null.
int RunProgram(std::vector<std::string> args, Output output = Output::Shown);
// The same, with the program's standard output in `out` (its standard error is shown).
int RunProgramOutput(std::vector<std::string> args, std::string& out);

// A program started in the background (argv only, never a shell), with extra "NAME=value" environment entries.
// A program still running when the object goes is ended with SIGKILL and reaped.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  bool Start(std::vector<std::string> args, const std::vector<std::string>& extraEnv = {});
  // Its exit code when it ended within `ms`; -1 when it did not exit normally, -2 when it still runs.
  int Wait(int ms);
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// Puts a folder first on PATH for as long as it lives: its programs stand in for the outside ones of their names.
class FirstOnPath {
 public:
  explicit FirstOnPath(const std::string& folder);
  ~FirstOnPath();  // PATH as it was
  FirstOnPath(const FirstOnPath&) = delete;
  FirstOnPath& operator=(const FirstOnPath&) = delete;

 private:
  std::string saved_;
};

// An RGB screenshot.
struct Shot {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  // 0xRRGGBB
  unsigned Pixel(int x, int y) const;
};

// Reads a binary PPM (P6, 8 bits); false when it is not one.
bool ReadPpm(const std::string& path, Shot& shot);
// A rectangle of the X screen through ImageMagick's import; false when it could not be taken.
bool TakeScreenshot(int x, int y, int w, int h, Shot& shot);

}  // namespace testsupport
