// The input router: raw mouse and keys from the backend become window messages (capture or hit test,
// WM_NCHITTEST, WM_SETCURSOR, WM_MOUSEACTIVATE, double clicks, hover and leave tracking), plus focus, capture,
// activation, key state, TranslateMessage and cursors.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "plat/codepage.h"
#include "user_internal.h"

namespace plat {
namespace {

// Backend threads report raw mouse, key and host-window events through the InputRouter functions,
// which first update the lock-free cursor position and async key bytes and then queue a RawEvent
// under g_rawMutex and wake the UI queue. RouteRawInput runs on the UI thread and takes the events
// out in order. Mouse events go through RouteMouse, which handles an ongoing core move, capture or
// a hit test, leave tracking, activation, WM_SETCURSOR and double clicks before posting client or
// non-client messages. Key events go through RouteKey, which keeps g_keys and posts key messages
// that carry a copy of it. Focus, activation and capture change only through the public functions
// further down, and TranslateMessage later turns the posted key-downs into character messages.
enum class RawKind { Move, Button, Wheel, Key, LeftScreen, HostMoved, HostActivated, HostRestored };

// One record serves every kind: pt for mouse, key and leave events, button for Button, down as the
// press flag (or the active flag for HostActivated), delta for Wheel, vk and ch for Key, hwnd and
// rect for host events; Push stamps timeUs.
struct RawEvent {
  RawKind kind;
  POINT pt{};
  InputRouter::Button button = InputRouter::Button::Left;
  bool down = false;
  int delta = 0;
  UINT vk = 0;
  char32_t ch = 0;
  HWND hwnd = nullptr;
  RECT rect{};
  int64_t timeUs = 0;
};

std::mutex g_rawMutex;  // guards g_raw
// Filled from any thread by Push and emptied front first by RouteRawInput, so events are routed in
// the order they were reported.
std::deque<RawEvent> g_raw;

std::atomic<int64_t> g_cursor{0};  // packed screen position: x in the low 32 bits, y in the high ones
// Only bit 0x80 is used; it is written when the backend reports the key or button, before routing,
// so GetAsyncKeyState runs ahead of g_keys.
std::array<std::atomic<BYTE>, 256> g_asyncKeys{};

// Another program has the display's keyboard focus (the display took it from our windows) and the user has not
// pressed a button on ours since: as Windows keeps a background process from taking the foreground, activating
// one of our windows then changes our own active window but neither raises it nor takes the focus back.
std::atomic<bool> g_focusElsewhere{false};

// Routing state: the UI thread only (routing runs inside its message retrieval).
std::array<BYTE, 256> g_keys{};
// The last press that did not complete a double click; timeUs starts at INT64_MIN / 2 so that
// e.timeUs - timeUs cannot overflow yet is far beyond any double-click time, and button -1 matches
// no button.
struct Click {
  HWND hwnd = nullptr;
  int button = -1;
  bool client = true;
  int64_t timeUs = INT64_MIN / 2;
  POINT pt{};
} g_lastClick;
// A core move is in progress while hwnd is set; start is the cursor's screen point and rect the
// window rectangle when the move began.
struct Move {
  HWND hwnd = nullptr;
  POINT start{};
  RECT rect{};
} g_move;

std::mutex g_trackMutex;  // guards g_track
// flags holds only TME_HOVER and TME_LEAVE; hover is due at startUs + hoverUs, and pt is the
// centre of the 2-pixel box the mouse may move in without restarting the wait.
struct Track {
  HWND hwnd = nullptr;
  DWORD flags = 0;
  int64_t hoverUs = 0;
  int64_t startUs = 0;
  POINT pt{};
} g_track;

HWND g_capture = nullptr;  // under UserLock
HCURSOR g_cursorHandle = nullptr;

// Used when TrackMouseEvent is given HOVER_DEFAULT.
constexpr int64_t kDefaultHoverMs = 400;
// Returned by GetDoubleClickTime, which RouteMouse multiplies by 1000 to compare against
// microsecond stamps.
constexpr UINT kDoubleClickMs = 500;

// The time is taken at queueing, so double-click and hover timing follow when the backend reported
// the event, not when it was routed.
void Push(RawEvent e) {
  e.timeUs = NowUs();
  {
    std::lock_guard<std::mutex> lock(g_rawMutex);
    g_raw.push_back(e);
  }
  // Wake runs after the lock is dropped, so the woken thread can take g_rawMutex at once.
  if (auto q = UIQueue()) q->Wake();
}

void SetCursorPosNow(POINT pt) {
  // x goes through uint32_t so a negative x does not spread into the y half: (-1, 2) packs to low
  // word 0xFFFFFFFF and high word 2, and CursorPos reads the low word back as int32_t -1.
  g_cursor = static_cast<int64_t>(static_cast<uint32_t>(pt.x)) | (static_cast<int64_t>(pt.y) << 32);
}

// Left and right Shift, Ctrl and Alt collapse to the generic code; every other code comes back
// unchanged.
UINT Generic(UINT vk) {
  switch (vk) {
    case VK_LSHIFT: case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL: case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU: case VK_RMENU: return VK_MENU;
    default: return vk;
  }
}

// Bit 0x80 is "down" and bit 0 the toggle; the toggle flips only when an up key goes down, so
// auto-repeated presses leave Caps Lock as it is; codes above 255 are ignored.
void SetKey(std::array<BYTE, 256>& keys, UINT vk, bool down) {
  if (vk > 255) return;
  if (down) {
    if (!(keys[vk] & 0x80)) keys[vk] ^= 1;  // the toggle flips on each press
    keys[vk] |= 0x80;
  } else {
    keys[vk] &= ~0x80;
  }
}

void SetAsync(UINT vk, bool down) {
  if (vk > 255) return;
  BYTE v = g_asyncKeys[vk];
  g_asyncKeys[vk] = down ? (v | 0x80) : (v & ~0x80);
}

// Builds the MK_ flags that mouse messages carry in wParam from the routed key state.
WPARAM MouseKeys(const std::array<BYTE, 256>& k) {
  WPARAM mk = 0;
  if (k[VK_LBUTTON] & 0x80) mk |= MK_LBUTTON;
  if (k[VK_RBUTTON] & 0x80) mk |= MK_RBUTTON;
  if (k[VK_MBUTTON] & 0x80) mk |= MK_MBUTTON;
  if (k[VK_SHIFT] & 0x80) mk |= MK_SHIFT;
  if (k[VK_CONTROL] & 0x80) mk |= MK_CONTROL;
  return mk;
}

UINT ButtonVk(InputRouter::Button b) {
  // Any button other than Left or Right counts as the middle one.
  return b == InputRouter::Button::Left ? VK_LBUTTON : b == InputRouter::Button::Right ? VK_RBUTTON : VK_MBUTTON;
}

// Client-area message of a button event; the non-client one is this minus (WM_LBUTTONDOWN - WM_NCLBUTTONDOWN).
UINT ButtonMessage(InputRouter::Button b, bool down, bool dbl) {
  const UINT base = b == InputRouter::Button::Left ? WM_LBUTTONDOWN : b == InputRouter::Button::Right ? WM_RBUTTONDOWN
                                                                                                    : WM_MBUTTONDOWN;
  // Following the Windows numbering, up is the down message plus one and a double click plus two,
  // so a double right press gives WM_RBUTTONDBLCLK.
  return down ? (dbl ? base + 2 : base) : base + 1;
}

// The window's queue is looked up under UserLock and the message posted after the lock is
// released; a window that no longer exists gets nothing, silently.
void PostTo(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, char32_t ch = 0) {
  std::shared_ptr<Queue> q;
  {
    std::lock_guard<std::mutex> lock(UserLock());
    Window* w = FindWindowLocked(hwnd);
    if (!w) return;
    q = w->queue;
  }
  InputMessage m;
  m.msg.hwnd = hwnd;
  m.msg.message = msg;
  m.msg.wParam = wParam;
  m.msg.lParam = lParam;
  // The message carries the current tick count and cursor position at posting time, plus a copy of
  // g_keys and the character.
  m.msg.time = GetTickCount();
  m.msg.pt = CursorPos();
  m.keys = g_keys;
  m.ch = ch;
  PostInput(*q, std::move(m));
}

// Leave tracking: the tracked window gets WM_MOUSELEAVE once when the mouse is no longer over its client area.
void UpdateTracking(HWND target, bool client, POINT pt, int64_t nowUs) {
  HWND leave = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_trackMutex);
    if (!g_track.hwnd || !g_track.flags) return;
    if (target != g_track.hwnd || !client) {
      if (g_track.flags & TME_LEAVE) leave = g_track.hwnd;
      g_track = Track{};
    } else if ((g_track.flags & TME_HOVER) && (std::abs(pt.x - g_track.pt.x) > 2 || std::abs(pt.y - g_track.pt.y) > 2)) {
      // Moving out of the hover rectangle starts the hover time again.
      g_track.startUs = nowUs;
      g_track.pt = pt;
    }
  }
  if (leave) PostMessageA(leave, WM_MOUSELEAVE, 0, 0);
}

