// Time from a fault to a complete crash.log and dump.dmp (with the module list and the process list), in a
// child process with 20 threads and at least 100 mapped ELF modules (copies of a tiny library are mapped until
// the count reaches 100). The report folder is on disk, written through, as the program's is.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "plat/debughelp.h"
#include "services/crash/CrashHandler.h"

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

}  // namespace

BENCHMARK_MAIN();
