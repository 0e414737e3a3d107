// The dialog program: started with posix_spawnp (safe from any thread of a threaded process, never a shell),
// its standard output read to the end through a close-on-exec pipe, then waited for by its own process id. On the
// windows' thread the message loop keeps running meanwhile (paints, timers, the live picture), as under a modal
// dialog: the owner takes no input, and a quit ends the dialog as cancelled.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "plat/commdlg.h"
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
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        return false;
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      output.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      return true;
    } else {
      WaitMessageOrReadable(fd);
    }
  }
}

DialogAnswer RunProgram(const std::vector<std::string>& argv, HWND owner) {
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
  if (UIThreadId() == CurrentThreadId()) {
    const bool disableOwner = owner && IsWindowEnabled(owner);
    if (disableOwner) EnableWindow(owner, FALSE);
    quit = !ReadPumping(readEnd.fd, answer.output);
    if (disableOwner && IsWindow(owner)) EnableWindow(owner, TRUE);
    if (quit) kill(pid, SIGTERM);
  } else {
    char buf[4096];
    for (;;) {
      const ssize_t n = read(readEnd.fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      answer.output.append(buf, static_cast<size_t>(n));
    }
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

}  // namespace

void SetDialogProgram(DialogProgram program) {
  std::lock_guard<std::mutex> lock(g_programLock);
  g_program = std::move(program);
}

DialogAnswer RunDialogProgram(const std::vector<std::string>& argv, HWND owner) {
  DialogProgram program;
  {
    std::lock_guard<std::mutex> lock(g_programLock);
    program = g_program;
  }
  return program ? program(argv) : RunProgram(argv, owner);
}

}  // namespace plat
