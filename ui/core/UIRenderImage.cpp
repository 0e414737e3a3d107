// Render engine: images (loading and decoding, nine-grid drawing, image strings) and bitmap helpers.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "plat/imagedecode.h"
#include "ui/core/UIControl.h"
#include "ui/core/UIRender.h"
#include "ui/core/UIRenderInternal.h"
#include "ui/core/UIZipItem.h"

namespace SkyvaneLib {

namespace render_internal {

// Finds an export of msimg32.dll by name, or returns nullptr when the library or the export is
// absent. The library is released again before the pointer is returned.
FARPROC LookupMsimg(const char* name) {
  HMODULE hModule = LoadLibraryA("msimg32.dll");
  if (!hModule) return nullptr;
  FARPROC proc = GetProcAddress(hModule, name);
  FreeLibrary(hModule);
  return proc;
}

// Returns the system AlphaBlend when found. Otherwise it returns a captureless lambda, converted
// to the same pointer type, that forwards to the software AlphaBitBlt, so the result is never
// null.
LPALPHABLEND BlendFunction() {
  LPALPHABLEND fn = reinterpret_cast<LPALPHABLEND>(reinterpret_cast<void*>(LookupMsimg("AlphaBlend")));
  if (fn) return fn;
  return [](HDC hDC, int x, int y, int w, int h, HDC hSrc, int sx, int sy, int sw, int sh, BLENDFUNCTION bf) -> BOOL {
    return CRenderEngine::AlphaBitBlt(hDC, x, y, w, h, hSrc, sx, sy, sw, sh, bf);
  };
}

// Makes a 32-bit BI_RGB DIB section of cx by cy, where a negative biHeight puts row 0 at the top.
// Non-positive sizes are refused before any GDI call, and ppBits, when given, receives the pixel
// pointer or nullptr on failure.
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

}  // namespace render_internal

using namespace render_internal;

namespace {

// Writes the overlap of a and b. Rectangles that only touch or do not overlap yield an all-zero
// out and false, which callers use to skip drawing.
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

// Decodes image file bytes to top-down BGRA; refuses pictures whose size is outside the engine's caps.
bool DecodeBgra(const BYTE* data, size_t size, plat::DecodedImage& image) {
  // The header size is checked first, so an oversized picture is refused without decoding its
  // pixels; the decoded size is checked again afterwards.
  if (!data || size == 0) return false;
  int x = 0, y = 0;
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
  // Negative borders become 0. When the pair exceeds limit, both are scaled down in proportion: 30
  // and 20 with limit 40 become 24 and 16, the second taking the remainder so the sum equals limit
  // exactly. The sum is taken in 64 bits so it cannot overflow.
  if (first < 0) first = 0;
  if (second < 0) second = 0;
  if (limit < 0) limit = 0;
  const long long sum = static_cast<long long>(first) + second;
  if (sum <= limit) return;
  first = static_cast<LONG>(static_cast<long long>(first) * limit / sum);
  second = limit - first;
}

// Settings gathered from image strings. rcItem is the destination after any dest key, rcBmpPart is
// the source part (all zero means the whole image), and rcCorner holds the nine-grid borders.
// bAlpha is the blend's AlphaFormat byte, while bFade holds the opacity.
struct ImageState {
  CStdString sImageName;
  CStdString sImageResType;
  RECT rcItem;
  RECT rcBmpPart;
  RECT rcCorner;
  DWORD dwMask;
  BYTE bFade;
  BYTE bAlpha;
  bool bHole;
  bool bTiledX;
  bool bTiledY;
};

// The resource type is passed to the image cache only when one was given. An image not found there
// is added to the manager under the same name and mask.
bool DrawGatheredImage(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
                       const ImageState& st) {
  const char* name = st.sImageName.GetData();
  const TImageInfo* data = nullptr;
  if (!st.sImageResType.IsEmpty())
    data = pManager->GetImageEx(name, st.sImageResType.GetData(), st.dwMask);
  else
    data = pManager->GetImageEx(name, nullptr, st.dwMask);
  if (!data) data = pManager->AddImage(name, nullptr, st.dwMask, 1);
  if (!data || !data->hBitmap) return false;
  RECT rcBmpPart = st.rcBmpPart;
  // An all-zero source means the whole bitmap, and any source is then cut to the bitmap's size:
  // source 0,0,500,500 on a 300-by-200 image becomes 0,0,300,200.
  if (rcBmpPart.left == 0 && rcBmpPart.right == 0 && rcBmpPart.top == 0 && rcBmpPart.bottom == 0) {
    rcBmpPart.right = data->nX;
    rcBmpPart.bottom = data->nY;
  }
  if (rcBmpPart.right > data->nX) rcBmpPart.right = data->nX;
  if (rcBmpPart.bottom > data->nY) rcBmpPart.bottom = data->nY;
  RECT rcTemp;
  // A destination outside the item or the paint area draws nothing and still returns true; false
  // is kept for a missing image.
  if (!Intersect(rcTemp, st.rcItem, rcItem)) return true;
  if (!Intersect(rcTemp, st.rcItem, rcPaint)) return true;
  CRenderEngine::DrawImage(hDC, data->hBitmap, st.rcItem, rcPaint, rcBmpPart, st.rcCorner, data->alphaChannel,
                           st.bFade, st.bAlpha, st.bHole, st.bTiledX, st.bTiledY);
  return true;
}

// Blanks are bytes 1 to 32, so the terminating zero is never skipped as a blank.
inline bool IsKeyBlank(unsigned char c) { return c >= 1 && c <= 32; }

// Reads one image attribute string into the state; images named before a later file, res or restype key of
// the same string are drawn as they stand.
void ReadImageString(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
                     const char* pStr, ImageState& st) {
  // The string is key='value' pairs: each key is a run of printable ASCII, blanks are allowed
  // around '=', values sit in single quotes with no escape, and pairs are separated by a space.
  // Any malformed part ends parsing and keeps what was read so far. An empty value is ignored.
  if (!pStr || !*pStr) return;
  int iDrawn = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pStr);
  for (;;) {
    while (IsKeyBlank(*p)) p++;
    CStdString sKey;
    while (*p != '\0' && *p != '=' && *p >= '!' && *p <= 127) sKey += static_cast<char>(*p++);
    while (IsKeyBlank(*p)) p++;
    if (*p != '=') break;
    p++;
    while (IsKeyBlank(*p)) p++;
    if (*p != '\'') break;
    p++;
    const unsigned char* pValue = p;
    while (*p != '\0' && *p != '\'') p++;
    if (*p != '\'') break;
    CStdString sValue(reinterpret_cast<const char*>(pValue), static_cast<int>(p - pValue));
    p++;
    if (!sValue.IsEmpty()) {
      // A second image key draws the state gathered so far first. For example, file='a.png'
      // dest='0,0,10,10' file='b.png' draws a.png in that box and leaves b.png, with the same box,
      // for the caller's final draw. iDrawn is local, so the first image key of the modify string
      // replaces the name without drawing.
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
        ReadFourInts(sValue, st.rcBmpPart.left, st.rcBmpPart.top, st.rcBmpPart.right, st.rcBmpPart.bottom);
      } else if (sKey == "corner") {
        ReadFourInts(sValue, st.rcCorner.left, st.rcCorner.top, st.rcCorner.right, st.rcCorner.bottom);
      } else if (sKey == "mask") {
        // The mask is hexadecimal with an optional leading '#'. LoadImageA compares it with each
        // stored pixel, blue in the low byte.
        const char* v = sValue.GetData();
        if (*v == '#') v++;
        st.dwMask = static_cast<DWORD>(std::strtoul(v, nullptr, 16));
      } else if (sKey == "fade") {
        // Decimal values are cut to a byte, so 300 becomes 44.
        st.bFade = static_cast<BYTE>(std::strtol(sValue, nullptr, 10));
      } else if (sKey == "hole") {
        // Only the exact text true sets these flags; any other value clears them.
        st.bHole = sValue == "true";
      } else if (sKey == "xtiled") {
        st.bTiledX = sValue == "true";
      } else if (sKey == "ytiled") {
        st.bTiledY = sValue == "true";
      } else if (sKey == "alpha") {
        st.bAlpha = static_cast<BYTE>(std::strtol(sValue, nullptr, 10));
      }
    }
    // A pair must be followed by exactly one space and more text for parsing to continue.
    if (*p != ' ' || p[1] == '\0') break;
    p++;
  }
}

}  // namespace

