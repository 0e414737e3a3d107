// The built-in "Static" class: a plain window that shows its text; the program also uses one, never shown, as
// the hidden parent of a window hidden in the tray.
#include <mutex>
#include <string>

#include "plat/gdi.h"
#include "plat/user.h"

namespace {

LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_PAINT) return DefWindowProcA(hwnd, msg, wParam, lParam);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  FillRect(dc, &rc, face);
  DeleteObject(face);
  char text[512];
  const int n = GetWindowTextA(hwnd, text, sizeof text);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  DrawTextA(dc, text, n, &rc, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  EndPaint(hwnd, &ps);
  return 0;
}

const bool g_staticRegistered = [] {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_GLOBALCLASS;
  wc.lpfnWndProc = StaticProc;
  wc.lpszClassName = "Static";
  plat::RegisterBuiltinClass(wc);
  return true;
}();

}  // namespace
