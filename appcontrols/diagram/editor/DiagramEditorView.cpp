// The editor's view: page and control coordinates, keeping entities on the page, the scroll bars and the zoom.
#include <algorithm>
#include <cmath>

#include "appcontrols/diagram/editor/DiagramEditor.h"
#include "appcontrols/diagram/editor/EditorMath.h"
#include "ui/controls/scrollbar/UIScrollBar.h"

namespace SkyvaneLib {

using diagram::ToInt;
using diagram::ToIntRounded;

namespace {

RECT Normalized(const RECT& r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
          std::max(r.top, r.bottom)};
}

// Rounds to the nearest multiple of `grid` by adding 0.5 to the quotient before ToInt: value 17 on
// grid 10 gives 1.7 + 0.5 = 2.2, taken as 2, so 20; value 14 gives 1.9, taken as 1, so 10.
int Snapped(int value, LONG grid) {
  // A grid of no size has nothing to snap to.
  if (grid <= 0) return value;
  return ToInt(static_cast<double>(grid) * ToInt(value / static_cast<double>(grid) + 0.5));
}

}  // namespace

// ---------------------------------------------------------------- coordinates

int CDiagramEditorUI::ScrollPosX() const {
  // A hidden or absent bar counts as position 0, so the conversions below treat that axis as
  // unscrolled.
  return m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible() ? m_pHorizontalScrollBar->GetScrollPos() : 0;
}

int CDiagramEditorUI::ScrollPosY() const {
  return m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible() ? m_pVerticalScrollBar->GetScrollPos() : 0;
}

// Adds the scroll offset first, then divides by the zoom and rounds: control x 50 with scroll 100
// at zoom 2 gives page x 75.
void CDiagramEditorUI::ScreenToVirtual(POINT& point) const {
  point.x = ToIntRounded((point.x + static_cast<double>(ScrollPosX())) / m_zoom);
  point.y = ToIntRounded((point.y + static_cast<double>(ScrollPosY())) / m_zoom);
}

// Only scales by the zoom; unlike the rectangle overload below, no scroll offset is taken off, so
// the result is in zoomed page pixels.
void CDiagramEditorUI::VirtualToScreen(POINT& point) const {
  point.x = ToIntRounded(point.x * m_zoom);
  point.y = ToIntRounded(point.y * m_zoom);
}

void CDiagramEditorUI::ScreenToVirtual(RECT& rect) const {
  // Normalizing first keeps the converted corners as top-left and bottom-right, since the point
  // conversion preserves their order.
  rect = Normalized(rect);
  POINT tl{rect.left, rect.top}, br{rect.right, rect.bottom};
  ScreenToVirtual(tl);
  ScreenToVirtual(br);
  rect = {tl.x, tl.y, br.x, br.y};
}

void CDiagramEditorUI::VirtualToScreen(RECT& rect) const {
  rect = Normalized(rect);
  // The scroll offset is subtracted before rounding, so each edge is rounded once.
  const double sx = ScrollPosX(), sy = ScrollPosY();
  rect = {ToIntRounded(rect.left * m_zoom - sx), ToIntRounded(rect.top * m_zoom - sy),
          ToIntRounded(rect.right * m_zoom - sx), ToIntRounded(rect.bottom * m_zoom - sy)};
}

void CDiagramEditorUI::ClientRect(RECT* rect) const {
  if (rect) *rect = m_rcItem;
}

// Horizontal positions snap to the grid's width and vertical ones to its height; a grid size of 0
// or less leaves the value as it is.
int CDiagramEditorUI::SnapX(const int& value) const { return Snapped(value, m_gridSize.cx); }
int CDiagramEditorUI::SnapY(const int& value) const { return Snapped(value, m_gridSize.cy); }

// ---------------------------------------------------------------- restraints

bool CDiagramEditorUI::OutsideRestraints(const POINT& topLeft, const RECT& rect) const {
  const SIZE page = GetVirtualSize();
  // Width and height are taken in 64 bits so that rectangles spanning nearly the whole LONG range
  // do not overflow when added to the top-left.
  const int64_t w = int64_t{rect.right} - rect.left, h = int64_t{rect.bottom} - rect.top;
  // Reaching exactly the page's right or bottom edge still counts as inside.
  return topLeft.y + h > page.cy || topLeft.x + w > page.cx || topLeft.x < 0 || topLeft.y < 0;
}

