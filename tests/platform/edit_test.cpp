// The built-in single-line "Edit" class: its text model (limit, selection, one-step undo), its messages and
// notifications, keyboard and clipboard editing, password and read-only modes, and its colours from the
// parent.
#include <gtest/gtest.h>

#include <string>

#include "edit/edit_text.h"
#include "plat/codepage.h"
#include "user_fixture.h"

namespace {

using plat::edit::EditText;

TEST(EditText, LimitSelectionAndUndo) {
  EditText t;
  t.SetLimit(5);
  t.SetText("abcdefgh");  // a set text may exceed the limit
  EXPECT_EQ(t.Text(), "abcdefgh");
  EXPECT_FALSE(t.Replace("x", true));  // no room, nothing selected: nothing changes
  t.SetSel(2, 6);
  EXPECT_TRUE(t.Replace("XYZ", false));  // the selection goes, and what fits comes in
  EXPECT_EQ(t.Text(), "abXgh");           // 4 characters kept leave room for 1
  t.SetText("");
  for (char c : std::string("hello!")) t.Replace(std::string(1, c), true);
  EXPECT_EQ(t.Text(), "hello");
  // Typing in a row is one undo step; undoing again redoes it.
  EXPECT_TRUE(t.Undo());
  EXPECT_EQ(t.Text(), "");
  EXPECT_TRUE(t.Undo());
  EXPECT_EQ(t.Text(), "hello");
  EXPECT_EQ(t.Caret(), 5u);
  // A caret move ends the run: the next character is a step of its own.
  t.MoveCaret(0, false);
  t.SetLimit(100);
  t.Replace(">", true);
  t.Undo();
  EXPECT_EQ(t.Text(), "hello");
}

TEST(EditText, SelectionRulesAndWords) {
  EditText t;
  t.SetText("one two  three");
  t.SetSel(0, -1);
  EXPECT_EQ(t.Selected(), "one two  three");
  t.SetSel(9, 4);  // the caret goes to the end given, wherever the start is
  EXPECT_EQ(t.Caret(), 4u);
  EXPECT_EQ(t.Selected(), "two  ");
  t.SetSel(-1, 0);  // a negative start drops the selection and keeps the caret
  EXPECT_FALSE(t.HasSelection());
  EXPECT_EQ(t.Caret(), 4u);
  t.SetSel(50, 60);
  EXPECT_EQ(t.Caret(), t.Text().size());
  EXPECT_EQ(t.WordLeft(14), 9u);
  EXPECT_EQ(t.WordLeft(9), 4u);
  EXPECT_EQ(t.WordRight(4), 9u);
  t.MoveCaret(4, false);
  EXPECT_TRUE(t.DeleteBack());
  EXPECT_EQ(t.Text(), "onetwo  three");
  t.MoveCaret(t.Text().size(), false);
  EXPECT_FALSE(t.DeleteForward());
}

class EditWindow : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    parent_ = Top(100, 100, 300, 100);
    edit_ = CreateWindowExA(0, "Edit", "start", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 10, 200, 20, parent_,
                            reinterpret_cast<HMENU>(7), nullptr, nullptr);
    ASSERT_TRUE(edit_);
    SetFocus(edit_);
    Pump();
    SeenLog().clear();
  }
  std::string Text() {
    char buf[256];
    GetWindowTextA(edit_, buf, sizeof buf);
    return buf;
  }
  // The edit notifications the parent received, as codes.
  std::vector<WORD> Codes() {
    std::vector<WORD> codes;
    for (const Seen& s : Of(WM_COMMAND, parent_)) {
      EXPECT_EQ(reinterpret_cast<HWND>(s.lParam), edit_);
      EXPECT_EQ(LOWORD(s.wParam), 7);
      codes.push_back(HIWORD(s.wParam));
    }
    SeenLog().clear();
    return codes;
  }
  void Type(const std::string& text) {
    for (char c : text) {
      plat::testing::InjectKey(0, true, plat::Cp1252ToUnicode(static_cast<unsigned char>(c)));
      plat::testing::InjectKey(0, false);
    }
    Pump();
  }
  void Ctrl(char letter) {
    plat::testing::InjectKey(VK_CONTROL, true);
    plat::testing::InjectKey(static_cast<UINT>(letter), true);
    plat::testing::InjectKey(static_cast<UINT>(letter), false);
    plat::testing::InjectKey(VK_CONTROL, false);
    Pump();
  }
  HWND parent_ = nullptr, edit_ = nullptr;
};

