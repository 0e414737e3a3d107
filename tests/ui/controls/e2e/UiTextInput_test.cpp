// An edit box, a combo box and a rich edit on the X display, driven by real input from outside tools: text
// typed with the keyboard (an accented letter included), a paste from the X clipboard that another program
// holds, Enter, a choice in the combo's drop list, and Escape in the list keeping the earlier choice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plat/display.h"
#include "plat/testing.h"
#include "support/Programs.h"
#include "support/Pump.h"
#include "support/TempDir.h"
#include "ui/controls/combo/UICombo.h"
#include "ui/controls/edit/UIEdit.h"
#include "ui/controls/richedit/UIRichEdit.h"
#include "ui/core/UIDlgBuilder.h"
#include "ui/core/support/UiTestTree.h"
// Xlib last: its macros would clash with the names above.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#undef None
#undef Bool
#undef Status

using namespace SkyvaneLib;
using testsupport::PumpUntil;
using testsupport::RunProgram;

namespace text_input {

const int kX = 80, kY = 60, kW = 360, kH = 240;

class TextWindow : public uicore_test::TestWindow {
 public:
  const char* GetWindowClassName() const override { return "TessalyTextInputE2E"; }
};

bool Xdo(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  return RunProgram(args) == 0;
}

std::string X(int x) { return std::to_string(kX + x); }
std::string Y(int y) { return std::to_string(kY + y); }

// Gives "é" a key of its own on the display for the test's life, as a French keyboard has; the typing tool
// would otherwise map a key for a moment, which a program reading its events later cannot look up.
class AccentKey {
 public:
  AccentKey() : dpy_(XOpenDisplay(nullptr)) {
    if (dpy_ == nullptr) return;
    int first = 0, last = 0, per = 0;
    XDisplayKeycodes(dpy_, &first, &last);
    KeySym* map = XGetKeyboardMapping(dpy_, static_cast<KeyCode>(first), last - first + 1, &per);
    for (int code = last; code >= first && code_ == 0; code--) {
      bool empty = true;
      for (int i = 0; i < per; i++) empty = empty && map[(code - first) * per + i] == NoSymbol;
      if (empty) code_ = code;
    }
    XFree(map);
    if (code_ == 0) return;
    KeySym sym = XK_eacute;
    XChangeKeyboardMapping(dpy_, code_, 1, &sym, 1);
    XSync(dpy_, 0);
  }
  ~AccentKey() {
    if (dpy_ == nullptr) return;
    if (code_ != 0) {
      KeySym none = NoSymbol;
      XChangeKeyboardMapping(dpy_, code_, 1, &none, 1);
    }
    XCloseDisplay(dpy_);
  }
  AccentKey(const AccentKey&) = delete;
  AccentKey& operator=(const AccentKey&) = delete;

