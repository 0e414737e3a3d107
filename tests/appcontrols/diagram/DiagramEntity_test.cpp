/*
 * Exercises single diagram entities (plain, box, label, condition and lines): which setters apply
 * the size limits, body and hit tests per type, what Copy carries over, id text, small geometry
 * helpers and the command path through DoMessage. Most tests use stand-alone entities. The command
 * tests put boxes in a container, because group selection and the list commands act through the
 * parent.
 */
#include "appcontrols/diagram/DiagramEntity.h"

#include <gtest/gtest.h>

#include <memory>

#include "appcontrols/diagram/DiagramEntityContainer.h"
#include "appcontrols/diagram/DiagramShapes.h"
#include "appcontrols/diagram/EntityLinkableLineSegment.h"
#include "plat/gdi.h"

using namespace SkyvaneLib;

namespace {

// Compares all four edges as doubles.
void ExpectRect(const CDiagramEntity& e, double l, double t, double r, double b) {
  EXPECT_DOUBLE_EQ(e.GetLeft(), l);
  EXPECT_DOUBLE_EQ(e.GetTop(), t);
  EXPECT_DOUBLE_EQ(e.GetRight(), r);
  EXPECT_DOUBLE_EQ(e.GetBottom(), b);
}

// The RECT form stores a 10 × 10 box as given. MoveRect and the four-double SetRect apply the
// box's 128 × 64 size, so the right edge is 5 + 128 = 133 and 20.5 + 128 = 148.5. The label only
// has a minimum height of 12, so its width of 1000 is kept.
TEST(DiagramEntityTest, ConstraintsApplyToTheFourValueFormsOnly) {
  CEntityBox box;
  box.SetRect(RECT{0, 0, 10, 10});  // as read from a file: kept
  ExpectRect(box, 0, 0, 10, 10);
  box.MoveRect(5, 5);
  ExpectRect(box, 5, 5, 133, 69);
  box.SetRect(20.5, 30, 400, 400);
  ExpectRect(box, 20.5, 30, 148.5, 94);

  CEntityLabel label;  // minimum only
  label.SetRect(0, 0, 1000, 5);
  ExpectRect(label, 0, 0, 1000, 12);

  CDiagramEntity plain;
  ExpectRect(plain, 0, 0, 0, 0);
  EXPECT_EQ(plain.GetMinimumSize().cx, 1);
  EXPECT_EQ(plain.GetMaximumSize().cx, -1);
}

// BodyInRect answers true when the band misses the shape's own outline, such as the condition's
// diamond or the line's diagonal, not just its rectangle. A plain entity always answers false.
TEST(DiagramEntityTest, BodyInRectAnswersTrueWhenUntouched) {
  CEntityCondition condition;
  condition.SetRect(0, 0, 128, 64);
  CEntityBox box;
  box.SetRect(0, 0, 128, 64);
  CEntityLineSegment line;
  line.SetRect(0, 0, 100, 100);
  CDiagramEntity plain;
  struct Case {
    const CDiagramEntity* e;
    RECT band;
    bool untouched;
  } cases[] = {
      {&condition, {0, 0, 10, 10}, true},  // the rectangle's corner, outside the diamond
      {&condition, {60, 28, 70, 36}, false},
      {&box, {0, 0, 10, 10}, false},
      {&box, {128, 0, 200, 64}, true},
      {&line, {40, 0, 60, 20}, true},  // beside the diagonal
      {&line, {40, 40, 45, 45}, false},
      {&plain, {-100, -100, 100, 100}, false},  // no type: never untouched
  };
  for (const Case& c : cases) EXPECT_EQ(c.e->BodyInRect(c.band), c.untouched) << c.e->GetType();
}

TEST(DiagramEntityTest, HitCodesByType) {
  CEntityBox box;
  box.SetRect(100, 100, 228, 164);
  EXPECT_EQ(box.GetHitCode({150, 130}), 1);
  EXPECT_EQ(box.GetHitCode({100, 132}), 8);
  EXPECT_EQ(box.GetHitCode({90, 90}), 0);
  CEntityLineSegment line;
  line.SetRect(0, 0, 3, 3);
  EXPECT_EQ(line.GetHitCode({1, 1}), 7);  // shorter than a marker: the end marker wins
  CDiagramEntity plain;
  plain.SetRect(0, 0, 50, 50);
  EXPECT_EQ(plain.GetHitCode({10, 10}), 0);
  EXPECT_EQ(box.GetCursor(0), nullptr);
  EXPECT_NE(box.GetCursor(1), nullptr);
}

// The rectangle arrives through the constrained form: 10 + 128 = 138 and 20 + 64 = 84. Id,
// linkable, proper and zoom are not copied; the copy keeps its own id and zoom 1.
TEST(DiagramEntityTest, CopyTakesAttributesButNotIdentity) {
  CEntityBox source;
  source.SetRect(RECT{10, 20, 30, 40});
  source.SetTitle("Tâche");
  source.SetName("n");
  source.SetBodyColor(RGB(1, 2, 3));
  source.SetGroup(4);
  source.Select(true);
  source.SetLinkable(true);
  source.SetProper(true);
  source.SetZoom(2.5);
  CEntityBox copy;
  const int id = copy.GetId();
  copy.Copy(&source);
  ExpectRect(copy, 10, 20, 138, 84);  // through the constrained form
  EXPECT_EQ(copy.GetTitle(), "Tâche");
  EXPECT_EQ(copy.GetName(), "n");
  EXPECT_EQ(copy.GetBodyColor(), RGB(1, 2, 3));
  EXPECT_EQ(copy.GetGroup(), 4);
  EXPECT_TRUE(copy.IsSelected());
  EXPECT_EQ(copy.GetId(), id);
  EXPECT_FALSE(copy.IsLinkable());
  EXPECT_FALSE(copy.GetProper());
  EXPECT_DOUBLE_EQ(copy.GetZoom(), 1.0);
}

// The id text is the type name, an underscore and the id, minus sign included. A type outside the
// table gives an empty name.
TEST(DiagramEntityTest, IdTexts) {
  CEntityBox box;
  box.SetId(3);
  EXPECT_EQ(box.GetIdText(), "ID_BOX_3");
  box.SetId(-12);
  EXPECT_EQ(box.GetIdText(), "ID_BOX_-12");
  CEntityLinkableLineSegment line;
  line.SetId(1000);
  EXPECT_EQ(line.GetIdText(), "ID_LINKABLE_LINE_SEGMENT_1000");
  CDiagramEntity odd;
  odd.SetType(99);  // outside the table: no type name, and no read beyond it
  odd.SetId(5);
  EXPECT_EQ(odd.GetIdText(), "_5");
  EXPECT_STREQ(GetTypeEntityName(ID_FIT_ZOOM), "ID_FIT_ZOOM");
}

// With a width of 100 and zoom 2, GetDivWidth(4) is 100 × 2 / 4 = 50, and a divisor of 0 gives 0.
// The center uses the unzoomed rectangle. The font height is the GUI font's height times the zoom,
// rounded by adding 0.5.
TEST(DiagramEntityTest, SmallHelpers) {
  CEntityLabel label;
  label.SetRect(RECT{0, 0, 100, 40});
  label.SetZoom(2.0);
  EXPECT_DOUBLE_EQ(label.GetDivWidth(4), 50);
  EXPECT_DOUBLE_EQ(label.GetDivHeigth(0), 0);
  const POINT c = label.CenterObject();
  EXPECT_EQ(c.x, 50);
  EXPECT_EQ(c.y, 20);
  const RECT n = CDiagramEntity::NormalizeRect({10, 20, 0, 5});
  EXPECT_EQ(n.left, 0);
  EXPECT_EQ(n.bottom, 20);
  EXPECT_TRUE(CDiagramEntity::TestLineDDA({5, 6}, {0, 0, 10, 10}));
  LOGFONTA lf{};
  label.GetFont(lf);
  LOGFONTA gui{};
  GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui);
  EXPECT_EQ(lf.lfHeight, static_cast<LONG>(gui.lfHeight * 2.0 + 0.5));
}

