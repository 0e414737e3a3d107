// The built-in single-line "Edit" class: the messages of the system's edit control over EditText and the
// view. Every change of the text tells the parent EN_UPDATE, then (after the repaint request) EN_CHANGE, in
// WM_COMMAND with the control's id and handle.
#include <map>
#include <memory>
#include <mutex>

#include "edit/edit_view.h"
#include "plat/codepage.h"
#include "plat/gdi.h"
#include "plat/user.h"

namespace plat::edit {
namespace {

// EM_LIMITTEXT with 0 sets kNoLimit; kDefaultLimit is the limit each new control starts with.
constexpr size_t kNoLimit = 0x7FFFFFFE;
constexpr size_t kDefaultLimit = 30000;

// Edit windows belong to their thread; the lock only guards the map against windows of other threads.
std::mutex g_editsMutex;
// One state per window, added at WM_NCCREATE and erased at WM_NCDESTROY; a shared_ptr so a message
// still running keeps its state after the erase.
std::map<HWND, std::shared_ptr<EditState>> g_edits;

// Null for a window without state, such as messages before WM_NCCREATE or after WM_NCDESTROY; the
// pointer is copied under the lock.
std::shared_ptr<EditState> StateOf(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_editsMutex);
  auto it = g_edits.find(hwnd);
  return it == g_edits.end() ? nullptr : it->second;
}

// Sent synchronously, so the parent's handler runs before this returns; a control without a parent
// sends nothing.
void Notify(EditState& s, WORD code) {
  HWND parent = GetParent(s.hwnd);
  if (!parent) return;
  SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(s.hwnd), code), reinterpret_cast<LPARAM>(s.hwnd));
}

// Scrolling comes first so the repaint sees the new offset; WM_SETTEXT passes byUser false and
// still notifies but leaves the modified flag alone.
void Changed(EditState& s, bool byUser) {
  if (byUser) s.modified = true;
  ScrollToCaret(s);
  Notify(s, EN_UPDATE);
  InvalidateRect(s.hwnd, nullptr, TRUE);
  Notify(s, EN_CHANGE);
}

// A caret or selection move only repaints; the parent is not told.
void SelectionMoved(EditState& s) {
  ScrollToCaret(s);
  InvalidateRect(s.hwnd, nullptr, TRUE);
}

void Copy(EditState& s) {
  // A password never leaves the control.
  if (s.Password() || !s.model.HasSelection()) return;
  // The selection is CP1252 while the clipboard takes UTF-16.
  SetClipboardText(Cp1252ToUtf16(s.model.Selected()));
}

void Cut(EditState& s) {
  if (s.Password() || s.ReadOnly() || !s.model.HasSelection()) return;
  Copy(s);
  // With a selection, DeleteForward removes just the selection.
  if (s.model.DeleteForward()) Changed(s, true);
}

void Paste(EditState& s) {
  std::u16string text;
  if (s.ReadOnly() || !GetClipboardText(text)) return;
  std::string narrow = Utf16ToCp1252(text);
  // One line: the text stops at its first line break.
  narrow = narrow.substr(0, narrow.find_first_of("\r\n"));
  // A paste always saves its own undo snapshot, and Replace cuts it to the limit.
  if (s.model.Replace(narrow, false)) Changed(s, true);
}

void Undo(EditState& s) {
  if (!s.ReadOnly() && s.model.Undo()) Changed(s, true);
}

void TypeChar(EditState& s, unsigned char c) {
  if (s.ReadOnly()) return;
  // Only typed characters are filtered by ES_NUMBER; a paste or EM_REPLACESEL is not.
  if ((s.Style() & ES_NUMBER) && (c < '0' || c > '9')) return;
  const char ch = static_cast<char>(c);
  // Typing true lets consecutive characters at the caret share one undo snapshot.
  if (s.model.Replace(std::string_view(&ch, 1), true)) Changed(s, true);
}

