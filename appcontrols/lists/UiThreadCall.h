// Runs an operation of a control on the thread that owns the control's window and hands its result back: the
// main window fills and empties its lists from action threads, and controls belong to the UI thread.
#pragma once

#include <future>
#include <memory>
#include <utility>

#include "plat/kernel.h"
#include "plat/user.h"
#include "ui/core/UIManager.h"

namespace SkyvaneLib {

// Lives as long as the control; a call still queued when the control is gone does nothing.
using UiLifeToken = std::shared_ptr<bool>;

// The thread of the manager's window; 0 when there is none (the control is then used where it is).
inline DWORD UiThreadOf(CPaintManagerUI* pManager) {
  HWND hWnd = pManager != nullptr ? pManager->GetPaintWindow() : nullptr;
  return hWnd != nullptr && ::IsWindow(hWnd) ? ::GetWindowThreadProcessId(hWnd, nullptr) : 0;
}

// fn() on the UI thread, waiting for it from any other thread. The fallback is the result when the UI thread
// dropped the call without running it (it ended) or the control was gone by then.
template <class Result, class Fn>
Result CallOnUiThread(CPaintManagerUI* pManager, const UiLifeToken& life, Result fallback, Fn fn) {
  const DWORD thread = UiThreadOf(pManager);
  if (thread == 0 || thread == ::GetCurrentThreadId()) return fn();
  auto promise = std::make_shared<std::promise<Result>>();
  std::future<Result> result = promise->get_future();
  std::weak_ptr<bool> alive = life;
  const bool posted = plat::PostToThread(thread, [promise, alive, fallback, fn]() mutable {
    promise->set_value(alive.lock() ? fn() : fallback);
  });
  if (!posted) return fallback;
  try {
    return result.get();
  } catch (const std::future_error&) {
    return fallback;
  }
}

}  // namespace SkyvaneLib
