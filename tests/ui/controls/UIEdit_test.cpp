// The edit box: its defaults and attributes, the native edit it opens over its text area (configured from the
// box, one "textchanged" on opening), typing copied back before "textchanged", Enter as "return", closing when
// hidden, destroyed or left, the native background colour, and the password mask when painted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plat/codepage.h"
#include "ui/controls/edit/UIEdit.h"
#include "ui/controls/support/SkinWindow.h"

namespace {

using namespace SkyvaneLib;

// Each notification with the sender's text as it was when the notification came.
class TextRecorder : public INotifyUI {
 public:
  void Notify(tagTNotifyUI& msg) override {
    if (msg.sType == "setfocus" || msg.sType == "timer") return;
    seen.push_back(std::string(msg.sType.GetData()) + ":" + (msg.pSender ? msg.pSender->GetText().GetData() : ""));
  }
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(seen);
    return out;
  }
  std::vector<std::string> seen;
};

class EditTest : public uicontrols_test::SkinWindowTest {
 protected:
  CEditUI* BuildEdit(const char* attrs) {
    // The button comes first: the window's first focus goes to it, not to the edit box.
    const std::string skin =
        std::string("<Window><VerticalLayout><Button name=\"other\" height=\"30\" /><Edit name=\"edit\" height=\"30\" ") +
        attrs + " /><Control /></VerticalLayout></Window>";
    if (Build(skin.c_str()) == nullptr) return nullptr;
    window_.pm.AddNotifier(&recorder_);
    return Find<CEditUI>("edit", "Edit");
  }
  // The native edit, when one has the keyboard focus.
  HWND Native() {
    HWND focus = ::GetFocus();
    char cls[32] = {};
    ::GetClassNameA(focus, cls, sizeof cls);
    return std::string(cls) == "EditWnd" ? focus : nullptr;
  }
  void Type(const char* text) {
    for (const char* p = text; *p; p++) {
      plat::testing::InjectKey(0, true, plat::Cp1252ToUnicode(static_cast<unsigned char>(*p)));
      plat::testing::InjectKey(0, false);
    }
    plat::testing::PumpPending();
  }
  TextRecorder recorder_;
};

TEST_F(EditTest, DefaultsAttributesAndFlags) {
  CEditUI edit;
  EXPECT_EQ(edit.GetMaxChar(), 255u);
  EXPECT_EQ(edit.GetPasswordChar(), '*');
  const RECT pad = edit.GetTextPadding();
  EXPECT_EQ((std::vector<LONG>{pad.left, pad.top, pad.right, pad.bottom}), (std::vector<LONG>{4, 3, 4, 3}));
  EXPECT_EQ(edit.GetNativeEditBkColor(), 0xFFFFFFFFu);
  EXPECT_EQ(edit.GetBkColor(), 0xFFFFFFFFu);
  EXPECT_STREQ(edit.GetClass(), "EditUI");
  EXPECT_EQ(edit.GetInterface("Edit"), &edit);
  EXPECT_NE(edit.GetInterface("Label"), nullptr);
  EXPECT_EQ(edit.GetInterface("Button"), nullptr);
  EXPECT_EQ(edit.GetControlFlags(), static_cast<UINT>(UIFLAG_TABSTOP | UIFLAG_SETCURSOR));
  edit.SetEnabled(false);
  EXPECT_EQ(edit.GetControlFlags(), 0u);
  edit.SetAttribute("maxchar", "12abc");
  edit.SetAttribute("password", "true");
  edit.SetAttribute("readonly", "True");  // only the exact "true" is true
  edit.SetAttribute("nativebkcolor", "#FF102030");
  EXPECT_EQ(edit.GetMaxChar(), 12u);
  EXPECT_TRUE(edit.IsPasswordMode());
  EXPECT_FALSE(edit.IsReadOnly());
  EXPECT_EQ(edit.GetNativeEditBkColor(), 0xFF102030u);
}

