// Labels and text blocks: alignment words, preferred heights, colours, events, and the links of a text block.
#include "ui/controls/label/UILabel.h"

#include <gtest/gtest.h>

#include "support/Surface.h"
#include "ui/controls/containers/UIContainer.h"
#include "ui/controls/label/UIText.h"
#include "ui/controls/support/SkinWindow.h"

using namespace SkyvaneLib;
using uicontrols_test::MakeEvent;
using uicontrols_test::Recording;

namespace {

// Each case uses a new label, so the expected style is the default DT_VCENTER changed only by the
// words of that one value, applied in the order they are written.
TEST(LabelTest, AlignWordsChangeTheStyleOneAfterTheOther) {
  struct Case {
    const char* align;
    UINT style;
  };
  // The default style is DT_VCENTER; "top" and "bottom" also clear DT_RIGHT.
  const Case cases[] = {{"center", DT_CENTER | DT_VCENTER},
                        {"right bottom", DT_BOTTOM},
                        {"bottom right", DT_BOTTOM},
                        {"right", DT_RIGHT | DT_VCENTER},
                        {"left", DT_VCENTER},
                        {"top", 0},
                        {"bottom", DT_BOTTOM},
                        {"vcenter", DT_CENTER | DT_VCENTER},
                        {"center top", DT_CENTER},
                        {"middle", DT_VCENTER}};
  for (const Case& c : cases) {
    // SCOPED_TRACE puts the align value into any failure message, so it shows which of the ten
    // cases went wrong.
    SCOPED_TRACE(c.align);
    CLabelUI label;
    label.SetAttribute("align", c.align);
    EXPECT_EQ(label.GetTextStyle(), c.style);
  }
}

// A colour is read with or without a leading "#", and the flags added by attributes sit on top of
// the default DT_VCENTER.
TEST(LabelTest, AttributesReadColoursFontsPaddingAndFlags) {
  CLabelUI label;
  label.SetAttribute("textcolor", "#FF0000FF");
  EXPECT_EQ(label.GetTextColor(), 0xFF0000FFu);
  label.SetAttribute("textcolor", "FF0000FF");
  EXPECT_EQ(label.GetTextColor(), 0xFF0000FFu);
  label.SetAttribute("disabledtextcolor", "#80808080");
  EXPECT_EQ(label.GetDisabledTextColor(), 0x80808080u);
  label.SetAttribute("font", "3");
  EXPECT_EQ(label.GetFont(), 3);
  label.SetAttribute("textpadding", "1,2,3,4");
  EXPECT_EQ(uicontrols_test::Str(label.GetTextPadding()), "1,2,3,4");
  label.SetAttribute("endellipsis", "true");
  EXPECT_EQ(label.GetTextStyle(), static_cast<UINT>(DT_VCENTER | DT_END_ELLIPSIS));
  // Any value but the exact "true" clears the flag again, so "True" takes DT_END_ELLIPSIS away.
  label.SetAttribute("endellipsis", "True");
  EXPECT_EQ(label.GetTextStyle(), static_cast<UINT>(DT_VCENTER));
  label.SetAttribute("showhtml", "true");
  EXPECT_TRUE(label.IsShowHtml());
  EXPECT_STREQ(label.GetClass(), "LabelUI");
  EXPECT_EQ(label.GetInterface("Label"), &label);
  EXPECT_EQ(label.GetInterface("Button"), nullptr);
}

TEST(LabelTest, EnterAndLeaveStopAtTheLabelOtherEventsReachTheParent) {
  Recording<CContainerUI> parent;
  auto* label = new CLabelUI;
  parent.Add(label);
  // Sets the parent link that the label forwards events through, with no paint manager.
  label->SetManager(nullptr, &parent, false);
  for (int type : {UIEVENT_MOUSEENTER, UIEVENT_MOUSELEAVE, UIEVENT_SETFOCUS}) {
    tagTEventUI e = MakeEvent(type, label);
    label->DoEvent(e);
  }
  // The recording parent saw none of the three events: enter and leave stop at the label, and
  // set-focus only marks the label focused.
  EXPECT_EQ(parent.Calls(), "");
  EXPECT_TRUE(label->IsFocused());
  tagTEventUI wheel = MakeEvent(UIEVENT_SCROLLWHEEL, label);
  label->DoEvent(wheel);
  // The wheel is passed on, and the recording parent logs it under its own name for the event.
  EXPECT_EQ(parent.Calls(), "event19");
}

class LabelWindowTest : public uicontrols_test::SkinWindowTest {};

TEST_F(LabelWindowTest, PreferredHeightIsTheDefaultFontPlusAMargin) {
  Build("<Window><VerticalLayout><Label name=\"label\" /><Button name=\"button\" /><Progress name=\"bar\" />"
        "<Label name=\"fixed\" height=\"7\" /><Control /></VerticalLayout></Window>");
  // A label with no height asks for one font line plus 4 and a button for plus 8. A progress bar
  // asks for a flat 12, and an explicit height such as 7 overrides any estimate.
  EXPECT_EQ(window_.pm.FindControl("label")->GetHeight(), FontHeight() + 4);
  EXPECT_EQ(window_.pm.FindControl("button")->GetHeight(), FontHeight() + 8);
  EXPECT_EQ(window_.pm.FindControl("bar")->GetHeight(), 12);
  EXPECT_EQ(window_.pm.FindControl("fixed")->GetHeight(), 7);
}

TEST_F(LabelWindowTest, ColoursLeftAtZeroTakeTheWindowDefaultsAtTheFirstPaint) {
  Build("<Window defaultfontcolor=\"#FF102030\" disabledfontcolor=\"#FF405060\"><VerticalLayout>"
        "<Label name=\"label\" text=\"x\" enabled=\"false\" /></VerticalLayout></Window>");
  auto* label = Find<CLabelUI>("label", "Label");
  // The label sets neither colour, so both values read back here come from the window's
  // defaultfontcolor and disabledfontcolor.
  EXPECT_EQ(label->GetTextColor(), 0xFF102030u);
  EXPECT_EQ(label->GetDisabledTextColor(), 0xFF405060u);
}

TEST_F(LabelWindowTest, MarkedUpLabelStaysOnOneLine) {
  Build("<Window><VerticalLayout><Label name=\"label\" showhtml=\"true\" height=\"80\" align=\"top\" /></VerticalLayout>"
        "</Window>");
  auto* label = Find<CLabelUI>("label", "Label");
  const int line = FontHeight();
  testsupport::Surface one(300, 80), two(300, 80);
  label->SetText("HHHH");
  label->DoPaint(one.dc(), RECT{0, 0, 300, 80});
  label->SetText("HHHH\nHHHH");
  label->DoPaint(two.dc(), RECT{0, 0, 300, 80});
  // Changed gives the area whose pixels differ from white, which is the inked part of each paint.
  const RECT a = one.Changed(0xFFFFFF), b = two.Changed(0xFFFFFF);
  ASSERT_GT(a.bottom, a.top);
  // The line feed ends the text: nothing is drawn below the first line.
  EXPECT_LE(b.bottom - b.top, line);
  // The two texts end at the same bottom edge, so the part after the line feed added no second
  // line.
  EXPECT_EQ(b.bottom, a.bottom);
}

// A text block whose recorded link rectangles the test can read.
class LinkText : public CTextUI {
 public:
  // Exposes the protected link rectangles and link count that the text block keeps after painting.
  RECT Link(int i) const { return m_rcLinks[i]; }
  int Links() const { return m_nLinks; }
};

TEST_F(LabelWindowTest, TextLinksAreRecordedUpToEightAndClickedByIndex) {
  Build("<Window><VerticalLayout name=\"box\" /></Window>", 400, 200);
  auto* text = new LinkText;
  text->SetName("text");
  text->SetShowHtml(true);
  text->SetText("{a one}first{/a} and {a two}second{/a}");
  Find<CContainerUI>("box", "Container")->Add(text);
  plat::testing::PumpPending();
  ASSERT_EQ(text->Links(), 2);
  EXPECT_EQ(text->GetControlFlags(), static_cast<UINT>(UIFLAG_SETCURSOR));
  ASSERT_NE(text->GetLinkContent(1), nullptr);
  EXPECT_STREQ(*text->GetLinkContent(1), "two");
  EXPECT_EQ(text->GetLinkContent(2), nullptr);
  EXPECT_EQ(text->GetLinkContent(-1), nullptr);

  const RECT rc = text->Link(1);
  // Drops the notifications gathered so far, so the next call returns only what the click
  // produces.
  Notes();
  Click((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
  EXPECT_EQ(Notes(), (std::vector<std::string>{"text:link"}));
  // The link notification carries the link's index in wParam: 1 for the second link, "two".
  EXPECT_EQ(LastNote().wParam, 1u);
  Click(text->GetPos().right - 2, (rc.top + rc.bottom) / 2);  // past the links
  EXPECT_TRUE(Notes().empty());

  // Nine links: the ninth is drawn but neither recorded nor clickable.
  text->SetText("{a 1}a{/a} {a 2}b{/a} {a 3}c{/a} {a 4}d{/a} {a 5}e{/a} {a 6}f{/a} {a 7}g{/a} {a 8}h{/a} {a 9}i{/a}");
  plat::testing::PumpPending();
  EXPECT_EQ(text->Links(), 8);
  // Index 7 is the eighth and last recorded link, whose target is "8"; index 8 would be the ninth
  // and returns null.
  ASSERT_NE(text->GetLinkContent(7), nullptr);
  EXPECT_STREQ(*text->GetLinkContent(7), "8");
  EXPECT_EQ(text->GetLinkContent(8), nullptr);
}

TEST_F(LabelWindowTest, AWrappedLinkTakesTwoIndicesWithOneTarget) {
  Build("<Window><VerticalLayout name=\"box\" /></Window>");
  auto* text = new LinkText;
  text->SetShowHtml(true);
  // The fixed width of 60 is too narrow for the three words, so the link text wraps onto further
  // lines.
  text->SetFixedWidth(60);
  text->SetFixedHeight(100);
  text->SetText("{a wrapped}aaaa bbbb cccc{/a}");
  Find<CContainerUI>("box", "Container")->Add(text);
  plat::testing::PumpPending();
  // Each line the link covers gets its own rectangle and index, and every index points to the same
  // target.
  ASSERT_GE(text->Links(), 2);
  EXPECT_STREQ(*text->GetLinkContent(0), "wrapped");
  EXPECT_STREQ(*text->GetLinkContent(1), "wrapped");
  // The second rectangle lies on a lower line than the first.
  EXPECT_GT(text->Link(1).top, text->Link(0).top);
}

TEST_F(LabelWindowTest, PlainTextHasNoLinksAndARightClickStaysThere) {
  // Without showhtml the braces are plain text, so no link is recorded and the block asks for no
  // cursor flag.
  Build("<Window><VerticalLayout><Text name=\"text\" text=\"{a x}link{/a}\" /></VerticalLayout></Window>");
  auto* text = Find<CTextUI>("text", "Text");
  EXPECT_EQ(text->GetLinkContent(0), nullptr);
  EXPECT_EQ(text->GetControlFlags(), 0u);
  Recording<CContainerUI> parent;
  auto* orphan = new CTextUI;
  parent.Add(orphan);
  tagTEventUI menu = MakeEvent(UIEVENT_CONTEXTMENU, orphan);
  // The context-menu event is not passed to the parent: the recording container logs nothing.
  orphan->DoEvent(menu);
  EXPECT_EQ(parent.Calls(), "");
}

}  // namespace
