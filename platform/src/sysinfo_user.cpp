// System facts the program reads: screen size, work area, metrics and the one monitor.
#include <algorithm>
#include <optional>

#include "user_internal.h"

namespace plat {
namespace {

// An empty g_workArea means the work area is asked of the backend on each call. g_desktop is made
// on first use and then kept.
std::mutex g_sysMutex;  // guards g_workArea and g_desktop
std::optional<RECT> g_workArea;  // set with SPI_SETWORKAREA
std::shared_ptr<Surface> g_desktop;

// The one monitor's fixed, non-null handle. GetMonitorInfoA accepts no other.
const HMONITOR kPrimary = reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(0x10001));

}  // namespace

// Asked of the backend on each call, so a change of screen size shows at once.
RECT ScreenRectNow() { return CurrentBackend().ScreenRect(); }

// A work area set with SPI_SETWORKAREA wins over the backend's until ClearWorkAreaOverride.
RECT WorkAreaRect() {
  {
    std::lock_guard<std::mutex> lock(g_sysMutex);
    if (g_workArea) return *g_workArea;
  }
  return CurrentBackend().WorkArea();
}

void ClearWorkAreaOverride() {
  std::lock_guard<std::mutex> lock(g_sysMutex);
  g_workArea.reset();
}

// The screen is read before any lock is taken. The same surface object is returned each time and
// refreshed in place, so every holder sees the update. The locks are taken in the order
// g_sysMutex, then the surface mutex.
std::shared_ptr<Surface> DesktopSurface() {
  const RECT screen = ScreenRectNow();
  std::vector<uint32_t> pixels;
  const bool read = CurrentBackend().ReadScreen(screen, pixels);
  std::lock_guard<std::mutex> lock(g_sysMutex);
  if (!g_desktop) g_desktop = std::make_shared<Surface>();
  const int w = screen.right - screen.left, h = screen.bottom - screen.top;
  std::lock_guard<std::mutex> slock(g_desktop->mutex);
  // If Resize fails, the old size stays, the pixel counts no longer match, and the read pixels are
  // dropped.
  if (g_desktop->width != w || g_desktop->height != h) g_desktop->Resize(w, h);
  // A failed or mismatched read keeps the previous pixels, or zeros right after a resize.
  if (read && pixels.size() == g_desktop->pixels.size()) g_desktop->pixels = std::move(pixels);
  return g_desktop;
}

}  // namespace plat

using namespace plat;

// Fixed colours. An index not listed returns 0, which is black.
DWORD GetSysColor(int index) {
  switch (index) {
    case COLOR_WINDOW: case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    default: return 0;
  }
}

// SM_CXMAXIMIZED and SM_CYMAXIMIZED follow the work area, and the other screen metrics follow the
// whole screen. For example, a work area of 0,0,1920,1040 gives SM_CYMAXIMIZED 1040. Any index not
// listed returns 0.
int GetSystemMetrics(int index) {
  const RECT s = ScreenRectNow();
  const RECT w = WorkAreaRect();
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN: return s.right - s.left;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN: return s.bottom - s.top;
    case SM_XVIRTUALSCREEN: return s.left;
    case SM_YVIRTUALSCREEN: return s.top;
    case SM_CXFULLSCREEN:
    case SM_CXMAXIMIZED: return w.right - w.left;
    case SM_CYFULLSCREEN:
    case SM_CYMAXIMIZED: return w.bottom - w.top;
    case SM_CXMAXTRACK: return s.right - s.left;
    case SM_CYMAXTRACK: return s.bottom - s.top;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL: return 17;
    case SM_CYCAPTION: return 23;
    case SM_CYSMCAPTION: return 17;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYMENU: return 20;
    case SM_CXSIZE:
    case SM_CYSIZE: return 18;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXMINTRACK: return 112;
    case SM_CYMINTRACK: return 27;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG: return 4;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING: return 75;
    case SM_MOUSEPRESENT: return 1;
    case SM_CMOUSEBUTTONS: return 3;
    case SM_CMONITORS: return 1;
    case SM_SWAPBUTTON:
    case SM_REMOTESESSION: return 0;
  }
  return 0;
}

// SPI_SETWORKAREA stores the rectangle as given, without checking it, and does not tell the
// backend. Null data returns FALSE without setting an error. Unknown actions set
// ERROR_INVALID_PARAMETER.
BOOL SystemParametersInfoA(UINT action, UINT param, PVOID data, UINT) {
  switch (action) {
    case SPI_GETWORKAREA:
      if (!data) return FALSE;
      *static_cast<RECT*>(data) = WorkAreaRect();
      return TRUE;
    case SPI_SETWORKAREA: {
      if (!data) return FALSE;
      std::lock_guard<std::mutex> lock(g_sysMutex);
      g_workArea = *static_cast<const RECT*>(data);
      return TRUE;
    }
    case SPI_GETMOUSEHOVERTIME:
      if (!data) return FALSE;
      *static_cast<UINT*>(data) = 400;
      return TRUE;
    case SPI_GETMOUSEHOVERWIDTH:
    case SPI_GETMOUSEHOVERHEIGHT:
      if (!data) return FALSE;
      *static_cast<UINT*>(data) = 4;
      return TRUE;
    case SPI_GETWHEELSCROLLLINES:
      if (!data) return FALSE;
      *static_cast<UINT*>(data) = 3;
      return TRUE;
  }
  (void)param;
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// Only MONITOR_DEFAULTTONULL with a handle that is not a window returns null. Every other case
// returns the one monitor.
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
  if (flags == MONITOR_DEFAULTTONULL && !IsWindow(hwnd)) return nullptr;
  return kPrimary;
}

// The right and bottom edges lie outside the screen. For example, on a 1920-wide screen, x = 1920
// is outside.
HMONITOR MonitorFromPoint(POINT pt, DWORD flags) {
  const RECT s = ScreenRectNow();
  const bool inside = pt.x >= s.left && pt.x < s.right && pt.y >= s.top && pt.y < s.bottom;
  if (!inside && flags == MONITOR_DEFAULTTONULL) return nullptr;
  return kPrimary;
}

// cbSize must cover at least MONITORINFO. The fields of a larger record that lie past MONITORINFO
// are left untouched.
BOOL GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info) {
  if (monitor != kPrimary || !info || info->cbSize < sizeof(MONITORINFO)) return FALSE;
  info->rcMonitor = ScreenRectNow();
  info->rcWork = WorkAreaRect();
  info->dwFlags = MONITORINFOF_PRIMARY;
  return TRUE;
}
