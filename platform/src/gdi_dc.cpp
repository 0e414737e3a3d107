// DCs and GDI objects: handle tables, stock objects, DC state, SaveDC/RestoreDC, SelectObject.
#include <strings.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "gdi_internal.h"

namespace plat::gdi {
namespace {

// There is one handle table per object kind. KindOf reads the kind back from bits 24 to 31 of a
// handle's value, so DeleteObject, SelectObject and GetObjectType can route a bare HGDIOBJ to its
// table.
struct Tables {
  HandleTable<Dc> dcs{HandleKind::Dc};
  HandleTable<Bitmap> bitmaps{HandleKind::Bitmap};
  HandleTable<Brush> brushes{HandleKind::Brush};
  HandleTable<Pen> pens{HandleKind::Pen};
  HandleTable<Font> fonts{HandleKind::Font};
  HandleTable<Region> regions{HandleKind::Region};
};

Tables& T() {
  static Tables* t = new Tables;  // never destroyed: handles may be released from static destructors
  return *t;
}

struct Stock {
  // Slots are indexed by the GetStockObject constants below 20; unused slots stay null.
  HGDIOBJ objects[20] = {};
  HBITMAP placeholder = nullptr;  // the 1x1 bitmap a new memory DC holds
};

Stock& S() {
  // The stock objects are built once, on first use, as a function-local static; the lambdas
  // register each brush or pen in T().
  static Stock* s = [] {
    auto* st = new Stock;
    auto brush = [](UINT style, COLORREF c, bool dc = false) {
      auto b = std::make_shared<Brush>();
      b->style = style;
      b->color = c;
      b->dcBrush = dc;
      return reinterpret_cast<HGDIOBJ>(T().brushes.Add(b));
    };
    auto pen = [](UINT style, COLORREF c, bool dc = false) {
      auto p = std::make_shared<Pen>();
      p->style = style;
      p->color = c;
      p->dcPen = dc;
      return reinterpret_cast<HGDIOBJ>(T().pens.Add(p));
    };
    st->objects[WHITE_BRUSH] = brush(BS_SOLID, RGB(255, 255, 255));
    st->objects[LTGRAY_BRUSH] = brush(BS_SOLID, RGB(192, 192, 192));
    st->objects[GRAY_BRUSH] = brush(BS_SOLID, RGB(128, 128, 128));
    st->objects[DKGRAY_BRUSH] = brush(BS_SOLID, RGB(64, 64, 64));
    st->objects[BLACK_BRUSH] = brush(BS_SOLID, RGB(0, 0, 0));
    st->objects[NULL_BRUSH] = brush(BS_NULL, 0);
    st->objects[WHITE_PEN] = pen(PS_SOLID, RGB(255, 255, 255));
    st->objects[BLACK_PEN] = pen(PS_SOLID, RGB(0, 0, 0));
    st->objects[NULL_PEN] = pen(PS_NULL, 0);
    // The DC brush and DC pen carry a flag. BrushColor and PenColor then take the colour from the
    // DC's state instead of the object.
    st->objects[DC_BRUSH] = brush(BS_SOLID, RGB(255, 255, 255), true);
    st->objects[DC_PEN] = pen(PS_SOLID, 0, true);
    // The placeholder is a 1x1 32-bit bitmap that each new memory DC holds until a bitmap is
    // selected.
    st->placeholder = reinterpret_cast<HBITMAP>(T().bitmaps.Add(NewBitmap(1, 1, 32, false)));
    return st;
  }();
  return *s;
}

// A handle counts as stock if it is the placeholder, a filled stock slot or the default font. The
// null check on each slot keeps empty slots from matching. DeleteObject answers TRUE for these
// without removing them.
bool IsStock(HGDIOBJ obj) {
  Stock& s = S();
  if (obj == s.placeholder) return true;
  for (HGDIOBJ o : s.objects)
    if (o && o == obj) return true;
  return obj && obj == reinterpret_cast<HGDIOBJ>(DefaultFont());
}

HandleKind KindOf(HGDIOBJ obj) { return static_cast<HandleKind>((reinterpret_cast<uintptr_t>(obj) >> 24) & 0xFF); }

// A new DC starts with the white brush, the black pen and the default font. The state keeps both
// the handle and its own shared pointer to the object.
void InitState(DcState& st) {
  Stock& s = S();
  st.hbrush = static_cast<HBRUSH>(s.objects[WHITE_BRUSH]);
  st.brush = GetBrush(st.hbrush);
  st.hpen = static_cast<HPEN>(s.objects[BLACK_PEN]);
  st.pen = GetPen(st.hpen);
  st.hfont = DefaultFont();
  st.font = GetFont(st.hfont);
}

HDC AddDc(std::shared_ptr<Dc> dc) {
  // The state is initialised before the DC is registered, so a handle never names a DC with empty
  // drawing objects.
  InitState(dc->st);
  return MakeHandle<HDC>(T().dcs.Add(std::move(dc)));
}

}  // namespace

int Region::Kind() const {
  int n = pixman_region32_n_rects(const_cast<pixman_region32_t*>(&r));
  // The rectangle count maps to NULLREGION for 0, SIMPLEREGION for 1 and COMPLEXREGION for more.
  return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

RECT Region::Box() const {
  // An empty region reports an all-zero box instead of pixman's extents.
  if (Empty()) return RECT{0, 0, 0, 0};
  const pixman_box32_t* b = pixman_region32_extents(const_cast<pixman_region32_t*>(&r));
  return RECT{b->x1, b->y1, b->x2, b->y2};
}

namespace {

// Keep the buffer within a sane size: callers pass sizes from files and headers.
bool SizeFits(int width, int height, int bpp) {
  const int64_t stride = ((static_cast<int64_t>(width) * bpp + 31) / 32) * 4;
  // 16384 x 32768 at 32 bpp is exactly 2^31 bytes and fits. 32768 x 32768 at 32 bpp would be 4 GiB
  // and is refused.
  return width > 0 && height > 0 && width <= 32768 && height <= 32768 && stride * height <= (int64_t{1} << 31);
}

}  // namespace

// A large picture (a diagram's print is up to 2 GB) gives its pages back a piece at a time before it is freed: one
// unmapping of gigabytes holds the process's memory map long enough to stall the other threads, the UI thread's
// ticks for a third of a second.
Bitmap::~Bitmap() {
  // Only blocks of 64 MiB or more are handled here, released in 32 MiB steps.
  constexpr size_t kLarge = size_t{64} << 20, kStep = size_t{32} << 20;
  const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
  if (!storage || bytes < kLarge) return;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // Whole pages inside the block only: the allocator keeps its own words before it.
  uintptr_t at = (reinterpret_cast<uintptr_t>(storage.get()) + page - 1) & ~(page - 1);
  // The end is rounded down so the partial last page is left alone. With 4096-byte pages, a block
  // starting at 0x1010 is released from 0x2000.
  const uintptr_t end = (reinterpret_cast<uintptr_t>(storage.get()) + bytes) & ~(page - 1);
  // madvise only gives the pages back; the block itself is freed when storage is destroyed after
  // this body.
  for (; at < end; at += kStep) madvise(reinterpret_cast<void*>(at), std::min<size_t>(kStep, end - at), MADV_DONTNEED);
}

// Null is returned for a depth other than 24 or 32, a size SizeFits rejects, or a failed nothrow
// allocation. The pixels start zeroed, and bits points into storage.
std::shared_ptr<Bitmap> NewBitmap(int width, int height, int bpp, bool bottomUp) {
  if (width <= 0 || height <= 0 || (bpp != 32 && bpp != 24)) return nullptr;
  if (!SizeFits(width, height, bpp)) return nullptr;
  const int64_t stride = ((static_cast<int64_t>(width) * bpp + 31) / 32) * 4;
  const int64_t bytes = stride * height;
  auto b = std::make_shared<Bitmap>();
  b->width = width;
  b->height = height;
  b->bpp = bpp;
  b->bottomUp = bottomUp;
  b->stride = static_cast<int>(stride);
  b->storage.reset(new (std::nothrow) uint8_t[bytes]);
  if (!b->storage) return nullptr;
  std::memset(b->storage.get(), 0, static_cast<size_t>(bytes));
  b->bits = b->storage.get();
  return b;
}

Canvas Dc::View() {
  Canvas c;
  // A memory DC draws into its selected bitmap. A surface DC needs width × height 4-byte pixels,
  // or it gets an empty canvas. The screen DC draws into a single scratch pixel.
  switch (kind) {
    case Kind::Memory:
      if (st.bitmap) c = st.bitmap->View();
      break;
    case Kind::Surface:
      if (surface && surface->width > 0 && surface->height > 0 &&
          surface->pixels.size() >= static_cast<size_t>(surface->width) * surface->height) {
        c.row0 = reinterpret_cast<uint8_t*>(surface->pixels.data());
        c.pitch = static_cast<ptrdiff_t>(surface->width) * 4;
        c.width = surface->width;
        c.height = surface->height;
      }
      break;
    case Kind::Screen:
      screenPixel.resize(1);
      c.row0 = reinterpret_cast<uint8_t*>(screenPixel.data());
      c.pitch = 4;
      c.width = c.height = 1;
      break;
  }
  return c;
}

Region Dc::Clip(const Canvas& c) const {
  // The clip starts as the whole canvas and is narrowed by the system clip. The application's clip
  // is then shifted by the DC's origin and intersected as well.
  Region r(0, 0, c.width, c.height);
  if (sysClip) r.Intersect(*sysClip);
  if (st.clip) {
    Region app = *st.clip;
    app.Translate(origin.x, origin.y);
    r.Intersect(app);
  }
  return r;
}

// DCs and regions are returned as raw pointers into their tables; the other kinds come back as
// shared pointers.
Dc* GetDc(HDC dc) { return T().dcs.GetRaw(HandleValue(dc)); }
std::shared_ptr<Bitmap> GetBitmap(HBITMAP bmp) { return T().bitmaps.Get(HandleValue(bmp)); }
std::shared_ptr<Brush> GetBrush(HBRUSH brush) { return T().brushes.Get(HandleValue(brush)); }
std::shared_ptr<Pen> GetPen(HPEN pen) { return T().pens.Get(HandleValue(pen)); }
std::shared_ptr<Font> GetFont(HFONT font) { return T().fonts.Get(HandleValue(font)); }
Region* GetRegion(HRGN rgn) { return T().regions.GetRaw(HandleValue(rgn)); }
HRGN AddRegion(Region rgn) { return MakeHandle<HRGN>(T().regions.Add(std::make_shared<Region>(std::move(rgn)))); }
// A null bitmap gives a null handle rather than a table entry.
HBITMAP AddBitmap(std::shared_ptr<Bitmap> b) { return b ? MakeHandle<HBITMAP>(T().bitmaps.Add(std::move(b))) : nullptr; }
HFONT AddFont(std::shared_ptr<Font> f) { return MakeHandle<HFONT>(T().fonts.Add(std::move(f))); }
HBRUSH AddBrush(std::shared_ptr<Brush> b) { return MakeHandle<HBRUSH>(T().brushes.Add(std::move(b))); }
HPEN AddPen(std::shared_ptr<Pen> p) { return MakeHandle<HPEN>(T().pens.Add(std::move(p))); }

std::optional<COLORREF> BrushColor(const Dc& dc, const Brush* brush) {
  // nullopt means nothing is filled: either no brush or a BS_NULL brush.
  if (!brush || brush->style == BS_NULL) return std::nullopt;
  return brush->dcBrush ? dc.st.dcBrushColor : brush->color;
}

COLORREF PenColor(const Dc& dc, const Pen& pen) { return pen.dcPen ? dc.st.dcPenColor : pen.color; }

}  // namespace plat::gdi

namespace plat {

HDC CreateSurfaceDC(std::shared_ptr<Surface> surface, POINT origin, HRGN clip) {
  auto dc = std::make_shared<gdi::Dc>();
  dc->kind = gdi::Dc::Kind::Surface;
  dc->surface = std::move(surface);
  dc->origin = origin;
  // An unknown clip handle leaves sysClip unset, so the DC is clipped only to its canvas.
  if (clip) {
    if (gdi::Region* r = gdi::GetRegion(clip)) dc->sysClip = *r;
  }
  return gdi::AddDc(std::move(dc));
}

void DeleteSurfaceDC(HDC dc) { DeleteDC(dc); }

void SetPresentWindow(HDC dc, HWND top) {
  if (gdi::Dc* d = gdi::GetDc(dc)) d->presentWindow = top;
}

bool BitmapSizeFits(int width, int height) { return gdi::SizeFits(width, height, 32); }

}  // namespace plat

using namespace plat::gdi;
using plat::HandleValue;
using plat::MakeHandle;

// The DC argument is ignored. The new memory DC holds the placeholder bitmap, so drawing before a
// SelectObject has somewhere to go.
HDC CreateCompatibleDC(HDC) {
  auto dc = std::make_shared<Dc>();
  dc->kind = Dc::Kind::Memory;
  HDC h = AddDc(dc);
  dc->st.hbitmap = S().placeholder;
  dc->st.bitmap = GetBitmap(dc->st.hbitmap);
  return h;
}

HDC CreateDCA(LPCSTR driver, LPCSTR, LPCSTR, const void*) {
  // Only the "DISPLAY" driver, in any case, gives a DC; any other name gives null.
  if (!driver || strcasecmp(driver, "DISPLAY") != 0) return nullptr;
  auto dc = std::make_shared<Dc>();
  dc->kind = Dc::Kind::Screen;
  return AddDc(std::move(dc));
}

BOOL DeleteDC(HDC dc) { return T().dcs.Remove(HandleValue(dc)) ? TRUE : FALSE; }

namespace plat::gdi {

// The printer DC is a memory DC drawing into the page bitmap. Because printJob is set,
// GetDeviceCaps asks PrinterDeviceCaps.
HDC CreatePrinterDc(std::shared_ptr<PrintJob> job, std::shared_ptr<Bitmap> page) {
  auto dc = std::make_shared<Dc>();
  dc->kind = Dc::Kind::Memory;
  dc->printJob = std::move(job);
  HDC h = AddDc(dc);
  dc->st.bitmap = std::move(page);
  return h;
}

}  // namespace plat::gdi

int SaveDC(HDC h) {
  Dc* dc = GetDc(h);
  if (!dc) return 0;
  // The whole current state is pushed, and the new depth is returned: 1 after the first save.
  dc->saved.push_back(dc->st);
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC h, int saved) {
  Dc* dc = GetDc(h);
  if (!dc) return FALSE;
  const int n = static_cast<int>(dc->saved.size());
  // Negative: relative to the latest save (-1 is the latest).
  const int level = saved < 0 ? n + saved + 1 : saved;
  if (level <= 0 || level > n) return FALSE;
  dc->st = dc->saved[level - 1];
  dc->saved.resize(level - 1);
  return TRUE;
}

HGDIOBJ SelectObject(HDC h, HGDIOBJ obj) {
  Dc* dc = GetDc(h);
  // The previous handle of the same kind is returned. Null comes back for an unknown DC, a null or
  // unknown object, or an unknown kind.
  if (!dc || !obj) return nullptr;
  switch (KindOf(obj)) {
    case plat::HandleKind::Brush: {
      auto b = GetBrush(static_cast<HBRUSH>(obj));
      if (!b) return nullptr;
      HGDIOBJ old = dc->st.hbrush;
      dc->st.hbrush = static_cast<HBRUSH>(obj);
      dc->st.brush = std::move(b);
      return old;
    }
    case plat::HandleKind::Pen: {
      auto p = GetPen(static_cast<HPEN>(obj));
      if (!p) return nullptr;
      HGDIOBJ old = dc->st.hpen;
      dc->st.hpen = static_cast<HPEN>(obj);
      dc->st.pen = std::move(p);
      return old;
    }
    case plat::HandleKind::Font: {
      auto f = GetFont(static_cast<HFONT>(obj));
      if (!f) return nullptr;
      HGDIOBJ old = dc->st.hfont;
      dc->st.hfont = static_cast<HFONT>(obj);
      dc->st.font = std::move(f);
      return old;
    }
    case plat::HandleKind::Bitmap: {
      // Bitmaps can be selected only into memory DCs.
      if (dc->kind != Dc::Kind::Memory) return nullptr;
      auto b = GetBitmap(static_cast<HBITMAP>(obj));
      if (!b) return nullptr;
      HGDIOBJ old = dc->st.hbitmap;
      dc->st.hbitmap = static_cast<HBITMAP>(obj);
      dc->st.bitmap = std::move(b);
      // A new surface: the clip and the saved states refer to the old one.
      dc->st.clip.reset();
      // Each saved state also takes the new bitmap, so RestoreDC never brings back the old
      // surface.
      for (auto& s : dc->saved) {
        s.hbitmap = dc->st.hbitmap;
        s.bitmap = dc->st.bitmap;
      }
      return old;
    }
    case plat::HandleKind::Region: {
      int k = SelectClipRgn(h, static_cast<HRGN>(obj));
      // Selecting a region returns the region kind from SelectClipRgn cast to a pointer, not a
      // handle.
      return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(k));
    }
    default:
      return nullptr;
  }
}