void OnChar(EditState& s, WPARAM wp) {
  const unsigned char c = static_cast<unsigned char>(wp);
  switch (c) {
    case 1: s.model.SelectAll(); SelectionMoved(s); return;  // Ctrl+A
    case 3: Copy(s); return;                                  // Ctrl+C
    case 0x16: Paste(s); return;                              // Ctrl+V
    case 0x18: Cut(s); return;                                // Ctrl+X
    case 0x1A: Undo(s); return;                               // Ctrl+Z
    case 8:
      if (!s.ReadOnly() && s.model.DeleteBack()) Changed(s, true);
      return;
    default: break;
  }
  // Remaining control characters such as Tab, Enter and Escape, and DEL, are dropped; bytes from
  // 0x80 are CP1252 characters and are typed.
  if (c >= 0x20 && c != 0x7F) TypeChar(s, c);
}

void OnKeyDown(EditState& s, WPARAM vk) {
  const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  EditText& m = s.model;
  switch (vk) {
    case VK_LEFT:
      // Left without Shift on a selection collapses it to its start without moving further; Ctrl
      // jumps by word, and a caret at 0 stays.
      if (!shift && m.HasSelection()) m.MoveCaret(m.SelStart(), false);
      else m.MoveCaret(ctrl ? m.WordLeft(m.Caret()) : (m.Caret() > 0 ? m.Caret() - 1 : 0), shift);
      break;
    case VK_RIGHT:
      if (!shift && m.HasSelection()) m.MoveCaret(m.SelEnd(), false);
      else m.MoveCaret(ctrl ? m.WordRight(m.Caret()) : m.Caret() + 1, shift);
      break;
    case VK_HOME: m.MoveCaret(0, shift); break;
    case VK_END: m.MoveCaret(m.Text().size(), shift); break;
    case VK_DELETE:
      // Shift+Delete cuts, Ctrl+Insert copies and Shift+Insert pastes; these return early because
      // an edit already repaints through Changed.
      if (shift) Cut(s);
      else if (!s.ReadOnly() && m.DeleteForward()) Changed(s, true);
      return;
    case VK_INSERT:
      if (ctrl) Copy(s);
      else if (shift) Paste(s);
      return;
    default: return;
  }
  // Only the caret moves of the cases above reach this repaint.
  SelectionMoved(s);
}

void OnButtonDown(EditState& s, LPARAM lp, bool dbl) {
  if (GetFocus() != s.hwnd) SetFocus(s.hwnd);
  const size_t pos = CharFromX(s, GET_X_LPARAM(lp));
  if (dbl) {
    // Starting WordLeft one past the click keeps a click on a word's first letter in that word: in
    // "ab cd" a click at 3 gives WordLeft(4) = 3 and WordRight(3) = 5, selecting "cd", where
    // WordLeft(3) would give 0.
    s.model.MoveCaret(s.model.WordLeft(pos < s.model.Text().size() ? pos + 1 : pos), false);
    s.model.MoveCaret(s.model.WordRight(s.model.Caret()), true);
  } else {
    s.model.MoveCaret(pos, GetKeyState(VK_SHIFT) < 0);
    s.selecting = true;
    // The capture lets a drag keep extending the selection outside the window until the button is
    // released.
    SetCapture(s.hwnd);
  }
  SelectionMoved(s);
}

void OnMouseMove(EditState& s, LPARAM lp) {
  if (!s.selecting || GetCapture() != s.hwnd) return;
  const size_t pos = CharFromX(s, GET_X_LPARAM(lp));
  // An unchanged position skips the repaint.
  if (pos == s.model.Caret()) return;
  s.model.MoveCaret(pos, true);
  SelectionMoved(s);
}

void OnFocus(EditState& s, bool got) {
  s.focused = got;
  if (got) {
    // The caret is made at the current font's height, so OnSetFont runs this again for a focused
    // control to resize it.
    CreateCaret(s.hwnd, nullptr, 1, FontHeight(s));
    PlaceCaret(s);
    ShowCaret(s.hwnd);
  } else {
    DestroyCaret();
  }
  InvalidateRect(s.hwnd, nullptr, TRUE);
  Notify(s, got ? EN_SETFOCUS : EN_KILLFOCUS);
}

void OnSetFont(EditState& s, WPARAM wp, LPARAM lp) {
  s.font = reinterpret_cast<HFONT>(wp);
  if (s.focused) OnFocus(s, true);
  ScrollToCaret(s);
  // The low word of lParam is the redraw request.
  if (LOWORD(lp)) InvalidateRect(s.hwnd, nullptr, TRUE);
}

