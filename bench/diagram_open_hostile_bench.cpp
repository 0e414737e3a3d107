// "Ouvrir projet" on diagram files of 4 and 63 MiB (the largest a diagram may be is 64 MiB) that are valid XML but
// cost a reader far more than their size: one text of bare "&" (or of "&" and 15 letters, one ";" at the very
// end), one attribute value of bare "&", linkable lines written as short as they can be (<a Type="7"></a>), empty
// elements, start tags never ended, and one start tag whose attributes never end; and one label whose title of
// words is nearly the whole file, in a rectangle of a few lines or one as large as a file may make it. Each open (the editor's, as the
// main window's action calls it) runs in a child process of its own: the open's time, for the lines and the
// labels a paint, a mouse move and a second paint of a 1280 x 1024 editor after it, the longest of those steps, and how far the child's resident memory rose
// above what it held before. A child that passes 6 GB of address space stops there (reported as not ended).
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "appcontrols/diagram/editor/DiagramEditor.h"
#include "plat/gdi_testing.h"
#include "support/HostileFiles.h"
#include "support/TempDir.h"

using namespace SkyvaneLib;

namespace {

enum Shape {
  kAmpText,
  kFarSemicolonText,
  kAmpValue,
  kLines,
  kEmptyElements,
  kOpenStartTags,
  kEndlessTag,
  kLabelText,
  kPageLabelText
};

std::string Repeat(const std::string& piece, size_t bytes) {
  std::string out;
  out.reserve(bytes + piece.size());
  while (out.size() < bytes) out += piece;
  return out;
}

std::string Diagram(Shape shape, size_t bytes) {
  const std::string head = "<?xml version=\"1.0\"?>\n<MainEditor Zoom=\"1.000\" >\n</MainEditor>\n<Objects>\n";
  const std::string tail = "</Objects>\n<Links>\n</Links>\n";
  const size_t fill = bytes - head.size() - tail.size() - 64;
  switch (shape) {
    case kAmpText: return head + "<text>" + std::string(fill, '&') + "</text>\n" + tail;
    case kFarSemicolonText: return head + "<text>" + Repeat("&abcdefghijklmno", fill) + ";</text>\n" + tail;
    case kAmpValue: return head + "<a Type=\"3\" Titre=\"" + std::string(fill, '&') + "\" ></a>\n" + tail;
    case kLines: return head + Repeat("<a Type=\"7\"></a>", fill) + tail;
    case kEmptyElements: return head + Repeat("<a></a>", fill) + tail;
    case kOpenStartTags: return head + Repeat("<a>", fill) + tail;
    case kEndlessTag: return head + "<a" + Repeat(" x=\"1\"", fill) + tail;
    case kLabelText:
    case kPageLabelText: {
      const char* rect = shape == kLabelText ? "40,40,360,120" : "-100000,-100000,100000,100000";
      return head + "<a Type=\"5\" Identifiant=\"0\" Rectangle=\"" + rect + "\" Titre=\"" +
             Repeat("Texte de l'\xE9tiquette ", fill) + "\" ></a>\n" + tail;
    }
  }
  return {};
}

// Written by the child, read by the parent.
struct Times {
  double openSeconds, paintSeconds, longestStepSeconds;
  int opened;
};

bool Paints(Shape shape) { return shape == kLines || shape == kLabelText || shape == kPageLabelText; }

void Open(benchmark::State& state, Shape shape) {
  const size_t bytes = static_cast<size_t>(state.range(0)) << 20;
  const testsupport::TempDir dir("diagram-open", testsupport::TempDir::Where::Memory);
  dir.Write("hostile.aut", Diagram(shape, bytes));
  auto* times = static_cast<Times*>(mmap(nullptr, sizeof(Times), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                                         -1, 0));
  long peakKb = 0;
  for (auto _ : state) {
    *times = Times{-1, -1, -1, 0};
    peakKb = testsupport::PeakMemoryGrowthKb([&] {
      const rlimit cap{6ul << 30, 6ul << 30};
      setrlimit(RLIMIT_AS, &cap);
      CDiagramEditorUI editor(nullptr);
      editor.SetPos(RECT{0, 0, 1280, 1024});
      editor.SetDirFile(dir.path().c_str());
      editor.SetFileName("hostile.aut");
      const auto start = std::chrono::steady_clock::now();
      times->opened = editor.OnOpenEditor() ? 1 : 0;
      const auto opened = std::chrono::steady_clock::now();
      times->openSeconds = std::chrono::duration<double>(opened - start).count();
      if (!Paints(shape)) return;
      plat::testing::MemoryDib dib(1280, 1024);
      const RECT rc{0, 0, 1280, 1024};
      double longest = 0;
      auto step = [&](auto fn) {
        const auto begin = std::chrono::steady_clock::now();
        fn();
        longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
      };
      step([&] { editor.OnPaintUI(dib.dc, rc); });
      step([&] { editor.OnMouseMove(POINT{200, 200}, rc); });
      step([&] { editor.OnPaintUI(dib.dc, rc); });
      times->paintSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
      times->longestStepSeconds = longest;
    });
    state.SetIterationTime(times->openSeconds > 0 ? times->openSeconds : 0);
  }
  state.counters["file_MB"] = bytes / 1048576.0;
  state.counters["peak_MB"] = peakKb / 1024.0;
  state.counters["ended"] = peakKb >= 0;
  state.counters["opened"] = times->opened;
  if (Paints(shape)) {
    state.counters["paint_move_paint_s"] = times->paintSeconds;
    state.counters["longest_step_s"] = times->longestStepSeconds;
  }
  munmap(times, sizeof(Times));
}

#define HOSTILE_OPEN(name, shape)                                                                              \
  void BM_Open##name(benchmark::State& state) { Open(state, shape); }                                         \
  BENCHMARK(BM_Open##name)->ArgName("MiB")->Arg(4)->Arg(63)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond)

HOSTILE_OPEN(TextOfAmpersands, kAmpText);
HOSTILE_OPEN(TextOfEntitiesWithoutEnd, kFarSemicolonText);
HOSTILE_OPEN(ValueOfAmpersands, kAmpValue);
HOSTILE_OPEN(ShortestLines, kLines);
HOSTILE_OPEN(EmptyElements, kEmptyElements);
HOSTILE_OPEN(StartTagsNeverEnded, kOpenStartTags);
HOSTILE_OPEN(StartTagWhoseAttributesNeverEnd, kEndlessTag);
HOSTILE_OPEN(LabelOfOneLongTitle, kLabelText);
HOSTILE_OPEN(PageSizedLabelOfOneLongTitle, kPageLabelText);

}  // namespace

BENCHMARK_MAIN();