HGDIOBJ GetCurrentObject(HDC h, UINT type) {
  Dc* dc = GetDc(h);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN: return dc->st.hpen;
    case OBJ_BRUSH: return dc->st.hbrush;
    case OBJ_FONT: return dc->st.hfont;
    case OBJ_BITMAP: return dc->st.hbitmap;
    default: return nullptr;
  }
}

BOOL DeleteObject(HGDIOBJ obj) {
  if (!obj) return FALSE;
  if (IsStock(obj)) return TRUE;
  const uintptr_t v = reinterpret_cast<uintptr_t>(obj);
  switch (KindOf(obj)) {
    case plat::HandleKind::Bitmap: return T().bitmaps.Remove(v) ? TRUE : FALSE;
    case plat::HandleKind::Brush: return T().brushes.Remove(v) ? TRUE : FALSE;
    case plat::HandleKind::Pen: return T().pens.Remove(v) ? TRUE : FALSE;
    case plat::HandleKind::Font: {
      auto f = T().fonts.Remove(v);
      return f ? TRUE : FALSE;
    }
    case plat::HandleKind::Region: {
      plat::gdi::Region* r = plat::gdi::GetRegion(static_cast<HRGN>(obj));
      // A region owned by a window cannot be deleted, and the call reports FALSE.
      if (r && r->ownedByWindow) return FALSE;
      return T().regions.Remove(v) ? TRUE : FALSE;
    }
    default: return FALSE;
  }
}

