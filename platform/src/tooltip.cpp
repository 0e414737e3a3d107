// The built-in tooltip class ("tooltips_class32"): tools added and updated by message, their texts copied, a
// tracked tip shown below the pointer on TTM_TRACKACTIVATE.
#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "plat/gdi.h"
#include "plat/user.h"
#include "plat/winconst.h"

#ifndef TTM_DELTOOLA
#define TTM_DELTOOLA (WM_USER + 5)
#endif
#ifndef TTM_TRACKPOSITION
#define TTM_TRACKPOSITION (WM_USER + 18)
#endif
#ifndef TTDT_AUTOMATIC
#define TTDT_AUTOMATIC 0
#define TTDT_RESHOW 1
#define TTDT_AUTOPOP 2
#endif

namespace {

// One registered tool, identified by its (hwnd, id) pair; the text is the tooltip's own copy, and
// an empty text makes Show hide the window.
struct Tool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  std::string text;
};

// State of one tooltip window. active points into tools, so any change that can move or shift the
// vector must find it again or clear it. hasPosition is set only by TTM_TRACKPOSITION and is reset
// only when WM_NCCREATE builds a fresh Tip.
struct Tip {
  std::vector<Tool> tools;
  const Tool* active = nullptr;
  bool hasPosition = false;
  POINT position{};
};

// Tooltip windows belong to the UI thread; the lock only guards the map against windows of other threads.
std::mutex g_tipsMutex;
// An entry is made at WM_NCCREATE and erased at WM_NCDESTROY. Tool messages or WM_PAINT for a
// window without an entry return 0.
std::map<HWND, Tip> g_tips;

// Padding inside the one-pixel frame. For measured text of 60x13, Show sizes the window to
// 60+2*4+2 = 70 by 13+2*2+2 = 19.
constexpr int kPadX = 4, kPadY = 2;
const COLORREF kInfoBk = RGB(255, 255, 225), kInfoText = RGB(0, 0, 0);

// Gives an empty string for a null pointer, an integer resource, or the value -1. Show then hides
// the tip instead of drawing nothing.
std::string TextOf(const TOOLINFOA* ti) {
  // Callback texts and resource ids carry no text of their own here.
  if (!ti->lpszText || IS_INTRESOURCE(ti->lpszText) || ti->lpszText == reinterpret_cast<LPSTR>(-1)) return {};
  return std::string(ti->lpszText);
}

// Linear search for the first tool with the same window and id. The pointer stays valid only until
// tools is next grown or erased.
Tool* FindTool(Tip& tip, const TOOLINFOA* ti) {
  for (Tool& t : tip.tools)
    if (t.hwnd == ti->hwnd && t.id == ti->uId) return &t;
  return nullptr;
}

// Measuring and painting use the same flags, so the window size matches the drawn text.
// TTS_NOPREFIX turns '&' into a literal character.
UINT DrawFlags(HWND hwnd) {
  return DT_SINGLELINE | ((GetWindowLongA(hwnd, GWL_STYLE) & TTS_NOPREFIX) ? DT_NOPREFIX : 0);
}

// Measures on a memory DC with DEFAULT_GUI_FONT, the font WM_PAINT selects. DT_CALCRECT grows the
// zero rectangle to the text's extent.
SIZE TextSize(HWND hwnd, const std::string& text) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  RECT rc{0, 0, 0, 0};
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &rc, DrawFlags(hwnd) | DT_CALCRECT);
  SelectObject(dc, old);
  DeleteDC(dc);
  return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

// Runs without g_tipsMutex. Callers copy the text and position out under the lock first, so later
// changes to the Tip do not affect this call.
void Show(HWND hwnd, const std::string& text, bool hasPosition, POINT at) {
  if (text.empty()) {
    ShowWindow(hwnd, SW_HIDE);
    return;
  }
  const SIZE sz = TextSize(hwnd, text);
  if (!hasPosition) {
    // Below the pointer, clear of the cursor's shape.
    GetCursorPos(&at);
    at.y += 20;
  }
  // The 2 added to each side length leaves room for the one-pixel frame on both edges.
  SetWindowPos(hwnd, HWND_TOPMOST, at.x, at.y, sz.cx + 2 * kPadX + 2, sz.cy + 2 * kPadY + 2,
               SWP_NOACTIVATE | SWP_SHOWWINDOW);
  // Forces a repaint so new text shows even when the size did not change.
  InvalidateRect(hwnd, nullptr, TRUE);
}

