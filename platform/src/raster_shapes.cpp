// Lines, pens and shapes: aliased, with solid and dashed pens, inside-frame pens and widths.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "gdi_internal.h"

using namespace plat::gdi;

namespace {

// Dash patterns of cosmetic styled pens, in pixels: on, off, on, off...
const std::vector<int>& Pattern(UINT style) {
  static const std::vector<int> solid, dash{18, 6}, dot{3, 3}, dashDot{9, 6, 3, 6}, dashDotDot{9, 3, 3, 3, 3, 3};
  switch (style) {
    case PS_DASH: return dash;
    case PS_DOT: return dot;
    case PS_DASHDOT: return dashDot;
    case PS_DASHDOTDOT: return dashDotDot;
    default: return solid;
  }
}

struct Stroke {
  Dc* dc = nullptr;
  Canvas c;
  Region clip;
  int dx = 0, dy = 0;
  int width = 1;
  uint32_t pixel = 0;
  uint32_t bkPixel = 0;
  bool fillGaps = false;
  const std::vector<int>* pattern = nullptr;
  int64_t phase = 0;  // position in the dash pattern, carried across segments
  bool simpleClip = false;
  RECT box{};

  bool Open(HDC h) {
    dc = GetDc(h);
    if (!dc) return false;
    c = dc->View();
    if (!c.Valid()) return false;
    clip = dc->Clip(c);
    simpleClip = clip.Kind() <= SIMPLEREGION;
    box = clip.Box();
    dx = dc->Dx();
    dy = dc->Dy();
    const Pen& pen = *dc->st.pen;
    width = pen.width < 1 ? 1 : pen.width;
    pixel = PixelOf(PenColor(*dc, pen));
    bkPixel = PixelOf(dc->st.bkColor);
    fillGaps = dc->st.bkMode == OPAQUE;
    // Styled pens are cosmetic: wide pens draw solid.
    pattern = width == 1 ? &Pattern(pen.style) : &Pattern(PS_SOLID);
    return true;
  }
  bool NullPen() const { return dc->st.pen->style == PS_NULL; }

  void Put(int x, int y, uint32_t px) {
    if (simpleClip) {
      if (x < box.left || x >= box.right || y < box.top || y >= box.bottom) return;
    } else if (!pixman_region32_contains_point(&clip.r, x, y, nullptr)) {
      return;
    }
    uint32_t cur = 0;
    if (c.bpp == 32) cur = c.Row32(y)[x];
    switch (dc->st.rop2) {
      case R2_NOT: px = ~cur | 0xFF000000u; break;
      case R2_XORPEN: px = (cur ^ px) | 0xFF000000u; break;
      case R2_NOTXORPEN: px = ~(cur ^ px) | 0xFF000000u; break;
      case R2_BLACK: px = 0xFF000000u; break;
      case R2_WHITE: px = 0xFFFFFFFFu; break;
      default: break;
    }
    if (c.bpp == 32) {
      c.Row32(y)[x] = px;
    } else {
      uint8_t* p = c.Row(y) + x * 3;
      p[0] = static_cast<uint8_t>(px);
      p[1] = static_cast<uint8_t>(px >> 8);
      p[2] = static_cast<uint8_t>(px >> 16);
    }
  }

  void Dot(int x, int y) {
    uint32_t px = pixel;
    if (!pattern->empty()) {
      int total = 0;
      for (int v : *pattern) total += v;
      int pos = static_cast<int>(phase % total), seg = 0;
      while (pos >= (*pattern)[seg]) pos -= (*pattern)[seg++];
      ++phase;
      if (seg & 1) {
        if (!fillGaps) return;
        px = bkPixel;
      }
    }
    if (width == 1) {
      Put(x, y, px);
    } else {
      const int a = width / 2;
      for (int yy = y - a; yy < y - a + width; ++yy)
        for (int xx = x - a; xx < x - a + width; ++xx) Put(xx, yy, px);
    }
  }