DWORD GetObjectType(HGDIOBJ obj) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(obj);
  switch (KindOf(obj)) {
    case plat::HandleKind::Bitmap: return T().bitmaps.Valid(v) ? OBJ_BITMAP : 0;
    case plat::HandleKind::Brush: return T().brushes.Valid(v) ? OBJ_BRUSH : 0;
    case plat::HandleKind::Pen: return T().pens.Valid(v) ? OBJ_PEN : 0;
    case plat::HandleKind::Font: return T().fonts.Valid(v) ? OBJ_FONT : 0;
    case plat::HandleKind::Region: return T().regions.Valid(v) ? OBJ_REGION : 0;
    case plat::HandleKind::Dc: {
      Dc* dc = T().dcs.GetRaw(v);
      // Memory DCs report OBJ_MEMDC; surface and screen DCs report OBJ_DC.
      return !dc ? 0 : dc->kind == Dc::Kind::Memory ? OBJ_MEMDC : OBJ_DC;
    }
    default: return 0;
  }
}

int GetObjectA(HGDIOBJ obj, int size, LPVOID out) {
  switch (KindOf(obj)) {
    case plat::HandleKind::Bitmap: {
      auto b = GetBitmap(static_cast<HBITMAP>(obj));
      if (!b) return 0;
      // A null buffer asks for the size needed: DIBSECTION for DIB sections, otherwise BITMAP.
      if (!out) return b->dibSection ? sizeof(DIBSECTION) : sizeof(BITMAP);
      if (size < static_cast<int>(sizeof(BITMAP))) return 0;
      BITMAP bm{};
      bm.bmType = 0;
      bm.bmWidth = b->width;
      bm.bmHeight = b->height;
      bm.bmWidthBytes = b->stride;
      bm.bmPlanes = 1;
      bm.bmBitsPixel = static_cast<WORD>(b->bpp);
      // bmBits is set only for DIB sections; the buffers of other bitmaps are not handed out.
      bm.bmBits = b->dibSection ? b->bits : nullptr;
      // A DIB section whose buffer is too small for a DIBSECTION still receives the plain BITMAP.
      if (b->dibSection && size >= static_cast<int>(sizeof(DIBSECTION))) {
        DIBSECTION ds{};
        ds.dsBm = bm;
        ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
        ds.dsBmih.biWidth = b->width;
        // The header's height is positive for bottom-up bitmaps and negative for top-down ones,
        // matching CreateDIBSection.
        ds.dsBmih.biHeight = b->bottomUp ? b->height : -b->height;
        ds.dsBmih.biPlanes = 1;
        ds.dsBmih.biBitCount = static_cast<WORD>(b->bpp);
        ds.dsBmih.biCompression = BI_RGB;
        ds.dsBmih.biSizeImage = static_cast<DWORD>(b->stride) * b->height;
        std::memcpy(out, &ds, sizeof ds);
        return sizeof(DIBSECTION);
      }
      std::memcpy(out, &bm, sizeof bm);
      return sizeof(BITMAP);
    }
    case plat::HandleKind::Brush: {
      auto b = GetBrush(static_cast<HBRUSH>(obj));
      if (!b) return 0;
      if (!out) return sizeof(LOGBRUSH);
      if (size < static_cast<int>(sizeof(LOGBRUSH))) return 0;
      LOGBRUSH lb{b->style, b->color, 0};
      std::memcpy(out, &lb, sizeof lb);
      return sizeof(LOGBRUSH);
    }
    case plat::HandleKind::Pen: {
      auto p = GetPen(static_cast<HPEN>(obj));
      if (!p) return 0;
      if (!out) return sizeof(LOGPEN);
      if (size < static_cast<int>(sizeof(LOGPEN))) return 0;
      LOGPEN lp{p->style, POINT{p->width, 0}, p->color};
      std::memcpy(out, &lp, sizeof lp);
      return sizeof(LOGPEN);
    }
    case plat::HandleKind::Font: {
      auto f = GetFont(static_cast<HFONT>(obj));
      if (!f) return 0;
      if (!out) return sizeof(LOGFONTA);
      // For fonts, a short buffer receives the first size bytes of the LOGFONTA, and that count is
      // returned.
      const int n = size < static_cast<int>(sizeof(LOGFONTA)) ? size : static_cast<int>(sizeof(LOGFONTA));
      if (n <= 0) return 0;
      std::memcpy(out, &f->lf, static_cast<size_t>(n));
      return n;
    }
    default:
      return 0;
  }
}

