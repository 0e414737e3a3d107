#include "support/Programs.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "support/TempDir.h"

extern char** environ;

namespace testsupport {

int RunProgram(std::vector<std::string> args, Output output) {
  if (args.empty()) return -1;
  std::vector<char*> argv;
  // argv points into the strings of `args`, which is why `args` is taken by value.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output == Output::Quiet) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // The answer is -1 when the program died of a signal, or when it could not be started or waited
  // for.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunProgramOutput(std::vector<std::string> args, std::string& out) {
  if (args.empty()) return -1;
  int fds[2];
  // Close-on-exec: a program started meanwhile by another thread must not hold the pipe open.
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  pid_t pid;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end so that the read below sees end of file once the program
  // exits. Only standard output is captured; standard error is inherited.
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return -1;
  }
  char buffer[512];
  ssize_t n;
  // Read errors other than EINTR end the loop as end of file does. Output is appended to `out` and
  // does not replace it.
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) out.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

FirstOnPath::FirstOnPath(const std::string& folder) {
  const char* path = std::getenv("PATH");
  saved_ = path ? path : "";
  // Prepends `folder`: a PATH of "/usr/bin" becomes "<folder>:/usr/bin".
  setenv("PATH", (folder + ":" + saved_).c_str(), 1);
}

FirstOnPath::~FirstOnPath() { setenv("PATH", saved_.c_str(), 1); }

ChildProcess::~ChildProcess() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  // A running child is killed and reaped, so no zombie outlives the object.
  waitpid(pid_, nullptr, 0);
}

bool ChildProcess::Start(std::vector<std::string> args, const std::vector<std::string>& extraEnv) {
  if (args.empty() || pid_ > 0) return false;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The parent's environment less the names given again, then the given entries.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    // The compared length includes the '=': "LANG=C" in extraEnv drops the parent's "LANG=..." but
    // not "LANGUAGE=...".
    const size_t n = eq ? static_cast<size_t>(eq - *e) + 1 : std::strlen(*e);
    bool replaced = false;
    for (const std::string& x : extraEnv) replaced = replaced || x.compare(0, n, *e, n) == 0;
    if (!replaced) env.emplace_back(*e);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  if (posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) == 0) return true;
  // pid_ is reset so that the destructor and Wait see no child.
  pid_ = -1;
  return false;
}

int ChildProcess::Wait(int ms) {
  if (pid_ <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (done < 0) {
      pid_ = -1;
      return -1;
    }
    // A timeout returns -2 and leaves pid_ set: the child keeps running and the destructor kills
    // it. A ms of 0 polls once.
    if (std::chrono::steady_clock::now() >= deadline) return -2;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

unsigned Shot::Pixel(int x, int y) const {
  const size_t i = (static_cast<size_t>(y) * w + x) * 3;
  return (rgb[i] << 16) | (rgb[i + 1] << 8) | rgb[i + 2];
}

bool ReadPpm(const std::string& path, Shot& shot) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  in >> magic;
  if (magic != "P6") return false;
  int values[3];
  // Width, height and maximum value follow the magic, each possibly preceded by '#' comment lines;
  // only a maximum of 255, one byte per channel, is accepted.
  for (int& v : values) {
    in >> std::ws;
    while (in.peek() == '#') {
      std::string comment;
      std::getline(in, comment);
      in >> std::ws;
    }
    in >> v;
  }
  // Consumes the single whitespace byte that separates the header from the pixels.
  in.get();
  if (!in || values[0] <= 0 || values[1] <= 0 || values[2] != 255) return false;
  shot.w = values[0];
  shot.h = values[1];
  shot.rgb.resize(static_cast<size_t>(shot.w) * shot.h * 3);
  in.read(reinterpret_cast<char*>(shot.rgb.data()), static_cast<std::streamsize>(shot.rgb.size()));
  return in.good();
}

bool TakeScreenshot(int x, int y, int w, int h, Shot& shot) {
  TempDir dir("shot");
  const std::string path = dir.File("shot.ppm");
  const std::string geometry = std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" +
                               std::to_string(y);
  // The geometry reads WxH+X+Y, for example 100x50+10+20. -depth 8 makes the PPM's maximum 255, as
  // ReadPpm requires.
  return RunProgram({"import", "-silent", "-window", "root", "-crop", geometry, "+repage", "-depth", "8",
                     "ppm:" + path}) == 0 &&
         ReadPpm(path, shot);
}

}  // namespace testsupport
