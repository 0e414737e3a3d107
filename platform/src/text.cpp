// Text on fontconfig and FreeType: fonts matched by face name, GDI-like metrics, integer hinted advances (so
// extents add up), grayscale antialiased glyphs from a per-face cache, and DrawText's layout.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>

#include "gdi_internal.h"
#include "plat/codepage.h"

namespace plat::gdi {

// One rasterised character. The advance is in whole pixels. left and top place the bitmap relative
// to the pen and the baseline, with top counted upward from the baseline. coverage is width*height
// bytes, row after row with no padding. It stays empty when nothing was rendered.
struct Glyph {
  int advance = 0;
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<uint8_t> coverage;
};

namespace {

// FreeType and fontconfig for the life of the layer: released when the library is unloaded (at the end of
// the process), so that no font state outlives it. Guarded by the text lock.
struct TextLibraries {
  FT_Library freetype = nullptr;
  // Once set, Library() never creates a new FreeType library and FontFace destructors stop closing
  // their faces.
  bool released = false;
};

// Allocated and never deleted, so it stays valid for code that runs during process teardown, such
// as ReleaseTextLibraries and the FontFace destructors.
TextLibraries& Libraries() {
  static auto* l = new TextLibraries;
  return *l;
}

}  // namespace

// A FreeType face opened at one pixel size, with its GDI-style metrics already scaled to pixels
// and its own glyph cache keyed by code point. The face cache, the request cache and the fonts
// built on it all share it.
struct FontFace {
  FT_Face face = nullptr;  // freed with the FreeType library once that is released
  int em = 12;
  bool emboldenSynth = false, obliqueSynth = false, fixedPitch = false;
  int ascent = 0, descent = 0, aveWidth = 0, maxWidth = 0;
  int underlinePos = 0, underlineThickness = 1;
  std::string family;
  std::unordered_map<char32_t, Glyph> glyphs;
  ~FontFace() {
    // After release the face is skipped, because FT_Done_FreeType has already discarded every face
    // of its library.
    if (face && !Libraries().released) FT_Done_Face(face);
  }
};

namespace {

// FreeType objects are not thread-safe: every text operation holds this lock.
std::mutex& TextMutex() {
  // Never deleted, like Libraries(), so the teardown destructor can still lock it.
  static std::mutex* m = new std::mutex;
  return *m;
}

// Null once released: no new face is opened and no new glyph is rendered after unload.
FT_Library Library() {
  TextLibraries& l = Libraries();
  // Created lazily on first use. A failed init leaves it null, so the next call tries again, but
  // never after release.
  if (!l.freetype && !l.released && FT_Init_FreeType(&l.freetype) != 0) l.freetype = nullptr;
  return l.freetype;
}

// The file and face index of the matched font. weight and slant are fontconfig's values for that
// font, which MatchFace compares with the request to decide on synthetic bold or oblique.
struct Match {
  std::string file;
  int index = 0;
  int weight = FC_WEIGHT_REGULAR;
  int slant = FC_SLANT_ROMAN;
  std::string family;
};

// Returns false if fontconfig cannot initialise, nothing matches, or the match has no file. Both
// substitution steps must run before FcFontMatch so that configured aliases and defaults take
// part.
bool FcLookup(const std::string& familyUtf8, int weight, bool italic, Match& out) {
  if (!FcInit()) return false;
  FcPattern* pat = FcPatternCreate();
  if (!pat) return false;
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyUtf8.c_str()));
  // A weight of 0 or less means FW_NORMAL, and weights above 1000 are capped. The OpenType value
  // is then converted to fontconfig's scale, for example 700 to FC_WEIGHT_BOLD.
  FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(weight <= 0 ? FW_NORMAL : std::min(weight, 1000)));
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // Only scalable fonts are matched, so FreeType can set any pixel size on them later.
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res;
  FcPattern* m = FcFontMatch(nullptr, pat, &res);
  FcPatternDestroy(pat);
  if (!m) return false;
  FcChar8* file = nullptr;
  bool ok = FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch && file;
  if (ok) {
    // The strings point into m, so they are copied before m is destroyed.
    out.file = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(m, FC_INDEX, 0, &out.index);
    FcPatternGetInteger(m, FC_WEIGHT, 0, &out.weight);
    FcPatternGetInteger(m, FC_SLANT, 0, &out.slant);
    FcChar8* fam = nullptr;
    if (FcPatternGetString(m, FC_FAMILY, 0, &fam) == FcResultMatch && fam) out.family = reinterpret_cast<const char*>(fam);
  }
  FcPatternDestroy(m);
  return ok;
}

using FaceKey = std::tuple<std::string, int, int, bool, bool>;
// Different requests that resolve to the same file, index, pixel size and synthesis share one
// FontFace, and with it one glyph cache.
std::map<FaceKey, std::shared_ptr<FontFace>>& FaceCache() {
  static auto* c = new std::map<FaceKey, std::shared_ptr<FontFace>>;
  return *c;
}

// Font units to pixels, rounded half away from zero. For example, 1854 units at em 16 with upem
// 2048 give (29664+1024)/2048 = 14, and -434 gives (-6944-1024)/2048 = -3.
int Scale(long v, int em, int upem) { return static_cast<int>((v * em + (v >= 0 ? upem / 2 : -upem / 2)) / upem); }

