// The diagram list: its own padding, bold blue folder names and icons, a selected command row that keeps its
// height, no delete button, and rows removed with their node in any case.
#include "appcontrols/lists/DiagramListUI.h"

#include <gtest/gtest.h>

#include "appcontrols/lists/support/TreeListFixture.h"

using namespace SkyvaneLib;
using treelist_test::File;
using treelist_test::Folder;

namespace {

// The fixture builds the list through the tree-list helpers; each test starts from an empty list
// whose rows are made only by AddNode.
class DiagramListTest : public treelist_test::TreeListTest<CDiagramListUI> {};

// A folder shows an expand icon and a 10-pixel gap only when it has children. The empty "Vide"
// folder gets neither, while "Formes" swaps list_icon_p for list_icon_m when opened and back when
// closed.
TEST_F(DiagramListTest, FoldersInBoldBlueAndPaddingByLevel) {
  Node* shapes = list->AddNode(Folder("Formes"));
  Node* empty = list->AddNode(Folder("Vide", true));
  Node* box = list->AddNode(File("Box"), shapes);
  Node* inner = list->AddNode(Folder("Liens"), shapes);
  Node* line = list->AddNode(File("Line"), inner);
  EXPECT_EQ(Text(0), "<i list_icon_p.png><x 10><c #2F6F95><b> Formes </b></c>");
  EXPECT_EQ(Text(list->GetItemIndex(empty->data().list_elment_)), "<c #2F6F95><b> Vide </b></c>");
  EXPECT_EQ(Part(0, "nickname")->GetFixedWidth(), 80);
  list->SetChildVisible(shapes, true);
  EXPECT_EQ(Text(0), "<i list_icon_m.png><x 10><c #2F6F95><b> Formes </b></c>");
  list->SetChildVisible(shapes, false);
  EXPECT_EQ(Text(0), "<i list_icon_p.png><x 10><c #2F6F95><b> Formes </b></c>");

  struct Case {
    Node* node;
    int left;
  } cases[] = {{shapes, 5}, {box, 15}, {inner, 15}, {line, 25}};
  for (const Case& c : cases) EXPECT_EQ(c.node->data().list_elment_->GetPadding().left, c.left);
  EXPECT_EQ(Text(list->GetItemIndex(box->data().list_elment_)), "Box");
}

TEST_F(DiagramListTest, ASelectedCommandKeepsItsHeightAndShowsItsOperation) {
  Node* folder = list->AddNode(Folder("Outils"));
  list->SetChildVisible(folder, true);
  list->AddNode(File("Zoom"), folder);
  list->AddNode(File("Fit"), folder);
  ASSERT_TRUE(list->SelectItem(1));
  // A selected command row stays 32 pixels high; only its operation part turns on, and it moves
  // with the selection.
  EXPECT_EQ(Row(1)->GetFixedHeight(), 32);
  EXPECT_TRUE(Part(1, "operation")->IsVisible());
  ASSERT_TRUE(list->SelectItem(2));
  EXPECT_FALSE(Part(1, "operation")->IsVisible());
  EXPECT_TRUE(Part(2, "operation")->IsVisible());
}

TEST_F(DiagramListTest, NoDeleteButtonAndNodesGoWithTheirRows) {
  Node* folder = list->AddNode(Folder("F"));
  list->SetChildVisible(folder, true);
  Node* file = list->AddNode(File("x"), folder);
  Layout();
  const RECT sup = Part(1, "lst_sup")->GetPos();
  // A click on the centre of the row's lst_sup part posts no itemclicksup notification, and the
  // part keeps a zero tag.
  Click((sup.left + sup.right) / 2, (sup.top + sup.bottom) / 2);
  for (const tagTNotifyUI& note : window_.notifications) EXPECT_STRNE(note.sType.GetData(), "itemclicksup");
  EXPECT_EQ(Part(1, "lst_sup")->GetTag(), 0u);
  // The file goes before its folder; after both, the list has no rows and the root has no
  // children.
  list->RemoveNode(file);
  list->RemoveNode(folder);
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(list->GetRoot()->num_children(), 0);
  EXPECT_STREQ(list->GetClass(), "ListUI");
}

}  // namespace
