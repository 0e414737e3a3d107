// The rich edit control and its text host: defaults and skin attributes, the host's property bits, extent and
// twips, the scroll bar the text services show and hide, Enter withheld as "return", EN_CHANGE as "RichChange",
// the text limit, the wheel with and without Ctrl, Tab kept while want-Tab is on, and the checked forms of
// GetTextRange, GetLine, SetFont, PosFromChar and a second DoInit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plat/gdi_testing.h"
#include "plat/user.h"
#include "ui/controls/richedit/UIRichEdit.h"
#include "ui/controls/richedit/UITxtWinHost.h"
#include "ui/controls/scrollbar/UIScrollBar.h"
#include "ui/controls/support/SkinWindow.h"

namespace {

using namespace SkyvaneLib;

// Reaches the control's host.
class ProbeRichEdit : public CRichEditUI {
 public:
  // Exposes the protected host pointer so tests can call the text-host methods directly.
  CTxtWinHost* Host() const { return m_pTwh; }
};

class RichEditTest : public uicontrols_test::SkinWindowTest {
 protected:
  // A window with a button first (it takes the first focus) and a layout the rich edit joins.
  ProbeRichEdit* Attach(std::vector<std::pair<const char*, const char*>> attrs = {}, int height = 100) {
    if (Build("<Window><VerticalLayout name=\"root\"><Button name=\"first\" height=\"20\" /></VerticalLayout>"
              "</Window>",
              300, 200) == nullptr)
      return nullptr;
    auto* re = new ProbeRichEdit;
    re->SetName("re");
    re->SetFixedHeight(height);
    // As the builder does: the manager first (scroll bars need it), then the attributes, then the parent.
    re->SetManager(&window_.pm, nullptr, false);
    for (const auto& a : attrs) re->SetAttribute(a.first, a.second);
    auto* root = static_cast<CContainerUI*>(window_.pm.FindControl("root")->GetInterface("Container"));
    // Only after Add do the tests read the host. The pump lets layout and paint settle before
    // positions are read.
    if (!root->Add(re)) return nullptr;
    plat::testing::PumpPending();
    return re;
  }
  void Type(const char* text) {
    // Each byte goes in as a key-down carrying that character, then a key-up. The cast keeps bytes
    // above 127 from turning negative.
    for (const char* p = text; *p; p++) {
      plat::testing::InjectKey(0, true, static_cast<unsigned char>(*p));
      plat::testing::InjectKey(0, false);
    }
    plat::testing::PumpPending();
  }
  // When ctrl is set, Control is held down around the key so the control sees the combination.
  void CtrlKey(UINT vk, bool ctrl) {
    if (ctrl) plat::testing::InjectKey(VK_CONTROL, true);
    plat::testing::InjectKey(vk, true);
    plat::testing::InjectKey(vk, false);
    if (ctrl) plat::testing::InjectKey(VK_CONTROL, false);
    plat::testing::PumpPending();
  }
  int Count(const std::vector<std::string>& notes, const std::string& note) {
    int n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const auto& s : notes) n += s == note;
    return n;
  }
};