LRESULT OnSetText(EditState& s, LPARAM lp) {
  const char* text = reinterpret_cast<const char*>(lp);
  s.model.SetText(text ? text : "");
  // New text clears the modified flag, the undo (through SetText) and the scroll, and still sends
  // EN_UPDATE and EN_CHANGE.
  s.modified = false;
  s.scrollX = 0;
  Changed(s, false);
  return TRUE;
}

// At most max - 1 characters and a zero are written and the count without the zero returned; 10
// characters with max 4 copy 3.
LRESULT OnGetText(const EditState& s, WPARAM max, LPARAM lp) {
  char* out = reinterpret_cast<char*>(lp);
  if (!out || max == 0) return 0;
  const size_t n = std::min<size_t>(s.model.Text().size(), max - 1);
  s.model.Text().copy(out, n);
  out[n] = 0;
  return static_cast<LRESULT>(n);
}

LRESULT OnGetSel(const EditState& s, WPARAM wp, LPARAM lp) {
  const DWORD a = static_cast<DWORD>(s.model.SelStart()), b = static_cast<DWORD>(s.model.SelEnd());
  if (wp) *reinterpret_cast<DWORD*>(wp) = a;
  if (lp) *reinterpret_cast<DWORD*>(lp) = b;
  // The packed result caps each end at 0xFFFF; the pointers get the full values.
  return MAKELONG(std::min<DWORD>(a, 0xFFFF), std::min<DWORD>(b, 0xFFFF));
}

void SetStyleBit(HWND hwnd, DWORD bit, bool on) {
  const DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
  SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(on ? (style | bit) : (style & ~bit)));
}

// The edit messages proper (EM_*); false for a message that is not one of them.
bool EditMessage(EditState& s, UINT msg, WPARAM wp, LPARAM lp, LRESULT& r) {
  r = 0;
  switch (msg) {
    case EM_GETSEL: r = OnGetSel(s, wp, lp); return true;
    case EM_SETSEL:
      // Casting through int makes -1 negative: a start of -1 drops the selection and keeps the
      // caret, an end of -1 selects to the end.
      s.model.SetSel(static_cast<long>(static_cast<int>(wp)), static_cast<long>(static_cast<int>(lp)));
      SelectionMoved(s);
      return true;
    case EM_LIMITTEXT: s.model.SetLimit(wp == 0 ? kNoLimit : static_cast<size_t>(wp)); return true;
    case EM_GETLIMITTEXT: r = static_cast<LRESULT>(s.model.Limit()); return true;
    case EM_GETMODIFY: r = s.modified ? TRUE : FALSE; return true;
    case EM_SETMODIFY: s.modified = wp != 0; return true;
    case EM_SETREADONLY:
      SetStyleBit(s.hwnd, ES_READONLY, wp != 0);
      InvalidateRect(s.hwnd, nullptr, TRUE);
      r = TRUE;
      return true;
    case EM_SETPASSWORDCHAR:
      // A zero character clears ES_PASSWORD as well.
      s.passwordChar = static_cast<char>(wp);
      SetStyleBit(s.hwnd, ES_PASSWORD, wp != 0);
      ScrollToCaret(s);
      InvalidateRect(s.hwnd, nullptr, TRUE);
      return true;
    case EM_GETPASSWORDCHAR: r = static_cast<unsigned char>(s.passwordChar); return true;
    case EM_SETMARGINS:
      // wParam equal to EC_USEFONTINFO sets the chosen margins to zero; otherwise the low word of
      // lParam is the left margin and the high word the right.
      if (wp & EC_LEFTMARGIN) s.marginLeft = wp == EC_USEFONTINFO ? 0 : LOWORD(lp);
      if (wp & EC_RIGHTMARGIN) s.marginRight = wp == EC_USEFONTINFO ? 0 : HIWORD(lp);
      ScrollToCaret(s);
      InvalidateRect(s.hwnd, nullptr, TRUE);
      return true;
    case EM_GETMARGINS: r = MAKELONG(s.marginLeft, s.marginRight); return true;
    case EM_REPLACESEL: {
      const char* text = reinterpret_cast<const char*>(lp);
      // A null text replaces the selection with nothing, deleting it.
      if (s.model.Replace(text ? text : "", false)) Changed(s, true);
      return true;
    }
    case EM_CANUNDO: r = s.model.CanUndo() ? TRUE : FALSE; return true;
    case EM_UNDO: Undo(s); r = TRUE; return true;
    case EM_EMPTYUNDOBUFFER: s.model.EmptyUndo(); return true;
    case EM_SCROLLCARET: ScrollToCaret(s); InvalidateRect(s.hwnd, nullptr, TRUE); r = TRUE; return true;
    default: return false;
  }
}