///////////////////////////////////////////////////////////////////////////////////////////////////////////////////
// Images

TImageInfo* CRenderEngine::LoadImageA(STRINGorID bitmap, const char* type, DWORD mask, int bAbsolute) {
  // With a type, the image comes from the resource DLL by name or id and is copied out before the
  // resource is released. Without a type it must be a name. It is read from the skin archive when
  // one is set, otherwise from the resource path, or as given when bAbsolute is nonzero. Any
  // failed read or decode returns nullptr.
  std::vector<BYTE> data;
  if (type) {
    HINSTANCE hDll = CPaintManagerUI::GetResourceDll();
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
    if (!bitmap.m_lpstr || IS_INTRESOURCE(bitmap.m_lpstr)) return nullptr;
    if (!CPaintManagerUI::GetResourceZip().IsEmpty()) {
      // With an archive set, loose files are never consulted.
      CStdString sZip = CPaintManagerUI::GetResourcePath() + CPaintManagerUI::GetResourceZip();
      if (ReadZipItem(CPaintManagerUI::MakeFilePath(sZip), bitmap.m_lpstr, MAX_ZIP_IMAGE_SIZE, data) != ReadResult::Ok)
        return nullptr;
    } else {
      CStdString sFile = bAbsolute ? CStdString(bitmap.m_lpstr) : CPaintManagerUI::GetResourcePath() + bitmap.m_lpstr;
      if (ReadWholeFile(CPaintManagerUI::MakeFilePath(sFile), plat::kMaxImageFileBytes, data) != ReadResult::Ok)
        return nullptr;
    }
  }

  plat::DecodedImage image;
  const bool decoded = DecodeBgra(data.data(), data.size(), image);
  // The encoded bytes are released before the bitmap is built, so the file and the pixels are not
  // held at the same time.
  std::vector<BYTE>().swap(data);
  if (!decoded) return nullptr;
  const int x = image.width, y = image.height;

  BYTE* pDest = nullptr;
  // The DIB is top-down, the same row order as the decoded pixels, so pixel i sits at the same
  // offset in both.
  HBITMAP hBitmap = CreateDib32(nullptr, x, y, true, &pDest);
  if (!hBitmap || !pDest) {
    if (hBitmap) DeleteObject(hBitmap);
    return nullptr;
  }

  bool bAlphaChannel = false;
  const size_t nPixels = static_cast<size_t>(x) * static_cast<size_t>(y);
  for (size_t i = 0; i < nPixels; i++) {
    const BYTE* s = image.bgra.data() + i * 4;
    BYTE* d = pDest + i * 4;
    const BYTE a = s[3];
    d[3] = a;
    // Pixels with alpha below 255 are premultiplied, so B,G,R 200,100,50 at alpha 128 become
    // 100,50,25. Any such pixel marks the image as having an alpha channel.
    if (a < 255) {
      // Premultiplied, as the blend expects.
      for (int c = 0; c < 3; c++) d[c] = static_cast<BYTE>(static_cast<DWORD>(s[c]) * a / 255);
      bAlphaChannel = true;
    } else {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
    // The mask is compared with the stored pixel as 0xAARRGGBB, alpha included, for example opaque
    // magenta 0xFFFF00FF. A match becomes fully transparent. A mask of 0 matches only pixels that
    // are already all zero and changes nothing.
    const DWORD pixel = static_cast<DWORD>(d[0]) | (static_cast<DWORD>(d[1]) << 8) |
                        (static_cast<DWORD>(d[2]) << 16) | (static_cast<DWORD>(d[3]) << 24);
    if (pixel == mask) {
      d[0] = d[1] = d[2] = d[3] = 0;
      bAlphaChannel = true;
    }
  }

  // The record is heap-allocated and owns hBitmap; FreeImage releases both. dwMask is recorded as
  // 0 even though the mask was applied.
  TImageInfo* data2 = new TImageInfo;
  data2->hBitmap = hBitmap;
  data2->nX = x;
  data2->nY = y;
  data2->alphaChannel = bAlphaChannel;
  data2->dwMask = 0;
  return data2;
}

void CRenderEngine::FreeImage(TImageInfo* pImage) {
  if (!pImage) return;
  if (pImage->hBitmap) DeleteObject(pImage->hBitmap);
  delete pImage;
}

// Draws the rcBmpPart part of hBitmap into rc, limited by rcPaint, either as one copy or as a
// nine-grid whose borders are rcCorners. The stretch mode stays COLORONCOLOR on hDC afterwards.
void CRenderEngine::DrawImage(HDC hDC, HBITMAP hBitmap, const RECT& rc, const RECT& rcPaint, const RECT& rcBmpPart,
                              const RECT& rcCorners, bool alphaChannel, BYTE uFade, BYTE uAlphaFormat, bool hole,
                              bool xtiled, bool ytiled) {
  if (hBitmap == nullptr || hDC == nullptr) return;
  HDC hCloneDC = CreateCompatibleDC(hDC);
  if (!hCloneDC) return;
  HGDIOBJ hOldBitmap = SelectObject(hCloneDC, hBitmap);
  SetStretchBltMode(hDC, COLORONCOLOR);

  // Blending is used for per-pixel alpha or any fade. uFade is the constant alpha, and
  // uAlphaFormat goes straight into the BLENDFUNCTION.
  const bool bBlend = alphaChannel || uFade < 255;
  LPALPHABLEND lpAlphaBlend = bBlend ? BlendFunction() : nullptr;
  BLENDFUNCTION bf = {AC_SRC_OVER, 0, uFade, uAlphaFormat};
  // Every blit goes through piece, which drops any piece with no width or height on either side,
  // such as an edge whose border is 0 or a centre the borders fill completely.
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
  // Fast path: an opaque, unscaled, borderless image is copied only where rc meets rcPaint, with
  // the source shifted by the same offset.
  if (!bBlend && pw == rc.right - rc.left && ph == rc.bottom - rc.top && rcCorners.left == 0 &&
      rcCorners.right == 0 && rcCorners.top == 0 && rcCorners.bottom == 0) {
    if (Intersect(rcTemp, rcPaint, rc)) {
      BitBlt(hDC, rcTemp.left, rcTemp.top, rcTemp.right - rcTemp.left, rcTemp.bottom - rcTemp.top, hCloneDC,
             rcBmpPart.left + rcTemp.left - rc.left, rcBmpPart.top + rcTemp.top - rc.top, SRCCOPY);
    }
  } else {
    LONG l = rcCorners.left, r = rcCorners.right, t = rcCorners.top, b = rcCorners.bottom;
    // Borders are cut to fit both the source part and the destination, so the centre never gets a
    // negative size.
    FitCorners(l, r, std::min(pw, rc.right - rc.left));
    FitCorners(t, b, std::min(ph, rc.bottom - rc.top));
    const RECT& P = rcBmpPart;
    const RECT& D = rc;
    // hole leaves the centre undrawn and keeps only the borders.
    if (!hole) {
      rcDest = {D.left + l, D.top + t, D.right - r, D.bottom - b};
      // Once any of the centre meets rcPaint, the whole centre is drawn; the paint area only
      // decides whether it is drawn.
      if (Intersect(rcTemp, rcPaint, rcDest)) {
        const int w = pw - l - r;
        const int h = ph - t - b;
        const int cw = rcDest.right - rcDest.left;
        const int ch = rcDest.bottom - rcDest.top;
        if (!xtiled && !ytiled) {
          piece(rcDest.left, rcDest.top, cw, ch, P.left + l, P.top + t, w, h);
        } else if (w > 0 && h > 0) {
          if (xtiled && ytiled) {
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
              piece(x, rcDest.top, tw, ch, P.left + l, P.top + t, tw, h);
            }
          } else {
            const int rows = (ch + h - 1) / h;
            for (int i = 0; i < rows; i++) {
              const int y = rcDest.top + i * h;
              const int th = std::min<int>(rcDest.bottom, y + h) - y;
              piece(rcDest.left, y, cw, th, P.left + l, P.top + t, w, th);
            }
          }
        }
      }
    }
    // These are the eight border pieces. Corners are copied at their own size, the top and bottom
    // edges are stretched across the width between the corners, and the left and right edges down
    // the height between them. Each is drawn only where its borders are non-zero and it meets
    // rcPaint.
    struct Part {
      bool on;
      RECT dst;
      int sx, sy, sw, sh;
    };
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
      if (!part.on || !Intersect(rcTemp, rcPaint, part.dst)) continue;
      piece(part.dst.left, part.dst.top, part.dst.right - part.dst.left, part.dst.bottom - part.dst.top, part.sx,
            part.sy, part.sw, part.sh);
    }
  }
  // The bitmap is deselected before the DC is deleted, so the caller's bitmap stays usable.
  SelectObject(hCloneDC, hOldBitmap);
  DeleteDC(hCloneDC);
}