TEST_F(RichEditTest, DefaultsInterfacesAndNothingWithoutAHost) {
  CRichEditUI re;
  EXPECT_EQ(re.GetLimitText(), 32767);
  EXPECT_EQ(re.GetWinStyle(), ES_MULTILINE);
  EXPECT_TRUE(re.IsRich());
  EXPECT_TRUE(re.IsWantTab() && re.IsWantReturn() && re.IsWantCtrlReturn());
  EXPECT_EQ(re.GetFont(), -1);
  EXPECT_EQ(re.GetTextColor(), 0u);
  EXPECT_STREQ(re.GetClass(), "RichEditUI");
  EXPECT_EQ(re.GetInterface("RichEdit"), &re);
  EXPECT_EQ(re.GetInterface("Control"), static_cast<CControlUI*>(&re));
  // Asked for Container, the control answers with itself.
  EXPECT_EQ(re.GetInterface("Container"), static_cast<CControlUI*>(&re));
  EXPECT_EQ(re.GetInterface("IContainer"), static_cast<IContainerUI*>(&re));
  EXPECT_EQ(re.GetInterface("Edit"), nullptr);
  EXPECT_EQ(re.GetInterface("WantTab"), &re);
  re.SetWantTab(false);
  // The WantTab interface is answered only while want-tab is on.
  EXPECT_EQ(re.GetInterface("WantTab"), nullptr);
  EXPECT_EQ(re.GetControlFlags(), static_cast<UINT>(UIFLAG_TABSTOP | UIFLAG_SETCURSOR));
  re.SetEnabled(false);
  // Tab-stop and set-cursor are both dropped when the control is disabled.
  EXPECT_EQ(re.GetControlFlags(), 0u);
  // Before DoInit: no text services, so no answers.
  re.SetText("kept");
  EXPECT_EQ(re.GetLineCount(), 0);
  EXPECT_STREQ(re.GetText(), "");
  // With no text services, messages come back as S_FALSE and the undo calls fail or return 0.
  EXPECT_EQ(re.TxSendMessage(EM_GETLINECOUNT, 0, 0, nullptr), S_FALSE);
  EXPECT_FALSE(re.Undo());
  EXPECT_EQ(re.SetUndoLimit(5), 0u);
}

TEST_F(RichEditTest, SkinAttributesSetTheHostStyleAndTheFlags) {
  struct Case {
    const char* name;
    const char* value;
    LONG style;
  };
  // Each case starts from the default ES_MULTILINE. Only lower-case "true" and "false" count, so
  // "True" and "no" change nothing. A scroll bar also brings ES_DISABLENOSCROLL. multiline false
  // clears the only default bit. "center right" ends as ES_RIGHT alone.
  const Case cases[] = {
      {"vscrollbar", "true", ES_MULTILINE | WS_VSCROLL | ES_DISABLENOSCROLL},
      {"vscrollbar", "True", ES_MULTILINE},
      {"hscrollbar", "true", ES_MULTILINE | WS_HSCROLL | ES_DISABLENOSCROLL},
      {"autovscroll", "true", ES_MULTILINE | ES_AUTOVSCROLL},
      {"autohscroll", "true", ES_MULTILINE | ES_AUTOHSCROLL},
      {"multiline", "false", 0},
      {"multiline", "no", ES_MULTILINE},
      {"readonly", "true", ES_MULTILINE | ES_READONLY},
      {"numberonly", "true", ES_MULTILINE | ES_NUMBER},
      {"password", "true", ES_MULTILINE | ES_PASSWORD},
      {"align", "center", ES_MULTILINE | ES_CENTER},
      {"align", "right", ES_MULTILINE | ES_RIGHT},
      {"align", "center right", ES_MULTILINE | ES_RIGHT},
  };
  for (const Case& c : cases) {
    CRichEditUI re;
    re.SetAttribute(c.name, c.value);
    EXPECT_EQ(re.GetWinStyle(), c.style) << c.name << "=" << c.value;
  }
  CRichEditUI re;
  re.SetAttribute("readonly", "true");
  EXPECT_TRUE(re.IsReadOnly());
  // Leading space and tab are skipped before the #-prefixed colour.
  re.SetAttribute("textcolor", " \t#FF102030");
  EXPECT_EQ(re.GetTextColor(), 0xFF102030u);
  re.SetAttribute("font", "2");
  EXPECT_EQ(re.GetFont(), 2);
  re.SetAttribute("wantctrlreturn", "false");
  re.SetAttribute("rich", "false");
  EXPECT_FALSE(re.IsWantCtrlReturn());
  EXPECT_FALSE(re.IsRich());
}

