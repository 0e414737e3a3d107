// The list: rows and header through the container interface, selection and its repair, keys and the wheel,
// the body's row widths and horizontal bar, header items, columns and scrolling.
#include "ui/controls/list/UIList.h"

#include <gtest/gtest.h>

#include "ui/controls/list/UIListBody.h"
#include "ui/controls/list/UIListElement.h"
#include "ui/controls/list/UIListHeader.h"
#include "ui/controls/list/UIListHeaderItem.h"
#include "ui/controls/list/UIListLabelElement.h"
#include "ui/controls/scrollbar/UIScrollBar.h"
#include "ui/controls/support/SkinWindow.h"

using namespace SkyvaneLib;
using uicontrols_test::MakeEvent;
using uicontrols_test::Str;
using Seen = std::vector<std::string>;

namespace {

class ListTest : public uicontrols_test::SkinWindowTest {
 protected:
  // A list filling a 300 x 200 window, with n label rows named r0, r1, ...
  CListUI* BuildList(int n, const char* listAttributes = "") {
    // The attributes are pasted into the opening List tag, so any list attribute can be set for
    // one test.
    std::string skin = std::string("<Window><List name=\"list\" ") + listAttributes + ">";
    for (int i = 0; i < n; i++) skin += "<ListLabelElement name=\"r" + std::to_string(i) + "\" text=\"row\" />";
    skin += "</List></Window>";
    if (Build(skin.c_str()) == nullptr) return nullptr;
    Notes();
    return Find<CListUI>("list", "List");
  }
  // A row is reached through its "ListItem" interface, which carries the index and selected state
  // that the list keeps up to date.
  IListItemUI* Row(CListUI* list, int i) {
    return static_cast<IListItemUI*>(list->GetItemAt(i)->GetInterface("ListItem"));
  }
  // Each row's index as the row knows it, in body order.
  std::string Indexes(CListUI* list) {
    std::string s;
    // The digits are joined with no separator, so the string stays readable only while a list has
    // fewer than ten rows.
    for (int i = 0; i < list->GetCount(); i++) s += std::to_string(Row(list, i)->GetIndex());
    return s;
  }
};

TEST_F(ListTest, ANewListHasAnEmptyHeaderAndBody) {
  CListUI list;
  // The qualified CContainerUI calls see the list's own two children, header then body. The list's
  // own GetCount and GetItemAt count only the rows in the body.
  ASSERT_EQ(list.CContainerUI::GetCount(), 2);
  EXPECT_EQ(list.CContainerUI::GetItemAt(0), list.GetHeader());
  EXPECT_EQ(list.CContainerUI::GetItemAt(1), list.GetList());
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetCurSel(), -1);
  EXPECT_EQ(list.GetExpandedItem(), -1);
  EXPECT_EQ(list.GetListInfo()->nColumns, 0);
  EXPECT_EQ(list.GetControlFlags(), static_cast<UINT>(UIFLAG_TABSTOP));
  EXPECT_EQ(list.GetInterface("IList"), static_cast<IListUI*>(&list));
  EXPECT_EQ(list.GetInterface("IListOwner"), static_cast<IListOwnerUI*>(&list));
  EXPECT_NE(list.GetInterface("VerticalLayout"), nullptr);
  EXPECT_STREQ(list.GetList()->GetClass(), "VerticalLayoutUI");
}