// The face a font request resolved to. Callers that create a font for each drawing (the diagram shapes do)
// then pay neither a fontconfig match nor a font file opening again.
using RequestKey = std::tuple<std::string, LONG, LONG, bool>;  // face name, height, weight, italic
// Only successful matches are stored, so a request that failed asks fontconfig again next time.
// Underline and strike-out are left out of the key because they do not change the face.
std::map<RequestKey, std::shared_ptr<FontFace>>& RequestCache() {
  static auto* c = new std::map<RequestKey, std::shared_ptr<FontFace>>;
  return *c;
}

std::shared_ptr<FontFace> MatchFace(const LOGFONTA& lf);

// Callers hold the text lock, since both caches and FreeType are touched here.
std::shared_ptr<FontFace> LoadFace(const LOGFONTA& lf) {
  // strnlen keeps the read inside lfFaceName even when the name fills all LF_FACESIZE bytes.
  RequestKey key{std::string(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE)), lf.lfHeight, lf.lfWeight,
                 lf.lfItalic != 0};
  auto& cache = RequestCache();
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  auto face = MatchFace(lf);
  if (face) cache.emplace(std::move(key), face);
  return face;
}

std::shared_ptr<FontFace> MatchFace(const LOGFONTA& lf) {
  if (!Library()) return nullptr;
  std::string name(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
  // Weights from FW_SEMIBOLD (600) up count as a bold request.
  const bool wantBold = lf.lfWeight >= FW_SEMIBOLD;
  const bool wantItalic = lf.lfItalic != 0;
  Match m;
  // A face fontconfig cannot match falls back to a sans face.
  if (!FcLookup(name.empty() ? std::string("sans-serif") : Cp1252ToUtf8(name), lf.lfWeight, wantItalic, m) &&
      !FcLookup("sans-serif", lf.lfWeight, wantItalic, m))
    return nullptr;
  // Synthesis applies only when the match lacks the style: a bold request matched to a face below
  // demibold is emboldened, and an italic request matched to a roman face is slanted. A face
  // reporting an oblique slant is not slanted again.
  const bool embolden = wantBold && m.weight < FC_WEIGHT_DEMIBOLD;
  const bool oblique = wantItalic && m.slant == FC_SLANT_ROMAN;

  FT_Face face = nullptr;
  // The file is opened even if the face cache might hold it, because the pixel size in the cache
  // key depends on this face's metrics. A cache hit closes it again.
  if (FT_New_Face(Library(), m.file.c_str(), m.index, &face) != 0) return nullptr;
  // The 2048 fallback keeps Scale and the height conversion from dividing by zero.
  const int upem = face->units_per_EM ? face->units_per_EM : 2048;
  // FreeType's descender is negative, so it is negated to give a positive depth below the
  // baseline.
  long winAscent = face->ascender, winDescent = -face->descender;
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // The Windows cell, unless it is far beyond the lines the font sets: a math font's covers its tallest stacked
  // glyphs (some four ems), and a line of text in it would stand in a box four lines tall.
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0 &&
      (winAscent + winDescent <= 0 || os2->usWinAscent + os2->usWinDescent <= 2 * (winAscent + winDescent))) {
    // For example, with hhea lines of 2000 units, an OS/2 cell of 3500 is taken, while a cell of
    // 8000 (more than 4000) leaves the hhea values in place.
    winAscent = os2->usWinAscent;
    winDescent = os2->usWinDescent;
  }
  // Negative heights are em pixels; positive ones are cell heights (ascent + descent).
  int em;
  // For example, lfHeight 20 with upem 2048 and a 2500-unit cell gives (40960+1250)/2500 = 16 em
  // pixels. A height of 0 uses 12.
  if (lf.lfHeight < 0) em = -lf.lfHeight;
  else if (lf.lfHeight > 0) em = std::max(1, static_cast<int>((static_cast<long>(lf.lfHeight) * upem + (winAscent + winDescent) / 2) / (winAscent + winDescent)));
  else em = 12;
  // Capped at 2048 pixels, and the request above was at least 1, so FT_Set_Pixel_Sizes gets a
  // value in [1, 2048].
  em = std::min(em, 2048);

  FaceKey key{m.file, m.index, em, embolden, oblique};
  auto& cache = FaceCache();
  if (auto it = cache.find(key); it != cache.end()) {
    FT_Done_Face(face);
    return it->second;
  }
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em)) != 0) {
    FT_Done_Face(face);
    return nullptr;
  }
  auto f = std::make_shared<FontFace>();
  f->face = face;
  f->em = em;
  f->emboldenSynth = embolden;
  f->obliqueSynth = oblique;
  f->fixedPitch = FT_IS_FIXED_WIDTH(face);
  f->family = m.family;
  f->ascent = Scale(winAscent, em, upem);
  f->descent = Scale(winDescent, em, upem);
  // Keeps the cell at least one em tall, so internal leading (cell minus em) is never negative.
  if (f->ascent + f->descent < em) f->ascent = em - f->descent;
  f->aveWidth = os2 && os2->version != 0xFFFF && os2->xAvgCharWidth > 0 ? Scale(os2->xAvgCharWidth, em, upem) : em / 2;
  f->maxWidth = Scale(face->max_advance_width, em, upem);
  // FreeType gives the underline position as negative below the baseline. Here it becomes a pixel
  // offset downward of at least 1.
  f->underlinePos = std::max(1, -Scale(face->underline_position, em, upem));
  f->underlineThickness = std::max(1, Scale(face->underline_thickness, em, upem));
  cache.emplace(key, f);
  return f;
}

