// Icons from the program's resources, image files and bitmaps, and the icon a window shows.
#include <gtest/gtest.h>

#include <vector>

#include "plat/gdi.h"
#include "plat/user.h"
#include "support/Images.h"
#include "support/TempDir.h"
#include "user_fixture.h"

namespace {

using testsupport::PngBytes;
using testsupport::Rgba;

// Registered by the fixture as a group icon holding the 64x64 half-red PNG.
constexpr WORD kIconId = 110;

// 64x64: the left half opaque red, the right half transparent; 0xRRGGBBAA as Rgba takes it.
std::vector<unsigned char> HalfRedPng() {
  // Starts fully transparent. 0xFF0000FF reads as red FF, green 00, blue 00, alpha FF.
  Rgba image(64, 64, 0x00000000);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 32; ++x) image.Set(x, y, 0xFF0000FF);
  return PngBytes(image);
}

// Row-major ARGB pixels at index y * w + x. For example, (3, 2) in a 64-wide icon is index 131.
struct Pixels {
  int w = 0, h = 0;
  std::vector<uint32_t> argb;
  uint32_t At(int x, int y) const { return argb[static_cast<size_t>(y) * w + x]; }
};

// Uses EXPECT, not ASSERT, because gtest's ASSERT macros only work in void functions. On failure
// the result stays 0x0 with no pixels.
Pixels Read(HICON icon) {
  Pixels p;
  EXPECT_TRUE(plat::IconPixels(icon, p.w, p.h, p.argb));
  return p;
}

// Every test sees kIconId. TearDown removes every resource, including those a test adds, so
// nothing carries over to the next test.
class Icons : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    const auto png = HalfRedPng();
    plat::AddResource(nullptr, RT_GROUP_ICON, MAKEINTRESOURCE(kIconId), png.data(), png.size());
  }
  void TearDown() override {
    plat::RemoveAllResources();
    UserTest::TearDown();
  }
};

TEST_F(Icons, ResourceIconsAreScaledToTheSizeAsked) {
  struct Case {
    int cx, cy;
    UINT flags;
    int w, h;
  };
  // A size of 0 without flags keeps the PNG's 64x64. LR_DEFAULTSIZE gives the system's 32x32.
  // 48x24 shows that width and height scale independently.
  const Case cases[] = {
      {32, 32, 0, 32, 32},
      {16, 16, 0, 16, 16},
      {0, 0, 0, 64, 64},               // its own size
      {0, 0, LR_DEFAULTSIZE, 32, 32},  // the system's icon size
      {48, 24, 0, 48, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.cx << "x" << c.cy << " flags " << c.flags);
    HICON icon = static_cast<HICON>(LoadImageA(nullptr, MAKEINTRESOURCE(kIconId), IMAGE_ICON, c.cx, c.cy, c.flags));
    ASSERT_NE(icon, nullptr);
    const Pixels p = Read(icon);
    EXPECT_EQ(p.w, c.w);
    EXPECT_EQ(p.h, c.h);
    // The top-left pixel lies in the red half at every size and the bottom-right one in the
    // transparent half. Rgba's 0xFF0000FF comes back as ARGB 0xFFFF0000.
    EXPECT_EQ(p.At(0, 0), 0xFFFF0000u);            // opaque red, alpha kept
    EXPECT_EQ(p.At(p.w - 1, p.h - 1), 0x00000000u);  // transparent
    EXPECT_TRUE(DestroyIcon(icon));
  }
  HICON icon = LoadIconA(nullptr, MAKEINTRESOURCE(kIconId));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(Read(icon).w, GetSystemMetrics(SM_CXICON));
  EXPECT_TRUE(DestroyIcon(icon));
}

