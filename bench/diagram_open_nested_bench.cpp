// "Ouvrir projet" on diagram files of 1, 4 and 63 MiB (the largest a diagram may be is 64 MiB) shaped to make a
// reader pay for their nesting: 250 nested elements around one long tag left open, or around plain text. Each
// open runs in a child process, as the editor's open does on its own thread: the time it takes, and how far the
// child's resident memory rose above what it held before. A child that passes 6 GB of address space stops there
// (the bench reports it as not ended) rather than take the machine's memory.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "appcontrols/diagram/editor/DiagramEditor.h"

using namespace SkyvaneLib;

namespace {

enum Shape { kLongTag, kPlainText };

std::string Nested(Shape shape, size_t bytes) {
  std::string starts, ends;
  for (int i = 0; i < 250; ++i) {
    starts += "<n" + std::to_string(i) + ">";
    ends = "</n" + std::to_string(i) + ">" + ends;
  }
  const size_t fill = bytes - starts.size() - ends.size();
  return starts + (shape == kLongTag ? "<" + std::string(fill - 2, 'y') + ">" : std::string(fill, 't')) + ends;
}

std::string ScratchFolder() {
  static std::string folder = [] {
    char shm[] = "/dev/shm/tessaly-bench-XXXXXX";
    char tmp[] = "/tmp/tessaly-bench-XXXXXX";
    const char* made = mkdtemp(shm);
    return std::string(made ? made : mkdtemp(tmp));
  }();
  return folder;
}

long StatusKb(const char* name) {
  std::ifstream status("/proc/self/status");
  const std::string key = std::string(name) + ":";
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  return -1;
}

struct Outcome {
  double seconds = 0;
  long peakKb = 0;
};

// The open in a child; false when the child did not end normally.
bool OpenInChild(const std::string& name, Outcome& outcome) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    close(fds[0]);
    const rlimit cap{6ul << 30, 6ul << 30};
    setrlimit(RLIMIT_AS, &cap);
    CDiagramEditorUI editor(nullptr);
    editor.SetDirFile(ScratchFolder().c_str());
    editor.SetFileName(name.c_str());
    if (FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", refs);  // the peak starts again from here
      std::fclose(refs);
    }
    Outcome mine;
    const long before = StatusKb("VmHWM");
    const auto start = std::chrono::steady_clock::now();
    editor.OnOpenEditor();
    mine.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    mine.peakKb = StatusKb("VmHWM") - before;
    _exit(write(fds[1], &mine, sizeof mine) == static_cast<ssize_t>(sizeof mine) ? 0 : 1);
  }
  close(fds[1]);
  const bool got = read(fds[0], &outcome, sizeof outcome) == static_cast<ssize_t>(sizeof outcome);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void OpenNested(benchmark::State& state, Shape shape) {
  const size_t bytes = static_cast<size_t>(state.range(0)) << 20;
  const std::string name = "nested.aut", path = ScratchFolder() + "/" + name;
  {
    std::ofstream(path, std::ios::binary) << Nested(shape, bytes);
  }
  Outcome outcome;
  bool ended = true;
  for (auto _ : state) {
    ended = OpenInChild(name, outcome);
    state.SetIterationTime(outcome.seconds);
  }
  std::remove(path.c_str());
  state.counters["file_MB"] = bytes / 1048576.0;
  state.counters["peak_MB"] = outcome.peakKb / 1024.0;
  state.counters["ended"] = ended;
}

void BM_OpenLongTagIn250Elements(benchmark::State& state) { OpenNested(state, kLongTag); }
void BM_OpenTextIn250Elements(benchmark::State& state) { OpenNested(state, kPlainText); }
BENCHMARK(BM_OpenLongTagIn250Elements)->ArgName("MiB")->Arg(1)->Arg(4)->Arg(63)->UseManualTime()->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenTextIn250Elements)->ArgName("MiB")->Arg(1)->Arg(4)->Arg(63)->UseManualTime()->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