// Results are cached per code point, failures included: a glyph that cannot load is stored with
// advance 0 and no bitmap. References into an unordered_map survive rehashing, so the returned
// reference lasts as long as the face. Callers hold the text lock.
const Glyph& GetGlyph(FontFace& f, char32_t cp) {
  auto it = f.glyphs.find(cp);
  if (it != f.glyphs.end()) return it->second;
  // After release the face must not be touched, so a shared empty glyph stands in for everything
  // not yet cached.
  if (!Library()) {
    static const Glyph kNone;
    return kNone;
  }
  Glyph g;
  // A code point the font does not map gives index 0, the font's missing-glyph shape.
  FT_UInt index = FT_Get_Char_Index(f.face, cp);
  // Embedded bitmaps are refused so that the outline is always loaded, which the synthesis calls
  // and grayscale rendering work on.
  if (FT_Load_Glyph(f.face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL | FT_LOAD_NO_BITMAP) == 0) {
    FT_GlyphSlot slot = f.face->glyph;
    if (f.obliqueSynth) FT_GlyphSlot_Oblique(slot);
    if (f.emboldenSynth) FT_GlyphSlot_Embolden(slot);
    // Hinted advances are whole pixels, so the extent of a text is the sum of its characters'.
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    // Only 8-bit gray bitmaps are kept. Any other result keeps the advance but draws nothing.
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0 && slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
      const FT_Bitmap& bm = slot->bitmap;
      g.left = slot->bitmap_left;
      g.top = slot->bitmap_top;
      g.width = static_cast<int>(bm.width);
      g.height = static_cast<int>(bm.rows);
      g.coverage.resize(static_cast<size_t>(g.width) * g.height);
      // Copied row by row because the bitmap's pitch may be wider than its width, and coverage is
      // stored tightly packed.
      for (int y = 0; y < g.height; ++y)
        std::memcpy(g.coverage.data() + static_cast<size_t>(y) * g.width, bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch,
                    static_cast<size_t>(g.width));
    }
  }
  return f.glyphs.emplace(cp, std::move(g)).first->second;
}

// Metrics of a DC's font; a font without a face still has usable numbers.
struct Metrics {
  int ascent, descent, height, internalLeading, aveWidth, maxWidth;
};

Metrics MetricsOf(const Font* font) {
  const FontFace* f = font ? font->face.get() : nullptr;
  // Fallback numbers for a DC with no font or no matched face, so measuring and layout still work.
  if (!f) return Metrics{10, 3, 13, 1, 6, 12};
  // Internal leading is cell height minus em. For example, ascent 15, descent 4 and em 16 give 3.
  return Metrics{f->ascent, f->descent, f->ascent + f->descent, f->ascent + f->descent - f->em, f->aveWidth,
                 f->maxWidth};
}

int AdvanceOf(Font* font, char32_t cp) {
  // Without a face every character measures as the average width, matching MetricsOf's fallback.
  if (!font || !font->face) return MetricsOf(font).aveWidth;
  return GetGlyph(*font->face, cp).advance;
}

// Bytes are taken as CP1252 and measured by their Unicode code point.
int Advance(Font* font, unsigned char c) { return AdvanceOf(font, Cp1252ToUnicode(c)); }

// Advances are whole pixels, so this plain sum equals the distance DrawRun's pen travels without
// dx.
int Extent(Font* font, const char* s, int n) {
  int w = 0;
  for (int i = 0; i < n; ++i) w += Advance(font, static_cast<unsigned char>(s[i]));
  return w;
}