bool ClassHasDoubleClicks(HWND hwnd) {
  std::lock_guard<std::mutex> lock(UserLock());
  Window* w = FindWindowLocked(hwnd);
  // Client-area presses become double clicks only for classes with CS_DBLCLKS; a missing window
  // counts as without.
  return w && (w->cls->wc.style & CS_DBLCLKS);
}

void RouteMove(const RawEvent& e) {
  RECT r = g_move.rect;
  // The window keeps its starting rectangle shifted by the cursor's travel: started at (100, 50)
  // with the window at left 10, top 20, a cursor at (130, 45) puts the window at (40, 15).
  const int dx = e.pt.x - g_move.start.x, dy = e.pt.y - g_move.start.y;
  SetWindowPosImpl(g_move.hwnd, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE,
                   false);
}

void RouteMouse(const RawEvent& e) {
  if (e.kind == RawKind::Button) SetKey(g_keys, ButtonVk(e.button), e.down);
  // During a core move every event is swallowed except the left release or the window's
  // destruction, which end the move and fall through to normal routing.
  if (g_move.hwnd) {
    if (!IsWindow(g_move.hwnd) || (e.kind == RawKind::Button && e.button == InputRouter::Button::Left && !e.down)) {
      g_move = Move{};
      // The window has its new place; the release still reaches it below.
    } else {
      if (e.kind == RawKind::Move) RouteMove(e);
      return;
    }
  }
  HWND capture = GetCapture();
  HWND target = nullptr;
  int hit = HTCLIENT;
  // With capture set there is no hit test and hit stays HTCLIENT, so captured input is always
  // reported as client messages.
  if (capture) {
    target = capture;
  } else {
    std::vector<HWND> skip;
    // A window answering HTTRANSPARENT is added to skip and the hit test repeated beneath it, at
    // most 16 times; if all 16 are transparent, target ends up null.
    for (int i = 0; i < 16; ++i) {
      {
        std::lock_guard<std::mutex> lock(UserLock());
        target = HitTestLocked(e.pt, skip);
      }
      if (!target) break;
      hit = static_cast<int>(SendMessageA(target, WM_NCHITTEST, 0, MAKELPARAM(e.pt.x, e.pt.y)));
      if (hit != HTTRANSPARENT) break;
      skip.push_back(target);
      target = nullptr;
    }
  }
  const bool client = hit == HTCLIENT;
  // Tracking is updated before the no-target return, so moving off all our windows still ends it.
  UpdateTracking(target, client, e.pt, e.timeUs);
  if (!target) {
    // A press outside every window of ours takes the focus from an active popup (a drop list closes).
    if (e.kind == RawKind::Button && e.down) {
      HWND active = GetActiveWindow(), owner = GetWindow(active, GW_OWNER);
      if (active && owner && OwnedBy(active, owner)) ActivateWindow(owner, WA_ACTIVE, false);
    }
    return;
  }
  if (!capture && !IsWindowEnabled(target)) return;  // a disabled top-level window gets no mouse input

  UINT msg = WM_MOUSEMOVE;
  if (e.kind == RawKind::Button) {
    bool dbl = false;
    const int button = static_cast<int>(e.button);
    if (e.down) {
      const Click& c = g_lastClick;
      // A double click needs the same window, button and area kind, a gap within the double-click
      // time (500 ms is 500000 us), an offset within half the double-click box on each axis, and
      // CS_DBLCLKS for client clicks.
      dbl = c.hwnd == target && c.button == button && c.client == client &&
            e.timeUs - c.timeUs <= static_cast<int64_t>(GetDoubleClickTime()) * 1000 &&
            std::abs(e.pt.x - c.pt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
            std::abs(e.pt.y - c.pt.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2 &&
            (!client || ClassHasDoubleClicks(target));
      // Clearing after a double click makes a third quick press start a new pair instead of
      // another double click.
      if (dbl) g_lastClick = Click{};
      else g_lastClick = Click{target, button, client, e.timeUs, e.pt};
    }
    msg = ButtonMessage(e.button, e.down, dbl);
  } else if (e.kind == RawKind::Wheel) {
    msg = WM_MOUSEWHEEL;
  }
  // Non-client messages sit a fixed distance below their client forms, the same for move and every
  // button message; the wheel has no non-client form.
  const UINT ncMsg = msg == WM_MOUSEWHEEL ? msg : msg - (WM_MOUSEMOVE - WM_NCMOUSEMOVE);
  // This is the message number passed in the high word of WM_MOUSEACTIVATE and WM_SETCURSOR.
  const UINT reported = client ? msg : ncMsg;

  if (e.kind == RawKind::Button && e.down) g_focusElsewhere = false;  // the user turned to us
  if (e.kind == RawKind::Button && e.down && !capture) {
    HWND top = GetAncestor(target, GA_ROOT);
    if (top && top != GetActiveWindow()) {
      LRESULT r = SendMessageA(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top), MAKELPARAM(hit, reported));
      // Results MA_ACTIVATE, MA_ACTIVATEANDEAT and 0 activate the top-level window; the two eat
      // results then send only WM_SETCURSOR and drop the press.
      if (r == MA_ACTIVATE || r == MA_ACTIVATEANDEAT || r == 0) ActivateWindow(top, WA_CLICKACTIVE, false);
      if (r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT) {
        SendMessageA(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(hit, reported));
        return;
      }
    }
  }
  // Every uncaptured event gets WM_SETCURSOR; IsWindow is checked again because the sent messages
  // may destroy the target.
  if (!capture && IsWindow(target))
    SendMessageA(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(hit, reported));
  if (!IsWindow(target)) return;

  if (e.kind == RawKind::Wheel) {
    // The wheel goes to the focus window, as keys do.
    HWND dest = GetFocus();
    if (!dest) dest = GetActiveWindow();
    if (!dest) return;
    PostTo(dest, WM_MOUSEWHEEL, MAKEWPARAM(MouseKeys(g_keys), static_cast<SHORT>(e.delta)), MAKELPARAM(e.pt.x, e.pt.y));
    return;
  }
  // Client messages carry client coordinates and the MK_ flags; non-client ones carry screen
  // coordinates and the hit-test code.
  if (client) {
    POINT pt = e.pt;
    ScreenToClient(target, &pt);
    PostTo(target, msg, MouseKeys(g_keys), MAKELPARAM(pt.x, pt.y));
  } else {
    PostTo(target, ncMsg, static_cast<WPARAM>(hit), MAKELPARAM(e.pt.x, e.pt.y));
  }
}

void RouteKey(const RawEvent& e) {
  const UINT vk = Generic(e.vk);
  // The previous state is read before the update so a held key reports bit 30 of lParam on its
  // repeats.
  const bool wasDown = vk < 256 && (g_keys[vk] & 0x80);
  SetKey(g_keys, vk, e.down);
  // Both the generic and the side-specific code are kept, so GetKeyState answers for VK_SHIFT and
  // VK_LSHIFT alike.
  if (vk != e.vk) SetKey(g_keys, e.vk, e.down);
  // Routing runs on the UI thread, so this is the UI queue whose focus and active window receive
  // the key.
  Queue& q = ThisQueue();
  const bool alt = g_keys[VK_MENU] & 0x80;
  const bool ctrl = g_keys[VK_CONTROL] & 0x80;
  // Alt without Ctrl, F10, and Alt itself without Ctrl produce the system forms of the key
  // messages.
  bool sys = (alt && !ctrl) || vk == VK_F10 || (vk == VK_MENU && !ctrl);
  HWND target = q.focus;
  if (!target || !IsWindow(target)) {
    target = q.active;
    sys = true;  // keys without a focus window are system keys of the active window
  }
  if (!target || !IsWindow(target)) return;
  const UINT msg = e.down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  // Repeat count 1 in the low word, bit 29 while Alt is down, bit 30 for an already-held key, bits
  // 30 and 31 on release; scan-code bits stay zero, and the mask keeps the value within 32 bits
  // where LPARAM is wider.
  LPARAM lParam = 1;
  if (alt) lParam |= 1 << 29;
  if (wasDown) lParam |= 1 << 30;
  if (!e.down) lParam |= static_cast<LPARAM>(3) << 30;
  lParam &= 0xFFFFFFFF;
  // The backend's character rides only on presses, for TranslateMessage to use.
  PostTo(target, msg, vk, lParam, e.down ? e.ch : 0);
}

// A fixed US layout: letters are upper case when exactly one of Shift and the Caps toggle is on,
// so 'A' with neither gives 'a'; shifted '1' gives '!' from the string; numpad digits ignore Num
// Lock; anything else gives 0, which makes TranslateMessage post nothing.
char CharOfVk(UINT vk, const std::array<BYTE, 256>& k) {
  const bool shift = k[VK_SHIFT] & 0x80;
  const bool caps = k[VK_CAPITAL] & 1;
  if (vk >= 'A' && vk <= 'Z') return static_cast<char>((shift != caps) ? vk : vk + 32);
  if (vk >= '0' && vk <= '9') return shift ? ")!@#$%^&*("[vk - '0'] : static_cast<char>(vk);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<char>('0' + vk - VK_NUMPAD0);
  switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_BACK: return '\b';
    case VK_TAB: return '\t';
    case VK_ESCAPE: return 27;
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    case VK_OEM_1: return shift ? ':' : ';';
    case VK_OEM_PLUS: return shift ? '+' : '=';
    case VK_OEM_COMMA: return shift ? '<' : ',';
    case VK_OEM_MINUS: return shift ? '_' : '-';
    case VK_OEM_PERIOD: return shift ? '>' : '.';
    case VK_OEM_2: return shift ? '?' : '/';
    case VK_OEM_3: return shift ? '~' : '`';
    case VK_OEM_4: return shift ? '{' : '[';
    case VK_OEM_5: return shift ? '|' : '\\';
    case VK_OEM_6: return shift ? '}' : ']';
    case VK_OEM_7: return shift ? '"' : '\'';
  }
  return 0;
}

