#include "StudioProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/Programs.h"

extern char** environ;

namespace testsupport {

namespace {

// Runs a program (no shell) and gives its standard output; its exit code, -1 when it did not run.
int CaptureOutput(std::vector<std::string> args, std::string& out) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return -1;
  }
  char buffer[512];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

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
  munmap(map, size);
  return true;
}

StudioProcess::StudioProcess(std::string runtimeDir) : runtime_(std::move(runtimeDir)) {}

StudioProcess::~StudioProcess() {
  if (pid_ <= 0) return;
  Signal(SIGTERM);
  if (WaitExit(15000) == -1 && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool StudioProcess::Start() {
  const std::string program = ProgramFolder() + "Tessaly";
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0) env.emplace_back(*e);
  env.push_back("XDG_RUNTIME_DIR=" + runtime_);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string arg0 = program;
  char* argv[] = {arg0.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) pid_ = -1;
  return pid_ > 0;
}

namespace {
std::string WaitFor(const char* how, const std::string& what, int ms) {
  for (int waited = 0; waited <= ms; waited += 100) {
    std::string out;
    CaptureOutput({"xdotool", "search", "--onlyvisible", how, what}, out);
    if (!out.empty()) return out.substr(0, out.find('\n'));
    Pause(100);
  }
  return std::string();
}
}  // namespace

std::string StudioProcess::WaitWindow(const std::string& windowClass, int ms) {
  return WaitFor("--class", windowClass, ms);
}

std::string StudioProcess::WaitWindowNamed(const std::string& title, int ms) {
  return WaitFor("--name", "^" + title + "$", ms);
}

bool StudioProcess::LogInAs(const std::string& account) {
  const std::string login = WaitWindow("UILoginFrame", 15000);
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

bool StudioProcess::Signal(int signo) { return pid_ > 0 && kill(pid_, signo) == 0; }

int StudioProcess::WaitExit(int ms) {
  if (pid_ <= 0) return status_;
  for (int waited = 0; waited <= ms; waited += 20) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return status_;
    }
    Pause(20);
  }
  return -1;
}

std::string StudioProcess::ProgramFolder() { return TESSALY_BIN_DIR "/"; }

std::string StudioProcess::TraceText() {
  std::ifstream in(ProgramFolder() + "report/trace.log", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string StudioProcess::GuestAccount() {
  const std::string path = ProgramFolder() + "deployment.ini";
  if (access(path.c_str(), F_OK) != 0) {
    std::ifstream example(TESSALY_SOURCE_DIR "/deployment.ini.example", std::ios::binary);
    std::ofstream(path, std::ios::binary) << example.rdbuf();
    chmod(path.c_str(), 0600);
  }
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("GuestAccount=", 0) == 0) {
      std::string value = line.substr(13);
      while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
      return value;
    }
  }
  return std::string();
}

}  // namespace testsupport