// x/255 rounded, computed without a division. For example, 65025 (255*255) gives (65153+254)>>8 =
// 255, and 0 gives 0.
inline uint32_t Div255(uint32_t x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

// Draws a run with its baseline at canvas y, left edge at canvas x. Coverage blends the text colour over the
// pixels; touched pixels become opaque.
void DrawRun(const Canvas& c, const Region& clip, Font* font, const char32_t* s, int n, int x, int baseline,
             uint32_t color, const INT* dx) {
  if (!font || !font->face) return;
  FontFace& f = *font->face;
  // Colour is 0x00RRGGBB, and pixels are written in byte order blue, green, red.
  const uint32_t cr = (color >> 16) & 0xFF, cg = (color >> 8) & 0xFF, cb = color & 0xFF;
  int n2 = 0;
  // Pixman region rectangles do not overlap, so clipping each glyph against every box blends each
  // pixel at most once per glyph.
  const pixman_box32_t* boxes = pixman_region32_rectangles(const_cast<pixman_region32_t*>(&clip.r), &n2);
  int pen = x;
  for (int i = 0; i < n; ++i) {
    const Glyph& g = GetGlyph(f, s[i]);
    // bitmap_top counts upward from the baseline, so it is subtracted to get the canvas row.
    const int gx = pen + g.left, gy = baseline - g.top;
    // The width test skips glyphs with no bitmap, such as spaces or failed loads, but their
    // advance still moves the pen.
    for (int b = 0; b < n2 && g.width > 0; ++b) {
      const int l = std::max(gx, boxes[b].x1), r = std::min(gx + g.width, boxes[b].x2);
      const int t = std::max(gy, boxes[b].y1), btm = std::min(gy + g.height, boxes[b].y2);
      for (int y = t; y < btm; ++y) {
        // The pointer is offset by -gx so that it can be indexed by canvas x: cov[xx] is
        // coverage[(y-gy)*width + (xx-gx)].
        const uint8_t* cov = g.coverage.data() + static_cast<size_t>(y - gy) * g.width - gx;
        for (int xx = l; xx < r; ++xx) {
          const uint32_t a = cov[xx];
          if (!a) continue;
          uint8_t* p = c.Row(y) + xx * (c.bpp / 8);
          // Coverage mixes text over background. For example, a=128 with text 0 over 255 gives
          // Div255(255*127) = 127.
          p[0] = static_cast<uint8_t>(Div255(cb * a + p[0] * (255 - a)));
          p[1] = static_cast<uint8_t>(Div255(cg * a + p[1] * (255 - a)));
          p[2] = static_cast<uint8_t>(Div255(cr * a + p[2] * (255 - a)));
          // A 32-bit pixel that any glyph touched becomes fully opaque.
          if (c.bpp == 32) p[3] = 0xFF;
        }
      }
    }
    // When the caller supplies dx, the pen follows its spacing, not the glyph advances.
    pen += dx ? dx[i] : g.advance;
  }
}

struct TextTarget {
  Dc* dc = nullptr;
  Canvas c;
  Region clip;
};

// Returns true as long as a DC exists, even with no valid canvas. TextLine then draws nothing, but
// callers still do their other work, such as updating the current position. The clip is only
// computed for a valid canvas.
bool OpenText(HDC h, TextTarget& t) {
  t.dc = GetDc(h);
  if (!t.dc) return false;
  t.c = t.dc->View();
  if (t.c.Valid()) t.clip = t.dc->Clip(t.c);
  return true;
}

// CP1252 text as the code points the glyph cache is keyed by.
std::u32string Decode(const char* s, int n) {
  // One code point per byte, so indices and underline positions stay the same as in the CP1252
  // text.
  std::u32string out(static_cast<size_t>(n), U'\0');
  for (int i = 0; i < n; ++i) out[static_cast<size_t>(i)] = Cp1252ToUnicode(static_cast<unsigned char>(s[i]));
  return out;
}

// One line of text in logical coordinates, (x, top) its top-left, with the DC's colours and modes.
void TextLine(TextTarget& t, int x, int top, const char32_t* s, int n, const INT* dx, int underlineIndex = -1) {
  if (!t.c.Valid() || n <= 0) return;
  Font* font = t.dc->st.font.get();
  const Metrics m = MetricsOf(font);
  const int cx = x + t.dc->Dx(), cy = top + t.dc->Dy();
  int width = 0;
  // The run's width, from dx or advances, bounds the opaque background and the underline and
  // strike-out bars.
  for (int i = 0; i < n; ++i) width += dx ? dx[i] : AdvanceOf(font, s[i]);
  // The background box is the full cell height, filled before the glyphs so that they blend over
  // it.
  if (t.dc->st.bkMode == OPAQUE) FillSolid(t.c, t.clip, cx, cy, cx + width, cy + m.height, PixelOf(t.dc->st.bkColor));
  // For a print job the background is still filled on the canvas, but glyphs and decorations are
  // left to PrintText.
  if (t.dc->printJob) {
    // Printed text stays text: the PDF keeps it searchable and sharp.
    PrintText(*t.dc->printJob, cx, cy, s, n, font, m.ascent, t.dc->st.textColor);
    return;
  }
  const uint32_t color = PixelOf(t.dc->st.textColor);
  // The baseline is the line's top plus the ascent.
  DrawRun(t.c, t.clip, font, s, n, cx, cy + m.ascent, color, dx);
  const bool underline = font && font->lf.lfUnderline;
  if (font && font->face) {
    const FontFace& f = *font->face;
    const int uy = cy + m.ascent + f.underlinePos;
    if (underline) FillSolid(t.c, t.clip, cx, uy, cx + width, uy + f.underlineThickness, color);
    if (font->lf.lfStrikeOut) {
      // Strike-out sits a third of an em above the baseline, for example 5 pixels at em 16, with
      // the underline's thickness.
      const int sy = cy + m.ascent - f.em / 3;
      FillSolid(t.c, t.clip, cx, sy, cx + width, sy + f.underlineThickness, color);
    }
    // The prefix underline is placed by glyph advances. It is drawn for DrawTextA calls, which
    // pass no dx.
    if (underlineIndex >= 0 && underlineIndex < n) {
      int ux = cx;
      for (int i = 0; i < underlineIndex; ++i) ux += AdvanceOf(font, s[i]);
      const int uw = AdvanceOf(font, s[underlineIndex]);
      FillSolid(t.c, t.clip, ux, uy, ux + uw, uy + f.underlineThickness, color);
    }
  }
}

// The faces the cache alone holds are closed; FreeType closes those that live fonts still hold, whose
// metrics and rendered glyphs stay usable. FcFini frees fontconfig's configuration and caches.
__attribute__((destructor)) void ReleaseTextLibraries() {
  // The lock keeps any text call from running while the libraries are torn down.
  std::lock_guard<std::mutex> lock(TextMutex());
  // The caches are cleared while released is still false, so faces that only the caches held are
  // closed by their destructors. FT_Done_FreeType then frees the faces fonts still hold, and
  // released makes their later destructors skip FT_Done_Face.
  RequestCache().clear();
  FaceCache().clear();
  TextLibraries& l = Libraries();
  if (l.freetype) FT_Done_FreeType(l.freetype);
  l.freetype = nullptr;
  l.released = true;
  // cairo's font caches (the printer's text) hold fontconfig patterns: they go first.
  ReleasePrintLibraries();
  FcFini();
}

}  // namespace

