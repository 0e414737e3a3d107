#include "appcontrols/diagram/EntityLinkableLineSegment.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "appcontrols/diagram/DiagramEntityContainer.h"
#include "appcontrols/diagram/DiagramShapes.h"
#include "appcontrols/diagram/support/DiagramFixtures.h"
#include "foundation/XMLFile.h"
#include "support/Surface.h"

using namespace SkyvaneLib;
using namespace diagram_test;

namespace {

constexpr uint32_t kPaper = 0xFFFFFF, kInk = 0x000000;

struct LineCanvas : testsupport::Surface {
  LineCanvas() : Surface(460, 300) {}
};

// Two boxes joined by a line from the first to the second.
struct LinkedBoxes {
  CDiagramEntityContainer diagram;
  CEntityBox* from;
  CEntityBox* to;
  CDiagramEntity* line;

  LinkedBoxes(double fx, double fy, double tx, double ty)
      : from(Place(diagram, new CEntityBox, fx, fy)),
        to(Place(diagram, new CEntityBox, tx, ty)),
        line(LinkPair(diagram, from, to)) {}
  void Draw(HDC dc) {
    for (int i = 0; i < diagram.GetSize(); ++i) diagram.GetAt(i)->DrawObject(dc, 1.0);
  }
};

TEST(LinkableLineTest, LevelBoxesGetOneArrowIntoTheSecond) {
  LinkedBoxes linked(0, 0, 300, 0);
  LineCanvas canvas;
  linked.Draw(canvas.dc());
  // The line runs between the facing sides, y = 32.
  EXPECT_EQ(canvas.Rgb(200, 32), kInk);
  EXPECT_EQ(canvas.Rgb(200, 31), kPaper);
  // The head: tip on the right box's left side, base 8 pixels to the left, 8 high.
  EXPECT_EQ(canvas.Rgb(296, 30), kInk);
  EXPECT_EQ(canvas.Rgb(296, 25), kPaper);
  EXPECT_EQ(canvas.Rgb(132, 30), kPaper);  // no head at the start

  linked.line->GetLink()->SetLinkType(15);
  LineCanvas both;
  linked.Draw(both.dc());
  EXPECT_EQ(both.Rgb(132, 30), kInk);
  EXPECT_EQ(both.Rgb(296, 30), kInk);
}

TEST(LinkableLineTest, ConditionToLowerBoxRoutesThroughTheChamfer) {
  CDiagramEntityContainer diagram;
  CEntityCondition* condition = Place(diagram, new CEntityCondition, 0, 0);
  LinkPair(diagram, condition, Place(diagram, new CEntityBox, 300, 100));
  LineCanvas canvas;
  for (int i = 0; i < 3; ++i) diagram.GetAt(i)->DrawObject(canvas.dc(), 1.0);
  EXPECT_EQ(canvas.Rgb(200, 32), kInk);   // along from the diamond's right corner
  EXPECT_EQ(canvas.Rgb(364, 60), kInk);   // down at the box's centre x
  EXPECT_EQ(canvas.Rgb(361, 34), kInk);   // the chamfer
  EXPECT_EQ(canvas.Rgb(364, 96), kInk);   // the head, pointing down into the box top
  EXPECT_EQ(canvas.Rgb(361, 93), kInk);
  EXPECT_EQ(canvas.Rgb(358, 93), kPaper);
}

TEST(LinkableLineTest, OverlappingEntitiesHideTheLine) {
  LinkedBoxes linked(0, 0, 20, 10);
  linked.line->SetTitle("hidden");
  LineCanvas canvas;
  linked.line->DrawObject(canvas.dc(), 1.0);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) ASSERT_EQ(canvas.Rgb(x, y), kPaper);
}

TEST(LinkableLineTest, HalfLinkedLinesAreNotWritten) {
  LinkedBoxes linked(0, 0, 300, 0);
  CDiagramLink* link = linked.line->GetLink();
  std::unique_ptr<CXMLElement> element(link->GetXMLElement(linked.line->GetIdText()));
  ASSERT_TRUE(element);
  link->RemoveTo();
  EXPECT_EQ(link->GetXMLElement("x"), nullptr);
  EXPECT_EQ(link->GetToType(), 0);
  EXPECT_EQ(link->GetToId(), "");

  // Read back into a fresh line of the same diagram: both ends are found by id text.
  CEntityLinkableLineSegment fresh;
  fresh.GetLink()->SetXMLElement(element.get(), &linked.diagram);
  const CDiagramLink* read = fresh.GetLink();
  EXPECT_EQ(read->GetLinkType(), 32);
  EXPECT_EQ(read->GetFrom(), linked.from);
  EXPECT_EQ(read->GetTo(), linked.to);
  EXPECT_EQ(read->GetFromType(), 2);
  EXPECT_EQ(read->GetToType(), 7);
  EXPECT_EQ(read->GetFromId(), linked.from->GetIdText());

  // An id text naming no entity keeps the text and no pointer.
  CXMLElement* to = element->FindParam("TO");
  to->FindParam("Identifiant")->SetValue("ID_BOX_999999");
  CEntityLinkableLineSegment orphan;
  orphan.GetLink()->SetXMLElement(element.get(), &linked.diagram);
  EXPECT_EQ(orphan.GetLink()->GetTo(), nullptr);
  EXPECT_EQ(orphan.GetLink()->GetToId(), "ID_BOX_999999");
}

TEST(LinkableLineTest, ClonesAndLinkClonesDropThePointers) {
  LinkedBoxes linked(0, 0, 300, 0);
  std::unique_ptr<CDiagramEntity> clone(linked.line->Clone());
  EXPECT_EQ(clone->GetLink()->GetFrom(), nullptr);
  EXPECT_EQ(clone->GetLink()->GetFromId(), "");
  std::unique_ptr<CDiagramLink> link(linked.line->GetLink()->Clone());
  EXPECT_EQ(link->GetFrom(), nullptr);
  EXPECT_EQ(link->GetFromId(), linked.from->GetIdText());
  EXPECT_EQ(link->GetToType(), 7);
}

TEST(LinkableLineTest, HoverAndPlacementHelpers) {
  LinkedBoxes linked(0, 0, 300, 0);
  auto* line = static_cast<CEntityLinkableLineSegment*>(linked.line);
  EXPECT_TRUE(line->LimitHoverObject({120, 60, 10, 5}));
  EXPECT_FALSE(line->LimitHoverObject({120, 60, 200, 5}));
  POINT start, end;
  int sideStart = -1, sideEnd = -1;
  EXPECT_FALSE(line->LimitZoneObject(start, end, line->GetRect(), sideStart, sideEnd));
  EXPECT_EQ(start.x, 128);
  EXPECT_EQ(end.x, 300);
  EXPECT_EQ(sideStart, 1);
  EXPECT_EQ(sideEnd, 2);
}

}  // namespace
