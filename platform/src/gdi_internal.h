// Internals of the drawing layer: the GDI objects behind the handles, the DC state and the pixel views the
// raster and text code loop over.
#pragma once

#include <pixman.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "handles.h"
#include "plat/gdi.h"
#include "surface.h"

namespace plat::gdi {

// A view of pixels: rows from top to bottom, `pitch` bytes apart (negative for bottom-up bitmaps).
struct Canvas {
  uint8_t* row0 = nullptr;
  ptrdiff_t pitch = 0;
  int width = 0;
  int height = 0;
  int bpp = 32;
  uint8_t* Row(int y) const { return row0 + pitch * y; }
  uint32_t* Row32(int y) const { return reinterpret_cast<uint32_t*>(row0 + pitch * y); }
  bool Valid() const { return row0 && width > 0 && height > 0; }
};

// A region: pixman's band list of rectangles.
struct Region {
  pixman_region32_t r;
  // A window's region belongs to the window (SetWindowRgn): DeleteObject refuses it, as Windows does.
  bool ownedByWindow = false;
  Region() { pixman_region32_init(&r); }
  Region(int l, int t, int rr, int b) {
    if (rr > l && b > t) pixman_region32_init_rect(&r, l, t, static_cast<unsigned>(rr - l), static_cast<unsigned>(b - t));
    else pixman_region32_init(&r);
  }
  Region(const Region& o) { pixman_region32_init(&r); pixman_region32_copy(&r, const_cast<pixman_region32_t*>(&o.r)); }
  Region& operator=(const Region& o) {
    if (this != &o) pixman_region32_copy(&r, const_cast<pixman_region32_t*>(&o.r));
    return *this;
  }
  ~Region() { pixman_region32_fini(&r); }
  void Translate(int dx, int dy) { pixman_region32_translate(&r, dx, dy); }
  void Intersect(const Region& o) { pixman_region32_intersect(&r, &r, const_cast<pixman_region32_t*>(&o.r)); }
  void IntersectRect(int l, int t, int rr, int b) {
    if (rr <= l || b <= t) { pixman_region32_clear(&r); return; }
    pixman_region32_intersect_rect(&r, &r, l, t, static_cast<unsigned>(rr - l), static_cast<unsigned>(b - t));
  }
  bool Empty() const { return !pixman_region32_not_empty(const_cast<pixman_region32_t*>(&r)); }
  int Kind() const;  // NULLREGION, SIMPLEREGION or COMPLEXREGION
  RECT Box() const;
};

// The spans of the rows of a rounded box [x0,x1) x [y0,y1) with corner ellipse ew x eh (pixel centres) that lie
// in [rowLo, rowHi): drawing asks only for the rows it can see, whatever the size of the box. Returns the row of
// the first span.
int RoundBoxSpans(int x0, int y0, int x1, int y1, int ew, int eh, std::vector<std::pair<int, int>>& spans,
                  int rowLo = INT_MIN, int rowHi = INT_MAX);
Region RoundBoxRegion(int x0, int y0, int x1, int y1, int ew, int eh);
// Even-odd fill of a polygon at pixel centres, translated by (dx, dy); only its rows in [rowLo, rowHi) (before
// the translation).
Region PolygonRegion(const POINT* pts, int count, int dx, int dy, int rowLo = INT_MIN, int rowHi = INT_MAX);

struct Bitmap {
  int width = 0;
  int height = 0;
  int bpp = 32;           // 32 or 24 (1 only for the stock placeholder of a new memory DC)
  bool bottomUp = false;
  bool dibSection = false;
  int stride = 0;         // bytes per row, rows padded to 4 bytes
  uint8_t* bits = nullptr;
  std::unique_ptr<uint8_t[]> storage;
  Bitmap() = default;
  ~Bitmap();
  Canvas View() const {
    Canvas c;
    c.width = width;
    c.height = height;
    c.bpp = bpp;
    if (!bits) return c;
    c.row0 = bottomUp ? bits + static_cast<ptrdiff_t>(stride) * (height - 1) : bits;
    c.pitch = bottomUp ? -static_cast<ptrdiff_t>(stride) : stride;
    return c;
  }
};
std::shared_ptr<Bitmap> NewBitmap(int width, int height, int bpp, bool bottomUp);

struct Brush {
  UINT style = BS_SOLID;
  COLORREF color = 0;
  bool dcBrush = false;  // the DC_BRUSH stock object: its colour is the DC's
};

struct Pen {
  UINT style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
  bool dcPen = false;
};

struct FontFace;  // text.cpp
struct Font {
  LOGFONTA lf{};
  std::shared_ptr<FontFace> face;
};

struct DcState {
  HBITMAP hbitmap = nullptr;
  std::shared_ptr<Bitmap> bitmap;
  HBRUSH hbrush = nullptr;
  std::shared_ptr<Brush> brush;
  HPEN hpen = nullptr;
  std::shared_ptr<Pen> pen;
  HFONT hfont = nullptr;
  std::shared_ptr<Font> font;
  COLORREF bkColor = 0xFFFFFF;
  COLORREF textColor = 0;
  COLORREF dcBrushColor = 0xFFFFFF;
  COLORREF dcPenColor = 0;
  int bkMode = OPAQUE;
  int stretchMode = BLACKONWHITE;
  int rop2 = R2_COPYPEN;
  UINT textAlign = 0;
  POINT windowOrg{0, 0};
  POINT viewportOrg{0, 0};
  POINT brushOrg{0, 0};
  POINT current{0, 0};
  std::optional<Region> clip;  // the application clip, in device units of the DC
};

struct PrintJob;  // print.cpp: the document a printer DC draws into

struct Dc {
  enum class Kind { Memory, Surface, Screen } kind = Kind::Memory;
  std::shared_ptr<Surface> surface;
  POINT origin{0, 0};              // the DC's device origin inside the surface
  std::optional<Region> sysClip;   // in surface coordinates
  DcState st;
  std::vector<DcState> saved;
  std::vector<uint32_t> screenPixel;  // the screen DC draws nowhere visible
  // A window's own DC (GetDC): what a blit draws on it is shown at once, as on Windows; paint DCs wait for
  // EndPaint.
  HWND presentWindow = nullptr;
  std::shared_ptr<PrintJob> printJob;  // set on a printer DC, whose bitmap is the current page