HFONT DefaultFont() {
  // Created once, thread-safely, as a static local. -11 asks for an 11-pixel em in Tahoma.
  static HFONT f = [] {
    LOGFONTA lf{};
    lf.lfHeight = -11;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::strcpy(lf.lfFaceName, "Tahoma");
    return CreateFontIndirectA(&lf);
  }();
  return f;
}

}  // namespace plat::gdi

using namespace plat::gdi;

// Returns null only for a null argument. A request that matches no face still gives a font, which
// then measures with MetricsOf's fallback and draws no glyphs.
HFONT CreateFontIndirectA(const LOGFONTA* lf) {
  if (!lf) return nullptr;
  auto font = std::make_shared<Font>();
  font->lf = *lf;
  // The last name byte is forced to NUL, so lfFaceName is always a terminated string afterward.
  font->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  {
    std::lock_guard<std::mutex> lock(TextMutex());
    font->face = LoadFace(font->lf);
  }
  return AddFont(std::move(font));
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR face) {
  LOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  // strncpy stops at LF_FACESIZE-1 bytes, and the zero-initialised lf supplies the terminator.
  if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectA(&lf);
}

BOOL GetTextMetricsA(HDC h, LPTEXTMETRICA out) {
  Dc* dc = GetDc(h);
  if (!dc || !out) return FALSE;
  std::lock_guard<std::mutex> lock(TextMutex());
  Font* font = dc->st.font.get();
  const Metrics m = MetricsOf(font);
  TEXTMETRICA tm{};
  tm.tmAscent = m.ascent;
  tm.tmDescent = m.descent;
  // Height is the full cell. External leading is always 0.
  tm.tmHeight = m.ascent + m.descent;
  tm.tmInternalLeading = m.internalLeading;
  tm.tmExternalLeading = 0;
  tm.tmAveCharWidth = m.aveWidth;
  tm.tmMaxCharWidth = m.maxWidth;
  // A weight of 0 is reported as FW_NORMAL.
  tm.tmWeight = font ? (font->lf.lfWeight ? font->lf.lfWeight : FW_NORMAL) : FW_NORMAL;
  tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
  tm.tmFirstChar = 0x20;
  tm.tmLastChar = 0xFF;
  tm.tmDefaultChar = '?';
  tm.tmBreakChar = ' ';
  tm.tmItalic = font ? font->lf.lfItalic : 0;
  tm.tmUnderlined = font ? font->lf.lfUnderline : 0;
  tm.tmStruckOut = font ? font->lf.lfStrikeOut : 0;
  // The "fixed pitch" bit set means variable pitch, by the old convention.
  tm.tmPitchAndFamily = TMPF_VECTOR | TMPF_TRUETYPE |
                        (font && font->face && font->face->fixedPitch ? 0 : TMPF_FIXED_PITCH);
  tm.tmCharSet = font ? font->lf.lfCharSet : DEFAULT_CHARSET;
  *out = tm;
  return TRUE;
}

BOOL GetTextExtentPoint32A(HDC h, LPCSTR text, int count, LPSIZE out) {
  Dc* dc = GetDc(h);
  // A null text is accepted only with count 0, which gives width 0 and the cell height.
  if (!dc || !out || count < 0 || (!text && count > 0)) return FALSE;
  std::lock_guard<std::mutex> lock(TextMutex());
  Font* font = dc->st.font.get();
  out->cx = Extent(font, text, count);
  out->cy = MetricsOf(font).height;
  return TRUE;
}

