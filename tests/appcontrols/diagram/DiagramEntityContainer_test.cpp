/*
 * Checks that every way of taking an entity out of a CDiagramEntityContainer nulls the link ends
 * that pointed at it, then covers out-of-range and null input, id lookup, drawing-order moves and
 * the extent measures. A chain of three boxes and two link lines, one line ending on the other, is
 * rebuilt for each removal case. After a removal, ExpectNoDanglingEnds requires each link end to
 * be null or in the list, then draws every entity so a stale end is actually read and
 * AddressSanitizer can report it.
 */
#include "appcontrols/diagram/DiagramEntityContainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "appcontrols/diagram/DiagramShapes.h"
#include "appcontrols/diagram/EntityLinkableLineSegment.h"
#include "appcontrols/diagram/support/DiagramFixtures.h"
#include "support/Surface.h"

using namespace SkyvaneLib;
using namespace diagram_test;

namespace {

CEntityBox* AddBox(CDiagramEntityContainer& d, double x, double y) { return Place(d, new CEntityBox, x, y); }

// Every link end points into the diagram or nowhere; drawing reads each end entity, so ASan sees a stale one.
void ExpectNoDanglingEnds(CDiagramEntityContainer& d) {
  // A null end counts as valid: it points nowhere.
  auto inList = [&](CDiagramEntity* e) { return !e || d.Find(e) >= 0; };
  testsupport::Surface canvas(600, 400);
  for (CDiagramEntity* e : d.GetData()) {
    if (CDiagramLink* link = e->GetLink()) {
      EXPECT_TRUE(inList(link->GetFrom()));
      EXPECT_TRUE(inList(link->GetTo()));
    }
  }
  for (CDiagramEntity* e : d.GetData()) e->DrawObject(canvas.dc(), 1.0);
}

// A, B and C; line L joins A to B, line M joins C to L (a line can itself be the end of another link).
struct Chain {
  CDiagramEntityContainer d;
  std::vector<CDiagramEntity*> paste;
  CDiagramEntity* a;
  CDiagramEntity* b;
  CDiagramEntity* c;
  CDiagramEntity* l;
  CDiagramEntity* m;
  // L is linked a to b, and M is linked c to L, so removing L must also clear an end of M.
  Chain() {
    d.SetPaste(&paste);
    a = AddBox(d, 0, 0);
    b = AddBox(d, 300, 0);
    c = AddBox(d, 300, 200);
    l = LinkPair(d, a, b);
    m = LinkPair(d, c, l);
  }
  // The Chain owns whatever the cases left in its lent buffer and deletes it here.
  ~Chain() {
    for (CDiagramEntity* e : paste) delete e;
  }
};

// Each case removes a or b by one path and says which of L's ends must then be null. The
// OnBreakLink case removes L itself, so instead M's end to L must be cleared, pointer and id both.
// For RemoveEnd, Front first moves a to the end of the list. For RemoveEnd and SetAt, the test
// deletes the entity it gets back or replaced.
TEST(DiagramContainerTest, EveryRemovalClearsTheEndsPointingAtTheRemoved) {
  struct Case {
    const char* path;
    std::function<void(Chain&)> remove;
    bool lFromCleared, lToCleared, lGone;
  } cases[] = {
      {"RemoveAt", [](Chain& k) { k.d.RemoveAt(k.d.Find(k.a)); }, true, false, false},
      {"Remove", [](Chain& k) { k.d.Remove(k.b); }, false, true, false},
      {"Cut", [](Chain& k) { k.d.Cut(k.a); }, true, false, false},
      {"RemoveEnd", [](Chain& k) { k.d.Front(k.a); delete k.d.RemoveEnd(); }, true, false, false},
      {"SetAt", [](Chain& k) { k.d.SetAt(k.d.Find(k.b), new CEntityBox); delete k.b; }, false, true, false},
      {"RemoveAllSelected", [](Chain& k) { k.a->Select(true); k.d.RemoveAllSelected(); }, true, false, false},
      {"command cut", [](Chain& k) { k.a->Select(true); k.d.SendMessageToObjects(CMD_ENTITY_CUT, true, nullptr, nullptr); },
       true, false, false},
      {"OnBreakLink", [](Chain& k) { k.a->Select(true); k.b->Select(true); EXPECT_TRUE(k.d.OnBreakLink()); },
       false, false, true},
  };
  // A fresh Chain for each case, because every removal changes it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Chain k;
    c.remove(k);
    ExpectNoDanglingEnds(k.d);
    if (c.lGone) {
      EXPECT_EQ(k.d.Find(k.l), -1);
      EXPECT_EQ(k.m->GetLink()->GetTo(), nullptr);  // M's end was the broken line
      EXPECT_EQ(k.m->GetLink()->GetToId(), "");
      continue;
    }
    EXPECT_EQ(k.l->GetLink()->GetFrom() == nullptr, c.lFromCleared);
    EXPECT_EQ(k.l->GetLink()->GetTo() == nullptr, c.lToCleared);
    // In every other case L stays in the list, so M still ends at it.
    EXPECT_EQ(k.m->GetLink()->GetTo(), k.l);
  }
}