bool WindowMessage(EditState& s, UINT msg, WPARAM wp, LPARAM lp, LRESULT& r) {
  r = 0;
  switch (msg) {
    case WM_PAINT: Paint(s); return true;
    // Claiming the erase keeps DefWindowProc from filling the background, leaving the drawing to
    // Paint.
    case WM_ERASEBKGND: r = 1; return true;
    case WM_SETTEXT: r = OnSetText(s, lp); return true;
    case WM_GETTEXT: r = OnGetText(s, wp, lp); return true;
    case WM_GETTEXTLENGTH: r = static_cast<LRESULT>(s.model.Text().size()); return true;
    case WM_SETFONT: OnSetFont(s, wp, lp); return true;
    case WM_GETFONT: r = reinterpret_cast<LRESULT>(s.font); return true;
    case WM_CHAR: OnChar(s, wp); return true;
    case WM_KEYDOWN: OnKeyDown(s, wp); return true;
    case WM_CUT: Cut(s); return true;
    case WM_COPY: Copy(s); return true;
    case WM_PASTE: Paste(s); return true;
    case WM_CLEAR:
      if (!s.ReadOnly() && s.model.HasSelection() && s.model.DeleteForward()) Changed(s, true);
      return true;
    case WM_UNDO: Undo(s); r = TRUE; return true;
    case WM_LBUTTONDOWN: OnButtonDown(s, lp, false); return true;
    case WM_LBUTTONDBLCLK: OnButtonDown(s, lp, true); return true;
    case WM_MOUSEMOVE: OnMouseMove(s, lp); return true;
    case WM_LBUTTONUP:
      if (s.selecting && GetCapture() == s.hwnd) ReleaseCapture();
      s.selecting = false;
      return true;
    case WM_CAPTURECHANGED: s.selecting = false; return true;
    case WM_SETFOCUS: OnFocus(s, true); return true;
    case WM_KILLFOCUS: OnFocus(s, false); return true;
    case WM_ENABLE: InvalidateRect(s.hwnd, nullptr, TRUE); return true;
    case WM_SETCURSOR:
      // Outside the client area DefWindowProc picks the cursor.
      if (LOWORD(lp) != HTCLIENT) return false;
      SetCursor(LoadCursorA(nullptr, IDC_IBEAM));
      r = TRUE;
      return true;
    case WM_SIZE: ScrollToCaret(s); InvalidateRect(s.hwnd, nullptr, TRUE); return true;
    default: return EditMessage(s, msg, wp, lp, r);
  }
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto s = std::make_shared<EditState>();
    s->hwnd = hwnd;
    s->model.SetLimit(kDefaultLimit);
    const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lp);
    // A control created with ES_PASSWORD shows '*'; the creation text is set without notifications
    // and the control starts unmodified.
    if (cs && (cs->style & ES_PASSWORD)) s->passwordChar = '*';
    if (cs && cs->lpszName) s->model.SetText(cs->lpszName);
    std::lock_guard<std::mutex> lock(g_editsMutex);
    g_edits[hwnd] = s;
    // TRUE lets the creation go on.
    return TRUE;
  }
  if (msg == WM_NCDESTROY) {
    std::lock_guard<std::mutex> lock(g_editsMutex);
    // A message still running on this window keeps its own reference to the state.
    g_edits.erase(hwnd);
    return 0;
  }
  // Held for the whole message: a parent that destroys the window from a notification does not pull the state
  // away under it.
  std::shared_ptr<EditState> s = StateOf(hwnd);
  LRESULT r = 0;
  // Unhandled messages, and those for a window without state, go to DefWindowProcA.
  if (s && WindowMessage(*s, msg, wp, lp, r)) return r;
  return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace
}  // namespace plat::edit

// Built-in classes are there for every window of the process, as on Windows.
static const bool g_editRegistered = [] {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive and select a word.
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
  wc.lpfnWndProc = plat::edit::EditProc;
  wc.lpszClassName = "Edit";
  plat::RegisterBuiltinClass(wc);
  return true;
}();
