/*
 * Tests CxImage end to end: pixel moves under flips and turns, colour adjustments against
 * hand-worked values, the grey state that saturation, shifts and brightness keep or change,
 * copying a bottom-up DIB section and drawing it stretched and clipped, and loading or probing
 * files whose bytes, not names, decide the format. Pictures are read as 0xAARRGGBB values through
 * GetPixel and GetBits, with y = 0 as the top row. File cases are written into a TempDir, drawing
 * goes into a Surface, and FIFOs and endless or huge files come from HostileFiles.
 */
#include <gtest/gtest.h>

#include <vector>

#include "plat/gdi_testing.h"
#include "plat/imagekit.h"
#include "support/HostileFiles.h"
#include "support/Images.h"
#include "support/Surface.h"
#include "support/TempDir.h"

using plat::CxImage;

namespace {

// A 4x2 picture whose pixels are numbered 1..8 row by row.
CxImage Numbered() {
  CxImage img;
  EXPECT_TRUE(img.Create(4, 2));
  // Bits are taken as row-major with width 4, so index i is x = i % 4, y = i / 4; the values have
  // zero alpha, and every expected list below keeps them as they are.
  for (uint32_t i = 0; i < 8; ++i) img.GetBits()[i] = i + 1;
  return img;
}

// Copies exactly width * height values, so the comparisons assume rows with no padding between
// them.
std::vector<uint32_t> Pixels(const CxImage& img) {
  return std::vector<uint32_t>(img.GetBits(), img.GetBits() + img.GetWidth() * img.GetHeight());
}

const uint32_t K = 0xFF000000u;  // the black that fills what a turn uncovers

TEST(ImageKit, TransformsMovePixelsWhereExpected) {
  struct Case {
    const char* what;
    bool (*op)(CxImage&);
    std::vector<uint32_t> expected;
  };
  // The block turns clockwise as seen on screen, so its top row 2 3 becomes 6 2. -90 and 270
  // agree, and 450 acts as 90 and 360 as no turn, so angles are taken modulo 360.
  const Case cases[] = {
      {"flip", [](CxImage& i) { return i.Flip(); }, {5, 6, 7, 8, 1, 2, 3, 4}},
      {"mirror", [](CxImage& i) { return i.Mirror(); }, {4, 3, 2, 1, 8, 7, 6, 5}},
      {"180", [](CxImage& i) { return i.Rotate180(); }, {8, 7, 6, 5, 4, 3, 2, 1}},
      {"turn by 180", [](CxImage& i) { return i.Rotate(180); }, {8, 7, 6, 5, 4, 3, 2, 1}},
      // A quarter turn keeps the size: the middle 2x2 block turns, the side columns are uncovered.
      {"turn by 90", [](CxImage& i) { return i.Rotate(90); }, {K, 6, 2, K, K, 7, 3, K}},
      {"turn by -90", [](CxImage& i) { return i.Rotate(-90); }, {K, 3, 7, K, K, 2, 6, K}},
      {"turn by 270", [](CxImage& i) { return i.Rotate(270); }, {K, 3, 7, K, K, 2, 6, K}},
      {"turn by 450", [](CxImage& i) { return i.Rotate(450); }, {K, 6, 2, K, K, 7, 3, K}},
      {"turn by 360", [](CxImage& i) { return i.Rotate(360); }, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    CxImage img = Numbered();
    ASSERT_TRUE(c.op(img)) << c.what;
    EXPECT_EQ(Pixels(img), c.expected) << c.what;
    // Even a quarter turn keeps a 4 x 2 picture 4 wide instead of swapping its sides.
    EXPECT_EQ(img.GetWidth(), 4) << c.what;
  }
  // A picture never given a size fails each transform instead of succeeding on nothing.
  CxImage empty;
  EXPECT_FALSE(empty.Flip());
  EXPECT_FALSE(empty.Rotate(90));
}

// Brightness adds its value to each channel and clamps: 0xF0 + 100 stops at 0xFF, 0x10 + 100 gives
// 0x74. Contrast scales each channel's distance from 128 by (100 + c) / 100: 0xC0 (192) at 50
// gives 128 + 64 * 1.5 = 224 (0xE0), and -100 sends every channel to 0x80.
TEST(ImageKit, ColourAdjustmentsFollowTheirFormulasAndClamp) {
  struct Case {
    const char* what;
    bool (*op)(CxImage&);
    uint32_t in, out;
  };
  // Grey uses luma weights, so pure red gives 0x4C (0.299 * 255) and alpha 0x80 stays. Saturating
  // by 50 moves each channel 1.5 times its distance from that grey: 0x806040 has grey near 102, so
  // 128 becomes 141 (0x8D). ShiftRGB clamps per channel, with 0x10 + 300 stopping at 0xFF, and
  // leaves alpha alone.
  const Case cases[] = {
      {"grey", [](CxImage& i) { return i.GrayScale(); }, 0x80FF0000u, 0x804C4C4Cu},
      {"brighter", [](CxImage& i) { return i.Light(20, 0); }, 0xFF102030u, 0xFF243444u},
      {"brightness clamps", [](CxImage& i) { return i.Light(100, 0); }, 0xFFF01000u, 0xFFFF7464u},
      {"more contrast", [](CxImage& i) { return i.Light(0, 50); }, 0xFF80C040u, 0xFF80E020u},
      {"no contrast", [](CxImage& i) { return i.Light(0, -100); }, 0xFF00FF37u, 0xFF808080u},
      {"desaturate fully", [](CxImage& i) { return i.Saturate(-100, 1); }, 0xFFFF0000u, 0xFF4C4C4Cu},
      {"saturate", [](CxImage& i) { return i.Saturate(50, 1); }, 0xFF806040u, 0xFF8D5D2Du},
      {"shift red, green, blue", [](CxImage& i) { return i.ShiftRGB(10, -20, 300); }, 0x7F10F010u, 0x7F1ADCFFu},
  };
  for (const Case& c : cases) {
    CxImage img;
    // The third argument fills every pixel with that colour.
    ASSERT_TRUE(img.Create(1, 1, c.in));
    ASSERT_TRUE(c.op(img)) << c.what;
    EXPECT_EQ(img.GetPixel(0, 0), c.out) << c.what << std::hex << " got " << img.GetPixel(0, 0);
  }
}

TEST(ImageKit, AGreyPictureStaysGreyUnderSaturationAndShiftsAndTakesBrightness) {
  CxImage img;
  ASSERT_TRUE(img.Create(2, 1, 0xFF3366CCu));
  EXPECT_FALSE(img.IsGrayScale());
  ASSERT_TRUE(img.GrayScale());
  EXPECT_TRUE(img.IsGrayScale());
  const uint32_t grey = img.GetPixel(0, 0);
  // Once the picture is grey, saturating and shifting channels leave the pixel exactly as it was.
  EXPECT_TRUE(img.Saturate(80));
  EXPECT_TRUE(img.ShiftRGB(40, 0, -40));
  EXPECT_EQ(img.GetPixel(0, 0), grey);
  EXPECT_TRUE(img.IsGrayScale());
  img.Light(16, 0);
  // Adding 0x101010 holds only while no channel clamps; the grey of 0x3366CC is near 98, far below
  // 0xF0.
  EXPECT_EQ(img.GetPixel(0, 0), grey + 0x101010u);
  // Creating again resets the grey state, so a fresh picture does not report grey.
  ASSERT_TRUE(img.Create(1, 1));  // a new picture is not grey
  EXPECT_FALSE(img.IsGrayScale());
}

TEST(ImageKit, CopiesABottomUpBitmapAndDrawsItStretched) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = 2;
  bi.bmiHeader.biHeight = 2;  // bottom-up, as the layers' DIB sections
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bmp, nullptr);
  uint32_t* px = static_cast<uint32_t*>(bits);
  px[0] = 0xFF0000FF;  // bottom-left
  px[1] = 0xFF00FF00;
  px[2] = 0xFFFF0000;  // top-left
  px[3] = 0xFFFFFFFF;
  CxImage img(CXIMAGE_FORMAT_BMP);
  // The pixels must outlive the DeleteObject on the next line, and rows are reversed: the DIB's
  // last row, top-left red, becomes y = 0.
  ASSERT_TRUE(img.CreateFromHBITMAP(bmp));
  DeleteObject(bmp);
  EXPECT_EQ(img.GetPixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(img.GetPixel(0, 1), 0xFF0000FFu);

  testsupport::Surface target(8, 8, 0xFF000000);
  // Stretching 2 x 2 into 4 x 4 at (2, 2) gives each source pixel a 2 x 2 block, so target (5, 2)
  // shows the top-right white. Draw returns 1 here and 0 for an empty picture.
  EXPECT_EQ(img.Draw(target.dc(), 2, 2, 4, 4), 1);
  EXPECT_EQ(target.At(2, 2), 0xFFFF0000u);
  EXPECT_EQ(target.At(5, 2), 0xFFFFFFFFu);
  EXPECT_EQ(target.At(2, 5), 0xFF0000FFu);
  EXPECT_EQ(target.At(5, 5), 0xFF00FF00u);
  EXPECT_EQ(target.At(1, 1), 0xFF000000u);
  const RECT clip{0, 0, 4, 8};
  target.Fill(0xFF000000);
  // The clip's right edge of 4 is exclusive: column 3 is drawn and column 4 stays black.
  img.Draw(target.dc(), 2, 2, 4, 4, &clip);
  EXPECT_EQ(target.At(3, 2), 0xFFFF0000u);
  EXPECT_EQ(target.At(4, 2), 0xFF000000u);  // right of the clip
  EXPECT_EQ(CxImage().Draw(target.dc(), 0, 0), 0);
}

TEST(ImageKit, LoadsAndProbesFilesByTheirBytesAndFailsCleanly) {
  testsupport::TempDir dir;
  testsupport::Rgba picture(3, 2, 0x112233FF);
  picture.Set(2, 1, 0xAABBCCFF);
  const std::string png = dir.Write("photo.png", testsupport::PngBytes(picture));
  const std::string misnamed = dir.Write("really-png.jpg", testsupport::PngBytes(picture));
  const std::string bmp = dir.Write("plain.bmp", testsupport::BmpBytes(picture));
  const std::string junk = dir.Write("junk.png", std::string("\x89PNG\r\n\x1a\n garbage", 17));

  CxImage img;
  ASSERT_TRUE(img.Load(png.c_str(), CXIMAGE_FORMAT_PNG)) << img.GetLastError();
  EXPECT_EQ(img.GetWidth(), 3);
  EXPECT_EQ(img.GetHeight(), 2);
  EXPECT_EQ(img.GetType(), static_cast<uint32_t>(CXIMAGE_FORMAT_PNG));
  EXPECT_EQ(img.GetPixel(0, 0), 0xFF112233u);
  EXPECT_EQ(img.GetPixel(2, 1), 0xFFAABBCCu);
  // The JPG hint is overridden by the PNG bytes, and GetType reports what was actually decoded.
  ASSERT_TRUE(img.Load(misnamed.c_str(), CXIMAGE_FORMAT_JPG));  // the bytes decide, not the name
  EXPECT_EQ(img.GetType(), static_cast<uint32_t>(CXIMAGE_FORMAT_PNG));
  ASSERT_TRUE(img.Load(bmp.c_str()));
  EXPECT_EQ(img.GetPixel(2, 1), 0xFFAABBCCu);
  // This img holds the BMP loaded just before, so these cases also check that a failed load drops
  // the old picture back to width 0 and sets an error text.
  for (const std::string& bad : {junk, dir.File("absent.png")}) {
    EXPECT_FALSE(img.Load(bad.c_str(), CXIMAGE_FORMAT_PNG)) << bad;
    EXPECT_EQ(img.GetWidth(), 0);
    EXPECT_STRNE(img.GetLastError(), "");
  }

  struct Probe {
    std::string path;
    bool ok;
    uint32_t type;
    int w, h;
  };
  // A JPEG header whose frame comes after 196 KiB of metadata segments: the probe reads on past its first read.
  std::string metadata = "\xFF\xD8";
  for (int i = 0; i < 3; i++) metadata += std::string("\xFF\xE1\xFF\xFF", 4) + std::string(65533, 'm');
  metadata += std::string("\xFF\xC0\x00\x0B\x08\x00\xC8\x01\x2C\x01\x01\x11\x00", 13);
  const std::string late = dir.Write("late-frame.jpg", metadata);
  const Probe probes[] = {{png, true, CXIMAGE_FORMAT_PNG, 3, 2},
                          {late, true, CXIMAGE_FORMAT_JPG, 300, 200},
                          {misnamed, true, CXIMAGE_FORMAT_PNG, 3, 2},
                          {bmp, true, CXIMAGE_FORMAT_BMP, 3, 2},
                          {dir.Write("notes.txt", "hello"), false, CXIMAGE_FORMAT_UNKNOWN, 0, 0},
                          {dir.File("absent.png"), false, CXIMAGE_FORMAT_UNKNOWN, 0, 0}};
  for (const Probe& p : probes) {
    // Type, w and h start as values no probe returns, so each case shows that failure writes
    // UNKNOWN, 0 and 0 rather than leaving them untouched.
    uint32_t type = 99;
    int w = -1, h = -1;
    EXPECT_EQ(CxImage::ProbeFile(p.path.c_str(), type, w, h), p.ok) << p.path;
    EXPECT_EQ(type, p.type) << p.path;
    EXPECT_EQ(w, p.w) << p.path;
    EXPECT_EQ(h, p.h) << p.path;
  }
}

// A probe reads a file's start only, and only an ordinary file's: a FIFO named .png would hold the media library's
// worker for ever, a link to /dev/zero never ends, and a huge file's header is enough.
TEST(ImageKit, ProbesTakeOnlyTheStartOfOrdinaryFiles) {
  testsupport::TempDir dir;
  const std::vector<unsigned char> png = testsupport::PngBytes(testsupport::Rgba(5, 4));
  const testsupport::HostileFiles files(dir, ".png", std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  const struct {
    std::string path;
    bool ok;
    int w, h;
  } cases[] = {{files.fifo, false, 0, 0}, {files.zero, false, 0, 0}, {files.huge, true, 5, 4}};
  for (const auto& c : cases) {
    uint32_t type = 0;
    int w = -1, h = -1;
    // The probe runs first under a 60-second limit, so a hang fails the assertion instead of
    // blocking the test; only after that is its result checked by a second call.
    ASSERT_TRUE(testsupport::EndsWithin(60, [&] { CxImage::ProbeFile(c.path.c_str(), type, w, h); })) << c.path;
    EXPECT_EQ(CxImage::ProbeFile(c.path.c_str(), type, w, h), c.ok) << c.path;
    EXPECT_EQ(w, c.w) << c.path;
    EXPECT_EQ(h, c.h) << c.path;
  }
}

TEST(ImageKit, ExtensionsNameTheirFormats) {
  struct Case {
    const char* ext;
    uint32_t type;
  };
  const Case cases[] = {{"bmp", CXIMAGE_FORMAT_BMP}, {"GIF", CXIMAGE_FORMAT_GIF},  {"jpg", CXIMAGE_FORMAT_JPG},
                        {"JPEG", CXIMAGE_FORMAT_JPG}, {".png", CXIMAGE_FORMAT_PNG}, {"tiff", CXIMAGE_FORMAT_UNKNOWN},
                        {"", CXIMAGE_FORMAT_UNKNOWN},  {nullptr, CXIMAGE_FORMAT_UNKNOWN}};
  // Names match without regard to case and with or without a leading dot. tiff, an empty string
  // and null all give UNKNOWN.
  for (const Case& c : cases) EXPECT_EQ(CxImage::GetTypeIdFromName(c.ext), c.type) << (c.ext ? c.ext : "null");
}

}  // namespace
