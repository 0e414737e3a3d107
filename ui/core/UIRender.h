// The render engine every control paints through (images, text, fills), and the scoped clip of one paint.
#pragma once
#include "ui/core/UIManager.h"

namespace SkyvaneLib {

class CRenderClip {
 public:
  CRenderClip();
  ~CRenderClip();
  CRenderClip(const CRenderClip&) = delete;
  CRenderClip& operator=(const CRenderClip&) = delete;

  RECT rcItem;
  HDC hDC;
  HRGN hRgn;
  HRGN hOldRgn;

  static void GenerateClip(HDC hDC, RECT rc, CRenderClip& clip);
  static void GenerateRoundClip(HDC hDC, RECT rc, RECT rcItem, int width, int height, CRenderClip& clip);
  static void UseOldClipBegin(HDC hDC, CRenderClip& clip);
  static void UseOldClipEnd(HDC hDC, CRenderClip& clip);
};

// A resource name or a numeric resource id in the low word of the pointer.
class STRINGorID {
 public:
  STRINGorID(const char* lpString) : m_lpstr(lpString) {}
  STRINGorID(UINT nID) : m_lpstr(MAKEINTRESOURCEA(nID)) {}
  const char* m_lpstr;
};

class CRenderEngine {
 public:
  // Decoded pictures larger than this on either side, or whose pixels would not fit in memory, are refused.
  enum { MAX_IMAGE_DIMENSION = 16384 };
  // Largest image item read from the skin archive.
  enum { MAX_ZIP_IMAGE_SIZE = 64 * 1024 * 1024 };

  static DWORD AdjustColor(DWORD dwColor, short H, short S, short L);
  // The standard HSL model over a colour's three low bytes, the lowest taken as the first channel (the red of a
  // COLORREF): hue in degrees from 0 up to 360, saturation and lightness from 0 to 1; and back (top byte 0).
  static void RgbToHsl(DWORD dwColor, float& h, float& s, float& l);
  static DWORD HslToRgb(float h, float s, float l);
  static TImageInfo* LoadImageA(STRINGorID bitmap, const char* type = nullptr, DWORD mask = 0, int bAbsolute = 0);
  // Frees a record made by LoadImageA together with its bitmap.
  static void FreeImage(TImageInfo* pImage);
  static void DrawImage(HDC hDC, HBITMAP hBitmap, const RECT& rc, const RECT& rcPaint, const RECT& rcBmpPart,
                        const RECT& rcCorners, bool alphaChannel, BYTE uFade = 255, BYTE uAlphaFormat = 1,
                        bool hole = false, bool xtiled = false, bool ytiled = false);
  static bool DrawImageString(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
                              const char* pStrImage, const char* pStrModify = nullptr);
  static void DrawColor(HDC hDC, const RECT& rc, DWORD color, BYTE uFade = 255);
  static void DrawGradient(HDC hDC, const RECT& rc, DWORD dwFirst, DWORD dwSecond, bool bVertical, int nSteps);
  static void DrawLine(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor);
  static void DrawRect(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor);
  // Pen width first, then the width and height of the ellipse that rounds the corners.
  static void DrawRoundRect(HDC hDC, const RECT& rc, int nSize, int width, int height, DWORD dwPenColor);
  static void DrawAlphaDC(HDC hDC, RECT& rc, BYTE uAlpha, HDC hDCSrc);
  static void DrawTextA(HDC hDC, CPaintManagerUI* pManager, RECT& rc, const char* pstrText, DWORD dwTextColor,
                        int iFont, UINT uStyle);
  static void DrawHtmlText(HDC hDC, CPaintManagerUI* pManager, RECT& rc, const char* pstrText, DWORD dwTextColor,
                           RECT* pLinks, CStdString* sLinks, int& nLinkRects, UINT uStyle);
  static void DrawAlphaText(HDC hDC, RECT& rc, BYTE uAlpha, CStdString sText, DWORD dwTextColor, HFONT hFont);
  // Outside text (file names, metadata, web texts) made safe to show through DrawHtmlText: every bracket of the
  // markup is written as its escape, so nothing in it is read as a tag.
  static CStdString EscapeHtmlText(const char* pstrText);
  static int AlphaBitBlt(HDC hDC, int nDestX, int nDestY, int dwWidth, int dwHeight, HDC hSrcDC, int nSrcX,
                         int nSrcY, int wSrc, int hSrc, BLENDFUNCTION ftn);
  static HBITMAP DIImageToBitmap(BYTE* pByte, DWORD dwSize);
  // A buffer allocated here (when none is given) is freed with delete[].
  static BYTE* BitmapToDIImage(HDC hDC, HBITMAP hBitmap, BITMAPINFO* pbmi, DWORD dwSize, BYTE* pBuffer);
  static HBITMAP MakeBitmap(HDC hDC, BITMAPINFO* pbmi, BYTE* pBits);
  static void StretchDI(HDC hDC, const RECT& rc, BITMAPINFO* pbmi, BYTE* pBits, int iMode);
  // A snapshot of a control: its painting of rc in a new 32-bit bottom-up DIB section of rc's size.
  static HBITMAP GenerateBitmap(CPaintManagerUI* pManager, CControlUI* pControl, RECT rc);
  static HBITMAP GenerateBitmap2(HDC hDC, RECT rc);
};

}  // namespace SkyvaneLib
