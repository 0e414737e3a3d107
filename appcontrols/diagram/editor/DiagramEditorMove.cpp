// Moving the selection: one entity by its grabbed corner, or several together by the anchor's move, with the
// lines linked to them following.
#include "appcontrols/diagram/DiagramGeometry.h"
#include "appcontrols/diagram/DiagramLink.h"
#include "appcontrols/diagram/editor/DiagramEditor.h"
#include "appcontrols/diagram/editor/EditorMath.h"

namespace SkyvaneLib {

using diagram::HIT_BOTTOMRIGHT;
using diagram::HIT_TOPLEFT;
using diagram::ToInt;

namespace {

// The point of a line attached at `end` (2 its start, 7 its end) goes to (x, y).
void SetLinePoint(CDiagramEntity* line, int end, double x, double y) {
  if (end == HIT_TOPLEFT) {
    line->SetLeft(x);
    line->SetTop(y);
  } else if (end == HIT_BOTTOMRIGHT) {
    line->SetRight(x);
    line->SetBottom(y);
  }
}

void MoveLinePoint(CDiagramEntity* line, int end, double dx, double dy) {
  if (end == HIT_TOPLEFT) SetLinePoint(line, end, line->GetLeft() + dx, line->GetTop() + dy);
  if (end == HIT_BOTTOMRIGHT) SetLinePoint(line, end, line->GetRight() + dx, line->GetBottom() + dy);
}

// Moves every end of the lines that is attached to `entity` by (dx, dy).
void MoveEndsOn(const std::vector<CDiagramEntity*>& lines, const CDiagramEntity* entity, double dx, double dy) {
  for (CDiagramEntity* line : lines) {
    const CDiagramLink* link = line->GetLink();
    if (link->GetTo() == entity) MoveLinePoint(line, link->GetToType(), dx, dy);
    if (link->GetFrom() == entity) MoveLinePoint(line, link->GetFromType(), dx, dy);
  }
}

}  // namespace

void CDiagramEditorUI::MoveObject(const POINT& pagePoint, const double& offsetX, const double& offsetY) {
  // The unselected lines, which follow the entities they are attached to.
  std::vector<CDiagramEntity*> lines;
  for (CDiagramEntity* e : m_objs.GetData())
    if (!e->IsSelected() && e->GetLink()) lines.push_back(e);
  if (ValidAnchor())
    MoveWithAnchor(pagePoint, offsetX, offsetY, lines);
  else
    MoveSingle(pagePoint, offsetX, offsetY, lines);
  SetModified(true);
}

void CDiagramEditorUI::MoveSingle(const POINT& p, double offsetX, double offsetY,
                                  const std::vector<CDiagramEntity*>& lines) {
  CDiagramEntity* e = GetSelectedObject();
  if (!e) return;
  double left = p.x - offsetX, top = p.y - offsetY;
  if (m_snap) {
    left = SnapX(ToInt(left));
    top = SnapY(ToInt(top));
  }
  double right = left + e->GetWidth(), bottom = top + e->GetHeigth();
  AdjustForRestraints(left, top, right, bottom);
  // A line held by a link moves with what it is attached to, not by itself.
  const CDiagramLink* own = e->GetLink();
  if (own && (own->GetFrom() || own->GetTo())) return;
  e->SetRect(left, top, right, bottom);
  const POINT c = e->CenterObject();
  for (CDiagramEntity* line : lines) {
    const CDiagramLink* link = line->GetLink();
    if (link->GetTo() == e) SetLinePoint(line, link->GetToType(), c.x, c.y);
    if (link->GetFrom() == e) SetLinePoint(line, link->GetFromType(), c.x, c.y);
  }
}

void CDiagramEditorUI::MoveWithAnchor(const POINT& p, double offsetX, double offsetY,
                                      const std::vector<CDiagramEntity*>& lines) {
  CDiagramEntity* anchor = m_multiSelObj;
  double left = p.x - offsetX, top = p.y - offsetY;
  if (m_snap) {
    left = SnapX(ToInt(left));
    top = SnapY(ToInt(top));
  }
  double dx = left - anchor->GetLeft(), dy = top - anchor->GetTop();
  InsideRestraints(dx, dy);
  auto move = [&](CDiagramEntity* e) {
    if (const CDiagramLink* link = e->GetLink()) {
      const CDiagramEntity *from = link->GetFrom(), *to = link->GetTo();
      if ((!from && !to) || (from && to && from->IsSelected() && to->IsSelected())) {
        e->MoveRect(dx, dy);
      } else {
        if (from && from->IsSelected()) MoveLinePoint(e, link->GetFromType(), dx, dy);
        if (to && to->IsSelected()) MoveLinePoint(e, link->GetToType(), dx, dy);
      }
    } else {
      e->MoveRect(dx, dy);
    }
    MoveEndsOn(lines, e, dx, dy);
  };
  move(anchor);
  for (CDiagramEntity* e : m_objs.GetData())
    if (e != anchor && e->IsSelected()) move(e);
}

void CDiagramEditorUI::MoveObject(CDiagramEntity* entity, const RECT& rect) {
  if (entity) entity->SetRect(rect);
}

}  // namespace SkyvaneLib