// The image string starts as the name itself, so a bare name with no keys draws as it is. The
// modify string is read second, and its keys override the first string's. The last gathered image
// is drawn here; the result is false only for a missing image.
bool CRenderEngine::DrawImageString(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
                                    const char* pStrImage, const char* pStrModify) {
  if (pManager == nullptr || hDC == nullptr) return false;
  ImageState st;
  st.sImageName = pStrImage ? pStrImage : "";
  st.rcItem = rcItem;
  st.rcBmpPart = {0, 0, 0, 0};
  st.rcCorner = {0, 0, 0, 0};
  st.dwMask = 0;
  st.bFade = 255;
  // 1 is AC_SRC_ALPHA, so per-pixel alpha is used unless an alpha key says otherwise.
  st.bAlpha = 1;
  st.bHole = st.bTiledX = st.bTiledY = false;
  ReadImageString(hDC, pManager, rcItem, rcPaint, pStrImage, st);
  ReadImageString(hDC, pManager, rcItem, rcPaint, pStrModify, st);
  return DrawGatheredImage(hDC, pManager, rcItem, rcPaint, st);
}

// Software blend for when AlphaBlend is absent. The source is stretched into a destination-sized
// DIB, the destination area is copied into a second DIB, the two are mixed per pixel, and the
// result is copied back. Returns 1, or 0 when a DC or DIB cannot be made.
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
    // The weight is source alpha times constant alpha over 255², so alpha 255 with constant 128
    // gives about 0.5. ftn.AlphaFormat is not read, so the source's alpha byte always counts.
    // Results are truncated, and the alpha byte is written as 0.
    double a = static_cast<double>(s[3]) * ftn.SourceConstantAlpha / 255.0 / 255.0;
    if (a < 0) a = 0;
    for (int c = 0; c < 3; c++) d[c] = static_cast<BYTE>(d[c] * (1 - a) + s[c] * a);
    d[3] = 0;
  }
  BitBlt(hDC, nDestX, nDestY, dwWidth, dwHeight, hTempDC, 0, 0, SRCCOPY);
  // The original bitmap goes back into the DC before the DIBs are deleted, since a selected bitmap
  // cannot be deleted.
  SelectObject(hTempDC, hOldTempBmp);
  DeleteObject(hDestDib);
  DeleteObject(hSrcDib);
  DeleteDC(hTempDC);
  return 1;
}

