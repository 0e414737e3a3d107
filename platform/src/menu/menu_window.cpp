// TrackPopupMenu: the menu as an owned popup window of the layer ("#32768") with the pointer and keyboard
// grabbed, its own message loop until an item is chosen or the menu is dismissed, and WM_COMMAND to the owner.
#include <algorithm>
#include <functional>
#include <mutex>

#include "backend/backend.h"
#include "menu/menu_internal.h"
#include "plat/gdi.h"
#include "plat/kernel.h"
#include "plat/testing.h"
#include "plat/user.h"

namespace plat::menu {
namespace {

constexpr const char* kMenuClass = "#32768";
// An item is as wide as its text plus both margins, and the menu is at least kMinWidth wide.
constexpr int kLeftMargin = 28, kRightMargin = 24, kSeparatorHeight = 9, kMinWidth = 80;
const COLORREF kBack = RGB(249, 249, 249), kBorder = RGB(160, 160, 160), kHot = RGB(0, 120, 215),
               kText = RGB(0, 0, 0), kHotText = RGB(255, 255, 255), kGray = RGB(160, 160, 160),
               kSeparator = RGB(215, 215, 215);

// Lives on TrackPopupMenu's stack and reaches the window through its create parameters. `rects`
// runs parallel to `items`.
struct Popup {
  std::vector<Item> items;
  std::vector<RECT> rects;  // client coordinates
  // The TPM_* flags given to TrackPopupMenu.
  UINT flags = 0;
  // The index of the highlighted item, or -1 for none.
  int hot = -1;
  bool armed = false;       // the pointer moved over the menu or pressed in it since it opened
  // Set on the first WM_SETFOCUS, so that a WM_KILLFOCUS arriving before the menu ever had the
  // focus does not dismiss it.
  bool focused = false;
  // Ends RunLoop. `chosen` stays 0 when the menu is dismissed.
  bool done = false;
  UINT chosen = 0;
  // Owned by TrackPopupMenu, which deletes it on every path after it is created.
  HFONT bold = nullptr;
};

// The hook is copied under the lock and called outside it, so SetPopupMenuHook on another thread
// cannot change it mid-call.
std::mutex g_hookMutex;  // guards g_hook
std::function<void(HWND)> g_hook;

bool Contains(const RECT& r, POINT pt) { return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom; }

// Null before WM_NCCREATE stores the pointer and after TrackPopupMenu clears it.
Popup* PopupOf(HWND hwnd) { return reinterpret_cast<Popup*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)); }

// Items that open sub-menus are never highlighted or chosen by this window.
bool Selectable(const Item& it) { return !it.IsSeparator() && !it.IsPopup() && it.IsEnabled(); }

// The caller owns the returned font.
HFONT BoldOf(HGDIOBJ font) {
  LOGFONTA lf{};
  GetObjectA(font, sizeof lf, &lf);
  lf.lfWeight = FW_BOLD;
  return CreateFontIndirectA(&lf);
}

