/*
 * Draws and measures the line that links two entities. Each call builds an Ends from the line's
 * link, turning each attached end entity into a LinkEndShape. Those go to the routing functions:
 * PlaceLinkEnds moves the rectangle's corners onto the end entities, and RoutePolyline turns the
 * result into a straight segment or an elbow. ArrowHead gives the triangles DrawArrow fills.
 * LimitZoneObject runs the same placement as Draw, so callers get the points Draw would use.
 */
#include "appcontrols/diagram/EntityLinkableLineSegment.h"

#include <algorithm>

#include "appcontrols/diagram/DiagramGeometry.h"
#include "appcontrols/diagram/GdiScope.h"
#include "appcontrols/diagram/LinkRouting.h"
#include "plat/gdi.h"

namespace SkyvaneLib {

using namespace diagram;

int CEntityLinkableLineSegment::s_currentID = 0;

namespace {

// An end takes part in the drawing when it has an entity and is attached at the start or the end point.
bool EndShape(CDiagramEntity* entity, int point, LinkEndShape& out) {
  // An end with no entity, or attached at no point, is left out, and placement keeps the
  // rectangle's own corner there; a condition is flagged so its line meets the diamond's corners.
  if (!entity || (point != LINK_POINT_START && point != LINK_POINT_END)) return false;
  out = {point,         entity->GetLeft(), entity->GetTop(), entity->GetRight(), entity->GetBottom(),
         entity->GetZoom(), entity->GetType() == ID_CONDITION};
  return true;
}

struct Ends {
  LinkEndShape from{}, to{};
  // These point at this object's own from and to, so an Ends is used where it was built; null
  // means that end is not placed.
  const LinkEndShape* fromPtr = nullptr;
  const LinkEndShape* toPtr = nullptr;

  explicit Ends(const CDiagramLink& link) {
    if (EndShape(link.GetFrom(), link.GetFromType(), from)) fromPtr = &from;
    if (EndShape(link.GetTo(), link.GetToType(), to)) toPtr = &to;
  }
};

}  // namespace

CEntityLinkableLineSegment::CEntityLinkableLineSegment() {
  InitShape(ID_LINKABLE_LINE_SEGMENT, "Linkable", {-1, -1}, {-1, -1}, true);
}

CEntityLinkableLineSegment::~CEntityLinkableLineSegment() = default;

bool CEntityLinkableLineSegment::LimitZoneObject(POINT& start, POINT& end, RECT rect, int& sideStart,
                                                 int& sideEnd) const {
  const Ends ends(m_link);
  const LinkRoute route = PlaceLinkEnds(rect, GetZoom(), ends.fromPtr, ends.toPtr);
  start = route.start;
  end = route.end;
  sideStart = route.sideStart;
  sideEnd = route.sideEnd;
  return route.straight;
}

void CEntityLinkableLineSegment::Draw(HDC hdc, RECT rect) {
  CGdiScope scope(hdc);
  scope.Use(GetStockObject(BLACK_BRUSH));
  scope.Use(GetStockObject(BLACK_PEN));
  const Ends ends(m_link);
  const LinkRoute route = PlaceLinkEnds(rect, GetZoom(), ends.fromPtr, ends.toPtr);
  // When an end entity covers the whole placed line, nothing is drawn: no line, arrows or title.
  if (RouteInsideEnd(route, GetZoom(), ends.fromPtr, ends.toPtr)) return;
  // Four points is the most RoutePolyline fills (the elbow); count says how many are valid.
  POINT pts[4];
  const int count = RoutePolyline(rect, route, pts);
  Polyline(hdc, pts, count);
  // The arrows get the placed start as a rectangle's left/top and the placed end as its
  // right/bottom.
  DrawArrow(hdc, route.sideStart, route.sideEnd, {route.start.x, route.start.y, route.end.x, route.end.y});
  const std::string& title = TitleText();
  if (title.empty()) return;
  UINT format = DT_CENTER | DT_SINGLELINE | DT_NOPREFIX;
  // A horizontal or vertical route centres the one-line title vertically in its rectangle. An
  // elbow in a rectangle whose top is not above its bottom sets the title at the bottom instead.
  // DT_VCENTER and DT_BOTTOM take effect only with DT_SINGLELINE.
  if (route.start.y == route.end.y || route.start.x == route.end.x)
    format |= DT_VCENTER;
  else if (count == 4 && rect.top >= rect.bottom)
    format |= DT_BOTTOM;
  RECT titleRect = LineTitleRect(route.start, route.end, GetZoom(), GetMarkerSize().cx,
                                 std::min(title.size(), kShownTitleChars));
  scope.Own(CreateTitleFont(GetZoom()));
  scope.Transparent();
  DrawTitleText(hdc, title, titleRect, format);
}

void CEntityLinkableLineSegment::DrawArrow(HDC hdc, int sideStart, int sideEnd, RECT rect) const {
  // Head size is half the marker width at the zoom: a marker 8 wide at zoom 1 gives s = 4, a head
  // 8 deep and 8 wide.
  const int s = Rounded(GetMarkerSize().cx * GetZoom() * 0.5);
  const int type = m_link.GetLinkType();
  POINT head[3];
  // LINK_BOTH (15) shares no bit with LINK_START or LINK_END, so each head tests it by name; the
  // end head has its tip at the right/bottom point and faces the end's side.
  if ((type == LINK_END || type == LINK_BOTH) && ArrowHead({rect.right, rect.bottom}, sideEnd, s, head))
    Polygon(hdc, head, 3);
  if ((type == LINK_START || type == LINK_BOTH) && ArrowHead({rect.left, rect.top}, sideStart, s, head))
    Polygon(hdc, head, 3);
}

bool CEntityLinkableLineSegment::LimitHoverObject(RECT rect) const {
  // Compared in diagram units with no zoom, unlike RouteInsideEnd; the rectangle is normalised
  // first so the line's direction does not matter.
  const RECT r = Normalized(rect);
  auto within = [&](CDiagramEntity* e, int point) {
    return e && (point == LINK_POINT_START || point == LINK_POINT_END) && e->GetLeft() <= r.left &&
           e->GetRight() >= r.right && e->GetTop() <= r.top && e->GetBottom() >= r.bottom;
  };
  return within(m_link.GetFrom(), m_link.GetFromType()) || within(m_link.GetTo(), m_link.GetToType());
}

}  // namespace SkyvaneLib
