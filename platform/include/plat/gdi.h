// Drawing: DCs, GDI objects, bitmaps, raster operations, regions and text, with the Windows names and values
// the system calls them by. Narrow text is CP1252.
#pragma once

#include "plat/wintypes.h"

// Stock objects.
#define WHITE_BRUSH 0
// Indices for GetStockObject, which hands out a ready-made brush, pen, font or palette; in the
// Windows convention these are never passed to DeleteObject.
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
// Selecting DC_BRUSH or DC_PEN draws with the colour last set by SetDCBrushColor or SetDCPenColor,
// so changing that colour needs no new object.
#define DC_BRUSH 18
#define DC_PEN 19

// Object types (GetObjectType).
#define OBJ_PEN 1
#define OBJ_BRUSH 2
// OBJ_DC and OBJ_MEMDC both denote DCs, so code that accepts any DC from GetObjectType tests for
// both.
#define OBJ_DC 3
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_MEMDC 10

#define CLR_INVALID 0xFFFFFFFF
#define GDI_ERROR 0xFFFFFFFFL
// The same all-ones value as GDI_ERROR, but in handle form: the cast through LONG_PTR widens -1
// with every bit set, so a failed SelectObject compares equal to it directly.
#define HGDI_ERROR ((HGDIOBJ)(LONG_PTR)-1)

// Background modes, stretch modes, mix modes.
#define TRANSPARENT 1
#define OPAQUE 2
// Modes for SetStretchBltMode; the STRETCH_ names are aliases with the same values, so a mode read
// back may match either spelling.
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE
#define R2_BLACK 1
#define R2_NOT 6
// XOR mixes undo themselves: drawing the same line twice with R2_XORPEN or R2_NOT gives back the
// pixels that were there.
#define R2_XORPEN 7
#define R2_NOTXORPEN 10
#define R2_COPYPEN 13
#define R2_WHITE 16

// Raster operations.
#define SRCCOPY 0x00CC0020
#define SRCPAINT 0x00EE0086
#define SRCAND 0x008800C6
#define SRCINVERT 0x00660046
#define SRCERASE 0x00440328
#define NOTSRCCOPY 0x00330008
#define NOTSRCERASE 0x001100A6
#define MERGECOPY 0x00C000CA
#define MERGEPAINT 0x00BB0226
#define PATCOPY 0x00F00021
#define PATPAINT 0x00FB0A09
#define PATINVERT 0x005A0049
#define DSTINVERT 0x00550009
// Truth tables 0x00 and 0xFF read neither source nor pattern, so PatBlt with BLACKNESS or
// WHITENESS ignores the selected brush.
#define BLACKNESS 0x00000042
#define WHITENESS 0x00FF0062

// Brushes and pens.
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
// A pen style packs fields: style in the low nibble, end cap in bits 8..11, join in bits 12..15,
// type at bit 16; PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT is 0x00010201, and masking with
// PS_STYLE_MASK leaves 1, PS_DASH.
#define PS_STYLE_MASK 0x0000000F
#define PS_ENDCAP_ROUND 0x00000000
#define PS_ENDCAP_SQUARE 0x00000100
#define PS_ENDCAP_FLAT 0x00000200
#define PS_JOIN_ROUND 0x00000000
#define PS_JOIN_MITER 0x00002000
#define PS_COSMETIC 0x00000000
#define PS_GEOMETRIC 0x00010000

// Blending and gradients.
#define AC_SRC_OVER 0x00
#define AC_SRC_ALPHA 0x01
#define GRADIENT_FILL_RECT_H 0x00000000
#define GRADIENT_FILL_RECT_V 0x00000001
#define GRADIENT_FILL_TRIANGLE 0x00000002

