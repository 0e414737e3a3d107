/*
 * Checks the diagram shape classes against their fixed traits and what they output.
 * CreateDiagramEntity turns a type id into a new shape, and the shape's title, size limits, link
 * flag and body colour are compared with a table. Per-class static counters hand out ids on
 * construction and on Clone, but not on a plain copy. A label is written with GetXMLElement and
 * read back with SetXMLElement. The drawing tests paint onto a fresh 200 by 120 Surface and sample
 * single pixels, so each expected coordinate follows from the rectangle and zoom given to
 * DrawObject.
 */
#include "appcontrols/diagram/DiagramShapes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "appcontrols/diagram/EntityLinkableLineSegment.h"
#include "foundation/XMLFile.h"
#include "support/Surface.h"

using namespace SkyvaneLib;

namespace {

// The colours are compared with the values Canvas::Rgb returns, and the background starts as
// kWhite.
constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kRed = 0xFF0000, kGreen = 0x00FF00;

struct Canvas : testsupport::Surface {
  Canvas() : Surface(200, 120) {}
};

TEST(DiagramShapesTest, EachShapeFixesItsKind) {
  // A min or max of -1 marks a size the table does not expect to be fixed. Only rows whose min
  // equals their max and is positive get the resize check below.
  struct Case {
    int type;
    const char* title;
    SIZE min, max;
    bool canLink;
    COLORREF colour;
  } cases[] = {
      {ID_CONDITION, "Condition", {128, 64}, {128, 64}, true, 0xFFFFFF},
      {ID_CONNECTOR, "X", {32, 32}, {32, 32}, true, 0xFFFFFF},
      {ID_BOX, "Action", {128, 64}, {128, 64}, true, 0xFFFFFF},
      {ID_IO, "Input/Output", {128, 64}, {128, 64}, true, 0xFFFFFF},
      {ID_LABEL, "Label", {40, 12}, {-1, -1}, false, 0xFFFFFFFF},
      {ID_LINE_SEGMENT, "LineSegment", {-1, -1}, {-1, -1}, false, 0xFFFFFF},
      {ID_LINKABLE_LINE_SEGMENT, "Linkable", {-1, -1}, {-1, -1}, true, 0xFFFFFF},
      {ID_TERMINATOR, "Start/End", {128, 32}, {128, 32}, true, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    // The unique_ptr owns whatever CreateDiagramEntity returns, so each shape is freed at the end
    // of its iteration.
    std::unique_ptr<CDiagramEntity> e(CreateDiagramEntity(c.type));
    ASSERT_TRUE(e) << c.type;
    EXPECT_EQ(e->GetType(), c.type);
    EXPECT_EQ(e->GetTitle(), c.title);
    // The name starts empty for every type, while each type has its own title.
    EXPECT_EQ(e->GetName(), "");
    EXPECT_EQ(e->GetMinimumSize().cx, c.min.cx) << c.title;
    EXPECT_EQ(e->GetMinimumSize().cy, c.min.cy) << c.title;
    EXPECT_EQ(e->GetMaximumSize().cx, c.max.cx) << c.title;
    EXPECT_EQ(e->GetMaximumSize().cy, c.max.cy) << c.title;
    EXPECT_EQ(e->GetLinkabled(), c.canLink) << c.title;
    EXPECT_EQ(e->GetBodyColor(), c.colour) << c.title;
    // Only the linkable line segment carries a link object; every other type returns null here.
    EXPECT_EQ(e->GetLink() != nullptr, c.type == ID_LINKABLE_LINE_SEGMENT);
    // A fixed shape keeps its size, anchored at its left and top, whatever it is given.
    e->SetRect(7, 9, 1000, 1000);
    // For ID_BOX, the request for 7, 9, 1000, 1000 still yields 128 by 64, not 993 by 991.
    if (c.min.cx == c.max.cx && c.min.cx > 0) {
      EXPECT_DOUBLE_EQ(e->GetWidth(), c.min.cx) << c.title;
      EXPECT_DOUBLE_EQ(e->GetHeigth(), c.min.cy) << c.title;
    }
  }
  // A type id with no shape behind it gives null, not some default shape.
  EXPECT_EQ(CreateDiagramEntity(ID_ZOOM_PLUS), nullptr);
}

TEST(DiagramShapesTest, IdsComeFromEachClassCounter) {
  // The counters are static and other tests also build shapes, so only offsets from the values
  // read here are compared.
  const int boxes = CEntityBox::s_currentID, labels = CEntityLabel::s_currentID;
  CEntityBox first, second;
  EXPECT_EQ(first.GetId(), boxes);
  EXPECT_EQ(second.GetId(), boxes + 1);
  // Clone draws a fresh id from the box counter, two past the start.
  std::unique_ptr<CDiagramEntity> clone(second.Clone());
  EXPECT_EQ(clone->GetId(), boxes + 2);
  // Each class has its own counter, so making boxes leaves the label counter alone.
  EXPECT_EQ(CEntityLabel::s_currentID, labels);
  // DecId and IncId on the clone leave the class counter where the clone left it, boxes + 3, as
  // the check below shows.
  EXPECT_EQ(clone->DecId(), boxes + 3);
  EXPECT_EQ(clone->IncId(), boxes + 2);
  EXPECT_EQ(CEntityBox::s_currentID, boxes + 3);
  CEntityBox copied(second);  // a member-wise copy takes no id
  EXPECT_EQ(copied.GetId(), second.GetId());
  EXPECT_EQ(CEntityBox::s_currentID, boxes + 3);
}

// Returns "<missing>" when the attribute is absent or has no value, so the string comparisons
// never see a null pointer.
std::string Attribute(CXMLElement* element, const char* name) {
  CXMLElement* a = element->FindParam(name);
  return a && a->GetValue() ? a->GetValue() : "<missing>";
}

TEST(DiagramShapesTest, FileElementRoundTrip) {
  CEntityLabel label;
  label.SetId(1000);
  // The non-ASCII title shows that the title's bytes come through the element unchanged.
  label.SetTitle("Démarrage caméra");
  label.SetName("cam");
  // A negative left and a right far past the canvas test signed values, and a label has no maximum
  // that would clamp them.
  label.SetRect(RECT{-5, 20, 1300, 84});
  std::unique_ptr<CXMLElement> element(label.GetXMLElement());
  // The element name is the type name, an underscore, then the id.
  EXPECT_STREQ(element->GetElementName(), "ID_LABEL_1000");
  EXPECT_EQ(Attribute(element.get(), "Type"), "5");
  EXPECT_EQ(Attribute(element.get(), "Identifiant"), "1000");
  EXPECT_EQ(Attribute(element.get(), "Titre"), "Démarrage caméra");
  EXPECT_EQ(Attribute(element.get(), "Name"), "cam");
  EXPECT_EQ(Attribute(element.get(), "Rectangle"), "-5,20,1300,84");
  EXPECT_EQ(Attribute(element.get(), "Color"), "-1,-1,-1");  // no fill
  // The attributes must come out in this order. The loop walks them with GetFirstChildXml and
  // GetNextChild, which keep their position inside the element.
  const char* order[] = {"Type", "Identifiant", "Titre", "Name", "Rectangle", "Color"};
  CXMLElement* child = element->GetFirstChildXml();
  for (const char* name : order) {
    ASSERT_TRUE(child);
    EXPECT_STREQ(child->GetElementName(), name);
    child = element->GetNextChild();
  }

  CEntityLabel read;
  read.SetXMLElement(element.get());
  EXPECT_EQ(read.GetId(), 1000);
  EXPECT_EQ(read.GetTitle(), "Démarrage caméra");
  EXPECT_EQ(read.GetName(), "cam");
  // The "-1,-1,-1" colour is read back as all bits set.
  EXPECT_EQ(read.GetBodyColor(), 0xFFFFFFFFu);
  const RECT rc = read.GetRect();
  EXPECT_EQ(rc.left, -5);
  EXPECT_EQ(rc.right, 1300);

  // Three zeros read back as black; missing attributes keep what the constructor set.
  std::unique_ptr<CXMLElement> partial(new CXMLElement);
  // This element holds only a Color attribute, so every other field of the box must keep its
  // constructor value.
  partial->Create("x", XML_ELEMENT);
  auto* colour = new CXMLElement;
  colour->Create("Color", XML_ATTRIBUTE);
  colour->SetValue("0,0,0");
  partial->AppendChild(colour);
  CEntityBox box;
  const int id = box.GetId();
  box.SetXMLElement(partial.get());
  EXPECT_EQ(box.GetBodyColor(), 0u);
  EXPECT_EQ(box.GetId(), id);
  EXPECT_EQ(box.GetTitle(), "Action");
  // Passing null must simply return; nothing is checked afterwards.
  box.SetXMLElement(nullptr);
}

// Each shape drawn at (10, 10) shows its outline where its rectangle says, filled with its body colour.
TEST(DiagramShapesTest, ShapesPaintTheirOutlines) {
  // Samples default to black, the outline colour, so only fill and background samples name a
  // colour.
  struct Sample {
    int x, y;
    uint32_t rgb = kBlack;
  };
  struct Case {
    int type;
    std::vector<Sample> samples;
  } cases[] = {
      {ID_BOX, {{10, 40}, {137, 40}, {74, 10}, {74, 73}, {9, 40, kWhite}, {12, 12, kRed}, {135, 70, kRed}}},
      {ID_CONDITION, {{74, 10}, {10, 42}, {138, 42}, {74, 74}, {12, 12, kWhite}, {20, 42, kRed}, {136, 42, kRed}}},
      {ID_CONNECTOR, {{26, 10}, {10, 26}, {11, 11, kWhite}, {15, 26, kRed}}},
      {ID_IO, {{70, 10}, {70, 74}, {12, 12, kWhite}, {135, 70, kWhite}, {20, 72, kRed}}},
      {ID_TERMINATOR, {{74, 10}, {10, 26}, {10, 10, kWhite}, {15, 35, kRed}}},
      {ID_LABEL, {{10, 60, kRed}, {130, 20, kRed}, {10, 90, kWhite}}},
  };
  for (const Case& c : cases) {
    Canvas canvas;
    std::unique_ptr<CDiagramEntity> e(CreateDiagramEntity(c.type));
    // A red body tells the fill apart from the white background and the black outline.
    e->SetBodyColor(RGB(255, 0, 0));
    // 10..138 by 10..74 is 128 by 64, the fixed size of the box, condition and I/O shapes. The
    // connector is held to 10..42 on both axes, so its top middle is (26, 10). The terminator is
    // held to a height of 32, so its left middle is (10, 26).
    e->SetRect(10, 10, 138, 74);
    e->DrawObject(canvas.dc(), 1.0);
    for (const Sample& s : c.samples)
      EXPECT_EQ(canvas.Rgb(s.x, s.y), s.rgb) << e->GetTitle() << " at " << s.x << "," << s.y;
  }
}

TEST(DiagramShapesTest, ZoomScalesTheDrawingAndMarkersShowTheSelection) {
  Canvas canvas;
  CEntityConnector connector;
  // At zoom 2 the rectangle 5..37 is drawn as 10..74, giving a centre at (42, 42) and a radius of
  // 32.
  connector.SetRect(5, 5, 37, 37);
  connector.Select(true);
  // DrawObject records the zoom it was given, and GetZoom reports it.
  connector.DrawObject(canvas.dc(), 2.0);
  EXPECT_DOUBLE_EQ(connector.GetZoom(), 2.0);
  // The circle of radius 32 around (42, 42) crosses the row y = 30 near x = 12 and x = 72.
  int first = -1, last = -1;
  for (int x = 0; x < 100; ++x) {
    // Keeps the first and last black pixels of row 30, which are where the outline crosses the
    // row.
    if (canvas.Rgb(x, 30) != kBlack) continue;
    if (first < 0) first = x;
    last = x;
  }
  EXPECT_NEAR(first, 12, 1);
  EXPECT_NEAR(last, 72, 1);
  EXPECT_EQ(canvas.Rgb(42, 10), kGreen);    // the top-middle marker
  EXPECT_EQ(canvas.Rgb(10, 42), kGreen);    // inside the left-middle marker (10 - 4 .. 10 + 4)
  EXPECT_EQ(canvas.Rgb(6, 42), kBlack);     // its outline
  EXPECT_EQ(canvas.Rgb(10, 10), kWhite);    // no corner markers on a closed shape

  Canvas target;
  connector.SetLinkable(true);  // the link-target mark wins: hollow dotted markers
  connector.DrawObject(target.dc(), 2.0);
  EXPECT_NE(target.Rgb(10, 42), kGreen);
  // The hollow marker leaves the pixel next to the filled marker's outline white.
  EXPECT_EQ(target.Rgb(9, 42), kWhite);
}

TEST(DiagramShapesTest, LineSegmentIsDashedAndTitledOnlyWithATitle) {
  Canvas canvas;
  CEntityLineSegment line;
  // A horizontal line on row 60, 180 pixels long.
  line.SetRect(10, 60, 190, 60);
  line.SetTitle("");
  line.DrawObject(canvas.dc(), 1.0);
  int black = 0;
  for (int x = 10; x < 190; ++x) black += canvas.Rgb(x, 60) == kBlack;
  EXPECT_GT(black, 40);
  // Between 41 and 169 black pixels out of 180 means the line has gaps but is not missing.
  EXPECT_LT(black, 170);  // dashed
  for (int y = 30; y < 58; ++y)
    for (int x = 10; x < 190; ++x) ASSERT_EQ(canvas.Rgb(x, y), kWhite);  // no title

  // The title is drawn onto the same canvas. The band above the line was checked as blank, so any
  // ink there now comes from the title.
  line.SetTitle("Go");
  line.DrawObject(canvas.dc(), 1.0);
  int ink = 0;
  // Rows 42 to 59 cover the 18 rows just above the line.
  for (int y = 60 - 4 - 14; y < 60; ++y)
    for (int x = 10; x < 190; ++x) ink += canvas.Rgb(x, y) != kWhite;
  EXPECT_GT(ink, 10);  // the title sits above the line
}

}  // namespace
