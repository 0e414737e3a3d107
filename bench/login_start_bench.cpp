// Start of the studio to its login window on the screen: from the spawn of the program to the MapNotify of its
// window of class "UILoginFrame" (already at the skin's size then), read by an X connection of our own.
// Warm: the program's files in the page cache. Cold: the program, its libraries, skins and pages dropped from the
// page cache before each start (posix_fadvise DONTNEED on our own files; the system's libraries and fontconfig's
// cache stay warm, so this is the studio's own cold part). Needs an X display: login_start_bench.sh runs it under
// Xvfb. Counters: p50 and p90 in ms.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "support/Programs.h"
#include "support/TempDir.h"
#include "support/X11Windows.h"

namespace {

// A copy of the program beside links to what it loads, with a deployment.ini of its own (guest, no service).
class StudioFolder {
 public:
  StudioFolder() : dir_("login-bench") {
    const std::string bin = TESSALY_BIN_FOLDER;
    dir_.Write("Tessaly", testsupport::ReadFile(bin + "Tessaly"), 0755);
    for (const char* item : kLinked) symlink((bin + item).c_str(), dir_.File(item).c_str());
    dir_.Write("deployment.ini", "[Vendor]\nHost=127.0.0.1\nGuestAccount=invite\n", 0600);
  }
  std::string Program() const { return dir_.File("Tessaly"); }
  // Drops the program's own files from the page cache.
  void Evict() const {
    const std::string bin = TESSALY_BIN_FOLDER;
    EvictFile(Program());
    for (const char* item : kLinked) EvictTree(bin + item);
  }

 private:
  static constexpr const char* kLinked[] = {"libCorvinel.so", "libMirelune.so", "libSablewick.so", "libplat.so",
                                           "skin", "www", "plugin"};
  static void EvictFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
  }
  static void EvictTree(const std::string& path) {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) return;
    if (!S_ISDIR(st.st_mode)) return EvictFile(path);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(path.c_str()), closedir);
    if (!dir) return;
    while (dirent* entry = readdir(dir.get()))
      if (entry->d_name[0] != '.') EvictTree(path + "/" + entry->d_name);
  }
  testsupport::TempDir dir_;
};

void StartToLogin(benchmark::State& state, bool cold) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return state.SkipWithError("no X display");
  XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
  XSync(dpy, False);
  StudioFolder folder;
  testsupport::TempDir runtime("login-bench-runtime");  // the single-instance lock of these runs
  std::vector<double> ms;
  for (auto _ : state) {
    if (cold) folder.Evict();
    XSync(dpy, True);  // events of the previous run are dropped
    testsupport::ChildProcess studio;
    const auto start = std::chrono::steady_clock::now();
    if (!studio.Start({folder.Program()}, {"XDG_RUNTIME_DIR=" + runtime.path(), "TESSALY_SOUND=null"}))
      return state.SkipWithError("the program did not start");
    const Window login = testsupport::WaitForMapNotify(dpy, "UILoginFrame", 30000);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!login) return state.SkipWithError("no login window");
    state.SetIterationTime(took.count());
    ms.push_back(took.count() * 1000);
  }  // each run's program is ended by its owner
  state.counters["p50_ms"] = benchstats::Percentile(ms, 0.5);
  state.counters["p90_ms"] = benchstats::Percentile(ms, 0.9);
  XCloseDisplay(dpy);
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* display = std::getenv("DISPLAY"); display && *display) {
    benchmark::RegisterBenchmark("LoginWindowMapped/warm", StartToLogin, false)
        ->Iterations(20)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LoginWindowMapped/cold", StartToLogin, true)
        ->Iterations(10)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