// A shrunk edge between opaque and transparent pixels is half transparent in the opaque colour, never darker.
TEST_F(Icons, ShrinkingWeighsColoursByTheirAlpha) {
  // Columns 0 and 2 are opaque white; columns 1 and 3 are transparent black.
  Rgba checker(4, 4, 0x00000000);  // transparent black beside opaque white, in 2x2 blocks of one column each
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; x += 2) checker.Set(x, y, 0xFFFFFFFF);
  const auto png = PngBytes(checker);
  plat::AddResource(nullptr, RT_ICON, "CHECKER", png.data(), png.size());
  // Registered as "CHECKER" and loaded as "checker", so the lookup ignores case. Each 2x2 block
  // averages two opaque white and two transparent pixels: alpha (255 + 255 + 0 + 0) / 4 rounds to
  // 0x80, and weighting colour by alpha keeps white, where a plain average would give grey
  // 0x80808080.
  HICON icon = static_cast<HICON>(LoadImageA(nullptr, "checker", IMAGE_ICON, 2, 2, 0));
  ASSERT_NE(icon, nullptr);
  const Pixels p = Read(icon);
  for (uint32_t pixel : p.argb) EXPECT_EQ(pixel, 0x80FFFFFFu);
  DestroyIcon(icon);
}

TEST_F(Icons, FromAnImageFileWithAWindowsName) {
  testsupport::TempDir dir("icons");
  dir.Write("ic\xC3\xB4ne.png", HalfRedPng());  // "icône" on disk, in UTF-8
  const std::string name = dir.path() + "/ic\xF4ne.png";  // the same name as the program writes it (CP1252)
  // LoadImageA must turn the CP1252 name into the UTF-8 name on disk to find the file.
  HICON icon = static_cast<HICON>(LoadImageA(nullptr, name.c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(Read(icon).At(0, 0), 0xFFFF0000u);
  DestroyIcon(icon);
}

TEST_F(Icons, FailuresGiveNoIconAndSayWhy) {
  testsupport::TempDir dir("icons");
  const std::string garbageFile = dir.Write("garbage.png", std::string("not a picture"));
  // A four-byte resource that is not an image.
  plat::AddResource(nullptr, RT_GROUP_ICON, MAKEINTRESOURCE(111), "junk", 4);
  struct Case {
    const char* what;
    LPCSTR name;
    UINT type;
    int cx;
    UINT flags;
    DWORD error;
  };
  const Case cases[] = {
      {"no such resource", MAKEINTRESOURCE(999), IMAGE_ICON, 32, 0, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"resource not a picture", MAKEINTRESOURCE(111), IMAGE_ICON, 32, 0, ERROR_INVALID_DATA},
      {"no such file", "/nonexistent/icon.png", IMAGE_ICON, 32, LR_LOADFROMFILE, ERROR_FILE_NOT_FOUND},
      {"file not a picture", garbageFile.c_str(), IMAGE_ICON, 32, LR_LOADFROMFILE, ERROR_INVALID_DATA},
      {"bitmaps are not made here", MAKEINTRESOURCE(kIconId), IMAGE_BITMAP, 32, 0, ERROR_NOT_SUPPORTED},
      {"negative size", MAKEINTRESOURCE(kIconId), IMAGE_ICON, -1, 0, ERROR_INVALID_PARAMETER},
      {"absurd size", MAKEINTRESOURCE(kIconId), IMAGE_ICON, 100000, 0, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    // Cleared first, so an error left by an earlier case cannot make this one pass.
    SetLastError(0);
    // cx serves as both width and height.
    EXPECT_EQ(LoadImageA(nullptr, c.name, c.type, c.cx, c.cx, c.flags), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
}

// A 32-bit colour bitmap's own alpha wins; without alpha the mask cuts the transparent pixels out.
TEST_F(Icons, FromAColourBitmapAndItsMask) {
  const uint32_t withAlpha[4] = {0x80FF0000, 0xFF00FF00, 0x00000000, 0xFF0000FF};
  const uint32_t opaque[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF};
  // A black mask pixel keeps the colour pixel; a white one makes it transparent.
  const uint32_t mask[4] = {0x00000000, 0x00FFFFFF, 0x00000000, 0x00FFFFFF};
  HBITMAP alphaColor = CreateBitmap(2, 2, 1, 32, withAlpha);
  HBITMAP plainColor = CreateBitmap(2, 2, 1, 32, opaque);
  HBITMAP maskBitmap = CreateBitmap(2, 2, 1, 32, mask);
  ICONINFO info{TRUE, 0, 0, maskBitmap, alphaColor};
  HICON a = CreateIconIndirect(&info);
  ASSERT_NE(a, nullptr);
  // With its own alpha, the colour bitmap passes through unchanged, even at pixel 1, whose mask is
  // white.
  EXPECT_EQ(Read(a).argb, (std::vector<uint32_t>{0x80FF0000, 0xFF00FF00, 0x00000000, 0xFF0000FF}));
  info.hbmColor = plainColor;
  HICON m = CreateIconIndirect(&info);
  ASSERT_NE(m, nullptr);
  // Without alpha, pixels 0 and 2 become opaque (alpha FF) and the white-masked pixels 1 and 3
  // become 0.
  EXPECT_EQ(Read(m).argb, (std::vector<uint32_t>{0xFFFF0000, 0x00000000, 0xFF0000FF, 0x00000000}));
  // A mask with no colour bitmap gives no icon.
  info.hbmColor = nullptr;
  EXPECT_EQ(CreateIconIndirect(&info), nullptr);
  EXPECT_EQ(CreateIconIndirect(nullptr), nullptr);

  EXPECT_TRUE(DestroyIcon(a));
  EXPECT_FALSE(DestroyIcon(a));  // a stale handle fails cleanly
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_CURSOR_HANDLE));
  int w, h;
  std::vector<uint32_t> px;
  // A destroyed icon also yields no pixels.
  EXPECT_FALSE(plat::IconPixels(a, w, h, px));
  EXPECT_TRUE(DestroyIcon(m));
  // The bitmaps stay with the test, which deletes them once the icons are gone.
  for (HBITMAP b : {alphaColor, plainColor, maskBitmap}) DeleteObject(b);
}

TEST_F(Icons, AWindowsIconsReachItsDisplayLargestFirst) {
  HWND top = Top(0, 0, 100, 100);
  HWND child = Child(top, 0, 0, 10, 10);
  HICON big = static_cast<HICON>(LoadImageA(nullptr, MAKEINTRESOURCE(kIconId), IMAGE_ICON, 32, 32, 0));
  HICON small = static_cast<HICON>(LoadImageA(nullptr, MAKEINTRESOURCE(kIconId), IMAGE_ICON, 16, 16, 0));
  // WM_SETICON returns the previous icon, 0 here since none was set.
  EXPECT_EQ(SendMessageA(top, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small)), 0);
  EXPECT_EQ(plat::testing::PresentedIconSizes(top), (std::vector<std::pair<int, int>>{{16, 16}}));
  EXPECT_EQ(SendMessageA(top, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big)), 0);
  std::vector<std::vector<uint32_t>> pixels;
  // Pixels are filled in the same order as the sizes, so pixels[0] belongs to the 32x32 icon.
  EXPECT_EQ(plat::testing::PresentedIconSizes(top, &pixels), (std::vector<std::pair<int, int>>{{32, 32}, {16, 16}}));
  ASSERT_EQ(pixels.size(), 2u);
  EXPECT_EQ(pixels[0][0], 0xFFFF0000u);
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(top, WM_GETICON, ICON_BIG, 0)), big);
  // The display keeps its copy: the icon may go once it is set.
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(top, WM_SETICON, ICON_BIG, 0)), big);
  DestroyIcon(big);
  EXPECT_EQ(plat::testing::PresentedIconSizes(top), (std::vector<std::pair<int, int>>{{16, 16}}));
  // A child window has no icon of its own on the display.
  SendMessageA(child, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(small));
  // WM_SETICON reached the child, but nothing is presented for it.
  EXPECT_TRUE(plat::testing::PresentedIconSizes(child).empty());
  DestroyIcon(small);
}

}  // namespace
