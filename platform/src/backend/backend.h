// The seam between the window system and a display. A backend only presents pixels and delivers raw input;
// every Windows rule (routing, focus, capture, painting, timers) lives in the core, so the core never asks
// which backend it runs on. The headless backend is the default; the X11 backend replaces it when a display
// is reachable.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plat/wintypes.h"
#include "surface.h"

namespace plat {

// What a backend is told about a top-level window when it is created.
struct TopLevelInfo {
  HWND hwnd = nullptr;
  HWND owner = nullptr;       // owned popups (menus, drop lists, tooltips) are override-redirect on X11
  DWORD style = 0;            // WS_CAPTION asks for a decorated window; others are undecorated
  DWORD exStyle = 0;
  RECT rect{};                // screen coordinates
  std::string className;      // CP1252; WM_CLASS on X11
  std::string title;          // CP1252
  std::shared_ptr<Surface> surface;
};

// One picture of a window's icon: 0xAARRGGBB with straight alpha, rows from the top.
struct IconImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;
};

// Standard cursors the core can ask for.
enum class CursorShape { Arrow, IBeam, Wait, Cross, UpArrow, SizeNWSE, SizeNESW, SizeWE, SizeNS, SizeAll, No, Hand,
                         AppStarting, Help };

// Threads: the window methods, Present, Pump and BeginSystemMove are called on the thread that owns the windows
// (the UI thread); ScreenRect, WorkArea and ReadScreen may be called from any thread. The core never holds its
// own locks while it calls a backend, so a backend may call the input router from any of its methods.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* Name() const = 0;

  // Top-level windows. Child windows never reach the backend: they draw into their top-level's surface.
  virtual void CreateTopLevel(const TopLevelInfo& info) = 0;
  virtual void DestroyTopLevel(HWND hwnd) = 0;
  virtual void ShowTopLevel(HWND hwnd, bool visible, bool activate) = 0;
  // The core moved or resized the window (the surface is already resized).
  virtual void MoveTopLevel(HWND hwnd, const RECT& screenRect) = 0;
  // Minimising: whether the display can put a window aside (an X display needs a window manager for it; without
  // one a window stays as it is), and doing it. A window put aside and shown again by the host is reported through
  // InputRouter::HostRestored.
  virtual bool CanIconify() const { return true; }
  virtual void IconifyTopLevel(HWND hwnd) {}
  virtual void SetTitle(HWND hwnd, const std::string& cp1252Title) {}
  // The window's style changed after creation (a window that drops its caption in WM_CREATE).
  virtual void SetStyle(HWND hwnd, DWORD style) {}
  // Window shape (SetWindowRgn) in window coordinates; null means rectangular. The region stays owned by the
  // window; read it during the call.
  virtual void SetShape(HWND hwnd, HRGN region) {}
  virtual void SetOpacity(HWND hwnd, BYTE alpha) {}
  // The window's icons, largest first (none: the display's default).
  virtual void SetIcons(HWND hwnd, const std::vector<IconImage>& icons) {}
  virtual void SetCursor(CursorShape shape) {}
  // Bring a top-level window to the front and give it the keyboard focus of the display.
  virtual void Activate(HWND hwnd) {}
  // A modal dialog of its owner (of the whole program without one): a window manager keeps it above the owner and
  // gives it the keyboard rather than the owner, which a click would otherwise take.
  virtual void SetModal(HWND hwnd) {}

  // Pixels of `dirty` (window coordinates) in the window's surface changed and should reach the screen.
  virtual void Present(HWND hwnd, const RECT& dirty) = 0;

  // A press on a caption starts a system move. A backend that lets its window manager move the window
  // returns true (and later reports the new position through InputRouter::HostMoved); otherwise the core
  // follows the mouse itself until the button is released.
  virtual bool BeginSystemMove(HWND hwnd, POINT screenPt) { return false; }

  // A descriptor that the message queue's wait polls besides its own wake-up (the X11 connection); -1 for
  // none. When it is readable, or before each retrieval, the queue calls Pump() on the thread that owns
  // windows; Pump reads what is pending without blocking and feeds the input router.
  virtual int PollFd() const { return -1; }
  virtual void Pump() {}

  // The screen and its work area (the screen minus panels), in screen coordinates.
  virtual RECT ScreenRect() const = 0;
  virtual RECT WorkArea() const = 0;
  // Copies the desktop's pixels (BGRA, top-down, width*height) of the screen rectangle; false when the
  // backend cannot read them.
  virtual bool ReadScreen(const RECT& area, std::vector<uint32_t>& pixels) { return false; }
  // Where the pointer is on the whole screen, also outside our windows (GetCursorPos); false when the
  // backend only knows what the input router saw. Any thread.
  virtual bool QueryPointer(POINT& screenPt) { return false; }

  // The display's own id of a top-level window (an X window), for another program that opens a window of its own
  // above it (a dialog); 0 when the display has none. Any thread.
  virtual unsigned long HostWindowId(HWND hwnd) { return 0; }
  // Ties the client windows that process `pid` of this machine shows, and that are not tied to a window yet, to
  // our top-level window `owner`, so a window manager keeps them above it (a dialog program's window). The number
  // of the process's windows shown, tied now or before. Any thread.
  virtual int TieProcessWindows(long pid, HWND owner) { return 0; }

  // Hides the client windows (top-level and popups) that process `pid` of this machine shows on the display,
  // meant for another process's windows: the core does not learn of it. The number hidden. Any thread.
  virtual int HideProcessWindows(long pid) { return 0; }

  // A popup menu takes the pointer and the keyboard of the whole display while it is open (presses outside our
  // windows come to it), and gives them back; false when the backend cannot grab.
  virtual bool GrabInput(HWND hwnd, bool grab) { return false; }

  // Notification-area icons (UI thread), known by a key the core chooses. Add fails when no tray runs. The
  // backend reports presses and releases on an icon, the tray's appearance and the loss of every icon through
  // TrayEvents.
  virtual bool TrayAdd(uintptr_t key, const IconImage& icon, const std::string& tip) { return false; }
  virtual void TrayModify(uintptr_t key, const IconImage* icon, const std::string* tip) {}
  virtual void TrayRemove(uintptr_t key) {}

  // The clipboard of the display (UI thread). Offer makes the text (UTF-8) the display's clipboard; Read gets
  // the display's clipboard text, waiting a bounded time for its owner: 1 with text, 0 without, -1 when the
  // layer's own copy holds (no display clipboard, or the text is ours).
  virtual void OfferClipboard(const std::string& utf8) {}
  virtual int ReadClipboard(std::string& utf8) { return -1; }
};

