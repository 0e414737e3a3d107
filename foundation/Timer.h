// Periodic callbacks without a window: thread timers of the message-loop thread whose ticks a static table
// routes to callback objects. Ticks arrive only while that thread dispatches its messages.
#pragma once

#include "plat/wintypes.h"

namespace SkyvaneLib {

class UITimerCallbackBase {
 public:
  // Callbacks are deleted through this base (rebinding deletes the old one), so the destructor is virtual.
  virtual ~UITimerCallbackBase() = default;
  virtual void Execute(int id) = 0;
};

template <class T>
class UITimerCallback : public UITimerCallbackBase {
 public:
  typedef void (T::*Method)(int id);
  UITimerCallback(T* owner, Method method) : m_pOwner(owner), m_pMethod(method) {}
  void Execute(int id) override {
    if (!m_pOwner || !m_pMethod) return;
    try {
      (m_pOwner->*m_pMethod)(id);
    } catch (...) {
      // A failing tick must not stop the next ones.
    }
  }

  T* m_pOwner;
  Method m_pMethod;
};

struct sTimer {
  int id = -1;                                  // the system timer, -1 when none
  UITimerCallbackBase* callback = nullptr;
};

class UITimer {
 public:
  static constexpr int kMaxTimers = 20;

  UITimer();
  ~UITimer();
  UITimer(const UITimer&) = delete;
  UITimer& operator=(const UITimer&) = delete;

  // Binds the callback to this timer's entry; one bound before is deleted first. The owner keeps the last one
  // and deletes it after destroying the timer.
  void InitCallback(UITimerCallbackBase* callback);
  // Starts a thread timer of `milliseconds` (`id` is the requested system identifier; 0 starts a new one).
  void UISetTimer(int milliseconds, int id);
  int GetTimerId() const { return m_TimerId; }
  // False for a timer refused because the table was full.
  bool HasEntry() const { return m_Index >= 0; }

  static void CALLBACK TimerExpire(HWND hwnd, UINT msg, UINT_PTR id, DWORD time);

  static sTimer enumTimer[kMaxTimers];
  static int m_NbInstance;

 private:
  int m_Index = -1;
  int m_TimerId = -1;
};

}  // namespace SkyvaneLib