// Device capabilities.
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define RASTERCAPS 38
#define SHADEBLENDCAPS 45
#define LOGPIXELSX 88
// Dots per inch of the device, the scale for point sizes: at 96, a 9-point font gets height
// -MulDiv(9, 96, 72) = -12.
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define VREFRESH 116
#define DESKTOPVERTRES 117
#define DESKTOPHORZRES 118
// RC_ bits are tested with & in the GetDeviceCaps(dc, RASTERCAPS) answer, SB_ bits in the
// SHADEBLENDCAPS one.
#define RC_BITBLT 1
#define RC_STRETCHBLT 0x0800
#define RC_DI_BITMAP 0x0080
#define SB_CONST_ALPHA 0x00000001
#define SB_PIXEL_ALPHA 0x00000002

// Bitmaps.
#define BI_RGB 0L
#define BI_BITFIELDS 3L
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1
#ifndef IMAGE_BITMAP
#define IMAGE_BITMAP 0
#endif
#ifndef LR_DEFAULTCOLOR
#define LR_DEFAULTCOLOR 0x00000000
#endif
#ifndef LR_COPYRETURNORG
#define LR_COPYRETURNORG 0x00000004
#endif
#ifndef LR_COPYDELETEORG
#define LR_COPYDELETEORG 0x00000008
#endif
#ifndef LR_CREATEDIBSECTION
#define LR_CREATEDIBSECTION 0x00002000
#endif

// Regions.
#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
// CombineRgn modes: with a as src1 and b as src2, RGN_DIFF leaves a minus b, and RGN_COPY copies a
// without reading b.
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5

// Text.
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
// Horizontal (0, 2, 6), vertical (0, 8, 24) and update (0, 1) values use disjoint bits, so one of
// each can be ORed: TA_CENTER | TA_BASELINE is 30, and masking a read-back with 6 and 24 splits it
// again.
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24
// DT_TOP and DT_LEFT are 0 and so the defaults; one line centred both ways is DT_CENTER |
// DT_VCENTER | DT_SINGLELINE = 0x25.
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_INTERNAL 0x00001000
#define DT_EDITCONTROL 0x00002000
#define DT_PATH_ELLIPSIS 0x00004000
#define DT_END_ELLIPSIS 0x00008000
#define DT_MODIFYSTRING 0x00010000
#define DT_RTLREADING 0x00020000
#define DT_WORD_ELLIPSIS 0x00040000
#define DT_NOFULLWIDTHCHARBREAK 0x00080000
#define DT_HIDEPREFIX 0x00100000
#define DT_PREFIXONLY 0x00200000
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_REGULAR 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define OUT_DEFAULT_PRECIS 0
#define OUT_TT_PRECIS 4
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
// pitchAndFamily packs the pitch in the low two bits and the family in the high nibble:
// VARIABLE_PITCH | FF_SWISS is 0x22.
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_TRUETYPE 0x04

// Layered windows (the attribute call belongs to the window system; it is also reachable by lookup).
#ifndef LWA_COLORKEY
#define LWA_COLORKEY 0x00000001
#define LWA_ALPHA 0x00000002
#endif

// LineDDA calls this for each point it computes between the end points, with that point and the
// caller's LPARAM.
typedef BOOL(CALLBACK* LINEDDAPROC)(int, int, LPARAM);

// DCs and their state.
HDC CreateCompatibleDC(HDC dc);
HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const void* init);
BOOL DeleteDC(HDC dc);
int SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int saved);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
BOOL DeleteObject(HGDIOBJ obj);
int GetObjectA(HGDIOBJ obj, int size, LPVOID out);
#define GetObject GetObjectA
DWORD GetObjectType(HGDIOBJ obj);
HGDIOBJ GetStockObject(int which);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
UINT SetTextAlign(HDC dc, UINT align);
UINT GetTextAlign(HDC dc);
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
int SetROP2(HDC dc, int mode);
int GetROP2(HDC dc);
COLORREF SetDCBrushColor(HDC dc, COLORREF color);
COLORREF SetDCPenColor(HDC dc, COLORREF color);
// In the default mapping, device = logical - window origin + viewport origin: with viewport origin
// (10, 20) and window origin (0, 0), LPtoDP turns (5, 5) into (15, 25). A non-null `old` gets the
// previous origin.
BOOL SetWindowOrgEx(HDC dc, int x, int y, LPPOINT old);
BOOL GetWindowOrgEx(HDC dc, LPPOINT out);
BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT old);
BOOL GetViewportOrgEx(HDC dc, LPPOINT out);
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT old);
BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT old);
BOOL LPtoDP(HDC dc, LPPOINT pts, int count);
BOOL DPtoLP(HDC dc, LPPOINT pts, int count);
int GetDeviceCaps(HDC dc, int index);
// In the Windows meaning, finishes pending drawing; call it before touching a DIB section's pixels
// directly, as MemoryDib's px lets tests do.
BOOL GdiFlush();