// dx receives running totals, and fit counts the characters whose total is within maxExtent. For
// example, advances 5, 6 and 7 with maxExtent 12 give dx 5, 11, 18 and fit 2.
BOOL GetTextExtentExPointA(HDC h, LPCSTR text, int count, int maxExtent, LPINT fit, LPINT dx, LPSIZE out) {
  Dc* dc = GetDc(h);
  if (!dc || !out || count < 0 || (!text && count > 0)) return FALSE;
  std::lock_guard<std::mutex> lock(TextMutex());
  Font* font = dc->st.font.get();
  int w = 0, n = 0;
  for (int i = 0; i < count; ++i) {
    w += Advance(font, static_cast<unsigned char>(text[i]));
    if (dx) dx[i] = w;
    if (w <= maxExtent) n = i + 1;
  }
  if (fit) *fit = n;
  out->cx = w;
  out->cy = MetricsOf(font).height;
  return TRUE;
}

// out must hold last-first+1 entries. A+B+C equals the advance: for advance 9, left 1 and width 7,
// A=1, B=7 and C=1. Glyphs without a bitmap put the whole advance, clamped at 0, in B.
BOOL GetCharABCWidthsA(HDC h, UINT first, UINT last, LPABC out) {
  Dc* dc = GetDc(h);
  if (!dc || !out || first > last || last > 0xFF) return FALSE;
  std::lock_guard<std::mutex> lock(TextMutex());
  Font* font = dc->st.font.get();
  for (UINT c = first; c <= last; ++c) {
    ABC& abc = out[c - first];
    if (!font || !font->face) {
      abc = ABC{0, static_cast<UINT>(MetricsOf(font).aveWidth), 0};
      continue;
    }
    const Glyph& g = GetGlyph(*font->face, plat::Cp1252ToUnicode(static_cast<unsigned char>(c)));
    if (g.width == 0) {
      abc = ABC{0, static_cast<UINT>(std::max(g.advance, 0)), 0};
    } else {
      abc.abcA = g.left;
      abc.abcB = static_cast<UINT>(g.width);
      abc.abcC = g.advance - g.left - g.width;
    }
  }
  return TRUE;
}

BOOL GetCharWidth32A(HDC h, UINT first, UINT last, LPINT out) {
  Dc* dc = GetDc(h);
  if (!dc || !out || first > last || last > 0xFF) return FALSE;
  std::lock_guard<std::mutex> lock(TextMutex());
  for (UINT c = first; c <= last; ++c) out[c - first] = Advance(dc->st.font.get(), static_cast<unsigned char>(c));
  return TRUE;
}

// Returns the requested face name, not the family fontconfig matched. With no buffer it returns
// the size needed (length plus one). Otherwise it copies at most count-1 bytes and returns how
// many: "Tahoma" with count 5 gives "Taho" and 4.
int GetTextFaceA(HDC h, int count, LPSTR out) {
  Dc* dc = GetDc(h);
  if (!dc || !dc->st.font) return 0;
  const char* name = dc->st.font->lf.lfFaceName;
  const int len = static_cast<int>(strnlen(name, LF_FACESIZE));
  if (!out) return len + 1;
  if (count <= 0) return 0;
  const int n = std::min(len, count - 1);
  std::memcpy(out, name, static_cast<size_t>(n));
  out[n] = 0;
  return n;
}

// TA_CENTER contains TA_RIGHT's bit and TA_BASELINE contains TA_BOTTOM's, so the whole value is
// compared first. For example, width 40 centred at x=100 starts at 80.
static POINT AlignedTopLeft(Dc& dc, int x, int y, int width) {
  const Metrics m = MetricsOf(dc.st.font.get());
  const UINT a = dc.st.textAlign;
  if ((a & TA_CENTER) == TA_CENTER) x -= width / 2;
  else if (a & TA_RIGHT) x -= width;
  if ((a & TA_BASELINE) == TA_BASELINE) y -= m.ascent;
  else if (a & TA_BOTTOM) y -= m.height;
  return POINT{x, y};
}

BOOL ExtTextOutA(HDC h, int x, int y, UINT options, const RECT* rc, LPCSTR text, UINT count, const INT* dx) {
  TextTarget t;
  // FALSE only when there is no DC. A null text draws nothing, but an opaque rectangle is still
  // filled.
  if (!OpenText(h, t)) return FALSE;
  if (!text) count = 0;
  std::lock_guard<std::mutex> lock(TextMutex());
  Dc& dc = *t.dc;
  // With TA_UPDATECP the given point is ignored. After drawing, the current x moves on by the
  // text's width, and y stays the same.
  if (dc.st.textAlign & TA_UPDATECP) {
    x = dc.st.current.x;
    y = dc.st.current.y;
  }
  if (rc && (options & ETO_OPAQUE) && t.c.Valid()) {
    // An opaque rectangle is a fill with the background colour, whatever the background mode.
    FillSolid(t.c, t.clip, rc->left + dc.Dx(), rc->top + dc.Dy(), rc->right + dc.Dx(), rc->bottom + dc.Dy(),
              PixelOf(dc.st.bkColor));
  }
  if (count == 0) return TRUE;
  // At most 2^20 characters are handled per call.
  const int n = static_cast<int>(std::min<UINT>(count, 1u << 20));
  int width = 0;
  // With dx, the width is the sum of its first n entries, so dx must have at least n of them.
  if (dx) {
    for (int i = 0; i < n; ++i) width += dx[i];
  } else {
    width = Extent(dc.st.font.get(), text, n);
  }
  const POINT p = AlignedTopLeft(dc, x, y, width);
  Region saved = t.clip;
  // ETO_CLIPPED narrows the clip to the rectangle for this call only.
  if (rc && (options & ETO_CLIPPED))
    t.clip.IntersectRect(rc->left + dc.Dx(), rc->top + dc.Dy(), rc->right + dc.Dx(), rc->bottom + dc.Dy());
  // The opaque rectangle already holds the background.
  const int bkMode = dc.st.bkMode;
  // The background mode is turned off just for this line and put back afterward, so the DC's mode
  // is left as it was.
  if (rc && (options & ETO_OPAQUE)) dc.st.bkMode = TRANSPARENT;
  const std::u32string cps = Decode(text, n);
  TextLine(t, p.x, p.y, cps.data(), n, dx);
  dc.st.bkMode = bkMode;
  t.clip = saved;
  // The current position moves from the unaligned start, not from the aligned one.
  if (dc.st.textAlign & TA_UPDATECP) dc.st.current.x = x + width;
  return TRUE;
}