TEST_F(ListTest, HeadersReplaceTheEmptyDefaultOneAndCountUpTo32Columns) {
  CListUI list;
  auto* first = new CListHeaderUI;
  // The default header has no items, so a new header takes its place and the list keeps exactly
  // two children.
  ASSERT_TRUE(list.Add(first));
  EXPECT_EQ(list.GetHeader(), first);
  EXPECT_EQ(list.CContainerUI::GetCount(), 2);  // the default header is gone
  // Header items added to the list go into the header. All 40 are kept there, but the column count
  // stops at 32.
  for (int i = 0; i < 40; i++) ASSERT_TRUE(list.Add(new CListHeaderItemUI));
  EXPECT_EQ(first->GetCount(), 40);
  EXPECT_EQ(list.GetListInfo()->nColumns, 32);
  auto* second = new CListHeaderUI;
  ASSERT_TRUE(list.Add(second));  // the first one has items: it stays the header
  EXPECT_EQ(list.GetHeader(), first);
  // The second header is placed in front of the first at child position 0, and GetItemIndex
  // reports that container position.
  EXPECT_EQ(list.CContainerUI::GetItemAt(0), second);
  EXPECT_EQ(list.GetItemIndex(second), 0);
  EXPECT_FALSE(list.Remove(first));  // the header in use cannot be taken out
  EXPECT_TRUE(list.Remove(second));
  // For a header item, GetItemIndex gives its position inside the header, here 3.
  EXPECT_EQ(list.GetItemIndex(first->GetItemAt(3)), 3);
}

TEST_F(ListTest, InsertsAndRemovalsRenumberRowsAndMoveTheSelection) {
  CListUI* list = BuildList(6);
  ASSERT_TRUE(list->SelectItem(3));
  // A selection is announced with wParam as the new index, 3, and lParam as the previous one, -1
  // for none.
  EXPECT_EQ(Notes(), (Seen{"list:itemselect"}));
  EXPECT_EQ(LastNote().wParam, 3u);
  EXPECT_EQ(LastNote().lParam, -1);

  auto* added = new CListLabelElementUI;
  // Inserting at the top renumbers every row and shifts the selection from 3 to 4. Removing row 1
  // shifts it back to 3, and neither change sends a notification.
  ASSERT_TRUE(list->AddAt(added, 0));
  EXPECT_EQ(list->GetCurSel(), 4);
  EXPECT_EQ(Indexes(list), "0123456");
  ASSERT_TRUE(list->RemoveAt(1));
  EXPECT_EQ(list->GetCurSel(), 3);
  EXPECT_EQ(Indexes(list), "012345");
  EXPECT_TRUE(Notes().empty());
  // An index past the last row fails and changes nothing.
  EXPECT_FALSE(list->RemoveAt(17));

  // Moving a row keeps the selection on its row.
  CControlUI* selected = list->GetItemAt(3);
  // The selected row moves from position 3 to 5, the selection follows it, and the indexes are
  // renumbered so they still run 0 to 5.
  ASSERT_TRUE(list->SetItemIndex(selected, 5));
  EXPECT_EQ(list->GetCurSel(), 5);
  EXPECT_EQ(Indexes(list), "012345");
  ASSERT_TRUE(list->SetItemIndex(selected, 3));
  EXPECT_EQ(list->GetCurSel(), 3);
}

