// List rows: clicks, activation, hiding, painting from the shared look, links of text rows, container rows and
// the events a derived list receives from them.
#include "ui/controls/list/UIListElement.h"

#include <gtest/gtest.h>

#include "support/Images.h"
#include "support/SkinFolder.h"
#include "ui/controls/button/UIButton.h"
#include "ui/controls/list/UIList.h"
#include "ui/controls/list/UIListContainerElement.h"
#include "ui/controls/list/UIListHeader.h"
#include "ui/controls/list/UIListHeaderItem.h"
#include "ui/controls/list/UIListTextElement.h"
#include "ui/controls/support/SkinWindow.h"

using namespace SkyvaneLib;
using uicontrols_test::MakeEvent;
using Seen = std::vector<std::string>;

namespace {

class ListRowTest : public uicontrols_test::SkinWindowTest {
 protected:
  CListUI* BuildRows(const char* rows, const char* listAttributes = "") {
    const std::string skin = std::string("<Window><List name=\"list\" header=\"hidden\" ") + listAttributes + ">" +
                             rows + "</List></Window>";
    if (Build(skin.c_str()) == nullptr) return nullptr;
    Notes();
    return Find<CListUI>("list", "List");
  }
  int RowHeight() { return FontHeight() + 8; }
};

TEST_F(ListRowTest, AClickReportsItemClickBeforeItemSelectAndOnlyOnce) {
  CListUI* list = BuildRows("<ListLabelElement name=\"a\" text=\"a\" /><ListLabelElement name=\"b\" text=\"b\" />");
  const int y = RowHeight() + 2;
  Click(20, y);
  EXPECT_EQ(Notes(), (Seen{"b:itemclick", "list:itemselect"}));
  Click(20, y);
  EXPECT_EQ(Notes(), (Seen{"b:itemclick"}));
  EXPECT_EQ(list->GetCurSel(), 1);
  // A right press selects too.
  RightClick(20, 2);
  EXPECT_EQ(Notes(), (Seen{"a:itemclick", "list:itemselect"}));
}

TEST_F(ListRowTest, ADoubleClickOrReturnActivatesTheRow) {
  CListUI* list = BuildRows("<ListLabelElement name=\"a\" text=\"a\" /><ListContainerElement name=\"c\" height=\"20\" />");
  CControlUI* a = list->GetItemAt(0);
  for (int type : {UIEVENT_BUTTONDOWN, UIEVENT_DBLCLICK}) {
    tagTEventUI e = MakeEvent(type, a, POINT{5, 5});
    a->Event(e);
  }
  EXPECT_EQ(Notes(), (Seen{"a:itemclick", "list:itemselect", "a:itemactivate"}));
  tagTEventUI ret = MakeEvent(UIEVENT_KEYDOWN, a, POINT{0, 0}, 0, VK_RETURN);
  a->Event(ret);
  EXPECT_EQ(Notes(), (Seen{"a:itemactivate"}));
  // Return on the list activates its selected row.
  list->SetFocus();
  Key(VK_RETURN);
  EXPECT_EQ(Notes(), (Seen{"a:itemactivate"}));
  CControlUI* c = list->GetItemAt(1);
  tagTEventUI dbl = MakeEvent(UIEVENT_DBLCLICK, c, POINT{5, 30});
  c->Event(dbl);
  EXPECT_EQ(Notes(), (Seen{"c:itemactivate"}));
  c->SetEnabled(false);
  c->Event(dbl);
  EXPECT_TRUE(Notes().empty());
}

TEST_F(ListRowTest, HidingTheSelectedRowClearsTheSelectionSilently) {
  CListUI* list = BuildRows("<ListLabelElement text=\"a\" /><ListLabelElement text=\"b\" selected=\"false\" />");
  // "selected" selects whatever its value.
  EXPECT_EQ(list->GetCurSel(), 1);
  list->GetItemAt(1)->SetVisible(false);
  EXPECT_EQ(list->GetCurSel(), -1);
  EXPECT_FALSE(static_cast<IListItemUI*>(list->GetItemAt(1)->GetInterface("ListItem"))->IsSelected());
  EXPECT_TRUE(Notes().empty());
}

TEST_F(ListRowTest, BackgroundsFollowIndexHotSelectedAndDisabledInThatOrder) {
  CListUI* list = BuildRows(
      "<ListLabelElement /><ListLabelElement /><ListLabelElement /><ListLabelElement /><ListLabelElement />",
      "bkcolor=\"#FF000000\" itembkcolor=\"#FF0000AA\" itemhotbkcolor=\"#FF00AA00\" itemselectedbkcolor=\"#FFAA0000\" "
      "itemdisabledbkcolor=\"#FF555555\"");
  list->SelectItem(2);
  list->GetItemAt(3)->SetEnabled(false);
  Move(20, RowHeight() * 1 + 2);  // hot odd row
  const uint32_t expected[] = {0x0000AA, 0x00AA00, 0xAA0000, 0x555555, 0x0000AA};
  for (int i = 0; i < 5; i++) EXPECT_EQ(Pixel(150, RowHeight() * i + 3), expected[i]) << i;
  Move(20, RowHeight() * 5 + 2);  // off the rows: odd rows get no colour of their own
  EXPECT_EQ(Pixel(150, RowHeight() * 1 + 3), 0x000000u);
}

TEST_F(ListRowTest, TheLineIsDrawnUnlessAStateImageEndsThePainting) {
  testsupport::SkinFolder skin;
  skin.Write("sel.png", testsupport::PngBytes(testsupport::Rgba(4, 4, 0xAA0000FF)));
  CListUI* list = BuildRows("<ListLabelElement /><ListLabelElement /><ListLabelElement />",
                            "bkcolor=\"#FFFFFFFF\" itemlinecolor=\"#FF00FF00\" itemselectedimage=\"file='sel.png'\"");
  list->SelectItem(1);
  plat::testing::PumpPending();
  const int h = RowHeight();
  EXPECT_EQ(Pixel(10, h - 1), 0x00FF00u);
  EXPECT_EQ(Pixel(10, h - 2), 0xFFFFFFu);
  EXPECT_EQ(Pixel(10, 2 * h - 1), 0xAA0000u);  // the selected row's image drew: no line
  EXPECT_EQ(Pixel(10, 3 * h - 1), 0x00FF00u);
  // A broken image is emptied in the shared look and the line comes back.
  list->SetSelectedItemImage("file='missing.png'");
  plat::testing::PumpPending();
  EXPECT_STREQ(list->GetSelectedItemImage(), "");
  EXPECT_EQ(Pixel(10, 2 * h - 1), 0x00FF00u);
}

// A text row that shows how many links it recorded.
class ProbeTextRow : public CListTextElementUI {
 public:
  int Links() const { return m_nLinks; }
};

TEST_F(ListRowTest, ATextRowRecordsAtMostEightLinksAcrossItsCells) {
  CListUI* list = BuildRows("", "itemshowhtml=\"true\"");
  list->Add(new CListHeaderItemUI);
  list->Add(new CListHeaderItemUI);
  list->Add(new CListHeaderItemUI);
  auto* row = new ProbeTextRow;
  row->SetText(1, "a");  // no owner yet: ignored
  EXPECT_EQ(row->GetText(1), nullptr);
  list->Add(row);
  row->SetText(3, "outside");
  row->SetText(0, "{a 1}a{/a} {a 2}b{/a} {a 3}c{/a} {a 4}d{/a} {a 5}e{/a}");
  row->SetText(1, "{a 6}f{/a} {a 7}g{/a} {a 8}h{/a} {a 9}i{/a}");
  row->SetText(2, "{a 10}j{/a} {a 11}k{/a}");
  EXPECT_EQ(row->GetText(3), nullptr);
  plat::testing::PumpPending();
  EXPECT_EQ(row->Links(), 8);
  EXPECT_STREQ(*row->GetLinkContent(7), "8");
  EXPECT_EQ(row->GetLinkContent(8), nullptr);
  EXPECT_EQ(row->GetControlFlags(), static_cast<UINT>(UIFLAG_WANTRETURN | UIFLAG_SETCURSOR));

  // Without markup nothing is recorded.
  list->SetItemShowHtml(false);
  plat::testing::PumpPending();
  EXPECT_EQ(row->GetLinkContent(0), nullptr);
  EXPECT_EQ(row->GetControlFlags(), static_cast<UINT>(UIFLAG_WANTRETURN));
}

TEST_F(ListRowTest, RowsMeasureTheFontPlusEightAndTheirText) {
  CListUI* list = BuildRows("<ListLabelElement text=\"abc\" /><ListTextElement />", "itemtextpadding=\"1,2,3,4\"");
  const SIZE label = list->GetItemAt(0)->EstimateSize(SIZE{300, 200});
  EXPECT_EQ(label.cy, FontHeight() + 8 + 6);
  EXPECT_GT(label.cx, 4);
  EXPECT_LT(label.cx, 60);
  const SIZE text = list->GetItemAt(1)->EstimateSize(SIZE{300, 200});
  EXPECT_EQ(text.cx, 0);
  EXPECT_EQ(text.cy, FontHeight() + 8 + 6);
  CListLabelElementUI orphan;
  EXPECT_EQ(orphan.EstimateSize(SIZE{300, 200}).cy, 0);
}

// Turns a press on a delete button into the delete event of the row kept in its tag, as the media lists do.
bool DeleteButtonEvent(void* p) {
  auto* event = static_cast<tagTEventUI*>(p);
  if (event->Type == UIEVENT_BUTTONDOWN) {
    tagTEventUI copy = *event;
    copy.Type = UIEVENT_ITEMDELETE;
    reinterpret_cast<CControlUI*>(event->pSender->GetTag())->DoEvent(copy);
  }
  return true;
}

TEST_F(ListRowTest, AContainerRowSelectsOnAClickOfAPlainChildAndReportsItsDeleteButton) {
  CListUI* list = BuildRows(
      "<ListContainerElement name=\"row\" height=\"40\"><HorizontalLayout><Control name=\"plain\" />"
      "<Button name=\"del\" width=\"30\" /></HorizontalLayout></ListContainerElement>");
  CControlUI* row = list->GetItemAt(0);
  CControlUI* del = window_.pm.FindControl("del");
  del->SetTag(reinterpret_cast<UINT_PTR>(row));
  del->OnEvent += DeleteButtonEvent;
  Click(20, 10);
  EXPECT_EQ(Notes(), (Seen{"row:itemclick", "list:itemselect"}));
  Click(290, 10);
  EXPECT_EQ(Notes(), (Seen{"row:itemclicksup", "del:click"}));
  row->SetEnabled(false);
  tagTEventUI e = MakeEvent(UIEVENT_ITEMDELETE, row);
  row->DoEvent(e);
  EXPECT_TRUE(Notes().empty());
  EXPECT_STREQ(row->GetClass(), "ListContainerElementUI");
  EXPECT_NE(row->GetInterface("IContainer"), nullptr);
}

// A list of the application kind: it takes the wheel itself and hands the rest to the list.
class GlidingList : public CListUI {
 public:
  void DoEvent(tagTEventUI& event) override {
    if (event.Type == UIEVENT_SCROLLWHEEL) {
      wheels++;
      return;
    }
    CListUI::DoEvent(event);
  }
  int wheels = 0;
};

TEST_F(ListRowTest, ADerivedListGetsTheEventsOfItsRowsAndBody) {
  Build("<Window><VerticalLayout name=\"box\" /></Window>");
  auto* list = new GlidingList;
  list->SetName("list");
  list->SetAttribute("header", "hidden");
  for (int i = 0; i < 3; i++) {
    auto* row = new CListLabelElementUI;
    row->SetText("row");
    list->Add(row);
  }
  list->Add(new CControlUI);  // a row that is no list item
  Find<CContainerUI>("box", "Container")->Add(list);
  plat::testing::PumpPending();
  Wheel(-120, 20, 5);    // over a row
  Wheel(-120, 20, 190);  // over the body below the rows
  EXPECT_EQ(list->wheels, 2);
  Notes();
  Click(20, 5);
  EXPECT_EQ(Notes(), (Seen{":itemclick", "list:itemselect"}));
  Key(VK_DOWN);  // the focused row hands the key to the list
  EXPECT_EQ(list->GetCurSel(), 1);
  Key(VK_END);  // searches forward from the last row, which is no list item: the selection goes
  EXPECT_EQ(list->GetCurSel(), -1);
}

}  // namespace