// Brushes, pens, colours.
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb);
HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* lp);
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* lb, DWORD styleCount, const DWORD* styles);
COLORREF GetPixel(HDC dc, int x, int y);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
BOOL SetPixelV(HDC dc, int x, int y, COLORREF color);

// Bitmaps. The layer makes none wider or taller than 32768 pixels or of more than 2 GiB of pixels.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
// A negative biHeight makes the section top-down, so with 32-bit pixels row y starts y * width
// pixels into `bits`, which is how MemoryDib::at indexes.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
int GetDIBits(HDC dc, HBITMAP bmp, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage);
int SetDIBits(HDC dc, HBITMAP bmp, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
int StretchDIBits(HDC dc, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
HANDLE CopyImage(HANDLE image, UINT type, int cx, int cy, UINT flags);

// Raster operations.
BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int xSrc, int ySrc, DWORD rop);
BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int xSrc, int ySrc, int wSrc, int hSrc, DWORD rop);
BOOL PatBlt(HDC dc, int x, int y, int w, int h, DWORD rop);
// With constant alpha 128 and no AC_SRC_ALPHA, each channel becomes about src * 128/255 + dst *
// 127/255, an almost even mix.
BOOL AlphaBlend(HDC dst, int x, int y, int w, int h, HDC src, int xSrc, int ySrc, int wSrc, int hSrc,
                BLENDFUNCTION blend);
BOOL TransparentBlt(HDC dst, int x, int y, int w, int h, HDC src, int xSrc, int ySrc, int wSrc, int hSrc,
                    UINT transparent);
BOOL GradientFill(HDC dc, PTRIVERTEX vertices, ULONG nVertices, PVOID mesh, ULONG nMesh, ULONG mode);
// Right and bottom are exclusive in the Windows convention: RECT {0, 0, 10, 5} fills a 10 x 5
// block, columns 0 to 9.
int FillRect(HDC dc, const RECT* rc, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rc, HBRUSH brush);
BOOL InvertRect(HDC dc, const RECT* rc);
BOOL DrawFocusRect(HDC dc, const RECT* rc);
// LineTo draws from the position MoveToEx set and then moves it to (x, y), leaving the end pixel
// undrawn: MoveToEx(0, 0) then LineTo(3, 0) sets x = 0, 1 and 2.
BOOL MoveToEx(HDC dc, int x, int y, LPPOINT old);
BOOL LineTo(HDC dc, int x, int y);
BOOL Polyline(HDC dc, const POINT* pts, int count);
BOOL PolylineTo(HDC dc, const POINT* pts, DWORD count);
BOOL Polygon(HDC dc, const POINT* pts, int count);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int ellipseW, int ellipseH);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
BOOL LineDDA(int x1, int y1, int x2, int y2, LINEDDAPROC proc, LPARAM data);

