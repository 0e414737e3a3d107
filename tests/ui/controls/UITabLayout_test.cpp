/*
 * Checks the tab layout, which shows one page at a time. The selection starts at the first visible
 * page, and SelectItem shows only the chosen page, sending one "tabselect" per real change.
 * Inserts and removals shift the index so the same page stays selected where it can. A selected
 * page keeps its fixed size at the inset's top left, and a skin's selectedid picks the first page
 * shown.
 */
#include "ui/controls/containers/UITabLayout.h"

#include <gtest/gtest.h>

#include "ui/core/UIDlgBuilder.h"
#include "ui/core/support/UiTestTree.h"
#include "ui/controls/support/ControlsTestKit.h"

using namespace SkyvaneLib;
using uicontrols_test::Child;
using uicontrols_test::Str;

namespace {

// Which pages are visible, as "010".
std::string Shown(const CTabLayoutUI& tab) {
  std::string s;
  for (int i = 0; i < tab.GetCount(); i++) s += tab.GetItemAt(i)->IsVisible() ? '1' : '0';
  return s;
}

class TabLayoutTest : public uicore_test::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_NE(window_.Open(300, 200), nullptr);
  }
  // Counts every "tabselect" the window has collected so far and leaves the new and old indexes of
  // the last one in the out-parameters. The count runs over the whole test, so a later call
  // includes the earlier ones.
  int TabSelects(WPARAM* newIndex = nullptr, LPARAM* oldIndex = nullptr) const {
    int n = 0;
    for (const auto& msg : window_.notifications) {
      if (msg.sType != "tabselect") continue;
      n++;
      if (newIndex) *newIndex = msg.wParam;
      if (oldIndex) *oldIndex = msg.lParam;
    }
    return n;
  }
  uicore_test::TestWindow window_;
};

TEST_F(TabLayoutTest, TheFirstVisiblePageIsSelectedAndSelectingNotifiesOnce) {
  CTabLayoutUI tab;
  // Gives the tab the window's manager, whose collected notifications TabSelects reads.
  tab.SetManager(&window_.pm, nullptr, false);
  EXPECT_EQ(tab.GetCurSel(), -1);
  auto* hiddenFirst = new Child;
  hiddenFirst->SetVisible(false);
  tab.Add(hiddenFirst);
  EXPECT_EQ(tab.GetCurSel(), -1);  // a hidden page is not selected
  for (int i = 0; i < 3; i++) tab.Add(new Child);
  // The hidden page at 0 is passed over, so index 1, the first visible one added, becomes the
  // selection and the later pages stay hidden.
  EXPECT_EQ(tab.GetCurSel(), 1);
  EXPECT_EQ(Shown(tab), "0100");

  EXPECT_TRUE(tab.SelectItem(3));
  EXPECT_EQ(Shown(tab), "0001");
  WPARAM now = 0;
  LPARAM before = 0;
  EXPECT_EQ(TabSelects(&now, &before), 1);
  EXPECT_EQ(now, 3u);
  EXPECT_EQ(before, 1);
  EXPECT_TRUE(tab.SelectItem(3));  // already there: nothing sent
  EXPECT_EQ(TabSelects(), 1);
  // Indexes past the end or below zero are refused and leave page 3 selected.
  EXPECT_FALSE(tab.SelectItem(4));
  EXPECT_FALSE(tab.SelectItem(-1));
  EXPECT_EQ(tab.GetCurSel(), 3);
}