std::mutex g_cursorTableMutex;  // guards g_cursorHandles
HandleTable<CursorShape> g_cursorTable(HandleKind::Cursor);
// One handle per shape, made on first request and reused after, so equal shapes always compare as
// equal handles.
std::vector<std::pair<CursorShape, HCURSOR>> g_cursorHandles;

HCURSOR CursorFor(CursorShape shape) {
  std::lock_guard<std::mutex> lock(g_cursorTableMutex);
  for (auto& [s, h] : g_cursorHandles) {
    if (s == shape) return h;
  }
  HCURSOR h = MakeHandle<HCURSOR>(g_cursorTable.Add(std::make_shared<CursorShape>(shape)));
  g_cursorHandles.emplace_back(shape, h);
  return h;
}

}  // namespace

// Whether `hwnd` is a top-level window owned, directly or through other owned windows, by `owner`.
bool OwnedBy(HWND hwnd, HWND owner) {
  std::lock_guard<std::mutex> lock(UserLock());
  for (int depth = 0; hwnd && depth < 64; ++depth) {
    Window* w = FindWindowLocked(hwnd);
    if (!w || w->IsChild()) return false;
    if (w->owner == owner) return owner != nullptr;
    hwnd = w->owner;
  }
  return false;
}

POINT CursorPos() {
  const int64_t v = g_cursor;
  // The low half is read back through int32_t to restore its sign; the high half keeps its sign
  // through the arithmetic shift.
  return POINT{static_cast<LONG>(static_cast<int32_t>(v & 0xFFFFFFFF)), static_cast<LONG>(v >> 32)};
}