void CDiagramEditorUI::AdjustForRestraints(double& x, double& y) const {
  const SIZE page = GetVirtualSize();
  // Both ends of the range are inclusive, so a point may sit on the page's far edge.
  x = std::clamp(x, 0.0, static_cast<double>(page.cx));
  y = std::clamp(y, 0.0, static_cast<double>(page.cy));
}

// Shifts the rectangle back onto the page while keeping its size; returns 1 if the last correction
// was horizontal, 2 if vertical, 0 if none. Later checks win: on a 100-wide page, -10..110 first
// becomes 0..120, then right > 100 makes it -20..100, result 1.
int CDiagramEditorUI::AdjustForRestraints(double& left, double& top, double& right, double& bottom) const {
  const double cx = GetVirtualSize().cx, cy = GetVirtualSize().cy;
  const double w = std::fabs(right - left), h = std::fabs(bottom - top);
  int result = 0;
  if (left < 0) left = 0, right = w, result = 1;
  if (top < 0) top = 0, bottom = h, result = 2;
  if (right < 0) right = 0, left = w, result = 1;
  if (bottom < 0) bottom = 0, top = h, result = 2;
  if (right > cx) right = cx, left = cx - w, result = 1;
  if (bottom > cy) bottom = cy, top = cy - h, result = 2;
  if (left > cx) left = cx, right = cx - w, result = 1;
  if (top > cy) top = cy, bottom = cy - h, result = 2;
  return result;
}

namespace {

// The box a set of rectangles spans, started from the largest unsigned 32-bit value and 0 so that the first
// rectangle sets it.
struct Box {
  // Right and bottom start at 0, so they never fall below it; with nothing added the box lies
  // inside any page and KeepOnPage changes nothing.
  double left = 4294967295.0, top = 4294967295.0, right = 0, bottom = 0;
  void Add(double l, double t, double r, double b) {
    // Both coordinates are compared, so a rectangle whose right is left of its left, as a line
    // drawn backwards, still counts by its true extent.
    left = std::min({left, l, r});
    right = std::max({right, l, r});
    top = std::min({top, t, b});
    bottom = std::max({bottom, t, b});
  }
};

// Corrects (dx, dy) so that the box moved by it stays on the page.
void KeepOnPage(const Box& box, SIZE page, double& dx, double& dy) {
  if (box.left < 0) dx -= box.left;
  if (box.top < 0) dy -= box.top;
  // The box is already moved by dx; the new dx puts the unmoved right edge exactly on the page
  // edge: moved right 130 with dx 40 on a 100-wide page gives dx 100 - 90 = 10.
  if (box.right > page.cx) dx = page.cx - (box.right - dx);
  if (box.bottom > page.cy) dy = page.cy - (box.bottom - dy);
}

}  // namespace

// MoveWithAnchor calls this so that all selected entities are held back together; with none
// selected, dx and dy are left unchanged.
void CDiagramEditorUI::InsideRestraints(double& dx, double& dy) const {
  Box box;
  for (CDiagramEntity* e : const_cast<CDiagramEntityContainer&>(m_objs).GetData()) {
    if (e->IsSelected())
      box.Add(e->GetLeft() + dx, e->GetTop() + dy, e->GetRight() + dx, e->GetBottom() + dy);
  }
  KeepOnPage(box, GetVirtualSize(), dx, dy);
}

// Only the dragged end moves: hit 2 moves the top-left and hit 7 the bottom-right; for other hits
// the box is the entity where it stands.
void CDiagramEditorUI::InsideRestraints(CDiagramEntity* entity, double& dx, double& dy, int hit) const {
  if (!entity) return;
  double l = entity->GetLeft(), t = entity->GetTop(), r = entity->GetRight(), b = entity->GetBottom();
  if (hit == 2) l += dx, t += dy;
  if (hit == 7) r += dx, b += dy;
  Box box;
  box.Add(l, t, r, b);
  KeepOnPage(box, GetVirtualSize(), dx, dy);
}