 private:
  Display* dpy_;
  int code_ = 0;
};

bool Noted(const TextWindow& w, const char* type) {
  for (const tagTNotifyUI& m : w.notifications)
    if (m.sType == type) return true;
  return false;
}

// Opens the window at its place with the controls of a skin.
bool Open(TextWindow& w, const char* title, const char* skin) {
  if (w.Create(nullptr, title, WS_POPUP | WS_VISIBLE, 0, kX, kY, kW, kH) == nullptr) return false;
  CDialogBuilder builder;
  CControlUI* root = builder.Create(skin, nullptr, nullptr, &w.pm);
  if (root == nullptr || !w.pm.AttachDialog(root)) return false;
  w.ShowWindow(true, true);
  return true;
}

// Another program takes the X clipboard with a UTF-8 text (serving it once) and Ctrl+V is pressed.
bool PasteFromAnotherProgram(const char* utf8) {
  testsupport::TempDir dir;
  const std::string file = dir.Write("clip.txt", utf8);
  return RunProgram({"xclip", "-selection", "clipboard", "-loops", "1", "-i", file}) == 0 && Xdo({"key", "ctrl+v"});
}

TEST(UiTextInputE2E, TypingPastingAndChoosingWithRealInput) {
  if (!plat::UseX11IfReachable()) GTEST_SKIP() << "no X display";
  AccentKey accent;
  TextWindow w;
  ASSERT_TRUE(
      Open(w, "Text input",
           "<Window size=\"360,240\"><VerticalLayout bkcolor=\"#FFFFFFFF\" inset=\"10,10,10,10\" childpadding=\"10\">"
           "<Button name=\"first\" height=\"24\" text=\"first\" />"
           "<Edit name=\"edit\" height=\"28\" bkcolor=\"#FFEEEEEE\" />"
           "<Combo name=\"combo\" height=\"26\" bkcolor=\"#FFDDDDDD\">"
           "<ListLabelElement text=\"zero\" height=\"22\" /><ListLabelElement text=\"one\" height=\"22\" />"
           "<ListLabelElement text=\"two\" height=\"22\" /></Combo><Control /></VerticalLayout></Window>"));
  auto* edit = static_cast<CEditUI*>(w.pm.FindControl("edit")->GetInterface("Edit"));
  auto* combo = static_cast<CComboUI*>(w.pm.FindControl("combo")->GetInterface("Combo"));
  ASSERT_TRUE(PumpUntil([&] { return combo->GetHeight() > 0; }));

  // Typed text, an accented letter included (the tools take UTF-8), is copied back into the edit box.
  const RECT rcEdit = edit->GetPos();
  ASSERT_TRUE(Xdo({"mousemove", "--sync", X(rcEdit.left + 20), Y((rcEdit.top + rcEdit.bottom) / 2), "click", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return ::GetFocus() != nullptr && ::GetFocus() != w.GetHWND(); }));
  ASSERT_TRUE(Xdo({"type", "--delay", "20", "ab \xC3\xA9"}));
  ASSERT_TRUE(PumpUntil([&] { return edit->GetText() == "ab \xE9"; })) << edit->GetText().GetData();

  // A paste from the X clipboard that another program holds (served once, then it leaves).
  ASSERT_TRUE(PasteFromAnotherProgram(" coll\xC3\xA9"));
  ASSERT_TRUE(PumpUntil([&] { return edit->GetText() == "ab \xE9 coll\xE9"; })) << edit->GetText().GetData();
  ASSERT_TRUE(Xdo({"key", "Return"}));
  ASSERT_TRUE(PumpUntil([&] { return Noted(w, "return"); }));

  // A choice in the drop list.
  const RECT rcCombo = combo->GetPos();
  ASSERT_TRUE(Xdo({"mousemove", "--sync", X(rcCombo.left + 20), Y((rcCombo.top + rcCombo.bottom) / 2), "click", "1"}));
  HWND popup = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (popup = ::FindWindowA("ComboWnd", nullptr)) != nullptr; }));
  ASSERT_TRUE(PumpUntil([&] { return combo->GetItemAt(2)->GetHeight() > 0; }));
  RECT rcPopup;
  ::GetWindowRect(popup, &rcPopup);
  const RECT rcItem = combo->GetItemAt(2)->GetPos();
  ASSERT_TRUE(Xdo({"mousemove", "--sync", std::to_string(rcPopup.left + rcItem.left + 10),
                   std::to_string(rcPopup.top + (rcItem.top + rcItem.bottom) / 2), "click", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return combo->GetCurSel() == 2 && ::FindWindowA("ComboWnd", nullptr) == nullptr; }));
  EXPECT_STREQ(combo->GetText(), "two");

  // Escape in the open list keeps the earlier choice.
  ASSERT_TRUE(Xdo({"mousemove", "--sync", X(rcCombo.left + 20), Y((rcCombo.top + rcCombo.bottom) / 2), "click", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return ::FindWindowA("ComboWnd", nullptr) != nullptr; }));
  ASSERT_TRUE(Xdo({"key", "Escape"}));
  ASSERT_TRUE(PumpUntil([&] { return ::FindWindowA("ComboWnd", nullptr) == nullptr; }));
  EXPECT_EQ(combo->GetCurSel(), 2);
  EXPECT_STREQ(combo->GetText(), "two");
}

TEST(UiTextInputE2E, TypingAndPastingIntoARichEditWithRealInput) {
  if (!plat::UseX11IfReachable()) GTEST_SKIP() << "no X display";
  AccentKey accent;
  TextWindow w;
  ASSERT_TRUE(
      Open(w, "Rich text input",
           "<Window size=\"360,240\"><VerticalLayout bkcolor=\"#FFFFFFFF\" inset=\"10,10,10,10\" childpadding=\"10\">"
           "<Button name=\"first\" height=\"24\" text=\"first\" />"
           "<RichEdit name=\"rich\" height=\"120\" bkcolor=\"#FFEEEEEE\" vscrollbar=\"true\" />"
           "<Control /></VerticalLayout></Window>"));
  auto* rich = static_cast<CRichEditUI*>(w.pm.FindControl("rich")->GetInterface("RichEdit"));
  ASSERT_TRUE(PumpUntil([&] { return rich->GetHeight() > 0; }));

  // A click gives the rich edit the focus; typed text (an accented letter included), Enter and a paste from
  // another program's clipboard reach its text services.
  const RECT rc = rich->GetPos();
  ASSERT_TRUE(Xdo({"mousemove", "--sync", X(rc.left + 20), Y(rc.top + 10), "click", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return rich->IsFocused(); }));
  ASSERT_TRUE(Xdo({"type", "--delay", "20", "ab \xC3\xA9"}));
  ASSERT_TRUE(PumpUntil([&] { return rich->GetText() == "ab \xE9"; })) << rich->GetText().GetData();
  ASSERT_TRUE(Xdo({"key", "Return"}));
  ASSERT_TRUE(PumpUntil([&] { return rich->GetLineCount() == 2; }));
  ASSERT_TRUE(PasteFromAnotherProgram("coll\xC3\xA9 ici"));
  ASSERT_TRUE(PumpUntil([&] { return rich->GetText() == "ab \xE9\rcoll\xE9 ici"; })) << rich->GetText().GetData();
  EXPECT_STREQ(rich->GetLine(1, 100), "coll\xE9 ici");
}

}  // namespace text_input