// The lock is held only to take one event, so backends can keep pushing during routing, and events
// pushed meanwhile are routed in the same call.
void RouteRawInput() {
  for (;;) {
    RawEvent e;
    {
      std::lock_guard<std::mutex> lock(g_rawMutex);
      if (g_raw.empty()) return;
      e = g_raw.front();
      g_raw.pop_front();
    }
    switch (e.kind) {
      case RawKind::Move:
      case RawKind::Button:
      case RawKind::Wheel: RouteMouse(e); break;
      case RawKind::Key: RouteKey(e); break;
      // A null target ends tracking and posts any requested leave message.
      case RawKind::LeftScreen: UpdateTracking(nullptr, false, e.pt, e.timeUs); break;
      case RawKind::HostMoved:
        SetWindowPosImpl(e.hwnd, nullptr, e.rect.left, e.rect.top, e.rect.right - e.rect.left,
                         e.rect.bottom - e.rect.top, SWP_NOZORDER | SWP_NOACTIVATE, true);
        break;
      case RawKind::HostRestored:
        if (IsIconic(e.hwnd)) ShowWindow(e.hwnd, SW_RESTORE);
        break;
      case RawKind::HostActivated:
        // Losing the display's activation sets g_focusElsewhere so later activations inside the
        // program do not ask the backend to raise a window.
        g_focusElsewhere = !e.down;
        if (e.down) {
          // The display gives the focus back to the owner of our active popup: the popup keeps it.
          if (!OwnedBy(GetActiveWindow(), e.hwnd)) ActivateWindow(e.hwnd, WA_ACTIVE, true);
        } else if (GetActiveWindow() == e.hwnd || OwnedBy(GetActiveWindow(), e.hwnd)) {
          ActivateWindow(nullptr, WA_INACTIVE, true);
        }
        break;
    }
  }
}

