// Test hooks of the window system (see plat/testing.h).
#include <algorithm>

#include "plat/testing.h"
#include "user_internal.h"

namespace plat::testing {

void InjectMouseMove(int x, int y) { InputRouter::MouseMove(POINT{x, y}); }

void InjectButton(int button, bool down, int x, int y) {
  // Button 1 is right, 2 is middle, and any other value is left.
  const auto b = button == 1 ? InputRouter::Button::Right : button == 2 ? InputRouter::Button::Middle
                                                                        : InputRouter::Button::Left;
  InputRouter::MouseButton(b, down, POINT{x, y});
}

// A press and a release at the same point, both at the left button.
void InjectClick(int x, int y) {
  InjectButton(0, true, x, y);
  InjectButton(0, false, x, y);
}

void InjectWheel(int delta, int x, int y) { InputRouter::MouseWheel(delta, POINT{x, y}); }

void InjectKey(UINT vk, bool down, char32_t ch) { InputRouter::Key(vk, down, ch); }

void InjectHostActivated(HWND hwnd, bool active) { InputRouter::HostActivated(hwnd, active); }
void InjectHostRestored(HWND hwnd) { InputRouter::HostRestored(hwnd); }

// Handles what is already queued without waiting. A WM_QUIT is removed but not counted; its code
// is stored and messages behind it stay queued. Returns the number of messages dispatched.
int PumpPending(int* quitCode) {
  int n = 0;
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      if (quitCode) *quitCode = static_cast<int>(msg.wParam);
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    ++n;
  }
  return n;
}

// Copies the client area's pixels from the top-level's surface. The surface is kept alive by its
// shared_ptr, and UserLock is released before the surface's mutex is taken. Clipped to the
// surface: a 200-wide client at origin.x 150 in a 300-wide surface gives width 150.
bool ReadWindowPixels(HWND hwnd, std::vector<uint32_t>& pixels, int& width, int& height) {
  std::shared_ptr<Surface> surface;
  POINT origin;
  RECT client;
  {
    std::lock_guard<std::mutex> lock(UserLock());
    Window* w = FindWindowLocked(hwnd);
    if (!w) return false;
    Window* top = FindWindowLocked(TopLevelOfLocked(hwnd));
    if (!top || !top->surface) return false;
    surface = top->surface;
    origin = SurfaceOriginLocked(w);
    client = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  }
  std::lock_guard<std::mutex> lock(surface->mutex);
  width = std::max(0, std::min<int>(client.right, surface->width - origin.x));
  height = std::max(0, std::min<int>(client.bottom, surface->height - origin.y));
  pixels.assign(static_cast<size_t>(width) * height, 0);
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = surface->Row(origin.y + y) + origin.x;
    std::copy(row, row + width, pixels.begin() + static_cast<ptrdiff_t>(y) * width);
  }
  return true;
}

uint32_t WindowPixel(HWND hwnd, int x, int y) {
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  // A missing window or an out-of-range point gives 0, which looks the same as a pixel whose value
  // is 0.
  if (!ReadWindowPixels(hwnd, px, w, h) || x < 0 || y < 0 || x >= w || y >= h) return 0;
  return px[static_cast<size_t>(y) * w + x];
}

// An unknown thread reports 0.
int PendingSentMessages(DWORD threadId) {
  auto q = QueueOfThread(threadId);
  if (!q) return 0;
  std::lock_guard<std::mutex> lock(q->mutex);
  return static_cast<int>(q->sent.size());
}

// Top-levels are collected under UserLock and destroyed after it is released, since destruction
// runs window procedures. The queue is then emptied, except for sent messages, which are left
// alone.
void ResetThreadState() {
  const DWORD tid = CurrentThreadId();
  std::vector<HWND> mine;
  {
    std::lock_guard<std::mutex> lock(UserLock());
    for (HWND t : TopLevels()) {
      Window* w = FindWindowLocked(t);
      if (w && w->threadId == tid) mine.push_back(t);
    }
  }
  for (HWND h : mine) DestroyWindow(h);
  Queue& q = ThisQueue();
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    q.posted.clear();
    q.input.clear();
    q.paint.clear();
    q.timers.clear();
    q.quit = false;
  }
  ResetInputState();
  q.lastMsg = MSG{};
  q.lastKeyChar = 0;
}

}  // namespace plat::testing
