/*
 * Draws the UI with GDI: images loaded from resources, a resource archive or files into
 * premultiplied 32-bit DIB sections, nine-grid and tiled image painting, colour fills, gradients,
 * lines, colour changes in hue, saturation and lightness, and a small tag markup for rich text.
 * Image attribute strings are parsed into an ImageState and drawn through the paint manager's
 * image cache. AlphaBlend and GradientFill are looked up in msimg32 at each use, with AlphaBitBlt
 * and banded fills taking over when they are missing. CRenderClip narrows a DC's clip and restores
 * it in its destructor. HtmlLayout measures each line of rich text before drawing it.
 */
#include "ui/core/UIRender.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "foundation/TraceFunc.h"
#include "ui/core/UIControl.h"
#include "ui/core/UIZipItem.h"

#include "plat/imagedecode.h"

namespace SkyvaneLib {

namespace {

// Signatures of AlphaBlend and GradientFill, which are called through pointers found at run time.
typedef BOOL(CALLBACK* LPALPHABLEND)(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION);
typedef BOOL(CALLBACK* LPGRADIENTFILL)(HDC, PTRIVERTEX, ULONG, PVOID, ULONG, ULONG);

// Returns nullptr when msimg32 or the export is missing; callers then take their own path.
FARPROC LookupMsimg(const char* name) {
  HMODULE hModule = LoadLibraryA("msimg32.dll");
  if (!hModule) return nullptr;
  FARPROC proc = GetProcAddress(hModule, name);
  FreeLibrary(hModule);
  return proc;
}

// The system blend, or the engine's own when the system has none.
LPALPHABLEND BlendFunction() {
  LPALPHABLEND fn = reinterpret_cast<LPALPHABLEND>(reinterpret_cast<void*>(LookupMsimg("AlphaBlend")));
  if (fn) return fn;
  // A lambda with no captures converts to a plain function pointer, so the fallback has the same
  // type as the system function.
  return [](HDC hDC, int x, int y, int w, int h, HDC hSrc, int sx, int sy, int sw, int sh, BLENDFUNCTION bf) -> BOOL {
    return CRenderEngine::AlphaBitBlt(hDC, x, y, w, h, hSrc, sx, sy, sw, sh, bf);
  };
}

// Touching edges count as empty: {0,0,10,10} and {10,0,20,10} give left = right = 10, so out is
// zeroed and false is returned.
bool Intersect(RECT& out, const RECT& a, const RECT& b) {
  out.left = std::max(a.left, b.left);
  out.top = std::max(a.top, b.top);
  out.right = std::min(a.right, b.right);
  out.bottom = std::min(a.bottom, b.bottom);
  if (out.left >= out.right || out.top >= out.bottom) {
    out.left = out.top = out.right = out.bottom = 0;
    return false;
  }
  return true;
}

// Drops the alpha byte of a 0xAARRGGBB value: 0xFF336699 gives RGB(0x33, 0x66, 0x99).
inline COLORREF ToColorRef(DWORD argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

// A negative height makes the DIB top-down, so row 0 comes first in memory. Sizes of 0 or less
// give nullptr, and *ppBits receives the pixel memory, or null on failure.
HBITMAP CreateDib32(HDC hDC, int cx, int cy, bool topDown, BYTE** ppBits) {
  if (cx <= 0 || cy <= 0) return nullptr;
  BITMAPINFO bmi;
  std::memset(&bmi, 0, sizeof(bmi));
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = cx;
  bmi.bmiHeader.biHeight = topDown ? -cy : cy;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  bmi.bmiHeader.biSizeImage = static_cast<DWORD>(cx) * static_cast<DWORD>(cy) * 4;
  void* pBits = nullptr;
  HBITMAP hBitmap = CreateDIBSection(hDC, &bmi, DIB_RGB_COLORS, &pBits, nullptr, 0);
  if (ppBits) *ppBits = static_cast<BYTE*>(pBits);
  return hBitmap;
}

// Decodes image file bytes to top-down BGRA; refuses pictures whose size is outside the engine's caps.
bool DecodeBgra(const BYTE* data, size_t size, plat::DecodedImage& image) {
  if (!data || size == 0) return false;
  int x = 0, y = 0;
  // The size from the header is checked first, so oversized pictures are refused without being
  // decoded; the decoded size is checked again.
  if (!plat::ReadImageSize(data, size, x, y) || x > CRenderEngine::MAX_IMAGE_DIMENSION ||
      y > CRenderEngine::MAX_IMAGE_DIMENSION)
    return false;
  if (!plat::DecodeImage(data, size, image)) return false;
  return image.width <= CRenderEngine::MAX_IMAGE_DIMENSION && image.height <= CRenderEngine::MAX_IMAGE_DIMENSION;
}

// Four decimal numbers, each after one separator character; missing ones are 0.
void ReadFourInts(const char* value, LONG& a, LONG& b, LONG& c, LONG& d) {
  int v[4];
  UIReadInts(value, v, 4);
  a = v[0], b = v[1], c = v[2], d = v[3];
}

// Keeps a nine-grid's borders within both the bitmap part and the destination.
void FitCorners(LONG& first, LONG& second, LONG limit) {
  // Negative values become 0. If both borders exceed the limit, first is scaled in proportion and
  // second takes the rest: 30 and 20 with a limit of 40 give 30 * 40 / 50 = 24 and 16. The sum is
  // taken in 64 bits so it cannot overflow.
  if (first < 0) first = 0;
  if (second < 0) second = 0;
  if (limit < 0) limit = 0;
  const long long sum = static_cast<long long>(first) + second;
  if (sum <= limit) return;
  first = static_cast<LONG>(static_cast<long long>(first) * limit / sum);
  second = limit - first;
}

// The settings gathered from one or two image strings; DrawImageString fills in the defaults
// first.
struct ImageState {
  CStdString sImageName;
  CStdString sImageResType;
  // The destination, which a dest key places relative to the control's rectangle.
  RECT rcItem;
  // An all-zero part means the whole bitmap.
  RECT rcBmpPart;
  RECT rcCorner;
  DWORD dwMask;
  BYTE bFade;
  BYTE bAlpha;
  bool bHole;
  bool bTiledX;
  bool bTiledY;
};

// Returns false only when no bitmap can be found or added; a destination outside the item or the
// paint area counts as done and returns true.
bool DrawGatheredImage(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
                       const ImageState& st) {
  const char* name = st.sImageName.GetData();
  const TImageInfo* data = nullptr;
  if (!st.sImageResType.IsEmpty())
    data = pManager->GetImageEx(name, st.sImageResType.GetData(), st.dwMask);
  else
    data = pManager->GetImageEx(name, nullptr, st.dwMask);
  // When the lookup fails, the manager is asked to add the image by name, with no resource type.
  if (!data) data = pManager->AddImage(name, nullptr, st.dwMask, 1);
  if (!data || !data->hBitmap) return false;
  RECT rcBmpPart = st.rcBmpPart;
  if (rcBmpPart.left == 0 && rcBmpPart.right == 0 && rcBmpPart.top == 0 && rcBmpPart.bottom == 0) {
    rcBmpPart.right = data->nX;
    rcBmpPart.bottom = data->nY;
  }
  // The part is cut to the bitmap, so it never ends beyond the image's width or height.
  if (rcBmpPart.right > data->nX) rcBmpPart.right = data->nX;
  if (rcBmpPart.bottom > data->nY) rcBmpPart.bottom = data->nY;
  RECT rcTemp;
  if (!Intersect(rcTemp, st.rcItem, rcItem)) return true;
  if (!Intersect(rcTemp, st.rcItem, rcPaint)) return true;
  CRenderEngine::DrawImage(hDC, data->hBitmap, st.rcItem, rcPaint, rcBmpPart, st.rcCorner, data->alphaChannel,
                           st.bFade, st.bAlpha, st.bHole, st.bTiledX, st.bTiledY);
  return true;
}

// The same range as the markup reader's blanks: control characters 1 to 32.
inline bool IsKeyBlank(unsigned char c) { return c >= 1 && c <= 32; }

// Reads one image attribute string into the state; images named before a later file, res or restype key of
// the same string are drawn as they stand.
void ReadImageString(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
                     const char* pStr, ImageState& st) {
  // The string is a series of key='value' pairs separated by blanks, such as file='a.png'
  // dest='0,0,16,16'. Parsing stops at the first piece that does not fit this form, so a bare name
  // without '=' sets nothing and the name stored by DrawImageString stays.
  if (!pStr || !*pStr) return;
  // Counts file, res and restype keys; from the second one on, the state gathered so far is drawn
  // before the key changes it.
  int iDrawn = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pStr);
  for (;;) {
    while (IsKeyBlank(*p)) p++;
    // A key runs over printable ASCII up to '='; bytes above 127 end it.
    CStdString sKey;
    while (*p != '\0' && *p != '=' && *p >= '!' && *p <= 127) sKey += static_cast<char>(*p++);
    while (IsKeyBlank(*p)) p++;
    if (*p != '=') break;
    p++;
    while (IsKeyBlank(*p)) p++;
    // Values are in single quotes and cannot contain a quote.
    if (*p != '\'') break;
    p++;
    const unsigned char* pValue = p;
    while (*p != '\0' && *p != '\'') p++;
    if (*p != '\'') break;
    CStdString sValue(reinterpret_cast<const char*>(pValue), static_cast<int>(p - pValue));
    p++;
    // Empty values are skipped, so file='' leaves the earlier name.
    if (!sValue.IsEmpty()) {
      if (sKey == "file" || sKey == "res") {
        if (iDrawn > 0) DrawGatheredImage(hDC, pManager, rcItem, rcPaint, st);
        st.sImageName = sValue;
        iDrawn++;
      } else if (sKey == "restype") {
        if (iDrawn > 0) DrawGatheredImage(hDC, pManager, rcItem, rcPaint, st);
        st.sImageResType = sValue;
        iDrawn++;
      } else if (sKey == "dest") {
        LONG l, t, r, b;
        ReadFourInts(sValue, l, t, r, b);
        st.rcItem.left = rcItem.left + l;
        st.rcItem.top = rcItem.top + t;
        st.rcItem.right = std::min(rcItem.right, rcItem.left + r);
        st.rcItem.bottom = std::min(rcItem.bottom, rcItem.top + b);
      } else if (sKey == "source") {
        // source and corner are in bitmap pixels, not relative to anything.
        ReadFourInts(sValue, st.rcBmpPart.left, st.rcBmpPart.top, st.rcBmpPart.right, st.rcBmpPart.bottom);
      } else if (sKey == "corner") {
        ReadFourInts(sValue, st.rcCorner.left, st.rcCorner.top, st.rcCorner.right, st.rcCorner.bottom);
      } else if (sKey == "mask") {
        // The mask is hexadecimal, with an optional leading '#'.
        const char* v = sValue.GetData();
        if (*v == '#') v++;
        st.dwMask = static_cast<DWORD>(std::strtoul(v, nullptr, 16));
      } else if (sKey == "fade") {
        // fade and alpha are decimal and stored in a byte; fade becomes the blend's constant alpha
        // and alpha its alpha format.
        st.bFade = static_cast<BYTE>(std::strtol(sValue, nullptr, 10));
      } else if (sKey == "hole") {
        // Only the exact text true turns a flag on; any other value turns it off.
        st.bHole = sValue == "true";
      } else if (sKey == "xtiled") {
        st.bTiledX = sValue == "true";
      } else if (sKey == "ytiled") {
        st.bTiledY = sValue == "true";
      } else if (sKey == "alpha") {
        st.bAlpha = static_cast<BYTE>(std::strtol(sValue, nullptr, 10));
      }
    }
    // Pairs must be separated by a blank; any other character, or a blank at the very end, ends
    // the string.
    if (*p != ' ' || p[1] == '\0') break;
    p++;
  }
}

}  // namespace

///////////////////////////////////////////////////////////////////////////////////////////////////////////////////
// CRenderClip

CRenderClip::CRenderClip() : hDC(nullptr), hRgn(nullptr), hOldRgn(nullptr) { std::memset(&rcItem, 0, sizeof(rcItem)); }

// Puts the saved clip back before freeing the regions; SelectClipRgn uses a copy of the region, so
// both handles can be deleted afterwards.
CRenderClip::~CRenderClip() {
  if (hDC) SelectClipRgn(hDC, hOldRgn);
  if (hOldRgn) DeleteObject(hOldRgn);
  if (hRgn) DeleteObject(hRgn);
}

// The old clip is saved as its bounding box from GetClipBox, so a non-rectangular clip comes back
// as that rectangle. The new region is ANDed with the current clip, so drawing stays within both.
void CRenderClip::GenerateClip(HDC hDC, RECT rc, CRenderClip& clip) {
  RECT rcClip = {0, 0, 0, 0};
  GetClipBox(hDC, &rcClip);
  clip.hOldRgn = CreateRectRgnIndirect(&rcClip);
  clip.hRgn = CreateRectRgnIndirect(&rc);
  ExtSelectClipRgn(hDC, clip.hRgn, RGN_AND);
  clip.hDC = hDC;
  clip.rcItem = rc;
}

void CRenderClip::GenerateRoundClip(HDC hDC, RECT rc, RECT rcItem, int width, int height, CRenderClip& clip) {
  RECT rcClip = {0, 0, 0, 0};
  GetClipBox(hDC, &rcClip);
  clip.hOldRgn = CreateRectRgnIndirect(&rcClip);
  clip.hRgn = CreateRectRgnIndirect(&rc);
  // The rounded region reaches one pixel further right and down and is ANDed into the rectangular
  // one, so the result lies within rc and inside the rounded corners of rcItem.
  HRGN hRgnItem = CreateRoundRectRgn(rcItem.left, rcItem.top, rcItem.right + 1, rcItem.bottom + 1, width, height);
  CombineRgn(clip.hRgn, clip.hRgn, hRgnItem, RGN_AND);
  ExtSelectClipRgn(hDC, clip.hRgn, RGN_AND);
  clip.hDC = hDC;
  clip.rcItem = rc;
  DeleteObject(hRgnItem);
}

// Begin and End switch between the saved and the narrowed clip, for drawing outside the narrowed
// one in between; they are meant to be called in pairs.
void CRenderClip::UseOldClipBegin(HDC hDC, CRenderClip& clip) { SelectClipRgn(hDC, clip.hOldRgn); }

void CRenderClip::UseOldClipEnd(HDC hDC, CRenderClip& clip) { SelectClipRgn(hDC, clip.hRgn); }

///////////////////////////////////////////////////////////////////////////////////////////////////////////////////
// Images

TImageInfo* CRenderEngine::LoadImageA(STRINGorID bitmap, const char* type, DWORD mask, int bAbsolute) {
  // The encoded bytes come from one of three places: a resource of the given type in the resource
  // DLL, the resource archive, or a file.
  std::vector<BYTE> data;
  if (type) {
    HINSTANCE hDll = CPaintManagerUI::GetResourceDll();
    // With a type, bitmap names a resource, which may also be an integer ID.
    HRSRC hResource = FindResourceA(hDll, bitmap.m_lpstr, type);
    if (!hResource) return nullptr;
    HGLOBAL hGlobal = LoadResource(hDll, hResource);
    if (!hGlobal) return nullptr;
    const DWORD dwSize = SizeofResource(hDll, hResource);
    const BYTE* pBytes = static_cast<const BYTE*>(LockResource(hGlobal));
    if (dwSize == 0 || !pBytes) {
      FreeResource(hGlobal);
      return nullptr;
    }
    data.assign(pBytes, pBytes + dwSize);
    FreeResource(hGlobal);
  } else {
    // Without a type only string names are read; an integer ID gives nullptr.
    if (!bitmap.m_lpstr || IS_INTRESOURCE(bitmap.m_lpstr)) return nullptr;
    if (!CPaintManagerUI::GetResourceZip().IsEmpty()) {
      // With an archive set, loose files are never consulted.
      CStdString sZip = CPaintManagerUI::GetResourcePath() + CPaintManagerUI::GetResourceZip();
      // Archive reads are capped at MAX_ZIP_IMAGE_SIZE.
      if (ReadZipItem(CPaintManagerUI::MakeFilePath(sZip), bitmap.m_lpstr, MAX_ZIP_IMAGE_SIZE, data) != ReadResult::Ok)
        return nullptr;
    } else {
      // With bAbsolute the name is used as a full path; otherwise it is taken under the resource
      // path. File reads pass the largest size_t as their limit, and the picture size is still
      // bounded by DecodeBgra.
      CStdString sFile = bAbsolute ? CStdString(bitmap.m_lpstr) : CPaintManagerUI::GetResourcePath() + bitmap.m_lpstr;
      if (ReadWholeFile(CPaintManagerUI::MakeFilePath(sFile), std::numeric_limits<size_t>::max(), data) !=
          ReadResult::Ok)
        return nullptr;
    }
  }

  plat::DecodedImage image;
  const bool decoded = DecodeBgra(data.data(), data.size(), image);
  // Frees the encoded bytes before the DIB is created, which lowers peak memory.
  std::vector<BYTE>().swap(data);
  if (!decoded) return nullptr;
  const int x = image.width, y = image.height;

  BYTE* pDest = nullptr;
  HBITMAP hBitmap = CreateDib32(nullptr, x, y, true, &pDest);
  if (!hBitmap || !pDest) {
    if (hBitmap) DeleteObject(hBitmap);
    return nullptr;
  }

  bool bAlphaChannel = false;
  const size_t nPixels = static_cast<size_t>(x) * static_cast<size_t>(y);
  // Copies pixels into the top-down DIB, premultiplying the colours where alpha is below 255: a
  // channel of 200 at alpha 128 becomes 200 * 128 / 255 = 100.
  for (size_t i = 0; i < nPixels; i++) {
    const BYTE* s = image.bgra.data() + i * 4;
    BYTE* d = pDest + i * 4;
    const BYTE a = s[3];
    d[3] = a;
    if (a < 255) {
      // Premultiplied, as the blend expects.
      for (int c = 0; c < 3; c++) d[c] = static_cast<BYTE>(static_cast<DWORD>(s[c]) * a / 255);
      bAlphaChannel = true;
    } else {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
    // The mask is compared with the stored, premultiplied pixel, alpha in the top byte, and a
    // match becomes fully transparent. With the default mask 0 only pixels that are already fully
    // transparent match, so nothing visible changes.
    const DWORD pixel = static_cast<DWORD>(d[0]) | (static_cast<DWORD>(d[1]) << 8) |
                        (static_cast<DWORD>(d[2]) << 16) | (static_cast<DWORD>(d[3]) << 24);
    if (pixel == mask) {
      d[0] = d[1] = d[2] = d[3] = 0;
      bAlphaChannel = true;
    }
  }

  TImageInfo* data2 = new TImageInfo;
  data2->hBitmap = hBitmap;
  data2->nX = x;
  data2->nY = y;
  // alphaChannel tells DrawImage to blend rather than copy; it is set when any pixel has alpha
  // below 255 or matched the mask.
  data2->alphaChannel = bAlphaChannel;
  // The mask has already been applied to the pixels, so 0 is stored.
  data2->dwMask = 0;
  return data2;
}

// Frees both the bitmap and the record, which must come from the new in LoadImageA.
void CRenderEngine::FreeImage(TImageInfo* pImage) {
  if (!pImage) return;
  if (pImage->hBitmap) DeleteObject(pImage->hBitmap);
  delete pImage;
}

// Draws rcBmpPart of hBitmap into rc as a nine-grid: corners at their own size, edges stretched
// along one axis, and the centre stretched or tiled unless hole skips it. Only pieces that touch
// rcPaint are drawn.
void CRenderEngine::DrawImage(HDC hDC, HBITMAP hBitmap, const RECT& rc, const RECT& rcPaint, const RECT& rcBmpPart,
                              const RECT& rcCorners, bool alphaChannel, BYTE uFade, BYTE uAlphaFormat, bool hole,
                              bool xtiled, bool ytiled) {
  if (hBitmap == nullptr || hDC == nullptr) return;
  HDC hCloneDC = CreateCompatibleDC(hDC);
  if (!hCloneDC) return;
  // The bitmap is selected into a memory DC for the blits and put back before that DC is deleted.
  HGDIOBJ hOldBitmap = SelectObject(hCloneDC, hBitmap);
  SetStretchBltMode(hDC, COLORONCOLOR);

  // Blending is needed for per-pixel alpha or a fade below 255; otherwise plain blits are used.
  const bool bBlend = alphaChannel || uFade < 255;
  LPALPHABLEND lpAlphaBlend = bBlend ? BlendFunction() : nullptr;
  // The fields are operation, flags, constant alpha and alpha format: uFade scales the whole
  // image, and uAlphaFormat says whether per-pixel alpha is used.
  BLENDFUNCTION bf = {AC_SRC_OVER, 0, uFade, uAlphaFormat};
  // Skips pieces with an empty source or destination, which arise when the borders take a whole
  // side.
  auto piece = [&](int x, int y, int w, int h, int sx, int sy, int sw, int sh) {
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
    if (bBlend)
      lpAlphaBlend(hDC, x, y, w, h, hCloneDC, sx, sy, sw, sh, bf);
    else
      StretchBlt(hDC, x, y, w, h, hCloneDC, sx, sy, sw, sh, SRCCOPY);
  };

  RECT rcTemp = {0, 0, 0, 0};
  RECT rcDest = {0, 0, 0, 0};
  const LONG pw = rcBmpPart.right - rcBmpPart.left;
  const LONG ph = rcBmpPart.bottom - rcBmpPart.top;
  // Fast path: with no blend, no corners and a part the size of rc the copy is 1:1, so only the
  // part inside rcPaint is blitted, offset into the source by the same amount.
  if (!bBlend && pw == rc.right - rc.left && ph == rc.bottom - rc.top && rcCorners.left == 0 &&
      rcCorners.right == 0 && rcCorners.top == 0 && rcCorners.bottom == 0) {
    if (Intersect(rcTemp, rcPaint, rc)) {
      BitBlt(hDC, rcTemp.left, rcTemp.top, rcTemp.right - rcTemp.left, rcTemp.bottom - rcTemp.top, hCloneDC,
             rcBmpPart.left + rcTemp.left - rc.left, rcBmpPart.top + rcTemp.top - rc.top, SRCCOPY);
    }
  } else {
    LONG l = rcCorners.left, r = rcCorners.right, t = rcCorners.top, b = rcCorners.bottom;
    // Borders are fitted to the smaller of the part and the destination, so opposite borders never
    // overlap in either.
    FitCorners(l, r, std::min(pw, rc.right - rc.left));
    FitCorners(t, b, std::min(ph, rc.bottom - rc.top));
    const RECT& P = rcBmpPart;
    const RECT& D = rc;
    if (!hole) {
      rcDest = {D.left + l, D.top + t, D.right - r, D.bottom - b};
      if (Intersect(rcTemp, rcPaint, rcDest)) {
        // w and h are the size of the source centre; cw and ch that of the destination centre.
        const int w = pw - l - r;
        const int h = ph - t - b;
        const int cw = rcDest.right - rcDest.left;
        const int ch = rcDest.bottom - rcDest.top;
        if (!xtiled && !ytiled) {
          // Untiled, the whole source centre is stretched over the destination centre.
          piece(rcDest.left, rcDest.top, cw, ch, P.left + l, P.top + t, w, h);
        } else if (w > 0 && h > 0) {
          if (xtiled && ytiled) {
            // Tiles are copied 1:1 from the top-left of the source centre, and the last row and
            // column are cut. Example: cw 50 and w 20 give 3 columns with widths 20, 20 and 10.
            const int rows = (ch + h - 1) / h, cols = (cw + w - 1) / w;
            for (int i = 0; i < rows; i++) {
              for (int j = 0; j < cols; j++) {
                const int x = rcDest.left + j * w, y = rcDest.top + i * h;
                const int tw = std::min<int>(rcDest.right, x + w) - x, th = std::min<int>(rcDest.bottom, y + h) - y;
                piece(x, y, tw, th, P.left + l, P.top + t, tw, th);
              }
            }
          } else if (xtiled) {
            const int cols = (cw + w - 1) / w;
            for (int j = 0; j < cols; j++) {
              const int x = rcDest.left + j * w;
              const int tw = std::min<int>(rcDest.right, x + w) - x;
              // Tiled along x only: each column keeps its width but is stretched from h to the
              // full centre height.
              piece(x, rcDest.top, tw, ch, P.left + l, P.top + t, tw, h);
            }
          } else {
            const int rows = (ch + h - 1) / h;
            for (int i = 0; i < rows; i++) {
              const int y = rcDest.top + i * h;
              const int th = std::min<int>(rcDest.bottom, y + h) - y;
              // Tiled along y only: each row keeps its height but is stretched from w to the full
              // centre width.
              piece(rcDest.left, y, cw, th, P.left + l, P.top + t, w, th);
            }
          }
        }
      }
    }
    // One border piece: whether it applies, where it goes and which source part it takes.
    struct Part {
      bool on;
      RECT dst;
      int sx, sy, sw, sh;
    };
    // Corners are drawn at their own size, top and bottom edges stretch across, and left and right
    // edges stretch down; a piece is on only when its borders are above 0.
    const Part parts[] = {
        {l > 0 && t > 0, {D.left, D.top, D.left + l, D.top + t}, P.left, P.top, l, t},
        {t > 0, {D.left + l, D.top, D.right - r, D.top + t}, P.left + l, P.top, pw - l - r, t},
        {r > 0 && t > 0, {D.right - r, D.top, D.right, D.top + t}, P.right - r, P.top, r, t},
        {l > 0, {D.left, D.top + t, D.left + l, D.bottom - b}, P.left, P.top + t, l, ph - t - b},
        {r > 0, {D.right - r, D.top + t, D.right, D.bottom - b}, P.right - r, P.top + t, r, ph - t - b},
        {l > 0 && b > 0, {D.left, D.bottom - b, D.left + l, D.bottom}, P.left, P.bottom - b, l, b},
        {b > 0, {D.left + l, D.bottom - b, D.right - r, D.bottom}, P.left + l, P.bottom - b, pw - l - r, b},
        {r > 0 && b > 0, {D.right - r, D.bottom - b, D.right, D.bottom}, P.right - r, P.bottom - b, r, b},
    };
    for (const Part& part : parts) {
      // Pieces outside rcPaint are skipped; those touching it are drawn whole, not cut to rcPaint.
      if (!part.on || !Intersect(rcTemp, rcPaint, part.dst)) continue;
      piece(part.dst.left, part.dst.top, part.dst.right - part.dst.left, part.dst.bottom - part.dst.top, part.sx,
            part.sy, part.sw, part.sh);
    }
  }
  SelectObject(hCloneDC, hOldBitmap);
  DeleteDC(hCloneDC);
}

bool CRenderEngine::DrawImageString(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
                                    const char* pStrImage, const char* pStrModify) {
  if (pManager == nullptr || hDC == nullptr) return false;
  ImageState st;
  // At first the whole image string is the name, so a plain file name without keys works; a string
  // with keys sets the name again through its file key.
  st.sImageName = pStrImage ? pStrImage : "";
  st.rcItem = rcItem;
  st.rcBmpPart = {0, 0, 0, 0};
  st.rcCorner = {0, 0, 0, 0};
  st.dwMask = 0;
  st.bFade = 255;
  st.bAlpha = 1;
  st.bHole = st.bTiledX = st.bTiledY = false;
  ReadImageString(hDC, pManager, rcItem, rcPaint, pStrImage, st);
  // The modify string is read after the image string, so its keys win; a file key in it first
  // draws the state gathered so far.
  ReadImageString(hDC, pManager, rcItem, rcPaint, pStrModify, st);
  // The last gathered state is drawn here, and the result reports only this final draw.
  return DrawGatheredImage(hDC, pManager, rcItem, rcPaint, st);
}

// A software alpha blend used when AlphaBlend is missing: the source is stretched into one
// top-down DIB, the destination area is copied into another, the two are mixed per pixel, and the
// result is copied back.
int CRenderEngine::AlphaBitBlt(HDC hDC, int nDestX, int nDestY, int dwWidth, int dwHeight, HDC hSrcDC, int nSrcX,
                               int nSrcY, int wSrc, int hSrc, BLENDFUNCTION ftn) {
  HDC hTempDC = CreateCompatibleDC(hDC);
  if (!hTempDC) return 0;
  BYTE* pSrcBits = nullptr;
  HBITMAP hSrcDib = CreateDib32(hDC, dwWidth, dwHeight, true, &pSrcBits);
  if (!hSrcDib || !pSrcBits) {
    if (hSrcDib) DeleteObject(hSrcDib);
    DeleteDC(hTempDC);
    return 0;
  }
  HGDIOBJ hOldTempBmp = SelectObject(hTempDC, hSrcDib);
  StretchBlt(hTempDC, 0, 0, dwWidth, dwHeight, hSrcDC, nSrcX, nSrcY, wSrc, hSrc, SRCCOPY);
  SelectObject(hTempDC, hOldTempBmp);

  BYTE* pDestBits = nullptr;
  HBITMAP hDestDib = CreateDib32(hDC, dwWidth, dwHeight, true, &pDestBits);
  if (!hDestDib || !pDestBits) {
    if (hDestDib) DeleteObject(hDestDib);
    DeleteObject(hSrcDib);
    DeleteDC(hTempDC);
    return 0;
  }
  SelectObject(hTempDC, hDestDib);
  BitBlt(hTempDC, 0, 0, dwWidth, dwHeight, hDC, nDestX, nDestY, SRCCOPY);

  const size_t nPixels = static_cast<size_t>(dwWidth) * static_cast<size_t>(dwHeight);
  for (size_t i = 0; i < nPixels; i++) {
    const BYTE* s = pSrcBits + i * 4;
    BYTE* d = pDestBits + i * 4;
    // The source weight is its alpha times the constant alpha, scaled to 0..1. Alpha 255 with a
    // constant of 128 gives about 0.5, so a destination of 0 and a source of 200 give 100.
    double a = static_cast<double>(s[3]) * ftn.SourceConstantAlpha / 255.0 / 255.0;
    if (a < 0) a = 0;
    for (int c = 0; c < 3; c++) d[c] = static_cast<BYTE>(d[c] * (1 - a) + s[c] * a);
    // The result's alpha byte is set to 0; only the colour matters in the copy back.
    d[3] = 0;
  }
  BitBlt(hDC, nDestX, nDestY, dwWidth, dwHeight, hTempDC, 0, 0, SRCCOPY);
  // hOldTempBmp is the DC's original bitmap, so selecting it releases hDestDib before it is
  // deleted.
  SelectObject(hTempDC, hOldTempBmp);
  DeleteObject(hDestDib);
  DeleteObject(hSrcDib);
  DeleteDC(hTempDC);
  return 1;
}

// Decodes to an opaque DIB: colours are copied unchanged and alpha is forced to 255, so
// transparency in the picture is dropped. The caller owns the bitmap.
HBITMAP CRenderEngine::DIImageToBitmap(BYTE* pByte, DWORD dwSize) {
  plat::DecodedImage image;
  if (!DecodeBgra(pByte, dwSize, image)) return nullptr;
  BYTE* pDest = nullptr;
  HBITMAP hBitmap = CreateDib32(nullptr, image.width, image.height, true, &pDest);
  if (!hBitmap || !pDest) {
    if (hBitmap) DeleteObject(hBitmap);
    return nullptr;
  }
  const size_t nPixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  for (size_t i = 0; i < nPixels; i++) {
    std::memcpy(pDest + i * 4, image.bgra.data() + i * 4, 3);
    pDest[i * 4 + 3] = 255;
  }
  return hBitmap;
}

// Reads the bitmap's pixels in the format pbmi describes, into the caller's buffer or, when
// pBuffer is null, into a zeroed array of dwSize bytes that the caller must free with delete[].
BYTE* CRenderEngine::BitmapToDIImage(HDC hDC, HBITMAP hBitmap, BITMAPINFO* pbmi, DWORD dwSize, BYTE* pBuffer) {
  if (!hBitmap || !pbmi) return nullptr;
  // Rows are padded to 4 bytes: a width of 3 at 24 bits gives (72 + 31) / 32 * 4 = 12 bytes.
  const long long stride = ((static_cast<long long>(pbmi->bmiHeader.biWidth) * pbmi->bmiHeader.biBitCount + 31) / 32) * 4;
  // The height may be negative for top-down layouts, so its magnitude is the row count; a dwSize
  // of 0 with a caller's buffer skips the size check below.
  const long long lines = std::llabs(static_cast<long long>(pbmi->bmiHeader.biHeight));
  // Never more rows than the buffer holds.
  if (dwSize != 0 && stride * lines > static_cast<long long>(dwSize)) return nullptr;
  bool bAllocated = false;
  if (!pBuffer) {
    // Without a buffer, a size is required.
    if (dwSize == 0) return nullptr;
    pBuffer = new (std::nothrow) BYTE[dwSize]();
    if (!pBuffer) return nullptr;
    bAllocated = true;
  }
  // A null hDC is replaced by a temporary memory DC, which is deleted right after the read.
  HDC hTempDC = hDC ? nullptr : CreateCompatibleDC(nullptr);
  HDC hUseDC = hDC ? hDC : hTempDC;
  const int r = hUseDC ? GetDIBits(hUseDC, hBitmap, 0, static_cast<UINT>(lines), pBuffer, pbmi, DIB_RGB_COLORS) : 0;
  if (hTempDC) DeleteDC(hTempDC);
  // On failure only a buffer allocated here is freed; a caller's buffer is left to the caller.
  if (r == 0) {
    if (bAllocated) delete[] pBuffer;
    return nullptr;
  }
  return pBuffer;
}

// Creates a DIB section as pbmi describes and, if pBits is given, copies the smaller of
// biSizeImage and the padded size from width, bit count and height; a biSizeImage of 0 copies
// nothing.
HBITMAP CRenderEngine::MakeBitmap(HDC hDC, BITMAPINFO* pbmi, BYTE* pBits) {
  if (!pbmi) return nullptr;
  HDC hTempDC = hDC ? nullptr : CreateCompatibleDC(nullptr);
  void* pDest = nullptr;
  HBITMAP hBitmap = CreateDIBSection(hDC ? hDC : hTempDC, pbmi, DIB_RGB_COLORS, &pDest, nullptr, 0);
  if (hTempDC) DeleteDC(hTempDC);
  if (hBitmap && pDest && pBits) {
    const long long stride = ((static_cast<long long>(pbmi->bmiHeader.biWidth) * pbmi->bmiHeader.biBitCount + 31) / 32) * 4;
    const long long size = stride * std::llabs(static_cast<long long>(pbmi->bmiHeader.biHeight));
    std::memcpy(pDest, pBits, static_cast<size_t>(std::min<long long>(pbmi->bmiHeader.biSizeImage, size)));
  }
  return hBitmap;
}

// Stretches the whole DIB into rc with the given mode, then puts back the DC's previous mode.
void CRenderEngine::StretchDI(HDC hDC, const RECT& rc, BITMAPINFO* pbmi, BYTE* pBits, int iMode) {
  if (!hDC || !pbmi) return;
  const int iOld = SetStretchBltMode(hDC, iMode);
  StretchDIBits(hDC, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, 0, 0, pbmi->bmiHeader.biWidth,
                std::abs(pbmi->bmiHeader.biHeight), pBits, pbmi, DIB_RGB_COLORS, SRCCOPY);
  SetStretchBltMode(hDC, iOld);
}

// Paints a control into an offscreen bitmap and returns its rc part as a new bitmap, which the
// caller owns.
HBITMAP CRenderEngine::GenerateBitmap(CPaintManagerUI* pManager, CControlUI* pControl, RECT rc) {
  if (!pManager || !pControl) return nullptr;
  HDC hRefDC = pManager->GetPaintDC();
  HDC hPaintDC = CreateCompatibleDC(hRefDC);
  if (!hPaintDC) return nullptr;
  // As large as the rectangle's far edges, so the control paints in window coordinates.
  HBITMAP hPaintBitmap = CreateCompatibleBitmap(hRefDC ? hRefDC : hPaintDC, rc.right, rc.bottom);
  if (!hPaintBitmap) {
    DeleteDC(hPaintDC);
    return nullptr;
  }
  HGDIOBJ hOldPaintBitmap = SelectObject(hPaintDC, hPaintBitmap);
  // The control paints rc in window coordinates into the memory DC.
  pControl->DoPaint(hPaintDC, rc);
  HBITMAP hBitmap = GenerateBitmap2(hPaintDC, rc);
  SelectObject(hPaintDC, hOldPaintBitmap);
  DeleteObject(hPaintBitmap);
  DeleteDC(hPaintDC);
  return hBitmap;
}

// Copies the rc area of hDC into a new bottom-up 32-bit DIB, which the caller owns.
HBITMAP CRenderEngine::GenerateBitmap2(HDC hDC, RECT rc) {
  const int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
  HBITMAP hBitmap = CreateDib32(hDC, cx, cy, false, nullptr);
  if (!hBitmap) return nullptr;
  HDC hMemDC = CreateCompatibleDC(hDC);
  if (hMemDC) {
    HGDIOBJ hOld = SelectObject(hMemDC, hBitmap);
    BitBlt(hMemDC, 0, 0, cx, cy, hDC, rc.left, rc.top, SRCCOPY);
    SelectObject(hMemDC, hOld);
    DeleteDC(hMemDC);
  }
  return hBitmap;
}

///////////////////////////////////////////////////////////////////////////////////////////////////////////////////
// Colours, fills and lines

void CRenderEngine::DrawColor(HDC hDC, const RECT& rc, DWORD color, BYTE uFade) {
  if (!hDC) return;
  // An alpha byte of 0xFF means opaque: ExtTextOut with ETO_OPAQUE fills rc with the background
  // colour and draws no text.
  if (color >= 0xFF000000) {
    SetBkColor(hDC, ToColorRef(color));
    ExtTextOut(hDC, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
    return;
  }
  BYTE* pBits = nullptr;
  // Otherwise a 1×1 DIB holds the colour, and DrawImage stretches it over rc with blending.
  HBITMAP hBitmap = CreateDib32(hDC, 1, 1, true, &pBits);
  if (!hBitmap || !pBits) {
    if (hBitmap) DeleteObject(hBitmap);
    return;
  }
  pBits[0] = static_cast<BYTE>(color & 0xFF);
  pBits[1] = static_cast<BYTE>((color >> 8) & 0xFF);
  pBits[2] = static_cast<BYTE>((color >> 16) & 0xFF);
  // The pixel is opaque and format 0 is passed, so the blend strength comes from uFade alone; the
  // colour's alpha byte is not used.
  pBits[3] = 255;
  const RECT rcBmpPart = {0, 0, 1, 1};
  const RECT rcCorners = {0, 0, 0, 0};
  DrawImage(hDC, hBitmap, rc, rc, rcBmpPart, rcCorners, true, uFade, 0);
  DeleteObject(hBitmap);
}

// Fills rc from dwFirst at the top or left to dwSecond at the bottom or right, with GradientFill
// when it exists and with solid bands otherwise.
void CRenderEngine::DrawGradient(HDC hDC, const RECT& rc, DWORD dwFirst, DWORD dwSecond, bool bVertical,
                                 int nSteps) {
  if (!hDC) return;
  LPGRADIENTFILL lpGradientFill = reinterpret_cast<LPGRADIENTFILL>(reinterpret_cast<void*>(LookupMsimg("GradientFill")));
  // The two alpha bytes are averaged: 0xFF and 0x80 give (255 + 128) >> 1 = 191, and a result of 0
  // draws nothing.
  const BYTE bAlpha = static_cast<BYTE>(((dwFirst >> 24) + (dwSecond >> 24)) >> 1);
  if (bAlpha == 0) return;
  const int cx = rc.right - rc.left;
  const int cy = rc.bottom - rc.top;
  RECT rcPaint = rc;
  HDC hPaintDC = hDC;
  HBITMAP hPaintBitmap = nullptr;
  HGDIOBJ hOldPaintBitmap = nullptr;
  // Below full alpha the gradient is painted at the origin of an offscreen bitmap and blended onto
  // rc at the end.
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
  if (lpGradientFill) {
    // TRIVERTEX holds 16-bit channels, so each byte moves to the high byte: 0x33 becomes 0x3300.
    TRIVERTEX triv[2] = {
        {rcPaint.left, rcPaint.top, static_cast<COLOR16>(red(dwFirst) << 8), static_cast<COLOR16>(green(dwFirst) << 8),
         static_cast<COLOR16>(blue(dwFirst) << 8), 0xFF00},
        {rcPaint.right, rcPaint.bottom, static_cast<COLOR16>(red(dwSecond) << 8),
         static_cast<COLOR16>(green(dwSecond) << 8), static_cast<COLOR16>(blue(dwSecond) << 8), 0xFF00}};
    GRADIENT_RECT grc = {0, 1};
    lpGradientFill(hPaintDC, triv, 2, &grc, 1, bVertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H);
  } else {
    // The band count is the largest power of two up to 64 that does not exceed nSteps, and at
    // least 2: nSteps 20 gives 16 bands.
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
      // Band 0 has dwSecond's colour and each later band moves toward dwFirst; bands are laid from
      // the bottom or right edge back, so the colours near the top or left approach dwFirst.
      const int bR = (red(dwSecond) * (nLines - i) + red(dwFirst) * i) >> nShift;
      const int bG = (green(dwSecond) * (nLines - i) + green(dwFirst) * i) >> nShift;
      const int bB = (blue(dwSecond) * (nLines - i) + blue(dwFirst) * i) >> nShift;
      RECT r2 = rcPaint;
      if (bVertical) {
        // Band edges come from shifted products, so a height of 100 in 4 bands gives 25 rows each;
        // when the extent is smaller than the band count, the empty bands are skipped.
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
  if (bAlpha < 255) {
    BLENDFUNCTION bf = {AC_SRC_OVER, 0, bAlpha, AC_SRC_ALPHA};
    // AC_SRC_ALPHA with constant alpha bAlpha blends the offscreen result over rc.
    BlendFunction()(hDC, rc.left, rc.top, cx, cy, hPaintDC, 0, 0, cx, cy, bf);
    SelectObject(hPaintDC, hOldPaintBitmap);
    DeleteObject(hPaintBitmap);
    DeleteDC(hPaintDC);
  }
}

void CRenderEngine::DrawLine(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor) {
  if (!hDC) return;
  HPEN hPen = CreatePen(PS_SOLID, nSize, ToColorRef(dwPenColor));
  if (!hPen) return;
  HGDIOBJ hOldPen = SelectObject(hDC, hPen);
  POINT ptTemp = {0, 0};
  // Draws from the top-left to the bottom-right corner of rc, so a horizontal line has equal top
  // and bottom.
  MoveToEx(hDC, rc.left, rc.top, &ptTemp);
  LineTo(hDC, rc.right, rc.bottom);
  SelectObject(hDC, hOldPen);
  DeleteObject(hPen);
}

void CRenderEngine::DrawRect(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor) {
  if (!hDC) return;
  // PS_INSIDEFRAME keeps the pen within rc, and the hollow brush leaves the inside untouched.
  HPEN hPen = CreatePen(PS_SOLID | PS_INSIDEFRAME, nSize, ToColorRef(dwPenColor));
  if (!hPen) return;
  HGDIOBJ hOldPen = SelectObject(hDC, hPen);
  SelectObject(hDC, GetStockObject(HOLLOW_BRUSH));
  Rectangle(hDC, rc.left, rc.top, rc.right, rc.bottom);
  SelectObject(hDC, hOldPen);
  DeleteObject(hPen);
}

void CRenderEngine::DrawRoundRect(HDC hDC, const RECT& rc, int width, int height, int nSize, DWORD dwPenColor) {
  if (!hDC) return;
  HPEN hPen = CreatePen(PS_SOLID | PS_INSIDEFRAME, nSize, ToColorRef(dwPenColor));
  if (!hPen) return;
  HGDIOBJ hOldPen = SelectObject(hDC, hPen);
  SelectObject(hDC, GetStockObject(HOLLOW_BRUSH));
  RoundRect(hDC, rc.left, rc.top, rc.right, rc.bottom, width, height);
  SelectObject(hDC, hOldPen);
  DeleteObject(hPen);
}

// Mixes hDCSrc into the destination in two passes: the source is blended onto a copy of the
// destination area, then the copy is blended back, both with uAlpha. With the system blend and a =
// uAlpha / 255, the source ends with weight a * a, so uAlpha 128 gives about 0.25.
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

// The usual helper from lightness terms to one channel: u is wrapped once into 0..1, then one of
// four hue ranges picks the value.
float HueToRgb(float p, float q, float u) {
  if (u < 0) u += 1;
  if (u > 1) u -= 1;
  if (6 * u < 1) return p + (q - p) * 6 * u;
  if (2 * u < 1) return q;
  if (3 * u < 2) return p + (q - p) * (2.0f / 3.0f - u) * 6;
  return p;
}

// Clamps to 0..255, then truncates.
BYTE ToByte(float v) {
  float f = v * 255.0f;
  if (f < 0) f = 0;
  if (f > 255) f = 255;
  return static_cast<BYTE>(f);
}

}  // namespace

// H shifts the hue by H - 180 degrees, while S and L scale saturation and lightness in percent, so
// 180, 100, 100 returns the colour unchanged. The alpha byte is kept.
DWORD CRenderEngine::AdjustColor(DWORD dwColor, short H, short S, short L) {
  if (H == 180 && S == 100 && L == 100) return dwColor;
  // The lowest byte takes the role of the first channel of the usual formulas.
  const float c1 = static_cast<float>(dwColor & 0xFF) / 255.0f;
  const float c2 = static_cast<float>((dwColor >> 8) & 0xFF) / 255.0f;
  const float c3 = static_cast<float>((dwColor >> 16) & 0xFF) / 255.0f;
  const float mx = std::max(c1, std::max(c2, c3));
  const float mn = std::min(c1, std::min(c2, c3));
  float h = 0, s = 0;
  float l = (mx + mn) / 2;
  // A grey has no hue or saturation, so only lightness changes: a grey of 0x80 per channel with L
  // 50 comes out at about 0x40.
  if (mx != mn) {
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
  h = h + (H - 180);
  // A shift that leaves the hue at or below 0 is brought back by adding 360.
  if (h <= 0) h += 360;
  s = s * (static_cast<float>(S) / 100.0f);
  l = l * (static_cast<float>(L) / 100.0f);
  // L above 100 can push l past 1; ToByte then clamps the channels.
  const float q = (2 * l < 1) ? l * (1 + s) : l + s - l * s;
  const float p = 2 * l - q;
  const float t = h / 360.0f;
  // The channels are rebuilt in the same byte order they were read in.
  const BYTE b1 = ToByte(HueToRgb(p, q, t + 1.0f / 3.0f));
  const BYTE b2 = ToByte(HueToRgb(p, q, t));
  const BYTE b3 = ToByte(HueToRgb(p, q, t - 1.0f / 3.0f));
  return (dwColor & 0xFF000000) | b1 | (static_cast<DWORD>(b2) << 8) | (static_cast<DWORD>(b3) << 16);
}

///////////////////////////////////////////////////////////////////////////////////////////////////////////////////
// Text

void CRenderEngine::DrawTextA(HDC hDC, CPaintManagerUI* pManager, RECT& rc, const char* pstrText, DWORD dwTextColor,
                              int iFont, UINT uStyle) {
  if (!hDC || !pManager || !pstrText) return;
  SetBkMode(hDC, TRANSPARENT);
  SetTextColor(hDC, ToColorRef(dwTextColor));
  // Selects the manager's font iFont for the call and puts the previous one back; DT_NOPREFIX is
  // always added, so '&' prints as itself.
  HGDIOBJ hOldFont = SelectObject(hDC, pManager->GetFont(iFont));
  ::DrawTextA(hDC, pstrText, -1, &rc, uStyle | DT_NOPREFIX);
  SelectObject(hDC, hOldFont);
}

// Draws the text on a copy of the destination area, on one line and centred vertically, then
// blends the copy back with uAlpha, so text and copied background are mixed together.
void CRenderEngine::DrawAlphaText(HDC hDC, RECT& rc, BYTE uAlpha, CStdString sText, DWORD dwTextColor, HFONT hFont) {
  if (!hDC) return;
  const int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
  HDC hMemDC = CreateCompatibleDC(hDC);
  if (!hMemDC) return;
  HBITMAP hDib = CreateDib32(hDC, cx, cy, true, nullptr);
  if (!hDib) {
    DeleteDC(hMemDC);
    return;
  }
  HGDIOBJ hOldBmp = SelectObject(hMemDC, hDib);
  BitBlt(hMemDC, 0, 0, cx, cy, hDC, rc.left, rc.top, SRCCOPY);
  HGDIOBJ hOldFont = SelectObject(hMemDC, hFont);
  SetBkMode(hMemDC, TRANSPARENT);
  SetTextColor(hMemDC, dwTextColor);
  RECT rcText = {0, 0, cx, cy};
  ::DrawTextA(hMemDC, sText.GetData(), -1, &rcText, DT_SINGLELINE | DT_VCENTER);
  BLENDFUNCTION bf = {AC_SRC_OVER, 0, uAlpha, 0};
  BlendFunction()(hDC, rc.left, rc.top, cx, cy, hMemDC, 0, 0, cx, cy, bf);
  SelectObject(hMemDC, hOldFont);
  SelectObject(hMemDC, hOldBmp);
  DeleteObject(hDib);
  DeleteDC(hMemDC);
}

// Escapes the two characters that could start a tag: '<' becomes {<} and '{' becomes <{>, the
// three-byte forms that EscapeAt reads back.
CStdString CRenderEngine::EscapeHtmlText(const char* pstrText) {
  CStdString sOut;
  if (!pstrText) return sOut;
  for (const char* p = pstrText; *p; p++) {
    if (*p == '<')
      sOut += "{<}";
    else if (*p == '{')
      sOut += "<{>";
    else
      sOut += *p;
  }
  return sOut;
}

namespace {

inline bool IsOpenBracket(char c) { return c == '<' || c == '{'; }
inline bool IsCloseBracket(char c) { return c == '>' || c == '}'; }
inline bool IsTagLetter(char c) { return c >= 'a' && c <= 'z'; }
inline bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The character printed by a three-byte escape at p, or 0.
char EscapeAt(const char* p) {
  // Each escape wraps the printed character in the other bracket style: <{> and <}> print braces,
  // {<} and {>} print angle brackets.
  if (p[0] == '<' && (p[1] == '{' || p[1] == '}') && p[2] == '>') return p[1];
  if (p[0] == '{' && (p[1] == '<' || p[1] == '>') && p[2] == '}') return p[1];
  return 0;
}

// A tag opens with either bracket, one lowercase letter, then a space before its arguments or a
// closing bracket, as in <b> or {c #ff0000}.
bool IsOpeningTag(const char* p) {
  return IsOpenBracket(p[0]) && IsTagLetter(p[1]) && (p[2] == ' ' || IsCloseBracket(p[2]));
}

// Closing tags are exactly four bytes, such as </b>, and the bracket styles may be mixed.
bool IsClosingTag(const char* p) {
  return IsOpenBracket(p[0]) && p[1] == '/' && IsTagLetter(p[2]) && IsCloseBracket(p[3]);
}

// Where a raw section ends: the closing r tag in either bracket style, a line feed or the end.
const char* RawRunEnd(const char* p) {
  while (*p && *p != '\n') {
    if (IsOpenBracket(p[0]) && p[1] == '/' && p[2] == 'r' && IsCloseBracket(p[3])) return p;
    p++;
  }
  return p;
}

// Reads a decimal number after spaces. An empty rest or a closing bracket gives def; a word that
// is not a number is skipped and gives 0, not def.
int ReadInt(const char*& p, int def) {
  while (*p == ' ') p++;
  if (*p == '\0' || IsCloseBracket(*p)) return def;
  char* end = nullptr;
  const long v = std::strtol(p, &end, 10);
  if (end == p) {
    while (*p && *p != ' ' && !IsCloseBracket(*p)) p++;
    return 0;
  }
  p = end;
  return static_cast<int>(v);
}

// Reads up to a space or a closing bracket; the word may be empty.
CStdString ReadWord(const char*& p) {
  while (*p == ' ') p++;
  const char* start = p;
  while (*p && *p != ' ' && !IsCloseBracket(*p)) p++;
  return CStdString(start, static_cast<int>(p - start));
}

// The state that both passes over a line share and that is put back before the drawing pass.
struct HtmlState {
  const char* p = nullptr;
  // Stacks for nested font, colour and paragraph tags: the top entry is current, and an empty
  // stack falls back to the defaults.
  std::vector<TFontInfo*> fonts;
  std::vector<DWORD> colors;
  std::vector<int> indents;
  bool inRaw = false;
  bool inLink = false;
  bool inSelected = false;
  // The next free slot in the caller's link arrays.
  int linkIndex = 0;
  // Where the rectangle of the open link starts.
  POINT linkStart = {0, 0};
};

// Lays out tagged text line by line into rc_, drawing it unless DT_CALCRECT is set, and records
// link rectangles and targets in the caller's arrays.
class HtmlLayout {
 public:
  // Unless both link arrays are given, the capacity is 0 and no link is recorded.
  HtmlLayout(HDC hDC, CPaintManagerUI* pManager, const RECT& rc, DWORD dwTextColor, RECT* prcLinks,
             CStdString* sLinks, int nCapacity, UINT uStyle)
      : hDC_(hDC), pm_(pManager), rc_(rc), textColor_(dwTextColor), links_(prcLinks), targets_(sLinks),
        capacity_((prcLinks && sLinks) ? std::max(nCapacity, 0) : 0), style_(uStyle),
        defaultFont_(pManager->GetDefaultFontInfo()) {}

  void Run(const char* pstrText, const CStdString& sHoverLink, bool bHover);
  // Results read by DrawHtmlText after Run: the bottom of the latest image, the rightmost x
  // reached, the top of the last line and its height, and the number of link rectangles.
  int cyMinHeight = 0;
  int cxMaxWidth = 0;
  int y = 0;
  int cyLine = 0;
  int linkCount = 0;

 private:
  TFontInfo* Font() const { return st_.fonts.empty() ? defaultFont_ : st_.fonts.back(); }
  // Metrics are read once per font and cached in the shared TFontInfo, where a height of 0 marks
  // them as missing.
  const TEXTMETRIC& Tm(TFontInfo* f) {
    if (f->tm.tmHeight == 0) {
      HGDIOBJ old = SelectObject(hDC_, f->hFont);
      GetTextMetrics(hDC_, &f->tm);
      SelectObject(hDC_, old);
    }
    return f->tm;
  }
  int Indent() const { return st_.indents.empty() ? 0 : st_.indents.back(); }
  // The height of the current font plus its external leading.
  int FontLineHeight() { return Tm(Font()).tmHeight + Tm(Font()).tmExternalLeading; }
  DWORD Color() const { return st_.colors.empty() ? textColor_ : st_.colors.back(); }
  // Re-selects font and colour from the restored state before a line is drawn; selected text gets
  // an opaque background only while drawing.
  void ApplyDcState() {
    SelectObject(hDC_, Font()->hFont);
    SetTextColor(hDC_, ToColorRef(Color()));
    SetBkMode(hDC_, (st_.inSelected && drawing_) ? OPAQUE : TRANSPARENT);
  }
  // A null font, as when one cannot be made, is ignored; otherwise the line grows to fit the new
  // font.
  void PushFont(TFontInfo* f) {
    if (!f) return;
    st_.fonts.push_back(f);
    SelectObject(hDC_, f->hFont);
    cyLine = std::max(cyLine, Indent() + FontLineHeight());
  }
  void PopFont() {
    if (st_.fonts.empty()) return;  // a closing tag without its opening one
    TFontInfo* leaving = st_.fonts.back();
    const bool wasItalic = Tm(leaving).tmItalic != 0;
    ABC abc = {0, 0, 0};
    // Going from italic back to an upright font moves x by half the space's C width, measured
    // while the italic font is still selected.
    if (wasItalic) GetCharABCWidths(hDC_, ' ', ' ', &abc);
    st_.fonts.pop_back();
    SelectObject(hDC_, Font()->hFont);
    if (wasItalic && Tm(Font()).tmItalic == 0) x_ += abc.abcC / 2;
  }
  void PopColor() {
    if (!st_.colors.empty()) st_.colors.pop_back();
    SetTextColor(hDC_, ToColorRef(Color()));
  }
  // Reuses a matching font of the manager or adds one; returns null when none can be made.
  TFontInfo* StyledFont(const char* face, int size, bool bold, bool underline, bool italic) {
    HFONT hFont = pm_->GetFont(face, size, bold, underline, italic);
    if (!hFont) {
      UITraceFunc trace("CDialogBuilder::Create");
      UITraceFunc::TraceLine("create font ", face);
      hFont = pm_->AddFont(face, size, bold, underline, italic);
    }
    return hFont ? pm_->GetFontInfo(hFont) : nullptr;
  }
  // The current font with the requested styles added; styles already on stay on.
  TFontInfo* Variant(bool bold, bool underline, bool italic) {
    TFontInfo* f = Font();
    return StyledFont(f->sFontName, f->iSize, f->bBold || bold, f->bUnderline || underline, f->bItalic || italic);
  }
  void Line(bool draw, int cyLineForDrawing);
  bool OpeningTag(const char*& p, int cyLineForDrawing);
  void ClosingTag(char letter);
  void TextRun(const char* start, int length, bool isRunOfRaw, int cyLineForDrawing);
  // Stores the link from its start to the current x. The bottom is provisional, as Line sets it
  // from the line's height, and beyond the capacity nothing is stored.
  void CloseLinkRect() {
    if (st_.linkIndex < capacity_) {
      const int bottom = y + FontLineHeight();
      links_[st_.linkIndex] = {st_.linkStart.x, st_.linkStart.y, x_, bottom};
      st_.linkIndex++;
    }
  }

  HDC hDC_;
  CPaintManagerUI* pm_;
  RECT rc_;
  DWORD textColor_;
  RECT* links_;
  CStdString* targets_;
  int capacity_;
  UINT style_;
  TFontInfo* defaultFont_;
  HtmlState st_;
  int x_ = 0;
  bool lineEnd_ = false;
  bool drawing_ = false;
  bool endedWithFeed_ = false;
  CStdString hoverLink_;
  bool hover_ = false;
};

// Each line is laid out twice: a measuring pass finds its height and end, then the state is
// restored and the drawing pass uses that height, so text of every size sits on the same bottom
// line. With DT_CALCRECT only the measuring pass runs.
void HtmlLayout::Run(const char* pstrText, const CStdString& sHoverLink, bool bHover) {
  hoverLink_ = sHoverLink;
  hover_ = bHover;
  const bool bDraw = (style_ & DT_CALCRECT) == 0;
  st_.p = pstrText;
  y = rc_.top;
  x_ = rc_.left;
  st_.linkStart = {rc_.left, rc_.top};
  cyLine = FontLineHeight();
  for (;;) {
    // The state copy lets the drawing pass start where the measuring pass did, with the same
    // stacks and link slot.
    const HtmlState saved = st_;
    const int lineStartY = y;
    Line(false, 0);
    const int measured = cyLine;
    const char* after = st_.p;
    if (bDraw) {
      st_ = saved;
      y = lineStartY;
      ApplyDcState();
      cyLine = Indent() + FontLineHeight();
      Line(true, measured);
      st_.p = after;  // both passes end at the same place; this keeps a stuck line from looping
      cyLine = measured;
    }
    const bool progressed = st_.p != saved.p;
    if (style_ & DT_SINGLELINE) break;
    // Stops at the end of the text unless the line ended in a line feed; in that case y advances
    // once more, so the empty last line counts.
    if (*st_.p == '\0' && !endedWithFeed_) break;
    if (!progressed) break;
    y += cyLine;
    // Drawing stops once below rc, while measuring goes on to find the full height.
    if (bDraw && y > rc_.bottom) break;
    cyLine = FontLineHeight() + Indent();
    if (*st_.p == '\0') break;
  }
  linkCount = st_.linkIndex;
}

// Lays out one line until a line feed, which is consumed, the right edge, a tag or cut that ends
// the line, or the end of the text.
void HtmlLayout::Line(bool draw, int cyLineForDrawing) {
  drawing_ = draw;
  SetBkMode(hDC_, (st_.inSelected && drawing_) ? OPAQUE : TRANSPARENT);
  x_ = rc_.left;
  lineEnd_ = false;
  endedWithFeed_ = false;
  const int firstLinkOfLine = st_.linkIndex;
  // A link carried over from the previous line starts again at the left edge.
  if (st_.inLink) st_.linkStart = {rc_.left, y};
  const char*& p = st_.p;
  while (*p != '\0') {
    if (lineEnd_ || x_ >= rc_.right) break;
    if (*p == '\n') {
      p++;
      endedWithFeed_ = true;
      break;
    }
    if (st_.inRaw) {
      const char* end = RawRunEnd(p);
      // An empty run means the closing r tag, skipped with its four bytes, or a line feed or the
      // end, which the next round handles.
      if (end == p) {
        if (IsOpenBracket(*p)) {
          p += 4;  // the closing r tag
          st_.inRaw = false;
        }
        continue;
      }
      TextRun(p, static_cast<int>(end - p), true, cyLineForDrawing);
      continue;
    }
    if (IsOpenBracket(*p)) {
      // An escape prints one character from a local buffer; TextRun moves p by one only if it
      // printed it. If the character did not fit, p stays on the escape, so it starts the next
      // line.
      if (const char ch = EscapeAt(p)) {
        const char one[2] = {ch, '\0'};
        const char* before = p;
        TextRun(one, 1, false, cyLineForDrawing);
        // TextRun advanced over the one character; an escape is three bytes.
        if (p != before) p = before + 3;
        continue;
      }
      if (IsClosingTag(p)) {
        ClosingTag(p[2]);
        p += 4;
        continue;
      }
      if (IsOpeningTag(p)) {
        if (!OpeningTag(p, cyLineForDrawing)) break;  // an image that goes to the next line
        continue;
      }
      TextRun(p, 1, false, cyLineForDrawing);  // a bracket that is no tag
      continue;
    }
    // A space alone is a one-character run; other text runs up to a bracket or line feed, later
    // spaces included.
    if (*p == ' ') {
      TextRun(p, 1, false, cyLineForDrawing);
      continue;
    }
    const char* end = p;
    while (*end && !IsOpenBracket(*end) && *end != '\n') end++;
    TextRun(p, static_cast<int>(end - p), false, cyLineForDrawing);
  }
  // Links still open at the end of the line take the part on this line and continue on the next.
  if (st_.inLink && st_.linkIndex < capacity_) {
    links_[st_.linkIndex] = {st_.linkStart.x, st_.linkStart.y, std::min<LONG>(x_, rc_.right), y + FontLineHeight()};
    st_.linkIndex++;
    // The continuation goes into the next slot with the same target.
    if (st_.linkIndex < capacity_) targets_[st_.linkIndex] = targets_[st_.linkIndex - 1];
  }
  // Every link rectangle of this line gets the line's full height.
  for (int i = firstLinkOfLine; i < st_.linkIndex && i < capacity_; i++) links_[i].bottom = y + cyLine;
}

// Measures a run against the room left on the line and prints the part that fits; p advances by
// what was laid out.
void HtmlLayout::TextRun(const char* start, int length, bool isRunOfRaw, int cyLineForDrawing) {
  const char*& p = st_.p;
  int cch = length;
  SIZE sz = {0, 0};
  int fit = 0;
  // fit receives how many characters fit in the remaining width.
  GetTextExtentExPoint(hDC_, start, length, std::max<int>(rc_.right - x_, 0), &fit, nullptr, &sz);
  bool cut = false;
  if (x_ + sz.cx > rc_.right) {
    cut = true;
    cch = fit;
    // Word break backs up to just after the last non-letter in the part that fits: for hello world
    // with 8 characters fitting, the run ends after the space, at 6 characters.
    if (style_ & DT_WORDBREAK) {
      int lastWordEnd = 0;
      for (int i = 1; i <= cch; i++)
        if (!IsAsciiLetter(start[i - 1])) lastWordEnd = i;
      if (lastWordEnd > 0) cch = lastWordEnd;
    }
    // Up to two characters are dropped to make room for the ellipsis, which is drawn after the
    // text; x then jumps to the right edge.
    if (style_ & DT_END_ELLIPSIS) cch -= (cch >= 2 ? 2 : (cch >= 1 ? 1 : 0));
    if (cch == 0 && x_ == rc_.left) cch = 1;  // never a line without progress
    GetTextExtentPoint32(hDC_, start, cch, &sz);
    lineEnd_ = true;
  }
  if (drawing_ && cch > 0) {
    const TEXTMETRIC& tm = Tm(Font());
    // Text sits on the bottom of the line: its top is the line's bottom minus this font's height
    // and leading.
    const int top = y + cyLineForDrawing - tm.tmHeight - tm.tmExternalLeading;
    TextOut(hDC_, x_, top, start, cch);
    if (cut && (style_ & DT_END_ELLIPSIS)) TextOut(hDC_, x_ + sz.cx, y, "...", 3);
  }
  if (cut && (style_ & DT_END_ELLIPSIS))
    x_ = rc_.right;
  else
    x_ += sz.cx;
  cxMaxWidth = std::max(cxMaxWidth, x_);
  // When the run starts at p, p moves by the characters laid out, so a cut run resumes on the next
  // line.
  if (start == p) p += cch;
  else if (cch > 0) p += 1;  // an escape or a one-character run printed from elsewhere
  (void)isRunOfRaw;
}

// Handles one opening tag at p and moves p past its closing bracket; it returns false only for an
// image that must go to the next line, and then leaves p on the tag.
bool HtmlLayout::OpeningTag(const char*& p, int cyLineForDrawing) {
  const char* const tagStart = p;
  const char letter = p[1];
  const char* a = p + 2;
  if (*a == ' ') a++;
  const char* argsStart = a;
  const char* close = a;
  while (*close && !IsCloseBracket(*close)) close++;
  // The arguments are everything after the letter and an optional space, up to the closing
  // bracket.
  const CStdString args(argsStart, static_cast<int>(close - argsStart));
  // An unterminated tag ends the text.
  const char* next = *close ? close + 1 : close;
  const char* q = args.GetData();
  switch (letter) {
    // A link: its arguments are the target, stored in the current slot. Its colour is the hover
    // colour when the mouse is over a link with the same target, and it is underlined unless the
    // font already is.
    case 'a': {
      CStdString target = args;
      if (st_.linkIndex < capacity_) targets_[st_.linkIndex] = target;
      const bool hovered = hover_ && target == hoverLink_;
      st_.colors.push_back(hovered ? pm_->GetDefaultLinkHoverFontColor() : pm_->GetDefaultLinkFontColor());
      SetTextColor(hDC_, ToColorRef(Color()));
      if (!Font()->bUnderline) PushFont(Variant(false, true, false));
      st_.inLink = true;
      st_.linkStart = {x_, y};
      break;
    }
    case 'b':
      if (!Font()->bBold) PushFont(Variant(true, false, false));
      break;
    case 'c': {
      if (*q == '#') q++;
      // The colour is hexadecimal with an optional '#', in the same 0xAARRGGBB form; ToColorRef
      // drops the alpha.
      st_.colors.push_back(static_cast<DWORD>(std::strtoul(q, nullptr, 16)));
      SetTextColor(hDC_, ToColorRef(Color()));
      break;
    }
    case 'f': {
      while (*q == ' ') q++;
      // A leading digit names a font index of the manager; otherwise the arguments are face, size
      // (10 if missing) and style words matched in any case, as in {f Arial 12 bold}.
      if (*q >= '0' && *q <= '9') {
        PushFont(pm_->GetFontInfo(std::atoi(q)));
      } else {
        CStdString face = ReadWord(q);
        int size = ReadInt(q, 10);
        CStdString styles(q);
        styles.MakeLower();
        PushFont(StyledFont(face, size, styles.Find("bold") >= 0, styles.Find("underline") >= 0,
                            styles.Find("italic") >= 0));
      }
      break;
    }
    case 'i': {
      while (*q == ' ') q++;
      // Without arguments, i starts italics; with them it draws an image given by name, frame
      // count and frame index.
      if (*q == '\0') {
        if (!Font()->bItalic) PushFont(Variant(false, false, true));
        break;
      }
      CStdString name = ReadWord(q);
      int frames = ReadInt(q, 1);
      if (frames < 1) frames = 1;
      int frame = ReadInt(q, 0);
      // A frame outside the count falls back to 0.
      if (frame < 0 || frame >= frames) frame = 0;
      const TImageInfo* img = pm_->GetImageEx(name, nullptr, 0);
      if (!img) break;
      int w = img->nX;
      // Frames lie side by side: an image 64 pixels wide with 4 frames and frame 2 gives w 16 and
      // source columns 32 to 48.
      if (frames > 1) w /= frames;
      const int h = img->nY;
      // An image goes on this line if it fits, if the line is still empty, or in single-line mode.
      if (x_ + w <= rc_.right || x_ == rc_.left || (style_ & DT_SINGLELINE)) {
        if (drawing_) {
          RECT rcImage = {x_, y + cyLineForDrawing - h, x_ + w, y + cyLineForDrawing};
          // A shorter image is centred vertically: a line of 20 with an image of 12 lifts the
          // bottom by 4.
          if (h < cyLineForDrawing) {
            rcImage.bottom -= (cyLineForDrawing - h) / 2;
            rcImage.top = rcImage.bottom - h;
          }
          const RECT rcBmpPart = {frame * w, 0, (frame + 1) * w, h};
          const RECT rcCorner = {0, 0, 0, 0};
          CRenderEngine::DrawImage(hDC_, img->hBitmap, rcImage, rcImage, rcBmpPart, rcCorner, img->alphaChannel, 255,
                                   1);
        }
        cyLine = std::max(cyLine, h);
        x_ += w;
        cxMaxWidth = std::max(cxMaxWidth, x_);
        // cyMinHeight takes the bottom of the latest image.
        cyMinHeight = y + h;
      } else {
        lineEnd_ = true;
        p = tagStart;  // read again at the start of the next line
        return false;
      }
      break;
    }
    case 'n':
      // A line break, ignored in single-line mode.
      if (!(style_ & DT_SINGLELINE)) lineEnd_ = true;
      break;
    case 'p': {
      // A paragraph ends the current line unless at its start; its number is vertical spacing,
      // pushed as an indent and added to the line height.
      if (x_ > rc_.left) lineEnd_ = true;
      const int spacing = ReadInt(q, 0);
      st_.indents.push_back(spacing);
      cyLine = std::max(cyLine, spacing + FontLineHeight());
      break;
    }
    case 'r':
      st_.inRaw = true;
      break;
    case 's':
      // s toggles selected text, which is painted with the DC's background colour while drawing.
      st_.inSelected = !st_.inSelected;
      SetBkMode(hDC_, (st_.inSelected && drawing_) ? OPAQUE : TRANSPARENT);
      break;
    case 'x':
      // x moves right by its number of pixels; y below sets the line height outright.
      x_ += ReadInt(q, 0);
      cxMaxWidth = std::max(cxMaxWidth, x_);
      break;
    case 'y':
      cyLine = ReadInt(q, 0);
      break;
    default:
      break;
  }
  p = next;
  return true;
}

// Undoes one opening tag; a closing tag without its opening one mostly does nothing, since empty
// stacks are left as they are.
void HtmlLayout::ClosingTag(char letter) {
  switch (letter) {
    // Closing a link stores its rectangle, then drops its colour and its underline font.
    case 'a':
      if (st_.inLink) CloseLinkRect();
      PopColor();
      st_.inLink = false;
      PopFont();
      break;
    case 'b':
    case 'f':
    case 'i':
    case 'u':
      PopFont();
      break;
    case 'c':
      PopColor();
      break;
    case 'p':
      // Ends the line if text is on it, and drops the paragraph spacing.
      if (x_ > rc_.left) lineEnd_ = true;
      if (!st_.indents.empty()) st_.indents.pop_back();
      cyLine = std::max(cyLine, Indent() + FontLineHeight());
      break;
    case 's':
      st_.inSelected = !st_.inSelected;
      SetBkMode(hDC_, (st_.inSelected && drawing_) ? OPAQUE : TRANSPARENT);
      break;
    default:
      break;
  }
}

}  // namespace

// Lays out and draws tagged text into rc, or with DT_CALCRECT only measures it and shrinks rc to
// the text. prcLinks and sLinks receive link rectangles and targets; nLinkRects is their count
// from the last call on entry and the new count on return.
void CRenderEngine::DrawHtmlText(HDC hDC, CPaintManagerUI* pManager, RECT& rc, const char* pstrText,
                                 DWORD dwTextColor, RECT* prcLinks, CStdString* sLinks, int& nLinkRects,
                                 UINT uStyle) {
  if (!hDC || !pManager || !pstrText) return;
  if (rc.left >= rc.right || rc.top >= rc.bottom) return;
  const bool bDraw = (uStyle & DT_CALCRECT) == 0;

  RECT rcClip = {0, 0, 0, 0};
  GetClipBox(hDC, &rcClip);
  HRGN hOldRgn = CreateRectRgnIndirect(&rcClip);
  HRGN hRgn = CreateRectRgnIndirect(&rc);
  // The clip is narrowed only when drawing, and restored at the end.
  if (bDraw) ExtSelectClipRgn(hDC, hRgn, RGN_AND);

  HGDIOBJ hOldFont = SelectObject(hDC, pManager->GetDefaultFontInfo()->hFont);
  const int iOldBkMode = SetBkMode(hDC, TRANSPARENT);
  const COLORREF clrOldText = SetTextColor(hDC, ToColorRef(dwTextColor));
  const COLORREF clrOldBk = SetBkColor(hDC, ToColorRef(pManager->GetDefaultSelectedBkColor()));

  // Single-line alignment measures the text once per flag in a large box, then moves rc: a height
  // of 16 in an rc from 0 to 40 gives top 12 and bottom 28.
  if ((uStyle & DT_SINGLELINE) && bDraw) {
    const UINT aligns[] = {DT_VCENTER, DT_CENTER, DT_RIGHT};
    for (UINT align : aligns) {
      if (!(uStyle & align)) continue;
      RECT rcText = {0, 0, 9999, 100};
      int nLinks = 0;
      // The nested call has no link arrays, so it records no links.
      DrawHtmlText(hDC, pManager, rcText, pstrText, dwTextColor, nullptr, nullptr, nLinks, uStyle | DT_CALCRECT);
      const LONG width = rcText.right - rcText.left, height = rcText.bottom - rcText.top;
      if (align == DT_VCENTER) {
        rc.top = rc.top + (rc.bottom - rc.top) / 2 - height / 2;
        rc.bottom = rc.top + height;
      } else if (align == DT_CENTER) {
        rc.left = rc.left + (rc.right - rc.left) / 2 - width / 2;
        rc.right = rc.left + width;
      } else {
        rc.left = rc.right - width;
      }
    }
  }

  CStdString sHoverLink;
  bool bHoverLink = false;
  // Hover is found from the link rectangles of the previous call, which the arrays hold on entry.
  if (prcLinks && sLinks) {
    const POINT ptMouse = pManager->GetMousePos();
    for (int i = 0; !bHoverLink && i < nLinkRects; i++) {
      const RECT& r = prcLinks[i];
      if (ptMouse.x >= r.left && ptMouse.x < r.right && ptMouse.y >= r.top && ptMouse.y < r.bottom) {
        sHoverLink = sLinks[i];
        bHoverLink = true;
      }
    }
  }

  HtmlLayout layout(hDC, pManager, rc, dwTextColor, prcLinks, sLinks, nLinkRects, uStyle);
  layout.Run(pstrText, sHoverLink, bHoverLink);
  nLinkRects = layout.linkCount;

  if (!bDraw) {
    // The measured height reaches the end of the last line or the latest image, whichever is
    // lower; the width is the rightmost x reached, capped at rc.right.
    rc.bottom = std::max(layout.cyMinHeight, layout.y + layout.cyLine);
    rc.right = std::min<LONG>(rc.right, layout.cxMaxWidth);
  }

  SetBkColor(hDC, clrOldBk);
  SetTextColor(hDC, clrOldText);
  SetBkMode(hDC, iOldBkMode);
  SelectObject(hDC, hOldFont);
  if (bDraw) SelectClipRgn(hDC, hOldRgn);
  DeleteObject(hOldRgn);
  DeleteObject(hRgn);
}

}  // namespace SkyvaneLib
