// The message queue's costs: a post/dispatch round trip, a cross-thread send, and how late 10 ms timer ticks
// arrive on the real clock.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "plat/testing.h"
#include "plat/user.h"

namespace {

LRESULT CALLBACK CountingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  static volatile uint64_t sink;
  if (msg == WM_USER) {
    sink = sink + wParam;
    return 1;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HWND BenchWindow() {
  static HWND w = [] {
    plat::testing::UseHeadless();
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = CountingProc;
    wc.lpszClassName = "QueueBenchWnd";
    RegisterClassExA(&wc);
    return CreateWindowExA(0, "QueueBenchWnd", "", WS_POPUP, 0, 0, 16, 16, nullptr, nullptr, nullptr, nullptr);
  }();
  return w;
}

// PostMessage, PeekMessage and DispatchMessage of one message, 100,000 times.
void BM_PostDispatchRoundTrip(benchmark::State& state) {
  HWND w = BenchWindow();
  MSG msg;
  for (auto _ : state) {
    PostMessageA(w, WM_USER, 1, 0);
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    DispatchMessageA(&msg);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostDispatchRoundTrip)->Iterations(100000)->Unit(benchmark::kMicrosecond);

// SendMessage to a window of another thread that runs a GetMessage loop.
void BM_CrossThreadSend(benchmark::State& state) {
  std::atomic<HWND> target{nullptr};
  std::atomic<DWORD> tid{0};
  std::thread owner([&] {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = CountingProc;
    wc.lpszClassName = "QueueBenchOwnerWnd";
    RegisterClassExA(&wc);
    target = CreateWindowExA(0, "QueueBenchOwnerWnd", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0)) DispatchMessageA(&msg);
    DestroyWindow(target);
  });
  while (!target) std::this_thread::yield();
  for (auto _ : state) benchmark::DoNotOptimize(SendMessageA(target, WM_USER, 1, 0));
  PostMessageA(target, WM_QUIT, 0, 0);
  owner.join();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CrossThreadSend)->Iterations(20000)->Unit(benchmark::kMicrosecond);

int64_t MonoUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// A 10 ms window timer over `range(0)` seconds: how late each tick is against its schedule (start + k * 10 ms).
// A tick counts as late past 2 ms; ticks merged because the loop fell behind show as missing ones.
void BM_TimerAccuracy10ms(benchmark::State& state) {
  HWND w = BenchWindow();
  const int seconds = static_cast<int>(state.range(0));
  std::vector<int64_t> lateness;
  for (auto _ : state) {
    lateness.clear();
    const int64_t start = MonoUs();
    SetTimer(w, 1, 10, nullptr);
    MSG msg;
    const int64_t end = start + static_cast<int64_t>(seconds) * 1000000;
    int64_t k = 0;
    while (MonoUs() < end && GetMessageA(&msg, nullptr, 0, 0)) {
      if (msg.message != WM_TIMER) {
        DispatchMessageA(&msg);
        continue;
      }
      const int64_t now = MonoUs();
      // The tick belongs to the latest period that has begun.
      k = std::max(k + 1, (now - start) / 10000);
      lateness.push_back(now - (start + k * 10000));
    }
    KillTimer(w, 1);
  }
  int64_t late = 0, worst = 0, sum = 0;
  for (int64_t l : lateness) {
    if (l > 2000) ++late;
    worst = std::max(worst, l);
    sum += l;
  }
  const double expected = seconds * 100.0;
  state.counters["ticks"] = static_cast<double>(lateness.size());
  state.counters["expected"] = expected;
  state.counters["late_over_2ms"] = static_cast<double>(late);
  state.counters["mean_late_us"] = lateness.empty() ? 0.0 : static_cast<double>(sum) / lateness.size();
  state.counters["max_late_us"] = static_cast<double>(worst);
}
BENCHMARK(BM_TimerAccuracy10ms)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
