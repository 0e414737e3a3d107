// The one shape that joins two others: a line that owns a link, is clipped to the outlines of the entities at its
// ends when drawn, and is routed as a horizontal leg, a small chamfer and a vertical leg, with arrow heads.
#pragma once

#include "appcontrols/diagram/DiagramLink.h"
#include "appcontrols/diagram/DiagramShape.h"

namespace SkyvaneLib {

class CEntityLinkableLineSegment : public CDiagramShape<CEntityLinkableLineSegment> {
 public:
  CEntityLinkableLineSegment();
  CEntityLinkableLineSegment(const CEntityLinkableLineSegment&) = default;
  ~CEntityLinkableLineSegment() override;

  CDiagramLink* GetLink() override { return &m_link; }
  void Draw(HDC hdc, RECT rect) override;

  // Moves the start and end points of the drawing rectangle onto the end entities; true when the route is one
  // straight segment.
  bool LimitZoneObject(POINT& start, POINT& end, RECT rect, int& sideStart, int& sideEnd) const;
  // Arrow heads at the points of `rect` (start = left/top, end = right/bottom), by the link type.
  void DrawArrow(HDC hdc, int sideStart, int sideEnd, RECT rect) const;
  // True when the rectangle lies within the rectangle of an attached end entity (diagram units).
  bool LimitHoverObject(RECT rect) const;

  static int s_currentID;

 private:
  CDiagramLink m_link;
};

}  // namespace SkyvaneLib
