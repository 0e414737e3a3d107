// The editor's picture: the grey around the page, the page, its grid, the entities with the links on top, and
// the page's own markers; painted off-screen and copied to the control.
#include <algorithm>
#include <cmath>
#include <vector>

#include "appcontrols/diagram/DiagramGeometry.h"
#include "appcontrols/diagram/GdiScope.h"
#include "appcontrols/diagram/editor/DiagramEditor.h"
#include "appcontrols/diagram/editor/EditorMath.h"
#include "plat/gdi.h"
#include "plat/user.h"

namespace SkyvaneLib {

using diagram::CGdiScope;
using diagram::ToInt;
using diagram::ToIntRounded;

namespace {

// The pixel columns (or rows) of the grid's dots 0..count, each index x pitch rounded, that fall within
// [lo, hi), each once: a fine grid at a small zoom puts many dots on one pixel.
std::vector<int> DotPositions(double pitch, int count, LONG lo, LONG hi) {
  std::vector<int> positions;
  int first = 0, last = 0;
  if (pitch > 0) {
    first = std::max(0, ToInt(std::floor((lo - 1) / pitch)));
    last = std::min(count, ToInt(std::ceil((hi + 1) / pitch)));
  }
  for (int i = first; i <= last; ++i) {
    const int v = ToIntRounded(i * pitch);
    if (v >= lo && v < hi && (positions.empty() || positions.back() != v)) positions.push_back(v);
  }
  return positions;
}

}  // namespace

void CDiagramEditorUI::OnPaintUI(HDC hdc, const RECT& rc) {
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  if (w <= 0 || h <= 0) return;
  const int sx = ScrollPosX(), sy = ScrollPosY();
  // Only the visible part is buffered: page pixel (x, y) is drawn at (x - sx, y - sy) of the bitmap.
  HDC mem = CreateCompatibleDC(hdc);
  HBITMAP bitmap = CreateCompatibleBitmap(hdc, w, h);
  if (!bitmap) {
    DeleteDC(mem);
    return;
  }
  HGDIOBJ old = SelectObject(mem, bitmap);
  SetViewportOrgEx(mem, -sx, -sy, nullptr);
  EraseBackground(mem, RECT{sx, sy, sx + w, sy + h});
  DrawBackground(mem, m_zoom);
  if (m_grid) DrawGrid(mem, m_zoom);
  DrawObjects(mem, m_zoom);
  if (m_bgResize) DrawSelectionMarkers(mem);
  BitBlt(hdc, rc.left, rc.top, w, h, mem, sx, sy, SRCCOPY);
  SelectObject(mem, old);
  DeleteObject(bitmap);
  DeleteDC(mem);
}

void CDiagramEditorUI::EraseBackground(HDC hdc, RECT rect) const {
  FillRect(hdc, &rect, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNSHADOW + 1)));
}

void CDiagramEditorUI::FillPage(HDC hdc, double zoom, COLORREF colour) const {
  const SIZE page = GetVirtualSize();
  const RECT rc{0, 0, ToIntRounded(page.cx * zoom) + 1, ToIntRounded(page.cy * zoom) + 1};
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(hdc, &rc, brush);
  DeleteObject(brush);
}

void CDiagramEditorUI::DrawBackground(HDC hdc, double zoom) const { FillPage(hdc, zoom, m_bkgndCol); }

void CDiagramEditorUI::DrawGrid(HDC hdc, double zoom) const {
  if (m_gridSize.cx <= 0 || m_gridSize.cy <= 0) return;
  const SIZE page = GetVirtualSize();
  RECT clip;
  GetClipBox(hdc, &clip);
  // Only the dots the DC can show are set, however fine the grid and large the page.
  const std::vector<int> xs = DotPositions(m_gridSize.cx * zoom, page.cx / m_gridSize.cx, clip.left, clip.right);
  const std::vector<int> ys = DotPositions(m_gridSize.cy * zoom, page.cy / m_gridSize.cy, clip.top, clip.bottom);
  for (int x : xs)
    for (int y : ys) SetPixelV(hdc, x, y, m_gridCol);
}

void CDiagramEditorUI::DrawObjects(HDC hdc, double zoom) {
  std::vector<CDiagramEntity*> lines;
  for (CDiagramEntity* e : m_objs.GetData()) {
    if (e->GetType() == ID_LINKABLE_LINE_SEGMENT)
      lines.push_back(e);
    else
      e->DrawObject(hdc, zoom);
  }
  // Links lie on top of the shapes they join.
  for (CDiagramEntity* line : lines) line->DrawObject(hdc, zoom);
}

RECT CDiagramEditorUI::GetSelectionMarkerRect(unsigned hit) const {
  const SIZE page = GetVirtualSize();
  const LONG W = ToIntRounded(page.cx * m_zoom), H = ToIntRounded(page.cy * m_zoom);
  const LONG mx = m_markerSize.cx / 2, my = m_markerSize.cy / 2;
  LONG x, y;
  switch (hit) {
    case 2: x = 0, y = 0; break;
    case 3: x = W / 2, y = 0; break;
    case 4: x = W, y = 0; break;
    case 5: x = 0, y = H; break;
    case 6: x = W / 2, y = H; break;
    case 7: x = W, y = H; break;
    case 8: x = 0, y = H / 2; break;
    case 9: x = W, y = H / 2; break;
    default: return RECT{0, 0, 0, 0};
  }
  return RECT{x - mx, y - my, x + mx, y + my};
}

void CDiagramEditorUI::DrawSelectionMarkers(HDC hdc) const {
  CGdiScope scope(hdc);
  scope.Use(GetStockObject(BLACK_BRUSH));
  scope.Use(GetStockObject(BLACK_PEN));
  for (unsigned hit = 2; hit <= 9; ++hit) {
    const RECT r = GetSelectionMarkerRect(hit);
    Rectangle(hdc, r.left, r.top, r.right, r.bottom);
  }
}

int CDiagramEditorUI::GetHitCode(const POINT& pagePoint) const {
  const POINT scaled{ToIntRounded(pagePoint.x * m_zoom), ToIntRounded(pagePoint.y * m_zoom)};
  for (unsigned hit = 9; hit >= 2; --hit) {
    const RECT r = GetSelectionMarkerRect(hit);
    if (scaled.x >= r.left && scaled.x < r.right && scaled.y >= r.top && scaled.y < r.bottom)
      return static_cast<int>(hit);
  }
  const SIZE page = GetVirtualSize();
  return pagePoint.x >= 0 && pagePoint.x < page.cx && pagePoint.y >= 0 && pagePoint.y < page.cy ? 1 : 0;
}

void CDiagramEditorUI::DrawRubberBanding(HDC hdc) const {
  if (m_interactMode != MODE_RUBBERBANDING) return;
  const RECT band = diagram::Normalized(m_selectionRect);
  DrawFocusRect(hdc, &band);
}

}  // namespace SkyvaneLib
