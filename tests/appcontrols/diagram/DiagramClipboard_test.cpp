// Duplicate, clipboard, groups, commands and links of the container.
#include <gtest/gtest.h>

#include <vector>

#include "appcontrols/diagram/DiagramEntityContainer.h"
#include "appcontrols/diagram/DiagramShapes.h"
#include "appcontrols/diagram/EntityLinkableLineSegment.h"
#include "appcontrols/diagram/support/DiagramFixtures.h"

using namespace SkyvaneLib;
using namespace diagram_test;

namespace {

// Each test's diagram has its own paste vector lent to the container; the destructor calls
// ClearPaste before that vector goes away.
struct Diagram {
  CDiagramEntityContainer d;
  std::vector<CDiagramEntity*> paste;
  Diagram() { d.SetPaste(&paste); }
  ~Diagram() { d.ClearPaste(); }
  CDiagramEntity* Add(CDiagramEntity* e, double x, double y, bool selected = false) {
    return Place(d, e, x, y, selected);
  }
};

TEST(DiagramClipboardTest, PastingTwiceAddsTwoSelectedSetsAtOnePlace) {
  Diagram g;
  g.Add(new CEntityBox, 0, 0, true);
  g.Add(new CEntityLabel, 50, 100, true);
  g.Add(new CEntityBox, 400, 0, false);
  // Snapshot of the box id counter, which is static and shared across tests.
  const int boxes = CEntityBox::s_currentID;
  g.d.CopyAllSelected();
  // Filling the buffer leaves the counter as it was; only the pasted copies take new ids.
  EXPECT_EQ(CEntityBox::s_currentID, boxes);  // the buffer's copies give their ids back
  ASSERT_EQ(g.d.ObjectsInPaste(), 2);
  g.d.UnselectAll();
  // Each paste adds both buffered entities, selected, at the same place: 3 + 2 + 2 = 7 entities.
  // The box moves from (0, 0) to (10, 10) and the label from 50 to 60 both times, and the counter
  // rises by exactly 2.
  g.d.Paste();
  g.d.Paste();
  ASSERT_EQ(g.d.GetSize(), 7);
  EXPECT_EQ(CEntityBox::s_currentID, boxes + 2);
  for (int set = 0; set < 2; ++set) {
    CDiagramEntity* box = g.d.GetAt(3 + 2 * set);
    CDiagramEntity* label = g.d.GetAt(4 + 2 * set);
    EXPECT_EQ(box->GetType(), ID_BOX);
    EXPECT_DOUBLE_EQ(box->GetLeft(), 10);
    EXPECT_DOUBLE_EQ(box->GetTop(), 10);
    EXPECT_DOUBLE_EQ(label->GetLeft(), 60);
    EXPECT_TRUE(box->IsSelected());
    EXPECT_TRUE(label->IsSelected());
    EXPECT_EQ(box->GetParent(), &g.d);
  }
  EXPECT_NE(g.d.GetAt(3)->GetId(), g.d.GetAt(5)->GetId());

  // Copy replaces the buffer's two entities with one.
  g.d.Copy(g.d.GetAt(2));  // one entity now
  EXPECT_EQ(g.d.ObjectsInPaste(), 1);
  g.d.ClearPaste();
  EXPECT_EQ(g.d.ObjectsInPaste(), 0);
}

TEST(DiagramClipboardTest, DuplicateCutAndNoBuffer) {
  Diagram g;
  CDiagramEntity* box = g.Add(new CEntityBox, 5, 5, true);
  // The duplicate goes to the end, 10 to the right and selected. Its left edge is 5 + 10 = 15 and
  // its right edge 15 + 128 = 143 under the box's fixed width.
  g.d.Duplicate(box);
  ASSERT_EQ(g.d.GetSize(), 2);
  EXPECT_DOUBLE_EQ(g.d.GetAt(1)->GetLeft(), 15);
  EXPECT_DOUBLE_EQ(g.d.GetAt(1)->GetRight(), 143);
  EXPECT_TRUE(g.d.GetAt(1)->IsSelected());
  CEntityBox stranger;
  // An entity the container does not hold is ignored.
  g.d.Duplicate(&stranger);
  EXPECT_EQ(g.d.GetSize(), 2);

  // Cut takes the box out of the list. The buffered entity's left edge is 15, 10 to the right of
  // the box's 5.
  g.d.Cut(box);
  EXPECT_EQ(g.d.GetSize(), 1);
  ASSERT_EQ(g.d.ObjectsInPaste(), 1);
  EXPECT_DOUBLE_EQ(g.paste[0]->GetLeft(), 15);

  // Without SetPaste, copy and paste do nothing and the buffer count stays 0, yet Cut still
  // removes the entity.
  CDiagramEntityContainer bare;  // no paste buffer lent: the clipboard does nothing
  bare.Add(new CEntityBox);
  bare.SelectAll();
  bare.CopyAllSelected();
  bare.Paste();
  bare.Cut(bare.GetAt(0));
  EXPECT_EQ(bare.ObjectsInPaste(), 0);
  EXPECT_EQ(bare.GetSize(), 0);
}

// Group numbers continue one run across containers: g takes the number after the one other just
// used. The unselected box stays in group 0. Grouping leaves the modified flag false but makes
// undo possible.
TEST(DiagramClipboardTest, GroupsTakeTheNextNumberOfTheRun) {
  Diagram g, other;
  g.Add(new CEntityBox, 0, 0, true);
  g.Add(new CEntityBox, 200, 0, true);
  g.Add(new CEntityBox, 400, 0, false);
  other.Add(new CEntityBox, 0, 0, true);
  other.d.Group();
  const int used = other.d.GetAt(0)->GetGroup();
  g.d.SetModified(false);
  g.d.Group();
  EXPECT_EQ(g.d.GetAt(0)->GetGroup(), used + 1);
  EXPECT_EQ(g.d.GetAt(1)->GetGroup(), used + 1);
  EXPECT_EQ(g.d.GetAt(2)->GetGroup(), 0);
  EXPECT_FALSE(g.d.IsModified());
  EXPECT_TRUE(g.d.IsUndoPossible());
  g.d.Ungroup();
  EXPECT_EQ(g.d.GetAt(0)->GetGroup(), 0);
}

// Both boxes are selected, but only the first in list order handles CMD_ENTITY_FRONT. It moves to
// the end, which turns a, b into b, a.
TEST(DiagramClipboardTest, CommandsStopAtTheFirstEntityThatAnswers) {
  Diagram g;
  CDiagramEntity* a = g.Add(new CEntityBox, 0, 0, true);
  CDiagramEntity* b = g.Add(new CEntityBox, 200, 0, true);
  g.d.SetModified(false);
  g.d.SendMessageToObjects(CMD_ENTITY_FRONT, true, nullptr, nullptr);
  EXPECT_EQ(g.d.GetAt(0), b);  // a went to the top, b got nothing
  EXPECT_EQ(g.d.GetAt(1), a);
  EXPECT_TRUE(g.d.IsModified());
  EXPECT_TRUE(g.d.IsUndoPossible());
}

// OnLink needs two selected entities. With three selected it links the first two in list order and
// appends the line as entity 3.
TEST(DiagramClipboardTest, LinksBetweenTheFirstTwoSelected) {
  Diagram g;
  CDiagramEntity* a = g.Add(new CEntityBox, 0, 0, true);
  CDiagramEntity* b = g.Add(new CEntityCondition, 300, 0, false);
  CDiagramEntity* c = g.Add(new CEntityBox, 300, 300, false);
  EXPECT_FALSE(g.d.OnLink());  // one selected
  EXPECT_FALSE(g.d.OnBreakLink());
  b->Select(true);
  EXPECT_TRUE(g.d.CanLink());
  c->Select(true);
  g.d.SetModified(false);
  ASSERT_TRUE(g.d.OnLink());  // three selected: the first two in list order
  EXPECT_TRUE(g.d.IsModified());
  // Linking marks the diagram modified but records no undo step.
  EXPECT_FALSE(g.d.IsUndoPossible());
  CDiagramEntity* line = g.d.GetAt(3);
  const CDiagramLink* link = line->GetLink();
  EXPECT_EQ(link->GetFrom(), a);
  EXPECT_EQ(link->GetTo(), b);
  EXPECT_EQ(link->GetFromType(), 2);
  EXPECT_EQ(link->GetToType(), 7);
  EXPECT_EQ(link->GetToId(), b->GetIdText());
  // The line spans 64 to 364, 300 apart, as the left edges of a and b are.
  EXPECT_EQ(line->GetRect().left, 64);
  EXPECT_EQ(line->GetRect().right, 364);
  EXPECT_TRUE(g.d.IsLinked());
  EXPECT_FALSE(g.d.CanLink());
  EXPECT_EQ(g.d.IsObjectLinked(), line);

  // Flipping four times walks the arrow heads round.
  std::vector<int> types;
  // Each flip changes the link type; four flips give 15, 0, 16, 32 in that order.
  for (int i = 0; i < 4; ++i) {
    g.d.OnFlipLink();
    types.push_back(link->GetLinkType());
  }
  EXPECT_EQ(types, (std::vector<int>{15, 0, 16, 32}));

  // IsObjectLinked finds the line whichever of the pair comes first in the list.
  g.d.Swap(0, 1);  // b now comes first: the line joins the pair the other way round
  EXPECT_EQ(g.d.IsObjectLinked(), line);
  g.d.Swap(0, 1);

  // A pair that no line joins.
  a->Select(false);
  // Only b and c are left selected, and no line joins them, so nothing is linked and there is
  // nothing to break.
  EXPECT_FALSE(g.d.IsLinked());
  EXPECT_FALSE(g.d.OnBreakLink());
  g.d.UnselectAll();
  a->Select(true);
  b->Select(true);
  // With a and b selected, OnBreakLink removes their line, which leaves the three shapes.
  EXPECT_TRUE(g.d.OnBreakLink());
  EXPECT_EQ(g.d.GetSize(), 3);
}

// A line with both ends null counts as linked to nothing, and OnBreakLink refuses to remove it. It
// still refuses once one end points at the single selected box.
TEST(DiagramClipboardTest, FreeLinesJoinNobody) {
  Diagram g;
  g.d.Add(new CEntityLinkableLineSegment);  // both ends free
  EXPECT_EQ(g.d.IsObjectLinked(), nullptr);
  EXPECT_FALSE(g.d.OnBreakLink());
  EXPECT_EQ(g.d.GetSize(), 1);
  CDiagramEntity* box = g.Add(new CEntityBox, 0, 0, true);
  g.d.GetAt(0)->GetLink()->SetFrom(box);  // half linked to the one selected entity
  EXPECT_FALSE(g.d.OnBreakLink());
  EXPECT_EQ(g.d.GetSize(), 2);
}

// Only the line is selected and copied. Its pasted copy has a null from end of type 0, while the
// original line keeps a as its from end.
TEST(DiagramClipboardTest, LinesPassTheClipboardWithoutTheirLink) {
  Diagram g;
  CDiagramEntity* a = g.Add(new CEntityBox, 0, 0, true);
  g.Add(new CEntityBox, 300, 0, true);
  ASSERT_TRUE(g.d.OnLink());
  g.d.UnselectAll();
  g.d.GetAt(2)->Select(true);
  g.d.CopyAllSelected();
  g.d.Paste();
  const CDiagramLink* pasted = g.d.GetAt(3)->GetLink();
  ASSERT_TRUE(pasted);
  EXPECT_EQ(pasted->GetFrom(), nullptr);
  EXPECT_EQ(pasted->GetFromType(), 0);
  EXPECT_NE(g.d.GetAt(2)->GetLink()->GetFrom(), nullptr);
  EXPECT_EQ(g.d.GetAt(2)->GetLink()->GetFrom(), a);
}

}  // namespace
