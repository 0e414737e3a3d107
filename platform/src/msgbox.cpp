// MessageBoxA: a modal box of the layer ("#32770") drawn with GDI only (text, an icon, a row of buttons), so it
// works before any skin is loaded. Its owner is disabled while it is open, and a window manager is told the box is
// modal. Tests answer or record boxes instead.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "backend/backend.h"
#include "plat/gdi.h"
#include "plat/testing.h"
#include "plat/user.h"

namespace {

// The same name is registered by RegisterBoxClass and passed to CreateWindowExA in RunBox, and
// that is how the window reaches BoxProc.
constexpr const char* kBoxClass = "#32770";
// Layout turns these pixel sizes into the rectangles stored in Box. Drawing and hit testing both
// read those rectangles, so changing a size moves the picture and the clickable area together.
constexpr int kMargin = 14, kIconSize = 32, kTextMaxWidth = 420, kButtonWidth = 88, kButtonHeight = 26,
              kButtonGap = 8;
const COLORREF kBack = RGB(255, 255, 255), kFooter = RGB(240, 240, 240), kText = RGB(0, 0, 0),
               kButtonFace = RGB(225, 225, 225), kButtonHot = RGB(0, 120, 215), kButtonBorder = RGB(173, 173, 173);

// State of one open box. It lives in MessageBoxA's stack frame and BoxProc reaches it through
// GWLP_USERDATA, so RunBox must clear that pointer before the window is destroyed.
struct Box {
  std::string text;
  UINT type = 0;
  // Button ids in display order, left to right. Index i matches buttonRects[i], focus and pressed.
  // ButtonsOf always returns at least one id, which Key's modulo and RunBox's buttons[0] rely on.
  std::vector<int> buttons;
  std::vector<RECT> buttonRects;
  RECT textRect{};
  int footerTop = 0;
  // Index of the button that Enter or Space answers, drawn with a two-pixel blue frame. It starts
  // at the MB_DEFBUTTON index.
  int focus = 0;
  // Index of the button under a held left click, or -1. Only a release over this same button
  // answers.
  int pressed = -1;
  // The id returned to the caller. Setting done ends RunBox's loop at its next test.
  int answer = 0;
  bool done = false;
};

// Tests answer boxes through a hook; the recorder is one such hook.
std::atomic<plat::testing::MessageBoxHook> g_hook{nullptr};
std::mutex g_recordMutex;  // guards the recorder
// Answer that every recorded box gets. RecordMessageBoxes sets it and empties g_recorded under the
// mutex.
int g_recordAnswer = IDOK;
std::vector<plat::testing::RecordedMessageBox> g_recorded;

// Runs as the hook on whichever thread calls MessageBoxA, hence the lock. It receives a text
// already mapped from null to "" and a caption already defaulted to "Erreur".
int Record(HWND owner, const char* text, const char* caption, UINT type) {
  std::lock_guard<std::mutex> lock(g_recordMutex);
  g_recorded.push_back({owner, text, caption, type});
  return g_recordAnswer;
}

// Only the MB_TYPEMASK bits choose the row. Any other value, MB_OK included, gives a single OK
// button.
std::vector<int> ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
  }
}

// Button labels follow the user's language, as the system's own boxes do.
bool French() {
  // The first variable that is set and not empty decides alone. So LC_ALL=C beside LANG=fr_FR
  // gives English, while an empty LC_ALL falls through to the next variable.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v && *v) return std::strncmp(v, "fr", 2) == 0;
  }
  return false;
}

// Called for every button on every paint, so the environment is read again each time. OK has the
// same label in both languages.
const char* Label(int id) {
  const bool fr = French();
  switch (id) {
    case IDCANCEL: return fr ? "Annuler" : "Cancel";
    case IDABORT: return fr ? "Abandonner" : "Abort";
    case IDRETRY: return fr ? "Recommencer" : "Retry";
    case IDIGNORE: return fr ? "Ignorer" : "Ignore";
    case IDYES: return fr ? "Oui" : "Yes";
    case IDNO: return fr ? "Non" : "No";
    default: return "OK";
  }
}

// What Escape and the close button answer; 0 when the box has no way out but its buttons.
int CancelAnswer(const Box& b) {
  // Cancel wins when the row has it, and a lone button is also the way out. MB_YESNO and
  // MB_ABORTRETRYIGNORE give 0, which Answer ignores, so Escape and closing then do nothing.
  if (std::find(b.buttons.begin(), b.buttons.end(), IDCANCEL) != b.buttons.end()) return IDCANCEL;
  return b.buttons.size() == 1 ? b.buttons[0] : 0;
}

