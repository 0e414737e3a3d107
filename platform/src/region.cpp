// Regions on pixman: creation, combination, hit tests and the DC clip.
#include <algorithm>
#include <cmath>

#include "gdi_internal.h"

namespace plat::gdi {

// For each row in [max(y0, rowLo), min(y1, rowHi)), builds the half-open span [l, r) of pixels
// whose centres lie in the box [x0, x1) x [y0, y1) with elliptic corners ew by eh. It returns that
// first row, so spans[i] belongs to row first + i.
int RoundBoxSpans(int x0, int y0, int x1, int y1, int ew, int eh, std::vector<std::pair<int, int>>& spans,
                  int rowLo, int rowHi) {
  spans.clear();
  const int first = std::max(y0, rowLo), last = std::min(y1, rowHi);
  // With no width or no rows left after the limits, spans stays empty but first is still returned,
  // so a caller indexing from first walks nothing.
  if (x1 <= x0 || last <= first) return first;
  const int64_t w = int64_t{x1} - x0, h = int64_t{y1} - y0;
  // Corner radii are half the ellipse size, capped at the box, so ew 10 on a box 6 wide gives rx
  // 3.
  const double rx = static_cast<double>(std::min<int64_t>(ew, w)) / 2.0;
  const double ry = static_cast<double>(std::min<int64_t>(eh, h)) / 2.0;
  spans.reserve(static_cast<size_t>(last - first));
  for (int y = first; y < last; ++y) {
    const double cy = y + 0.5;
    double dy = 0;
    // dy is how far the row centre sits past the centre row of a corner ellipse; rows in the
    // straight middle keep dy 0 and get the full span.
    if (cy < y0 + ry) dy = (y0 + ry) - cy;
    else if (cy > y1 - ry) dy = cy - (y1 - ry);
    if (dy <= 0 || rx <= 0 || ry <= 0) {
      spans.emplace_back(x0, x1);
      continue;
    }
    // For example, row 0 of the box 0..10 with rx = ry = 4 gives dy 3.5, q 0.234375 and dx ≈ 1.94,
    // so l = ceil(1.56) = 2, r = floor(7.44) + 1 = 8, and the span is [2, 8).
    const double q = 1.0 - (dy / ry) * (dy / ry);
    const double dx = q > 0 ? rx * std::sqrt(q) : 0.0;
    // A pixel belongs when its centre lies inside the corner ellipse.
    int l = static_cast<int>(std::max<double>(x0, std::ceil(x0 + rx - dx - 0.5)));
    int r = static_cast<int>(std::min<double>(x1, std::floor(x1 - rx + dx - 0.5) + 1));
    if (r <= l) {
      // The tip of the ellipse: keep the middle pixel so the shape has no holes.
      const int mid = static_cast<int>(x0 + w / 2);
      l = mid;
      r = mid + 1;
    }
    spans.emplace_back(l, r);
  }
  return first;
}

// Turns the spans into pixman boxes one row high, extending the previous box downward while
// consecutive rows keep the same span.
Region RoundBoxRegion(int x0, int y0, int x1, int y1, int ew, int eh) {
  std::vector<std::pair<int, int>> spans;
  const int first = RoundBoxSpans(x0, y0, x1, y1, ew, eh, spans);
  std::vector<pixman_box32_t> boxes;
  boxes.reserve(spans.size());
  for (size_t i = 0; i < spans.size(); ++i) {
    const int y = first + static_cast<int>(i);
    // Merge rows with equal spans into one box.
    if (!boxes.empty() && boxes.back().x1 == spans[i].first && boxes.back().x2 == spans[i].second &&
        boxes.back().y2 == y) {
      boxes.back().y2 = y + 1;
    } else {
      boxes.push_back(pixman_box32_t{spans[i].first, y, spans[i].second, y + 1});
    }
  }
  Region r;
  // Releases the region's current pixman data before init_rects builds it afresh from the boxes;
  // an empty box list yields an empty region.
  pixman_region32_fini(&r.r);
  pixman_region32_init_rects(&r.r, boxes.data(), static_cast<int>(boxes.size()));
  return r;
}

// Fills the polygon with the even-odd rule and shifts the result by (dx, dy). Fewer than three
// points give an empty region.
Region PolygonRegion(const POINT* pts, int count, int dx, int dy, int rowLo, int rowHi) {
  Region out;
  if (!pts || count < 3) return out;
  // Even-odd scan conversion at pixel centres.
  int minY = pts[0].y, maxY = pts[0].y;
  for (int i = 1; i < count; ++i) {
    minY = std::min<int>(minY, pts[i].y);
    maxY = std::max<int>(maxY, pts[i].y);
  }
  // The row limits are applied before the shift, so they are in the points' own coordinates.
  minY = std::max(minY, rowLo);
  maxY = std::min(maxY, rowHi);
  std::vector<pixman_box32_t> boxes;
  std::vector<double> xs;
  for (int y = minY; y < maxY; ++y) {
    const double cy = y + 0.5;
    xs.clear();
    for (int i = 0; i < count; ++i) {
      const POINT& a = pts[i];
      const POINT& b = pts[(i + 1) % count];
      // An edge counts when one end is at or above the row centre and the other strictly below it.
      // A vertex shared by two edges therefore counts once, and horizontal edges never count,
      // which keeps the division's denominator non-zero.
      if ((a.y <= cy && b.y > cy) || (b.y <= cy && a.y > cy))
        xs.push_back(a.x + (cy - a.y) * (b.x - a.x) / static_cast<double>(b.y - a.y));
    }
    // Sorted crossings pair up as enter and exit, so pixels between crossings 0 and 1, 2 and 3,
    // and so on are inside.
    std::sort(xs.begin(), xs.end());
    for (size_t k = 0; k + 1 < xs.size(); k += 2) {
      // A pixel is inside when its centre lies at or past the left crossing and before the right
      // one: crossings 2.3 and 5.5 give l 2 and r 5, which is pixels 2 to 4.
      const int l = static_cast<int>(std::ceil(xs[k] - 0.5));
      const int r = static_cast<int>(std::ceil(xs[k + 1] - 0.5));
      if (r > l) boxes.push_back(pixman_box32_t{l + dx, y + dy, r + dx, y + dy + 1});
    }
  }
  // Each row box is unioned in, letting pixman merge the rows into its own banded form.
  for (const auto& b : boxes) pixman_region32_union_rect(&out.r, &out.r, b.x1, b.y1, b.x2 - b.x1, 1);
  return out;
}

}  // namespace plat::gdi