TEST(TabLayoutPagesTest, InsertionsAndRemovalsKeepTheSelectedPage) {
  struct Case {
    const char* what;
    int select;  // before the change
    int change;  // >= 0: remove that page; -1 - n: insert a page at n
    int sel;
    const char* shown;
  };
  const Case cases[] = {
      {"removing the selected page selects the first", 1, 1, 0, "10"},
      {"removing a page before the selection", 2, 0, 1, "01"},
      {"removing a page after it", 0, 2, 0, "10"},
      {"inserting at the selection keeps the page and the newcomer's visibility", 1, -1 - 1, 2, "0110"},
      {"inserting after it hides the newcomer", 1, -1 - 3, 1, "0100"},
  };
  for (const Case& c : cases) {
    // A removal by control and by index alike.
    for (bool byIndex : {false, true}) {
      // Inserts have one form only, so the by-index pass runs for removals only.
      if (byIndex && c.change < 0) continue;
      SCOPED_TRACE(testing::Message() << c.what << (byIndex ? " (by index)" : ""));
      CTabLayoutUI tab;
      for (int i = 0; i < 3; i++) tab.Add(new Child);
      tab.SelectItem(c.select);
      // E.g. change -2 decodes to -1 - (-2) = 1, an insert at index 1, which pushes the selected
      // page from 1 to 2.
      if (c.change < 0)
        EXPECT_TRUE(tab.AddAt(new Child, -1 - c.change));
      else if (byIndex)
        EXPECT_TRUE(static_cast<IContainerUI&>(tab).RemoveAt(c.change));
      else
        EXPECT_TRUE(tab.Remove(tab.GetItemAt(c.change)));
      EXPECT_EQ(tab.GetCurSel(), c.sel);
      EXPECT_EQ(Shown(tab), c.shown);
    }
  }
  CTabLayoutUI single;
  single.Add(new Child);
  EXPECT_TRUE(single.Remove(single.GetItemAt(0)));
  EXPECT_EQ(single.GetCurSel(), -1);
  EXPECT_FALSE(single.Remove(nullptr));
  Child stranger;
  // 5 is past the end of the one-page tab, so AddAt refuses the control; Remove then finds it is
  // not a page.
  EXPECT_FALSE(single.AddAt(&stranger, 5));
  EXPECT_FALSE(single.Remove(&stranger));
}

TEST(TabLayoutPagesTest, RemovingAllLeavesNoSelection) {
  CTabLayoutUI tab;
  for (int i = 0; i < 3; i++) tab.Add(new Child);
  tab.SelectItem(2);
  // Index 3 is one past the last page, so nothing is removed and the selection stays on 2.
  EXPECT_FALSE(tab.RemoveAt(3));
  EXPECT_EQ(tab.GetCurSel(), 2);
  tab.RemoveAll();
  EXPECT_EQ(tab.GetCurSel(), -1);
  EXPECT_EQ(tab.GetCount(), 0);
}

TEST(TabLayoutPagesTest, TheSelectedPageKeepsItsSizeAtTheTopLeft) {
  CTabLayoutUI tab;
  tab.SetInset(RECT{5, 5, 5, 5});
  auto* page = new Child;
  page->SetFixedWidth(100);
  page->SetPadding(RECT{2, 3, 0, 0});
  tab.Add(page);
  tab.Add(new Child);
  tab.SetPos(RECT{0, 0, 300, 200});
  // Inset 5 plus padding 2,3 puts the page at 7,8. Its fixed width 100 gives right 107, and with
  // no fixed height it runs to the inset's bottom, 200 - 5 = 195.
  EXPECT_EQ(Str(page->GetPos()), "7,8,107,195");
  tab.SelectItem(1);
  tab.SetPos(RECT{0, 0, 300, 200});
  EXPECT_EQ(Str(tab.GetItemAt(1)->GetPos()), "5,5,295,195");
}

TEST_F(TabLayoutTest, SelectedIdOfASkinChoosesAmongItsPages) {
  CDialogBuilder builder;
  CControlUI* root = builder.Create(
      "<Window><TabLayout selectedid=\"1\"><Control name=\"p0\" /><Control name=\"p1\" /><Control name=\"p2\" />"
      "</TabLayout></Window>",
      nullptr, nullptr, &window_.pm);
  ASSERT_NE(root, nullptr);
  auto* tab = static_cast<CTabLayoutUI*>(root->GetInterface("TabLayout"));
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->GetCurSel(), 1);
  EXPECT_EQ(Shown(*tab), "010");
  ASSERT_TRUE(window_.pm.AttachDialog(root));
  EXPECT_TRUE(window_.pm.FindControl("p1")->IsVisible());
}

}  // namespace