// Null before WM_NCCREATE stores the pointer, and again after RunBox clears it.
Box* BoxOf(HWND hwnd) { return reinterpret_cast<Box*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)); }

// Shared by the measuring pass in Layout and the drawing pass in Paint, so the text wraps at the
// same places in both.
UINT TextFlags() { return DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS | DT_LEFT; }

// Measures the text in a memory DC with the same stock font Paint selects, stores textRect,
// footerTop and buttonRects in b, and returns the window size. Example with an icon, a 200 by 13
// pixel text and two buttons: textLeft 60, row width 184, width max(274, 212) = 274, textRect
// {60,14,260,46}, footerTop 60, button top 69, button lefts 76 and 172, height 104.
SIZE Layout(Box& b) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  RECT t{0, 0, kTextMaxWidth, 0};
  // DT_CALCRECT only measures. It wraps within the 420-pixel width and resizes t to fit the text,
  // drawing nothing.
  DrawTextA(dc, b.text.c_str(), static_cast<int>(b.text.size()), &t, TextFlags() | DT_CALCRECT);
  SelectObject(dc, old);
  DeleteDC(dc);
  const bool icon = (b.type & MB_ICONMASK) != 0;
  const int textLeft = kMargin + (icon ? kIconSize + kMargin : 0);
  // With an icon, the text block is at least as tall as the icon.
  const int textHeight = std::max<int>(t.bottom - t.top, icon ? kIconSize : 0);
  const int n = static_cast<int>(b.buttons.size());
  const int rowWidth = n * kButtonWidth + (n - 1) * kButtonGap;
  // Wide enough for the text plus its margins and for the button row plus a margin on each side,
  // whichever is wider.
  const int width = std::max<int>(textLeft + (t.right - t.left) + kMargin, rowWidth + 2 * kMargin);
  b.textRect = RECT{textLeft, kMargin, textLeft + (t.right - t.left), kMargin + textHeight};
  b.footerTop = b.textRect.bottom + kMargin;
  const int top = b.footerTop + kMargin / 2 + 2;
  b.buttonRects.clear();
  for (int i = 0; i < n; ++i) {
    // The row is right aligned, so the last button ends kMargin from the right edge.
    const int left = width - kMargin - rowWidth + i * (kButtonWidth + kButtonGap);
    b.buttonRects.push_back(RECT{left, top, left + kButtonWidth, top + kButtonHeight});
  }
  return SIZE{width, top + kButtonHeight + kMargin / 2 + 2};
}

// Draws a filled disc in the icon's colour with a one-character white mark centred on it. The
// question icon keeps the default blue, and any icon bits not listed fall back to the blue "i".
void PaintIcon(HDC dc, UINT type, int x, int y) {
  COLORREF colour = RGB(0, 102, 204);
  const char* mark = "i";
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: colour = RGB(200, 30, 30); mark = "X"; break;
    case MB_ICONQUESTION: mark = "?"; break;
    case MB_ICONEXCLAMATION: colour = RGB(230, 160, 0); mark = "!"; break;
    default: break;
  }
  HBRUSH brush = CreateSolidBrush(colour);
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  // The old brush and pen are selected back before the new ones are deleted, because a GDI object
  // must not be deleted while a DC still has it selected.
  HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, pen);
  Ellipse(dc, x, y, x + kIconSize, y + kIconSize);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
  SetTextColor(dc, RGB(255, 255, 255));
  RECT r{x, y, x + kIconSize, y + kIconSize};
  DrawTextA(dc, mark, 1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
}

// Draws button i with a one-pixel grey frame, or a two-pixel blue frame when it has focus. The
// label is centred and shifted one pixel while the button is pressed.
void PaintButton(HDC dc, const Box& b, int i) {
  const RECT& r = b.buttonRects[i];
  const bool focused = i == b.focus;
  HBRUSH face = CreateSolidBrush(kButtonFace);
  HBRUSH frame = CreateSolidBrush(focused ? kButtonHot : kButtonBorder);
  FillRect(dc, &r, face);
  FrameRect(dc, &r, frame);
  if (focused) {
    RECT inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    FrameRect(dc, &inner, frame);
  }
  DeleteObject(face);
  DeleteObject(frame);
  SetTextColor(dc, kText);
  RECT t = r;
  if (b.pressed == i) {  // pressed: the label sinks a pixel
    t.left += 1;
    t.top += 1;
    t.right += 1;
    t.bottom += 1;
  }
  const char* label = Label(b.buttons[i]);
  DrawTextA(dc, label, static_cast<int>(std::strlen(label)), &t, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
}

// Fills the whole client white, then fills the footer strip from footerTop down to the bottom,
// which is why BoxProc can skip WM_ERASEBKGND. Text is drawn in TRANSPARENT mode so both
// backgrounds show under it.
void Paint(HWND hwnd, Box& b) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  HBRUSH back = CreateSolidBrush(kBack), footer = CreateSolidBrush(kFooter);
  FillRect(dc, &rc, back);
  RECT f{rc.left, b.footerTop, rc.right, rc.bottom};
  FillRect(dc, &f, footer);
  DeleteObject(back);
  DeleteObject(footer);
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  if (b.type & MB_ICONMASK) PaintIcon(dc, b.type, kMargin, kMargin);
  SetTextColor(dc, kText);
  RECT t = b.textRect;
  DrawTextA(dc, b.text.c_str(), static_cast<int>(b.text.size()), &t, TextFlags());
  for (size_t i = 0; i < b.buttons.size(); ++i) PaintButton(dc, b, static_cast<int>(i));
  SelectObject(dc, old);
  EndPaint(hwnd, &ps);
}