HGDIOBJ GetStockObject(int which) {
  // Every stock font constant gives the one default font.
  if (which == DEFAULT_GUI_FONT || which == SYSTEM_FONT || which == ANSI_VAR_FONT || which == DEVICE_DEFAULT_FONT ||
      which == OEM_FIXED_FONT || which == ANSI_FIXED_FONT || which == SYSTEM_FIXED_FONT)
    return DefaultFont();
  // Indexes outside 0..19 give null.
  if (which < 0 || which >= 20) return nullptr;
  return S().objects[which];
}

// The macro generates a Set/Get pair per field. The setter returns the old value, and both return
// 0 for an unknown DC.
#define DC_FIELD_SETTER(Name, Type, field)  \
  Type Set##Name(HDC h, Type v) {           \
    Dc* dc = GetDc(h);                      \
    if (!dc) return 0;                      \
    Type old = dc->st.field;                \
    dc->st.field = v;                       \
    return old;                             \
  }                                         \
  Type Get##Name(HDC h) {                   \
    Dc* dc = GetDc(h);                      \
    return dc ? dc->st.field : 0;           \
  }

DC_FIELD_SETTER(BkMode, int, bkMode)
DC_FIELD_SETTER(TextAlign, UINT, textAlign)
DC_FIELD_SETTER(ROP2, int, rop2)