  // Bresenham from (x0, y0) to (x1, y1) in canvas coordinates, the end point excluded. Only the steps that can
  // reach the clip box are walked: after i steps along the major axis the minor axis has moved
  // floor((2 * minor * i + major - 1) / (2 * major)) times, as the step-by-step walk would have it.
  void Line(int x0, int y0, int x1, int y1) {
    const int64_t ax = std::llabs(int64_t{x1} - x0), ay = std::llabs(int64_t{y1} - y0);
    const int64_t count = std::max(ax, ay);
    if (count == 0) return;
    const bool xMajor = ax >= ay;
    const int64_t major = xMajor ? ax : ay, minor = xMajor ? ay : ax;
    const int64_t majorStep = (xMajor ? x0 < x1 : y0 < y1) ? 1 : -1;
    const int64_t minorStep = (xMajor ? y0 < y1 : x0 < x1) ? 1 : -1;
    const int64_t majorOrigin = xMajor ? x0 : y0, minorOrigin = xMajor ? y0 : x0;
    // A wide pen reaches `width` pixels beyond its centre line.
    const int64_t lo = (xMajor ? box.left : box.top) - width, hi = (xMajor ? box.right : box.bottom) + width;
    int64_t first = (lo - majorOrigin) * majorStep, last = (hi - majorOrigin) * majorStep;
    if (first > last) std::swap(first, last);
    first = std::max<int64_t>(first, 0);
    last = std::min<int64_t>(last, count - 1);
    const int64_t minorLo = (xMajor ? box.top : box.left) - width, minorHi = (xMajor ? box.bottom : box.right) + width;
    const int64_t startPhase = phase;
    for (int64_t i = first; i <= last; ++i) {
      const int64_t m = majorOrigin + majorStep * i;
      const int64_t n = minorOrigin + minorStep * ((2 * minor * i + major - 1) / (2 * major));
      if (n < minorLo || n > minorHi) continue;
      phase = startPhase + i;
      if (xMajor) Dot(static_cast<int>(m), static_cast<int>(n));
      else Dot(static_cast<int>(n), static_cast<int>(m));
    }
    phase = startPhase + count;
  }
};

// Fills the brush interior and draws the pen outline of a shape given as rows of spans (outer) minus the
// rows of spans of the shape shrunk by the pen width (inner).
void PaintShape(Stroke& s, int l, int t, int r, int b, int ew, int eh) {
  Dc& dc = *s.dc;
  auto brush = BrushColor(dc, dc.st.brush.get());
  std::vector<std::pair<int, int>> outer, inner;
  // Only the rows the clip can show are computed, whatever the size of the shape.
  const int rowLo = s.box.top - 1, rowHi = s.box.bottom + 1;
  if (s.NullPen()) {
    // Without a pen the shape is one pixel smaller on the right and bottom.
    if (brush) {
      const int first = RoundBoxSpans(l, t, r - 1, b - 1, ew, eh, outer, rowLo, rowHi);
      FillSpans(s.c, s.clip, first, outer, PixelOf(*brush));
    }
    return;
  }
  const int pw = s.width;
  int ol = l, ot = t, orr = r, ob = b;
  if (dc.st.pen->style != PS_INSIDEFRAME && pw > 1) {
    // A wide pen is centred on the outline path (l, t)-(r - 1, b - 1).
    const int a = pw / 2;
    ol = l - a;
    ot = t - a;
    orr = r - 1 - a + pw;
    ob = b - 1 - a + pw;
  }
  const int il = ol + pw, it = ot + pw, ir = orr - pw, ib = ob - pw;
  const int innerFirst =
      RoundBoxSpans(il, it, ir, ib, std::max(0, ew - 2 * pw), std::max(0, eh - 2 * pw), inner, rowLo, rowHi);
  if (brush) FillSpans(s.c, s.clip, innerFirst, inner, PixelOf(*brush));
  const std::vector<int>& pat = *s.pattern;
  if (!pat.empty() && ew == 0 && eh == 0 && pw == 1) {
    // Styled rectangle outline: the pattern runs around the frame.
    POINT pts[5] = {{l, t}, {r - 1, t}, {r - 1, b - 1}, {l, b - 1}, {l, t}};
    for (int i = 0; i < 4; ++i) s.Line(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y);
    return;
  }
  const int outerFirst = RoundBoxSpans(ol, ot, orr, ob, ew, eh, outer, rowLo, rowHi);
  for (size_t i = 0; i < outer.size(); ++i) {
    const int y = outerFirst + static_cast<int>(i);
    const int j = y - innerFirst;
    if (j >= 0 && j < static_cast<int>(inner.size()) && inner[j].first < inner[j].second) {
      FillSolid(s.c, s.clip, outer[i].first, y, std::min(outer[i].second, inner[j].first), y + 1, s.pixel);
      FillSolid(s.c, s.clip, std::max(outer[i].first, inner[j].second), y, outer[i].second, y + 1, s.pixel);
    } else {
      FillSolid(s.c, s.clip, outer[i].first, y, outer[i].second, y + 1, s.pixel);
    }
  }
}

}  // namespace