// INT64_MAX means no hover is pending; otherwise the microsecond time at which CheckHover will
// fire.
int64_t NextHoverDueUs() {
  std::lock_guard<std::mutex> lock(g_trackMutex);
  if (!g_track.hwnd || !(g_track.flags & TME_HOVER)) return INT64_MAX;
  return g_track.startUs + g_track.hoverUs;
}

// Fires once when the hover time has passed; TME_HOVER is cleared while any leave tracking stays,
// and the position is the current cursor in client coordinates.
void CheckHover() {
  HWND hover = nullptr;
  POINT pt;
  {
    std::lock_guard<std::mutex> lock(g_trackMutex);
    if (!g_track.hwnd || !(g_track.flags & TME_HOVER) || NowUs() < g_track.startUs + g_track.hoverUs) return;
    hover = g_track.hwnd;
    pt = CursorPos();
    g_track.flags &= ~TME_HOVER;  // once; TrackMouseEvent asks again
  }
  ScreenToClient(hover, &pt);
  PostMessageA(hover, WM_MOUSEHOVER, MouseKeys(g_keys), MAKELPARAM(pt.x, pt.y));
}

// Removes every reference the router keeps to a window being destroyed, so no later event is
// routed to it; focus and active window are cleared in the calling thread's queue.
void ForgetWindowInInput(HWND hwnd) {
  ForgetCaretOf(hwnd);
  {
    std::lock_guard<std::mutex> lock(g_trackMutex);
    if (g_track.hwnd == hwnd) g_track = Track{};
  }
  {
    std::lock_guard<std::mutex> lock(UserLock());
    if (g_capture == hwnd) g_capture = nullptr;
  }
  if (g_move.hwnd == hwnd) g_move = Move{};
  if (g_lastClick.hwnd == hwnd) g_lastClick = Click{};
  Queue& q = ThisQueue();
  if (q.focus == hwnd) q.focus = nullptr;
  if (q.active == hwnd) q.active = nullptr;
}

// The backend's own move is tried first; only if it declines does the router follow the mouse
// itself through g_move until the left button is released.
void BeginCoreMove(HWND hwnd, POINT screenPt) {
  HWND top = GetAncestor(hwnd, GA_ROOT);
  if (!top || !(g_keys[VK_LBUTTON] & 0x80)) return;  // the button is already up: nothing to follow
  if (CurrentBackend().BeginSystemMove(top, screenPt)) return;
  RECT r;
  GetWindowRect(top, &r);
  g_move = Move{top, screenPt, r};
}