int SetStretchBltMode(HDC h, int mode) {
  Dc* dc = GetDc(h);
  // Modes outside BLACKONWHITE..HALFTONE are refused with 0, and the mode is left unchanged.
  if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  int old = dc->st.stretchMode;
  dc->st.stretchMode = mode;
  return old;
}
int GetStretchBltMode(HDC h) {
  Dc* dc = GetDc(h);
  return dc ? dc->st.stretchMode : 0;
}

COLORREF SetBkColor(HDC h, COLORREF c) {
  Dc* dc = GetDc(h);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->st.bkColor;
  // Colours keep only their low 24 bits, so flag bytes in the top byte are dropped. The same
  // applies to the text, DC brush and DC pen colours.
  dc->st.bkColor = c & 0xFFFFFF;
  return old;
}
COLORREF GetBkColor(HDC h) {
  Dc* dc = GetDc(h);
  return dc ? dc->st.bkColor : CLR_INVALID;
}
COLORREF SetTextColor(HDC h, COLORREF c) {
  Dc* dc = GetDc(h);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->st.textColor;
  dc->st.textColor = c & 0xFFFFFF;
  return old;
}
COLORREF GetTextColor(HDC h) {
  Dc* dc = GetDc(h);
  return dc ? dc->st.textColor : CLR_INVALID;
}
COLORREF SetDCBrushColor(HDC h, COLORREF c) {
  Dc* dc = GetDc(h);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->st.dcBrushColor;
  dc->st.dcBrushColor = c & 0xFFFFFF;
  return old;
}
COLORREF SetDCPenColor(HDC h, COLORREF c) {
  Dc* dc = GetDc(h);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->st.dcPenColor;
  dc->st.dcPenColor = c & 0xFFFFFF;
  return old;
}

