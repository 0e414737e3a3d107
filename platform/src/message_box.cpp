// The layer's message box: a modal window with the text and an OK button, running its own message loop.
#include <algorithm>
#include <atomic>
#include <string>

#include "plat/gdi.h"
#include "plat/testing.h"
#include "plat/user.h"
#include "plat/winconst.h"

namespace {

// Registered once by RegisterBoxClass.
constexpr const char* kClassName = "TessalyMessageBox";
constexpr int kMargin = 16, kButtonWidth = 88, kButtonHeight = 28, kTextWidth = 420;

// Atomic so that a test thread can set it. When set, MessageBoxA returns the hook's answer and
// shows no window.
std::atomic<plat::testing::MessageBoxHook> g_hook{nullptr};

// Lives on MessageBoxA's stack. `done` is set on WM_DESTROY and ends that loop.
struct Box {
  std::string text;
  bool done = false;
};

RECT ButtonRect(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  // Centred, with kMargin below it. For example, a client width of 452 gives x = 182.
  const int x = (rc.right - kButtonWidth) / 2, y = rc.bottom - kMargin - kButtonHeight;
  return RECT{x, y, x + kButtonWidth, y + kButtonHeight};
}

void Paint(HWND hwnd, const Box& box) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  FillRect(dc, &rc, face);
  DeleteObject(face);
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  // The text fills the area above the button and its margins, wrapped and centred.
  RECT text{kMargin, kMargin, rc.right - kMargin, rc.bottom - 2 * kMargin - kButtonHeight};
  DrawTextA(dc, box.text.c_str(), -1, &text, DT_CENTER | DT_WORDBREAK);
  RECT button = ButtonRect(hwnd);
  HBRUSH white = CreateSolidBrush(RGB(250, 250, 250));
  FillRect(dc, &button, white);
  DeleteObject(white);
  HBRUSH frame = CreateSolidBrush(RGB(96, 96, 96));
  FrameRect(dc, &button, frame);
  DeleteObject(frame);
  DrawTextA(dc, "OK", -1, &button, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(dc, oldFont);
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK BoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // This is null during WM_NCCREATE, which only then stores the pointer; hence the null checks
  // below.
  Box* box = reinterpret_cast<Box*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_NCCREATE:
      SetWindowLongPtrA(hwnd, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
      break;
    case WM_PAINT:
      if (box) Paint(hwnd, *box);
      return 0;
    case WM_KEYDOWN:
      // Every way of closing the box destroys the window, and the resulting WM_DESTROY ends the
      // loop.
      if (wParam == VK_RETURN || wParam == VK_ESCAPE || wParam == VK_SPACE) DestroyWindow(hwnd);
      return 0;
    case WM_LBUTTONUP: {
      const POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      const RECT button = ButtonRect(hwnd);
      if (pt.x >= button.left && pt.x < button.right && pt.y >= button.top && pt.y < button.bottom)
        DestroyWindow(hwnd);
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are masked off before comparing with SC_CLOSE.
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        DestroyWindow(hwnd);
        return 0;
      }
      break;
    case WM_DESTROY:
      if (box) box->done = true;
      break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void RegisterBoxClass() {
  // A function-local static, so the class is registered once. If registration fails,
  // CreateWindowExA fails and MessageBoxA returns 0.
  static const bool registered = [] {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = BoxProc;
    wc.lpszClassName = kClassName;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    return RegisterClassExA(&wc) != 0;
  }();
  (void)registered;
}

// The box's size for the text: as wide as the text needs up to kTextWidth, as tall as its lines.
SIZE BoxSize(const std::string& text) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  RECT rc{0, 0, kTextWidth, 0};
  DrawTextA(dc, text.c_str(), -1, &rc, DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
  SelectObject(dc, old);
  DeleteDC(dc);
  // For example, text measured at 120 by 13 gives a width of max(120, 200) + 32 = 232 and a height
  // of 13 + 48 + 28 = 89.
  const int width = std::max<int>(rc.right - rc.left, 200) + 2 * kMargin;
  return SIZE{width, static_cast<LONG>(rc.bottom - rc.top) + 3 * kMargin + kButtonHeight};
}

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  // `type` only reaches the hook; the window always shows just OK.
  if (plat::testing::MessageBoxHook hook = g_hook.load()) return hook(owner, text, caption, type);
  RegisterBoxClass();
  Box box;
  box.text = text ? text : "";
  const SIZE size = BoxSize(box.text);
  // This default stays only if the work-area query leaves it untouched.
  RECT work{0, 0, 1024, 768};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  const int x = work.left + (work.right - work.left - size.cx) / 2;
  const int y = work.top + (work.bottom - work.top - size.cy) / 2;
  HWND hwnd = CreateWindowExA(0, kClassName, caption ? caption : "", WS_POPUP | WS_CAPTION | WS_SYSMENU, x, y,
                              size.cx, size.cy, owner, nullptr, nullptr, &box);
  if (!hwnd) return 0;
  // Disabling the owner keeps input away from it while the box's own loop runs; it is enabled
  // again once the loop ends.
  if (owner) EnableWindow(owner, FALSE);
  ShowWindow(hwnd, SW_SHOW);
  SetForegroundWindow(hwnd);
  SetFocus(hwnd);
  MSG msg;
  bool quit = false;
  int quitCode = 0;
  while (!box.done) {
    // On WM_QUIT the box is destroyed and the loop ends; the quit is posted again below.
    if (!GetMessageA(&msg, nullptr, 0, 0)) {
      quit = true;
      quitCode = static_cast<int>(msg.wParam);
      if (IsWindow(hwnd)) DestroyWindow(hwnd);
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  if (owner) EnableWindow(owner, TRUE);
  if (quit) PostQuitMessage(quitCode);  // the caller's loop still sees the quit it asked for
  // IDOK whenever the window was created, including when WM_QUIT ended the loop.
  return IDOK;
}

namespace plat::testing {

void SetMessageBoxHook(MessageBoxHook hook) { g_hook.store(hook); }

}  // namespace plat::testing
