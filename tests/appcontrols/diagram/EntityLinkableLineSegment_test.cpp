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

constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000;

struct Canvas : testsupport::Surface {
  Canvas() : Surface(460, 300) {}
};

// Two boxes joined by a line from the first to the second.
struct Linked {
  CDiagramEntityContainer diagram;
  CEntityBox* from;
  CEntityBox* to;
  CDiagramEntity* line;

  Linked(double fx, double fy, double tx, double ty)
      : from(Place(diagram, new CEntityBox, fx, fy)),
        to(Place(diagram, new CEntityBox, tx, ty)),
        line(LinkPair(diagram, from, to)) {}
  void Draw(HDC dc) {
    for (int i = 0; i < diagram.GetSize(); ++i) diagram.GetAt(i)->DrawObject(dc, 1.0);
  }
};

TEST(LinkableLineTest, LevelBoxesGetOneArrowIntoTheSecond) {
  Linked linked(0, 0, 300, 0);
  Canvas canvas;
  linked.Draw(canvas.dc());
  // The line runs between the facing sides, y = 32.
  EXPECT_EQ(canvas.Rgb(200, 32), kBlack);
  EXPECT_EQ(canvas.Rgb(200, 31), kWhite);
  // The head: tip on the right box's left side, base 8 pixels to the left, 8 high.
  EXPECT_EQ(canvas.Rgb(296, 30), kBlack);
  EXPECT_EQ(canvas.Rgb(296, 25), kWhite);
  EXPECT_EQ(canvas.Rgb(132, 30), kWhite);  // no head at the start

  linked.line->GetLink()->SetLinkType(15);
  Canvas both;
  linked.Draw(both.dc());
  EXPECT_EQ(both.Rgb(132, 30), kBlack);
  EXPECT_EQ(both.Rgb(296, 30), kBlack);
}

TEST(LinkableLineTest, ConditionToLowerBoxRoutesThroughTheChamfer) {
  CDiagramEntityContainer diagram;
  CEntityCondition* condition = Place(diagram, new CEntityCondition, 0, 0);
  LinkPair(diagram, condition, Place(diagram, new CEntityBox, 300, 100));
  Canvas canvas;
  for (int i = 0; i < 3; ++i) diagram.GetAt(i)->DrawObject(canvas.dc(), 1.0);
  EXPECT_EQ(canvas.Rgb(200, 32), kBlack);   // along from the diamond's right corner
  EXPECT_EQ(canvas.Rgb(364, 60), kBlack);   // down at the box's centre x
  EXPECT_EQ(canvas.Rgb(361, 34), kBlack);   // the chamfer
  EXPECT_EQ(canvas.Rgb(364, 96), kBlack);   // the head, pointing down into the box top
  EXPECT_EQ(canvas.Rgb(361, 93), kBlack);
  EXPECT_EQ(canvas.Rgb(358, 93), kWhite);
}

TEST(LinkableLineTest, OverlappingEntitiesHideTheLine) {
  Linked linked(0, 0, 20, 10);
  linked.line->SetTitle("hidden");
  Canvas canvas;
  linked.line->DrawObject(canvas.dc(), 1.0);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) ASSERT_EQ(canvas.Rgb(x, y), kWhite);
}

TEST(LinkableLineTest, HalfLinkedLinesAreNotWritten) {
  Linked linked(0, 0, 300, 0);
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
  Linked linked(0, 0, 300, 0);
  std::unique_ptr<CDiagramEntity> clone(linked.line->Clone());
  EXPECT_EQ(clone->GetLink()->GetFrom(), nullptr);
  EXPECT_EQ(clone->GetLink()->GetFromId(), "");
  std::unique_ptr<CDiagramLink> link(linked.line->GetLink()->Clone());
  EXPECT_EQ(link->GetFrom(), nullptr);
  EXPECT_EQ(link->GetFromId(), linked.from->GetIdText());
  EXPECT_EQ(link->GetToType(), 7);
}

TEST(LinkableLineTest, HoverAndPlacementHelpers) {
  Linked linked(0, 0, 300, 0);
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
