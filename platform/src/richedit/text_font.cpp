/*
 * Builds the GDI font for a character format and measures character advances on demand. Set swaps
 * in the new font only when creation succeeds, then reads height and ascent through a memory DC.
 * Of answers widths from a 256-entry array for low code points and a map for the rest, both
 * emptied whenever the font changes.
 */
#include "richedit/text_font.h"

#include <algorithm>
#include <string>

#include "gdi_internal.h"
#include "plat/codepage.h"
#include "plat/gdi.h"
#include "plat/kernel.h"

namespace plat::richedit {

// -1 marks an advance not yet measured.
TextFont::TextFont() { latin_.fill(-1); }

TextFont::~TextFont() {
  if (font_) DeleteObject(font_);
}

void TextFont::Set(const CHARFORMAT2W& cf, int dpi, int num, int den) {
  // Twips to pixels: 200 twips at 96 dpi is 13 pixels, and a zoom of 200/100 makes 26.
  int px = MulDiv(cf.yHeight, dpi, 1440);
  if (num > 0 && den > 0) px = MulDiv(px, num, den);
  LOGFONTA lf{};
  // Negative asks GDI for the character height rather than the cell height; at least 1.
  lf.lfHeight = -std::max(1, px);
  lf.lfWeight = (cf.dwEffects & CFE_BOLD) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (cf.dwEffects & CFE_ITALIC) ? 1 : 0;
  lf.lfUnderline = (cf.dwEffects & CFE_UNDERLINE) ? 1 : 0;
  lf.lfStrikeOut = (cf.dwEffects & CFE_STRIKEOUT) ? 1 : 0;
  lf.lfCharSet = cf.bCharSet;
  lf.lfPitchAndFamily = cf.bPitchAndFamily;
  size_t n = 0;
  while (n < LF_FACESIZE && cf.szFaceName[n]) ++n;
  const std::string face = Utf16ToCp1252(std::u16string_view(cf.szFaceName, n));
  // At most LF_FACESIZE-1 bytes, so the zeroed LOGFONT keeps its terminator.
  face.copy(lf.lfFaceName, LF_FACESIZE - 1);
  HFONT font = CreateFontIndirectA(&lf);
  if (!font) return;
  if (font_) DeleteObject(font_);
  font_ = font;
  latin_.fill(-1);
  other_.clear();
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font_);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  DeleteDC(dc);
  height_ = std::max<int>(1, tm.tmHeight);
  ascent_ = tm.tmAscent;
}

int TextFont::Of(char32_t cp) {
  if (cp < latin_.size()) {
    int& w = latin_[cp];
    if (w < 0) w = gdi::WideAdvance(font_, cp);
    return w;
  }
  auto it = other_.find(cp);
  if (it != other_.end()) return it->second;
  return other_[cp] = gdi::WideAdvance(font_, cp);
}

}  // namespace plat::richedit