// Starts from 0 by 0, so an empty container gives 0 by 0 and entities at negative coordinates
// never make the size negative.
SIZE CDiagramEditorUI::GetContainingSize() const {
  SIZE size{0, 0};
  for (CDiagramEntity* e : const_cast<CDiagramEntityContainer&>(m_objs).GetData()) {
    size.cx = std::max({size.cx, static_cast<LONG>(ToIntRounded(e->GetLeft())),
                        static_cast<LONG>(ToIntRounded(e->GetRight()))});
    size.cy = std::max({size.cy, static_cast<LONG>(ToIntRounded(e->GetTop())),
                        static_cast<LONG>(ToIntRounded(e->GetBottom()))});
  }
  return size;
}

// ---------------------------------------------------------------- scroll bars

void CDiagramEditorUI::SetupOneBar(CScrollBarUI* bar, bool horizontal, int needed, RECT& available) {
  // `needed` is the zoomed page extent on this axis. A horizontal bar takes its height off the
  // available bottom and a vertical bar its width off the right, so the next bar sees the narrowed
  // space. Example: needed 1200 with 800 available gives range 400.
  const int have = horizontal ? available.right - available.left : available.bottom - available.top;
  const int thickness = horizontal ? bar->GetFixedHeight() : bar->GetFixedWidth();
  LONG& edge = horizontal ? available.bottom : available.right;
  if (have < needed) {
    const int range = std::max(0, needed - have);
    if (!bar->IsVisible()) {
      bar->SetVisible(true);
      bar->SetScrollRange(range);
      bar->SetScrollPos(0);
      edge -= thickness;
    } else {
      bar->SetScrollRange(range);
    }
  } else if (bar->IsVisible()) {
    bar->SetVisible(false);
    bar->SetScrollRange(0);
    bar->SetScrollPos(0);
    edge += thickness;
  }
}

void CDiagramEditorUI::SetupScrollbars() {
  // Showing or hiding a bar lays the container out again, which comes back here.
  if (m_inSetupScrollbars) return;
  m_inSetupScrollbars = true;
  const SIZE page = GetVirtualSize();
  const int neededW = ToInt(page.cx * m_zoom), neededH = ToInt(page.cy * m_zoom);
  auto shown = [](const CScrollBarUI* bar) { return bar && bar->IsVisible(); };
  // A bar that appears narrows the other axis: a second pass gives that bar its range at once.
  for (int pass = 0; pass < 2; ++pass) {
    const bool hBefore = shown(m_pHorizontalScrollBar), vBefore = shown(m_pVerticalScrollBar);
    // The space starts without the bars already shown; SetupOneBar then adds or removes thickness
    // only when a bar changes visibility.
    RECT available = InsetRect();
    if (vBefore) available.right -= m_pVerticalScrollBar->GetFixedWidth();
    if (hBefore) available.bottom -= m_pHorizontalScrollBar->GetFixedHeight();
    if (m_pHorizontalScrollBar) SetupOneBar(m_pHorizontalScrollBar, true, neededW, available);
    if (m_pVerticalScrollBar) SetupOneBar(m_pVerticalScrollBar, false, neededH, available);
    ProcessScrollBar(available, neededW, neededH);
    // Stops as soon as a pass changes neither bar's visibility.
    if (hBefore == shown(m_pHorizontalScrollBar) && vBefore == shown(m_pVerticalScrollBar)) break;
  }
  m_inSetupScrollbars = false;
}

int CDiagramEditorUI::ScrollBy(CScrollBarUI* bar, int delta) {
  if (!bar) return 0;
  const int old = bar->GetScrollPos();
  // Clamping in 64 bits keeps old + delta from overflowing int: position 395 with range 400 and
  // delta 10 ends at 400 and returns 5.
  bar->SetScrollPos(static_cast<int>(std::clamp<int64_t>(int64_t{old} + delta, 0, bar->GetScrollRange())));
  const int change = bar->GetScrollPos() - old;
  if (change != 0) Invalidate();
  return change;
}

