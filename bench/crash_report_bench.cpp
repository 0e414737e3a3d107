// Time from a fault to a complete crash.log and dump.dmp (with the module list and the process list), in a
// child process with 20 threads and at least 100 mapped ELF modules (copies of a tiny library are mapped until
// the count reaches 100). The report folder is on disk, written through, as the program's is. And the report
// window's "Envoyer" against a relay that accepts and never greets: the longest wait of the window's 10 ms ticks
// (its messages, its repaints) while the mail waits, and how long closing the window takes to end the wait.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "plat/debughelp.h"
#include "plat/testing.h"
#include "plat/user.h"
#include "services/crash/CrashHandler.h"
#include "services/crash/CrashMail.h"
#include "services/crash/ExceptionFrameWnd.h"
#include "ui/core/UIControl.h"

namespace {

constexpr int kThreads = 20;
constexpr int kModules = 100;

struct Shared {
  int64_t faultNs;
  int64_t doneNs;
  int modules;
  int threads;
};
Shared* g_shared = nullptr;
int* volatile g_null = nullptr;

int64_t Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

LONG WINAPI LogThenEnd(PEXCEPTION_POINTERS pointers) {
  CrashLogFilter(pointers);
  g_shared->doneNs = Now();
  _exit(255);
}

[[noreturn]] void Child(const std::string& folder, const std::string& library) {
  plat::SetDebugOutputFd(-1);
  SetReportFolder(folder.c_str());
  plat::ModuleEntry modules[256];
  int count = plat::ReadModuleList(modules, 256);
  for (int i = 0; count < kModules; ++i, ++count) {
    const std::string copy = folder + "/module" + std::to_string(i) + ".so";
    std::filesystem::copy_file(library, copy, std::filesystem::copy_options::overwrite_existing);
    if (!dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL)) _exit(3);
  }
  g_shared->modules = plat::ReadModuleList(modules, 256);
  int block[2];
  if (pipe(block) != 0) _exit(4);
  for (int i = 1; i < kThreads; ++i)
    std::thread([fd = block[0]] {
      char c;
      while (read(fd, &c, 1) < 0) {
      }
    }).detach();
  g_shared->threads = kThreads;
  SetUnhandledExceptionFilter(LogThenEnd);
  g_shared->faultNs = Now();
  *g_null = 1;
  _exit(5);
}

void BM_FaultToCrashLogAndDump(benchmark::State& state) {
  const std::string module = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() +
                             "/libcrash_bench_module.so";
  g_shared = static_cast<Shared*>(
      mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  const std::string root = std::filesystem::temp_directory_path().string() + "/tessaly-crash-bench-" +
                           std::to_string(getpid());
  for (auto _ : state) {
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    *g_shared = Shared{};
    const pid_t pid = fork();
    if (pid == 0) Child(root, module);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 255 || g_shared->doneNs == 0) {
      state.SkipWithError("the child did not write its report");
      break;
    }
    state.SetIterationTime(static_cast<double>(g_shared->doneNs - g_shared->faultNs) / 1e9);
  }
  state.counters["modules"] = g_shared->modules;
  state.counters["threads"] = g_shared->threads;
  std::filesystem::remove_all(root);
  munmap(g_shared, sizeof(Shared));
}
BENCHMARK(BM_FaultToCrashLogAndDump)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

using Clock = std::chrono::steady_clock;
Clock::time_point g_lastTick;
double g_longestGapMs = 0;
int g_ticks = 0;
void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
  const Clock::time_point now = Clock::now();
  if (g_ticks++ > 0)
    g_longestGapMs = std::max(g_longestGapMs, std::chrono::duration<double, std::milli>(now - g_lastTick).count());
  g_lastTick = now;
}

void ClickOn(CExceptionFrameWnd& frame, const char* name) {
  const RECT rc = frame.PaintManager().FindControl(name)->GetPos();
  plat::testing::InjectClick((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}

CExceptionFrameWnd* g_frame = nullptr;
Clock::time_point g_closed;
void CALLBACK CloseTheWindow(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  g_closed = Clock::now();
  ClickOn(*g_frame, "closebtn");
}

// The mail waits three seconds on the silent relay, then the window is closed with its button.
void BM_CrashMailWaitGapOfTheWindow(benchmark::State& state) {
  plat::SetDebugOutputFd(-1);
  const std::string root = std::filesystem::temp_directory_path().string() + "/tessaly-crash-mail-bench-" +
                           std::to_string(getpid());
  std::filesystem::create_directories(root);
  for (const char* name : {"trace.log", "crash.log", "module.mdl", "process.proc", "dump.dmp"})
    std::ofstream(root + "/" + name) << "bytes of " << name << std::string(200000, 'x');
  SetReportFolder(root.c_str());
  // Listening, never accepting: the system takes the connection and nothing is ever said on it.
  const int relay = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(relay, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(relay, 16);
  getsockname(relay, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string ini = root + "/deployment.ini";
  std::ofstream(ini) << "[CrashMail]\nRelay=127.0.0.1\nPort=" << ntohs(address.sin_port)
                     << "\nSecurity=NONE\nSender=studio@example.test\nRecipient=vendor@example.test\n";
  std::filesystem::permissions(ini, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  SetDeploymentPath(ini.c_str());
  SkyvaneLib::CPaintManagerUI::SetResourcePath(TESSALY_SKIN_DIR);
  double longest = 0, closing = 0, idle = 0;
  for (auto _ : state) {
    CExceptionFrameWnd frame;
    frame.Create(nullptr, "Crash Rapport", WS_POPUP | WS_VISIBLE, 0, 0, 0, 800, 572);
    g_ticks = 0;
    g_longestGapMs = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, Tick);
    // Two seconds of ticks before the send: what the machine's load alone gives.
    MSG msg;
    while (g_ticks < 200 && GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    idle = std::max(idle, g_longestGapMs);
    g_longestGapMs = 0;
    const Clock::time_point start = Clock::now();
    // Three seconds after the click the close button is clicked, on the window's own thread.
    g_frame = &frame;
    g_closed = Clock::time_point{};
    SetTimer(nullptr, 0, 3000, CloseTheWindow);
    ClickOn(frame, "btnsend");
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    KillTimer(nullptr, timer);
    closing = std::max(closing, std::chrono::duration<double, std::milli>(Clock::now() - g_closed).count());
    longest = std::max(longest, g_longestGapMs);
    if (g_closed == Clock::time_point{} || Clock::now() - start > std::chrono::seconds(60))
      state.SkipWithError("the window did not close");
  }
  close(relay);
  SetDeploymentPath(nullptr);
  SetReportFolder("");
  std::filesystem::remove_all(root);
  state.counters["longest_gap_ms"] = longest;
  state.counters["idle_gap_ms"] = idle;
  state.counters["close_to_end_ms"] = closing;
}
BENCHMARK(BM_CrashMailWaitGapOfTheWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