// The old point is reported before the change. relative adds the offsets, as OffsetViewportOrgEx
// needs.
static BOOL SetPoint(HDC h, POINT DcState::*field, int x, int y, LPPOINT old, bool relative) {
  Dc* dc = GetDc(h);
  if (!dc) return FALSE;
  POINT& p = dc->st.*field;
  if (old) *old = p;
  if (relative) {
    p.x += x;
    p.y += y;
  } else {
    p = POINT{x, y};
  }
  return TRUE;
}
static BOOL GetPoint(HDC h, POINT DcState::*field, LPPOINT out) {
  Dc* dc = GetDc(h);
  if (!dc || !out) return FALSE;
  *out = dc->st.*field;
  return TRUE;
}

BOOL SetWindowOrgEx(HDC h, int x, int y, LPPOINT old) { return SetPoint(h, &DcState::windowOrg, x, y, old, false); }
BOOL GetWindowOrgEx(HDC h, LPPOINT out) { return GetPoint(h, &DcState::windowOrg, out); }
BOOL SetViewportOrgEx(HDC h, int x, int y, LPPOINT old) { return SetPoint(h, &DcState::viewportOrg, x, y, old, false); }
BOOL GetViewportOrgEx(HDC h, LPPOINT out) { return GetPoint(h, &DcState::viewportOrg, out); }
BOOL OffsetViewportOrgEx(HDC h, int dx, int dy, LPPOINT old) {
  return SetPoint(h, &DcState::viewportOrg, dx, dy, old, true);
}
BOOL SetBrushOrgEx(HDC h, int x, int y, LPPOINT old) { return SetPoint(h, &DcState::brushOrg, x, y, old, false); }

