// Driving the studio program from outside as a user and its readers do: its windows found through xdotool, the
// guest's login typed, the published live picture read from its section, and the lines its shutdown traces.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// The published live picture, read from a section ("vozovovi_shmem" or "vozovovi_shmem_rtsp").
struct SectionPicture {
  bool bmp = false;  // starts with "BM"
  int width = 0, height = 0, bits = 0;
  unsigned checksum = 0;  // of the first 64 KB of pixels
  unsigned centre = 0;    // 0xRRGGBB of the middle pixel (24-bit pictures)
};
bool ReadSection(const char* name, SectionPicture& picture);

// The X window of a class (or with that exact title), polled for up to `ms` of real time; empty when none came.
std::string WaitWindowOfClass(const std::string& windowClass, int ms);
std::string WaitWindowNamed(const std::string& title, int ms);
// How long a window that must come is waited for: past it the program is stalled, not slow (a start on a busy
// machine, 230 libraries loaded, takes seconds).
constexpr int kWindowStallMs = 60000;
// Types the account's name and a password into the login window and confirms.
bool LogInAs(const std::string& account);

// One step of a trace: any one of these lines.
using TraceStep = std::vector<std::string>;
// The steps a normal end writes after its first line, in their order.
const std::vector<TraceStep>& ShutdownLines();
// The first of `steps` missing from `trace` in order after `from` (its lines joined by " | "); empty when all
// are there.
std::string FirstMissingInOrder(const std::string& trace, size_t from, const std::vector<TraceStep>& steps);

}  // namespace testsupport
