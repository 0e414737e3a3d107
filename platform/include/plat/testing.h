// Test hooks of the window system: headless mode, raw input injection, a manual clock (timers, hover,
// double-click, GetTickCount), pumping without blocking, reading a window's pixels, the work area, a synthetic
// desktop and in-memory resources (plat::AddResource in user.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "plat/user.h"

namespace plat::testing {

// Puts the headless backend in place (the default until another backend is installed).
void UseHeadless();

// The manual clock stands still until AdvanceClock; every queue re-checks its timers when it moves.
void UseManualClock(uint64_t startMs = 1000000);
void UseRealClock();
void AdvanceClock(uint32_t ms);
uint64_t ClockMs();

// Raw input, in screen coordinates, as a backend would deliver it. Routed when messages are next retrieved.
void InjectMouseMove(int x, int y);
void InjectButton(int button /* 0 left, 1 right, 2 middle */, bool down, int x, int y);
void InjectClick(int x, int y);  // left press and release
void InjectWheel(int delta, int x, int y);
void InjectKey(UINT vk, bool down, char32_t ch = 0);
// The display gave (or took) the keyboard focus of a top-level window, as a window manager or another program does.
void InjectHostActivated(HWND hwnd, bool active);
// The display showed again a window that was minimised (a window manager's taskbar entry was clicked).
void InjectHostRestored(HWND hwnd);

// Retrieves and dispatches (with TranslateMessage) every message that is ready, without blocking. Stops at
// WM_QUIT, which is consumed; its exit code goes to *quitCode when given. Returns the number dispatched.
int PumpPending(int* quitCode = nullptr);

// A copy of the pixels (BGRA) under a window's client area, read from its top-level surface.
bool ReadWindowPixels(HWND hwnd, std::vector<uint32_t>& pixels, int& width, int& height);
uint32_t WindowPixel(HWND hwnd, int x, int y);

// Screen and work area of the headless backend; the synthetic desktop that screen reads return.
void SetScreenSize(int width, int height);
void SetWorkArea(const RECT& area);
void SetDesktopPixels(int width, int height, const std::vector<uint32_t>& pixels);
// The dots per inch DCs report (96 until set; 0 restores 96).
void SetScreenDpi(int dpi);

// How many times the backend was asked to present a window (headless backend).
int PresentCount(HWND hwnd);
// How many times the backend was asked to raise a window and give it the display's focus (headless backend).
int ActivationCount(HWND hwnd);
// The icons the backend was given for a window, largest first, and their pixels (0xAARRGGBB) when asked.
std::vector<std::pair<int, int>> PresentedIconSizes(HWND hwnd, std::vector<std::vector<uint32_t>>* pixels = nullptr);

// Messages sent to a thread by other threads and not served yet.
int PendingSentMessages(DWORD threadId);

// Destroys every window of the calling thread, kills its timers, empties its queue and forgets focus,
// capture, tracking, key state and pending raw input. For test fixtures.
void ResetThreadState();

// Answers every MessageBoxA in place of the window (null: the window again); the hook sees its arguments.
using MessageBoxHook = int (*)(HWND owner, const char* text, const char* caption, UINT type);
void SetMessageBoxHook(MessageBoxHook hook);
// The recording hook: each box is kept and answers `answer` at once, until recording stops.
struct RecordedMessageBox {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
};
void RecordMessageBoxes(int answer);
void StopRecordingMessageBoxes();
std::vector<RecordedMessageBox> RecordedMessageBoxes();

// Called once each popup menu (TrackPopupMenu) is shown, before its loop runs: a test can look at it and inject
// the input that chooses or dismisses. Null removes the hook. MenuItemRect gives an item's screen rectangle.
void SetPopupMenuHook(std::function<void(HWND menuWindow)> hook);
bool MenuItemRect(HWND menuWindow, int pos, RECT* screenRect);

}  // namespace plat::testing
