// The default window procedure: what a window does with a message its own procedure passes on.
#include <algorithm>
#include <cstring>

#include "plat/gdi.h"
#include "user_internal.h"

using namespace plat;

namespace {

// Gives a parent only for a child window, so top-level windows pass nothing upward.
HWND ParentOf(HWND hwnd) {
  std::lock_guard<std::mutex> lock(UserLock());
  Window* w = FindWindowLocked(hwnd);
  return w && w->IsChild() ? w->parent : nullptr;
}

// The whole window rectangle counts as client area; there is no caption or border zone.
LRESULT HitTest(HWND hwnd, LPARAM lParam) {
  RECT r;
  if (!GetWindowRect(hwnd, &r)) return HTNOWHERE;
  const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom ? HTCLIENT : HTNOWHERE;
}

// Keeps the icon in its slot and gives a top-level window's display both pictures, the large one first.
LRESULT SetIcon(HWND hwnd, WPARAM which, HICON icon) {
  // The slots are read and written under the lock. Decoding the icons and calling the backend
  // happen after it is released.
  HICON old, big, small;
  bool topLevel;
  {
    std::lock_guard<std::mutex> lock(UserLock());
    Window* w = FindWindowLocked(hwnd);
    if (!w) return 0;
    HICON& slot = which == ICON_BIG ? w->iconBig : w->iconSmall;
    old = slot;
    slot = icon;
    big = w->iconBig;
    small = w->iconSmall;
    topLevel = !w->IsChild() && w->created;
  }
  if (topLevel) {
    std::vector<IconImage> pictures;
    // A missing icon, or one whose pixels cannot be read, is left out of the list.
    for (HICON h : {big, small}) {
      IconImage picture;
      if (h && IconPixels(h, picture.width, picture.height, picture.argb)) pictures.push_back(std::move(picture));
    }
    // Largest area first. The stable sort keeps the big icon before the small one when their sizes
    // match.
    std::stable_sort(pictures.begin(), pictures.end(), [](const IconImage& a, const IconImage& b) {
      return a.width * a.height > b.width * b.height;
    });
    CurrentBackend().SetIcons(hwnd, pictures);
  }
  return reinterpret_cast<LRESULT>(old);
}

LRESULT SetCursorDefault(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  // The parent decides first; then the class cursor for the client area, the arrow elsewhere.
  if (HWND parent = ParentOf(hwnd)) {
    if (SendMessageA(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
  }
  // The hit-test code is read as a signed short because HTERROR is negative.
  const int hit = static_cast<SHORT>(LOWORD(lParam));
  if (hit == HTCLIENT) {
    HCURSOR cursor = reinterpret_cast<HCURSOR>(GetClassLongPtrA(hwnd, GCLP_HCURSOR));
    if (cursor) {
      SetCursor(cursor);
      return TRUE;
    }
    // A client hit with no class cursor returns FALSE, so the caller can choose the cursor itself.
    return FALSE;
  }
  if (hit == HTERROR) return FALSE;
  SetCursor(ArrowCursor());
  return TRUE;
}

LRESULT SysCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  // The low four bits carry the hit-test code, as WM_NCLBUTTONDOWN sends SC_MOVE | HTCAPTION.
  switch (wParam & 0xFFF0) {
    case SC_CLOSE: SendMessageA(hwnd, WM_CLOSE, 0, 0); break;
    case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
    case SC_MAXIMIZE: ShowWindow(hwnd, SW_SHOWMAXIMIZED); break;
    case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
    case SC_MOVE: {
      // A press on the caption gives its own point: the window follows the pointer from there, even when the
      // pointer has moved on before the press was handled.
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // For any other source, the move starts from where the pointer is now.
      if ((wParam & 0x000F) != HTCAPTION) GetCursorPos(&pt);
      BeginCoreMove(hwnd, pt);
      break;
    }
    default: break;
  }
  return 0;
}

// Returns 1 only when the background was filled. With no class brush or no DC it returns 0, and
// the caller sees it as not erased.
LRESULT EraseBackground(HWND hwnd, HDC dc) {
  HBRUSH brush = reinterpret_cast<HBRUSH>(GetClassLongPtrA(hwnd, GCLP_HBRBACKGROUND));
  if (!brush || !dc) return 0;
  RECT rc;
  GetClientRect(hwnd, &rc);
  FillRect(dc, &rc, brush);
  return 1;
}

}  // namespace

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // TRUE lets creation go on.
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSCOMMAND: return SysCommand(hwnd, wParam, lParam);
    case WM_NCHITTEST: return HitTest(hwnd, lParam);
    case WM_SETCURSOR: return SetCursorDefault(hwnd, wParam, lParam);
    case WM_MOUSEACTIVATE: {
      if (HWND parent = ParentOf(hwnd)) {
        // A parent's nonzero answer wins. Otherwise the window activates.
        if (LRESULT r = SendMessageA(parent, WM_MOUSEACTIVATE, wParam, lParam)) return r;
      }
      return MA_ACTIVATE;
    }
    case WM_ACTIVATE:
      // Focus moves to the window unless IsDescendantLocked already finds it inside. A minimized
      // window leaves focus alone.
      if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(hwnd)) {
        HWND focus = GetFocus();
        bool inside = false;
        if (focus) {
          std::lock_guard<std::mutex> lock(UserLock());
          inside = IsDescendantLocked(hwnd, focus);
        }
        if (!inside) SetFocus(hwnd);
      }
      return 0;
    case WM_RBUTTONUP: {
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // The click point is in client coordinates, but WM_CONTEXTMENU carries screen coordinates.
      ClientToScreen(hwnd, &pt);
      SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(pt.x, pt.y));
      return 0;
    }
    case WM_CONTEXTMENU:
      // Each parent's default handling passes the message up again, so an unhandled menu request
      // climbs to the top-level window.
      if (HWND parent = ParentOf(hwnd)) SendMessageA(parent, WM_CONTEXTMENU, wParam, lParam);
      return 0;
    case WM_NCLBUTTONDOWN:
      if (wParam == HTCAPTION) SendMessageA(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
      return 0;
    case WM_NCLBUTTONDBLCLK:
      if (wParam == HTCAPTION) SendMessageA(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE, lParam);
      return 0;
    case WM_SYSKEYDOWN:
      // Bit 29 of lParam is set when Alt is held. The close is posted to the root window, so it
      // runs after this message returns.
      if (wParam == VK_F4 && (lParam & (1 << 29))) {  // Alt+F4
        HWND top = GetAncestor(hwnd, GA_ROOT);
        PostMessageA(top, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_PRINT: {
      // Only the background and client area are drawn; no non-client drawing is done here.
      if ((lParam & PRF_CHECKVISIBLE) && !IsWindowVisible(hwnd)) return 0;
      HDC dc = reinterpret_cast<HDC>(wParam);
      if (lParam & PRF_ERASEBKGND) SendMessageA(hwnd, WM_ERASEBKGND, wParam, 0);
      if (lParam & PRF_CLIENT) SendMessageA(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), lParam);
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Begin and end with nothing drawn, which validates the update region so WM_PAINT is not
      // sent again for it.
      if (BeginPaint(hwnd, &ps)) EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return EraseBackground(hwnd, reinterpret_cast<HDC>(wParam));
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      std::string title;
      bool topLevel;
      {
        std::lock_guard<std::mutex> lock(UserLock());
        Window* w = FindWindowLocked(hwnd);
        if (!w) return FALSE;
        // A null text is stored as empty. Only a created top-level window passes its title to the
        // backend, and that call is made outside the lock.
        w->text = text ? text : "";
        title = w->text;
        topLevel = !w->IsChild() && w->created;
      }
      if (topLevel) CurrentBackend().SetTitle(hwnd, title);
      return TRUE;
    }
    case WM_GETTEXT: {
      char* out = reinterpret_cast<char*>(lParam);
      if (!out || wParam == 0) return 0;
      std::lock_guard<std::mutex> lock(UserLock());
      Window* w = FindWindowLocked(hwnd);
      if (!w) return 0;
      // wParam is the buffer size including the terminator. Text "Hello" with wParam 4 copies
      // "Hel" and returns 3.
      const size_t n = std::min<size_t>(w->text.size(), wParam - 1);
      memcpy(out, w->text.data(), n);
      out[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard<std::mutex> lock(UserLock());
      Window* w = FindWindowLocked(hwnd);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_WINDOWPOSCHANGED: {
      const WINDOWPOS* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!wp) return 0;
      // WM_MOVE gets the WINDOWPOS position, while WM_SIZE gets the client size. Zoomed is tested
      // before iconic.
      if (!(wp->flags & SWP_NOMOVE)) SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(wp->x, wp->y));
      if (!(wp->flags & SWP_NOSIZE)) {
        RECT rc;
        GetClientRect(hwnd, &rc);
        const WPARAM type = IsZoomed(hwnd) ? SIZE_MAXIMIZED : IsIconic(hwnd) ? SIZE_MINIMIZED : SIZE_RESTORED;
        SendMessageA(hwnd, WM_SIZE, type, MAKELPARAM(rc.right, rc.bottom));
      }
      return 0;
    }
    case WM_SETICON: return SetIcon(hwnd, wParam, reinterpret_cast<HICON>(lParam));
    case WM_GETICON: {
      std::lock_guard<std::mutex> lock(UserLock());
      Window* w = FindWindowLocked(hwnd);
      if (!w) return 0;
      // Returns the slot as it stands, with no fallback to the other size.
      return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? w->iconBig : w->iconSmall);
    }
    case WM_NCACTIVATE: return TRUE;
    default: return 0;
  }
}
