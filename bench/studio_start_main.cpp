// The studio's start as a user meets it, on the X display: from the program's start to its login window mapped,
// then from the guest's confirming key to the main window mapped and to the first live picture in the RTSP
// section, and the shutdown on SIGTERM. Runs the program several times (TESSALY_START_RUNS, 5 by default); the
// first run is the cold one. Needs DISPLAY, xdotool and the program built beside its deployment.ini.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/X11Windows.h"

extern char** environ;

using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

pid_t Spawn(std::vector<std::string> args, const std::vector<std::string>& extraEnv, bool quiet) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int Run(std::vector<std::string> args) {
  const pid_t pid = Spawn(std::move(args), {}, true);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool SectionLive(const char* name) {
  const int fd = shm_open(name, O_RDONLY, 0);
  if (fd < 0) return false;
  char head[2] = {};
  void* map = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  if (map == MAP_FAILED) return false;
  std::memcpy(head, map, 2);
  munmap(map, 4096);
  return head[0] == 'B' && head[1] == 'M';
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = argc > 1 ? argv[1] : "build/bench/bin/Tessaly";
  const std::string guest = argc > 2 ? argv[2] : "invite";
  const int runs = getenv("TESSALY_START_RUNS") ? std::max(1, atoi(getenv("TESSALY_START_RUNS"))) : 5;
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
  char runtime[] = "/tmp/tessaly-bench-XXXXXX";
  if (!mkdtemp(runtime)) return 1;
  std::vector<double> toLogin, toMain, toLive, shutdown;
  for (int run = 0; run < runs; ++run) {
    // The sections are made again by this run's preview: the first picture in them is this run's.
    shm_unlink("/vozovovi_shmem");
    shm_unlink("/vozovovi_shmem_rtsp");
    XSync(dpy, True);
    const auto start = Clock::now();
    const pid_t pid = Spawn({program}, {std::string("XDG_RUNTIME_DIR=") + runtime}, true);
    // Up to 20 s for each window.
    const Window login = pid < 0 ? 0 : testsupport::WaitForMapNotify(dpy, "UILoginFrame", 20000);
    if (!login) {
      std::fprintf(stderr, "run %d: no login window\n", run);
      if (pid > 0) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
      return 1;
    }
    toLogin.push_back(Ms(Clock::now() - start));
    const std::string id = std::to_string(login);
    // The operator's typing comes after the window is up: give it the time to take the focus.
    usleep(300000);
    Run({"xdotool", "windowactivate", "--sync", id});
    Run({"xdotool", "windowfocus", "--sync", id});
    Run({"xdotool", "type", "--delay", "5", guest});
    Run({"xdotool", "key", "Return"});
    Run({"xdotool", "type", "x"});
    const auto confirm = Clock::now();
    Run({"xdotool", "key", "Return"});
    if (!testsupport::WaitForMapNotify(dpy, "UIMainFrame", 20000)) {
      std::fprintf(stderr, "run %d: no main window\n", run);
      kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
      return 1;
    }
    toMain.push_back(Ms(Clock::now() - confirm));
    while (!SectionLive("/vozovovi_shmem_rtsp") && Clock::now() - confirm < std::chrono::seconds(20)) usleep(2000);
    toLive.push_back(Ms(Clock::now() - confirm));
    const auto stop = Clock::now();
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    shutdown.push_back(Ms(Clock::now() - stop));
  }
  rmdir(runtime);
  XCloseDisplay(dpy);
  std::printf("runs                           %d (the first one cold)\n", runs);
  std::printf("start -> login window mapped   first %.0f ms, median %.0f ms\n", toLogin[0], Median(toLogin));
  std::printf("guest login -> main window     first %.0f ms, median %.0f ms\n", toMain[0], Median(toMain));
  std::printf("guest login -> preview live    first %.0f ms, median %.0f ms\n", toLive[0], Median(toLive));
  std::printf("SIGTERM -> process ended       median %.0f ms\n", Median(shutdown));
  return 0;
}