TEST_F(EditTest, OpeningPassesTheBoxSettingsToTheNativeEdit) {
  CEditUI* edit = BuildEdit("text=\"abc\" maxchar=\"5\" password=\"true\"");
  ASSERT_NE(edit, nullptr);
  const RECT rc = edit->GetPos();
  Click((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
  HWND native = Native();
  ASSERT_NE(native, nullptr);
  char text[16];
  ::GetWindowTextA(native, text, sizeof text);
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(::SendMessage(native, EM_GETLIMITTEXT, 0, 0), 5);
  EXPECT_EQ(::SendMessage(native, EM_GETPASSWORDCHAR, 0, 0), '*');
  EXPECT_EQ(::SendMessage(native, EM_GETMARGINS, 0, 0), 0);
  EXPECT_EQ(::SendMessage(native, EM_GETMODIFY, 0, 0), FALSE);
  // The click selected the whole text.
  DWORD a = 9, b = 9;
  ::SendMessage(native, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 3u);
  // Over the text area, one default font line high and centred: 30 - 6 padding = 24 high.
  RECT wr;
  ::GetWindowRect(native, &wr);
  const int h = FontHeight();
  EXPECT_EQ(wr.left, rc.left + 4);
  EXPECT_EQ(wr.right, rc.right - 4);
  EXPECT_EQ(wr.top, rc.top + 3 + (24 - h) / 2);
  EXPECT_EQ(wr.bottom - wr.top, h);
  // Opening sends exactly one "textchanged" (the native edit's text is set); the button lost the focus.
  EXPECT_EQ(recorder_.Take(), (std::vector<std::string>{"killfocus:", "textchanged:abc"}));
}

TEST_F(EditTest, TypingIsCopiedBeforeTextChangedAndEnterSaysReturn) {
  CEditUI* edit = BuildEdit("text=\"\"");
  ASSERT_NE(edit, nullptr);
  edit->SetFocus();
  plat::testing::PumpPending();
  ASSERT_NE(Native(), nullptr);
  recorder_.Take();
  Type("h\xE9");
  Key(VK_RETURN);
  EXPECT_EQ(recorder_.Take(), (std::vector<std::string>{"textchanged:h", "textchanged:h\xE9", "return:h\xE9"}));
  EXPECT_STREQ(edit->GetText(), "h\xE9");
  // A change from the program reaches the open native edit too.
  edit->SetText("set");
  char text[16];
  ::GetWindowTextA(Native(), text, sizeof text);
  EXPECT_STREQ(text, "set");
}

TEST_F(EditTest, HidingWhileEditingSendsKillFocusAndClosesTheNativeEdit) {
  CEditUI* edit = BuildEdit("text=\"x\"");
  ASSERT_NE(edit, nullptr);
  edit->SetFocus();
  plat::testing::PumpPending();
  HWND native = Native();
  ASSERT_NE(native, nullptr);
  recorder_.Take();
  edit->SetVisible(false);
  EXPECT_EQ(recorder_.Take(), (std::vector<std::string>{"killfocus:x"}));
  EXPECT_EQ(window_.pm.GetFocus(), nullptr);
  plat::testing::PumpPending();
  EXPECT_FALSE(::IsWindow(native));
  // Shown and focused again, it opens a new one.
  edit->SetVisible(true);
  edit->SetFocus();
  plat::testing::PumpPending();
  EXPECT_NE(Native(), nullptr);
}

TEST_F(EditTest, LeavingForAnotherControlClosesAndAClickReopens) {
  CEditUI* edit = BuildEdit("text=\"abc\"");
  ASSERT_NE(edit, nullptr);
  const RECT rc = edit->GetPos();
  Click(rc.left + 10, rc.top + 10);
  HWND native = Native();
  ASSERT_NE(native, nullptr);
  const RECT rcOther = window_.pm.FindControl("other")->GetPos();
  Click(rcOther.left + 5, rcOther.top + 5);
  EXPECT_FALSE(::IsWindow(native));
  EXPECT_EQ(Native(), nullptr);
  Click(rc.left + 10, rc.top + 10);
  EXPECT_NE(Native(), nullptr);
}

TEST_F(EditTest, DestroyedWhileOpenTakesItsNativeEditAlong) {
  CEditUI* edit = BuildEdit("text=\"abc\"");
  ASSERT_NE(edit, nullptr);
  edit->SetFocus();
  plat::testing::PumpPending();
  HWND native = Native();
  ASSERT_NE(native, nullptr);
  auto* parent = static_cast<IContainerUI*>(edit->GetParent()->GetInterface("IContainer"));
  ASSERT_TRUE(parent->Remove(edit));
  plat::testing::PumpPending();  // the removed box is deleted a little later
  EXPECT_FALSE(::IsWindow(native));
}

TEST_F(EditTest, NativeBackgroundColourPaintsTheOpenEdit) {
  CEditUI* edit = BuildEdit("text=\"\" nativebkcolor=\"#FF2040C0\"");
  ASSERT_NE(edit, nullptr);
  edit->SetFocus();
  plat::testing::PumpPending();
  HWND native = Native();
  ASSERT_NE(native, nullptr);
  RECT wr;
  ::GetClientRect(native, &wr);
  EXPECT_EQ(plat::testing::WindowPixel(native, wr.right - 3, wr.bottom / 2) & 0xFFFFFF, 0x2040C0u);
  // FFFFFFFF (with or without "#") means no brush of the box's: the system's white again.
  edit->SetAttribute("nativebkcolor", "FFFFFFFF");
  ::InvalidateRect(native, nullptr, TRUE);
  plat::testing::PumpPending();
  EXPECT_EQ(plat::testing::WindowPixel(native, wr.right - 3, wr.bottom / 2) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(EditTest, PasswordTextPaintsAsOneMaskPerCharacter) {
  const char* skin =
      "<Window><VerticalLayout><Button height=\"10\" /><Edit name=\"pw\" height=\"30\" text=\"abc\" password=\"true\" textcolor=\"#FF000000\" />"
      "<Edit name=\"plain\" height=\"30\" text=\"***\" textcolor=\"#FF000000\" /><Control /></VerticalLayout></Window>";
  ASSERT_NE(Build(skin), nullptr);
  const RECT a = window_.pm.FindControl("pw")->GetPos(), b = window_.pm.FindControl("plain")->GetPos();
  // The window is read once: reading it for each pixel made this test take seconds under the sanitizers.
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(plat::testing::ReadWindowPixels(window_.GetHWND(), px, w, h));
  const auto at = [&](int x, int y) { return x < w && y < h ? px[static_cast<size_t>(y) * w + x] & 0xFFFFFF : 0u; };
  int differing = 0, inked = 0;
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < a.right - a.left; x++) {
      const uint32_t pa = at(a.left + x, a.top + y), pb = at(b.left + x, b.top + y);
      differing += pa != pb;
      inked += pa != 0xFFFFFF;
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(inked, 0);
}

}  // namespace
