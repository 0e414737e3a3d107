// Internals of the window system: windows, classes, per-thread queues, timers, the clock and input state.
#pragma once

#include <pixman.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backend/backend.h"
#include "handles.h"
#include "plat/kernel.h"
#include "plat/user.h"
#include "surface.h"

namespace plat {

// The text key of an integer resource or class id: "#" and its decimal value, as Windows spells it.
inline std::string IntIdKey(uintptr_t id) {
  std::string key(1, '#');
  key += std::to_string(id);
  return key;
}

// ---- Clock ----
// Microseconds of the layer's clock: CLOCK_MONOTONIC, or the manual clock that tests advance.
int64_t NowUs();
bool ClockIsManual();

// ---- Classes and windows ----
struct WindowClass {
  std::string name;
  WNDCLASSEXA wc{};  // lpszClassName points into name; lpszMenuName is not kept
  bool builtin = false;
  int windows = 0;   // live windows of the class (guarded by UserLock)
};

struct Queue;

struct Window {
  HWND hwnd = nullptr;
  std::shared_ptr<WindowClass> cls;
  std::shared_ptr<Queue> queue;  // the owner thread's queue
  DWORD threadId = 0;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;         // child windows only
  HWND owner = nullptr;          // top-level windows only
  HWND parkedUnder = nullptr;    // a top-level window given a parent with SetParent: shown only while it is
  std::vector<HWND> children;    // z-order, topmost first
  RECT rect{};                   // parent-client coordinates for a child, screen coordinates for a top-level
  RECT normalRect{};             // before maximise or minimise
  std::string text;
  HINSTANCE instance = nullptr;
  HMENU menu = nullptr;          // the id of a child window
  LONG_PTR userData = 0;
  std::vector<uint8_t> extra;
  std::vector<std::pair<std::string, HANDLE>> props;
  HRGN shape = nullptr;
  HICON iconBig = nullptr;
  HICON iconSmall = nullptr;
  std::shared_ptr<Surface> surface;  // top-level windows
  pixman_region32_t update;          // client coordinates
  bool updateErase = false;
  uint64_t invalidations = 0;        // counts growths of the update region
  bool destroying = false;
  bool created = false;              // WM_CREATE done; the backend knows a top-level
  bool hiddenWithOwner = false;      // an owned popup hidden while its owner is minimised
  BYTE alpha = 255;

  Window() { pixman_region32_init(&update); }
  ~Window() { pixman_region32_fini(&update); }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  bool IsChild() const { return (style & WS_CHILD) != 0; }
};

// One lock for the window tree and every window's fields; never held while a window procedure, a timer
// procedure or the backend runs.
std::mutex& UserLock();
HandleTable<Window>& Windows();
// Valid only under UserLock.
Window* FindWindowLocked(HWND hwnd);
// Top-level windows, front first (under UserLock).
std::vector<HWND>& TopLevels();
std::shared_ptr<WindowClass> FindClassLocked(HINSTANCE instance, const char* name);

// Geometry under UserLock.
POINT ClientOriginOnScreenLocked(const Window* w);
HWND TopLevelOfLocked(HWND hwnd);
bool IsVisibleLocked(const Window* w);  // the window and all its ancestors
bool IsDescendantLocked(HWND ancestor, HWND hwnd);
// Offset of a window's client origin inside its top-level surface.
POINT SurfaceOriginLocked(const Window* w);

// The deepest visible window under a screen point (top-levels by z-order and shape, then enabled children),
// skipping the windows listed.
HWND HitTestLocked(POINT screen, const std::vector<HWND>& skip);
// SetWindowPos; `fromHost` when the window manager already moved the window.
BOOL SetWindowPosImpl(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags, bool fromHost);

// Calls a window's procedure (outside UserLock). 0 for a window that is gone.
LRESULT CallWindowProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- Queues ----
struct SentMessage {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  std::atomic<bool> done{false};
  std::shared_ptr<Queue> sender;
};

struct InputMessage {
  MSG msg;
  std::array<BYTE, 256> keys;  // key state as of this message
  char32_t ch = 0;             // the character a key press types
};

struct PostedMessage {
  MSG msg;
  std::function<void()> task;  // runs inside retrieval instead of being returned
};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  int64_t periodUs;
  TIMERPROC proc;
  int64_t dueUs;
  bool pending = false;
};

