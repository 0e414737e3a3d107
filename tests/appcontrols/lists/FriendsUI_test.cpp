// The media tree list: where rows land, folders that expand and collapse, the row texts and parts, the selected
// file row's height, the rows kept to the tree operations, removal, the delete button and the logo, the gliding
// wheel, and calls from action threads.
#include "appcontrols/lists/FriendsUI.h"

#include "appcontrols/lists/DiagramListUI.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "appcontrols/lists/support/TreeListFixture.h"
#include "support/Pump.h"
#include "ui/controls/button/UIButton.h"
#include "ui/controls/label/UILabel.h"
#include "ui/controls/list/UIListContainerElement.h"

using namespace SkyvaneLib;
using treelist_test::File;
using treelist_test::Folder;

namespace {

class FriendsTest : public treelist_test::TreeListTest<CFriendsUI> {};

// Rows() shows the rows in list order, with hidden rows in brackets. Folder B is never opened, so
// b1 stays bracketed throughout.
TEST_F(FriendsTest, RowsLandAfterTheirFolderAndHideWhileItIsCollapsed) {
  Node* a = list->AddNode(Folder("A"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(list->GetItemIndex(a->data().list_elment_), 0);  // the first row of an empty list
  Node* b = list->AddNode(Folder("B"));
  list->AddNode(File("a1"), a);
  list->AddNode(File("a2"), a);
  Node* sub = list->AddNode(Folder("sub"), a);
  list->AddNode(File("s1"), sub);
  list->AddNode(File("b1"), b);
  EXPECT_EQ(Rows(), "A [a1] [a2] [sub] [s1] B [b1]");
  list->AddNode(File("a3"), a);  // after the folder's last descendant
  EXPECT_EQ(Rows(), "A [a1] [a2] [sub] [s1] [a3] B [b1]");

  list->SetChildVisible(a, true);
  EXPECT_EQ(Rows(), "A a1 a2 sub [s1] a3 B [b1]");  // the nested folder stays closed
  EXPECT_EQ(Text(0), "<i list_icon_b.png><x 10>A");
  list->SetChildVisible(sub, true);
  list->AddNode(File("s2"), sub);
  EXPECT_EQ(Rows(), "A a1 a2 sub s1 s2 a3 B [b1]");
  // Closing A hides every row beneath it, including s1 and s2 under the still-open sub folder.
  list->SetChildVisible(a, false);
  EXPECT_EQ(Rows(), "A [a1] [a2] [sub] [s1] [s2] [a3] B [b1]");
  EXPECT_EQ(Text(0), "<i list_icon_a.png><x 10>A");
  // A file added under an open folder inside a closed one stays hidden.
  list->AddNode(File("s3"), sub);
  EXPECT_EQ(Rows(), "A [a1] [a2] [sub] [s1] [s2] [s3] [a3] B [b1]");
  list->SetChildVisible(a, true);
  EXPECT_EQ(Rows(), "A a1 a2 sub s1 s2 s3 a3 B [b1]");

  // CanExpand is false for the root, for a null node and, in the next test, for a folder with no
  // children.
  EXPECT_TRUE(list->CanExpand(a));
  EXPECT_FALSE(list->CanExpand(list->GetRoot()));
  EXPECT_FALSE(list->CanExpand(nullptr));
  EXPECT_EQ(list->GetRoot()->num_children(), 2);
  // Levels count from 0 at the top, so a file inside sub, which is inside A, is at level 2; the
  // root itself sits at -1.
  EXPECT_EQ(a->data().level_, 0);
  EXPECT_EQ(sub->child(0)->data().level_, 2);
}

TEST_F(FriendsTest, RowTextsPartsAndPadding) {
  Node* folder = list->AddNode(Folder("Vidéos"));
  Node* empty = list->AddNode(Folder("Vide", true));
  const std::string longName(300, 'n');
  Node* file = list->AddNode(File(longName.c_str(), "640 x 480", "logo.png"), folder);
  Node* inner = list->AddNode(Folder("inner"), folder);
  Node* deep = list->AddNode(File("deep"), inner);
  list->SetChildVisible(folder, true);
  list->SetChildVisible(inner, true);
  const int iFolder = list->GetItemIndex(folder->data().list_elment_);
  const int iEmpty = list->GetItemIndex(empty->data().list_elment_);
  const int iFile = list->GetItemIndex(file->data().list_elment_);
  const int iDeep = list->GetItemIndex(deep->data().list_elment_);

  // The UTF-8 name comes back in the row text with é as the single byte 0xE9.
  EXPECT_EQ(Text(iFolder), "<i list_icon_b.png><x 10>Vid\xE9os");
  EXPECT_EQ(Text(iEmpty), "Vide");  // nothing to expand: no icon
  EXPECT_FALSE(list->CanExpand(empty));
  EXPECT_EQ(Part(iFolder, "nickname")->GetFixedWidth(), 350);
  EXPECT_FALSE(Part(iFolder, "logo_container")->IsVisible());
  // The 300-character name is shown cut to 258 characters, while the node's value keeps all 300.
  EXPECT_EQ(Text(iFile), std::string(258, 'n'));
  // The description label renders HTML and is set off by a 20-pixel gap in grey.
  EXPECT_EQ(Text(iFile, "description"), "<x 20><c #808080>640 x 480</c>");
  EXPECT_TRUE(static_cast<CLabelUI*>(Part(iFile, "description")->GetInterface("Label"))->IsShowHtml());
  EXPECT_TRUE(Part(iFile, "logo_container")->IsVisible());
  EXPECT_STREQ(static_cast<CButtonUI*>(Part(iFile, "logo")->GetInterface("Button"))->GetNormalImage(), "logo.png");
  EXPECT_FALSE(Part(iDeep, "logo_container")->IsVisible());  // no logo text
  EXPECT_EQ(Text(iDeep, "description"), "");

  struct Case {
    int index, left;
  } cases[] = {{iFolder, 10}, {iFile, 20}, {iDeep, 30}};
  for (const Case& c : cases) {
    EXPECT_EQ(Row(c.index)->GetPadding().left, c.left) << c.index;
    EXPECT_EQ(Row(c.index)->GetFixedHeight(), 32);
    EXPECT_EQ(reinterpret_cast<Node*>(Row(c.index)->GetTag())->data().list_elment_, Row(c.index));
  }
  EXPECT_EQ(file->data().value, longName.c_str());
  EXPECT_TRUE(list->IsItemShowHtml());
}

TEST_F(FriendsTest, TheSelectedFileRowGrowsAndShowsItsOperations) {
  Node* folder = list->AddNode(Folder("F"));
  list->SetChildVisible(folder, true);
  list->AddNode(File("one"), folder);
  list->AddNode(File("two"), folder);
  ASSERT_TRUE(list->SelectItem(1));
  // A selected file row grows to 50 pixels and shows its operation part; selecting another row
  // puts the first back to 32.
  EXPECT_EQ(Row(1)->GetFixedHeight(), 50);
  EXPECT_TRUE(Part(1, "operation")->IsVisible());
  ASSERT_TRUE(list->SelectItem(2));
  EXPECT_EQ(Row(1)->GetFixedHeight(), 32);
  EXPECT_FALSE(Part(1, "operation")->IsVisible());
  EXPECT_EQ(Row(2)->GetFixedHeight(), 50);
  EXPECT_TRUE(list->SelectItem(2));  // already selected
  ASSERT_TRUE(list->SelectItem(0));  // a folder changes no height
  EXPECT_EQ(Row(0)->GetFixedHeight(), 32);
  EXPECT_FALSE(Part(0, "operation")->IsVisible());
  EXPECT_EQ(Row(2)->GetFixedHeight(), 32);
  // Selecting -1 reports false and still clears the current selection.
  EXPECT_FALSE(list->SelectItem(-1));
  EXPECT_EQ(list->GetCurSel(), -1);
}

TEST_F(FriendsTest, RowsEnterAndLeaveOnlyThroughTheTree) {
  list->AddNode(File("x"));
  auto* row = new CListContainerElementUI;
  // The list refuses a bare CListContainerElementUI through Add and AddAt, so the test must delete
  // it itself; a null control is refused too.
  EXPECT_FALSE(list->Add(row));
  EXPECT_FALSE(list->AddAt(row, 0));
  delete row;
  EXPECT_FALSE(list->Add(nullptr));
  EXPECT_EQ(list->GetCount(), 1);
  // Rows can't be taken out by index or by pointer, but a plain label added directly can be added
  // and removed.
  EXPECT_FALSE(list->RemoveAt(0));
  EXPECT_FALSE(list->Remove(Row(0)));
  EXPECT_EQ(list->GetCount(), 1);
  auto* label = new CLabelUI;
  EXPECT_TRUE(list->Add(label));
  EXPECT_EQ(list->GetCount(), 2);
  EXPECT_TRUE(list->Remove(label));
  EXPECT_EQ(list->GetCount(), 1);
}

TEST_F(FriendsTest, RemovingAFolderTakesItsRowsAndRemoveAllStartsAgain) {
  Node* keep = list->AddNode(Folder("keep"));
  Node* folder = list->AddNode(Folder("gone"));
  // Two folders, five files under gone and one under keep make 8 rows.
  for (const char* name : {"1", "2", "3", "4", "5"}) list->AddNode(File(name), folder);
  list->AddNode(File("k"), keep);
  EXPECT_EQ(list->GetCount(), 8);
  list->RemoveNode(folder);
  EXPECT_EQ(Rows(), "keep [k]");
  EXPECT_EQ(list->GetRoot()->num_children(), 1);
  // A null node and the root itself are ignored, so keep and k remain.
  list->RemoveNode(nullptr);
  list->RemoveNode(list->GetRoot());
  EXPECT_EQ(list->GetCount(), 2);

  list->SelectItem(0);
  Node* oldRoot = list->GetRoot();
  // RemoveAll clears the selection and leaves a childless root at level -1, to which AddNode can
  // add again.
  list->RemoveAll();
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(list->GetCurSel(), -1);
  EXPECT_NE(list->GetRoot(), nullptr);
  EXPECT_EQ(list->GetRoot()->num_children(), 0);
  EXPECT_EQ(list->GetRoot()->data().level_, -1);
  (void)oldRoot;
  Node* again = list->AddNode(File("again"));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Rows(), "again");
}

TEST_F(FriendsTest, NoTemplateNoRow) {
  // With no row template at the resource path, AddNode returns null and adds neither a row nor a
  // node.
  CPaintManagerUI::SetResourcePath("/nonexistent-tessaly-skin");
  auto* other = new CFriendsUI(&window_.pm);
  EXPECT_EQ(other->AddNode(File("x")), nullptr);
  EXPECT_EQ(other->GetCount(), 0);
  EXPECT_EQ(other->GetRoot()->num_children(), 0);
  delete other;
}

TEST_F(FriendsTest, TheDeleteButtonAndTheLogoSpeakForTheirRow) {
  Node* a = list->AddNode(File("a", "", "logo.png"));
  Node* b = list->AddNode(File("b", "", "logo.png"));
  Layout();
  CControlUI* rowB = b->data().list_elment_;
  const RECT sup = window_.pm.FindSubControlByName(rowB, "lst_sup")->GetPos();
  // A click on lst_sup posts itemclicksup with the row as sender, yet both rows stay.
  Click((sup.left + sup.right) / 2, (sup.top + sup.bottom) / 2);
  ASSERT_FALSE(window_.notifications.empty());
  bool deleted = false;
  for (const tagTNotifyUI& note : window_.notifications) {
    if (strcmp(note.sType.GetData(), "itemclicksup") == 0) {
      EXPECT_EQ(note.pSender, rowB);
      deleted = true;
    }
  }
  EXPECT_TRUE(deleted);
  EXPECT_EQ(list->GetCount(), 2);  // the host removes it

  const RECT logo = window_.pm.FindSubControlByName(a->data().list_elment_, "logo")->GetPos();
  // This call's result is dropped so that the later call reports only what the logo click caused.
  Notes();
  Click((logo.left + logo.right) / 2, (logo.top + logo.bottom) / 2);
  EXPECT_EQ(list->GetCurSel(), 0);
  const std::vector<std::string> notes = Notes();
  EXPECT_NE(std::find(notes.begin(), notes.end(), "list:itemselect"), notes.end());

  // Only a press is passed on.
  tagTEventUI move = uicontrols_test::MakeEvent(UIEVENT_MOUSEMOVE, window_.pm.FindSubControlByName(rowB, "lst_sup"));
  EXPECT_TRUE(CFriendsUI::OnSupButtonEvent(&move));
  EXPECT_TRUE(CFriendsUI::OnSupButtonEvent(nullptr));
}

// The list in a 300 x 200 window with 60 rows of 32 pixels: room to glide both ways.
class GlideTest : public FriendsTest {
 protected:
  // 60 rows of 32 pixels give 1920 pixels of content in a 200-pixel view, so starting at 500
  // leaves room to glide both ways.
  void SetUp() override {
    FriendsTest::SetUp();
    list->SetAttribute("vscrollbar", "true");
    for (int i = 0; i < 60; i++) list->AddNode(File(std::to_string(i).c_str()));
    Layout();
    ASSERT_GT(list->GetScrollRange().cy, 1000);
    list->SetScrollPos(SIZE{0, 500});
    Layout();
  }
  // The scroll position's changes over the next ticks of timer 10.
  std::vector<int> Ticks(int n) {
    std::vector<int> moves;
    for (int i = 0; i < n; i++) {
      const int before = list->GetScrollPos().cy;
      plat::testing::AdvanceClock(50);
      plat::testing::PumpPending();
      moves.push_back(list->GetScrollPos().cy - before);
    }
    return moves;
  }
};

TEST_F(GlideTest, OneNotchGlidesSixFiveThreeTwoTwoOne) {
  // One notch down (-120) starts a momentum of -8 over 10 ticks. The position then moves down by
  // 6, 5, 3, 2, 2 and 1, 19 pixels in all, before it stops.
  Wheel(-120, 100, 100);
  EXPECT_EQ(list->GetGlideMomentum(), -8);
  EXPECT_EQ(list->GetGlideLength(), 10);
  EXPECT_EQ(Ticks(7), (std::vector<int>{6, 5, 3, 2, 2, 1, 0}));
  EXPECT_EQ(list->GetGlideMomentum(), 0);
  EXPECT_EQ(list->GetGlideTicksLeft(), 0);
  EXPECT_EQ(Ticks(3), (std::vector<int>{0, 0, 0}));  // the timer is gone
  EXPECT_EQ(list->GetCurSel(), -1);               // the wheel never selects
}

TEST_F(GlideTest, NotchesAddUpAndTurnAround) {
  struct Case {
    std::vector<int> notches;  // wheel deltas, one after the other with no tick between
    int momentum, glide;
  } cases[] = {
      {{-120}, -8, 10},
      {{120}, 8, 10},
      {{-120, -120}, -16, 20},
      {{120, 120, 120}, 24, 20},
      {{-120, 120}, 4, 10},  // turning: the remaining -8 plus 12
      {std::vector<int>(20, -120), -100, 50},
  };
  for (const Case& c : cases) {
    for (int delta : c.notches) Wheel(delta, 100, 100);
    EXPECT_EQ(list->GetGlideMomentum(), c.momentum) << c.notches.size();
    EXPECT_EQ(list->GetGlideLength(), c.glide) << c.notches.size();
    // One extra tick lets each glide end; the position is reset to 500 so that every case starts
    // the same way.
    Ticks(c.glide + 1);
    ASSERT_EQ(list->GetGlideMomentum(), 0);
    list->SetScrollPos(SIZE{0, 500});
  }
}

TEST_F(GlideTest, AGlideStopsAtTheTop) {
  // Three pixels from the top, a notch up moves only -3 on the first tick; the glide then ends
  // with no momentum left.
  list->SetScrollPos(SIZE{0, 3});
  Wheel(120, 100, 100);
  EXPECT_EQ(Ticks(2), (std::vector<int>{-3, 0}));
  EXPECT_EQ(list->GetGlideMomentum(), 0);
}

TEST_F(GlideTest, WithoutMouseInputTheWheelGoesToTheParent) {
  // With mouse input off, the list starts no glide of its own from a wheel event.
  list->SetMouseEnabled(false);
  tagTEventUI wheel = uicontrols_test::MakeEvent(UIEVENT_SCROLLWHEEL, list, {100, 100}, 1);
  list->DoEvent(wheel);
  EXPECT_EQ(list->GetGlideMomentum(), 0);
}

TEST_F(FriendsTest, ActionThreadsFillTheListThroughTheWindowsThread) {
  std::atomic<bool> done{false};
  Node* folder = nullptr;
  Node* file = nullptr;
  // AddNode and SetChildVisible called from the worker wait for the window's thread, so nothing
  // lands during the 50 ms of sleeping below.
  std::thread worker([&] {
    folder = list->AddNode(Folder("from a worker"));
    file = list->AddNode(File("f"), folder);
    list->SetChildVisible(folder, true);
    done = true;
  });
  // Nothing happens while the window's thread does not pump.
  for (int i = 0; i < 50 && !done; i++) usleep(1000);
  EXPECT_FALSE(done.load());
  EXPECT_EQ(list->GetCount(), 0);
  // Pumping the window's queue lets the worker's calls run; then the rows appear opened as the
  // worker asked.
  EXPECT_TRUE(testsupport::PumpUntil([&] { return done.load(); }));
  worker.join();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(Rows(), "from a worker f");

  done = false;
  // RemoveAll from another thread likewise completes only while the window's thread pumps.
  std::thread remover([&] {
    list->RemoveAll();
    done = true;
  });
  EXPECT_TRUE(testsupport::PumpUntil([&] { return done.load(); }));
  remover.join();
  EXPECT_EQ(list->GetCount(), 0);
}

TEST_F(FriendsTest, ACallForAControlThatIsGoneGetsTheFallback) {
  // Resetting both copies destroys the shared flag, so the token is expired before the call is
  // made.
  UiLifeToken life = std::make_shared<bool>(true);
  UiLifeToken gone = life;
  life.reset();
  gone.reset();
  std::atomic<int> result{0};
  std::atomic<bool> ran{false};
  std::thread worker([&] {
    // For an expired token, CallOnUiThread returns the fallback -1 and never runs the callable;
    // result starts at 0 so that the wait can see either answer.
    result = CallOnUiThread<int>(&window_.pm, gone, -1, [&] {
      ran = true;
      return 1;
    });
  });
  EXPECT_TRUE(testsupport::PumpUntil([&] { return result.load() != 0; }));
  worker.join();
  EXPECT_EQ(result.load(), -1);
  EXPECT_FALSE(ran.load());
}

}  // namespace

namespace {

// The row templates the studio ships make rows with every part the lists look for.
TEST_F(FriendsTest, TheShippedTemplatesMakeRows) {
  // The real skin folder is reached from the test fixtures path, so these rows come from the
  // templates that ship.
  CPaintManagerUI::SetResourcePath(TESSALY_TEST_FIXTURES "/../../skin/TessalyRes");
  auto* diagram = new CDiagramListUI(&window_.pm);
  ASSERT_TRUE(list->Add(diagram));  // a list may hold other controls: the media list owns it now
  Node* media = list->AddNode(File("clip", "320 x 240", "logo.png"));
  Node* command = diagram->AddNode(File("Zoom"));
  ASSERT_NE(media, nullptr);
  ASSERT_NE(command, nullptr);
  // Media rows must have the lst_sup delete part; command rows are checked for every other part,
  // and lst_sup is not required there.
  for (const char* part : {"logo_container", "logo", "nickname", "description", "operation", "lst_sup"})
    EXPECT_NE(window_.pm.FindSubControlByName(media->data().list_elment_, part), nullptr) << part;
  for (const char* part : {"logo_container", "logo", "nickname", "description", "operation"})
    EXPECT_NE(window_.pm.FindSubControlByName(command->data().list_elment_, part), nullptr) << part;
}

}  // namespace