TEST_F(ListTest, RemovingTheSelectedRowSelectsANeighbourWithoutAPreviousSelection) {
  struct Case {
    const char* what;
    std::vector<int> disabled;  // of the seven rows before the removal
    int expected;
  };
  // Row 3 selected and removed: the row that took its index, else the nearest one before it, else the first
  // selectable one from the top.
  const Case cases[] = {{"the row that took its index", {}, 3},
                        {"the nearest one before it", {4}, 2},
                        {"none before: the first from the top", {0, 1, 2, 4}, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CListUI* list = BuildList(7);
    ASSERT_TRUE(list->SelectItem(3));
    for (int i : c.disabled) list->GetItemAt(i)->SetEnabled(false);
    Notes();
    // Example of the last case: rows 0, 1, 2 and 4 are disabled. After the removal old row 4 sits
    // at index 3, still disabled, and nothing before it is enabled. The search from the top
    // therefore reaches old row 5, now at index 4.
    ASSERT_TRUE(list->RemoveAt(3));
    EXPECT_EQ(list->GetCurSel(), c.expected);
    EXPECT_EQ(Notes(), (Seen{"list:itemselect"}));
    // The replacement is announced as a fresh selection: lParam is -1, because the removed row's
    // selection was let go first.
    EXPECT_EQ(LastNote().lParam, -1);
  }
}

TEST_F(ListTest, SelectionNeedsAnEnabledRowNotAVisibleOne) {
  CListUI* list = BuildList(4);
  ASSERT_TRUE(list->SelectItem(0));
  list->GetItemAt(2)->SetEnabled(false);
  EXPECT_FALSE(list->SelectItem(2));
  EXPECT_EQ(list->GetCurSel(), -1);  // the old row is already let go
  EXPECT_FALSE(Row(list, 0)->IsSelected());
  EXPECT_FALSE(list->SelectItem(9));
  Notes();
  // A hidden but enabled row can be selected.
  list->GetItemAt(3)->SetVisible(false);
  EXPECT_TRUE(list->SelectItem(3));
  EXPECT_TRUE(Row(list, 3)->IsSelected());
  EXPECT_EQ(Notes(), (Seen{"list:itemselect"}));
  EXPECT_TRUE(list->SelectItem(3));  // already selected: nothing more
  EXPECT_TRUE(Notes().empty());
  // Selecting -1 clears the selection without sending a notification.
  EXPECT_FALSE(list->SelectItem(-1));
  EXPECT_EQ(list->GetCurSel(), -1);
  EXPECT_TRUE(Notes().empty());
}

TEST_F(ListTest, KeysMoveTheSelectionOverDisabledRows) {
  struct Case {
    const char* what;
    int start;
    UINT key;
    int expected;
    bool notifies;
  };
  // Rows 1, 3 and 5 of six are disabled.
  const Case cases[] = {{"down skips a disabled row", 0, VK_DOWN, 2, true},
                        {"up skips a disabled row", 4, VK_UP, 2, true},
                        {"down past the last selectable row clears", 4, VK_DOWN, -1, false},
                        {"end on a disabled last row clears", 2, VK_END, -1, false},
                        {"home finds row 0", 4, VK_HOME, 0, true},
                        {"up from the first row stays there", 0, VK_UP, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CListUI* list = BuildList(6);
    for (int i : {1, 3, 5}) list->GetItemAt(i)->SetEnabled(false);
    ASSERT_TRUE(list->SelectItem(c.start));
    list->SetFocus();
    Notes();
    Key(c.key);
    EXPECT_EQ(list->GetCurSel(), c.expected);
    EXPECT_EQ(Notes().size(), c.notifies ? 1u : 0u);
  }
}

TEST_F(ListTest, TheWheelScrollsOrWithScrollSelectMovesTheSelection) {
  CListUI* list = BuildList(40, "vscrollbar=\"true\"");
  const int line = FontHeight() + 8;
  // One wheel notch down (-120) scrolls exactly one row height, the font line plus 8, and leaves
  // the selection alone.
  Wheel(-120, 50, 50);
  EXPECT_EQ(list->GetScrollPos().cy, line);
  EXPECT_EQ(list->GetCurSel(), -1);
  Wheel(120, 50, 50);
  EXPECT_EQ(list->GetScrollPos().cy, 0);

  list->SetScrollSelect(true);
  ASSERT_TRUE(list->SelectItem(0));
  // The number of whole rows the body shows. Stepping three notches past them forces scrolling so
  // that the selected row stays in view.
  const int rows = list->GetList()->GetHeight() / line;
  for (int i = 0; i < rows + 3; i++) Wheel(-120, 50, 50);
  // With scroll-select each notch moves the selection one row down from row 0, so it ends at index
  // rows + 3.
  EXPECT_EQ(list->GetCurSel(), rows + 3);
  // The selected row was scrolled into view.
  const RECT rcRow = list->GetItemAt(rows + 3)->GetPos();
  EXPECT_LE(rcRow.bottom, list->GetList()->GetPos().bottom);
  EXPECT_GE(rcRow.top, list->GetList()->GetPos().top);
}

TEST_F(ListTest, EnsureVisibleLeavesARowEndingAtTheBandsBottom) {
  CListUI* list = BuildList(40, "vscrollbar=\"true\" header=\"hidden\"");
  const int line = FontHeight() + 8;
  ASSERT_TRUE(list->SelectItem(0));
  const int bottom = list->GetList()->GetPos().bottom;
  // Scroll so that a row ends exactly at the bottom.
  list->SetScrollPos(SIZE{0, line * 40 - (bottom - list->GetList()->GetPos().top) - line * 10});
  int exact = -1;
  for (int i = 0; i < 40; i++)
    if (list->GetItemAt(i)->GetPos().bottom == bottom) exact = i;
  ASSERT_GE(exact, 0);
  const SIZE before = list->GetScrollPos();
  list->EnsureVisible(exact);
  // A row ending exactly at the body's bottom counts as visible, so the scroll does not move.
  EXPECT_EQ(list->GetScrollPos().cy, before.cy);
  list->EnsureVisible(exact + 1);
  // The row just below needs exactly one row height more, and row 0 then brings the scroll back to
  // 0.
  EXPECT_EQ(list->GetScrollPos().cy, before.cy + line);
  list->EnsureVisible(0);
  EXPECT_EQ(list->GetScrollPos().cy, 0);
}

// Rows that estimate a fixed width, as label rows measuring their text would.
TEST_F(ListTest, RowsAreAsWideAsTheWidestRowAndTheBarTakesTheRest) {
  Build("<Window><HorizontalLayout><List name=\"list\" width=\"100\" header=\"hidden\" hscrollbar=\"true\" />"
        "<Control /></HorizontalLayout></Window>");
  auto* list = Find<CListUI>("list", "List");
  // The rows are 50, 120 and 80 wide. Every row is laid out at the widest, 120, and the 100-wide
  // list gets a bar with range 120 - 100 = 20.
  for (int w : {50, 120, 80}) {
    auto* row = new CControlUI;
    row->SetFixedWidth(w);
    row->SetFixedHeight(20);
    list->Add(row);
  }
  plat::testing::PumpPending();
  for (int i = 0; i < 3; i++) EXPECT_EQ(list->GetItemAt(i)->GetWidth(), 120) << i;
  CScrollBarUI* bar = list->GetHorizontalScrollBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->IsVisible());
  EXPECT_EQ(bar->GetScrollRange(), 20);
  // The rows shrink to fit: the bar goes away.
  static_cast<CControlUI*>(list->GetItemAt(1))->SetFixedWidth(90);
  plat::testing::PumpPending();
  EXPECT_FALSE(bar->IsVisible());
  EXPECT_EQ(list->GetItemAt(0)->GetWidth(), 100);
}

TEST_F(ListTest, AHeaderWithItemsGivesEveryRowItsWidthAndTheColumns) {
  Build("<Window><HorizontalLayout><List name=\"list\" width=\"150\" hscrollbar=\"true\"><ListHeader>"
        "<ListHeaderItem name=\"h0\" width=\"60\" /><ListHeaderItem width=\"60\" /><ListHeaderItem width=\"60\" />"
        "</ListHeader><ListTextElement name=\"r0\" /><ListTextElement /></List><Control /></HorizontalLayout>"
        "</Window>");
  auto* list = Find<CListUI>("list", "List");
  EXPECT_EQ(list->GetListInfo()->nColumns, 3);
  // Three 60-wide header items make every row 180 wide. The 150-wide list leaves a horizontal
  // range of 180 - 150 = 30.
  EXPECT_EQ(list->GetItemAt(0)->GetWidth(), 180);
  EXPECT_EQ(list->GetHorizontalScrollBar()->GetScrollRange(), 30);
  // Str writes left, top, right, bottom, so the prefix checks that the second column starts at x
  // 60, top 0, with its right edge beginning with 12 (120).
  EXPECT_EQ(Str(list->GetListInfo()->rcColumn[1]).substr(0, 7), "60,0,12");

  // Scrolling across moves the header items and the columns; scrolling down does not.
  const RECT before = list->GetListInfo()->rcColumn[2];
  // A horizontal scroll of 30 moves each column rectangle and each header item 30 to the left, so
  // h0 starts at -30.
  list->SetScrollPos(SIZE{30, 0});
  const RECT after = list->GetListInfo()->rcColumn[2];
  EXPECT_EQ(after.left, before.left - 30);
  EXPECT_EQ(after.right, before.right - 30);
  EXPECT_EQ(window_.pm.FindControl("h0")->GetPos().left, -30);
  // Only the vertical part changes here, and the columns stay where the horizontal scroll put
  // them.
  list->SetScrollPos(SIZE{30, 10});
  EXPECT_EQ(list->GetListInfo()->rcColumn[2].left, after.left);
  // A new layout keeps them where the scroll put them.
  window_.pm.NeedUpdate();
  list->NeedUpdate();
  plat::testing::PumpPending();
  EXPECT_EQ(list->GetListInfo()->rcColumn[2].left, after.left);
}

TEST_F(ListTest, AHiddenHeaderStillGivesTheColumns) {
  Build("<Window><List name=\"list\" header=\"hidden\"><ListHeader><ListHeaderItem width=\"70\" />"
        "<ListHeaderItem width=\"50\" /></ListHeader><ListTextElement name=\"r0\" /></List></Window>");
  auto* list = Find<CListUI>("list", "List");
  EXPECT_EQ(list->GetListInfo()->nColumns, 2);
  // The column widths still come from the hidden items: 70 for the first, then 70 to 120 for the
  // second.
  EXPECT_EQ(list->GetListInfo()->rcColumn[1].left, 70);
  EXPECT_EQ(list->GetListInfo()->rcColumn[1].right, 120);
  EXPECT_EQ(list->GetItemAt(0)->GetPos().top, 0);  // the header takes no room
  EXPECT_FALSE(list->GetHeader()->GetItemAt(0)->IsVisible());
}

TEST_F(ListTest, HeaderHeightComesFromItsItemsOrTheFont) {
  struct Case {
    const char* items;
    int extra;  // over the font height; -1: the fixed value below
    int fixed;
  };
  const Case cases[] = {{"<ListHeaderItem height=\"20\" /><ListHeaderItem height=\"28\" />", -1, 28},
                        {"<ListHeaderItem height=\"10\" />", 6, 0},
                        {"<ListHeaderItem />", 14, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items);
    const std::string skin = std::string("<Window><List name=\"list\"><ListHeader>") + c.items +
                             "</ListHeader></List></Window>";
    Build(skin.c_str());
    auto* list = Find<CListUI>("list", "List");
    // A negative extra picks the fixed height; otherwise the header is expected to be the font
    // height plus that extra.
    EXPECT_EQ(list->GetHeader()->GetHeight(), c.extra < 0 ? c.fixed : FontHeight() + c.extra);
  }
}

TEST_F(ListTest, DraggingAHeaderItemsBandResizesItsColumnDownTo17) {
  Build("<Window><List name=\"list\"><ListHeader><ListHeaderItem name=\"h0\" width=\"100\" />"
        "<ListHeaderItem name=\"h1\" width=\"60\" sepwidth=\"-4\" /></ListHeader></List></Window>");
  auto* list = Find<CListUI>("list", "List");
  auto* h0 = static_cast<CListHeaderItemUI*>(window_.pm.FindControl("h0")->GetInterface("ListHeaderItem"));
  Notes();
  // h0 is 100 wide and its drag band starts at x 96, inside its right edge.
  EXPECT_EQ(Str(h0->GetThumbRect()).substr(0, 6), "96,0,1");
  const int y = 5;
  // One pixel left of the band: a click on the header.
  Click(95, y);
  EXPECT_EQ(Notes(), (Seen{"h0:headerclick"}));
  // Drag the band from x 98 to 40: the column follows.
  Press(98, y);
  Move(40, y);
  // The width follows the drag distance: 100 + (40 - 98) = 42, and the column rectangle matches it
  // after the next layout.
  EXPECT_EQ(h0->GetFixedWidth(), 42);
  plat::testing::PumpPending();
  EXPECT_EQ(list->GetListInfo()->rcColumn[0].right, 42);
  // 17 wide is accepted, 16 (the minimum) is not; the column follows again from where it stopped.
  Move(15, y);
  EXPECT_EQ(h0->GetFixedWidth(), 17);
  // 14 would give 17 - 1 = 16, which is refused, so the width stays 17.
  Move(14, y);
  EXPECT_EQ(h0->GetFixedWidth(), 17);
  // The drag counts from x 15, the last accepted position, not from 14: 17 + (25 - 15) = 27.
  Move(25, y);
  EXPECT_EQ(h0->GetFixedWidth(), 27);
  Release(25, y);
  // A drag that resizes sends no headerclick, even after the release.
  EXPECT_TRUE(Notes().empty());

  // A band at the left edge: dragging it right narrows the column.
  auto* h1 = window_.pm.FindControl("h1");
  const int left = h1->GetPos().left;
  // h1's negative sepwidth puts its band at its left edge, so a move 10 to the right takes 10 off
  // its 60.
  Press(left + 1, y);
  Move(left + 11, y);
  Release(left + 11, y);
  EXPECT_EQ(h1->GetFixedWidth(), 50);
}

TEST_F(ListTest, ExpandingTheFrameworksOwnRowsDoesNothing) {
  CListUI* list = BuildList(3);
  // Label rows cannot be expanded: expanding fails and no row counts as expanded, while collapsing
  // reports success.
  EXPECT_FALSE(list->ExpandItem(1, true));
  EXPECT_EQ(list->GetExpandedItem(), -1);
  EXPECT_TRUE(list->ExpandItem(1, false));
}

TEST_F(ListTest, AttributesSetTheSharedRowLook) {
  CListUI list;
  list.SetAttribute("itemalign", "center");
  // Each itemalign value replaces the horizontal alignment and keeps DT_VCENTER, so "right" drops
  // the DT_CENTER set by "center".
  EXPECT_EQ(list.GetListInfo()->uTextStyle, static_cast<UINT>(DT_VCENTER | DT_CENTER));
  list.SetAttribute("itemalign", "right");
  EXPECT_EQ(list.GetListInfo()->uTextStyle, static_cast<UINT>(DT_VCENTER | DT_RIGHT));
  list.SetAttribute("itemendellipsis", "true");
  EXPECT_NE(list.GetListInfo()->uTextStyle & DT_END_ELLIPSIS, 0u);
  list.SetAttribute("itemselectedbkcolor", "#FF112233");
  EXPECT_EQ(list.GetSelectedItemBkColor(), 0xFF112233u);
  list.SetAttribute("itemtextpadding", "1,2,3,4");
  EXPECT_EQ(Str(list.GetItemTextPadding()), "1,2,3,4");
  list.SetAttribute("itemshowhtml", "true");
  EXPECT_TRUE(list.IsItemShowHtml());
  list.SetAttribute("header", "hidden");
  EXPECT_FALSE(list.GetHeader()->IsVisible());
  list.SetAttribute("header", "shown");
  EXPECT_TRUE(list.GetHeader()->IsVisible());
  list.SetAttribute("childpadding", "3");
  // childpadding set on the list goes to the body that holds the rows.
  EXPECT_EQ(list.GetList()->GetChildPadding(), 3);
  // These shared colours were never set on this list, so the values read here are the defaults a
  // new list has.
  EXPECT_EQ(list.GetListInfo()->dwSelectedTextColor, 0xFF000000u);
  EXPECT_EQ(list.GetListInfo()->dwHotBkColor, 0xFFE9F5FFu);
  EXPECT_EQ(list.GetListInfo()->dwDisabledTextColor, 0xFFCCCCCCu);
}

}  // namespace