namespace plat {
// An unknown handle reports false.
bool RegionContainsPoint(HRGN rgn, int x, int y) {
  gdi::Region* r = gdi::GetRegion(rgn);
  return r && pixman_region32_contains_point(&r->r, x, y, nullptr);
}
}  // namespace plat

using namespace plat::gdi;
using plat::HandleValue;
using plat::MakeHandle;

HRGN CreateRectRgn(int l, int t, int r, int b) {
  // Swapped corners are put in order, as callers building regions from two points expect.
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  return AddRegion(Region(l, t, r, b));
}

HRGN CreateRectRgnIndirect(const RECT* rc) {
  if (!rc) return nullptr;
  return CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom);
}

HRGN CreateRoundRectRgn(int l, int t, int r, int b, int ew, int eh) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  // The region covers [l, r - 1) x [t, b - 1): one pixel short of the rectangle on the right and bottom.
  return AddRegion(RoundBoxRegion(l, t, r - 1, b - 1, ew < 0 ? 0 : ew, eh < 0 ? 0 : eh));
}

HRGN CreateEllipticRgn(int l, int t, int r, int b) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  // The ellipse spans the whole box, so the two corner ellipses meet; for l 0 and r 10 the box is
  // 9 wide and rx is 4.5.
  return AddRegion(RoundBoxRegion(l, t, r - 1, b - 1, r - l, b - t));
}

// The third argument is not used, so the fill is always even-odd.
HRGN CreatePolygonRgn(const POINT* pts, int count, int) { return AddRegion(PolygonRegion(pts, count, 0, 0)); }

int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode) {
  Region* d = GetRegion(dst);
  Region* a = GetRegion(src1);
  if (!d || !a) return ERROR;
  // RGN_COPY needs no second source, so it is handled before src2 is looked up.
  if (mode == RGN_COPY) {
    *d = *a;
    return d->Kind();
  }
  Region* b = GetRegion(src2);
  if (!b) return ERROR;
  Region out;
  switch (mode) {
    case RGN_AND: pixman_region32_intersect(&out.r, &a->r, &b->r); break;
    case RGN_OR: pixman_region32_union(&out.r, &a->r, &b->r); break;
    case RGN_DIFF: pixman_region32_subtract(&out.r, &a->r, &b->r); break;
    case RGN_XOR: {
      Region ab, ba;
      pixman_region32_subtract(&ab.r, &a->r, &b->r);
      pixman_region32_subtract(&ba.r, &b->r, &a->r);
      pixman_region32_union(&out.r, &ab.r, &ba.r);
      break;
    }
    default: return ERROR;
  }
  *d = out;
  return d->Kind();
}

