// Outside programs run by end-to-end tests (xdotool, ImageMagick import): argv only, never a shell.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

enum class Output { Shown, Quiet };

// Runs a program found on PATH with its arguments and waits for it; its exit code, -1 when it did not run
// or did not exit normally. Quiet sends its standard output and error to /dev/null.
int RunProgram(std::vector<std::string> args, Output output = Output::Shown);
// The same, with the program's standard output in `out` (its standard error is shown).
int RunProgramOutput(std::vector<std::string> args, std::string& out);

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
