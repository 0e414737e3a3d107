// The rich edit with 2,000 lines of text in an 800 x 572 window, word wrapped, with its vertical scroll bar:
// typing one character at the end (insert, the lines broken again, the scroll bar, and the window's repaint of
// what changed) and scrolling by one page (the repaint of the whole text area). Each step is followed by the
// window's own paint pass (UpdateWindow), as the message loop would run it.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/ui_bench_window.h"
#include "plat/testing.h"
#include "ui/controls/richedit/UIRichEdit.h"
#include "ui/core/UIDlgBuilder.h"

using namespace SkyvaneLib;

namespace {

const int kWidth = 800, kHeight = 572, kLines = 2000;

struct Editor {
  Editor() {
    plat::testing::UseHeadless();
    window.Create(nullptr, "bench", WS_POPUP | WS_VISIBLE, 0, 0, 0, kWidth, kHeight);
    CDialogBuilder builder;
    root = builder.Create(
        "<Window size=\"800,572\"><VerticalLayout bkcolor=\"#FFFFFFFF\" inset=\"8,8,8,8\">"
        "<RichEdit name=\"re\" vscrollbar=\"true\" autovscroll=\"true\" bkcolor=\"#FFF8F8F8\" /></VerticalLayout>"
        "</Window>",
        nullptr, nullptr, &window.pm);
    window.pm.AttachDialog(root);
    re = static_cast<CRichEditUI*>(window.pm.FindControl("re")->GetInterface("RichEdit"));
    std::string text;
    for (int i = 0; i < kLines; i++)
      text += "Line " + std::to_string(i) + " of the running order: camera two, lower third, music bed.\n";
    re->SetLimitText(1 << 20);
    re->SetText(text.c_str());
    re->SetFocus();
    Paint();
  }
  ~Editor() { ::DestroyWindow(window.GetHWND()); }
  void Paint() {
    plat::testing::PumpPending();
    ::UpdateWindow(window.GetHWND());
  }
  void Send(UINT msg, WPARAM wp) { re->TxSendMessage(msg, wp, 0, nullptr); }

  UiBenchWindow window;
  CControlUI* root = nullptr;
  CRichEditUI* re = nullptr;
};

Editor& TheEditor() {
  static Editor editor;
  return editor;
}

void BM_TypeAtEnd(benchmark::State& state) {
  Editor& e = TheEditor();
  e.re->SetSel(-1, -1);
  e.Paint();
  int typed = 0;
  for (auto _ : state) {
    e.Send(WM_CHAR, 'a' + typed % 26);
    ::UpdateWindow(e.window.GetHWND());
    // Keep the last line short: take the typed word away again, untimed.
    if (++typed % 40 == 0) {
      state.PauseTiming();
      for (int i = 0; i < 40; i++) e.Send(WM_CHAR, 8);
      e.Paint();
      state.ResumeTiming();
    }
  }
  state.counters["lines"] = e.re->GetLineCount();
}
BENCHMARK(BM_TypeAtEnd)->Unit(benchmark::kMicrosecond);

// A page down, then a page up at the end, each with its repaint.
void BM_ScrollPage(benchmark::State& state) {
  Editor& e = TheEditor();
  e.re->SetSel(0, 0);
  e.Paint();
  bool down = true;
  int pages = 0;
  for (auto _ : state) {
    e.Send(WM_VSCROLL, down ? SB_PAGEDOWN : SB_PAGEUP);
    ::UpdateWindow(e.window.GetHWND());
    if (++pages % 20 == 0) down = !down;
  }
  state.counters["range"] = e.re->GetScrollRange().cy;
}
BENCHMARK(BM_ScrollPage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