// Regions.
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rc);
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseW, int ellipseH);
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
HRGN CreatePolygonRgn(const POINT* pts, int count, int fillMode);
// dst must already exist (an empty CreateRectRgn(0, 0, 0, 0) serves) and may be one of the
// sources; free every region with DeleteObject.
int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode);
BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);
int OffsetRgn(HRGN rgn, int dx, int dy);
int GetRgnBox(HRGN rgn, LPRECT out);
BOOL PtInRegion(HRGN rgn, int x, int y);
BOOL RectInRegion(HRGN rgn, const RECT* rc);
BOOL EqualRgn(HRGN a, HRGN b);
BOOL FillRgn(HDC dc, HRGN rgn, HBRUSH brush);
int SelectClipRgn(HDC dc, HRGN rgn);
int ExtSelectClipRgn(HDC dc, HRGN rgn, int mode);
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
int GetClipBox(HDC dc, LPRECT out);
int GetClipRgn(HDC dc, HRGN out);
BOOL PtVisible(HDC dc, int x, int y);
BOOL RectVisible(HDC dc, const RECT* rc);

// Text.
HFONT CreateFontIndirectA(const LOGFONTA* lf);
#define CreateFontIndirect CreateFontIndirectA
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR face);
#define CreateFont CreateFontA
BOOL GetTextMetricsA(HDC dc, LPTEXTMETRICA out);
#define GetTextMetrics GetTextMetricsA
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, LPSIZE out);
#define GetTextExtentPoint32 GetTextExtentPoint32A
#define GetTextExtentPointA GetTextExtentPoint32A
#define GetTextExtentPoint GetTextExtentPoint32A
// fit gets how many characters fit within maxExtent and dx the running widths: glyphs 5, 6 and 7
// wide give dx {5, 11, 18}, and maxExtent 12 gives fit 2.
BOOL GetTextExtentExPointA(HDC dc, LPCSTR text, int count, int maxExtent, LPINT fit, LPINT dx, LPSIZE out);
#define GetTextExtentExPoint GetTextExtentExPointA
// first and last are inclusive, here and in GetCharWidth32A: `out` needs last - first + 1 entries,
// 26 for 'A' (65) to 'Z' (90).
BOOL GetCharABCWidthsA(HDC dc, UINT first, UINT last, LPABC out);
#define GetCharABCWidths GetCharABCWidthsA
BOOL GetCharWidth32A(HDC dc, UINT first, UINT last, LPINT out);
#define GetCharWidth32 GetCharWidth32A
#define GetCharWidthA GetCharWidth32A
#define GetCharWidth GetCharWidth32A
int GetTextFaceA(HDC dc, int count, LPSTR out);
#define GetTextFace GetTextFaceA
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count);
#define TextOut TextOutA
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rc, LPCSTR text, UINT count, const INT* dx);
#define ExtTextOut ExtTextOutA
int DrawTextA(HDC dc, LPCSTR text, int count, LPRECT rc, UINT format);
#define DrawText DrawTextA

// Built-in libraries: LoadLibraryA("msimg32.dll") and GetProcAddress reach AlphaBlend, GradientFill,
// TransparentBlt and SetLayeredWindowAttributes, LoadLibraryA("msftedit.dll") the text services' entry point
// "CreateTextServices" (plat/textserv.h); other names load a shared object by absolute path.
typedef LONG_PTR(CALLBACK* FARPROC)();
HMODULE LoadLibraryA(LPCSTR name);
#define LoadLibrary LoadLibraryA
// Tests can replace the answer for a built-in name or make it null through
// plat::testing::SetBuiltinProc, so callers handle a null result and cast the pointer to the
// function's own type.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// Pair each LoadLibraryA with one FreeLibrary; plat::testing::LoadedModuleCount counts the loads
// still open.
BOOL FreeLibrary(HMODULE module);

// Common controls: registers the built-in tooltip class ("tooltips_class32"; it is also registered when the
// layer loads).
void InitCommonControls();
BOOL InitCommonControlsEx(const void* init);

namespace plat {

// Whether a bitmap of this size (32 bits a pixel) is within what the layer makes, so that a caller can refuse a
// size before it asks for the memory.
bool BitmapSizeFits(int width, int height);

}  // namespace plat