BOOL SetRectRgn(HRGN rgn, int l, int t, int r, int b) {
  Region* d = GetRegion(rgn);
  if (!d) return FALSE;
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  *d = Region(l, t, r, b);
  return TRUE;
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
  Region* d = GetRegion(rgn);
  if (!d) return ERROR;
  d->Translate(dx, dy);
  return d->Kind();
}

int GetRgnBox(HRGN rgn, LPRECT out) {
  Region* d = GetRegion(rgn);
  if (!d || !out) return ERROR;
  *out = d->Box();
  return d->Kind();
}

BOOL PtInRegion(HRGN rgn, int x, int y) { return plat::RegionContainsPoint(rgn, x, y) ? TRUE : FALSE; }

// Any overlap counts, not only full containment; a rectangle of zero width or height gives FALSE.
BOOL RectInRegion(HRGN rgn, const RECT* rc) {
  Region* d = GetRegion(rgn);
  if (!d || !rc) return FALSE;
  int l = rc->left, t = rc->top, r = rc->right, b = rc->bottom;
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  if (r == l || b == t) return FALSE;
  pixman_box32_t box{l, t, r, b};
  return pixman_region32_contains_rectangle(&d->r, &box) != PIXMAN_REGION_OUT ? TRUE : FALSE;
}

BOOL EqualRgn(HRGN a, HRGN b) {
  Region* x = GetRegion(a);
  Region* y = GetRegion(b);
  if (!x || !y) return ERROR;
  return pixman_region32_equal(&x->r, &y->r) ? TRUE : FALSE;
}

// The application clip: device units of the DC (before the window offset inside its surface).
int SelectClipRgn(HDC h, HRGN rgn) { return ExtSelectClipRgn(h, rgn, RGN_COPY); }

// Reports the kind of the effective clip built by dc->Clip for the current view, not only of the
// application clip.
static int ClipKind(Dc& dc) {
  Canvas c = dc.View();
  return dc.Clip(c).Kind();
}

// A null region clears the application clip, but only with RGN_COPY; the DC keeps its own copy of
// any region passed in.
int ExtSelectClipRgn(HDC h, HRGN rgn, int mode) {
  Dc* dc = GetDc(h);
  if (!dc) return ERROR;
  if (!rgn) {
    if (mode != RGN_COPY) return ERROR;
    dc->st.clip.reset();
    return ClipKind(*dc);
  }
  Region* r = GetRegion(rgn);
  if (!r) return ERROR;
  if (mode == RGN_COPY || !dc->st.clip) {
    // COPY, AND and OR store a copy of the region directly, while DIFF and XOR first need a
    // whole-device base to combine with.
    if (mode == RGN_COPY || mode == RGN_AND || mode == RGN_OR) {
      dc->st.clip = *r;
      return ClipKind(*dc);
    }
    // Without a clip the whole device is the first operand.
    Canvas c = dc->View();
    // The device rectangle is relative to origin, so origin (5, 5) with a 100 x 50 view gives (-5,
    // -5)-(95, 45).
    dc->st.clip = Region(-dc->origin.x, -dc->origin.y, c.width - dc->origin.x, c.height - dc->origin.y);
  }
  Region& cur = *dc->st.clip;
  Region out;
  switch (mode) {
    case RGN_AND: pixman_region32_intersect(&out.r, &cur.r, &r->r); break;
    case RGN_OR: pixman_region32_union(&out.r, &cur.r, &r->r); break;
    case RGN_DIFF: pixman_region32_subtract(&out.r, &cur.r, &r->r); break;
    case RGN_XOR: {
      Region ab, ba;
      pixman_region32_subtract(&ab.r, &cur.r, &r->r);
      pixman_region32_subtract(&ba.r, &r->r, &cur.r);
      pixman_region32_union(&out.r, &ab.r, &ba.r);
      break;
    }
    default: return ERROR;
  }
  // cur refers into dc->st.clip, so this assignment updates the stored clip.
  cur = out;
  return ClipKind(*dc);
}

