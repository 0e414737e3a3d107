// The diagram model on a large automation diagram: 2,000 shapes on a grid and 1,000 linkable lines joining them
// in pairs. Hit test at a point (the editor's top-down scan), rubber-band selection of half of the diagram, a move
// of that selection with its snapshot and one undo, and a full paint into a 1280 x 1024 memory DC.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "appcontrols/diagram/DiagramEntityContainer.h"
#include "appcontrols/diagram/DiagramShapes.h"
#include "appcontrols/diagram/EntityLinkableLineSegment.h"
#include "plat/gdi_testing.h"

using namespace SkyvaneLib;

namespace {

constexpr int kShapes = 2000, kColumns = 50;
constexpr double kPitchX = 200, kPitchY = 120;

// Shapes of every kind on a 50 x 40 grid; each even shape linked to the next one.
std::unique_ptr<CDiagramEntityContainer> BigDiagram() {
  auto d = std::make_unique<CDiagramEntityContainer>();
  static constexpr int kKinds[] = {ID_BOX, ID_CONDITION, ID_IO, ID_TERMINATOR, ID_CONNECTOR, ID_LABEL, ID_BOX, ID_BOX};
  for (int i = 0; i < kShapes; ++i) {
    CDiagramEntity* e = CreateDiagramEntity(kKinds[i % 8]);
    const double x = (i % kColumns) * kPitchX, y = (i / kColumns) * kPitchY;
    e->SetRect(x, y, x + 100, y + 50);
    d->Add(e);
  }
  for (int i = 0; i < kShapes; i += 2) {
    d->UnselectAll();
    d->GetAt(i)->Select(true);
    d->GetAt(i + 1)->Select(true);
    d->OnLink();
  }
  d->UnselectAll();
  d->SetVirtualSize({int(kColumns * kPitchX), int(kShapes / kColumns * kPitchY)});
  return d;
}

// The editor's hit test: the topmost entity whose hit code is not 0.
CDiagramEntity* HitTest(CDiagramEntityContainer& d, POINT p) {
  for (int i = d.GetSize() - 1; i >= 0; --i) {
    if (d.GetAt(i)->GetHitCode(p)) return d.GetAt(i);
  }
  return nullptr;
}

void BM_HitTestMiss(benchmark::State& state) {
  auto d = BigDiagram();
  for (auto _ : state) benchmark::DoNotOptimize(HitTest(*d, {170, 100}));  // between shapes: every entity is asked
}
BENCHMARK(BM_HitTestMiss)->Unit(benchmark::kMicrosecond);

void BM_HitTestBottomShape(benchmark::State& state) {
  auto d = BigDiagram();
  for (auto _ : state) benchmark::DoNotOptimize(HitTest(*d, {30, 30}));  // the first shape, under every line
}
BENCHMARK(BM_HitTestBottomShape)->Unit(benchmark::kMicrosecond);

void BM_RubberBandHalf(benchmark::State& state) {
  auto d = BigDiagram();
  const RECT band = {-10, -10, int(kColumns / 2 * kPitchX) - 10, int(kShapes / kColumns * kPitchY)};
  int selected = 0;
  for (auto _ : state) {
    d->UnselectAll();
    for (CDiagramEntity* e : d->GetData()) {
      if (!e->BodyInRect(band)) e->Select(true);
    }
    selected = d->GetSelectCount();
  }
  state.counters["selected"] = selected;
}
BENCHMARK(BM_RubberBandHalf)->Unit(benchmark::kMillisecond);

void SelectLeftHalf(CDiagramEntityContainer& d) {
  const RECT band = {-10, -10, int(kColumns / 2 * kPitchX) - 10, int(kShapes / kColumns * kPitchY)};
  for (CDiagramEntity* e : d.GetData()) e->Select(!e->BodyInRect(band));
}

void BM_MoveSelectionAndUndo(benchmark::State& state) {
  auto d = BigDiagram();
  SelectLeftHalf(*d);
  for (auto _ : state) {
    d->Snapshot();
    for (CDiagramEntity* e : d->GetData()) {
      if (e->IsSelected()) e->MoveRect(16, 8);
    }
    d->Undo();
  }
  state.counters["selected"] = d->GetSelectCount();
}
BENCHMARK(BM_MoveSelectionAndUndo)->Unit(benchmark::kMillisecond);

void BM_MoveSelection(benchmark::State& state) {
  auto d = BigDiagram();
  SelectLeftHalf(*d);
  d->SetUndoStackSize(4);  // keeps the memory flat over the iterations
  for (auto _ : state) {
    d->Snapshot();
    for (CDiagramEntity* e : d->GetData()) {
      if (e->IsSelected()) e->MoveRect(16, 8);
    }
  }
}
BENCHMARK(BM_MoveSelection)->Unit(benchmark::kMillisecond);

// The editor's DrawObjects: the shapes first, then the linkable lines on top.
void PaintAll(CDiagramEntityContainer& d, HDC dc, double zoom) {
  for (CDiagramEntity* e : d.GetData()) {
    if (e->GetType() != ID_LINKABLE_LINE_SEGMENT) e->DrawObject(dc, zoom);
  }
  for (CDiagramEntity* e : d.GetData()) {
    if (e->GetType() == ID_LINKABLE_LINE_SEGMENT) e->DrawObject(dc, zoom);
  }
}

void BM_Paint(benchmark::State& state) {
  auto d = BigDiagram();
  SelectLeftHalf(*d);
  plat::testing::MemoryDib canvas(1280, 1024, 0xFFE6FAFA);
  const double zoom = state.range(0) / 100.0;
  const RECT all = {0, 0, 1280, 1024};
  HBRUSH page = CreateSolidBrush(0xE6FAFA);
  for (auto _ : state) {
    FillRect(canvas.dc, &all, page);
    PaintAll(*d, canvas.dc, zoom);
  }
  DeleteObject(page);
}
// Zoom 1 shows a corner of the page (the rest is clipped); zoom 0.12 fits the whole diagram into the DC.
BENCHMARK(BM_Paint)->Arg(100)->Arg(12)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
