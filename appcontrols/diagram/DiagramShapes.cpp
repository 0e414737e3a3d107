/*
 * Draws each diagram shape and builds shapes by type number. Each constructor sets its type,
 * default title and sizes through InitShape. Each Draw selects a brush and pen into a CGdiScope,
 * draws the outline, then draws the title over it. When Draw returns, the DC gets its previous
 * objects back and any GDI objects created for the drawing are deleted. CreateDiagramEntity and
 * IdCounterOf map the same eight type numbers: one to a new entity, the other to that class's id
 * counter, which ReserveDiagramId moves past ids read from a file.
 */
#include "appcontrols/diagram/DiagramShapes.h"

#include <algorithm>

#include "appcontrols/diagram/DiagramGeometry.h"
#include "appcontrols/diagram/EntityLinkableLineSegment.h"
#include "appcontrols/diagram/GdiScope.h"
#include "plat/gdi.h"

namespace SkyvaneLib {

using namespace diagram;

namespace {

constexpr COLORREF kWhite = 0x00FFFFFF;
// Body colour that UseBodyBrush turns into the hollow stock brush instead of a solid one, so the
// shape's inside is left unpainted; the label starts with it.
constexpr COLORREF kNoFill = 0xFFFFFFFF;
// Size pair the label and the plain line segment pass to InitShape where the fixed shapes pass a
// width and height.
constexpr SIZE kFree = {-1, -1};
// DrawText formats of the titles.
constexpr UINT kWrapped = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;                  // 0x811
constexpr UINT kOneLine = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;    // 0x825
constexpr UINT kTopLeft = DT_LEFT | DT_WORDBREAK | DT_NOPREFIX;                    // 0x810

// The hollow stock brush is only selected, while a solid brush is handed to the scope, which
// deletes it after the previous brush is selected back.
void UseBodyBrush(CGdiScope& scope, COLORREF colour) {
  if (colour == kNoFill)
    scope.Use(GetStockObject(HOLLOW_BRUSH));
  else
    scope.Own(CreateSolidBrush(colour));
}

// The zoomed title font is owned by the scope and stays selected until the scope ends; the
// transparent background lets the shape's fill show between the letters.
void DrawTitle(HDC hdc, CGdiScope& scope, const CDiagramEntity& entity, RECT rect, UINT format) {
  scope.Own(CreateTitleFont(entity.GetZoom()));
  scope.Transparent();
  DrawTitleText(hdc, entity.TitleText(), rect, format);
}

// Filled with the body colour, stroked with the black stock pen, titled inside.
template <class Outline>
void DrawOutlined(HDC hdc, const CDiagramEntity& entity, RECT titleRect, UINT format, Outline outline) {
  // Brush and pen are selected before outline() runs so the outline takes them, and the title
  // comes after so its text lies on top of the fill; this one scope undoes all of it at the end of
  // the call.
  CGdiScope scope(hdc);
  UseBodyBrush(scope, entity.GetBodyColor());
  scope.Use(GetStockObject(BLACK_PEN));
  outline();
  DrawTitle(hdc, scope, entity, titleRect, format);
}

}  // namespace

// Per-class id counters, each starting at 0; ReserveDiagramId raises them past ids loaded from a
// file.
int CEntityCondition::s_currentID = 0;
int CEntityConnector::s_currentID = 0;
int CEntityBox::s_currentID = 0;
int CEntityIO::s_currentID = 0;
int CEntityLabel::s_currentID = 0;
int CEntityLineSegment::s_currentID = 0;
int CEntityTerminator::s_currentID = 0;

CEntityCondition::CEntityCondition() { InitShape(ID_CONDITION, "Condition", {128, 64}, {128, 64}, true); }

void CEntityCondition::Draw(HDC hdc, RECT rc) {
  // Middle of the rectangle: rc {0, 0, 128, 64} gives midX 64 and midY 32, so the diamond's
  // corners are (0,32), (64,0), (128,32) and (64,64).
  const LONG midX = rc.left + (rc.right - rc.left) / 2, midY = rc.top + (rc.bottom - rc.top) / 2;
  const POINT diamond[4] = {{rc.left, midY}, {midX, rc.top}, {rc.right, midY}, {midX, rc.bottom}};
  DrawOutlined(hdc, *this, ConditionTitleRect(rc), kWrapped, [&] { Polygon(hdc, diamond, 4); });
}

CEntityConnector::CEntityConnector() { InitShape(ID_CONNECTOR, "X", {32, 32}, {32, 32}, true); }

void CEntityConnector::Draw(HDC hdc, RECT rc) {
  // The circle fills rc, and its title is one centred line across the whole rectangle.
  DrawOutlined(hdc, *this, rc, kOneLine, [&] { Ellipse(hdc, rc.left, rc.top, rc.right, rc.bottom); });
}

CEntityBox::CEntityBox() { InitShape(ID_BOX, "Action", {128, 64}, {128, 64}, true); }

void CEntityBox::Draw(HDC hdc, RECT rc) {
  const RECT title = BoxTitleRect(rc, GetZoom(), GetMarkerSize().cx);
  DrawOutlined(hdc, *this, title, kWrapped, [&] { Rectangle(hdc, rc.left, rc.top, rc.right, rc.bottom); });
}

CEntityIO::CEntityIO() { InitShape(ID_IO, "Input/Output", {128, 64}, {128, 64}, true); }

void CEntityIO::Draw(HDC hdc, RECT rc) {
  // Slant offset is the marker width times the zoom, rounded: a marker 8 wide at zoom 1.5 gives
  // 12, so the top edge starts 12 right of rc.left and the bottom edge ends 12 left of rc.right, a
  // parallelogram.
  const int a = Rounded(GetMarkerSize().cx * GetZoom());
  const POINT slanted[4] = {{rc.left + a, rc.top}, {rc.right, rc.top}, {rc.right - a, rc.bottom}, {rc.left, rc.bottom}};
  const RECT title = BoxTitleRect(rc, GetZoom(), GetMarkerSize().cx);
  DrawOutlined(hdc, *this, title, kWrapped, [&] { Polygon(hdc, slanted, 4); });
}

CEntityLabel::CEntityLabel() {
  InitShape(ID_LABEL, "Label", {40, 12}, kFree, false);
  // Labels start with no fill, so only their text shows until a body colour is set.
  SetBodyColor(kNoFill);
}

void CEntityLabel::Draw(HDC hdc, RECT rc) {
  CGdiScope scope(hdc);
  UseBodyBrush(scope, GetBodyColor());
  // NULL_PEN leaves the rectangle unstroked, so Rectangle only paints the fill, if there is one.
  scope.Use(GetStockObject(NULL_PEN));
  Rectangle(hdc, rc.left, rc.top, rc.right, rc.bottom);
  // Text goes top-left, word-wrapped across the whole label rectangle.
  DrawTitle(hdc, scope, *this, rc, kTopLeft);
}

CEntityLineSegment::CEntityLineSegment() { InitShape(ID_LINE_SEGMENT, "LineSegment", kFree, kFree, false); }

void CEntityLineSegment::Draw(HDC hdc, RECT rc) {
  CGdiScope scope(hdc);
  scope.Use(GetStockObject(BLACK_BRUSH));
  // Dashed pen created here and owned by the scope.
  scope.Own(CreatePen(PS_DASH, 0, RGB(0, 0, 0)));
  // rc is not normalised: left/top is the line's start and right/bottom its end, so the line can
  // run in any direction.
  MoveToEx(hdc, rc.left, rc.top, nullptr);
  LineTo(hdc, rc.right, rc.bottom);
  const std::string& title = TitleText();
  // An empty title skips the font and the title rectangle altogether.
  if (title.empty()) return;
  // The character count used for sizing is clamped to kShownTitleChars, the most DrawTitleText
  // will draw.
  const RECT titleRect =
      LineTitleRect({rc.left, rc.top}, {rc.right, rc.bottom}, GetZoom(), GetMarkerSize().cx,
                    std::min(title.size(), kShownTitleChars));
  DrawTitle(hdc, scope, *this, titleRect, kOneLine);
}

CEntityTerminator::CEntityTerminator() { InitShape(ID_TERMINATOR, "Start/End", {128, 32}, {128, 32}, true); }

void CEntityTerminator::Draw(HDC hdc, RECT rc) {
  // Corner ellipse width and height scale the marker size by the zoom; a marker of 8 by 8 at zoom
  // 2 rounds the corners with 16 by 16 ellipses.
  const int ew = Rounded(GetMarkerSize().cx * GetZoom()), eh = Rounded(GetMarkerSize().cy * GetZoom());
  DrawOutlined(hdc, *this, rc, kWrapped,
               [&] { RoundRect(hdc, rc.left, rc.top, rc.right, rc.bottom, ew, eh); });
}

// Returns a new heap object that nothing here keeps; an unknown type number gives null rather than
// a default shape.
CDiagramEntity* CreateDiagramEntity(int type) {
  switch (type) {
    case ID_CONDITION: return new CEntityCondition;
    case ID_CONNECTOR: return new CEntityConnector;
    case ID_BOX: return new CEntityBox;
    case ID_IO: return new CEntityIO;
    case ID_LABEL: return new CEntityLabel;
    case ID_LINE_SEGMENT: return new CEntityLineSegment;
    case ID_LINKABLE_LINE_SEGMENT: return new CEntityLinkableLineSegment;
    case ID_TERMINATOR: return new CEntityTerminator;
    default: return nullptr;
  }
}

namespace {

// Lists the same types as CreateDiagramEntity; a type missing here would have its loaded ids
// ignored by ReserveDiagramId.
int* IdCounterOf(int type) {
  switch (type) {
    case ID_CONDITION: return &CEntityCondition::s_currentID;
    case ID_CONNECTOR: return &CEntityConnector::s_currentID;
    case ID_BOX: return &CEntityBox::s_currentID;
    case ID_IO: return &CEntityIO::s_currentID;
    case ID_LABEL: return &CEntityLabel::s_currentID;
    case ID_LINE_SEGMENT: return &CEntityLineSegment::s_currentID;
    case ID_LINKABLE_LINE_SEGMENT: return &CEntityLinkableLineSegment::s_currentID;
    case ID_TERMINATOR: return &CEntityTerminator::s_currentID;
    default: return nullptr;
  }
}

}  // namespace

void ReserveDiagramId(int type, int id) {
  int* counter = IdCounterOf(type);
  // Only moves a counter forward: with a counter of 5, id 9 sets it to 10 while id 3 leaves it at
  // 5; ids above kMaxFileId and unknown types change nothing.
  if (counter && id >= *counter && id <= kMaxFileId) *counter = id + 1;
}

}  // namespace SkyvaneLib