  Canvas View();
  // Offset from logical coordinates to canvas coordinates.
  int Dx() const { return st.viewportOrg.x - st.windowOrg.x + origin.x; }
  int Dy() const { return st.viewportOrg.y - st.windowOrg.y + origin.y; }
  // The region drawing may touch, in canvas coordinates.
  Region Clip(const Canvas& c) const;
};

// Handle tables.
Dc* GetDc(HDC dc);
std::shared_ptr<Bitmap> GetBitmap(HBITMAP bmp);
std::shared_ptr<Brush> GetBrush(HBRUSH brush);
std::shared_ptr<Pen> GetPen(HPEN pen);
std::shared_ptr<Font> GetFont(HFONT font);
Region* GetRegion(HRGN rgn);
HRGN AddRegion(Region rgn);
HBITMAP AddBitmap(std::shared_ptr<Bitmap> b);
HFONT AddFont(std::shared_ptr<Font> f);
HBRUSH AddBrush(std::shared_ptr<Brush> b);
HPEN AddPen(std::shared_ptr<Pen> p);

// The colour of a brush in a DC (the DC brush follows the DC); nullopt for a null brush.
std::optional<COLORREF> BrushColor(const Dc& dc, const Brush* brush);
COLORREF PenColor(const Dc& dc, const Pen& pen);

// 0x00BBGGRR -> opaque 0xFFRRGGBB pixel.
inline uint32_t PixelOf(COLORREF c) {
  return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline COLORREF ColorOf(uint32_t p) { return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16); }

// Raster primitives in canvas coordinates, clipped to `clip`.
void FillSolid(const Canvas& c, const Region& clip, int l, int t, int r, int b, uint32_t pixel);
void FillSpans(const Canvas& c, const Region& clip, int y0, const std::vector<std::pair<int, int>>& spans,
               uint32_t pixel);
void FillRegion(const Canvas& c, const Region& clip, const Region& area, uint32_t pixel);

// Text (text.cpp): the default font of a new DC.
HFONT DefaultFont();
// Wide text for the layer's own text services: the advance of a code point in a font, and UTF-16 text drawn
// with (x, top) its top-left in logical units, in the DC's font, colours, background mode and clip.
int WideAdvance(HFONT font, char32_t cp);
bool WideTextOut(HDC dc, int x, int top, const char16_t* s, int n);

// Printing (print.cpp). A printer DC is a memory DC over its page, with the printer's fixed capabilities.
HDC CreatePrinterDc(std::shared_ptr<PrintJob> job, std::shared_ptr<Bitmap> page);
int PrinterDeviceCaps(int index);
// Text drawn on a printer DC goes to its page as text, (x, top) its top-left in page pixels.
void PrintText(PrintJob& job, int x, int top, const char32_t* text, int count, const Font* font, int ascent,
               COLORREF colour);
// Frees cairo's caches when the layer unloads, before fontconfig goes (text.cpp calls it).
void ReleasePrintLibraries();

}  // namespace plat::gdi

namespace plat {
// The size the screen DC reports (HORZRES/VERTRES); the backend sets it from the display.
void SetScreenSize(int width, int height);
}  // namespace plat