BOOL LPtoDP(HDC h, LPPOINT pts, int count) {
  Dc* dc = GetDc(h);
  if (!dc || (!pts && count > 0)) return FALSE;
  for (int i = 0; i < count; ++i) {
    // Only translation is applied: device = logical + viewportOrg − windowOrg. With windowOrg (10,
    // 0), logical (15, 5) becomes (5, 5). Null points with a count of 0 succeed.
    pts[i].x += dc->st.viewportOrg.x - dc->st.windowOrg.x;
    pts[i].y += dc->st.viewportOrg.y - dc->st.windowOrg.y;
  }
  return TRUE;
}
BOOL DPtoLP(HDC h, LPPOINT pts, int count) {
  Dc* dc = GetDc(h);
  if (!dc || (!pts && count > 0)) return FALSE;
  for (int i = 0; i < count; ++i) {
    pts[i].x -= dc->st.viewportOrg.x - dc->st.windowOrg.x;
    pts[i].y -= dc->st.viewportOrg.y - dc->st.windowOrg.y;
  }
  return TRUE;
}

namespace plat {
// These values are used until SetScreenSize is called; non-positive sizes are ignored.
static int g_screenW = 1920, g_screenH = 1080;
static int g_screenDpi = 96;
void SetScreenSize(int w, int h) {
  if (w > 0 && h > 0) {
    g_screenW = w;
    g_screenH = h;
  }
}
namespace testing {
// A non-positive DPI falls back to 96.
void SetScreenDpi(int dpi) { g_screenDpi = dpi > 0 ? dpi : 96; }
}  // namespace testing
}  // namespace plat

