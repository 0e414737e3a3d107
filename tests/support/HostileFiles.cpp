/*
 * Builds the hostile paths, and runs work in forked children to bound its time or to measure its
 * memory. EndsWithin polls the child until it ends or a deadline passes. PeakMemoryGrowthKb has
 * the child take a reading around the work and send it back through a pipe.
 */
#include "support/HostileFiles.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace testsupport {

HostileFiles::HostileFiles(const TempDir& dir, const std::string& suffix, std::string_view head,
                           std::uint64_t hugeBytes)
    : fifo(dir.File("fifo" + suffix)), zero(dir.File("zero" + suffix)), huge(dir.File("huge" + suffix)) {
  // Each failing system call throws std::runtime_error naming the path.
  if (mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("cannot make the FIFO " + fifo);
  if (symlink("/dev/zero", zero.c_str()) != 0) throw std::runtime_error("cannot link " + zero);
  dir.Write("huge" + suffix, head);
  // Extending the file with truncate leaves a hole after `head`, which reads back as zeros.
  if (truncate(huge.c_str(), static_cast<off_t>(hugeBytes)) != 0) throw std::runtime_error("cannot grow " + huge);
}

namespace {

// Instrumented builds run plain computing many times slower (ThreadSanitizer some fifteen times, and its CI stage
// runs two test programs per core): the bound still tells a stall, which takes minutes even uninstrumented.
#if defined(__SANITIZE_THREAD__)
constexpr double kInstrumentedSlowdown = 10;
#elif defined(__SANITIZE_ADDRESS__)
constexpr double kInstrumentedSlowdown = 4;
#else
constexpr double kInstrumentedSlowdown = 1;
#endif

}  // namespace

bool EndsWithin(double seconds, const std::function<void()>& work) {
  // Under ThreadSanitizer a bound of 2 seconds becomes 20.
  seconds *= kInstrumentedSlowdown;
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("cannot fork");
  if (child == 0) {
    work();
    // _exit leaves without running exit handlers or flushing stdio in the forked copy.
    _exit(0);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  // Polls every 10 ms. The exit status is not examined, so a child that crashes also counts as
  // ended in time.
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      // The killed child is reaped so that no zombie is left.
      waitpid(child, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

namespace {

// A line "Name:   123 kB" of /proc/self/status.
long StatusKb(const char* name) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(name, 0) == 0 && line[std::string(name).size()] == ':')
      return std::stol(line.substr(std::string(name).size() + 1));
  return -1;
}

}  // namespace

PeakMemoryGrowth::PeakMemoryGrowth() {
  if (FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
    // On Linux, writing 5 to clear_refs resets the peak resident size to the current one.
    std::fputs("5", refs);
    std::fclose(refs);
  }
  start_ = StatusKb("VmHWM");
}

long PeakMemoryGrowth::Kb() const {
  const long peak = StatusKb("VmHWM");
  return start_ < 0 || peak < 0 ? -1 : peak - start_;
}

long PeakMemoryGrowthKb(const std::function<void()>& work) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("cannot make a pipe");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("cannot fork");
  if (child == 0) {
    close(fds[0]);
    const PeakMemoryGrowth peak;
    work();
    const long growth = peak.Kb();
    // Sends the raw bytes of a long; a short write makes the exit status 1.
    const bool sent = write(fds[1], &growth, sizeof growth) == static_cast<ssize_t>(sizeof growth);
    _exit(sent ? 0 : 1);
  }
  close(fds[1]);
  long growth = -1;
  const bool got = read(fds[0], &growth, sizeof growth) == static_cast<ssize_t>(sizeof growth);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A crash before the write leaves the pipe empty: read returns 0 and the answer is -1.
  return got && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? growth : -1;
}

}  // namespace testsupport