// The process's backend. Until one is installed the headless backend is used.
Backend& CurrentBackend();
// Installs a backend (before the first window is created). Returns the previous one.
std::unique_ptr<Backend> InstallBackend(std::unique_ptr<Backend> backend);
std::unique_ptr<Backend> MakeHeadlessBackend();

// The one way raw input enters the window system. Points are in screen coordinates. Thread-safe: the events
// are queued and routed (capture or hit test, WM_NCHITTEST, WM_SETCURSOR, WM_MOUSEACTIVATE) by the thread that
// owns the windows, when it next retrieves messages.
namespace InputRouter {
enum class Button { Left, Right, Middle };
void MouseMove(POINT screenPt);
void MouseButton(Button button, bool down, POINT screenPt);
// delta in WHEEL_DELTA units (120 per notch), positive away from the user.
void MouseWheel(int delta, POINT screenPt);
// A key: its virtual-key code, and for a press the Unicode character it types (0 for none). The character is
// turned into CP1252 for WM_CHAR by TranslateMessage.
void Key(UINT vk, bool down, char32_t ch = 0);
// The mouse left every window of ours (pointer went to another program).
void MouseLeftScreen();
// The host asks to close a window (X11 WM_DELETE_WINDOW): becomes WM_SYSCOMMAND SC_CLOSE.
void CloseRequest(HWND hwnd);
// The host moved or resized a top-level window (window manager); the core updates its rectangle without
// telling the backend back.
void HostMoved(HWND hwnd, const RECT& screenRect);
// The host lost part of a window's pixels (expose): invalidated, repainted by WM_PAINT.
void HostExposed(HWND hwnd, const RECT& windowRect);
// The host gave or took the keyboard focus of a top-level window.
void HostActivated(HWND hwnd, bool active);
// The host showed again a window the core had minimised (the window manager's icon was clicked).
void HostRestored(HWND hwnd);
}  // namespace InputRouter

// What a backend's tray reports (UI thread).
namespace TrayEvents {
// A mouse message (WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_RBUTTONUP, ...) on the icon of `key`.
void Mouse(uintptr_t key, UINT mouseMessage);
// A tray now runs (it started, or came back): "TaskbarCreated" goes to every top-level window.
void TrayAppeared();
// The tray went away and every icon with it.
void IconsLost();
}  // namespace TrayEvents

}  // namespace plat