// Only a window of the calling thread's queue can be activated; a null top just deactivates the
// old window.
void ActivateWindow(HWND top, int how, bool fromHost) {
  Queue& q = ThisQueue();
  HWND old = q.active;
  if (old == top) return;
  if (top) {
    std::lock_guard<std::mutex> lock(UserLock());
    Window* w = FindWindowLocked(top);
    if (!w || w->queue.get() != &q) return;
  }
  q.active = top;
  // The old window hears first, with its minimized state in the high word of WM_ACTIVATE and the
  // new window in lParam.
  if (old && IsWindow(old)) {
    SendMessageA(old, WM_NCACTIVATE, FALSE, 0);
    SendMessageA(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old) ? 1 : 0), reinterpret_cast<LPARAM>(top));
  }
  // Rechecked because the old window's handlers may already have activated another window.
  if (top && q.active == top) {
    // The backend is asked to raise the window only when the activation came from inside the
    // program and the user has not turned to another program.
    if (!fromHost && !g_focusElsewhere) CurrentBackend().Activate(top);
    SendMessageA(top, WM_NCACTIVATE, TRUE, 0);
    SendMessageA(top, WM_ACTIVATE, MAKEWPARAM(how, IsIconic(top) ? 1 : 0), reinterpret_cast<LPARAM>(old));
  }
  // The keyboard focus never stays in a window that is no longer active.
  if (q.focus) {
    bool inside = false;
    if (q.active) {
      std::lock_guard<std::mutex> lock(UserLock());
      inside = IsDescendantLocked(q.active, q.focus);
    }
    if (!inside) SetFocus(nullptr);
  }
}

// Also used to empty the raw queue; the cursor ends at (-1, -1).
void ResetInputState() {
  DestroyCaret();
  {
    std::lock_guard<std::mutex> lock(g_rawMutex);
    g_raw.clear();
  }
  {
    std::lock_guard<std::mutex> lock(g_trackMutex);
    g_track = Track{};
  }
  {
    std::lock_guard<std::mutex> lock(UserLock());
    g_capture = nullptr;
  }
  g_keys = {};
  for (auto& k : g_asyncKeys) k = 0;
  g_lastClick = Click{};
  g_move = Move{};
  g_focusElsewhere = false;
  Queue& q = ThisQueue();
  q.keys = {};
  q.focus = nullptr;
  q.active = nullptr;
  SetCursorPosNow(POINT{-1, -1});
}

HCURSOR ArrowCursor() { return CursorFor(CursorShape::Arrow); }

CursorShape CursorShapeOf(HCURSOR cursor) {
  std::shared_ptr<CursorShape> s = g_cursorTable.Get(HandleValue(cursor));
  // Unknown or stale handles count as the arrow.
  return s ? *s : CursorShape::Arrow;
}

namespace InputRouter {

// The position is stored at once on the backend's thread, so CursorPos is current before the event
// is routed.
void MouseMove(POINT screenPt) {
  SetCursorPosNow(screenPt);
  RawEvent e{RawKind::Move};
  e.pt = screenPt;
  Push(e);
}

void MouseButton(Button button, bool down, POINT screenPt) {
  SetCursorPosNow(screenPt);
  SetAsync(ButtonVk(button), down);
  RawEvent e{RawKind::Button};
  e.pt = screenPt;
  e.button = button;
  e.down = down;
  Push(e);
}

void MouseWheel(int delta, POINT screenPt) {
  SetCursorPosNow(screenPt);
  RawEvent e{RawKind::Wheel};
  e.pt = screenPt;
  e.delta = delta;
  Push(e);
}

// The async state is set for both the side-specific and the generic code, matching what RouteKey
// does for g_keys.
void Key(UINT vk, bool down, char32_t ch) {
  SetAsync(vk, down);
  SetAsync(Generic(vk), down);
  RawEvent e{RawKind::Key};
  e.vk = vk;
  e.down = down;
  e.ch = ch;
  e.pt = CursorPos();
  Push(e);
}

void MouseLeftScreen() {
  RawEvent e{RawKind::LeftScreen};
  e.pt = CursorPos();
  Push(e);
}

// Posted straight to the window rather than through the raw queue.
void CloseRequest(HWND hwnd) { PostMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0); }

void HostMoved(HWND hwnd, const RECT& screenRect) {
  RawEvent e{RawKind::HostMoved};
  e.hwnd = hwnd;
  e.rect = screenRect;
  Push(e);
}

// Only invalidates, without erasing, outside the raw queue.
void HostExposed(HWND hwnd, const RECT& windowRect) { InvalidateRect(hwnd, &windowRect, FALSE); }

void HostActivated(HWND hwnd, bool active) {
  RawEvent e{RawKind::HostActivated};
  e.hwnd = hwnd;
  e.down = active;
  Push(e);
}

void HostRestored(HWND hwnd) {
  RawEvent e{RawKind::HostRestored};
  e.hwnd = hwnd;
  Push(e);
}

}  // namespace InputRouter
}  // namespace plat