struct Queue {
  DWORD threadId = 0;
  int wakeFd = -1;
  std::mutex mutex;  // guards posted, input, sent, quit, paint, timers and alive
  std::deque<PostedMessage> posted;
  std::deque<InputMessage> input;
  std::deque<std::shared_ptr<SentMessage>> sent;
  bool quit = false;
  int quitCode = 0;
  std::vector<HWND> paint;  // windows with a non-empty update region
  std::vector<Timer> timers;
  bool alive = true;

  // Owner thread only.
  std::array<BYTE, 256> keys{};  // GetKeyState
  HWND focus = nullptr;
  HWND active = nullptr;
  MSG lastMsg{};
  char32_t lastKeyChar = 0;
  int inSend = 0;

  Queue();
  ~Queue();
  void Wake();
};

// The calling thread's queue, made on first use.
Queue& ThisQueue();
std::shared_ptr<Queue> ThisQueuePtr();
std::shared_ptr<Queue> QueueOfThread(DWORD threadId);
DWORD CurrentThreadId();
// Wakes every queue (the manual clock moved).
void WakeAllQueues();
// The UI thread's queue: the thread that showed the first top-level window (the first that created one until
// then). Raw input is routed there.
std::shared_ptr<Queue> UIQueue();
void MarkUIThread(bool shown);

// Removes what the queue holds for a window (posted messages, paint, timers) as it is destroyed.
void ForgetWindowInQueue(Queue& q, HWND hwnd);
void AddPaintLocked(Window* w);  // under UserLock; takes the queue's lock
void PostInput(Queue& q, InputMessage&& m);
// Serves the messages sent to this thread by others.
void ServeSentMessages(Queue& q);
// Waits as the calling thread's message loop does between messages, and also until `fd` is readable.
void WaitMessageOrReadable(int fd);
// Handles the thread's messages until `fd` is readable (true), looking at it after each message; false when a
// quit came first: it is posted again for the loop that follows. Messages waiting as it starts are handled first.
bool PumpUntilReadable(int fd);

// ---- Input ----
// Routes queued raw input (UI thread, from message retrieval).
void RouteRawInput();
// Earliest clock time (us) at which hover tracking needs a look; INT64_MAX for none.
int64_t NextHoverDueUs();
void CheckHover();
void ForgetWindowInInput(HWND hwnd);
// A system move follows the mouse (headless); ends at the button release.
void BeginCoreMove(HWND hwnd, POINT screenPt);
POINT CursorPos();
void SetActiveLocked(HWND hwnd);
void ActivateWindow(HWND top, int how, bool fromHost);
bool OwnedBy(HWND hwnd, HWND owner);
void ResetInputState();

// ---- Caret (caret.cpp; the calling thread's caret) ----
int64_t NextCaretBlinkUs();
void CheckCaretBlink();
// A window of this top-level starts or ends painting: the caret is taken away meanwhile.
void CaretPaintBegins(HWND hwnd);
void CaretPaintEnds(HWND hwnd);
void ForgetCaretOf(HWND hwnd);

// ---- Painting ----
void InvalidateWindowLocked(Window* w, const RECT* rect, bool erase, bool children);
// Visible part of a window in its top-level surface's coordinates.
void VisibleRegionLocked(const Window* w, pixman_region32_t* out);

// ---- System ----
RECT WorkAreaRect();
RECT ScreenRectNow();
HCURSOR ArrowCursor();
CursorShape CursorShapeOf(HCURSOR cursor);
std::shared_ptr<Surface> DesktopSurface();

}  // namespace plat