// Lays the items out one under the other; the menu's size.
SIZE Layout(Popup& p) {
  // Measures with a memory DC. An item is the font height plus 8 and at least 20 tall; for
  // example, tmHeight 13 gives 21.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  const int itemHeight = std::max<int>(tm.tmHeight + 8, 20);
  // Items start at (2, 2) inside a 2-pixel border. The right edges are set only after every text
  // is measured.
  int width = kMinWidth, y = 2;
  p.rects.clear();
  for (const Item& it : p.items) {
    const int h = it.IsSeparator() ? kSeparatorHeight : itemHeight;
    p.rects.push_back(RECT{2, y, 0, y + h});
    y += h;
    if (it.IsSeparator()) continue;
    SelectObject(dc, (it.flags & MF_DEFAULT) ? static_cast<HGDIOBJ>(p.bold) : GetStockObject(DEFAULT_GUI_FONT));
    SIZE sz{};
    GetTextExtentPoint32A(dc, it.text.c_str(), static_cast<int>(it.text.size()), &sz);
    width = std::max<int>(width, sz.cx + kLeftMargin + kRightMargin);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  for (RECT& r : p.rects) r.right = width + 2;
  return SIZE{width + 4, y + 2};
}

// Where the menu goes: aligned on (x, y) as the flags say, flipped and then kept inside the work area.
POINT Place(UINT flags, int x, int y, SIZE sz) {
  // For example, with the work area's right edge at 1920, x 1900 and width 100, the menu overhangs
  // and flips to x 1800. The clamp then puts a menu wider than the work area at its left edge.
  if (flags & TPM_RIGHTALIGN) x -= sz.cx;
  else if (flags & TPM_CENTERALIGN) x -= sz.cx / 2;
  if (flags & TPM_BOTTOMALIGN) y -= sz.cy;
  else if (flags & TPM_VCENTERALIGN) y -= sz.cy / 2;
  RECT wa{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &wa, 0);
  if (x + sz.cx > wa.right) x -= sz.cx;
  if (y + sz.cy > wa.bottom) y -= sz.cy;
  x = std::max<int>(wa.left, std::min<int>(x, wa.right - sz.cx));
  y = std::max<int>(wa.top, std::min<int>(y, wa.bottom - sz.cy));
  return POINT{x, y};
}

// -1 for points in the border or past the last item.
int ItemAt(const Popup& p, POINT pt) {
  for (size_t i = 0; i < p.rects.size(); ++i)
    if (Contains(p.rects[i], pt)) return static_cast<int>(i);
  return -1;
}

// Invalidates without erasing, since WM_ERASEBKGND is swallowed and Paint fills the whole client
// area.
void SetHot(HWND hwnd, Popup& p, int hot) {
  if (hot == p.hot) return;
  p.hot = hot;
  InvalidateRect(hwnd, nullptr, FALSE);
}

// The next selectable item after (or before) the hot one, wrapping round.
void StepHot(HWND hwnd, Popup& p, int step) {
  // With nothing hot it starts at the first item (down) or the last item (up). n tries visit each
  // item once, so a menu with no selectable item keeps its hot item, and an empty menu never
  // reaches the modulo. For example, with 4 items, hot 3 and step 1, it moves to 0.
  const int n = static_cast<int>(p.items.size());
  int at = p.hot;
  for (int i = 0; i < n; ++i) {
    at = at < 0 ? (step > 0 ? 0 : n - 1) : (at + step + n) % n;
    if (Selectable(p.items[at])) {
      SetHot(hwnd, p, at);
      return;
    }
  }
}

void Choose(Popup& p, int index) {
  // Separators, popups, disabled items and -1 leave the menu open.
  if (index < 0 || !Selectable(p.items[index])) return;
  p.chosen = static_cast<UINT>(p.items[index].id);
  p.done = true;
}

void Paint(HWND hwnd, Popup& p) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  HBRUSH back = CreateSolidBrush(kBack), border = CreateSolidBrush(kBorder), hot = CreateSolidBrush(kHot),
         line = CreateSolidBrush(kSeparator);
  FillRect(dc, &rc, back);
  FrameRect(dc, &rc, border);
  SetBkMode(dc, TRANSPARENT);
  for (size_t i = 0; i < p.items.size(); ++i) {
    const Item& it = p.items[i];
    RECT r = p.rects[i];
    if (it.IsSeparator()) {
      RECT l{r.left + 4, (r.top + r.bottom) / 2, r.right - 4, (r.top + r.bottom) / 2 + 1};
      FillRect(dc, &l, line);
      continue;
    }
    const bool isHot = static_cast<int>(i) == p.hot;
    if (isHot) FillRect(dc, &r, hot);
    SetTextColor(dc, !it.IsEnabled() ? kGray : isHot ? kHotText : kText);
    HGDIOBJ old = SelectObject(dc, (it.flags & MF_DEFAULT) ? static_cast<HGDIOBJ>(p.bold)
                                                            : GetStockObject(DEFAULT_GUI_FONT));
    RECT t{r.left + kLeftMargin, r.top, r.right - kRightMargin, r.bottom};
    DrawTextA(dc, it.text.c_str(), static_cast<int>(it.text.size()), &t, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    SelectObject(dc, old);
  }
  // The brushes are made anew on each paint and all deleted before EndPaint.
  for (HBRUSH b : {back, border, hot, line}) DeleteObject(b);
  EndPaint(hwnd, &ps);
}

bool Inside(HWND hwnd, LPARAM lParam) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  // Coordinates are read as signed, because with the capture held a pointer left of or above the
  // window gives negative values.
  const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  return Contains(rc, pt);
}

// Capture sends every mouse message here, even from outside the window. `armed` stops the release
// of the click that opened the menu from choosing whatever item lies under the pointer.
LRESULT Mouse(HWND hwnd, Popup& p, UINT msg, LPARAM lParam) {
  const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  const bool inside = Inside(hwnd, lParam);
  const int at = inside ? ItemAt(p, pt) : -1;
  switch (msg) {
    case WM_MOUSEMOVE:
      if (inside) p.armed = true;
      // Moving outside the window, or over a separator, popup or disabled item, clears the
      // highlight.
      SetHot(hwnd, p, at >= 0 && Selectable(p.items[at]) ? at : -1);
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      // A press outside dismisses the menu; the press is not passed on.
      if (!inside) p.done = true;
      else p.armed = true;
      break;
    // A right-button release chooses an item only with TPM_RIGHTBUTTON.
    case WM_RBUTTONUP:
      if (!(p.flags & TPM_RIGHTBUTTON)) break;
      [[fallthrough]];
    case WM_LBUTTONUP:
      if (inside && p.armed) Choose(p, at);
      break;
    default:
      break;
  }
  return 0;
}

