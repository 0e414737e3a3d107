#include "support/StudioRun.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include "support/Programs.h"

namespace testsupport {

namespace {

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Up to `ms` of real time, however long each search's xdotool takes to start; one search at least.
std::string WaitFor(const char* how, const std::string& what, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    std::string out;
    RunProgramOutput({"xdotool", "search", "--onlyvisible", how, what}, out);
    if (!out.empty()) return out.substr(0, out.find('\n'));
    Pause(100);
  } while (std::chrono::steady_clock::now() <= until);
  return std::string();
}

}  // namespace

bool ReadSection(const char* name, SectionPicture& picture) {
  const int fd = shm_open((std::string("/") + name).c_str(), O_RDONLY, 0);
  if (fd < 0) return false;
  struct stat st;
  const size_t size = fstat(fd, &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
  void* map = size >= 54 + 65536 ? mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
  close(fd);
  if (map == MAP_FAILED) return false;
  const auto* bytes = static_cast<const unsigned char*>(map);
  picture.bmp = bytes[0] == 'B' && bytes[1] == 'M';
  int16_t bits = 0;
  std::memcpy(&picture.width, bytes + 18, 4);
  std::memcpy(&picture.height, bytes + 22, 4);
  std::memcpy(&bits, bytes + 28, 2);
  picture.bits = bits;
  picture.checksum = 0;
  for (size_t i = 54; i < 54 + 65536; ++i) picture.checksum = picture.checksum * 31 + bytes[i];
  picture.centre = 0;
  if (bits == 24 && picture.width > 0 && picture.height != 0) {
    // Rows of BGR triplets padded to 4 bytes; the middle row is the middle whichever way they run.
    const size_t stride = (static_cast<size_t>(picture.width) * 3 + 3) & ~size_t{3};
    const size_t rows = static_cast<size_t>(picture.height < 0 ? -picture.height : picture.height);
    const size_t at = 54 + (rows / 2) * stride + (static_cast<size_t>(picture.width) / 2) * 3;
    if (at + 3 <= size) picture.centre = (bytes[at + 2] << 16) | (bytes[at + 1] << 8) | bytes[at];
  }
  munmap(map, size);
  return true;
}

std::string WaitWindowOfClass(const std::string& windowClass, int ms) { return WaitFor("--class", windowClass, ms); }

std::string WaitWindowNamed(const std::string& title, int ms) { return WaitFor("--name", "^" + title + "$", ms); }

bool LogInAs(const std::string& account) {
  const std::string login = WaitWindowOfClass("UILoginFrame", 15000);
  if (login.empty()) return false;
  // A user types once the window is up and has taken the focus.
  Pause(300);
  RunProgram({"xdotool", "windowactivate", "--sync", login}, Output::Quiet);
  RunProgram({"xdotool", "windowfocus", "--sync", login}, Output::Quiet);
  // The account field has the focus; Return with an empty password moves to it, the second one logs in.
  return RunProgram({"xdotool", "type", "--delay", "20", account}) == 0 &&
         RunProgram({"xdotool", "key", "Return"}) == 0 && RunProgram({"xdotool", "type", "x"}) == 0 &&
         RunProgram({"xdotool", "key", "Return"}) == 0;
}

const std::vector<TraceStep>& ShutdownLines() {
  // The RTSP loop is given a bounded time to stop: on a busy machine it may take longer, which is reported
  // instead of the clean stop. Either way the end goes on.
  static const std::vector<TraceStep> lines = {{"Entered CHalvorneFrameWnd::OnClose"},
                                               {"Enter Arret Thread Safe "},
                                               {"Leave Arret du serveur HTTP"},
                                               {"Exit fonction exit_srv ok", "Error exit_srv cmp == 5"},
                                               {"Leave UIThread Sortie info CPU"},
                                               {"Leave WaitForMultipleObjects UIThread"},
                                               {"Nb Thread restant : "},
                                               {"Close Application"}};
  return lines;
}

std::string FirstMissingInOrder(const std::string& trace, size_t from, const std::vector<TraceStep>& steps) {
  for (const TraceStep& step : steps) {
    size_t first = std::string::npos, length = 0;
    for (const std::string& line : step) {
      const size_t at = trace.find(line, from);
      if (at < first) {
        first = at;
        length = line.size();
      }
    }
    if (first == std::string::npos) {
      std::string missing;
      for (const std::string& line : step) missing += (missing.empty() ? "" : " | ") + line;
      return missing;
    }
    from = first + length;
  }
  return std::string();
}

}  // namespace testsupport
