// A window built from a skin that asks for 20000 x 20000 pixels, on the headless display's 1920 x 1080 screen:
// the time to build, size and paint it, and the process's peak memory (run the benchmark alone to read it).
// Top-level windows keep to the screen's size, so it costs what a full-screen window costs.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "plat/testing.h"
#include "ui/core/UIDlgBuilder.h"
#include "ui_bench_window.h"

using namespace SkyvaneLib;

namespace {

void BM_SkinWindowOf20000Squared(benchmark::State& state) {
  plat::testing::UseHeadless();
  plat::testing::SetScreenSize(1920, 1080);
  RECT rc{};
  for (auto _ : state) {
    UiBenchWindow window;
    window.Create(nullptr, "bench", WS_POPUP | WS_VISIBLE, 0, 0, 0, 300, 200);
    CDialogBuilder builder;
    CControlUI* root = builder.Create(
        "<Window size=\"20000,20000\"><VerticalLayout bkcolor=\"#FF336699\"><Label text=\"live\" /></VerticalLayout>"
        "</Window>",
        nullptr, nullptr, &window.pm);
    window.pm.AttachDialog(root);
    plat::testing::PumpPending();
    ::GetWindowRect(window.GetHWND(), &rc);
    ::DestroyWindow(window.GetHWND());
    delete root;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["width"] = rc.right - rc.left;
  state.counters["height"] = rc.bottom - rc.top;
  state.counters["peak_MB"] = usage.ru_maxrss / 1024.0;
}
BENCHMARK(BM_SkinWindowOf20000Squared)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