using namespace plat;

// Only key-down messages translate; the backend's character is used only when msg is identical in
// message, wParam, lParam, hwnd and time to q.lastMsg.
BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  Queue& q = ThisQueue();
  char32_t ch = 0;
  const MSG& last = q.lastMsg;
  if (last.message == msg->message && last.wParam == msg->wParam && last.lParam == msg->lParam &&
      last.hwnd == msg->hwnd && last.time == msg->time)
    ch = q.lastKeyChar;
  const bool ctrl = q.keys[VK_CONTROL] & 0x80;
  const bool alt = q.keys[VK_MENU] & 0x80;
  unsigned char c = 0;
  const UINT vk = static_cast<UINT>(msg->wParam);
  // Ctrl combinations come first: Ctrl+A gives 1 and Ctrl+Z gives 26, whatever character the
  // backend reported.
  if (ctrl && !alt && vk >= 'A' && vk <= 'Z') {
    c = static_cast<unsigned char>(vk - 'A' + 1);  // Ctrl+letter types the control code
  } else if (ctrl && !alt && vk == VK_BACK) {
    c = 0x7F;
  } else if (ctrl && !alt && vk == VK_RETURN) {
    c = '\n';
  } else if (ch) {
    c = static_cast<unsigned char>(UnicodeToCp1252(ch));
    // A '?' from the conversion of a character other than '?' marks it as outside the code page;
    // on WM_SYSKEYDOWN it stays '?' and is sent as WM_SYSCHAR.
    if (c == '?' && ch != U'?' && msg->message == WM_KEYDOWN) {
      // Outside the ANSI code page: the character itself, for the windows that take Unicode text.
      if (msg->hwnd) return PostMessageA(msg->hwnd, WM_UNICHAR, ch, msg->lParam);
      return PostThreadMessageA(CurrentThreadId(), WM_UNICHAR, ch, msg->lParam);
    }
  } else {
    c = static_cast<unsigned char>(CharOfVk(vk, q.keys));
  }
  if (!c) return FALSE;
  const UINT charMsg = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  // With no window in msg, the character goes to the calling thread as a thread message.
  if (msg->hwnd) return PostMessageA(msg->hwnd, charMsg, c, msg->lParam);
  return PostThreadMessageA(CurrentThreadId(), charMsg, c, msg->lParam);
}

