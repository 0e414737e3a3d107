/*
 * Tests the container's undo and redo. Snapshot or ShotUndo push a copy of the entities, their
 * selection and the virtual size. Undo and Redo then move states between two stacks with size
 * limits, and links are rebuilt from their id text after a restore. Counters holds the per-class
 * id counters, which shows that restoring a state takes no new ids. Linked builds a box and a
 * condition joined by a linkable line through the Place and LinkPair fixtures.
 */
#include "appcontrols/diagram/DiagramUndo.h"

#include <gtest/gtest.h>

#include <vector>

#include "appcontrols/diagram/DiagramEntityContainer.h"
#include "appcontrols/diagram/DiagramShapes.h"
#include "appcontrols/diagram/EntityLinkableLineSegment.h"
#include "appcontrols/diagram/support/DiagramFixtures.h"

using namespace SkyvaneLib;
using namespace diagram_test;

namespace {

// The members read the live counters when constructed, so Counters() is the current state and a
// stored copy is an earlier one; the defaulted == compares all three.
struct Counters {
  int boxes = CEntityBox::s_currentID;
  int conditions = CEntityCondition::s_currentID;
  int lines = CEntityLinkableLineSegment::s_currentID;
  bool operator==(const Counters&) const = default;
};

// A box and a condition joined by a line; the box selected.
struct Linked {
  CDiagramEntityContainer d;
  Linked() {
    CEntityBox* box = Place(d, new CEntityBox, 0, 0);
    // This gives the box index 0, the condition index 1 and the line index 2, the order the tests
    // below rely on.
    LinkPair(d, box, Place(d, new CEntityCondition, 300, 0));
    box->Select(true);
    // The virtual size is set after the build, so the first test can see 1536 come back.
    d.SetVirtualSize({1536, 1536});
  }
};

TEST(DiagramUndoTest, UndoBringsBackDeletedEntitiesAndTheirLinks) {
  Linked k;
  const std::vector<std::string> ids = {k.d.GetAt(0)->GetIdText(), k.d.GetAt(1)->GetIdText(),
                                        k.d.GetAt(2)->GetIdText()};
  const Counters before;
  // Undo returns to this state, taken before any change.
  k.d.Snapshot();
  k.d.GetAt(2)->Select(true);
  k.d.RemoveAllSelected();  // the box and its line
  // Only the condition is left.
  ASSERT_EQ(k.d.GetSize(), 1);
  // Changed after the snapshot, so Undo restores 1536 and Redo brings back 100.
  k.d.SetVirtualSize({100, 100});
  k.d.Undo();
  ASSERT_EQ(k.d.GetSize(), 3);
  // The restored entities keep their order and their id text.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(k.d.GetAt(i)->GetIdText(), ids[i]);
  const CDiagramLink* link = k.d.GetAt(2)->GetLink();
  ASSERT_TRUE(link);
  EXPECT_EQ(link->GetFrom(), k.d.GetAt(0));
  EXPECT_EQ(link->GetTo(), k.d.GetAt(1));
  EXPECT_EQ(link->GetFromType(), 2);
  EXPECT_TRUE(k.d.GetAt(0)->IsSelected());  // selected when the snapshot was taken
  EXPECT_FALSE(k.d.GetAt(1)->IsSelected());
  EXPECT_EQ(k.d.GetAt(0)->GetParent(), &k.d);
  EXPECT_EQ(k.d.GetVirtualSize().cx, 1536);
  EXPECT_TRUE(k.d.IsRedoPossible());
  EXPECT_FALSE(k.d.IsUndoPossible());

  k.d.Redo();
  EXPECT_EQ(k.d.GetSize(), 1);
  EXPECT_EQ(k.d.GetVirtualSize().cx, 100);
  k.d.Undo();
  EXPECT_EQ(k.d.GetSize(), 3);
  EXPECT_EQ(Counters(), before);  // snapshots use up no ids
}

TEST(DiagramUndoTest, RedoGivesBackTheMoveAndANewSnapshotDropsIt) {
  Linked k;
  k.d.Snapshot();
  k.d.GetAt(0)->MoveRect(40, 8);
  k.d.Undo();
  EXPECT_DOUBLE_EQ(k.d.GetAt(0)->GetLeft(), 0);
  ASSERT_TRUE(k.d.IsRedoPossible());
  k.d.Redo();
  EXPECT_DOUBLE_EQ(k.d.GetAt(0)->GetLeft(), 40);
  EXPECT_EQ(k.d.GetAt(2)->GetLink()->GetFrom(), k.d.GetAt(0));
  k.d.Undo();
  // A new snapshot empties the redo stack.
  k.d.Snapshot();
  EXPECT_FALSE(k.d.IsRedoPossible());
  k.d.Undo();
  k.d.Undo();  // only one left, then nothing
  EXPECT_FALSE(k.d.IsUndoPossible());
  EXPECT_EQ(k.d.GetSize(), 3);
}

TEST(DiagramUndoTest, StackLimits) {
  CDiagramEntityContainer d;
  d.Add(new CEntityBox);
  d.SetUndoStackSize(3);
  EXPECT_EQ(d.GetUndoStackSize(), 3);
  // Four pushes with sizes 0 to 3 into a stack of three leave 1, 2 and 3.
  for (int i = 0; i < 4; ++i) {
    d.SetVirtualSize({i, i});
    d.ShotUndo();
  }
  ASSERT_EQ(d.GetUndo().size(), 3u);
  EXPECT_EQ(d.GetUndo().front()->virtualSize.cx, 1);  // the oldest went
  // PopUndo drops the newest state, 3, without restoring it, which leaves 2 at the back.
  d.PopUndo();
  EXPECT_EQ(d.GetUndo().size(), 2u);
  EXPECT_EQ(d.GetUndo().back()->virtualSize.cx, 2);
  // With a redo limit of 1, two undos push two states but only one is kept, so exactly one redo
  // succeeds.
  d.SetRedoStackSize(1);
  d.Undo();
  d.Undo();
  EXPECT_TRUE(d.IsRedoPossible());
  d.Redo();
  EXPECT_FALSE(d.IsRedoPossible());  // one kept
  d.ClearUndo();
  // Popping an empty stack must do nothing.
  d.PopUndo();
  EXPECT_FALSE(d.IsUndoPossible());
}

TEST(DiagramUndoTest, EndsWhoseEntityIsGoneStayUnattached) {
  Linked k;
  CDiagramLink* link = k.d.GetAt(2)->GetLink();
  link->SetTo(nullptr);
  // The end now names an id that no entity has.
  link->SetToId("ID_CONDITION_-1");
  k.d.Snapshot();
  k.d.Undo();
  const CDiagramLink* restored = k.d.GetAt(2)->GetLink();
  // The restore finds no entity for that text, so the pointer stays null while the text is kept.
  EXPECT_EQ(restored->GetTo(), nullptr);
  EXPECT_EQ(restored->GetToId(), "ID_CONDITION_-1");
  EXPECT_EQ(restored->GetFrom(), k.d.GetAt(0));
}

}  // namespace