BOOL TextOutA(HDC h, int x, int y, LPCSTR text, int count) {
  if (count < 0) return FALSE;
  return ExtTextOutA(h, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

namespace {

struct DtLine {
  std::string text;
  int underline = -1;  // index of the prefixed character
  int width = 0;
};

// Removes prefix marks: "&&" is "&", "&x" underlines x.
std::string StripPrefix(const std::string& s, int& underline) {
  std::string out;
  underline = -1;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      if (i + 1 < s.size() && s[i + 1] == '&') {
        out += '&';
        ++i;
        continue;
      }
      if (i + 1 < s.size()) underline = static_cast<int>(out.size());
      continue;
    }
    out += s[i];
  }
  return out;
}

}  // namespace

int DrawTextA(HDC h, LPCSTR text, int count, LPRECT rc, UINT format) {
  TextTarget t;
  // Returns 0 when there is no DC, no rectangle or no text.
  if (!OpenText(h, t) || !rc || !text) return 0;
  std::lock_guard<std::mutex> lock(TextMutex());
  Dc& dc = *t.dc;
  Font* font = dc.st.font.get();
  const Metrics m = MetricsOf(font);
  // A negative count means the text is NUL-terminated.
  std::string s = count < 0 ? std::string(text) : std::string(text, static_cast<size_t>(count));
  if (format & DT_EXPANDTABS) {
    std::string e;
    // Each tab becomes exactly eight spaces, without regard to tab stops.
    for (char ch : s) e += ch == '\t' ? std::string(8, ' ') : std::string(1, ch);
    s = e;
  }
  const int boxWidth = rc->right - rc->left;
  const bool prefix = !(format & DT_NOPREFIX);

  // Split into paragraphs, then wrap.
  std::vector<std::string> paragraphs;
  // Single-line text keeps its newline characters as ordinary text.
  if (format & DT_SINGLELINE) {
    paragraphs.push_back(s);
  } else {
    size_t start = 0;
    // Running to i == size flushes the last piece, and "\r\n" counts as one break. For example,
    // "a\r\nb\n" gives "a", "b" and "", so an empty text still makes one line.
    for (size_t i = 0; i <= s.size(); ++i) {
      if (i == s.size() || s[i] == '\n' || s[i] == '\r') {
        paragraphs.push_back(s.substr(start, i - start));
        if (i < s.size() && s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
        start = i + 1;
      }
    }
  }
  std::vector<DtLine> lines;
  auto width = [&](const std::string& str) { return Extent(font, str.data(), static_cast<int>(str.size())); };
  for (const std::string& para : paragraphs) {
    if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE)) {
      DtLine l;
      l.text = prefix ? StripPrefix(para, l.underline) : para;
      lines.push_back(l);
      continue;
    }
    // Word wrap on spaces; a word wider than the box stays whole on its own line.
    std::string visible;
    int underline = -1;
    // Prefix marks are removed before wrapping, so widths are measured on the visible text and the
    // underline index points into it.
    visible = prefix ? StripPrefix(para, underline) : para;
    auto emit = [&](size_t from, size_t to) {
      DtLine l;
      l.text = visible.substr(from, to - from);
      // The underline index is moved to be relative to the line that holds it. Lines without it
      // get -1.
      if (underline >= static_cast<int>(from) && underline < static_cast<int>(to)) l.underline = underline - static_cast<int>(from);
      lines.push_back(l);
    };
    const size_t n = visible.size(), none = std::string::npos;
    size_t i = 0, lineStart = none, lineEnd = 0;
    // The line's width grows by each word's (widths add up), so a paragraph costs its length once.
    auto span = [&](size_t from, size_t to) { return Extent(font, visible.data() + from, static_cast<int>(to - from)); };
    int lineWidth = 0;
    while (true) {
      size_t ws = i;
      while (ws < n && visible[ws] == ' ') ++ws;
      if (ws >= n) break;
      size_t we = visible.find(' ', ws);
      if (we == none) we = n;
      // grown adds the gap spaces plus the next word. For example, with 10-pixel characters and a
      // 50-pixel box, "aa bb cc" keeps "aa bb" (20+30=50) and moves "cc" to the next line
      // (50+30=80). Spaces at a break are dropped.
      const int grown = lineStart == none ? 0 : lineWidth + span(lineEnd, we);
      if (lineStart == none || grown > boxWidth) {
        if (lineStart != none) emit(lineStart, lineEnd);
        lineStart = ws;
        lineEnd = we;
        lineWidth = span(ws, we);
      } else {
        lineEnd = we;
        lineWidth = grown;
      }
      i = we;
    }
    // An empty or all-space paragraph still gives one empty line, so blank lines keep their
    // height.
    if (lineStart == none) emit(0, 0);
    else emit(lineStart, lineEnd);
  }
  for (DtLine& l : lines) {
    l.width = width(l.text);
    // If even "..." is too wide, cut empties and the line becomes "..." alone, still wider than
    // the box. An underline on a removed character is dropped.
    if ((format & DT_END_ELLIPSIS) && l.width > boxWidth) {
      // Drop characters until the text and "..." fit.
      const std::string dots = "...";
      const int dotsWidth = width(dots);
      std::string cut = l.text;
      while (!cut.empty() && width(cut) + dotsWidth > boxWidth) cut.pop_back();
      l.text = cut + dots;
      if (l.underline >= static_cast<int>(cut.size())) l.underline = -1;
      l.width = width(l.text);
    }
  }
  const int lineHeight = m.height;
  const int total = lineHeight * static_cast<int>(lines.size());
  int maxWidth = 0;
  for (const DtLine& l : lines) maxWidth = std::max(maxWidth, l.width);
  // The rectangle is resized to the widest line and the total height, and nothing is drawn.
  if (format & DT_CALCRECT) {
    rc->right = rc->left + maxWidth;
    rc->bottom = rc->top + total;
    return total;
  }
  int top = rc->top;
  // Vertical centring and bottom alignment apply only to single-line text.
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) top = rc->top + (rc->bottom - rc->top - total) / 2;
    else if (format & DT_BOTTOM) top = rc->bottom - total;
  }
  Region saved = t.clip;
  // Unless DT_NOCLIP is set, drawing is clipped to the rectangle.
  if (!(format & DT_NOCLIP) && t.c.Valid())
    t.clip.IntersectRect(rc->left + dc.Dx(), rc->top + dc.Dy(), rc->right + dc.Dx(), rc->bottom + dc.Dy());
  int y = top;
  for (const DtLine& l : lines) {
    int x = rc->left;
    // A line wider than the box gets a negative offset and overhangs on both sides when centred.
    if (format & DT_CENTER) x = rc->left + (boxWidth - l.width) / 2;
    else if (format & DT_RIGHT) x = rc->right - l.width;
    const int underline = (format & DT_HIDEPREFIX) ? -1 : l.underline;
    // DT_PREFIXONLY draws just the underline, placed by the widths of the characters before it.
    if (!(format & DT_PREFIXONLY)) {
      const std::u32string cps = Decode(l.text.data(), static_cast<int>(l.text.size()));
      TextLine(t, x, y, cps.data(), static_cast<int>(cps.size()), nullptr, underline);
    } else if (underline >= 0 && font && font->face && t.c.Valid()) {
      const int ux = x + dc.Dx() + Extent(font, l.text.data(), underline);
      const int uy = y + dc.Dy() + m.ascent + font->face->underlinePos;
      FillSolid(t.c, t.clip, ux, uy, ux + Advance(font, static_cast<unsigned char>(l.text[underline])),
                uy + font->face->underlineThickness, PixelOf(dc.st.textColor));
    }
    y += lineHeight;
  }
  t.clip = saved;
  // For a vertically placed single line, this is the distance from rc->top to the bottom of the
  // text. Otherwise it is the text's height.
  return (format & (DT_VCENTER | DT_BOTTOM)) && (format & DT_SINGLELINE) ? top - rc->top + total : total;
}