HWND SetCapture(HWND hwnd) {
  HWND old;
  {
    std::lock_guard<std::mutex> lock(UserLock());
    // An unknown window leaves capture unchanged and returns null.
    if (hwnd && !FindWindowLocked(hwnd)) return nullptr;
    old = g_capture && FindWindowLocked(g_capture) ? g_capture : nullptr;
    g_capture = hwnd;
  }
  // The previous window is told after the lock is released, with the new capture window in lParam.
  if (old && old != hwnd) SendMessageA(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old;
}

BOOL ReleaseCapture() {
  HWND old;
  {
    std::lock_guard<std::mutex> lock(UserLock());
    old = g_capture && FindWindowLocked(g_capture) ? g_capture : nullptr;
    g_capture = nullptr;
  }
  if (old) SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  std::lock_guard<std::mutex> lock(UserLock());
  return g_capture && FindWindowLocked(g_capture) ? g_capture : nullptr;
}

// The window must exist and belong to the calling thread's queue, else null with the last error
// set.
HWND SetFocus(HWND hwnd) {
  Queue& q = ThisQueue();
  if (hwnd) {
    std::lock_guard<std::mutex> lock(UserLock());
    Window* w = FindWindowLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    if (w->queue.get() != &q) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
  }
  HWND old = q.focus;
  if (old == hwnd) return old;
  if (hwnd) {
    HWND top = GetAncestor(hwnd, GA_ROOT);
    // Activating the top-level window may itself move or clear the focus, so the old focus is read
    // again.
    if (top && q.active != top) ActivateWindow(top, WA_ACTIVE, false);
    old = q.focus;
    if (old == hwnd) return old;
  }
  // The focus is set before WM_KILLFOCUS, so the losing window already sees the new focus, and
  // WM_SETFOCUS is sent only if no handler changed it meanwhile.
  q.focus = hwnd;
  if (old && IsWindow(old)) SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (hwnd && q.focus == hwnd && IsWindow(hwnd)) SendMessageA(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() {
  Queue& q = ThisQueue();
  return q.focus && IsWindow(q.focus) ? q.focus : nullptr;
}

HWND SetActiveWindow(HWND hwnd) {
  HWND old = GetActiveWindow();
  // A child is replaced by its top-level window; a null window deactivates.
  HWND top = hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr;
  ActivateWindow(top, WA_ACTIVE, false);
  return old;
}

HWND GetActiveWindow() {
  Queue& q = ThisQueue();
  return q.active && IsWindow(q.active) ? q.active : nullptr;
}

BOOL SetForegroundWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  SetActiveWindow(hwnd);
  return TRUE;
}

// Only the UI thread gets an answer; other threads always see null.
HWND GetForegroundWindow() {
  auto q = UIQueue();
  if (!q) return nullptr;
  if (q.get() == &ThisQueue()) return GetActiveWindow();
  return nullptr;
}

SHORT GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  const BYTE k = ThisQueue().keys[vk];
  // Down maps to 0x8000 and the toggle to bit 0, as the calling thread's queue last saw them.
  return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}

SHORT GetAsyncKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  return (g_asyncKeys[vk] & 0x80) ? static_cast<SHORT>(0x8000) : 0;
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT tme) {
  if (!tme || tme->cbSize != sizeof(TRACKMOUSEEVENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A query reports the current tracking of any window, hover time in milliseconds.
  if (tme->dwFlags & TME_QUERY) {
    std::lock_guard<std::mutex> lock(g_trackMutex);
    tme->dwFlags = g_track.flags;
    tme->hwndTrack = g_track.hwnd;
    tme->dwHoverTime = static_cast<DWORD>(g_track.hoverUs / 1000);
    return TRUE;
  }
  if (!IsWindow(tme->hwndTrack)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const DWORD flags = tme->dwFlags & (TME_HOVER | TME_LEAVE);
  // A cancel drops only the named flags and only for the tracked window; no flags left means no
  // tracking.
  if (tme->dwFlags & TME_CANCEL) {
    std::lock_guard<std::mutex> lock(g_trackMutex);
    if (g_track.hwnd == tme->hwndTrack) {
      g_track.flags &= ~flags;
      if (!g_track.flags) g_track = Track{};
    }
    return TRUE;
  }
  const POINT pt = CursorPos();
  HWND under;
  {
    std::lock_guard<std::mutex> lock(UserLock());
    under = HitTestLocked(pt, {});
  }
  if (under != tme->hwndTrack) {
    // Not over the window now: a leave request is answered at once.
    if (flags & TME_LEAVE) PostMessageA(tme->hwndTrack, WM_MOUSELEAVE, 0, 0);
    return TRUE;
  }
  std::lock_guard<std::mutex> lock(g_trackMutex);
  // Tracking another window replaces the old record; requests for the same window add their flags.
  if (g_track.hwnd != tme->hwndTrack) g_track = Track{};
  g_track.hwnd = tme->hwndTrack;
  g_track.flags |= flags;
  if (flags & TME_HOVER) {
    // The hover wait restarts from now, centred at the current cursor.
    const DWORD ms = tme->dwHoverTime == HOVER_DEFAULT ? kDefaultHoverMs : tme->dwHoverTime;
    g_track.hoverUs = static_cast<int64_t>(ms) * 1000;
    g_track.startUs = NowUs();
    g_track.pt = pt;
  }
  return TRUE;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  if (instance || !IS_INTRESOURCE(name)) return nullptr;  // the program ships no cursor of its own
  switch (reinterpret_cast<uintptr_t>(name)) {
    case 32512: return CursorFor(CursorShape::Arrow);
    case 32513: return CursorFor(CursorShape::IBeam);
    case 32514: return CursorFor(CursorShape::Wait);
    case 32515: return CursorFor(CursorShape::Cross);
    case 32516: return CursorFor(CursorShape::UpArrow);
    case 32640:
    case 32646: return CursorFor(CursorShape::SizeAll);
    case 32641: return CursorFor(CursorShape::Arrow);
    case 32642: return CursorFor(CursorShape::SizeNWSE);
    case 32643: return CursorFor(CursorShape::SizeNESW);
    case 32644: return CursorFor(CursorShape::SizeWE);
    case 32645: return CursorFor(CursorShape::SizeNS);
    case 32648: return CursorFor(CursorShape::No);
    case 32649: return CursorFor(CursorShape::Hand);
    case 32650: return CursorFor(CursorShape::AppStarting);
    case 32651: return CursorFor(CursorShape::Help);
  }
  return nullptr;
}

// The backend is told only when the handle changes; g_cursorHandle shares g_cursorTableMutex with
// the cursor table.
HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old;
  {
    std::lock_guard<std::mutex> lock(g_cursorTableMutex);
    old = g_cursorHandle;
    g_cursorHandle = cursor;
  }
  if (old != cursor) CurrentBackend().SetCursor(CursorShapeOf(cursor));
  return old;
}

HCURSOR GetCursor() {
  std::lock_guard<std::mutex> lock(g_cursorTableMutex);
  return g_cursorHandle;
}

BOOL GetCursorPos(LPPOINT pt) {
  if (!pt) return FALSE;
  // The backend's live pointer is preferred; the last reported position is the fallback.
  if (CurrentBackend().QueryPointer(*pt)) return TRUE;
  *pt = CursorPos();
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  // Routed like a real move, so windows under the new point receive the mouse messages.
  InputRouter::MouseMove(POINT{x, y});
  return TRUE;
}

UINT GetDoubleClickTime() { return kDoubleClickMs; }

// Plays nothing and always reports success.
BOOL MessageBeep(UINT) { return TRUE; }