TEST_F(EditWindow, EveryEditAndSetTextTellsUpdateThenChange) {
  EXPECT_EQ(Text(), "start");
  SetWindowTextA(edit_, "new");
  EXPECT_EQ(Codes(), (std::vector<WORD>{EN_UPDATE, EN_CHANGE}));
  EXPECT_EQ(SendMessageA(edit_, EM_GETMODIFY, 0, 0), FALSE);
  SendMessageA(edit_, EM_SETSEL, 3, 3);
  Type("ab");
  EXPECT_EQ(Text(), "newab");
  EXPECT_EQ(Codes(), (std::vector<WORD>{EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}));
  EXPECT_EQ(SendMessageA(edit_, EM_GETMODIFY, 0, 0), TRUE);
  EXPECT_EQ(SendMessageA(edit_, WM_GETTEXTLENGTH, 0, 0), 5);
}

TEST_F(EditWindow, LimitHoldsForTypingAndPasteButNotForSetText) {
  SendMessageA(edit_, EM_LIMITTEXT, 6, 0);
  SetWindowTextA(edit_, "12345678");
  EXPECT_EQ(Text(), "12345678");
  SetWindowTextA(edit_, "1234");
  SendMessageA(edit_, EM_SETSEL, 4, 4);
  Type("567");
  EXPECT_EQ(Text(), "123456");
  plat::SetClipboardText(u"abc");
  SendMessageA(edit_, EM_SETSEL, 0, 2);
  Ctrl('V');
  EXPECT_EQ(Text(), "ab3456");
}

TEST_F(EditWindow, ControlKeysSelectCopyCutPasteAndUndo) {
  Ctrl('A');
  DWORD a = 9, b = 9;
  SendMessageA(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 5u);
  Ctrl('C');
  std::u16string clip;
  ASSERT_TRUE(plat::GetClipboardText(clip));
  EXPECT_EQ(clip, u"start");
  SendMessageA(edit_, EM_SETSEL, 0, 2);
  Ctrl('X');
  EXPECT_EQ(Text(), "art");
  ASSERT_TRUE(plat::GetClipboardText(clip));
  EXPECT_EQ(clip, u"st");
  SendMessageA(edit_, EM_SETSEL, 3, 3);
  Ctrl('V');
  EXPECT_EQ(Text(), "artst");
  Ctrl('Z');
  EXPECT_EQ(Text(), "art");
  // A pasted line break ends the pasted text; é arrives in the code page.
  plat::SetClipboardText(u"\u00e9t\u00e9\r\nsecond line");
  Ctrl('V');
  EXPECT_EQ(Text(), "art\xE9t\xE9");
}

TEST_F(EditWindow, PasswordIsNeverCopiedAndReadOnlyRefusesChanges) {
  plat::SetClipboardText(u"before");
  SendMessageA(edit_, EM_SETPASSWORDCHAR, '*', 0);
  EXPECT_TRUE(GetWindowLongA(edit_, GWL_STYLE) & ES_PASSWORD);
  Ctrl('A');
  Ctrl('C');
  Ctrl('X');
  SendMessageA(edit_, WM_COPY, 0, 0);
  std::u16string clip;
  ASSERT_TRUE(plat::GetClipboardText(clip));
  EXPECT_EQ(clip, u"before");
  EXPECT_EQ(Text(), "start");
  SendMessageA(edit_, EM_SETREADONLY, TRUE, 0);
  Type("x");
  Ctrl('V');
  plat::testing::InjectKey(VK_BACK, true, 8);
  Pump();
  EXPECT_EQ(Text(), "start");
  EXPECT_TRUE(Codes().empty());
}

TEST_F(EditWindow, PaintsWithTheParentsBrushAndAsksForStaticWhenReadOnly) {
  HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
  Answers().push_back({parent_, WM_CTLCOLOREDIT, reinterpret_cast<LRESULT>(green)});
  SetWindowTextA(edit_, "");
  Pump();
  const auto asked = Of(WM_CTLCOLOREDIT, parent_);
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(reinterpret_cast<HWND>(asked.back().lParam), edit_);
  // The client area is green away from the caret (at its left edge).
  EXPECT_EQ(plat::testing::WindowPixel(edit_, 150, 10) & 0xFFFFFF, 0x00C800u);
  SendMessageA(edit_, EM_SETREADONLY, TRUE, 0);
  Pump();
  EXPECT_FALSE(Of(WM_CTLCOLORSTATIC, parent_).empty());
  DeleteObject(green);
}

