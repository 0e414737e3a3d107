// The editor's mouse: selecting, starting a move or a resize, inserting with the armed tool, drawing links onto
// shapes, resizing the page, the rubber band and the zoom tools.
#include <algorithm>

#include "appcontrols/diagram/DiagramGeometry.h"
#include "appcontrols/diagram/DiagramLink.h"
#include "appcontrols/diagram/DiagramShapes.h"
#include "appcontrols/diagram/editor/DiagramEditor.h"
#include "appcontrols/diagram/editor/EditorMath.h"
#include "plat/gdi.h"
#include "plat/user.h"

namespace SkyvaneLib {

using diagram::HIT_BODY;
using diagram::HIT_BOTTOMRIGHT;
using diagram::HIT_TOPLEFT;
using diagram::ToIntRounded;

void CDiagramEditorUI::DoEvent(tagTEventUI& event) {
  // While the control takes no mouse input, mouse events go to the parent, or to the container's
  // default handling when there is no parent; other events go on below.
  const bool mouse = event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND;
  if (!IsMouseEnabled() && mouse) {
    if (m_pParent)
      m_pParent->DoEvent(event);
    else
      CContainerUI::DoEvent(event);
    return;
  }
  // Stored before any dispatch so ControlDown and the handlers read the modifier keys of this very
  // event.
  m_keyState = event.wKeyState;
  const RECT rc = m_rcItem;
  switch (event.Type) {
    // Focus and cursor events are handled here even when the control is disabled; any other event
    // then goes to the container.
    case UIEVENT_SETFOCUS: m_bFocused = true; return;
    case UIEVENT_KILLFOCUS: m_bFocused = false; return;
    case UIEVENT_SETCURSOR: SetCursor(LoadCursorA(nullptr, IDC_HAND)); return;
    default: break;
  }
  if (!IsEnabled()) {
    CContainerUI::DoEvent(event);
    return;
  }
  switch (event.Type) {
    // The key is narrowed to its low byte before OnKeyDown sees it.
    case UIEVENT_KEYDOWN: OnKeyDown(static_cast<unsigned char>(event.chKey), event.wKeyState); return;
    case UIEVENT_MOUSEMOVE: OnMouseMove(event.ptMouse, rc); return;
    case UIEVENT_BUTTONDOWN: OnLButtonDown(event.ptMouse, rc); return;
    case UIEVENT_BUTTONUP: OnLButtonUp(event.ptMouse, rc); return;
    case UIEVENT_RBUTTONDOWN: OnRButtonDown(event.ptMouse, rc); return;
    case UIEVENT_RBUTTONUP: OnRButtonUp(event.ptMouse, rc); return;
    case UIEVENT_DBLCLICK:
      OnLButtonDblClk(event.ptMouse, rc);
      // The host is told of every double click, after the zoom tools have had it.
      if (m_pManager) m_pManager->SendNotify(this, "dblclick");
      return;
    default: CContainerUI::DoEvent(event);
  }
}

void CDiagramEditorUI::SetPipeEntity(ETypeEntity tool) {
  m_pipeEntity = tool;
  // Only tools from ID_CONDITION through ID_TERMINATOR arm drawing mode and drop the anchor; any
  // other tool, the zoom tools included, leaves the editor in MODE_NONE.
  if (tool >= ID_CONDITION && tool <= ID_TERMINATOR) {
    m_interactMode = MODE_DRAWING;
    m_multiSelObj = nullptr;
  } else {
    m_interactMode = MODE_NONE;
  }
}

bool CDiagramEditorUI::ControlDown() const { return (m_keyState & MK_CONTROL) != 0; }

POINT CDiagramEditorUI::ControlPoint(const POINT& windowPoint, const RECT& rc) const {
  // Window coordinates become coordinates from the control's top-left corner; ScreenToVirtual then
  // turns those into page units.
  return POINT{windowPoint.x - rc.left, windowPoint.y - rc.top};
}

// The press point relative to where the entity's top-left corner is shown (scroll included, so a drag in a
// scrolled view does not jump by the scroll amount).
POINT CDiagramEditorUI::GrabOffset(const POINT& controlPoint, const CDiagramEntity* entity) const {
  POINT corner{static_cast<LONG>(entity->GetLeft()), static_cast<LONG>(entity->GetTop())};
  VirtualToScreen(corner);
  // Example: a corner shown at x 200 with the view scrolled by 50 appears at 150, so a press at
  // control x 170 gives an offset of 20.
  return POINT{controlPoint.x - (corner.x - ScrollPosX()), controlPoint.y - (corner.y - ScrollPosY())};
}

bool CDiagramEditorUI::IsResizable(const CDiagramEntity* entity) const {
  const SIZE minimum = entity->GetMinimumSize(), maximum = entity->GetMaximumSize();
  // An entity counts as resizable when its minimum or its maximum is -1 in both directions;
  // otherwise a handle press starts no resize.
  return (minimum.cx == -1 && minimum.cy == -1) || (maximum.cx == -1 && maximum.cy == -1);
}

// ---------------------------------------------------------------- button down

bool CDiagramEditorUI::PressWithZoomTool() {
  if (m_pipeEntity != ID_ZOOM_PLUS && m_pipeEntity != ID_ZOOM_MOINS) return false;
  // A press with a zoom tool moves the zoom by ten steps and marks the diagram modified; nothing
  // else of the press is handled.
  ChangeZoom(m_pipeEntity == ID_ZOOM_PLUS ? 10 * m_zoomStep : -10 * m_zoomStep, true);
  return true;
}

// A press on the body of one of several selected entities, Control up, starts moving them all.
void CDiagramEditorUI::PressOnSelection(const POINT& controlPoint, const POINT& p) {
  // With one or no entity selected, or with Control held, nothing happens here and the press goes
  // on to PressOnEntities and PressOnPage.
  if (GetSelectCount() <= 1 || ControlDown()) return;
  // The loop does not stop at the first hit: when several selected bodies lie under p, the last
  // one in list order becomes the anchor and gives the grab offset.
  for (CDiagramEntity* e : m_objs.GetData()) {
    if (!e->IsSelected() || e->GetHitCode(p) != HIT_BODY) continue;
    m_interactMode = MODE_MOVING;
    m_multiSelObj = e;
    const POINT grab = GrabOffset(controlPoint, e);
    m_deltaX = grab.x;
    m_deltaY = grab.y;
  }
  if (m_interactMode == MODE_MOVING) {
    SetCursor(m_multiSelObj->GetCursor(HIT_BODY));
    // The snapshot is taken once, at the press, so the history holds the positions from before the
    // drag.
    m_objs.Snapshot();
  }
}

void CDiagramEditorUI::PressOnEntities(const POINT& controlPoint, const POINT& p) {
  const bool control = ControlDown();
  if (!control) m_objs.UnselectAll();
  auto& objs = m_objs.GetData();
  // The list is tried from its end, and only the first entity hit is handled (the break below).
  for (int i = static_cast<int>(objs.size()) - 1; i >= 0; --i) {
    CDiagramEntity* e = objs[i];
    const int hit = e->GetHitCode(p);
    if (hit == 0) continue;
    // With Control the hit entity is only toggled in the selection; no move or resize starts.
    if (control) {
      e->Select(!e->IsSelected());
    } else {
      m_objs.UnselectAll();
      e->Select(true);
    }
    if (hit == HIT_BODY && !control) {
      m_interactMode = MODE_MOVING;
      SetCursor(e->GetCursor(HIT_BODY));
      const POINT grab = GrabOffset(controlPoint, e);
      m_deltaX = grab.x;
      m_deltaY = grab.y;
    } else if (!control && IsResizable(e)) {
      bool free = true;
      if (e->GetType() == ID_LINKABLE_LINE_SEGMENT) {
        // Only a free end of a line may be dragged.
        const CDiagramLink* link = e->GetLink();
        const bool from = link->GetFrom() != nullptr, to = link->GetTo() != nullptr;
        // An end counts as attached when its pointer is set, and the pressed handle must not be
        // that end's type; e.g. a line attached only at its from end with from type HIT_TOPLEFT
        // can be dragged by any handle but HIT_TOPLEFT.
        free = (!from && !to) || (from && !to && link->GetFromType() != hit) ||
               (!from && to && link->GetToType() != hit);
      }
      if (free) {
        m_interactMode = MODE_RESIZING;
        m_subMode = hit;
        SetCursor(e->GetCursor(hit));
      }
    }
    Invalidate();
    break;
  }
  // A history step is taken whenever the mode has left MODE_NONE, a move or resize having begun or
  // drawing mode having been kept; a plain selection leaves none.
  if (m_interactMode != MODE_NONE) m_objs.Snapshot();
}

void CDiagramEditorUI::PressOnPage(const POINT& controlPoint, const POINT& p) {
  // The page is handled only when nothing is selected after PressOnEntities, that is when the
  // press hit no entity and Control left no selection.
  if (GetSelectCount() == 0) {
    const SIZE page = GetVirtualSize();
    // Within 10 page units of an edge, e.g. x from 0 to 10 or 790 to 800 on an 800-wide page;
    // m_bgResize is set then even when no handle is hit, and OnSetCursor reads it.
    const bool nearBorder = (p.x >= 0 && p.x <= 10) || (p.x >= page.cx - 10 && p.x <= page.cx) ||
                            (p.y >= 0 && p.y <= 10) || (p.y >= page.cy - 10 && p.y <= page.cy);
    if (nearBorder) {
      m_bgResize = true;
      const int hit = GetHitCode(p);
      // Only hit codes 2 to 9 start a page resize; ResizePage changes the width for codes 4, 7 and
      // 9 and the height for codes 5, 6 and 7.
      if (hit >= 2 && hit <= 9) {
        m_interactMode = MODE_BGRESIZING;
        m_subMode = hit;
        m_objs.Snapshot();
        Invalidate();
      }
    }
    // With no page resize and no Control, a rubber band starts at the press, kept in control
    // coordinates.
    if (m_interactMode == MODE_NONE && !ControlDown()) {
      m_selectionRect = {controlPoint.x, controlPoint.y, controlPoint.x, controlPoint.y};
      m_interactMode = MODE_RUBBERBANDING;
    }
  }
  // With Control and several selected, the anchor becomes the last selected entity whose body lies
  // under p.
  if (GetSelectCount() > 1 && ControlDown()) {
    for (CDiagramEntity* e : m_objs.GetData())
      if (e->IsSelected() && e->GetHitCode(p) == HIT_BODY) m_multiSelObj = e;
  }
}

// A new entity of the armed tool's class at p, sized by the drag that follows; refused when it would not fit.
void CDiagramEditorUI::InsertEntity(POINT p) {
  CDiagramEntity* e = CreateDiagramEntity(m_pipeEntity);
  // The tool is disarmed even when creation fails, so every insert needs the tool chosen again.
  m_pipeEntity = ID_NONE;
  if (!e) {
    m_interactMode = MODE_NONE;
    return;
  }
  if (m_snap) {
    p.x = SnapX(p.x);
    p.y = SnapY(p.y);
  }
  // The entity starts as a zero-size rectangle at the snapped press point; the moves that follow
  // drag its bottom-right corner in MODE_RESIZING.
  e->SetRect(p.x, p.y, p.x, p.y);
  // It is refused before any snapshot, so a refused insert leaves no history step.
  if (OutsideRestraints(p, e->GetRect())) {
    delete e;
    m_interactMode = MODE_NONE;
    return;
  }
  m_objs.Snapshot();
  m_objs.UnselectAll();
  e->Select(true);
  m_objs.Add(e);
  m_interactMode = MODE_RESIZING;
  m_subMode = HIT_BOTTOMRIGHT;
  // The mode is resizing even for an entity that is not resizable; only resizable ones get the
  // corner cursor and the link to a highlighted shape.
  if (IsResizable(e)) {
    SetCursor(e->GetCursor(HIT_BOTTOMRIGHT));
    LinkNewLine(e);
  }
  Invalidate();
}

// A linkable line drawn from a highlighted shape starts attached to it, collapsed onto its centre.
void CDiagramEditorUI::LinkNewLine(CDiagramEntity* line) {
  if (!m_linkTarget) return;
  CDiagramLink* link = line->GetLink();
  // Only a selected linkable line with a free from end whose to end is not already on the target
  // is attached, so a line never joins a shape at both ends.
  if (line->GetType() == ID_LINKABLE_LINE_SEGMENT && line->IsSelected() && link && !link->GetFrom() &&
      link->GetTo() != m_linkTarget) {
    link->SetFromType(HIT_TOPLEFT);
    link->SetFrom(m_linkTarget);
    link->SetFromId(m_linkTarget->GetIdText());
    const POINT c = m_linkTarget->CenterObject();
    line->SetRect(c.x, c.y, c.x, c.y);
  }
  // The target and every highlight are cleared whether or not the line was attached.
  m_linkTarget = nullptr;
  m_objs.UnLinkableAll();
}

void CDiagramEditorUI::OnLButtonDown(const POINT& point, const RECT& rc) {
  if (PressWithZoomTool()) return;
  const POINT controlPoint = ControlPoint(point, rc);
  POINT p = controlPoint;
  ScreenToVirtual(p);
  m_multiSelObj = nullptr;
  m_bgResize = false;
  // Drawing mode survives the press so InsertEntity can still run below; any other mode is reset.
  if (m_interactMode != MODE_DRAWING) m_interactMode = MODE_NONE;
  // A press on the body of one of several selected entities keeps that selection for a group move;
  // only when it started nothing are single entities and the page tried.
  PressOnSelection(controlPoint, p);
  if (m_interactMode == MODE_NONE) {
    PressOnEntities(controlPoint, p);
    PressOnPage(controlPoint, p);
  }
  if (m_interactMode == MODE_DRAWING && m_pipeEntity >= ID_CONDITION && m_pipeEntity <= ID_TERMINATOR) InsertEntity(p);
}

// ---------------------------------------------------------------- mouse move

// Highlights the first entity under p that can take links (lines skipped when asked) as the link target; the
// others lose their highlight.
void CDiagramEditorUI::HighlightLinkTarget(const POINT& p, const CDiagramEntity* skip, bool skipLines) {
  // The target is found again on each move: the first entity in list order that qualifies wins,
  // and every other one loses its highlight.
  m_linkTarget = nullptr;
  for (CDiagramEntity* e : m_objs.GetData()) {
    if (e == skip || !e->GetLinkabled() || (skipLines && e->GetType() == ID_LINKABLE_LINE_SEGMENT)) continue;
    const bool target = !m_linkTarget && e->GetHitCode(p) != 0;
    e->SetLinkable(target);
    if (target) m_linkTarget = e;
  }
}

void CDiagramEditorUI::ResizePage(const POINT& p, const POINT& windowPoint) {
  int x = m_snap ? SnapX(p.x) : p.x, y = m_snap ? SnapY(p.y) : p.y;
  // Coordinates are kept at least 1, so dragging past the page's origin still leaves a page.
  x = std::max(x, 1);
  y = std::max(y, 1);
  SIZE page = GetVirtualSize();
  // Example: code 7 sets width and height; a drag to (600, 400) over content reaching (650, 300)
  // gives a page of 650 by 400.
  if (m_subMode == 4 || m_subMode == 9 || m_subMode == 7) page.cx = x;
  if (m_subMode == 6 || m_subMode == 5 || m_subMode == 7) page.cy = y;
  // The page never becomes smaller than what it holds.
  const SIZE content = GetContainingSize();
  page.cx = std::max(page.cx, content.cx);
  page.cy = std::max(page.cy, content.cy);
  SetVirtualSize(page);
  ScrollPoint(windowPoint);
  SetModified(true);
  Invalidate();
  // The scroll bars are set up again because the page's size has changed.
  SetupScrollbars();
}

namespace {

// Keeps the length from `fixed` to the dragged coordinate within [minimum, maximum] by moving the dragged one;
// `sign` is +1 when the dragged edge is the larger one. -1 limits nothing.
void LimitEdge(double& dragged, double fixed, int sign, LONG minimum, LONG maximum) {
  // Example: fixed 100, sign -1 (a top or left edge), minimum 20: dragged at 90 gives a size of
  // 10, so dragged becomes 80; the maximum is then tested on the corrected value.
  const double size = (dragged - fixed) * sign;
  if (minimum != -1 && size < minimum) dragged = fixed + sign * static_cast<double>(minimum);
  if (maximum != -1 && (dragged - fixed) * sign > maximum) dragged = fixed + sign * static_cast<double>(maximum);
}

}  // namespace

void CDiagramEditorUI::ResizeEntity(const POINT& p, const POINT& windowPoint) {
  CDiagramEntity* e = GetSelectedObject();
  if (!e) return;
  double x = m_snap ? SnapX(p.x) : p.x, y = m_snap ? SnapY(p.y) : p.y;
  double l = e->GetLeft(), t = e->GetTop(), r = e->GetRight(), b = e->GetBottom();
  const SIZE minimum = e->GetMinimumSize(), maximum = e->GetMaximumSize();
  const int sub = m_subMode;
  // Hit codes map to edges as tested here: 2, 3 and 4 move the top, 5, 6 and 7 the bottom, 2, 5
  // and 8 the left, 4, 7 and 9 the right.
  const bool top = sub == 2 || sub == 3 || sub == 4, bottom = sub == 5 || sub == 6 || sub == 7;
  const bool left = sub == 2 || sub == 5 || sub == 8, right = sub == 4 || sub == 7 || sub == 9;
  if (top) LimitEdge(y, b, -1, minimum.cy, maximum.cy);
  if (bottom) LimitEdge(y, t, +1, minimum.cy, maximum.cy);
  if (left) LimitEdge(x, r, -1, minimum.cx, maximum.cx);
  if (right) LimitEdge(x, l, +1, minimum.cx, maximum.cx);
  // Size limits are applied first and the page's restraints last, so the restraints win where the
  // two disagree.
  AdjustForRestraints(x, y);
  if (top) t = y;
  if (bottom) b = y;
  if (left) l = x;
  if (right) r = x;
  e->SetRect(l, t, r, b);
  // Lines are skipped as targets, and the dragged entity itself too, so a dragged line end
  // highlights only other linkable entities.
  if (e->GetLinkabled()) HighlightLinkTarget(p, e, true);
  SetModified(true);
  ScrollPoint(windowPoint);
  Invalidate();
}

void CDiagramEditorUI::DragRubberBand(const POINT& windowPoint, const RECT& rc) {
  // The band is drawn straight on the manager's paint DC, outside any paint; without a manager
  // nothing is drawn.
  HDC hdc = m_pManager ? m_pManager->GetPaintDC() : nullptr;
  // Focus rectangles invert: drawing the previous band again erases it.
  auto draw = [&](const RECT& band) {
    const RECT r = diagram::Normalized(band);
    if (!hdc || r.right <= r.left || r.bottom <= r.top) return;
    const RECT onWindow{r.left + rc.left, r.top + rc.top, r.right + rc.left, r.bottom + rc.top};
    DrawFocusRect(hdc, &onWindow);
  };
  draw(m_selectionRect);
  const POINT scrolled = ScrollPoint(windowPoint);
  // The band's start corner is shifted by the amount ScrollPoint scrolled, so it stays on the same
  // page spot while the end follows the mouse.
  m_selectionRect.left -= scrolled.x;
  m_selectionRect.top -= scrolled.y;
  const POINT controlPoint = ControlPoint(windowPoint, rc);
  m_selectionRect.right = controlPoint.x;
  m_selectionRect.bottom = controlPoint.y;
  draw(m_selectionRect);
}

void CDiagramEditorUI::OnMouseMove(const POINT& point, const RECT& rc) {
  POINT p = ControlPoint(point, rc);
  ScreenToVirtual(p);
  switch (m_interactMode) {
    case MODE_DRAWING:
      if (m_pipeEntity == ID_LINKABLE_LINE_SEGMENT) {
        HighlightLinkTarget(p, nullptr, false);
        Invalidate();
      }
      break;
    case MODE_BGRESIZING: ResizePage(p, point); break;
    case MODE_RESIZING: ResizeEntity(p, point); break;
    case MODE_MOVING:
      // The grab offset is turned from screen pixels into page units: an offset of 20 at zoom 2
      // gives 10.
      MoveObject(p, ToIntRounded(m_deltaX / m_zoom), ToIntRounded(m_deltaY / m_zoom));
      ScrollPoint(point);
      Invalidate();
      break;
    case MODE_RUBBERBANDING: DragRubberBand(point, rc); break;
    default: break;
  }
}

// ---------------------------------------------------------------- button up and the others

void CDiagramEditorUI::SelectInBand(const RECT& band) {
  m_multiSelObj = nullptr;
  m_objs.UnselectAll();
  int selected = 0;
  for (CDiagramEntity* e : m_objs.GetData()) {
    if (e->BodyInRect(band)) continue;  // true means the body does not meet the band
    e->Select(true);
    // The anchor becomes the last entity selected once two or more lie in the band; with only one
    // there is no anchor.
    if (++selected > 1) m_multiSelObj = e;
  }
}

// A line whose free end was dropped on a highlighted shape is attached there, the end on the shape's centre.
void CDiagramEditorUI::AttachDraggedEnds() {
  // Only called with a link target set (OnLButtonUp tests it), so target is not null below.
  CDiagramEntity* target = m_linkTarget;
  for (CDiagramEntity* e : m_objs.GetData()) {
    CDiagramLink* link = e->GetLink();
    if (!e->IsSelected() || !e->GetLinkabled() || !link || e == target) continue;
    // The from end is taken when free; otherwise the to end. An end is left alone when the line's
    // other end is already on the target, so a line never joins a shape to itself.
    const bool fromFree = !link->GetFrom() && link->GetTo() != target;
    const bool toFree = !fromFree && !link->GetTo() && link->GetFrom() != target;
    if (!fromFree && !toFree) continue;
    if (fromFree) {
      link->SetFromType(m_subMode);
      link->SetFrom(target);
      link->SetFromId(target->GetIdText());
    } else {
      link->SetToType(m_subMode);
      link->SetTo(target);
      link->SetToId(target->GetIdText());
    }
    const POINT c = target->CenterObject();
    double l = e->GetLeft(), t = e->GetTop(), r = e->GetRight(), b = e->GetBottom();
    // m_subMode is the handle that was dragged: only a top-left or bottom-right drag moves that
    // corner onto the target's centre.
    if (m_subMode == HIT_TOPLEFT) l = c.x, t = c.y;
    if (m_subMode == HIT_BOTTOMRIGHT) r = c.x, b = c.y;
    e->SetRect(l, t, r, b);
  }
  m_linkTarget = nullptr;
  m_objs.UnLinkableAll();
  Invalidate();
}

void CDiagramEditorUI::OnLButtonUp(const POINT&, const RECT& rc) {
  if (m_interactMode == MODE_RUBBERBANDING) {
    RECT band = m_selectionRect;
    // The band is in control coordinates and may run in any direction; it is turned into page
    // units before use.
    ScreenToVirtual(band);
    // With the select-zoom tool the band zooms the view onto its area instead of selecting.
    if (m_pipeEntity == ID_SELECT_ZOOM) {
      ZoomToSelect(POINT{band.left, band.top}, SIZE{rc.right - rc.left, rc.bottom - rc.top},
                   SIZE{band.right - band.left, band.bottom - band.top});
    } else {
      SelectInBand(band);
    }
    // The band was drawn straight on the window: the repaint takes it away.
    Invalidate();
  } else if (m_interactMode == MODE_RESIZING && m_linkTarget) {
    AttachDraggedEnds();
  }
  // Every button up ends the interaction, drawing included, since InsertEntity already switched
  // that to resizing.
  m_interactMode = MODE_NONE;
}

void CDiagramEditorUI::OnLButtonDblClk(const POINT&, const RECT&) {
  // A double click's zoom does not mark the diagram modified, unlike the press before it.
  if (m_pipeEntity == ID_ZOOM_PLUS) ChangeZoom(10 * m_zoomStep, false);
  if (m_pipeEntity == ID_ZOOM_MOINS) ChangeZoom(-10 * m_zoomStep, false);
}

void CDiagramEditorUI::OnRButtonDown(const POINT& point, const RECT& rc) {
  POINT p = ControlPoint(point, rc);
  ScreenToVirtual(p);
  for (CDiagramEntity* e : m_objs.GetData()) {
    // Selected entities are skipped, so a right click on the selection keeps it; the first
    // unselected entity under p becomes the only selected one.
    if (e->IsSelected() || e->GetHitCode(p) == 0) continue;
    m_objs.UnselectAll();
    e->Select(true);
    break;
  }
  m_interactMode = MODE_NONE;
  Invalidate();
}

void CDiagramEditorUI::OnRButtonUp(const POINT&, const RECT&) {}

HCURSOR CDiagramEditorUI::GetCursor(int hit) const {
  switch (hit) {
    case 4:
    case 5: return LoadCursorA(nullptr, IDC_SIZENESW);
    case 6: return LoadCursorA(nullptr, IDC_SIZENS);
    case 7: return LoadCursorA(nullptr, IDC_SIZENWSE);
    case 9: return LoadCursorA(nullptr, IDC_SIZEWE);
    default: return nullptr;
  }
}

// True when the cursor was set here, and during a move or resize so the cursor set at the press
// stays; false otherwise.
bool CDiagramEditorUI::OnSetCursor(UINT, UINT) {
  POINT pt{0, 0};
  GetCursorPos(&pt);
  if (m_pManager) ScreenToClient(m_pManager->GetPaintWindow(), &pt);
  const RECT& rc = m_rcItem;
  // After a press near the page border the cursor follows the page's hit code under the mouse.
  if (m_bgResize) {
    POINT p = ControlPoint(pt, rc);
    ScreenToVirtual(p);
    SetCursor(GetCursor(GetHitCode(p)));
    return true;
  }
  // The cross shows only inside the control and at least 5 pixels short of its right and bottom
  // edges.
  if (m_interactMode == MODE_DRAWING && pt.x >= rc.left && pt.y >= rc.top && pt.x < rc.right - 5 &&
      pt.y < rc.bottom - 5) {
    SetCursor(LoadCursorA(nullptr, IDC_CROSS));
    return true;
  }
  return m_interactMode == MODE_MOVING || m_interactMode == MODE_RESIZING;
}

}  // namespace SkyvaneLib