LRESULT CALLBACK TooltipProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NCCREATE: {
      std::lock_guard<std::mutex> lock(g_tipsMutex);
      // Assignment rather than emplace: any stale entry for a reused handle is replaced by an
      // empty Tip.
      g_tips[hwnd] = Tip{};
      break;
    }
    case WM_NCDESTROY: {
      std::lock_guard<std::mutex> lock(g_tipsMutex);
      g_tips.erase(hwnd);
      break;
    }
    case WM_NCHITTEST:
      // Hit tests pass through the tip, so the pointer over it reaches the window beneath.
      return HTTRANSPARENT;
    case TTM_ADDTOOLA:
    case TTM_SETTOOLINFOA:
    case TTM_DELTOOLA:
    case TTM_TRACKACTIVATE:
    case TTM_TRACKPOSITION:
    case WM_PAINT: {
      // A unique_lock, because several branches release it before calling into the window system.
      std::unique_lock<std::mutex> lock(g_tipsMutex);
      auto it = g_tips.find(hwnd);
      if (it == g_tips.end()) return 0;
      Tip& tip = it->second;
      // Read as a TOOLINFOA only by the tool messages. TTM_TRACKPOSITION reads lp as packed
      // coordinates, and WM_PAINT does not use it.
      const auto* ti = reinterpret_cast<const TOOLINFOA*>(lp);
      switch (msg) {
        case TTM_ADDTOOLA: {
          if (!ti) return FALSE;
          Tool* t = FindTool(tip, ti);
          if (!t) {
            // The active tool's key is saved before emplace_back, because growth can reallocate
            // the vector and leave active dangling.
            const HWND keep = tip.active ? tip.active->hwnd : nullptr;
            const UINT_PTR keepId = tip.active ? tip.active->id : 0;
            tip.tools.emplace_back();
            t = &tip.tools.back();
            // The vector may have moved: find the active tool again.
            if (tip.active) {
              for (Tool& o : tip.tools)
                if (o.hwnd == keep && o.id == keepId) tip.active = &o;
            }
          }
          // Reached for both new and existing tools, so adding a tool twice updates it in place
          // instead of adding a duplicate.
          t->flags = ti->uFlags;
          t->hwnd = ti->hwnd;
          t->id = ti->uId;
          t->rect = ti->rect;
          t->text = TextOf(ti);  // copied: the caller's buffer may go away
          return TRUE;
        }
        case TTM_SETTOOLINFOA: {
          if (!ti) return 0;
          // The key fields are not touched. A repaint is requested only when this tool is the one
          // on show.
          if (Tool* t = FindTool(tip, ti)) {
            t->flags = ti->uFlags;
            t->rect = ti->rect;
            t->text = TextOf(ti);
            if (tip.active == t && IsWindowVisible(hwnd)) {
              lock.unlock();
              InvalidateRect(hwnd, nullptr, TRUE);
            }
          }
          return 0;
        }
        case TTM_DELTOOLA: {
          if (!ti) return 0;
          if (Tool* t = FindTool(tip, ti)) {
            const bool wasActive = tip.active == t;
            // Erases by index, from the pointer's offset into the vector.
            tip.tools.erase(tip.tools.begin() + (t - tip.tools.data()));
            // Any active pointer is dropped, since erasing shifts the later elements. The window
            // is hidden only when the removed tool was the active one.
            tip.active = nullptr;
            if (wasActive) {
              lock.unlock();
              ShowWindow(hwnd, SW_HIDE);
            }
          }
          return 0;
        }
        case TTM_TRACKPOSITION:
          tip.hasPosition = true;
          // Signed screen coordinates, used by the next TTM_TRACKACTIVATE. A tip already on show
          // is not moved.
          tip.position = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
          return 0;
        case TTM_TRACKACTIVATE: {
          // A nonzero wp with a known tool shows it. Anything else, including a null lp, clears
          // active and hides the window.
          Tool* t = ti ? FindTool(tip, ti) : nullptr;
          if (wp && t) {
            tip.active = t;
            const std::string text = t->text;
            const bool hasPosition = tip.hasPosition;
            const POINT at = tip.position;
            lock.unlock();
            Show(hwnd, text, hasPosition, at);
          } else {
            tip.active = nullptr;
            lock.unlock();
            ShowWindow(hwnd, SW_HIDE);
          }
          return 0;
        }
        case WM_PAINT: {
          // The text is copied under the lock; all drawing happens after it is released.
          const std::string text = tip.active ? tip.active->text : std::string();
          lock.unlock();
          PAINTSTRUCT ps;
          HDC dc = BeginPaint(hwnd, &ps);
          RECT rc;
          GetClientRect(hwnd, &rc);
          HBRUSH bk = CreateSolidBrush(kInfoBk);
          FillRect(dc, &rc, bk);
          DeleteObject(bk);
          FrameRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
          HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
          SetBkMode(dc, TRANSPARENT);
          SetTextColor(dc, kInfoText);
          // Insets by the frame plus padding. A 70x19 client gives (5,3)-(65,16), exactly the
          // 60x13 that was measured.
          RECT inner{rc.left + 1 + kPadX, rc.top + 1 + kPadY, rc.right - 1 - kPadX, rc.bottom - 1 - kPadY};
          DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &inner, DrawFlags(hwnd) | DT_NOCLIP);
          SelectObject(dc, old);
          EndPaint(hwnd, &ps);
          return 0;
        }
      }
      return 0;
    }
    // Fixed delays in milliseconds. Any other wp value gets 500.
    case TTM_GETDELAYTIME:
      switch (wp) {
        case TTDT_RESHOW: return 100;
        case TTDT_AUTOPOP: return 5000;
        default: return 500;  // TTDT_INITIAL and TTDT_AUTOMATIC: the double-click time
      }
    case WM_ERASEBKGND:
      // Reports the background as erased; WM_PAINT fills the whole client itself.
      return 1;
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace

// call_once makes repeated calls, including the static initializer below, register the class only
// once.
void InitCommonControls() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_SAVEBITS;
    wc.lpfnWndProc = TooltipProc;
    wc.lpszClassName = TOOLTIPS_CLASSA;
    plat::RegisterBuiltinClass(wc);
  });
}

// Ignores its argument and always succeeds.
BOOL InitCommonControlsEx(const void*) {
  InitCommonControls();
  return TRUE;
}

// Built-in classes are there for every window of the process, as on Windows.
static const bool g_tooltipRegistered = [] {
  InitCommonControls();
  return true;
}();