// Decodes image file bytes into a new top-down 32-bit bitmap. The colour bytes are copied and
// every alpha is forced to 255, so transparency is dropped.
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

// Reads a bitmap's rows into pBuffer in pbmi's format. Rows are padded to 4 bytes, so width 10 at
// 24 bits gives a 32-byte stride. A nonzero dwSize too small for all rows refuses the call, while
// dwSize 0 with a caller's buffer skips the check. On failure a buffer allocated here is freed,
// but a caller's buffer never is.
BYTE* CRenderEngine::BitmapToDIImage(HDC hDC, HBITMAP hBitmap, BITMAPINFO* pbmi, DWORD dwSize, BYTE* pBuffer) {
  if (!hBitmap || !pbmi) return nullptr;
  const long long stride = ((static_cast<long long>(pbmi->bmiHeader.biWidth) * pbmi->bmiHeader.biBitCount + 31) / 32) * 4;
  const long long lines = std::llabs(static_cast<long long>(pbmi->bmiHeader.biHeight));
  // Never more rows than the buffer holds.
  if (dwSize != 0 && stride * lines > static_cast<long long>(dwSize)) return nullptr;
  bool bAllocated = false;
  if (!pBuffer) {
    if (dwSize == 0) return nullptr;
    pBuffer = new (std::nothrow) BYTE[dwSize]();
    if (!pBuffer) return nullptr;
    bAllocated = true;
  }
  HDC hTempDC = hDC ? nullptr : CreateCompatibleDC(nullptr);
  HDC hUseDC = hDC ? hDC : hTempDC;
  const int r = hUseDC ? GetDIBits(hUseDC, hBitmap, 0, static_cast<UINT>(lines), pBuffer, pbmi, DIB_RGB_COLORS) : 0;
  if (hTempDC) DeleteDC(hTempDC);
  if (r == 0) {
    if (bAllocated) delete[] pBuffer;
    return nullptr;
  }
  return pBuffer;
}

