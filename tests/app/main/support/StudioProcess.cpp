#include "StudioProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/Programs.h"

namespace testsupport {

namespace {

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
  if (child_.pid() <= 0) return;
  Signal(SIGTERM);
  child_.Wait(15000);  // a process still running then is killed by the child's owner
}

bool StudioProcess::Start() {
  return child_.Start({ProgramFolder() + "Tessaly"}, {"XDG_RUNTIME_DIR=" + runtime_});
}

namespace {
std::string WaitFor(const char* how, const std::string& what, int ms) {
  for (int waited = 0; waited <= ms; waited += 100) {
    std::string out;
    RunProgramOutput({"xdotool", "search", "--onlyvisible", how, what}, out);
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

bool StudioProcess::Signal(int signo) { return child_.pid() > 0 && kill(child_.pid(), signo) == 0; }

int StudioProcess::WaitExit(int ms) { return child_.Wait(ms); }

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
