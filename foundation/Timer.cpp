/*
 * Routes the ticks of system thread timers to callback objects through a fixed table of 20
 * entries. Each UITimer claims a free entry when constructed, and UISetTimer records the system
 * timer id in it. TimerExpire then searches the held entries for that id and runs the bound
 * callback. Destruction kills the system timer and releases the entry.
 */
#include "foundation/Timer.h"

#include "foundation/TraceFunc.h"
#include "plat/user.h"

namespace SkyvaneLib {

sTimer UITimer::enumTimer[UITimer::kMaxTimers];
int UITimer::m_NbInstance = 0;

namespace {
bool g_entryHeld[UITimer::kMaxTimers];  // entries of live timers
}

UITimer::UITimer() {
  for (int i = 0; i < kMaxTimers; ++i) {
    if (!g_entryHeld[i]) {
      g_entryHeld[i] = true;
      m_Index = i;
      // Clears any id or callback left by an earlier timer in this entry.
      enumTimer[i] = sTimer{};
      break;
    }
  }
  if (m_Index < 0) {
    // The table is full: this timer never starts, rather than sharing another timer's entry.
    UITraceFunc::TraceLine("UITimer: no free timer entry (", kMaxTimers, " in use), timer not started");
  }
  ++m_NbInstance;
}

UITimer::~UITimer() {
  // SetTimer returns 0 on failure, so only a positive id names a live system timer.
  if (m_TimerId > 0) KillTimer(nullptr, static_cast<UINT_PTR>(m_TimerId));
  if (m_Index >= 0) {
    // The callback pointer is dropped here, not deleted, because the owner deletes the last one.
    enumTimer[m_Index] = sTimer{};
    g_entryHeld[m_Index] = false;
  }
  --m_NbInstance;
}

void UITimer::InitCallback(UITimerCallbackBase* callback) {
  if (m_Index < 0) return;
  sTimer& e = enumTimer[m_Index];
  // Rebinding the same pointer keeps it rather than deleting it.
  if (e.callback && e.callback != callback) delete e.callback;
  e.callback = callback;
}

void UITimer::UISetTimer(int milliseconds, int id) {
  if (m_Index < 0) return;
  // Started again: the earlier system timer stops, so no tick of it goes unrouted.
  if (m_TimerId > 0) KillTimer(nullptr, static_cast<UINT_PTR>(m_TimerId));
  // A negative id or delay is passed as 0.
  const UINT_PTR got = SetTimer(nullptr, static_cast<UINT_PTR>(id > 0 ? id : 0),
                                static_cast<UINT>(milliseconds > 0 ? milliseconds : 0), &UITimer::TimerExpire);
  m_TimerId = static_cast<int>(got);
  enumTimer[m_Index].id = m_TimerId;
}

void CALLBACK UITimer::TimerExpire(HWND, UINT, UINT_PTR id, DWORD) {
  for (int i = 0; i < kMaxTimers; ++i) {
    // Only held entries match, and the first match ends the search.
    if (!g_entryHeld[i] || enumTimer[i].id != static_cast<int>(id)) continue;
    if (enumTimer[i].callback) enumTimer[i].callback->Execute(static_cast<int>(id));
    return;
  }
}

}  // namespace SkyvaneLib
