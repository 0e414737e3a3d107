// Shared fixture of the window-system tests: headless backend, manual clock, a clean thread state, and a
// window class that records every message it receives.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "plat/gdi.h"
#include "plat/kernel.h"
#include "plat/testing.h"
#include "plat/user.h"
#include "support/Headless.h"

struct Seen {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// Messages the recording windows received, in order.
inline std::vector<Seen>& SeenLog() {
  static std::vector<Seen> log;
  return log;
}

// Per-test answers of the recording procedure: message -> result (instead of DefWindowProc).
struct Answer {
  HWND hwnd;  // null: any recording window
  UINT msg;
  LRESULT result;
};
inline std::vector<Answer>& Answers() {
  static std::vector<Answer> answers;
  return answers;
}

inline LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  SeenLog().push_back({hwnd, msg, wParam, lParam});
  for (const Answer& a : Answers()) {
    if (a.msg == msg && (!a.hwnd || a.hwnd == hwnd)) return a.result;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class UserTest : public testsupport::HeadlessTest {
 protected:
  static constexpr const char* kClass = "RecordingWnd";
  static constexpr const char* kDblClass = "RecordingDblWnd";

  void SetUp() override {
    HeadlessTest::SetUp();
    SeenLog().clear();
    Answers().clear();
    Register(kClass, 0);
    Register(kDblClass, CS_DBLCLKS);
  }
  void TearDown() override {
    HeadlessTest::TearDown();
    Answers().clear();
  }

  static void Register(const char* name, UINT style) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = style;
    wc.lpfnWndProc = RecordingProc;
    wc.cbWndExtra = 16;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    RegisterClassExA(&wc);  // already registered by an earlier test of the process: fine
  }

  // A visible top-level popup at a screen rectangle.
  static HWND Top(int x, int y, int w, int h, const char* cls = kClass, HWND owner = nullptr) {
    return CreateWindowExA(0, cls, "top", WS_POPUP | WS_VISIBLE, x, y, w, h, owner, nullptr, nullptr, nullptr);
  }
  static HWND Child(HWND parent, int x, int y, int w, int h, DWORD extra = 0, const char* cls = kClass) {
    return CreateWindowExA(0, cls, "child", WS_CHILD | WS_VISIBLE | extra, x, y, w, h, parent, nullptr, nullptr,
                           nullptr);
  }

  static int Pump() { return plat::testing::PumpPending(); }

  // Messages of one kind seen so far (optionally for one window).
  static std::vector<Seen> Of(UINT msg, HWND hwnd = nullptr) {
    std::vector<Seen> out;
    for (const Seen& s : SeenLog()) {
      if (s.msg == msg && (!hwnd || s.hwnd == hwnd)) out.push_back(s);
    }
    return out;
  }
  // Index of the first message of a kind for a window in the log; -1 when absent.
  static int IndexOf(UINT msg, HWND hwnd) {
    for (size_t i = 0; i < SeenLog().size(); ++i) {
      if (SeenLog()[i].msg == msg && SeenLog()[i].hwnd == hwnd) return static_cast<int>(i);
    }
    return -1;
  }
  // The messages of a window from a list of interesting ones, in order.
  static std::vector<UINT> Sequence(const std::vector<UINT>& interesting, HWND hwnd = nullptr) {
    std::vector<UINT> out;
    for (const Seen& s : SeenLog()) {
      if (hwnd && s.hwnd != hwnd) continue;
      for (UINT m : interesting) {
        if (s.msg == m) out.push_back(m);
      }
    }
    return out;
  }
};