int GetDeviceCaps(HDC h, int index) {
  Dc* dc = GetDc(h);
  if (!dc) return 0;
  if (dc->printJob) return PrinterDeviceCaps(index);
  int w = plat::g_screenW, hh = plat::g_screenH;
  // A memory DC reports its selected bitmap's size; other DCs report the screen size.
  if (dc->kind == Dc::Kind::Memory && dc->st.bitmap) {
    w = dc->st.bitmap->width;
    hh = dc->st.bitmap->height;
  }
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return plat::g_screenDpi;
    case HORZRES:
    case DESKTOPHORZRES: return w;
    case VERTRES:
    case DESKTOPVERTRES: return hh;
    // A width of 1920 gives 1920 × 254 / 960 = 508 mm.
    case HORZSIZE: return w * 254 / 960;  // millimetres at 96 dpi
    case VERTSIZE: return hh * 254 / 960;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case SIZEPALETTE: return 0;
    case RASTERCAPS: return RC_BITBLT | RC_STRETCHBLT | RC_DI_BITMAP;
    case SHADEBLENDCAPS: return SB_CONST_ALPHA | SB_PIXEL_ALPHA;
    case VREFRESH: return 60;
    case TECHNOLOGY: return 1;  // raster display
    default: return 0;
  }
}

BOOL GdiFlush() { return TRUE; }

HBRUSH CreateSolidBrush(COLORREF c) {
  auto b = std::make_shared<Brush>();
  b->style = BS_SOLID;
  b->color = c & 0xFFFFFF;
  return AddBrush(std::move(b));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return nullptr;
  auto b = std::make_shared<Brush>();
  // Hatches are drawn solid: no caller needs the pattern.
  b->style = lb->lbStyle == BS_NULL ? BS_NULL : BS_SOLID;
  b->color = lb->lbColor & 0xFFFFFF;
  return AddBrush(std::move(b));
}

HPEN CreatePen(int style, int width, COLORREF c) {
  auto p = std::make_shared<Pen>();
  p->style = static_cast<UINT>(style) & PS_STYLE_MASK;
  // The style keeps only its PS_STYLE_MASK bits, and widths below 1 become 1.
  p->width = width < 1 ? 1 : width;
  p->color = c & 0xFFFFFF;
  return AddPen(std::move(p));
}

HPEN CreatePenIndirect(const LOGPEN* lp) {
  if (!lp) return nullptr;
  return CreatePen(static_cast<int>(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor);
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* lb, DWORD, const DWORD*) {
  if (!lb) return nullptr;
  // Only the brush's colour is used; the brush style and custom dashes are ignored.
  return CreatePen(static_cast<int>(style & PS_STYLE_MASK), static_cast<int>(width), lb->lbColor);
}