LRESULT CALLBACK MenuProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    return TRUE;
  }
  Popup* p = PopupOf(hwnd);
  if (!p) return DefWindowProcA(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_PAINT:
      Paint(hwnd, *p);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    // Clicking the menu leaves the owner active.
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      return Mouse(hwnd, *p, msg, lParam);
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // Alt dismisses just as Escape does. Enter and Space choose the hot item, and do nothing
      // when none is hot.
      if (wParam == VK_ESCAPE || wParam == VK_MENU) p->done = true;
      else if (wParam == VK_DOWN) StepHot(hwnd, *p, 1);
      else if (wParam == VK_UP) StepHot(hwnd, *p, -1);
      else if (wParam == VK_RETURN || wParam == VK_SPACE) Choose(*p, p->hot);
      return 0;
    case WM_SETFOCUS:
      p->focused = true;
      return 0;
    case WM_KILLFOCUS:
    case WM_CANCELMODE:
      // Losing the focus (another window activated, the display took it) dismisses the menu.
      if (msg == WM_CANCELMODE || p->focused) p->done = true;
      return 0;
    case WM_CAPTURECHANGED:
      // Losing the capture to any other window dismisses the menu.
      if (reinterpret_cast<HWND>(lParam) != hwnd) p->done = true;
      return 0;
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void RegisterMenuClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    // Registered through RegisterBuiltinClass, once per process.
    wc.style = CS_GLOBALCLASS | CS_SAVEBITS | CS_DROPSHADOW;
    wc.lpfnWndProc = MenuProc;
    wc.lpszClassName = kMenuClass;
    plat::RegisterBuiltinClass(wc);
  });
}

// Runs the menu window's loop; false when the run ended with WM_QUIT (which is posted again).
void RunLoop(HWND hwnd, Popup& p) {
  MSG msg;
  // `done` is checked after each dispatched message, and the loop also ends if the window is
  // destroyed by another path. On WM_QUIT the quit is posted again so the caller's own loop still
  // ends.
  while (!p.done && IsWindow(hwnd)) {
    if (!GetMessageA(&msg, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      p.done = true;
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

}  // namespace
}  // namespace plat::menu

using namespace plat;
using namespace plat::menu;

// The reserved argument and the rectangle are not used.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  Popup p;
  if (!Snapshot(menu, p.items)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  if (!IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  RegisterMenuClass();
  p.flags = flags;
  p.bold = BoldOf(GetStockObject(DEFAULT_GUI_FONT));
  const SIZE sz = Layout(p);
  const POINT at = Place(flags, x, y, sz);
  // The Popup's address is the create parameter that MenuProc stores on WM_NCCREATE.
  HWND hwnd = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kMenuClass, "", WS_POPUP, at.x, at.y, sz.cx, sz.cy,
                              owner, nullptr, nullptr, &p);
  if (!hwnd) {
    DeleteObject(p.bold);
    return FALSE;
  }
  // Shown without activation. It then takes the focus, the capture and the backend's input grab,
  // so keys and all pointer input reach the menu.
  ShowWindow(hwnd, SW_SHOWNA);
  SetFocus(hwnd);
  SetCapture(hwnd);
  CurrentBackend().GrabInput(hwnd, true);
  std::function<void(HWND)> hook;
  {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    hook = g_hook;
  }
  if (hook) hook(hwnd);
  RunLoop(hwnd, p);
  CurrentBackend().GrabInput(hwnd, false);
  if (GetCapture() == hwnd) ReleaseCapture();
  // The window goes before the command is posted, so the owner never sees the menu still up.
  SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
  DestroyWindow(hwnd);
  DeleteObject(p.bold);
  // With TPM_RETURNCMD the command is returned (0 when dismissed) and nothing is posted. Otherwise
  // the result is TRUE even when nothing was chosen.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(p.chosen);
  if (p.chosen && !(flags & TPM_NONOTIFY) && IsWindow(owner))
    PostMessageA(owner, WM_COMMAND, MAKEWPARAM(p.chosen, 0), 0);
  return TRUE;
}

namespace plat::testing {

// An empty function turns the hook off.
void SetPopupMenuHook(std::function<void(HWND)> hook) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  g_hook = std::move(hook);
}

// Works only while the menu is up. The item's client rectangle is mapped to the screen as its two
// corner points.
bool MenuItemRect(HWND menuWindow, int pos, RECT* screenRect) {
  Popup* p = IsWindow(menuWindow) ? PopupOf(menuWindow) : nullptr;
  if (!p || !screenRect || pos < 0 || static_cast<size_t>(pos) >= p->rects.size()) return false;
  *screenRect = p->rects[pos];
  MapWindowPoints(menuWindow, nullptr, reinterpret_cast<POINT*>(screenRect), 2);
  return true;
}

}  // namespace plat::testing
