// The dialog program: started with posix_spawnp (safe from any thread of a threaded process, never a shell),
// its standard output read to the end through a close-on-exec pipe, then waited for by its own process id. On the
// windows' thread the message loop keeps running meanwhile (paints, timers, the live picture), as under a modal
// dialog: the owner takes no input, and a quit ends the dialog as cancelled. Off that thread the thread's stop
// ends it so (plat/thread_stop.h).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backend/backend.h"
#include "plat/commdlg.h"
#include "plat/debughelp.h"
#include "plat/thread_stop.h"
#include "user_internal.h"

extern char** environ;

namespace plat {
namespace {

std::mutex g_programLock;  // guards g_program
DialogProgram g_program;

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

struct SpawnActions {
  posix_spawn_file_actions_t actions;
  bool ok = posix_spawn_file_actions_init(&actions) == 0;
  ~SpawnActions() {
    if (ok) posix_spawn_file_actions_destroy(&actions);
  }
};

// Reads what the program prints until it closes its output, handling the thread's messages meanwhile. False when
// a quit came first: it is posted again for the loop that follows.
bool ReadPumping(int fd, std::string& output) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return true;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      output.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      return true;
    } else if (!PumpUntilReadable(fd)) {
      return false;
    }
  }
}

// The same off the windows' thread, where nothing is pumped: false when the thread's stop was asked first (the
// studio ends while the dialog is open).
bool ReadUnlessStopped(int fd, std::string& output) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {ThreadStopDescriptor(), POLLIN, 0}};
  char buf[4096];
  for (;;) {
    if (poll(fds, fds[1].fd >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      return true;
    }
    if (fds[1].revents) return false;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;
    output.append(buf, static_cast<size_t>(n));
  }
}

// zenity ties only some kinds of dialog to the window --attach names (not its file and form dialogs): until the
// program shows its window, a watcher looks for it every 50 ms and ties it to the owner's top-level window itself.
class OwnerTie {
 public:
  OwnerTie(pid_t pid, HWND top) {
    if (!top) return;
    thread_ = std::thread([this, pid, top] {
      PrepareThreadSignalStack();
      std::unique_lock<std::mutex> lock(mutex_);
      while (!stop_) {
        lock.unlock();
        const bool tied = CurrentBackend().TieProcessWindows(pid, top) > 0;
        lock.lock();
        if (tied) return;
        wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stop_; });
      }
    });
  }
  ~OwnerTie() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  OwnerTie(const OwnerTie&) = delete;
  OwnerTie& operator=(const OwnerTie&) = delete;

 private:
  std::mutex mutex_;  // guards stop_
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

// `top`: the owner's top-level window when the display knows it, to tie the dialog's window to.
DialogAnswer RunProgram(const std::vector<std::string>& argv, HWND owner, HWND top) {
  DialogAnswer answer;
  if (argv.empty()) return answer;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return answer;
  Fd readEnd{fds[0]}, writeEnd{fds[1]};
  SpawnActions spawn;
  if (!spawn.ok) return answer;
  // The dialog reads nothing and its warnings are not ours to show.
  posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&spawn.actions, writeEnd.fd, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&spawn.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], &spawn.actions, nullptr, args.data(), environ) != 0) return answer;
  close(writeEnd.fd);
  writeEnd.fd = -1;
  bool quit = false;
  {
    // Ends before the program is reaped, so its process id cannot name another process meanwhile.
    OwnerTie tie(pid, top);
    if (UIThreadId() == CurrentThreadId()) {
      const bool disableOwner = owner && IsWindowEnabled(owner);
      if (disableOwner) EnableWindow(owner, FALSE);
      quit = !ReadPumping(readEnd.fd, answer.output);
      if (disableOwner && IsWindow(owner)) EnableWindow(owner, TRUE);
    } else {
      quit = !ReadUnlessStopped(readEnd.fd, answer.output);
    }
    if (quit) kill(pid, SIGTERM);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return DialogAnswer{};
  }
  if (quit) return DialogAnswer{1, ""};
  answer.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // 127: the program was not found after the spawn.
  if (answer.exitCode == 127) answer.exitCode = -1;
  return answer;
}

// The owner's top-level window when the display knows it (its id in `id`); null otherwise.
HWND HostTopLevel(HWND owner, unsigned long& id) {
  const HWND top = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  id = top ? CurrentBackend().HostWindowId(top) : 0;
  return id != 0 ? top : nullptr;
}

// The dialog tied to the owner's top-level window on the display: a window manager keeps it above the owner, so a
// click on the owner cannot hide it.
std::vector<std::string> OwnedArguments(const std::vector<std::string>& argv, unsigned long id) {
  if (id == 0 || argv.size() < 2) return argv;
  std::vector<std::string> out(argv.begin(), argv.begin() + 2);
  out.push_back("--modal");
  out.push_back("--attach=" + std::to_string(id));
  out.insert(out.end(), argv.begin() + 2, argv.end());
  return out;
}

}  // namespace

void SetDialogProgram(DialogProgram program) {
  std::lock_guard<std::mutex> lock(g_programLock);
  g_program = std::move(program);
}

DialogAnswer RunDialogProgram(const std::vector<std::string>& argv, HWND owner) {
  // Nobody is left to answer it.
  if (ThreadStopRequested()) return DialogAnswer{1, ""};
  DialogProgram program;
  {
    std::lock_guard<std::mutex> lock(g_programLock);
    program = g_program;
  }
  unsigned long id = 0;
  const HWND top = HostTopLevel(owner, id);
  const std::vector<std::string> attached = OwnedArguments(argv, id);
  return program ? program(attached) : RunProgram(attached, owner, top);
}

}  // namespace plat