// Returns the index of the button that contains the client point in lParam, or -1. Right and
// bottom edges count as outside, as usual for RECT.
int ButtonAt(const Box& b, LPARAM lParam) {
  const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  for (size_t i = 0; i < b.buttonRects.size(); ++i) {
    const RECT& r = b.buttonRects[i];
    if (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom) return static_cast<int>(i);
  }
  return -1;
}

// A zero answer means the box has no way out, so it stays open. Any other answer ends RunBox's
// loop at its next test.
void Answer(Box& b, int answer) {
  if (!answer) return;
  b.answer = answer;
  b.done = true;
}

// Tab and Right move focus forward with wrap-around, Left moves it back; with three buttons, Left
// from 0 gives (0+3-1)%3 = 2. Only a focus move needs a repaint, and Enter or Space answers the
// focused button.
LRESULT Key(HWND hwnd, Box& b, WPARAM vk) {
  const int n = static_cast<int>(b.buttons.size());
  switch (vk) {
    case VK_TAB:
    case VK_RIGHT:
      b.focus = (b.focus + 1) % n;
      break;
    case VK_LEFT:
      b.focus = (b.focus + n - 1) % n;
      break;
    case VK_RETURN:
    case VK_SPACE:
      Answer(b, b.buttons[b.focus]);
      return 0;
    case VK_ESCAPE:
      Answer(b, CancelAnswer(b));
      return 0;
    default:
      return 0;
  }
  InvalidateRect(hwnd, nullptr, FALSE);
  return 0;
}

