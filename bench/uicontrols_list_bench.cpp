// A list of 1,000 rows of three columns filling an 800 x 572 window: building the window from its skin, one
// full paint, one wheel step (the scroll and the repaint it causes) and moving the selection by one row with
// the keyboard (and its repaint). Cell texts come from the list's text callback.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/ui_bench_window.h"
#include "plat/gdi_testing.h"
#include "plat/testing.h"
#include "ui/controls/list/UIList.h"
#include "ui/core/UIDlgBuilder.h"

using namespace SkyvaneLib;

namespace {

const int kWidth = 800, kHeight = 572, kRows = 1000;

class Cells : public IListCallbackUI {
 public:
  const char* GetCellText(CControlUI*, int iIndex, int iSubItem) override {
    static const char* const kFormats[] = {"Clip %04d", "%d:%02d", "Camera %d"};
    if (iSubItem == 1)
      snprintf(m_buffer, sizeof(m_buffer), kFormats[1], iIndex / 60, iIndex % 60);
    else
      snprintf(m_buffer, sizeof(m_buffer), kFormats[iSubItem % 3], iSubItem == 2 ? iIndex % 8 : iIndex);
    return m_buffer;
  }

 private:
  char m_buffer[32];
};

std::string Skin() {
  std::string skin =
      "<Window size=\"800,572\"><VerticalLayout bkcolor=\"#FFF0F0F0\">"
      "<List name=\"list\" vscrollbar=\"true\" itembkcolor=\"#FFF4F6F8\" itemlinecolor=\"#FFE0E4E8\" "
      "itemselectedbkcolor=\"#FFC1E3FF\" itemtextpadding=\"4,0,4,0\"><ListHeader>"
      "<ListHeaderItem text=\"Name\" width=\"380\" /><ListHeaderItem text=\"Length\" width=\"180\" />"
      "<ListHeaderItem text=\"Source\" /></ListHeader>";
  for (int i = 0; i < kRows; i++) skin += "<ListTextElement />";
  return skin + "</List></VerticalLayout></Window>";
}

struct Studio {
  Studio() {
    plat::testing::UseHeadless();
    window.Create(nullptr, "bench", WS_POPUP | WS_VISIBLE, 0, 0, 0, kWidth, kHeight);
    root = Build(window.pm);
    list = static_cast<CListUI*>(window.pm.FindControl("list")->GetInterface("List"));
    list->SetTextCallback(&cells);
    list->SelectItem(10);
    ::UpdateWindow(window.GetHWND());
  }
  ~Studio() {
    ::DestroyWindow(window.GetHWND());
    delete root;
  }
  static CControlUI* Build(CPaintManagerUI& pm) {
    CDialogBuilder builder;
    CControlUI* tree = builder.Create(Skin().c_str(), nullptr, nullptr, &pm);
    pm.AttachDialog(tree);
    tree->SetPos(RECT{0, 0, kWidth, kHeight});
    return tree;
  }
  void Send(int type, WPARAM wParam, char key) {
    tagTEventUI event = {};
    event.Type = type;
    event.pSender = list->GetItemAt(list->GetCurSel());
    event.wParam = wParam;
    event.chKey = key;
    event.pSender->Event(event);  // a row hands keys and the wheel to its list
  }
  UiBenchWindow window;
  Cells cells;
  CControlUI* root = nullptr;
  CListUI* list = nullptr;
  plat::testing::MemoryDib surface{kWidth, kHeight, 0xFFFFFFFF};
};

Studio& TheStudio() {
  static Studio studio;
  return studio;
}

// The skin parsed, 1,000 rows created and bound, and the first layout; a second window keeps the measured one
// untouched.
void BM_BuildFromSkin(benchmark::State& state) {
  plat::testing::UseHeadless();
  UiBenchWindow window;
  window.Create(nullptr, "build", WS_POPUP, 0, 0, 0, kWidth, kHeight);
  for (auto _ : state) {
    CControlUI* tree = Studio::Build(window.pm);
    benchmark::DoNotOptimize(tree);
    state.PauseTiming();
    window.pm.AttachDialog(nullptr);  // the old tree goes at the window's next clean-up
    plat::testing::PumpPending();
    state.ResumeTiming();
  }
  ::DestroyWindow(window.GetHWND());
  state.counters["rows"] = kRows;
}
BENCHMARK(BM_BuildFromSkin)->Unit(benchmark::kMillisecond);

// The whole window painted into a memory surface.
void BM_FullPaint(benchmark::State& state) {
  Studio& s = TheStudio();
  const RECT client = {0, 0, kWidth, kHeight};
  for (auto _ : state) s.root->DoPaint(s.surface.dc, client);
}
BENCHMARK(BM_FullPaint)->Unit(benchmark::kMicrosecond);

// The whole window invalidated and painted by its manager (off-screen, then copied to the window).
void BM_FullWindowPaint(benchmark::State& state) {
  Studio& s = TheStudio();
  for (auto _ : state) {
    ::InvalidateRect(s.window.GetHWND(), nullptr, FALSE);
    ::UpdateWindow(s.window.GetHWND());
  }
}
BENCHMARK(BM_FullWindowPaint)->Unit(benchmark::kMicrosecond);

// One wheel notch over a row, down and back up on alternate steps, and the repaint it causes.
void BM_WheelStep(benchmark::State& state) {
  Studio& s = TheStudio();
  bool down = true;
  for (auto _ : state) {
    s.Send(UIEVENT_SCROLLWHEEL, down ? 1 : 0, 0);
    down = !down;
    ::UpdateWindow(s.window.GetHWND());
  }
  state.counters["range"] = s.list->GetScrollRange().cy;
}
BENCHMARK(BM_WheelStep)->Unit(benchmark::kMicrosecond);

// Down and Up on alternate steps: the selection moves one row, is scrolled into view, "itemselect" is sent,
// and the two rows are repainted.
void BM_KeySelect(benchmark::State& state) {
  Studio& s = TheStudio();
  bool down = true;
  for (auto _ : state) {
    s.Send(UIEVENT_KEYDOWN, 0, static_cast<char>(down ? VK_DOWN : VK_UP));
    down = !down;
    ::UpdateWindow(s.window.GetHWND());
  }
}
BENCHMARK(BM_KeySelect)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