// Clip rectangles are logical coordinates; the clip is kept in device units.
static int ClipRectOp(HDC h, int l, int t, int r, int b, bool exclude) {
  Dc* dc = GetDc(h);
  if (!dc) return ERROR;
  // Logical coordinates become device units by adding the viewport origin minus the window origin:
  // window origin (10, 0) maps logical x 10 to device 0.
  const int ox = dc->st.viewportOrg.x - dc->st.windowOrg.x, oy = dc->st.viewportOrg.y - dc->st.windowOrg.y;
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  Region rect(l + ox, t + oy, r + ox, b + oy);
  // With no application clip yet, the whole device, as in ExtSelectClipRgn, is the rectangle to
  // intersect with or exclude from.
  if (!dc->st.clip) {
    Canvas c = dc->View();
    dc->st.clip = Region(-dc->origin.x, -dc->origin.y, c.width - dc->origin.x, c.height - dc->origin.y);
  }
  Region out;
  if (exclude) pixman_region32_subtract(&out.r, &dc->st.clip->r, &rect.r);
  else pixman_region32_intersect(&out.r, &dc->st.clip->r, &rect.r);
  *dc->st.clip = out;
  return ClipKind(*dc);
}

int IntersectClipRect(HDC h, int l, int t, int r, int b) { return ClipRectOp(h, l, t, r, b, false); }
int ExcludeClipRect(HDC h, int l, int t, int r, int b) { return ClipRectOp(h, l, t, r, b, true); }

int GetClipBox(HDC h, LPRECT out) {
  Dc* dc = GetDc(h);
  if (!dc || !out) return ERROR;
  Canvas c = dc->View();
  Region clip = dc->Clip(c);
  RECT box = clip.Box();
  // An empty clip keeps the box of the empty region, untranslated.
  if (!clip.Empty()) {
    // Canvas -> logical.
    const int dx = dc->Dx(), dy = dc->Dy();
    box.left -= dx;
    box.right -= dx;
    box.top -= dy;
    box.bottom -= dy;
  }
  *out = box;
  return clip.Kind();
}

int GetClipRgn(HDC h, HRGN out) {
  Dc* dc = GetDc(h);
  Region* r = GetRegion(out);
  // Returns -1 for a bad handle and 0, leaving out unchanged, when no application clip is set;
  // otherwise out receives a copy and the result is 1.
  if (!dc || !r) return -1;
  if (!dc->st.clip) return 0;
  *r = *dc->st.clip;
  return 1;
}

BOOL PtVisible(HDC h, int x, int y) {
  Dc* dc = GetDc(h);
  if (!dc) return FALSE;
  Canvas c = dc->View();
  Region clip = dc->Clip(c);
  // The logical point is moved into canvas coordinates by Dx and Dy before the test against the
  // effective clip.
  return pixman_region32_contains_point(&clip.r, x + dc->Dx(), y + dc->Dy(), nullptr) ? TRUE : FALSE;
}

BOOL RectVisible(HDC h, const RECT* rc) {
  Dc* dc = GetDc(h);
  if (!dc || !rc) return FALSE;
  Canvas c = dc->View();
  Region clip = dc->Clip(c);
  pixman_box32_t box{rc->left + dc->Dx(), rc->top + dc->Dy(), rc->right + dc->Dx(), rc->bottom + dc->Dy()};
  // Unlike RectInRegion, corners are not swapped, so an inverted rectangle counts as not visible.
  if (box.x2 <= box.x1 || box.y2 <= box.y1) return FALSE;
  return pixman_region32_contains_rectangle(&clip.r, &box) != PIXMAN_REGION_OUT ? TRUE : FALSE;
}

BOOL FillRgn(HDC h, HRGN rgn, HBRUSH brush) {
  Dc* dc = GetDc(h);
  Region* r = GetRegion(rgn);
  auto b = GetBrush(brush);
  if (!dc || !r || !b) return FALSE;
  auto color = BrushColor(*dc, b.get());
  // A brush without a colour draws nothing but still succeeds.
  if (!color) return TRUE;
  Canvas c = dc->View();
  if (!c.Valid()) return FALSE;
  // The region is translated into canvas coordinates on a copy, so the caller's region keeps its
  // coordinates.
  Region area = *r;
  area.Translate(dc->Dx(), dc->Dy());
  FillRegion(c, dc->Clip(c), area, PixelOf(*color));
  return TRUE;
}