TEST(Clipboard, KeepsTextInProcessWithoutADisplay) {
  plat::testing::UseHeadless();
  ASSERT_TRUE(plat::SetClipboardText(u"caf\u00e9 \u0416"));
  std::u16string back;
  ASSERT_TRUE(plat::GetClipboardText(back));
  EXPECT_EQ(back, u"caf\u00e9 \u0416");
}

class Caret : public UserTest {};

TEST_F(Caret, InvertsItsRectangleBlinksAndStaysOutOfPaints) {
  HWND w = Top(10, 10, 50, 40);
  Pump();
  const uint32_t before = plat::testing::WindowPixel(w, 5, 5) & 0xFFFFFF;
  ASSERT_TRUE(CreateCaret(w, nullptr, 2, 10));
  SetCaretPos(4, 2);
  EXPECT_EQ(plat::testing::WindowPixel(w, 5, 5) & 0xFFFFFF, before);  // a new caret is hidden
  ShowCaret(w);
  EXPECT_EQ(plat::testing::WindowPixel(w, 5, 5) & 0xFFFFFF, before ^ 0xFFFFFF);
  EXPECT_EQ(plat::testing::WindowPixel(w, 7, 5) & 0xFFFFFF, before);  // 2 pixels wide
  plat::testing::AdvanceClock(GetCaretBlinkTime());
  Pump();
  EXPECT_EQ(plat::testing::WindowPixel(w, 5, 5) & 0xFFFFFF, before);
  plat::testing::AdvanceClock(GetCaretBlinkTime());
  Pump();
  EXPECT_EQ(plat::testing::WindowPixel(w, 5, 5) & 0xFFFFFF, before ^ 0xFFFFFF);
  // A paint of the window does not see the caret and leaves it shown.
  PAINTSTRUCT ps;
  BeginPaint(w, &ps);
  EXPECT_EQ(plat::testing::WindowPixel(w, 5, 5) & 0xFFFFFF, before);
  EndPaint(w, &ps);
  EXPECT_EQ(plat::testing::WindowPixel(w, 5, 5) & 0xFFFFFF, before ^ 0xFFFFFF);
  POINT pt{};
  ASSERT_TRUE(GetCaretPos(&pt));
  EXPECT_EQ(pt.x, 4);
  // The caret goes with its window.
  DestroyWindow(w);
  EXPECT_FALSE(GetCaretPos(&pt));
}

TEST_F(UserTest, CharactersOutsideTheCodePageArriveAsUnichar) {
  HWND w = Top(10, 10, 50, 40);
  SetFocus(w);
  Pump();
  SeenLog().clear();
  plat::testing::InjectKey(0, true, U'\u00e9');
  plat::testing::InjectKey(0, true, U'\u0416');
  plat::testing::InjectKey(0, true, U'\u20ac');
  Pump();
  const auto chars = Of(WM_CHAR, w);
  ASSERT_EQ(chars.size(), 2u);
  EXPECT_EQ(chars[0].wParam, 0xE9u);
  EXPECT_EQ(chars[1].wParam, 0x80u);  // the euro sign has a place in the code page
  const auto uni = Of(WM_UNICHAR, w);
  ASSERT_EQ(uni.size(), 1u);
  EXPECT_EQ(uni[0].wParam, 0x416u);
}

TEST_F(UserTest, AnOwnedPopupLosesTheFocusToAPressOutsideIt) {
  HWND owner = Top(100, 100, 300, 200);
  HWND popup = CreateWindowExA(WS_EX_TOOLWINDOW, kClass, "", WS_POPUP, 120, 150, 100, 80, owner, nullptr, nullptr,
                               nullptr);
  ShowWindow(popup, SW_SHOW);
  Pump();
  EXPECT_EQ(GetActiveWindow(), popup);
  EXPECT_EQ(GetFocus(), popup);
  // On the owner.
  SeenLog().clear();
  plat::testing::InjectButton(0, true, 350, 250);
  Pump();
  EXPECT_EQ(Of(WM_KILLFOCUS, popup).size(), 1u);
  EXPECT_EQ(GetActiveWindow(), owner);
  // Outside every window: the owner takes the activation back.
  SetFocus(popup);
  Pump();
  SeenLog().clear();
  plat::testing::InjectButton(0, true, 700, 700);
  Pump();
  EXPECT_EQ(Of(WM_KILLFOCUS, popup).size(), 1u);
  EXPECT_EQ(GetActiveWindow(), owner);
  // An active popup that goes hands the activation to its owner.
  SetFocus(popup);
  DestroyWindow(popup);
  EXPECT_EQ(GetActiveWindow(), owner);
}

}  // namespace