LRESULT CALLBACK BoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // WM_NCCREATE carries the Box pointer that RunBox passed as the creation parameter. Storing it
  // here makes it available to every later message.
  if (msg == WM_NCCREATE) {
    SetWindowLongPtrA(hwnd, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
    return TRUE;
  }
  Box* b = BoxOf(hwnd);
  // Messages that arrive before WM_NCCREATE, or after RunBox clears the pointer, get default
  // handling.
  if (!b) return DefWindowProcA(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_PAINT:
      Paint(hwnd, *b);
      return 0;
    case WM_ERASEBKGND:
      // Returning nonzero reports the background as erased, since Paint covers the whole client
      // itself.
      return 1;
    case WM_KEYDOWN:
      return Key(hwnd, *b, wParam);
    case WM_LBUTTONDOWN:
      b->pressed = ButtonAt(*b, lParam);
      if (b->pressed >= 0) {
        b->focus = b->pressed;
        // Capture makes the button-up arrive even if the mouse is released outside the box, so
        // pressed is always reset.
        SetCapture(hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    case WM_LBUTTONUP: {
      const int at = ButtonAt(*b, lParam);
      const int pressed = b->pressed;
      b->pressed = -1;
      if (GetCapture() == hwnd) ReleaseCapture();
      InvalidateRect(hwnd, nullptr, FALSE);
      // Releasing outside, or over a different button, cancels the click.
      if (pressed >= 0 && at == pressed) Answer(*b, b->buttons[at]);
      return 0;
    }
    // Not passing WM_CLOSE on keeps DefWindowProcA from destroying the window; only RunBox
    // destroys it.
    case WM_CLOSE:
      Answer(*b, CancelAnswer(*b));
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are masked off before the comparison.
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        Answer(*b, CancelAnswer(*b));
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void RegisterBoxClass() {
  // call_once registers the class a single time, even when boxes open from several threads.
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = BoxProc;
    wc.lpszClassName = kBoxClass;
    plat::RegisterBuiltinClass(wc);
  });
}

// Centred on a visible owner, else on the work area.
POINT Centre(HWND owner, SIZE sz) {
  RECT area{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  RECT on = area;
  if (owner && IsWindowVisible(owner)) GetWindowRect(owner, &on);
  // Example: an owner at {100,100,500,400} and a 274 by 104 box give x = (600-274)/2 = 163 and y =
  // (500-104)/2 = 198. The clamps below keep the box inside the work area, and a box wider than
  // the area is pinned to the area's left edge.
  int x = (on.left + on.right - sz.cx) / 2, y = (on.top + on.bottom - sz.cy) / 2;
  x = std::max<int>(area.left, std::min<int>(x, area.right - sz.cx));
  y = std::max<int>(area.top, std::min<int>(y, area.bottom - sz.cy));
  return POINT{x, y};
}

// Shows b centred and runs its own message loop until an answer is set or the window is gone. Then
// it restores the owner and returns b.answer, or returns 0 if the window could not be created.
int RunBox(HWND owner, Box& b, const char* caption) {
  RegisterBoxClass();
  const SIZE sz = Layout(b);
  const POINT at = Centre(owner, sz);
  HWND hwnd = CreateWindowExA(WS_EX_DLGMODALFRAME | ((b.type & MB_TOPMOST) ? WS_EX_TOPMOST : 0), kBoxClass,
                              caption, WS_POPUP | WS_CAPTION | WS_SYSMENU, at.x, at.y, sz.cx, sz.cy, owner, nullptr,
                              nullptr, &b);
  if (!hwnd) return 0;
  // Modal for the window manager too: a click on the owner leaves the box the keyboard.
  plat::CurrentBackend().SetModal(hwnd);
  // The owner is re-enabled at the end only if this call disabled it, so an owner that was already
  // disabled stays disabled.
  const bool disableOwner = owner && IsWindowEnabled(owner);
  if (disableOwner) EnableWindow(owner, FALSE);
  ShowWindow(hwnd, SW_SHOWNORMAL);
  SetFocus(hwnd);
  MSG msg;
  // Messages for every window of the thread are dispatched here, so other windows keep working
  // while the owner refuses input.
  while (!b.done && IsWindow(hwnd)) {
    // WM_QUIT ends the loop. The quit is posted again so the caller's own loop sees it too, and
    // the box answers as if cancelled, or with its first button when it has no way out.
    if (!GetMessageA(&msg, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      b.answer = CancelAnswer(b) ? CancelAnswer(b) : b.buttons[0];
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  if (disableOwner) EnableWindow(owner, TRUE);
  // The Box pointer is cleared before destruction, so messages sent while the window is destroyed
  // reach DefWindowProcA and never touch b, which lives only in MessageBoxA's frame.
  SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
  DestroyWindow(hwnd);
  // Gives activation back to the owner if the owner still exists.
  if (owner && IsWindow(owner)) SetActiveWindow(owner);
  return b.answer;
}

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  const char* shownCaption = caption ? caption : "Erreur";
  // An installed hook answers instead of a window being made; a null text reaches it as "".
  if (plat::testing::MessageBoxHook hook = g_hook.load()) return hook(owner, text ? text : "", shownCaption, type);
  Box b;
  b.text = text ? text : "";
  b.type = type;
  b.buttons = ButtonsOf(type);
  // The MB_DEFBUTTON bits give a zero-based index, so MB_DEFBUTTON2 (0x100) gives 1. An index past
  // the end of the row, such as a third button for MB_YESNO, falls back to the first button.
  const int def = static_cast<int>((type & MB_DEFMASK) >> 8);
  b.focus = def < static_cast<int>(b.buttons.size()) ? def : 0;
  return RunBox(owner, b, shownCaption);
}

namespace plat::testing {

// Installing any hook also replaces the recorder, since both share g_hook.
void SetMessageBoxHook(MessageBoxHook hook) { g_hook.store(hook); }

// The answer and the list are reset under the lock before the recorder is installed, so no box is
// recorded against the previous answer.
void RecordMessageBoxes(int answer) {
  {
    std::lock_guard<std::mutex> lock(g_recordMutex);
    g_recordAnswer = answer;
    g_recorded.clear();
  }
  g_hook.store(&Record);
}

// Clears the hook only while it is still the recorder, so a hook set by SetMessageBoxHook stays in
// place. The recorded boxes remain readable.
void StopRecordingMessageBoxes() {
  MessageBoxHook recorder = &Record;
  g_hook.compare_exchange_strong(recorder, nullptr);
}

// Returns a copy taken under the lock, so the list can be read while other threads are still
// recording.
std::vector<RecordedMessageBox> RecordedMessageBoxes() {
  std::lock_guard<std::mutex> lock(g_recordMutex);
  return g_recorded;
}

}  // namespace plat::testing
