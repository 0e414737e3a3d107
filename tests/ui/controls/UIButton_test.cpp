// Buttons and options under real input: presses and releases, toggles, keys, state images, option groups.
#include "ui/controls/button/UIButton.h"

#include <gtest/gtest.h>

#include "support/Images.h"
#include "support/SkinFolder.h"
#include "support/Surface.h"
#include "ui/controls/button/UIOption.h"
#include "ui/controls/containers/UIContainer.h"
#include "ui/controls/support/SkinWindow.h"

using namespace SkyvaneLib;
using uicontrols_test::MakeEvent;
using uicontrols_test::Recording;
using Seen = std::vector<std::string>;

namespace {

class ButtonTest : public uicontrols_test::SkinWindowTest {
 protected:
  // Buttons and options 30 high, one under the other from y = 0.
  void BuildColumn(const char* rows) {
    // The defaults give every Button and Option a height of 30, so row n spans y = 30n to 30n +
    // 30.
    const std::string skin = std::string("<Window><Default name=\"Button\" value=\"height=&quot;30&quot;\" />"
                                         "<Default name=\"Option\" value=\"height=&quot;30&quot;\" /><VerticalLayout>") +
                             rows + "<Control /></VerticalLayout></Window>";
    ASSERT_NE(Build(skin.c_str()), nullptr);
    // Reading the notes drains them, so each test starts with none.
    Notes();
  }
};

TEST_F(ButtonTest, AClickNeedsThePressAndTheReleaseOnTheButton) {
  BuildColumn("<Button name=\"b\" />");
  // The point 50,15 lies inside row 0, button b.
  Click(50, 15);
  EXPECT_EQ(Notes(), (Seen{"b:click"}));

  // Released outside: cancelled.
  Press(50, 15);
  // Moving off while held drops the pushed look, and a release outside sends no click.
  Move(50, 100);
  Release(50, 100);
  EXPECT_TRUE(Notes().empty());
  auto* b = Find<CButtonUI>("b", "Button");
  EXPECT_FALSE(b->IsPushed());

  // Out and back in before the release: clicked.
  Press(50, 15);
  Move(50, 100);
  EXPECT_FALSE(b->IsPushed());
  // Coming back in restores the pushed look, and the release there clicks.
  Move(60, 10);
  EXPECT_TRUE(b->IsPushed());
  Release(60, 10);
  EXPECT_EQ(Notes(), (Seen{"b:click"}));
  EXPECT_FALSE(b->IsPushed());
}

TEST_F(ButtonTest, ADoubleClickActsAsASecondPress) {
  BuildColumn("<Button name=\"b\" />");
  auto* b = Find<CButtonUI>("b", "Button");
  // A double click stands in for the second button-down, so two down-up pairs give two clicks.
  for (int type : {UIEVENT_BUTTONDOWN, UIEVENT_BUTTONUP, UIEVENT_DBLCLICK, UIEVENT_BUTTONUP}) {
    tagTEventUI e = MakeEvent(type, b, POINT{10, 10});
    b->DoEvent(e);
  }
  EXPECT_EQ(Notes(), (Seen{"b:click", "b:click"}));
}

TEST_F(ButtonTest, AThreeStateButtonKeepsItsPushedStateBetweenClicks) {
  BuildColumn("<Button name=\"t\" threestate=\"true\" />");
  auto* t = Find<CButtonUI>("t", "Button");
  // Each click flips the pushed state: on, off, on.
  const bool expected[] = {true, false, true};
  for (bool pushed : expected) {
    Click(20, 10);
    EXPECT_EQ(t->IsPushed(), pushed);
  }
  EXPECT_EQ(Notes(), (Seen{"t:click", "t:click", "t:click"}));
  // Moving out while held does not change a toggle's state.
  Press(20, 10);
  Move(20, 150);
  EXPECT_FALSE(t->IsPushed());
  Release(20, 150);
  EXPECT_FALSE(t->IsPushed());
  EXPECT_TRUE(Notes().empty());
}

TEST_F(ButtonTest, SpaceAndEnterClickAtKeyDownWithoutChangingTheState) {
  BuildColumn("<Button name=\"b\" />");
  auto* b = Find<CButtonUI>("b", "Button");
  // Space and Enter each click at key down and leave the pushed state alone; the 'A' below does
  // nothing.
  for (char key : {static_cast<char>(VK_SPACE), static_cast<char>(VK_RETURN)}) {
    tagTEventUI down = MakeEvent(UIEVENT_KEYDOWN, b, POINT{0, 0}, 0, key);
    b->DoEvent(down);
    EXPECT_FALSE(b->IsPushed());
  }
  tagTEventUI other = MakeEvent(UIEVENT_KEYDOWN, b, POINT{0, 0}, 0, 'A');
  b->DoEvent(other);
  EXPECT_EQ(Notes(), (Seen{"b:click", "b:click"}));

  // Through the window: the focused button takes the key.
  b->SetFocus();
  // Key goes through the window to the focused control.
  Key(VK_SPACE);
  EXPECT_EQ(Notes(), (Seen{"b:click"}));
}

TEST_F(ButtonTest, ADisabledButtonIsOnlyATabStopAndIgnoresTheMouse) {
  BuildColumn("<Button name=\"b\" enabled=\"false\" />");
  auto* b = Find<CButtonUI>("b", "Button");
  // A disabled button keeps only the tab stop flag; enabling it adds UIFLAG_SETCURSOR.
  EXPECT_EQ(b->GetControlFlags(), static_cast<UINT>(UIFLAG_TABSTOP));
  Move(20, 10);
  Click(20, 10);
  EXPECT_TRUE(Notes().empty());
  // Activate refuses while the button is disabled.
  EXPECT_FALSE(b->Activate());
  b->SetEnabled(true);
  EXPECT_EQ(b->GetControlFlags(), static_cast<UINT>(UIFLAG_TABSTOP | UIFLAG_SETCURSOR));
}

TEST_F(ButtonTest, RightClicksAndMouseEventsOfAMouselessButton) {
  BuildColumn("<Button name=\"plain\" /><Button name=\"menu\" menu=\"true\" />");
  auto* plain = Find<CButtonUI>("plain", "Button");
  auto* menu = Find<CButtonUI>("menu", "Button");
  // With menu="true", the context menu event sends a menu notice carrying the event's wParam of 7.
  tagTEventUI e = MakeEvent(UIEVENT_CONTEXTMENU, menu, POINT{5, 35}, 7, 0);
  menu->DoEvent(e);
  EXPECT_EQ(Notes(), (Seen{"menu:menu"}));
  EXPECT_EQ(LastNote().wParam, 7u);

  // The recording parent shows which events the child passes up.
  Recording<CContainerUI> parent;
  auto* child = new CButtonUI;
  parent.Add(child);
  // A null manager ties the child to its parent only.
  child->SetManager(nullptr, &parent, false);
  tagTEventUI rightClick = MakeEvent(UIEVENT_CONTEXTMENU, child);
  child->DoEvent(rightClick);
  EXPECT_EQ(parent.Calls(), "");  // the event ends at the button without "menu"
  child->SetMouseEnabled(false);
  tagTEventUI down = MakeEvent(UIEVENT_BUTTONDOWN, child);
  child->DoEvent(down);
  // A mouseless button passes the button-down up, and the parent records one event call.
  EXPECT_EQ(parent.Calls(), "event13");
  (void)plain;
}

TEST_F(ButtonTest, AStateImageThatFailsIsDroppedOnceAndTheNormalImageStandsIn) {
  testsupport::SkinFolder skin;
  skin.Write("red.png", testsupport::PngBytes(testsupport::Rgba(4, 4, 0xFF0000FF)));
  BuildColumn("<Button name=\"b\" normalimage=\"file='red.png'\" pushedimage=\"file='missing.png'\" />");
  auto* b = Find<CButtonUI>("b", "Button");
  // Pressing tries the pushed image; it fails to load, the attribute is cleared, and the red
  // normal image is drawn instead.
  Press(20, 10);
  EXPECT_STREQ(b->GetPushedImage(), "");
  EXPECT_EQ(Pixel(20, 10), 0xFF0000u);
  Release(20, 10);
  EXPECT_STREQ(b->GetNormalImage(), "file='red.png'");
}

TEST_F(ButtonTest, TextColourFollowsTheState) {
  BuildColumn("<Button name=\"b\" bkcolor=\"#FFFFFFFF\" text=\"HHHHHHHHHHHH\" textcolor=\"#FF000000\" "
              "hottextcolor=\"#FF00FF00\" pushedtextcolor=\"#FFFF0000\" />");
  // Counts pixels of one colour in the first row, 0,0,300,30.
  auto countOf = [&](uint32_t rgb) { return CountPixels(RECT{0, 0, 300, 30}, rgb); };
  EXPECT_GT(countOf(0x000000), 0);
  Move(150, 15);
  EXPECT_GT(countOf(0x00FF00), 0);
  // While hot, the normal text colour is replaced entirely.
  EXPECT_EQ(countOf(0x000000), 0);
  Press(150, 15);
  EXPECT_GT(countOf(0xFF0000), 0);
  Release(150, 15);
}

class OptionTest : public ButtonTest {};

TEST_F(OptionTest, AGroupKeepsOneSelectedOptionAndReportsTheNewOneOnce) {
  BuildColumn("<Option name=\"a\" group=\"g\" selected=\"true\" /><Option name=\"b\" group=\"g\" />"
              "<Option name=\"c\" group=\"g\" />");
  auto* a = Find<COptionUI>("a", "Option");
  auto* b = Find<COptionUI>("b", "Option");
  Click(20, 45);
  // Clicking row 1 selects b, unselects a, and reports selectchanged only for b.
  EXPECT_EQ(Notes(), (Seen{"b:click", "b:selectchanged"}));
  EXPECT_FALSE(a->IsSelected());
  EXPECT_TRUE(b->IsSelected());
  Click(20, 45);  // the selected option of a group stays selected
  EXPECT_EQ(Notes(), (Seen{"b:click"}));
  EXPECT_TRUE(b->IsSelected());
  // Selecting an option that is already selected sends nothing.
  b->Selected(true);
  EXPECT_TRUE(Notes().empty());
  b->Selected(false);  // leaves the group without a selection, silently
  EXPECT_TRUE(Notes().empty());
  // Unselecting does not take b out of the group, which still counts three.
  EXPECT_EQ(window_.pm.GetOptionGroup("g")->GetSize(), 3);
}

TEST_F(OptionTest, AnOptionWithoutAGroupToggles) {
  BuildColumn("<Option name=\"o\" />");
  auto* o = Find<COptionUI>("o", "Option");
  const bool expected[] = {true, false};
  for (bool selected : expected) {
    Click(20, 10);
    EXPECT_EQ(o->IsSelected(), selected);
    EXPECT_EQ(Notes(), (Seen{"o:click", "o:selectchanged"}));
  }
}

TEST_F(OptionTest, GroupsEmptiedByMovesOrDeletionsAreDeleted) {
  BuildColumn("<Option name=\"a\" group=\"g\" /><Option name=\"b\" group=\"g\" />");
  auto* a = Find<COptionUI>("a", "Option");
  auto* b = Find<COptionUI>("b", "Option");
  // Moving a into h leaves g with b alone.
  a->SetGroup("h");
  EXPECT_EQ(window_.pm.GetOptionGroup("g")->GetSize(), 1);
  EXPECT_EQ(window_.pm.GetOptionGroup("h")->GetAt(0), a);
  // A null group takes a out of h, and h, now empty, is deleted.
  a->SetGroup(nullptr);
  EXPECT_EQ(window_.pm.GetOptionGroup("h"), nullptr);
  EXPECT_STREQ(a->GetGroup(), "");
  // An empty string also means no group, so g empties and goes.
  b->SetGroup("");
  EXPECT_EQ(window_.pm.GetOptionGroup("g"), nullptr);
  a->SetGroup("k");
  // Deleting the last member deletes the group.
  auto* box = static_cast<CContainerUI*>(a->GetParent()->GetInterface("Container"));
  // Delayed destroy is off, so Remove deletes a at once.
  box->SetDelayedDestroy(false);
  ASSERT_TRUE(box->Remove(a));
  EXPECT_EQ(window_.pm.GetOptionGroup("k"), nullptr);
}

TEST_F(OptionTest, AnOptionDeletedBeforeItsTreeIsAttachedLeavesItsGroup) {
  ASSERT_NE(window_.Open(), nullptr);
  CContainerUI holder;
  CDialogBuilder builder;
  // The builder takes the manager away from each control once its attributes are applied.
  ASSERT_NE(builder.Create("<Window><Option name=\"lost\" group=\"g\" /></Window>", nullptr, nullptr, &window_.pm,
                           &holder),
            nullptr);
  ASSERT_NE(window_.pm.GetOptionGroup("g"), nullptr);
  holder.RemoveAll();  // no manager: deleted at once
  // Deleting the only member deleted the group too.
  EXPECT_EQ(window_.pm.GetOptionGroup("g"), nullptr);
}

TEST_F(OptionTest, SelectedInASkinNotifiesDuringTheBuildBeforeWindowInit) {
  ASSERT_NE(window_.Open(), nullptr);
  Build("<Window><VerticalLayout><Option name=\"a\" group=\"g\" selected=\"true\" />"
        "<Option name=\"b\" group=\"g\" selected=\"true\" /></VerticalLayout></Window>");
  // Each selected option notifies while the builder applies its attributes, before windowinit; b's
  // selection then unselects a.
  EXPECT_EQ(Notes(), (Seen{"a:selectchanged", "b:selectchanged", ":windowinit"}));
  EXPECT_FALSE(Find<COptionUI>("a", "Option")->IsSelected());
}

TEST_F(OptionTest, SelectedImageAndTextColourApplyOnlyWhileSelected) {
  testsupport::SkinFolder skin;
  skin.Write("green.png", testsupport::PngBytes(testsupport::Rgba(4, 4, 0x00FF00FF)));
  skin.Write("blue.png", testsupport::PngBytes(testsupport::Rgba(4, 4, 0x0000FFFF)));
  BuildColumn("<Option name=\"o\" normalimage=\"file='blue.png'\" selectedimage=\"file='green.png'\" "
              "foreimage=\"file='green.png' dest='0,0,2,2'\" />");
  auto* o = Find<COptionUI>("o", "Option");
  EXPECT_EQ(Pixel(20, 20), 0x0000FFu);
  EXPECT_EQ(Pixel(1, 1), 0x00FF00u);  // the fore image in every state
  o->Selected(true);
  o->SetEnabled(false);  // a disabled selected option stays selected and shows its selected image
  plat::testing::PumpPending();
  EXPECT_TRUE(o->IsSelected());
  EXPECT_EQ(Pixel(20, 20), 0x00FF00u);
  // With no selectedtextcolor attribute, the getter returns the manager's default font colour.
  EXPECT_EQ(o->GetSelectedTextColor(), window_.pm.GetDefaultFontColor());
}

}  // namespace