TEST_F(RichEditTest, TheHostAnswersItsPropertyBitsFromStyleAndFlags) {
  // These are the bits of a multiline rich control with no other style.
  const DWORD kDefault = TXTBIT_RICHTEXT | TXTBIT_MULTILINE | TXTBIT_HIDESELECTION | TXTBIT_WORDWRAP;
  struct Case {
    LONG style;
    bool rich;
    DWORD bits;
  };
  // ES_AUTOVSCROLL maps to no bit. ES_NOHIDESEL removes hide-selection. Horizontal auto-scroll or
  // a horizontal bar removes word wrap. Style 0 without rich leaves only hide-selection and word
  // wrap.
  const Case cases[] = {
      {ES_MULTILINE, true, kDefault},
      {ES_MULTILINE | ES_AUTOVSCROLL, true, kDefault},
      {ES_MULTILINE | ES_PASSWORD, true, kDefault | TXTBIT_USEPASSWORD},
      {ES_MULTILINE | ES_READONLY, true, kDefault | TXTBIT_READONLY},
      {ES_MULTILINE | ES_NOHIDESEL, true, kDefault & ~TXTBIT_HIDESELECTION},
      {ES_MULTILINE | ES_AUTOHSCROLL, true, kDefault & ~TXTBIT_WORDWRAP},
      {ES_MULTILINE | WS_HSCROLL, true, kDefault & ~TXTBIT_WORDWRAP},
      {0, false, TXTBIT_HIDESELECTION | TXTBIT_WORDWRAP},
  };
  ASSERT_NE(Build("<Window><VerticalLayout name=\"root\" /></Window>"), nullptr);
  auto* root = static_cast<CContainerUI*>(window_.pm.FindControl("root")->GetInterface("Container"));
  for (const Case& c : cases) {
    auto* re = new ProbeRichEdit;
    // Style and rich are set before Add, and the host is queried only after it.
    re->SetWinStyle(c.style);
    re->SetRich(c.rich);
    ASSERT_TRUE(root->Add(re));
    ASSERT_NE(re->Host(), nullptr);
    DWORD bits = 0;
    // The all-ones mask asks for every property bit.
    re->Host()->TxGetPropertyBits(0xFFFFFFFF, &bits);
    EXPECT_EQ(bits, c.bits) << std::hex << c.style;
    TXTBACKSTYLE back = TXTBACK_OPAQUE;
    re->Host()->TxGetBackStyle(&back);
    // The starting value is opaque, so reading transparent proves the host wrote it.
    EXPECT_EQ(back, TXTBACK_TRANSPARENT);
    // The control is removed so the next case starts from a fresh one.
    root->Remove(re);
  }
  auto* re = new ProbeRichEdit;
  // The manager is set before the scroll-bar attribute, in the same order Attach uses.
  re->SetManager(&window_.pm, nullptr, false);
  re->SetAttribute("vscrollbar", "true");
  ASSERT_TRUE(root->Add(re));
  EXPECT_NE(re->GetVerticalScrollBar(), nullptr);
  DWORD bars = 0;
  re->Host()->TxGetScrollBars(&bars);
  // The host reports only the scroll bits of the style, without ES_MULTILINE.
  EXPECT_EQ(bars, static_cast<DWORD>(WS_VSCROLL | ES_DISABLENOSCROLL));
  void* out = nullptr;
  // Only ITextHost is answered; a failed query also sets out to null.
  EXPECT_EQ(re->Host()->QueryInterface(IID_ITextServices, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(re->Host()->QueryInterface(IID_ITextHost, &out), S_OK);
  EXPECT_EQ(out, static_cast<ITextHost*>(re->Host()));
  // Under COM rules a successful QueryInterface adds a reference, and this Release gives it back.
  re->Host()->Release();
}

TEST_F(RichEditTest, ExtentIsInHimetricAndCharacterHeightsInTwips) {
  ProbeRichEdit* re = Attach();
  ASSERT_NE(re, nullptr);
  const RECT rc{0, 0, 254, 100};
  re->Host()->SetClientRect(&rc);
  // Himetric is 2540 per inch at 96 dots per inch. 254 * 2540 / 96 = 6720.4 gives 6720, and 100 *
  // 2540 / 96 = 2645.8 gives 2646, so the extent is rounded.
  EXPECT_EQ(re->Host()->GetExtent().cx, 6720);
  EXPECT_EQ(re->Host()->GetExtent().cy, 2646);
  window_.pm.AddFont("Liberation Sans", 12, false, false, false);  // 9 points at 96 dots per inch
  window_.pm.AddFont("Liberation Sans", 12, true, false, false);
  re->SetFont(1);
  // Font index 1 is the bold font added second. At 20 twips per point, 9 points is 180.
  EXPECT_EQ(re->Host()->GetCharFormat().yHeight, 180);
  EXPECT_TRUE(re->Host()->GetCharFormat().dwEffects & CFE_BOLD);
  re->SetFont(0);
  EXPECT_FALSE(re->Host()->GetCharFormat().dwEffects & CFE_BOLD);
  re->SetTextColor(0xFF102030);
  // The colour loses its alpha and its bytes are reversed into COLORREF order, so 0xFF102030
  // becomes 0x302010.
  EXPECT_EQ(re->Host()->GetCharFormat().crTextColor, 0x302010u);
}

TEST_F(RichEditTest, TheHostShowsAndHidesTheScrollBarByTheRangeLeft) {
  ProbeRichEdit* re = Attach({{"vscrollbar", "true"}});
  ASSERT_NE(re, nullptr);
  CScrollBarUI* bar = re->GetVerticalScrollBar();
  ASSERT_NE(bar, nullptr);
  RECT rc{0, 0, 100, 200};
  re->Host()->SetClientRect(&rc);
  // With 200 pixels of client height, a range of 0-300 leaves 100 to scroll, so the bar shows with
  // range 100.
  re->Host()->TxSetScrollRange(SB_VERT, 0, 300, TRUE);
  EXPECT_TRUE(bar->IsVisible());
  EXPECT_EQ(bar->GetScrollRange(), 100);
  // A position past the range is clamped to 100.
  re->Host()->TxSetScrollPos(SB_VERT, 500, TRUE);
  EXPECT_EQ(bar->GetScrollPos(), 100);
  rc.bottom = 300;
  re->Host()->SetClientRect(&rc);
  re->Host()->TxSetScrollRange(SB_VERT, 0, 300, TRUE);
  // At 300 pixels the whole range fits, so the bar hides.
  EXPECT_FALSE(bar->IsVisible());

  // Text taller than the control shows the bar through the text services.
  std::string text;
  for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\n";
  re->SetText(text.c_str());
  plat::testing::PumpPending();
  EXPECT_TRUE(bar->IsVisible());
  EXPECT_GT(bar->GetScrollRange(), 0);
  // Forty lines that each end in a newline leave an empty 41st line.
  EXPECT_EQ(re->GetLineCount(), 41);
}

TEST_F(RichEditTest, EnterIsWithheldAsReturnByTheWantFlags) {
  struct Case {
    bool wantReturn, wantCtrlReturn, ctrl, reaches;
  };
  // Enter reaches the text only when want-return is on and, with Ctrl down, want-Ctrl-return is on
  // as well. Otherwise no line is added and exactly one "return" note is sent.
  const Case cases[] = {
      {true, true, false, true},    {true, true, true, true},   {true, false, false, true},
      {true, false, true, false},   {false, true, false, false}, {false, true, true, false},
      {false, false, false, false}, {false, false, true, false},
  };
  ProbeRichEdit* re = Attach();
  ASSERT_NE(re, nullptr);
  re->SetFocus();
  for (const Case& c : cases) {
    re->SetWantReturn(c.wantReturn);
    re->SetWantCtrlReturn(c.wantCtrlReturn);
    const int lines = re->GetLineCount();
    // Notes is called first so that each case counts only its own notes.
    Notes();
    CtrlKey(VK_RETURN, c.ctrl);
    const std::vector<std::string> notes = Notes();
    const std::string where = std::to_string(c.wantReturn) + std::to_string(c.wantCtrlReturn) + std::to_string(c.ctrl);
    EXPECT_EQ(re->GetLineCount(), lines + (c.reaches ? 1 : 0)) << where;
    EXPECT_EQ(Count(notes, "re:return"), c.reaches ? 0 : 1) << where;
  }
}

TEST_F(RichEditTest, EachChangeOfTheTextServicesSendsRichChange) {
  ProbeRichEdit* re = Attach();
  ASSERT_NE(re, nullptr);
  re->SetFocus();
  Notes();
  Type("a");
  // Each typed character sends one RichChange: one for "a", two for "bc".
  EXPECT_EQ(Notes(), std::vector<std::string>{"re:RichChange"});
  Type("bc");
  EXPECT_EQ(Count(Notes(), "re:RichChange"), 2);
  EXPECT_STREQ(re->GetText(), "abc");
  // Direct calls with EN_CHANGE and a null argument, or with EN_UPDATE, send no note.
  re->OnTxNotify(EN_CHANGE, nullptr);
  re->OnTxNotify(EN_UPDATE, re);
  EXPECT_TRUE(Notes().empty());
}

TEST_F(RichEditTest, TheTextLimitReachesTheTextServicesWithZeroAsTheDefault) {
  ProbeRichEdit* re = Attach();
  ASSERT_NE(re, nullptr);
  DWORD max = 0;
  re->SetLimitText(0);
  // A stored limit of 0 reaches the text services as 32767, while the getter still returns 0.
  re->Host()->TxGetMaxLength(&max);
  EXPECT_EQ(max, 32767u);
  EXPECT_EQ(re->GetLimitText(), 0);
  re->SetLimitText(3);
  re->SetFocus();
  Type("abcd");
  // With a limit of 3, the fourth key is dropped.
  EXPECT_STREQ(re->GetText(), "abc");

  // A limit of 0 set before the host exists is the same default once it does.
  auto* early = new ProbeRichEdit;
  // The limit is set before Add, so before the host is read.
  early->SetLimitText(0);
  ASSERT_TRUE(static_cast<CContainerUI*>(window_.pm.FindControl("root")->GetInterface("Container"))->Add(early));
  early->Host()->TxGetMaxLength(&max);
  EXPECT_EQ(max, 32767u);
}

TEST_F(RichEditTest, TheWheelScrollsThroughTheContainerAndCtrlWheelZooms) {
  ProbeRichEdit* re = Attach({{"vscrollbar", "true"}});
  ASSERT_NE(re, nullptr);
  std::string text;
  for (int i = 0; i < 40; ++i) text += "line\n";
  re->SetText(text.c_str());
  re->SetFocus();
  plat::testing::PumpPending();
  CScrollBarUI* bar = re->GetVerticalScrollBar();
  ASSERT_TRUE(bar->IsVisible());
  const RECT pos = re->GetPos();
  // A negative delta scrolls down through the container's bar. Character 0 then sits the scrolled
  // distance above the control's top.
  Wheel(-120, pos.left + 20, pos.top + 20);
  const int scrolled = bar->GetScrollPos();
  EXPECT_GT(scrolled, 0);
  EXPECT_EQ(re->GetCharPos(0).y, pos.top - scrolled);
  int num = 0, den = 0;
  ASSERT_TRUE(re->GetZoom(num, den));
  // Before any zoom, GetZoom succeeds with a numerator of 0.
  EXPECT_EQ(num, 0);

  plat::testing::InjectKey(VK_CONTROL, true);
  plat::testing::PumpPending();
  // With Control held, one wheel notch up zooms to 110 percent instead of scrolling.
  Wheel(120, pos.left + 20, pos.top + 20);
  plat::testing::InjectKey(VK_CONTROL, false);
  plat::testing::PumpPending();
  ASSERT_TRUE(re->GetZoom(num, den));
  EXPECT_EQ(num * 100 / den, 110);
  // 65/1 and -1/1 are refused; 2/1 is accepted and reads back unchanged.
  EXPECT_FALSE(re->SetZoom(65, 1));
  EXPECT_FALSE(re->SetZoom(-1, 1));
  EXPECT_TRUE(re->SetZoom(2, 1));
  ASSERT_TRUE(re->GetZoom(num, den));
  EXPECT_EQ(num, 2);
  EXPECT_EQ(den, 1);
}

TEST_F(RichEditTest, TabStaysWithARichEditThatWantsIt) {
  ProbeRichEdit* re = Attach();
  ASSERT_NE(re, nullptr);
  re->SetFocus();
  // The message loop offers the key to the paint manager before it is dispatched.
  MSG msg = {window_.GetHWND(), WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
  // While want-tab is on, TranslateMessage returns false, so the key goes on to the control and
  // inserts a tab.
  EXPECT_FALSE(CPaintManagerUI::TranslateMessage(&msg));
  Key(VK_TAB);
  EXPECT_EQ(window_.pm.GetFocus(), re);
  EXPECT_STREQ(re->GetText(), "\t");
  re->SetWantTab(false);
  // With want-tab off, the paint manager takes Tab and moves focus to the first button.
  EXPECT_TRUE(CPaintManagerUI::TranslateMessage(&msg));
  plat::testing::PumpPending();
  EXPECT_EQ(window_.pm.GetFocus(), window_.pm.FindControl("first"));
}

TEST_F(RichEditTest, AMouseDragSelectsAndEndsWhereverTheButtonIsReleased) {
  ProbeRichEdit* re = Attach();
  ASSERT_NE(re, nullptr);
  re->SetText("drag across this text");
  const RECT rc = re->GetPos();
  const int y = rc.top + 5;
  Press(rc.left + 1, y);
  EXPECT_EQ(window_.pm.GetFocus(), re);
  // The press both focuses the control and sets the host's captured flag.
  EXPECT_TRUE(re->Host()->GetFlags() & CTxtWinHost::kCaptured);
  Move(rc.left + 60, y);
  long start = -1, end = -1;
  re->GetSel(start, end);
  EXPECT_EQ(start, 0);
  // Dragging 60 pixels right selects from 0 to past the third character.
  EXPECT_GT(end, 3);
  // Released over another control: the text services still get the release.
  Release(rc.left + 5, 5);
  // A release anywhere clears both the host's flag and the manager's capture.
  EXPECT_FALSE(re->Host()->GetFlags() & CTxtWinHost::kCaptured);
  EXPECT_FALSE(window_.pm.IsCaptured());
  Move(rc.right - 5, y);
  long after = -1;
  re->GetSel(start, after);
  // A move after the release does not extend the selection.
  EXPECT_EQ(after, end);
}

TEST_F(RichEditTest, ReadsAreCheckedAndClampedAndASecondInitKeepsTheHost) {
  ProbeRichEdit* re = Attach({}, 150);
  ASSERT_NE(re, nullptr);
  std::string text;
  for (int i = 0; i < 40; ++i) text += "abcdefghi\n";
  re->SetText(text.c_str());
  // The arguments are start and end. An end before the start, or a negative start, gives an empty
  // string. An end past the 400 characters is cut, so 395 onward gives 5.
  EXPECT_STREQ(re->GetTextRange(5, 2), "");
  EXPECT_STREQ(re->GetTextRange(-1, 2), "");
  EXPECT_STREQ(re->GetTextRange(0, 3), "abc");
  EXPECT_EQ(re->GetTextRange(395, 100000).GetLength(), 5);
  EXPECT_STREQ(re->GetLine(1, 0), "");
  EXPECT_STREQ(re->GetLine(1, -4), "");
  EXPECT_STREQ(re->GetLine(1, 70000), "abcdefghi");
  EXPECT_STREQ(re->GetLine(1, 4), "abcd");
  EXPECT_STREQ(re->GetLine(99, 4), "");
  // An index past 255 is not cut to a byte.
  EXPECT_EQ(re->PosFromChar(300).y, re->GetCharPos(300).y);
  EXPECT_NE(re->PosFromChar(300).y, re->GetCharPos(300 & 0xFF).y);

  re->SetFont("A face name much longer than thirty-one characters", 12, true, false, false);
  CHARFORMAT2A cf = {};
  re->GetDefaultCharFormat(cf);
  // szFaceName holds 32 characters including the terminator, so the name is cut to 31.
  EXPECT_STREQ(cf.szFaceName, std::string("A face name much longer than thirty-one characters").substr(0, 31).c_str());
  EXPECT_TRUE(cf.dwEffects & CFE_BOLD);

  CTxtWinHost* host = re->Host();
  re->DoInit();
  // The second DoInit keeps the same host.
  EXPECT_EQ(re->Host(), host);
  re->SetText("");
  re->SetFocus();
  Type("z");
  EXPECT_STREQ(re->GetText(), "z");  // one filter: the key went in once
}

TEST_F(RichEditTest, APasswordStaysOffTheClipboardAndTheTextStillReadsBack) {
  ProbeRichEdit* re = Attach({{"password", "true"}});
  ASSERT_NE(re, nullptr);
  // The literal is split so the hex escape stops at E9 instead of absorbing the following c.
  re->SetText("s\xE9" "cret");
  plat::SetClipboardText(u"before");
  re->SetSelAll();
  re->Copy();
  re->Cut();
  std::u16string clip;
  ASSERT_TRUE(plat::GetClipboardText(clip));
  // In password mode Copy and Cut leave the clipboard untouched, and Cut removes no text.
  EXPECT_EQ(clip, u"before");
  EXPECT_STREQ(re->GetText(), "s\xE9" "cret");
  EXPECT_STREQ(re->GetSelText(), "s\xE9" "cret");
}

TEST_F(RichEditTest, TheBuilderMakesARichEditWithItsTextAndFormatsRoundTrip) {
  ASSERT_NE(Build("<Window><VerticalLayout><RichEdit name=\"re\" text=\"h\xE9llo\" rich=\"false\" /></VerticalLayout>"
                  "</Window>"),
            nullptr);
  auto* re = Find<CRichEditUI>("re", "RichEdit");
  ASSERT_NE(re, nullptr);
  EXPECT_STREQ(re->GetText(), "h\xE9llo");
  // The length is 5, one for each byte of the text.
  EXPECT_EQ(re->GetTextLength(), 5);
  // Text loaded from the skin is not marked as modified.
  EXPECT_FALSE(re->GetModify());
  re->SetSel(1, 3);
  // Selection 1-3 covers the second and third characters.
  EXPECT_STREQ(re->GetSelText(), "\xE9l");
  EXPECT_EQ(re->GetSelectionType(), SEL_TEXT | SEL_MULTICHAR);
  re->ReplaceSel("E", true);
  EXPECT_STREQ(re->GetText(), "hElo");
  EXPECT_TRUE(re->GetModify());
  // The replacement was made undoable, so Undo restores the original text.
  EXPECT_TRUE(re->Undo());
  EXPECT_STREQ(re->GetText(), "h\xE9llo");
  // Redo brings back "hElo", which the next check relies on.
  EXPECT_TRUE(re->Redo());
  re->AppendText("!");
  re->InsertText(0, ">");
  EXPECT_STREQ(re->GetText(), ">hElo!");
  PARAFORMAT2 pf = {};
  pf.dwMask = PFM_ALIGNMENT;
  pf.wAlignment = PFA_CENTER;
  // Only alignment is in the mask, and centre reads back.
  EXPECT_TRUE(re->SetParaFormat(pf));
  PARAFORMAT2 back = {};
  re->GetParaFormat(back);
  EXPECT_EQ(back.wAlignment, PFA_CENTER);
  CHARFORMAT2A cf = {};
  cf.dwMask = CFM_ITALIC;
  cf.dwEffects = CFE_ITALIC;
  EXPECT_TRUE(re->SetDefaultCharFormat(cf));
  EXPECT_TRUE(re->SetSelectionCharFormat(cf));  // plain text: one format for all
}

}  // namespace