// Command 4940 selects the other members of the sender's group; group 0 counts as a group of its own.
TEST(DiagramEntityTest, SelectGroupCommand) {
  // Groups are 5, 5, 0, 0. Sender 0 selects only index 1 and not itself; sender 2, in group 0,
  // selects only index 3.
  struct Case {
    int sender;
    bool selected[4];
  } cases[] = {{0, {false, true, false, false}}, {2, {false, false, false, true}}};
  for (const Case& c : cases) {
    CDiagramEntityContainer diagram;
    const int groups[4] = {5, 5, 0, 0};
    for (int g : groups) {
      auto* box = new CEntityBox;
      box->SetGroup(g);
      diagram.Add(box);
    }
    diagram.SendMessageToObjects(CMD_ENTITY_SELECT_GROUP, false, diagram.GetAt(c.sender), nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(diagram.GetAt(i)->IsSelected(), c.selected[i]) << c.sender << " " << i;
  }
}

// A loose entity fails commands that need a parent, but still handles CMD_ENTITY_PROPERTIES while
// selected. Unselected, it answers false to every command shown.
TEST(DiagramEntityTest, CommandsNeedASelectedEntityWithAParent) {
  CEntityBox loose;
  loose.Select(true);
  EXPECT_FALSE(loose.DoMessage(CMD_ENTITY_UP, nullptr, nullptr));  // no parent
  EXPECT_TRUE(loose.DoMessage(CMD_ENTITY_PROPERTIES, nullptr, nullptr));
  loose.Select(false);
  EXPECT_FALSE(loose.DoMessage(CMD_ENTITY_PROPERTIES, nullptr, nullptr));

  CDiagramEntityContainer diagram;
  std::vector<CDiagramEntity*> paste;
  diagram.SetPaste(&paste);
  auto* a = new CEntityBox;
  auto* b = new CEntityBox;
  diagram.Add(a);
  diagram.Add(b);
  a->Select(true);
  EXPECT_TRUE(a->DoMessage(CMD_ENTITY_FRONT, nullptr, nullptr));
  EXPECT_EQ(diagram.GetAt(1), a);
  // Duplicate deselects the sender, so the selected copy at the end is the only one selected.
  EXPECT_TRUE(a->DoMessage(CMD_ENTITY_DUPLICATE, nullptr, nullptr));
  EXPECT_EQ(diagram.GetSize(), 3);
  EXPECT_FALSE(a->IsSelected());
  EXPECT_TRUE(diagram.GetAt(2)->IsSelected());
  EXPECT_FALSE(b->DoMessage(CMD_ENTITY_CUT, nullptr, nullptr));  // not selected
  EXPECT_EQ(diagram.GetSize(), 3);
  // The test owns the buffer's entities.
  for (CDiagramEntity* e : paste) delete e;
}

}  // namespace
