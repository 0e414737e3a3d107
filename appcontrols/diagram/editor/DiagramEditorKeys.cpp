// The editor's keyboard: arrows move (Shift: resize) the selection by a grid step, Delete, Insert, the Control
// shortcuts, Page Up/Down for the order, Escape and the keypad's plus and minus for the zoom.
#include <algorithm>
#include <cmath>

#include "appcontrols/diagram/editor/DiagramEditor.h"
#include "appcontrols/diagram/editor/EditorMath.h"
#include "plat/user.h"

namespace SkyvaneLib {

using diagram::ToInt;

namespace {

// The arrow step: a grid cell (snapping) or a page unit, seen at the zoom, and never less than one. At a zoom of
// 0 a pixel is endless: the step is then the page, which is as far as anything can go.
double KeyStep(bool snap, LONG grid, double zoom, LONG page) {
  const double step = (snap ? static_cast<double>(grid) : 1.0) / zoom;
  const double most = std::max(1.0, static_cast<double>(page));
  if (std::isnan(step) || step < 1) return 1.0;
  return std::min(step, most);
}

}  // namespace

double CDiagramEditorUI::KeyStepX() const { return KeyStep(m_snap, m_gridSize.cx, m_zoom, GetVirtualSize().cx); }
double CDiagramEditorUI::KeyStepY() const { return KeyStep(m_snap, m_gridSize.cy, m_zoom, GetVirtualSize().cy); }

void CDiagramEditorUI::OnKeyDown(UINT key, UINT flags) {
  if (m_keyInterface == 0) return;
  const bool shift = (flags & MK_SHIFT) != 0, control = (flags & MK_CONTROL) != 0;
  if (!OnArrowKey(key, shift)) OnEditKey(key, shift, control);
  if (key == VK_ESCAPE && (m_keyInterface & KEY_ESCAPE)) {
    m_pipeEntity = ID_NONE;
    m_interactMode = MODE_NONE;
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  }
  if ((key == VK_ADD || key == VK_SUBTRACT) && (m_keyInterface & KEY_PLUSMINUS))
    ChangeZoom(key == VK_ADD ? m_zoomStep : -m_zoomStep, true);
}

bool CDiagramEditorUI::OnArrowKey(UINT key, bool shift) {
  if (!(m_keyInterface & KEY_ARROW)) return false;
  double dx = 0, dy = 0;
  switch (key) {
    case VK_DOWN: dy = KeyStepY(); break;
    case VK_UP: dy = -KeyStepY(); break;
    case VK_LEFT: dx = -KeyStepX(); break;
    case VK_RIGHT: dx = KeyStepX(); break;
    default: return false;
  }
  if (shift)
    ResizeByKey(dx, dy);
  else
    MoveByKey(dx, dy);
  return true;
}

// The anchor (or the first selected entity) moves by the step; snapping then puts it on the nearest grid line.
void CDiagramEditorUI::MoveByKey(double dx, double dy) {
  CDiagramEntity* e = ValidAnchor();
  if (!e) e = GetSelectedObject();
  // Nothing selected: nothing to move, and no empty step in the history.
  if (!e) return;
  m_objs.Snapshot();
  MoveObject(POINT{ToInt(e->GetLeft()), ToInt(e->GetTop())}, -dx, -dy);
  SetModified(true);
  Invalidate();
}

void CDiagramEditorUI::ResizeByKey(double dx, double dy) {
  if (!IsAnyObjectSelected()) return;
  m_objs.Snapshot();
  InsideRestraints(dx, dy);
  for (CDiagramEntity* e : m_objs.GetData()) {
    if (!e->IsSelected()) continue;
    double right = e->GetRight() + dx, bottom = e->GetBottom() + dy;
    if (m_snap) {
      right = SnapX(ToInt(right));
      bottom = SnapY(ToInt(bottom));
    }
    e->SetRect(e->GetLeft(), e->GetTop(), right, bottom);
  }
  SetModified(true);
  // The grown corners stay in view.
  for (CDiagramEntity* e : m_objs.GetData()) {
    if (!e->IsSelected()) continue;
    RECT r{ToInt(e->GetRight()), ToInt(e->GetBottom()), ToInt(e->GetRight()), ToInt(e->GetBottom())};
    VirtualToScreen(r);
    ScrollPoint(POINT{r.left + m_rcItem.left, r.top + m_rcItem.top});
  }
  Invalidate();
}

bool CDiagramEditorUI::OnEditKey(UINT key, bool shift, bool control) {
  if (key == VK_DELETE && (m_keyInterface & KEY_DELETE)) {
    m_multiSelObj = nullptr;
    if (shift) {
      Cut();
    } else {
      DeleteAllSelected();
      Invalidate();
    }
    return true;
  }
  if (key == VK_INSERT && (m_keyInterface & KEY_INSERT)) {
    if (shift)
      Paste();
    else
      Duplicate();
    return true;
  }
  if (control && (m_keyInterface & KEY_CTRL)) {
    switch (key) {
      case 'A':
        SelectAll();
        Invalidate();
        return true;
      case 'X':
        m_multiSelObj = nullptr;
        Cut();
        return true;
      case 'V': Paste(); return true;
      case 'C': Copy(); return true;
      case 'Z': Undo(); return true;
      case 'Y': Redo(); return true;
      default: break;
    }
  }
  if ((key == VK_NEXT || key == VK_PRIOR) && (m_keyInterface & KEY_PGUPDOWN)) {
    if (control)
      key == VK_NEXT ? Bottom() : Front();
    else
      key == VK_NEXT ? Down() : Up();
    return true;
  }
  return false;
}

}  // namespace SkyvaneLib
