// Layout and painting of a whole window of containers: an 800 x 572 window built from a skin of 300 controls in
// nested layouts, with a list-like vertical layout of 200 rows inside a scrolled container. One SetPos of the
// root, one full paint, and one scroll step of the list with the repaint of the list it causes. Then one layout
// of a dialog layout holding thousands of children placed by "pos", some of them stretched, whose time should
// grow in proportion to the children.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/ui_bench_window.h"
#include "plat/gdi_testing.h"
#include "plat/testing.h"
#include "ui/controls/containers/UIContainer.h"
#include "ui/controls/containers/UIDialogLayout.h"
#include "ui/core/UIDlgBuilder.h"

using namespace SkyvaneLib;

namespace {

const int kWidth = 800, kHeight = 572;

std::string Repeat(const std::string& element, int count) {
  std::string s;
  for (int i = 0; i < count; i++) s += element;
  return s;
}

// 300 controls: the root, a tool bar of 20, a side bar of 50, the list of 200 rows and a status bar of 21.
std::string Skin() {
  const std::string button = "<Control width=\"36\" bkcolor=\"#FFD0D8E0\" bordercolor=\"#FF8090A0\" />";
  const std::string item = "<Control height=\"20\" bkcolor=\"#FFE8ECF0\" bordercolor=\"#FFA0A8B0\" />";
  std::string rows;
  for (int i = 0; i < 200; i++)
    rows += std::string("<Control height=\"24\" bordercolor=\"#FFC0C8D0\" bkcolor=\"") +
            (i % 2 ? "#FFFFFFFF" : "#FFF4F6F8") + "\" />";
  return "<Window size=\"800,572\"><VerticalLayout bkcolor=\"#FFF0F0F0\">"
         "<HorizontalLayout height=\"40\" inset=\"4,4,4,4\" childpadding=\"2\">" +
         Repeat(button, 20) +
         "</HorizontalLayout>"
         "<HorizontalLayout>"
         "<VerticalLayout width=\"180\" inset=\"4,4,4,4\" childpadding=\"1\" vscrollbar=\"true\">" +
         Repeat(item, 50) +
         "</VerticalLayout>"
         "<VerticalLayout name=\"list\" vscrollbar=\"true\" inset=\"2,2,2,2\" childpadding=\"1\">" +
         rows +
         "</VerticalLayout></HorizontalLayout>"
         "<HorizontalLayout height=\"24\" childpadding=\"1\">" +
         Repeat("<Control bkcolor=\"#FFDDDDDD\" />", 20) + "<Control width=\"60\" />" +
         "</HorizontalLayout></VerticalLayout></Window>";
}

struct Studio {
  Studio() {
    plat::testing::UseHeadless();
    window.Create(nullptr, "bench", WS_POPUP | WS_VISIBLE, 0, 0, 0, kWidth, kHeight);
    CDialogBuilder builder;
    root = builder.Create(Skin().c_str(), nullptr, nullptr, &window.pm);
    window.pm.AttachDialog(root);
    list = static_cast<CContainerUI*>(window.pm.FindControl("list")->GetInterface("Container"));
    root->SetPos(client);
  }
  ~Studio() {
    ::DestroyWindow(window.GetHWND());
    delete root;
  }
  UiBenchWindow window;
  CControlUI* root = nullptr;
  CContainerUI* list = nullptr;
  RECT client = {0, 0, kWidth, kHeight};
  plat::testing::MemoryDib surface{kWidth, kHeight, 0xFFFFFFFF};
};

Studio& TheStudio() {
  static Studio studio;
  return studio;
}

void BM_LayoutRoot(benchmark::State& state) {
  Studio& s = TheStudio();
  for (auto _ : state) s.root->SetPos(s.client);
  state.counters["controls"] = 300;
}
BENCHMARK(BM_LayoutRoot)->Unit(benchmark::kMicrosecond);

void BM_PaintWindow(benchmark::State& state) {
  Studio& s = TheStudio();
  for (auto _ : state) s.root->DoPaint(s.surface.dc, s.client);
}
BENCHMARK(BM_PaintWindow)->Unit(benchmark::kMicrosecond);

// One line of the list's scroll bar, down and back up on alternate steps, and the repaint of the list.
void BM_ScrollStep(benchmark::State& state) {
  Studio& s = TheStudio();
  bool down = true;
  for (auto _ : state) {
    down ? s.list->LineDown() : s.list->LineUp();
    down = !down;
    s.root->DoPaint(s.surface.dc, s.list->GetPos());
  }
  state.counters["range"] = s.list->GetScrollRange().cy;
}
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMicrosecond);

// Rows of four 20-pixel controls, 24 pixels apart; every fourth row's last control stretches in width and
// every row starts a line, as a form of that size would be written.
void BM_DialogLayout(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  CDialogLayoutUI dialog;
  for (int i = 0; i < n; i++) {
    auto* control = new CControlUI;
    control->SetFixedXY(SIZE{(i % 4) * 60, (i / 4) * 24});
    control->SetFixedWidth(50);
    control->SetFixedHeight(20);
    dialog.Add(control);
    if (i % 4 == 0) dialog.SetStretchMode(control, UISTRETCH_NEWLINE);
    if (i % 16 == 3) dialog.SetStretchMode(control, UISTRETCH_SIZE_X);
  }
  const RECT rc = {0, 0, 800, (n / 4 + 1) * 24};
  for (auto _ : state) dialog.SetPos(rc);
  state.SetComplexityN(n);
}
BENCHMARK(BM_DialogLayout)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
