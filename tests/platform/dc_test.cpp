/*
 * Exercises the platform layer's GDI emulation through its Win32-style calls. It covers DIB
 * sections and what GetObject reports for them, the row order of bottom-up DIBs when drawing,
 * GetDIBits and SetDIBits conversion with row padding, StretchDIBits, saving and restoring DC
 * state with stock objects, and CopyImage scaling. Each test builds its objects, checks either raw
 * pixel memory or the structures returned, and deletes its handles at the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "plat/gdi.h"
#include "plat/gdi_testing.h"
#include "plat/user.h"

namespace {

// Zeroes everything except the size, dimensions, one plane and the bit count, so compression is
// BI_RGB and biSizeImage is 0. A negative height asks for a top-down DIB and a positive one for
// bottom-up.
BITMAPINFO Header(int w, int h, int bpp) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = static_cast<WORD>(bpp);
  return bi;
}

TEST(Dc, DibSectionsAndGetObject) {
  struct Case {
    int height, bpp;
    LONG widthBytes;
  } cases[] = {{-3, 32, 12}, {3, 32, 12}, {3, 24, 12}, {-2, 24, 12}};
  for (const Case& c : cases) {
    // Tags failures with a number unique to each case, e.g. height -3 at 32 bpp gives -268.
    SCOPED_TRACE(c.height * 100 + c.bpp);
    BITMAPINFO bi = Header(3, c.height, c.bpp);
    void* bits = nullptr;
    HBITMAP b = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(b);
    ASSERT_TRUE(bits);
    DIBSECTION ds{};
    // A buffer the size of DIBSECTION gets the whole DIBSECTION and its size back; the
    // BITMAP-sized query below gets only the BITMAP part.
    EXPECT_EQ(GetObjectA(b, sizeof ds, &ds), static_cast<int>(sizeof(DIBSECTION)));
    EXPECT_EQ(ds.dsBm.bmWidth, 3);
    // bmHeight is always positive; only dsBmih.biHeight keeps the sign that tells top-down from
    // bottom-up.
    EXPECT_EQ(ds.dsBm.bmHeight, c.height < 0 ? -c.height : c.height);
    EXPECT_EQ(ds.dsBm.bmWidthBytes, c.widthBytes);
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    EXPECT_EQ(ds.dsBmih.biHeight, c.height);
    BITMAP bm{};
    EXPECT_EQ(GetObjectA(b, sizeof bm, &bm), static_cast<int>(sizeof(BITMAP)));
    EXPECT_EQ(GetObjectType(b), static_cast<DWORD>(OBJ_BITMAP));
    DeleteObject(b);
    // Once deleted, the handle resolves to no object, so its type reads 0.
    EXPECT_EQ(GetObjectType(b), 0u);
  }
  BITMAPINFO bad = Header(4, 4, 8);
  // The sentinel shows that the failing call still writes the out pointer, clearing it to nullptr.
  void* bits = reinterpret_cast<void*>(1);
  EXPECT_FALSE(CreateDIBSection(nullptr, &bad, DIB_RGB_COLORS, &bits, nullptr, 0));
  EXPECT_EQ(bits, nullptr);
}

TEST(Dc, BottomUpOrientationOfDrawing) {
  // Drawing at the top row of a bottom-up DIB lands in the last row in memory.
  BITMAPINFO bi = Header(2, 2, 32);
  // A positive height makes the DIB bottom-up, and its fresh bits start at 0.
  void* bits = nullptr;
  HBITMAP b = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, b);
  RECT top{0, 0, 2, 1};
  FillRect(dc, &top, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  const auto* px = static_cast<const uint32_t*>(bits);
  EXPECT_EQ(px[0], 0u);
  // Index 2 is the first pixel of memory row 1 (2 pixels per row); the white brush sets all four
  // bytes, alpha included, while px[0] keeps its zero.
  EXPECT_EQ(px[2], 0xFFFFFFFFu);
  DeleteDC(dc);
  DeleteObject(b);
}

TEST(Dc, GetDIBitsBottomUp24BitRowPadding) {
  // A 3x2 top-down 32-bit bitmap read back as bottom-up 24-bit rows padded to 12 bytes.
  BITMAPINFO bi = Header(3, -2, 32);
  void* bits = nullptr;
  HBITMAP b = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* px = static_cast<uint32_t*>(bits);
  // Pixels are 0xAARRGGBB, and because the header is top-down, src[0..2] is the top row.
  const uint32_t src[6] = {0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C, 0xFF0D0E0F, 0xFF101112};
  std::memcpy(px, src, sizeof src);

  // Height and bit count 0 with null bits only asks for the header; the reply reports height 2 as
  // positive even though the bitmap is top-down.
  BITMAPINFO q = Header(3, 0, 0);
  ASSERT_TRUE(GetDIBits(nullptr, b, 0, 0, nullptr, &q, DIB_RGB_COLORS));  // header query
  EXPECT_EQ(q.bmiHeader.biWidth, 3);
  EXPECT_EQ(q.bmiHeader.biHeight, 2);
  EXPECT_EQ(q.bmiHeader.biBitCount, 32);

  BITMAPINFO want = Header(3, 2, 24);
  // Two padded 12-byte rows make 24 bytes, and the 0xEE guard bytes show any write past them.
  std::vector<uint8_t> out(24 + 8, 0xEE);  // 8 guard bytes
  ASSERT_EQ(GetDIBits(nullptr, b, 0, 2, out.data(), &want, DIB_RGB_COLORS), 2);
  // Each 24-bit pixel is stored blue, green, red with alpha dropped (0xFF0A0B0C becomes 0C 0B 0A),
  // followed by 3 zero padding bytes per row; src[3..5] comes first because the requested header
  // is bottom-up.
  const std::vector<uint8_t> expect = {
      0x0C, 0x0B, 0x0A, 0x0F, 0x0E, 0x0D, 0x12, 0x11, 0x10, 0, 0, 0,  // bottom row first
      0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0x09, 0x08, 0x07, 0, 0, 0,
      0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(out, expect);
  // GetDIBits writes the image size it produced back into the caller's header.
  EXPECT_EQ(want.bmiHeader.biSizeImage, 24u);

  // A header that says the buffer holds one row gets one row, however many lines are asked for.
  BITMAPINFO small = Header(3, -2, 32);
  // 12 bytes hold one 32-bit row of 3 pixels; one[0] is the blue byte of src[0], since this
  // top-down header starts with the top row.
  small.bmiHeader.biSizeImage = 12;
  std::vector<uint8_t> one(12 + 4, 0xEE);
  EXPECT_EQ(GetDIBits(nullptr, b, 0, 2, one.data(), &small, DIB_RGB_COLORS), 1);
  EXPECT_EQ(one[12], 0xEE);
  EXPECT_EQ(one[0], 0x03);

  // Round trip through SetDIBits.
  HBITMAP c = CreateCompatibleBitmap(nullptr, 3, 2);
  // Returns the 2 scan lines it read from the bottom-up 24-bit buffer.
  EXPECT_EQ(SetDIBits(nullptr, c, 0, 2, out.data(), &want, DIB_RGB_COLORS), 2);
  BITMAPINFO back = Header(3, -2, 32);
  uint32_t again[6] = {};
  GetDIBits(nullptr, c, 0, 2, again, &back, DIB_RGB_COLORS);
  // Only the low 24 bits are compared, because the 24-bit round trip carries no alpha.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(again[i] & 0xFFFFFF, src[i] & 0xFFFFFF) << i;
  DeleteObject(b);
  DeleteObject(c);
}

TEST(Dc, StretchDIBitsReadsBottomUpSources) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP t = CreateCompatibleBitmap(dc, 4, 4);
  SelectObject(dc, t);
  // A bottom-up 2x2 DIB: memory row 0 is the bottom row.
  const uint32_t dib[4] = {0xFF0000FF, 0xFF0000FF, 0xFFFF0000, 0xFFFF0000};
  BITMAPINFO bi = Header(2, 2, 32);
  SetStretchBltMode(dc, COLORONCOLOR);
  // Stretching 2x2 onto 4x4 returns 2 scan lines; device row 0 is the top, so (0,0) reads red and
  // (3,3) reads blue.
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 4, 0, 0, 2, 2, dib, &bi, DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 3, 3), RGB(0, 0, 255));
  // A negative destination width draws nothing here and returns 0.
  EXPECT_EQ(StretchDIBits(dc, 0, 0, -4, 4, 0, 0, 2, 2, dib, &bi, DIB_RGB_COLORS, SRCCOPY), 0);
  DeleteDC(dc);
  DeleteObject(t);
}

TEST(Dc, StateSaveRestoreAndStockObjects) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_TRUE(dc);
  EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_MEMDC));
  SetTextColor(dc, RGB(1, 2, 3));
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ font = GetStockObject(DEFAULT_GUI_FONT);
  ASSERT_TRUE(font);
  SelectObject(dc, font);
  const int level = SaveDC(dc);
  // The first save on a fresh DC is level 1; the second SaveDC below makes level 2.
  EXPECT_EQ(level, 1);
  SetTextColor(dc, RGB(9, 9, 9));
  SetBkMode(dc, OPAQUE);
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  SaveDC(dc);
  SetTextColor(dc, RGB(7, 7, 7));
  // -1 restores the latest save (level 2), and restoring level 1 then pops back to the first
  // state, leaving nothing saved for the RestoreDC below.
  EXPECT_TRUE(RestoreDC(dc, -1));
  EXPECT_EQ(GetTextColor(dc), RGB(9, 9, 9));
  EXPECT_TRUE(RestoreDC(dc, level));
  EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
  EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font);
  EXPECT_FALSE(RestoreDC(dc, 1));  // nothing saved any more
  // Stock objects survive DeleteObject.
  EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), static_cast<DWORD>(OBJ_BRUSH));
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
  // SetStretchBltMode returns the previous mode, and a fresh DC starts at BLACKONWHITE.
  EXPECT_EQ(SetStretchBltMode(dc, HALFTONE), BLACKONWHITE);
  EXPECT_EQ(GetStretchBltMode(dc), HALFTONE);
  EXPECT_TRUE(DeleteDC(dc));
  // A second DeleteDC fails, and calls on the dead handle return CLR_INVALID.
  EXPECT_FALSE(DeleteDC(dc));
  EXPECT_EQ(SetTextColor(dc, 0), CLR_INVALID);
}

TEST(Dc, CopyImageScalesAndKeepsTheOriginal) {
  HBITMAP b = CreateCompatibleBitmap(nullptr, 2, 2);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, b);
  RECT all{0, 0, 2, 2};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  DeleteDC(dc);
  HBITMAP c = static_cast<HBITMAP>(CopyImage(b, IMAGE_BITMAP, 6, 4, LR_CREATEDIBSECTION));
  ASSERT_TRUE(c);
  DIBSECTION ds{};
  ASSERT_EQ(GetObjectA(c, sizeof ds, &ds), static_cast<int>(sizeof ds));
  EXPECT_EQ(ds.dsBm.bmWidth, 6);
  EXPECT_EQ(ds.dsBm.bmHeight, 4);
  // The 6x4 copy holds 24 pixels, so index 23 is the last one; scaling a white source keeps it
  // white.
  EXPECT_EQ(static_cast<uint32_t*>(ds.dsBm.bmBits)[23], 0xFFFFFFFFu);
  EXPECT_EQ(GetObjectType(b), static_cast<DWORD>(OBJ_BITMAP));
  DeleteObject(c);
  DeleteObject(b);
}

TEST(Dc, BuiltinLookupsCanBeNulled) {
  HMODULE msimg = LoadLibraryA("msimg32.dll");
  ASSERT_TRUE(msimg);
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(msimg, "AlphaBlend")), reinterpret_cast<void*>(&AlphaBlend));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(msimg, "GradientFill")), reinterpret_cast<void*>(&GradientFill));
  plat::testing::SetBuiltinProc("AlphaBlend", nullptr);
  EXPECT_EQ(GetProcAddress(msimg, "AlphaBlend"), nullptr);
  EXPECT_TRUE(GetProcAddress(msimg, "GradientFill"));
  plat::testing::ResetBuiltinProcs();
  EXPECT_TRUE(GetProcAddress(msimg, "AlphaBlend"));
  EXPECT_EQ(GetProcAddress(msimg, "NoSuchFunction"), nullptr);
  EXPECT_TRUE(FreeLibrary(msimg));
  EXPECT_EQ(GetProcAddress(msimg, "AlphaBlend"), nullptr);
  HMODULE user = LoadLibraryA("user32.dll");
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(user, "SetLayeredWindowAttributes")),
            reinterpret_cast<void*>(&SetLayeredWindowAttributes));
  plat::testing::SetBuiltinProc("SetLayeredWindowAttributes", nullptr);
  EXPECT_EQ(GetProcAddress(user, "SetLayeredWindowAttributes"), nullptr);
  plat::testing::ResetBuiltinProcs();
  FreeLibrary(user);
  EXPECT_FALSE(LoadLibraryA("relative/lib.so"));  // never searched for
}

}  // namespace