// Clamps like ScrollBy but does not repaint.
void CDiagramEditorUI::SetScroll(CScrollBarUI* bar, int pos) {
  if (bar) bar->SetScrollPos(std::clamp(pos, 0, bar->GetScrollRange()));
}

int CDiagramEditorUI::HScroll(const int& delta) { return ScrollBy(m_pHorizontalScrollBar, delta); }
int CDiagramEditorUI::VScroll(const int& delta) { return ScrollBy(m_pVerticalScrollBar, delta); }
void CDiagramEditorUI::SetHScroll(const int& pos) { SetScroll(m_pHorizontalScrollBar, pos); }
void CDiagramEditorUI::SetVScroll(const int& pos) { SetScroll(m_pVerticalScrollBar, pos); }

// Scrolls 10 pixels toward a point that lies outside the control, as while dragging, and returns
// how far each bar actually moved.
POINT CDiagramEditorUI::ScrollPoint(const POINT& windowPoint) {
  POINT moved{0, 0};
  if (windowPoint.x > m_rcItem.right) moved.x = HScroll(10);
  if (windowPoint.x < m_rcItem.left) moved.x = HScroll(-10);
  if (windowPoint.y >= m_rcItem.bottom) moved.y = VScroll(10);
  if (windowPoint.y < m_rcItem.top) moved.y = VScroll(-10);
  return moved;
}

// ---------------------------------------------------------------- zoom

double CDiagramEditorUI::ClampZoom(double zoom) const {
  // NaN would pass through std::clamp, so the current zoom is kept instead.
  if (std::isnan(zoom)) return m_zoom;
  return std::clamp(zoom, m_zoomMin, m_zoomMax);
}

void CDiagramEditorUI::SetZoom(const double& zoom) {
  // The bars' ranges depend on the zoom, so they are set up again after every change.
  m_zoom = ClampZoom(zoom);
  SetupScrollbars();
}

void CDiagramEditorUI::ChangeZoom(double delta, bool markModified) {
  SetZoom(m_zoom + delta);
  if (markModified) SetModified(true);
  Invalidate();
}

bool CDiagramEditorUI::ZoomToFit(SIZE view) {
  const SIZE extent = m_objs.GetMaxPosObject();
  if (extent.cx <= 0 || extent.cy <= 0) return false;
  return ZoomToSelect(view, extent);
}

// Chooses the largest zoom at which the selection plus one marker on each side fits the view: view
// 800 by 600, selection 380 by 290 and markers 10 give min(800/400, 600/310), about 1.94, before
// clamping.
bool CDiagramEditorUI::ZoomToSelect(SIZE view, const SIZE& selection) {
  if (selection.cx < 1 || selection.cy < 1) return false;
  const double zx = view.cx / static_cast<double>(int64_t{selection.cx} + 2 * int64_t{m_markerSize.cx});
  const double zy = view.cy / static_cast<double>(int64_t{selection.cy} + 2 * int64_t{m_markerSize.cy});
  SetZoom(std::min(zx, zy));
  return true;
}

// Scrolls so that the page point origin, less a marker, is at the top-left of the view.
void CDiagramEditorUI::ScrollToOrigin(POINT origin) {
  // Scroll positions are in zoomed pixels: origin (100, 50) with marker 10 at zoom 2 scrolls to
  // (180, 80); SetScroll clamps to each bar's range.
  SetHScroll(std::max(0, ToIntRounded((origin.x - m_markerSize.cx) * m_zoom)));
  SetVScroll(std::max(0, ToIntRounded((origin.y - m_markerSize.cy) * m_zoom)));
  SetModified(true);
  Invalidate();
}

bool CDiagramEditorUI::ZoomToFit(POINT origin, SIZE view) {
  // The zoom comes first because SetZoom sets the bar ranges and scale the scroll position depends
  // on.
  if (!ZoomToFit(view)) return false;
  ScrollToOrigin(origin);
  return true;
}

bool CDiagramEditorUI::ZoomToSelect(POINT origin, SIZE view, const SIZE& selection) {
  if (!ZoomToSelect(view, selection)) return false;
  ScrollToOrigin(origin);
  return true;
}

}  // namespace SkyvaneLib
