// Render engine: the clip of one paint, colours, gradients, lines and outlines, and colour adjustment.
#include <algorithm>
#include <cstring>

#include "ui/core/UIRender.h"
#include "ui/core/UIRenderInternal.h"

namespace SkyvaneLib {

using namespace render_internal;

///////////////////////////////////////////////////////////////////////////////////////////////////////////////////
// CRenderClip

CRenderClip::CRenderClip() : hDC(nullptr), hRgn(nullptr), hOldRgn(nullptr) { std::memset(&rcItem, 0, sizeof(rcItem)); }

// Puts back hOldRgn, a rectangle made from the clip box at creation, so the clip returns as that
// box and not any finer region. Both regions are deleted only after that. A clip never generated
// has a null hDC and skips the restore.
CRenderClip::~CRenderClip() {
  if (hDC) SelectClipRgn(hDC, hOldRgn);
  if (hOldRgn) DeleteObject(hOldRgn);
  if (hRgn) DeleteObject(hRgn);
}

// Captures the current clip box before narrowing, then intersects the DC's clip with rc through
// RGN_AND, so painting stays inside both rc and any clip already set. The region handles belong to
// clip and are freed by its destructor, so generating into the same clip twice would leave the
// first pair undeleted.
void CRenderClip::GenerateClip(HDC hDC, RECT rc, CRenderClip& clip) {
  RECT rcClip = {0, 0, 0, 0};
  GetClipBox(hDC, &rcClip);
  clip.hOldRgn = CreateRectRgnIndirect(&rcClip);
  clip.hRgn = CreateRectRgnIndirect(&rc);
  ExtSelectClipRgn(hDC, clip.hRgn, RGN_AND);
  clip.hDC = hDC;
  clip.rcItem = rc;
}

// Works like GenerateClip, but rc is further cut by a rounded rectangle over rcItem whose corner
// ellipse is width by height. rcItem's right and bottom are widened by one because the created
// region stops short of those edges. The temporary rounded region is deleted once it is combined
// into hRgn, and clip.rcItem records rc, not the rounded item.
void CRenderClip::GenerateRoundClip(HDC hDC, RECT rc, RECT rcItem, int width, int height, CRenderClip& clip) {
  RECT rcClip = {0, 0, 0, 0};
  GetClipBox(hDC, &rcClip);
  clip.hOldRgn = CreateRectRgnIndirect(&rcClip);
  clip.hRgn = CreateRectRgnIndirect(&rc);
  HRGN hRgnItem = CreateRoundRectRgn(rcItem.left, rcItem.top, rcItem.right + 1, rcItem.bottom + 1, width, height);
  CombineRgn(clip.hRgn, clip.hRgn, hRgnItem, RGN_AND);
  ExtSelectClipRgn(hDC, clip.hRgn, RGN_AND);
  clip.hDC = hDC;
  clip.rcItem = rc;
  DeleteObject(hRgnItem);
}

// Lets a painter step outside the item clip by selecting the saved clip box; UseOldClipEnd must
// follow to return to the item's region.
void CRenderClip::UseOldClipBegin(HDC hDC, CRenderClip& clip) { SelectClipRgn(hDC, clip.hOldRgn); }

// Selects hRgn by itself, which is rc or its rounded cut, not its intersection with the earlier
// clip box.
void CRenderClip::UseOldClipEnd(HDC hDC, CRenderClip& clip) { SelectClipRgn(hDC, clip.hRgn); }

///////////////////////////////////////////////////////////////////////////////////////////////////////////////////
// Colours, fills and lines

void CRenderEngine::DrawColor(HDC hDC, const RECT& rc, DWORD color, BYTE uFade) {
  if (!hDC) return;
  // An alpha byte of 0xFF is opaque and takes the cheap ExtTextOut background fill. Any lower
  // alpha takes the blended path below, where the colour's own alpha byte is not used and uFade
  // alone sets the opacity.
  if (color >= 0xFF000000) {
    SetBkColor(hDC, ToColorRef(color));
    ExtTextOut(hDC, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
    return;
  }
  BYTE* pBits = nullptr;
  // One top-down pixel is stretched over rc by DrawImage. The colour's low byte lands in the DIB's
  // first (blue) byte, so color is read as 0xAARRGGBB.
  HBITMAP hBitmap = CreateDib32(hDC, 1, 1, true, &pBits);
  if (!hBitmap || !pBits) {
    if (hBitmap) DeleteObject(hBitmap);
    return;
  }
  pBits[0] = static_cast<BYTE>(color & 0xFF);
  pBits[1] = static_cast<BYTE>((color >> 8) & 0xFF);
  pBits[2] = static_cast<BYTE>((color >> 16) & 0xFF);
  pBits[3] = 255;
  const RECT rcBmpPart = {0, 0, 1, 1};
  const RECT rcCorners = {0, 0, 0, 0};
  // AlphaFormat 0 makes the blend use uFade as a constant alpha. The 255 written above keeps the
  // software fallback, which reads that byte, from lowering the weight.
  DrawImage(hDC, hBitmap, rc, rc, rcBmpPart, rcCorners, true, uFade, 0);
  DeleteObject(hBitmap);
}

void CRenderEngine::DrawGradient(HDC hDC, const RECT& rc, DWORD dwFirst, DWORD dwSecond, bool bVertical,
                                 int nSteps) {
  if (!hDC) return;
  LPGRADIENTFILL lpGradientFill = reinterpret_cast<LPGRADIENTFILL>(reinterpret_cast<void*>(LookupMsimg("GradientFill")));
  // The opacity is the mean of both alpha bytes: 0xFF and 0x80 give (255+128)>>1 = 191. A mean of
  // 0 draws nothing.
  const BYTE bAlpha = static_cast<BYTE>(((dwFirst >> 24) + (dwSecond >> 24)) >> 1);
  if (bAlpha == 0) return;
  const int cx = rc.right - rc.left;
  const int cy = rc.bottom - rc.top;
  RECT rcPaint = rc;
  HDC hPaintDC = hDC;
  HBITMAP hPaintBitmap = nullptr;
  HGDIOBJ hOldPaintBitmap = nullptr;
  // A translucent gradient is painted first into an offscreen bitmap of rc's size at origin 0,0,
  // then blended onto hDC with the mean alpha. An opaque one paints straight into hDC.
  if (bAlpha < 255) {
    rcPaint = {0, 0, cx, cy};
    hPaintDC = CreateCompatibleDC(hDC);
    hPaintBitmap = hPaintDC ? CreateCompatibleBitmap(hDC, cx, cy) : nullptr;
    if (!hPaintBitmap) {
      if (hPaintDC) DeleteDC(hPaintDC);
      return;
    }
    hOldPaintBitmap = SelectObject(hPaintDC, hPaintBitmap);
  }
  auto red = [](DWORD c) { return static_cast<int>((c >> 16) & 0xFF); };
  auto green = [](DWORD c) { return static_cast<int>((c >> 8) & 0xFF); };
  auto blue = [](DWORD c) { return static_cast<int>(c & 0xFF); };
  // GradientFill comes from msimg32 when present. Its 16-bit channels carry each 8-bit value in
  // the high byte, and the first colour sits at the top-left vertex.
  if (lpGradientFill) {
    TRIVERTEX triv[2] = {
        {rcPaint.left, rcPaint.top, static_cast<COLOR16>(red(dwFirst) << 8), static_cast<COLOR16>(green(dwFirst) << 8),
         static_cast<COLOR16>(blue(dwFirst) << 8), 0xFF00},
        {rcPaint.right, rcPaint.bottom, static_cast<COLOR16>(red(dwSecond) << 8),
         static_cast<COLOR16>(green(dwSecond) << 8), static_cast<COLOR16>(blue(dwSecond) << 8), 0xFF00}};
    GRADIENT_RECT grc = {0, 1};
    lpGradientFill(hPaintDC, triv, 2, &grc, 1, bVertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H);
  } else {
    // Without GradientFill the ramp is 2^nShift solid bands, with nSteps rounded down to a power
    // of two from 2 to 64; nSteps 20 gives 16 bands.
    int nShift = 1;
    if (nSteps >= 64) nShift = 6;
    else if (nSteps >= 32) nShift = 5;
    else if (nSteps >= 16) nShift = 4;
    else if (nSteps >= 8) nShift = 3;
    else if (nSteps >= 4) nShift = 2;
    const int nLines = 1 << nShift;
    const int height = rcPaint.bottom - rcPaint.top;
    const int width = rcPaint.right - rcPaint.left;
    for (int i = 0; i < nLines; i++) {
      // Band i mixes second and first in the ratio (n-i):i. Band 0 is exactly dwSecond, and the
      // last band stops one step short of dwFirst.
      const int bR = (red(dwSecond) * (nLines - i) + red(dwFirst) * i) >> nShift;
      const int bG = (green(dwSecond) * (nLines - i) + green(dwFirst) * i) >> nShift;
      const int bB = (blue(dwSecond) * (nLines - i) + blue(dwFirst) * i) >> nShift;
      RECT r2 = rcPaint;
      // Bands are laid from the bottom or right edge backwards. With height 100 and 16 bands, band
      // 0 spans 94 to 100 because (1*100)>>4 is 6. Bands that round to nothing, as when the area
      // is shorter than the band count, are skipped.
      if (bVertical) {
        r2.bottom = rcPaint.bottom - ((i * height) >> nShift);
        r2.top = rcPaint.bottom - (((i + 1) * height) >> nShift);
        if (r2.bottom - r2.top <= 0) continue;
      } else {
        r2.right = rcPaint.right - ((i * width) >> nShift);
        r2.left = rcPaint.right - (((i + 1) * width) >> nShift);
        if (r2.right - r2.left <= 0) continue;
      }
      HBRUSH hBrush = CreateSolidBrush(RGB(bR, bG, bB));
      FillRect(hPaintDC, &r2, hBrush);
      DeleteObject(hBrush);
    }
  }
  // The offscreen bitmap is deselected before it is deleted, since GDI does not delete a bitmap
  // still selected into a DC.
  if (bAlpha < 255) {
    BLENDFUNCTION bf = {AC_SRC_OVER, 0, bAlpha, AC_SRC_ALPHA};
    BlendFunction()(hDC, rc.left, rc.top, cx, cy, hPaintDC, 0, 0, cx, cy, bf);
    SelectObject(hPaintDC, hOldPaintBitmap);
    DeleteObject(hPaintBitmap);
    DeleteDC(hPaintDC);
  }
}

// rc gives two end points, not a box: the line runs from its top-left corner to its bottom-right,
// and LineTo leaves the final pixel unpainted. The DC's current position stays at the end point.
void CRenderEngine::DrawLine(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor) {
  if (!hDC) return;
  HPEN hPen = CreatePen(PS_SOLID, nSize, ToColorRef(dwPenColor));
  if (!hPen) return;
  HGDIOBJ hOldPen = SelectObject(hDC, hPen);
  POINT ptTemp = {0, 0};
  MoveToEx(hDC, rc.left, rc.top, &ptTemp);
  LineTo(hDC, rc.right, rc.bottom);
  SelectObject(hDC, hOldPen);
  DeleteObject(hPen);
}

void CRenderEngine::DrawRect(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor) {
  if (!hDC) return;
  // PS_INSIDEFRAME keeps the whole pen width inside rc, and the hollow brush leaves the interior
  // untouched. That brush stays selected in hDC after the call.
  HPEN hPen = CreatePen(PS_SOLID | PS_INSIDEFRAME, nSize, ToColorRef(dwPenColor));
  if (!hPen) return;
  HGDIOBJ hOldPen = SelectObject(hDC, hPen);
  SelectObject(hDC, GetStockObject(HOLLOW_BRUSH));
  Rectangle(hDC, rc.left, rc.top, rc.right, rc.bottom);
  SelectObject(hDC, hOldPen);
  DeleteObject(hPen);
}

void CRenderEngine::DrawRoundRect(HDC hDC, const RECT& rc, int nSize, int width, int height, DWORD dwPenColor) {
  if (!hDC) return;
  // Draws the same outline as DrawRect with corners rounded by a width-by-height ellipse; the
  // hollow brush also stays selected.
  HPEN hPen = CreatePen(PS_SOLID | PS_INSIDEFRAME, nSize, ToColorRef(dwPenColor));
  if (!hPen) return;
  HGDIOBJ hOldPen = SelectObject(hDC, hPen);
  SelectObject(hDC, GetStockObject(HOLLOW_BRUSH));
  RoundRect(hDC, rc.left, rc.top, rc.right, rc.bottom, width, height);
  SelectObject(hDC, hOldPen);
  DeleteObject(hPen);
}

// Mixes hDCSrc's top-left cx-by-cy block into rc in two blends with the same constant alpha: first
// the source onto a copy of the destination, then that copy back onto the destination. With a =
// uAlpha/255 the result is d(1-a)(1+a) + s·a², so uAlpha 128 gives about three quarters
// destination and one quarter source.
void CRenderEngine::DrawAlphaDC(HDC hDC, RECT& rc, BYTE uAlpha, HDC hDCSrc) {
  if (!hDC || !hDCSrc) return;
  const int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
  HDC hCopyDC = CreateCompatibleDC(hDC);
  if (!hCopyDC) return;
  HBITMAP hCopy = CreateDib32(hDC, cx, cy, true, nullptr);
  if (!hCopy) {
    DeleteDC(hCopyDC);
    return;
  }
  HGDIOBJ hOld = SelectObject(hCopyDC, hCopy);
  BitBlt(hCopyDC, 0, 0, cx, cy, hDC, rc.left, rc.top, SRCCOPY);
  BLENDFUNCTION bf = {AC_SRC_OVER, 0, uAlpha, 0};
  LPALPHABLEND lpAlphaBlend = BlendFunction();
  lpAlphaBlend(hCopyDC, 0, 0, cx, cy, hDCSrc, 0, 0, cx, cy, bf);
  lpAlphaBlend(hDC, rc.left, rc.top, cx, cy, hCopyDC, 0, 0, cx, cy, bf);
  SelectObject(hCopyDC, hOld);
  DeleteObject(hCopy);
  DeleteDC(hCopyDC);
}

///////////////////////////////////////////////////////////////////////////////////////////////////////////////////
// Hue, saturation and lightness

namespace {

// Helper of the HSL conversion. p and q bound the channel, and u is the channel's hue as a
// fraction of a turn, wrapped once into 0..1 and split at 1/6, 1/2 and 2/3.
float HueToRgb(float p, float q, float u) {
  if (u < 0) u += 1;
  if (u > 1) u -= 1;
  if (6 * u < 1) return p + (q - p) * 6 * u;
  if (2 * u < 1) return q;
  if (3 * u < 2) return p + (q - p) * (2.0f / 3.0f - u) * 6;
  return p;
}

// Scales 0..1 to a byte by clamping and truncating, so 0.5 gives 127.
BYTE ToByte(float v) {
  float f = v * 255.0f;
  if (f < 0) f = 0;
  if (f > 255) f = 255;
  return static_cast<BYTE>(f);
}

}  // namespace

// Works in sixths of a turn and picks the formula by the smallest channel: with c1 smallest the
// hue lies in 2..4, with c2 smallest in 4..6, otherwise in 0..2. Pure low-byte red, with c2 and c3
// both smallest, reaches 6 and wraps to 0. A grey keeps hue and saturation 0.
void CRenderEngine::RgbToHsl(DWORD dwColor, float& h, float& s, float& l) {
  const float c1 = static_cast<float>(dwColor & 0xFF) / 255.0f;
  const float c2 = static_cast<float>((dwColor >> 8) & 0xFF) / 255.0f;
  const float c3 = static_cast<float>((dwColor >> 16) & 0xFF) / 255.0f;
  const float mx = std::max(c1, std::max(c2, c3));
  const float mn = std::min(c1, std::min(c2, c3));
  h = s = 0;
  l = (mx + mn) / 2;
  if (mx == mn) return;
  const float d = mx - mn;
  float hp;
  if (c1 == mn)
    hp = 3 - (c2 - c3) / d;
  else if (c2 == mn)
    hp = 5 - (c3 - c1) / d;
  else
    hp = 1 - (c1 - c2) / d;
  if (hp >= 6) hp -= 6;
  h = 60 * hp;
  s = (2 * l <= 1) ? d / (mx + mn) : d / (2 - mx - mn);
}

DWORD CRenderEngine::HslToRgb(float h, float s, float l) {
  const float q = (2 * l < 1) ? l * (1 + s) : l + s - l * s;
  const float p = 2 * l - q;
  const float t = h / 360.0f;
  const BYTE b1 = ToByte(HueToRgb(p, q, t + 1.0f / 3.0f));
  const BYTE b2 = ToByte(HueToRgb(p, q, t));
  const BYTE b3 = ToByte(HueToRgb(p, q, t - 1.0f / 3.0f));
  return b1 | (static_cast<DWORD>(b2) << 8) | (static_cast<DWORD>(b3) << 16);
}

// H is a hue offset around 180 degrees, and S and L are percentages, so 180,100,100 returns the
// colour unchanged. H 270 turns the hue by 90 degrees, and L 50 halves the lightness. The alpha
// byte is carried over.
DWORD CRenderEngine::AdjustColor(DWORD dwColor, short H, short S, short L) {
  if (H == 180 && S == 100 && L == 100) return dwColor;
  float h, s, l;
  RgbToHsl(dwColor, h, s, l);
  h = h + (H - 180);
  // A non-positive hue is lifted by a full turn; a hue past 360 is left for HueToRgb's single
  // wrap.
  if (h <= 0) h += 360;
  s = s * (static_cast<float>(S) / 100.0f);
  l = l * (static_cast<float>(L) / 100.0f);
  return (dwColor & 0xFF000000) | HslToRgb(h, s, l);
}

}  // namespace SkyvaneLib
