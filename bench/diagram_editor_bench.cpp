// The diagram editor on a 2,000-entity diagram (1,600 shapes on a grid and 400 linkable lines joining them in
// pairs): saving and loading its file, dragging 500 selected shapes (per mouse move: the model's move and a
// repaint of a 1280 x 1024 control), and printing a page four sheets wide and four high to the PDF printer. And
// loading a file of 16,000 links. And the longest wait of the UI thread's 10 ms ticks (the live picture's) while
// the default 16-inch page prints on four sheets, and while a page prints on 90.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "appcontrols/diagram/DiagramLink.h"
#include "appcontrols/diagram/DiagramShapes.h"
#include "appcontrols/diagram/EntityLinkableLineSegment.h"
#include "appcontrols/diagram/LinkRouting.h"
#include "appcontrols/diagram/editor/DiagramEditor.h"
#include "plat/gdi_testing.h"
#include "plat/print.h"
#include "plat/user.h"

using namespace SkyvaneLib;

namespace {

constexpr int kShapes = 1600, kColumns = 40, kLines = 400;
constexpr double kPitchX = 72, kPitchY = 96;

// An editor without a window, 1280 x 1024, holding the diagram on a page of the given size.
std::unique_ptr<CDiagramEditorUI> BigEditor(SIZE page) {
  auto editor = std::make_unique<CDiagramEditorUI>(nullptr);
  editor->SetVirtualSize(page);
  editor->SetPos(RECT{0, 0, 1280, 1024});
  CDiagramEntityContainer& d = editor->GetModel();
  static constexpr int kKinds[] = {ID_BOX, ID_CONDITION, ID_IO, ID_TERMINATOR, ID_CONNECTOR, ID_LABEL, ID_BOX, ID_BOX};
  for (int i = 0; i < kShapes; ++i) {
    CDiagramEntity* e = CreateDiagramEntity(kKinds[i % 8]);
    const double x = 8 + (i % kColumns) * kPitchX, y = 8 + (i / kColumns) * kPitchY;
    e->SetRect(x, y, x + 60, y + 40);
    d.Add(e);
  }
  for (int i = 0; i < kLines; ++i) {
    d.UnselectAll();
    d.GetAt(2 * i)->Select(true);
    d.GetAt(2 * i + 1)->Select(true);
    d.OnLink();
  }
  d.UnselectAll();
  return editor;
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

void BM_SaveDiagram(benchmark::State& state) {
  auto editor = BigEditor({3000, 4000});
  editor->SetDirFile(ScratchFolder().c_str());
  editor->SetFileName("bench.aut");
  for (auto _ : state) benchmark::DoNotOptimize(editor->OnSaveEditor());
  state.counters["entities"] = editor->GetModel().GetSize();
}
BENCHMARK(BM_SaveDiagram)->Unit(benchmark::kMillisecond);

void BM_LoadDiagram(benchmark::State& state) {
  auto editor = BigEditor({3000, 4000});
  editor->SetDirFile(ScratchFolder().c_str());
  editor->SetFileName("bench.aut");
  editor->OnSaveEditor();
  int loaded = 0;
  for (auto _ : state) {
    editor->ClearUI();
    editor->SetDirFile(ScratchFolder().c_str());
    editor->SetFileName("bench.aut");
    benchmark::DoNotOptimize(editor->OnLoadEditor());
    loaded = editor->GetModel().GetSize();
  }
  state.counters["entities"] = loaded;
}
BENCHMARK(BM_LoadDiagram)->Unit(benchmark::kMillisecond);

// A file of 16,000 boxes joined in a ring by 16,000 linkable lines (some 7 MB): every link's line and two ends are
// found by id text, once per load.
void BM_LoadSixteenThousandLinks(benchmark::State& state) {
  constexpr int kRing = 16000;
  auto editor = std::make_unique<CDiagramEditorUI>(nullptr);
  editor->SetVirtualSize({24000, 24000});
  CDiagramEntityContainer& d = editor->GetModel();
  for (int i = 0; i < kRing; ++i) {
    CDiagramEntity* box = CreateDiagramEntity(ID_BOX);
    const double x = 8 + (i % 120) * 200.0, y = 8 + (i / 120) * 120.0;
    box->SetRect(x, y, x + 128, y + 64);
    d.Add(box);
  }
  for (int i = 0; i < kRing; ++i) {
    CDiagramEntity* from = d.GetAt(i);
    CDiagramEntity* to = d.GetAt((i + 1) % kRing);
    auto* line = new CEntityLinkableLineSegment;
    CDiagramLink* link = line->GetLink();
    link->SetFrom(from);
    link->SetFromId(from->GetIdText());
    link->SetFromType(diagram::LINK_POINT_START);
    link->SetTo(to);
    link->SetToId(to->GetIdText());
    link->SetToType(diagram::LINK_POINT_END);
    const POINT a = from->CenterObject(), b = to->CenterObject();
    line->SetRect(a.x, a.y, b.x, b.y);
    d.Add(line);
  }
  editor->SetDirFile(ScratchFolder().c_str());
  editor->SetFileName("ring.aut");
  editor->OnSaveEditor();
  int attached = 0;
  for (auto _ : state) {
    editor->ClearUI();
    editor->SetDirFile(ScratchFolder().c_str());
    editor->SetFileName("ring.aut");
    benchmark::DoNotOptimize(editor->OnLoadEditor());
  }
  for (CDiagramEntity* e : d.GetData())
    attached += e->GetLink() && e->GetLink()->GetFrom() && e->GetLink()->GetTo();
  state.counters["links"] = attached;
  if (FILE* f = std::fopen((ScratchFolder() + "/ring.aut").c_str(), "rb")) {
    std::fseek(f, 0, SEEK_END);
    state.counters["file_MB"] = std::ftell(f) / 1e6;
    std::fclose(f);
  }
}
BENCHMARK(BM_LoadSixteenThousandLinks)->Unit(benchmark::kMillisecond);

tagTEventUI Mouse(CDiagramEditorUI& editor, int type, POINT pt) {
  tagTEventUI event{};
  event.Type = type;
  event.pSender = &editor;
  event.ptMouse = pt;
  return event;
}

// 500 shapes selected, the pointer pressed on one of them; each iteration moves the pointer by a grid cell and
// repaints the control, as a mouse move during a drag does.
void BM_DragFiveHundred(benchmark::State& state) {
  auto editor = BigEditor({3000, 4000});
  CDiagramEntityContainer& d = editor->GetModel();
  for (int i = 0; i < 500; ++i) d.GetAt(i)->Select(true);
  plat::testing::MemoryDib dib(1280, 1024);
  const POINT grab = d.GetAt(0)->CenterObject();
  tagTEventUI press = Mouse(*editor, UIEVENT_BUTTONDOWN, grab);
  editor->DoEvent(press);
  int step = 0;
  for (auto _ : state) {
    step ^= 1;
    tagTEventUI move = Mouse(*editor, UIEVENT_MOUSEMOVE, POINT{grab.x + 8 * step, grab.y + 8 * step});
    editor->DoEvent(move);
    editor->OnPaintUI(dib.dc, RECT{0, 0, 1280, 1024});
  }
  state.counters["selected"] = d.GetSelectCount();
  state.counters["moving"] = editor->GetInteractMode() == CDiagramEditorUI::MODE_MOVING;
}
BENCHMARK(BM_DragFiveHundred)->Unit(benchmark::kMillisecond);

// A 3000 x 4000 page at the printer's scale of 3 is 9000 x 12000 dots: four sheets across and four down.
void BM_PrintFourByFour(benchmark::State& state) {
  auto editor = BigEditor({3000, 4000});
  const std::string pdf = ScratchFolder() + "/bench.pdf";
  plat::SetPrintFileChooser([&](HWND, std::string& path) {
    path = pdf;
    return true;
  });
  long bytes = 0;
  for (auto _ : state) {
    RECT margins{250, 500, 250, 500};
    DOCINFOA document{sizeof(DOCINFOA), "bench", nullptr, nullptr, 0};
    PRINTDLGA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.Flags = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION | PD_DISABLEPRINTTOFILE;
    editor->OnPrintUI(margins, &document, &dialog);
    if (FILE* f = std::fopen(pdf.c_str(), "rb")) {
      std::fseek(f, 0, SEEK_END);
      bytes = std::ftell(f);
      std::fclose(f);
    }
  }
  plat::SetPrintFileChooser(nullptr);
  state.counters["pdf_kB"] = bytes / 1024.0;
}
BENCHMARK(BM_PrintFourByFour)->Unit(benchmark::kMillisecond)->Iterations(3);

// The preview publishes from a 10 ms timer of the UI thread: the longest time between two of its ticks, from the
// last tick before the print to the first after it, is how long the live output stops.
using Clock = std::chrono::steady_clock;
Clock::time_point g_lastTick;
double g_longestGapMs = 0;
void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
  const Clock::time_point now = Clock::now();
  g_longestGapMs = std::max(g_longestGapMs, std::chrono::duration<double, std::milli>(now - g_lastTick).count());
  g_lastTick = now;
}

void PumpTicks(int ticks) {
  MSG msg;
  for (int seen = 0; seen < ticks && GetMessageA(&msg, nullptr, 0, 0) > 0;) {
    seen += msg.message == WM_TIMER;
    DispatchMessageA(&msg);
  }
}

// The default 16-inch page on four sheets, and a page of 90 sheets (9 across, 10 down, with margins of 25 mm) whose
// picture (17010 x 29178 dots, some 2 GB) is near the largest a print makes, its 1,600 shapes spread over it.
void BM_PrintGapOfTheLiveTicks(benchmark::State& state) {
  const bool ninety = state.range(0) == 90;
  // The UI thread is the one that made the first window.
  HWND window = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  const SIZE page = ninety ? SIZE{5670, 9726} : SIZE{1536, 1536};
  auto editor = BigEditor(page);
  if (ninety) {
    CDiagramEntityContainer& d = editor->GetModel();
    for (int i = 0; i < kShapes; ++i) {
      CDiagramEntity* e = d.GetAt(i);
      const double x = 8 + (i % kColumns) * (page.cx - 80.0) / kColumns,
                   y = 8 + (i / kColumns) * (page.cy - 60.0) / (kShapes / kColumns);
      e->SetRect(x, y, x + 60, y + 40);
    }
  }
  const std::string pdf = ScratchFolder() + "/gap.pdf";
  plat::SetPrintFileChooser([&](HWND, std::string& path) {
    path = pdf;
    return true;
  });
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, Tick);
  // The longest wait of two seconds of ticks without a print: what the machine's load alone gives.
  PumpTicks(3);
  g_longestGapMs = 0;
  PumpTicks(200);
  const double idle = g_longestGapMs;
  double longest = 0;
  long bytes = 0;
  for (auto _ : state) {
    PumpTicks(3);
    g_longestGapMs = 0;
    RECT margins = ninety ? RECT{2500, 2500, 2500, 2500} : RECT{250, 500, 250, 500};
    DOCINFOA document{sizeof(DOCINFOA), "bench", nullptr, nullptr, 0};
    PRINTDLGA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window;
    dialog.Flags = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION | PD_DISABLEPRINTTOFILE;
    editor->OnPrintUI(margins, &document, &dialog);
    PumpTicks(1);
    longest = std::max(longest, g_longestGapMs);
    if (FILE* f = std::fopen(pdf.c_str(), "rb")) {
      std::fseek(f, 0, SEEK_END);
      bytes = std::ftell(f);
      std::fclose(f);
    }
    std::remove(pdf.c_str());
  }
  KillTimer(nullptr, timer);
  plat::SetPrintFileChooser(nullptr);
  DestroyWindow(window);
  state.counters["longest_gap_ms"] = longest;
  state.counters["idle_gap_ms"] = idle;
  state.counters["pdf_kB"] = bytes / 1024.0;
  if (bytes == 0) state.SkipWithError("no PDF was written");
}
BENCHMARK(BM_PrintGapOfTheLiveTicks)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PrintGapOfTheLiveTicks)->Arg(90)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
