// "Ouvrir projet" on diagram files of 1, 4 and 63 MiB (the largest a diagram may be is 64 MiB) shaped to make a
// reader pay for their nesting: 250 nested elements around one long tag left open, or around plain text. Each
// open (the editor's, as the main window's action calls it) runs in a child process of its own: the time from the
// fork to the child's end, and how far the child's resident memory rose above what it held before. A child that
// passes 6 GB of address space stops there (reported as not ended) rather than take the machine's memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <string>

#include "appcontrols/diagram/editor/DiagramEditor.h"
#include "support/HostileFiles.h"
#include "support/TempDir.h"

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

void OpenNested(benchmark::State& state, Shape shape) {
  const size_t bytes = static_cast<size_t>(state.range(0)) << 20;
  const testsupport::TempDir dir("diagram-open", testsupport::TempDir::Where::Memory);
  dir.Write("nested.aut", Nested(shape, bytes));
  long peakKb = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    peakKb = testsupport::PeakMemoryGrowthKb([&] {
      const rlimit cap{6ul << 30, 6ul << 30};
      setrlimit(RLIMIT_AS, &cap);
      CDiagramEditorUI editor(nullptr);
      editor.SetDirFile(dir.path().c_str());
      editor.SetFileName("nested.aut");
      editor.OnOpenEditor();
    });
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["file_MB"] = bytes / 1048576.0;
  state.counters["peak_MB"] = peakKb / 1024.0;
  state.counters["ended"] = peakKb >= 0;
}

void BM_OpenLongTagIn250Elements(benchmark::State& state) { OpenNested(state, kLongTag); }
void BM_OpenTextIn250Elements(benchmark::State& state) { OpenNested(state, kPlainText); }
BENCHMARK(BM_OpenLongTagIn250Elements)->ArgName("MiB")->Arg(1)->Arg(4)->Arg(63)->UseManualTime()->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenTextIn250Elements)->ArgName("MiB")->Arg(1)->Arg(4)->Arg(63)->UseManualTime()->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
