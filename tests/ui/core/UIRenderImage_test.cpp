/*
 * Writes PNG and BMP bytes into a SkinFolder, loads them with CRenderEngine::LoadImageA or through
 * a CPaintManagerUI, and checks the pixels. DrawImageString takes a string of quoted keys such as
 * file, dest, corner, hole, xtiled and fade, plus an optional modify string. Rgba colours are
 * given as 0xRRGGBBAA, while Pixels returns premultiplied 0xAARRGGBB words. Once an archive has
 * been set with SetResourceZip, image lookups go only to it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/core/UIControl.h"
#include "ui/core/UIRender.h"
#include "support/HostileFiles.h"
#include "support/Images.h"
#include "support/SkinFolder.h"
#include "support/Surface.h"
#include "support/ZipWriter.h"

using namespace SkyvaneLib;
using namespace testsupport;

namespace {

// The premultiplied BGRA pixels of a loaded image, read back through the engine.
std::vector<uint32_t> Pixels(const TImageInfo* img) {
  // A negative biHeight asks for top-down rows, so px[0] is the top-left pixel. The buffer size is
  // passed in bytes, four per pixel.
  BITMAPINFO bmi = {};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = img->nX;
  bmi.bmiHeader.biHeight = -img->nY;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  std::vector<uint32_t> px(static_cast<size_t>(img->nX) * img->nY);
  EXPECT_NE(CRenderEngine::BitmapToDIImage(nullptr, img->hBitmap, &bmi, static_cast<DWORD>(px.size() * 4),
                                           reinterpret_cast<BYTE*>(px.data())),
            nullptr);
  return px;
}

// pm is the manager DrawImageString and GetImageEx resolve file names through.
class RenderImageTest : public ::testing::Test {
 protected:
  SkinFolder dir;
  CPaintManagerUI pm;
};

// Red at alpha 128 is stored premultiplied as 0x80800000, since 0xFF × 128/255 ≈ 0x80. A mask
// colour turns matching pixels into 0x00000000 and marks the image as having alpha. The mask must
// match including its alpha byte.
TEST_F(RenderImageTest, LoaderPremultipliesAndMasks) {
  Rgba translucent(2, 1, 0xFF000080);  // red at alpha 128
  translucent.Set(1, 0, 0x00FF00FF);
  dir.Write("translucent.png", PngBytes(translucent));
  Rgba magenta(2, 1, 0xFF00FFFF);
  magenta.Set(1, 0, 0x0000FFFF);
  dir.Write("magenta.png", PngBytes(magenta));
  dir.Write("magenta.bmp", BmpBytes(magenta));
  dir.Write("topdown.bmp", TopDownBmp(BmpBytes(magenta)));
  struct Case {
    const char* file;
    DWORD mask;
    bool alpha;
    uint32_t first, second;  // 0xAARRGGBB as stored
  } cases[] = {
      {"translucent.png", 0, true, 0x80800000, 0xFF00FF00},
      {"magenta.png", 0, false, 0xFFFF00FF, 0xFF0000FF},
      {"magenta.png", 0xFFFF00FF, true, 0x00000000, 0xFF0000FF},
      {"magenta.png", 0x00FF00FF, false, 0xFFFF00FF, 0xFF0000FF},  // the mask must carry its alpha byte
      {"magenta.bmp", 0xFFFF00FF, true, 0x00000000, 0xFF0000FF},
      {"topdown.bmp", 0xFFFF00FF, true, 0x00000000, 0xFF0000FF},
  };
  for (const Case& c : cases) {
    TImageInfo* img = CRenderEngine::LoadImageA(c.file, nullptr, c.mask);
    ASSERT_NE(img, nullptr) << c.file;
    EXPECT_EQ(img->alphaChannel, c.alpha) << c.file << " " << std::hex << c.mask;
    auto px = Pixels(img);
    EXPECT_EQ(px[0], c.first) << c.file << " " << std::hex << c.mask;
    EXPECT_EQ(px[1], c.second) << c.file;
    // Images loaded from files carry an empty resource type.
    EXPECT_TRUE(img->sResType.IsEmpty());
    CRenderEngine::FreeImage(img);
  }
}

// Each hostile or unreadable input must give nullptr. DIImageToBitmap likewise refuses an
// oversized image and bytes that are not an image. A valid 3×3 image must still decode and blit to
// its colour.
TEST_F(RenderImageTest, OutsideInputIsBounded) {
  dir.Write("wide.png", PngBytes(Rgba(CRenderEngine::MAX_IMAGE_DIMENSION + 1, 1)));
  dir.Write("garbage.png", std::string("not a picture at all"));
  dir.Write("empty.png", std::string());
  // Formats the engine does not read, among them headers that once cost gigabytes or read past their end.
  dir.Write("huge.tga", std::string("\0\0\x0a\0\0\0\0\0\0\0\0\0\xff\x3f\xff\x3f\x20\0\0", 19));
  dir.Write("grey.pgm", std::string("P5 1 1 255\n\x80"));
  dir.MakeDir("folder.png");  // a folder opens as a stream whose end lies gigabytes away
  for (const char* f : {"wide.png", "garbage.png", "empty.png", "missing.png", "huge.tga", "grey.pgm", "folder.png"})
    EXPECT_EQ(CRenderEngine::LoadImageA(f), nullptr) << f;
  auto wide = PngBytes(Rgba(CRenderEngine::MAX_IMAGE_DIMENSION + 1, 1));
  EXPECT_EQ(CRenderEngine::DIImageToBitmap(wide.data(), static_cast<DWORD>(wide.size())), nullptr);
  std::string junk = "junk";
  EXPECT_EQ(CRenderEngine::DIImageToBitmap(reinterpret_cast<BYTE*>(junk.data()), 4), nullptr);
  auto ok = PngBytes(Rgba(3, 3, 0x112233FF));
  HBITMAP bmp = CRenderEngine::DIImageToBitmap(ok.data(), static_cast<DWORD>(ok.size()));
  ASSERT_NE(bmp, nullptr);
  Surface s(3, 3, 0xFFFFFFFF);
  HDC mem = CreateCompatibleDC(s.dc());
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(s.dc(), 0, 0, 3, 3, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bmp);
  EXPECT_EQ(s.Rgb(1, 1), 0x112233u);
}

// Nothing but an ordinary file of an image's size is read: a FIFO named .png would hold the UI thread for
// ever, and a good picture followed by gigabytes of padding must not load.
TEST_F(RenderImageTest, OnlyOrdinaryFilesOfAnImageSizeAreRead) {
  const auto png = PngBytes(Rgba(2, 2));
  const HostileFiles files(dir, ".png", std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  // Each of the FIFO, zero and huge files must return within the EndsWithin bound and then load as
  // nullptr.
  for (const std::string& path : {files.fifo, files.zero, files.huge}) {
    const std::string name = path.substr(path.rfind('/') + 1);
    ASSERT_TRUE(EndsWithin(60, [&] { CRenderEngine::FreeImage(CRenderEngine::LoadImageA(name.c_str())); })) << name;
    EXPECT_EQ(CRenderEngine::LoadImageA(name.c_str()), nullptr) << name;
  }
}

// A 12×12 image with a 4-pixel red border and a green centre is drawn over 30×30 with 4-pixel
// corners. The corners stay unscaled and the edges and centre stretch. hole='true' skips the
// centre part, so (20,20) stays white.
TEST_F(RenderImageTest, NineGridWithHole) {
  Rgba img(12, 12, 0xFF0000FF);  // red border 4 px
  for (int y = 4; y < 8; y++)
    for (int x = 4; x < 8; x++) img.Set(x, y, 0x00FF00FF);
  dir.Write("grid.png", PngBytes(img));
  Surface s(40, 40, 0xFFFFFFFF);
  RECT rc = {5, 5, 35, 35};
  ASSERT_TRUE(CRenderEngine::DrawImageString(s.dc(), &pm, rc, rc, "file='grid.png' corner='4,4,4,4' hole='true'",
                                             nullptr));
  EXPECT_EQ(s.Rgb(20, 20), 0xFFFFFFu);  // the hole
  EXPECT_EQ(s.Rgb(5, 5), 0xFF0000u);
  EXPECT_EQ(s.Rgb(34, 34), 0xFF0000u);
  EXPECT_EQ(s.Rgb(20, 6), 0xFF0000u);
  EXPECT_EQ(s.Changed(0xFFFFFF).left, 5);
  EXPECT_EQ(s.Changed(0xFFFFFF).right, 35);
  // Without the hole the centre is stretched over the middle.
  ASSERT_TRUE(CRenderEngine::DrawImageString(s.dc(), &pm, rc, rc, "file='grid.png' corner='4,4,4,4'", nullptr));
  EXPECT_EQ(s.Rgb(20, 20), 0x00FF00u);
}

// Corner sizes larger than the 10×10 image must not spill outside rc, even though the paint
// rectangle is the whole surface. A string that draws nothing is skipped.
TEST_F(RenderImageTest, CornersLargerThanThePartStayInside) {
  dir.Write("small.png", PngBytes(Rgba(10, 10, 0x0000FFFF)));
  const char* strings[] = {"file='small.png' corner='20,20,20,20'", "file='small.png' corner='9,0,9,0' xtiled='true'",
                           "file='small.png' corner='0,30,0,1' ytiled='true' xtiled='true'"};
  for (const char* str : strings) {
    Surface s(30, 30, 0xFFFFFFFF);
    RECT rc = {5, 5, 15, 15};
    RECT paint = {0, 0, 30, 30};
    CRenderEngine::DrawImageString(s.dc(), &pm, rc, paint, str, nullptr);
    RECT changed = s.Changed(0xFFFFFF);
    if (changed.right == 0) continue;
    EXPECT_GE(changed.left, 5) << str;
    EXPECT_GE(changed.top, 5) << str;
    EXPECT_LE(changed.right, 15) << str;
    EXPECT_LE(changed.bottom, 15) << str;
  }
}

// The 10-wide tile repeats at x = 0, 10 and 20, and the last copy is cut off at x = 25. Vertically
// the 5-row tile is stretched to the 10 rows of rc.
TEST_F(RenderImageTest, HorizontalTiling) {
  Rgba tile(10, 5, 0x00FF00FF);
  for (int y = 0; y < 5; y++) tile.Set(0, y, 0x0000FFFF);  // first column blue
  dir.Write("tile.png", PngBytes(tile));
  Surface s(30, 12, 0xFFFFFFFF);
  RECT rc = {0, 0, 25, 10};
  ASSERT_TRUE(CRenderEngine::DrawImageString(s.dc(), &pm, rc, rc, "file='tile.png' xtiled='true'", nullptr));
  for (int x : {0, 10, 20}) EXPECT_EQ(s.Rgb(x, 9), 0x0000FFu) << x;
  for (int x : {5, 19, 24}) EXPECT_EQ(s.Rgb(x, 0), 0x00FF00u) << x;
  EXPECT_EQ(s.Rgb(25, 5), 0xFFFFFFu);
  EXPECT_EQ(s.Rgb(5, 10), 0xFFFFFFu);
}

// dest is clipped to rc, so 90..120 paints only 90..100. Both file keys are drawn in order, so the
// transparent left half of b.png shows a.png beneath it. A dest entirely outside rc still returns
// true but paints nothing.
TEST_F(RenderImageTest, ImageStrings) {
  dir.Write("a.png", PngBytes(Rgba(8, 8, 0xFF0000FF)));
  Rgba half(8, 8, 0x0000FFFF);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 4; x++) half.Set(x, y, 0x00000000);  // left half transparent
  dir.Write("b.png", PngBytes(half));
  struct Case {
    const char* image;
    const char* modify;
    bool result;
    RECT changed;
    uint32_t left, right;  // colours at (10,10) and (90,10), or white when not drawn
  } cases[] = {
      {"file='a.png' dest='0,0,16,16'", nullptr, true, {0, 0, 16, 16}, 0xFF0000, 0xFFFFFF},
      {"file='a.png' dest='90,0,120,20'", nullptr, true, {90, 0, 100, 20}, 0xFFFFFF, 0xFF0000},
      {"a.png", nullptr, true, {0, 0, 100, 20}, 0xFF0000, 0xFF0000},
      // No space after the closing quote: only the file key is read, so the fade is not applied.
      {"file='a.png'fade='128'", nullptr, true, {0, 0, 100, 20}, 0xFF0000, 0xFF0000},
      {"file='a.png' file='b.png'", nullptr, true, {0, 0, 100, 20}, 0xFF0000, 0x0000FF},
      {"file='a.png'", "dest='0,0,50,20'", true, {0, 0, 50, 20}, 0xFF0000, 0xFFFFFF},
      {"file='a.png' dest='200,0,300,20'", nullptr, true, {0, 0, 0, 0}, 0xFFFFFF, 0xFFFFFF},
      {"file='missing.png'", nullptr, false, {0, 0, 0, 0}, 0xFFFFFF, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    Surface s(100, 20, 0xFFFFFFFF);
    RECT rc = {0, 0, 100, 20};
    EXPECT_EQ(CRenderEngine::DrawImageString(s.dc(), &pm, rc, rc, c.image, c.modify), c.result) << c.image;
    RECT ch = s.Changed(0xFFFFFF);
    EXPECT_EQ(ch.left, c.changed.left) << c.image;
    EXPECT_EQ(ch.top, c.changed.top) << c.image;
    EXPECT_EQ(ch.right, c.changed.right) << c.image;
    EXPECT_EQ(ch.bottom, c.changed.bottom) << c.image;
    EXPECT_EQ(s.Rgb(10, 10), c.left) << c.image;
    EXPECT_EQ(s.Rgb(90, 10), c.right) << c.image;
  }
  Surface s(10, 10);
  RECT rc = {0, 0, 10, 10};
  // A null manager or a null DC makes DrawImageString return false without drawing.
  EXPECT_FALSE(CRenderEngine::DrawImageString(s.dc(), nullptr, rc, rc, "a.png", nullptr));
  EXPECT_FALSE(CRenderEngine::DrawImageString(nullptr, &pm, rc, rc, "a.png", nullptr));
}

TEST_F(RenderImageTest, ArchiveIsTheOnlySourceOnceSet) {
  dir.Write("loose.png", PngBytes(Rgba(4, 4, 0xFF0000FF)));
  MakeZip(dir.File("skin.zip"), {{"Images/Zipped.PNG", PngBytes(Rgba(5, 5, 0x0000FFFF))}});
  // From here on, loose files are neither found nor added, even by full path. Archive names are
  // matched without regard to case.
  CPaintManagerUI::SetResourceZip("skin.zip");
  EXPECT_EQ(pm.GetImageEx("loose.png"), nullptr);
  EXPECT_EQ(pm.AddImage(dir.File("loose.png").c_str(), nullptr, 0, 1), nullptr);
  const TImageInfo* img = pm.GetImageEx("images/zipped.png");
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->nX, 5);
  Surface s(10, 10);
  RECT rc = {0, 0, 10, 10};
  EXPECT_FALSE(CRenderEngine::DrawImageString(s.dc(), &pm, rc, rc, "file='loose.png'", nullptr));
  EXPECT_TRUE(CRenderEngine::DrawImageString(s.dc(), &pm, rc, rc, "file='IMAGES/zipped.png'", nullptr));
  EXPECT_EQ(s.Rgb(5, 5), 0x0000FFu);
}

// GenerateBitmap paints the control into a bitmap the size of pos, 20×10, so px[199] is its last
// pixel. GenerateBitmap2 copies the {2,2,6,5} part of a DC into a 4×3 bitmap, whose last pixel is
// index 11. A zero-width part gives nullptr.
TEST_F(RenderImageTest, SnapshotsOfAControlAndOfADc) {
  CControlUI ctrl;
  ctrl.SetManager(&pm, nullptr, false);
  ctrl.SetBkColor(0xFF112233);
  RECT pos = {10, 10, 30, 20};
  ctrl.SetPos(pos);
  HBITMAP snap = CRenderEngine::GenerateBitmap(&pm, &ctrl, pos);
  ASSERT_NE(snap, nullptr);
  BITMAP bm = {};
  GetObject(snap, sizeof(bm), &bm);
  EXPECT_EQ(bm.bmWidth, 20);
  EXPECT_EQ(bm.bmHeight, 10);
  TImageInfo info;
  info.hBitmap = snap;
  info.nX = 20;
  info.nY = 10;
  auto px = Pixels(&info);
  EXPECT_EQ(px[0] & 0xFFFFFF, 0x112233u);
  EXPECT_EQ(px[199] & 0xFFFFFF, 0x112233u);
  DeleteObject(snap);

  Surface s(8, 8, 0xFF445566);
  RECT part = {2, 2, 6, 5};
  HBITMAP copy = CRenderEngine::GenerateBitmap2(s.dc(), part);
  ASSERT_NE(copy, nullptr);
  info.hBitmap = copy;
  info.nX = 4;
  info.nY = 3;
  EXPECT_EQ(Pixels(&info)[11] & 0xFFFFFF, 0x445566u);
  DeleteObject(copy);
  RECT none = {2, 2, 2, 5};
  EXPECT_EQ(CRenderEngine::GenerateBitmap2(s.dc(), none), nullptr);
}

// A 4×4 32-bit image needs 64 bytes. A 32-byte buffer is refused, and so is a zero size with no
// buffer. With a null buffer and size 64, the engine returns a new[] array that the caller frees
// with delete[]. Bytes come in blue-green-red order, so owned[0] is 0x03.
TEST_F(RenderImageTest, PixelBuffersAreBoundedByTheirSize) {
  Surface s(4, 4, 0xFF010203);
  HBITMAP bmp = CRenderEngine::GenerateBitmap2(s.dc(), RECT{0, 0, 4, 4});
  ASSERT_NE(bmp, nullptr);
  BITMAPINFO bmi = {};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = 4;
  bmi.bmiHeader.biHeight = 4;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  BYTE small[32];
  EXPECT_EQ(CRenderEngine::BitmapToDIImage(nullptr, bmp, &bmi, sizeof(small), small), nullptr);
  EXPECT_EQ(CRenderEngine::BitmapToDIImage(nullptr, bmp, &bmi, 0, nullptr), nullptr);
  BYTE* owned = CRenderEngine::BitmapToDIImage(nullptr, bmp, &bmi, 64, nullptr);
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(owned[0], 0x03);
  EXPECT_EQ(owned[2], 0x01);
  // Back into a bitmap from the same pixels, and stretched onto a DC.
  bmi.bmiHeader.biSizeImage = 64;
  HBITMAP made = CRenderEngine::MakeBitmap(nullptr, &bmi, owned);
  ASSERT_NE(made, nullptr);
  Surface t(8, 8, 0xFFFFFFFF);
  CRenderEngine::StretchDI(t.dc(), RECT{0, 0, 8, 8}, &bmi, owned, COLORONCOLOR);
  EXPECT_EQ(t.Rgb(7, 7), 0x010203u);
  // StretchDI leaves the target DC's stretch mode as it was, here the same as that of a fresh
  // surface.
  EXPECT_EQ(GetStretchBltMode(t.dc()), GetStretchBltMode(s.dc()));
  delete[] owned;
  DeleteObject(made);
  DeleteObject(bmp);
}

}  // namespace