// Makes a DIB section from pbmi, using a temporary memory DC when hDC is null. When pBits is
// given, it copies in the smaller of biSizeImage and the padded rows' size.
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

// Stretches the whole DIB over rc in iMode, then restores the previous stretch mode. The absolute
// height serves either row order.
void CRenderEngine::StretchDI(HDC hDC, const RECT& rc, BITMAPINFO* pbmi, BYTE* pBits, int iMode) {
  if (!hDC || !pbmi) return;
  const int iOld = SetStretchBltMode(hDC, iMode);
  StretchDIBits(hDC, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, 0, 0, pbmi->bmiHeader.biWidth,
                std::abs(pbmi->bmiHeader.biHeight), pBits, pbmi, DIB_RGB_COLORS, SRCCOPY);
  SetStretchBltMode(hDC, iOld);
}

// The control paints into a bitmap compatible with the manager's paint DC, and GenerateBitmap2
// then copies rc out. The temporary bitmap and DC are released before return.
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
  pControl->DoPaint(hPaintDC, rc);
  HBITMAP hBitmap = GenerateBitmap2(hPaintDC, rc);
  SelectObject(hPaintDC, hOldPaintBitmap);
  DeleteObject(hPaintBitmap);
  DeleteDC(hPaintDC);
  return hBitmap;
}

// Copies rc of hDC into a new bottom-up 32-bit DIB of rc's size. A non-positive size returns
// nullptr.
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

}  // namespace SkyvaneLib