// Removing a selected endpoint keeps an unselected line but fully clears that end: pointer, type 0
// and id text. With a and L both selected, both go and 5 − 2 = 3 entities remain.
TEST(DiagramContainerTest, RemoveAllSelectedKeepsAnUnselectedLine) {
  Chain k;
  k.a->Select(true);
  k.d.RemoveAllSelected();
  ASSERT_GE(k.d.Find(k.l), 0);
  const CDiagramLink* link = k.l->GetLink();
  EXPECT_EQ(link->GetFrom(), nullptr);
  EXPECT_EQ(link->GetFromType(), 0);
  EXPECT_EQ(link->GetFromId(), "");
  EXPECT_EQ(link->GetTo(), k.b);

  Chain both;
  both.a->Select(true);
  both.l->Select(true);
  both.d.RemoveAllSelected();
  EXPECT_EQ(both.d.GetSize(), 3);  // B, C and M
  EXPECT_EQ(both.d.Find(both.l), -1);
  ExpectNoDanglingEnds(both.d);
}

// Out-of-range and null input leaves the list unchanged: RemoveAll on an empty list, Add(nullptr),
// GetAt(-1) or GetAt(1) on one entity, Remove of null or a stranger, and RemoveAt, SetAt and Swap
// past the end.
TEST(DiagramContainerTest, ListOperations) {
  CDiagramEntityContainer d;
  EXPECT_FALSE(d.IsModified());
  d.RemoveAll();
  EXPECT_FALSE(d.IsModified());  // nothing removed
  d.Add(nullptr);
  EXPECT_EQ(d.GetSize(), 0);
  CEntityBox* box = AddBox(d, 0, 0);
  EXPECT_EQ(box->GetParent(), &d);
  EXPECT_TRUE(d.IsModified());
  EXPECT_EQ(d.GetAt(-1), nullptr);
  EXPECT_EQ(d.GetAt(1), nullptr);
  EXPECT_EQ(d.Find(nullptr), -1);
  EXPECT_FALSE(d.Remove(nullptr));
  CEntityBox stranger;
  EXPECT_FALSE(d.Remove(&stranger));
  d.RemoveAt(5);
  d.SetAt(3, &stranger);  // outside the list: nothing
  d.Swap(0, 4);
  EXPECT_EQ(d.GetSize(), 1);

  // FindObjectId needs the id text exactly. It rejects a leading zero, a trailing space, a missing
  // number and another type's prefix.
  box->SetId(7);
  EXPECT_EQ(d.FindObjectId("ID_BOX_7"), box);
  EXPECT_EQ(d.FindObjectId("ID_BOX_07"), nullptr);
  EXPECT_EQ(d.FindObjectId("ID_BOX_7 "), nullptr);
  EXPECT_EQ(d.FindObjectId("ID_BOX_"), nullptr);
  EXPECT_EQ(d.FindObjectId("ID_CONDITION_7"), nullptr);

  d.SelectAll();
  EXPECT_EQ(d.GetSelectCount(), 1);
  box->SetLinkable(true);
  d.UnLinkableAll();
  EXPECT_FALSE(box->IsLinkable());
  // Clear empties the list and also resets the modified flag.
  d.Clear();
  EXPECT_EQ(d.GetSize(), 0);
  EXPECT_FALSE(d.IsModified());
}

// order[i] is the original index of the box that ends up at position i. Front moves to the end,
// Bottom to the start, Up and Down swap with the next or previous entity. At the edge nothing
// moves, e.g. Up on the last of 3, and the modified flag must then stay false.
TEST(DiagramContainerTest, DrawingOrder) {
  struct Case {
    const char* op;
    int count, index;
    std::vector<int> order;
  } cases[] = {
      {"Front", 1, 0, {0}}, {"Front", 3, 2, {0, 1, 2}}, {"Front", 3, 1, {0, 2, 1}}, {"Bottom", 3, 2, {2, 0, 1}},
      {"Bottom", 3, 0, {0, 1, 2}}, {"Up", 3, 0, {1, 0, 2}}, {"Up", 3, 2, {0, 1, 2}}, {"Down", 3, 2, {0, 2, 1}},
      {"Down", 3, 0, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    CDiagramEntityContainer d;
    std::vector<CDiagramEntity*> boxes;
    for (int i = 0; i < c.count; ++i) boxes.push_back(AddBox(d, i * 10, 0));
    d.SetModified(false);
    CDiagramEntity* e = boxes[c.index];
    const std::string op = c.op;
    if (op == "Front") d.Front(e);
    if (op == "Bottom") d.Bottom(e);
    if (op == "Up") d.Up(e);
    if (op == "Down") d.Down(e);
    bool moved = false;
    for (int i = 0; i < c.count; ++i) {
      EXPECT_EQ(d.GetAt(i), boxes[c.order[i]]) << op << " " << c.index << " at " << i;
      moved = moved || c.order[i] != i;
    }
    EXPECT_EQ(d.IsModified(), moved) << op << " " << c.index;
  }
}

// The empty container reports fixed values. For the reversed line (300, 50, 100, 200), the maximum
// is (100, 200), the start takes the smaller x, 100, and the total spans 300 − 100 = 200 by 200 −
// 50 = 150.
TEST(DiagramContainerTest, Measures) {
  CDiagramEntityContainer d;
  EXPECT_EQ(d.GetMaxPosObject().cx, 0);
  EXPECT_EQ(d.GetStartPoint().x, 2000);
  EXPECT_EQ(d.GetTotalSize().cx, -1999);
  EXPECT_EQ(d.GetTotalSize().cy, -1999);
  auto* line = new CEntityLineSegment;
  line->SetRect(300, 50, 100, 200);
  d.Add(line);
  EXPECT_EQ(d.GetMaxPosObject().cx, 100);
  EXPECT_EQ(d.GetMaxPosObject().cy, 200);
  EXPECT_EQ(d.GetStartPoint().x, 100);
  EXPECT_EQ(d.GetStartPoint().y, 50);
  EXPECT_EQ(d.GetTotalSize().cx, 200);
  EXPECT_EQ(d.GetTotalSize().cy, 150);
}

}  // namespace
