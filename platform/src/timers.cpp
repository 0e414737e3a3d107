// The layer's clock (real or manual) and the timers of the message queue: window timers known by (window, id)
// and thread timers whose procedure runs from DispatchMessage. A due timer only marks itself pending; the queue
// hands out one WM_TIMER per pending timer, so late ticks merge.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <climits>

#include "plat/mmsystem.h"
#include "plat/testing.h"
#include "user_internal.h"

namespace plat {
namespace {

std::atomic<bool> g_manual{false};
std::atomic<int64_t> g_manualUs{0};

constexpr int64_t kMinPeriodMs = 10;  // the shortest period Windows grants
constexpr UINT_PTR kThreadTimerFirst = 1;
constexpr UINT_PTR kThreadTimerLast = 0x7FFF;

int64_t RealNowUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace

int64_t NowUs() { return g_manual.load(std::memory_order_relaxed) ? g_manualUs.load() : RealNowUs(); }
bool ClockIsManual() { return g_manual.load(std::memory_order_relaxed); }

namespace testing {

void UseManualClock(uint64_t startMs) {
  g_manualUs = static_cast<int64_t>(startMs) * 1000;
  g_manual = true;
  WakeAllQueues();
}

void UseRealClock() {
  g_manual = false;
  WakeAllQueues();
}

void AdvanceClock(uint32_t ms) {
  g_manualUs += static_cast<int64_t>(ms) * 1000;
  WakeAllQueues();
}

uint64_t ClockMs() { return static_cast<uint64_t>(NowUs() / 1000); }

}  // namespace testing
}  // namespace plat

using namespace plat;

DWORD GetTickCount() { return static_cast<DWORD>(NowUs() / 1000); }

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  Queue& q = ThisQueue();
  if (hwnd) {
    std::lock_guard<std::mutex> lock(UserLock());
    Window* w = FindWindowLocked(hwnd);
    if (!w || w->destroying || w->queue.get() != &q) {
      SetLastError(w ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
  }
  const int64_t periodUs = std::max<int64_t>(elapse, kMinPeriodMs) * 1000;
  const int64_t now = NowUs();
  std::lock_guard<std::mutex> lock(q.mutex);
  auto same = [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; };
  if (hwnd || id) {
    auto it = std::find_if(q.timers.begin(), q.timers.end(), same);
    if (it != q.timers.end()) {
      // Setting a timer again replaces it; its pending tick goes with the old period.
      it->periodUs = periodUs;
      it->proc = proc;
      it->dueUs = now + periodUs;
      it->pending = false;
      return hwnd ? (id ? id : 1) : id;
    }
    if (hwnd) {
      q.timers.push_back({hwnd, id, periodUs, proc, now + periodUs, false});
      return id ? id : 1;
    }
  }
  // A new thread timer: the next id that no live thread timer of this thread holds, so ids that wrap around
  // never take over the ticks of a timer still running.
  static UINT_PTR next = kThreadTimerFirst;
  for (UINT_PTR tries = 0; tries <= kThreadTimerLast; ++tries) {
    UINT_PTR candidate = next;
    next = next >= kThreadTimerLast ? kThreadTimerFirst : next + 1;
    bool used = std::any_of(q.timers.begin(), q.timers.end(),
                            [&](const Timer& t) { return !t.hwnd && t.id == candidate; });
    if (!used) {
      q.timers.push_back({nullptr, candidate, periodUs, proc, now + periodUs, false});
      return candidate;
    }
  }
  SetLastError(ERROR_NO_SYSTEM_RESOURCES);
  return 0;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  Queue& q = ThisQueue();
  std::lock_guard<std::mutex> lock(q.mutex);
  auto it = std::find_if(q.timers.begin(), q.timers.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == q.timers.end()) return FALSE;
  q.timers.erase(it);  // a pending tick goes with it
  return TRUE;
}

MMRESULT timeGetDevCaps(LPTIMECAPS caps, UINT size) {
  if (!caps || size < sizeof(TIMECAPS)) return TIMERR_NOCANDO;
  caps->wPeriodMin = 1;
  caps->wPeriodMax = 1000000;
  return TIMERR_NOERROR;
}
