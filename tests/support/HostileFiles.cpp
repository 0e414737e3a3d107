#include "support/HostileFiles.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace testsupport {

HostileFiles::HostileFiles(const TempDir& dir, const std::string& suffix, std::string_view head,
                           std::uint64_t hugeBytes)
    : fifo(dir.File("fifo" + suffix)), zero(dir.File("zero" + suffix)), huge(dir.File("huge" + suffix)) {
  if (mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("cannot make the FIFO " + fifo);
  if (symlink("/dev/zero", zero.c_str()) != 0) throw std::runtime_error("cannot link " + zero);
  dir.Write("huge" + suffix, head);
  if (truncate(huge.c_str(), static_cast<off_t>(hugeBytes)) != 0) throw std::runtime_error("cannot grow " + huge);
}

bool EndsWithin(double seconds, const std::function<void()>& work) {
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("cannot fork");
  if (child == 0) {
    work();
    _exit(0);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace testsupport