BOOL MoveToEx(HDC h, int x, int y, LPPOINT old) {
  Dc* dc = GetDc(h);
  if (!dc) return FALSE;
  if (old) *old = dc->st.current;
  dc->st.current = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC h, int x, int y) {
  Dc* dc = GetDc(h);
  if (!dc) return FALSE;
  Stroke s;
  if (s.Open(h) && !s.NullPen())
    s.Line(dc->st.current.x + s.dx, dc->st.current.y + s.dy, x + s.dx, y + s.dy);
  dc->st.current = POINT{x, y};
  return TRUE;
}

BOOL Polyline(HDC h, const POINT* pts, int count) {
  if (!pts || count < 2) return FALSE;
  Stroke s;
  if (!GetDc(h)) return FALSE;
  if (!s.Open(h) || s.NullPen()) return TRUE;
  for (int i = 0; i + 1 < count; ++i) s.Line(pts[i].x + s.dx, pts[i].y + s.dy, pts[i + 1].x + s.dx, pts[i + 1].y + s.dy);
  return TRUE;
}

BOOL PolylineTo(HDC h, const POINT* pts, DWORD count) {
  Dc* dc = GetDc(h);
  if (!dc || !pts) return FALSE;
  for (DWORD i = 0; i < count; ++i) LineTo(h, pts[i].x, pts[i].y);
  return TRUE;
}

BOOL Polygon(HDC h, const POINT* pts, int count) {
  if (!pts || count < 2) return FALSE;
  Stroke s;
  if (!GetDc(h)) return FALSE;
  if (!s.Open(h)) return TRUE;
  if (auto brush = BrushColor(*s.dc, s.dc->st.brush.get())) {
    Region area = PolygonRegion(pts, count, s.dx, s.dy, s.box.top - s.dy, s.box.bottom - s.dy);
    FillRegion(s.c, s.clip, area, PixelOf(*brush));
  }
  if (!s.NullPen()) {
    for (int i = 0; i < count; ++i) {
      const POINT& a = pts[i];
      const POINT& b = pts[(i + 1) % count];
      s.Line(a.x + s.dx, a.y + s.dy, b.x + s.dx, b.y + s.dy);
    }
  }
  return TRUE;
}

BOOL Rectangle(HDC h, int l, int t, int r, int b) {
  if (!GetDc(h)) return FALSE;
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  if (r - l < 2 || b - t < 2) {
    if (r <= l || b <= t) return TRUE;
  }
  Stroke s;
  if (!s.Open(h)) return TRUE;
  PaintShape(s, l + s.dx, t + s.dy, r + s.dx, b + s.dy, 0, 0);
  return TRUE;
}

BOOL RoundRect(HDC h, int l, int t, int r, int b, int ew, int eh) {
  if (!GetDc(h)) return FALSE;
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  if (r <= l || b <= t) return TRUE;
  Stroke s;
  if (!s.Open(h)) return TRUE;
  PaintShape(s, l + s.dx, t + s.dy, r + s.dx, b + s.dy, std::max(0, ew), std::max(0, eh));
  return TRUE;
}

BOOL Ellipse(HDC h, int l, int t, int r, int b) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  return RoundRect(h, l, t, r, b, r - l, b - t);
}

BOOL LineDDA(int x0, int y0, int x1, int y1, LINEDDAPROC proc, LPARAM data) {
  if (!proc) return FALSE;
  const int ax = std::abs(x1 - x0), ay = std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = ax - ay;
  while (x0 != x1 || y0 != y1) {
    proc(x0, y0, data);
    const int e2 = 2 * err;
    if (e2 > -ay) {
      err -= ay;
      x0 += sx;
    }
    if (e2 < ax) {
      err += ax;
      y0 += sy;
    }
  }
  return TRUE;
}