namespace plat::gdi {

int WideAdvance(HFONT font, char32_t cp) {
  // The shared pointer keeps the font alive during the measurement, even if it is deleted
  // meanwhile.
  std::shared_ptr<Font> f = GetFont(font);
  std::lock_guard<std::mutex> lock(TextMutex());
  return AdvanceOf(f.get(), cp);
}

bool WideTextOut(HDC h, int x, int top, const char16_t* s, int n) {
  TextTarget t;
  // No alignment, current position or dx applies here: the string is drawn with its top-left at
  // (x, top).
  if (!OpenText(h, t) || !s || n < 0) return false;
  // Pairs make one code point; a lone half shows as the replacement character.
  std::u32string cps;
  cps.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const char16_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // For example, D83D DE00 gives 0x10000 + (0x3D<<10) + 0x200 = 0x1F600.
      cps.push_back(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00));
      ++i;
    } else {
      cps.push_back(c >= 0xD800 && c <= 0xDFFF ? U'\uFFFD' : static_cast<char32_t>(c));
    }
  }
  // Decoding happens before the lock, and only drawing holds it.
  std::lock_guard<std::mutex> lock(TextMutex());
  TextLine(t, x, top, cps.data(), static_cast<int>(cps.size()), nullptr);
  return true;
}

}  // namespace plat::gdi
