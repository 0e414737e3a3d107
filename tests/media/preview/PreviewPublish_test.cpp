// Publishing: the bytes the outside readers get in both sections, when they change and when they do not, and
// snapshot files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "media/preview/support/PreviewTestKit.h"
#include "plat/bmp.h"
#include "plat/debughelp.h"
#include "plat/debughelp_testing.h"
#include "plat/imagedecode.h"
#include "support/Images.h"
#include "support/TempDir.h"

using namespace previewtest;

namespace {

class PreviewPublish : public PreviewTest {
 protected:
  static uint32_t U32(const std::vector<unsigned char>& b, size_t at) {
    uint32_t v;
    memcpy(&v, b.data() + at, 4);
    return v;
  }
  static uint16_t U16(const std::vector<unsigned char>& b, size_t at) {
    uint16_t v;
    memcpy(&v, b.data() + at, 2);
    return v;
  }
  // Main slot a bank of one colour, inset a bank of another in the top-left quarter, logo off.
  void TwoBanks(COLORREF main, COLORREF inset) {
    preview_->AddMediaLogo();
    preview_->AddMediaBank(0);
    preview_->SetBackgroundColorBank(main);
    preview_->SetVisibleSmallRect(true);
    preview_->AddMediaBank(1);
    preview_->SetBackgroundColorBank(inset);
  }
};

TEST_F(PreviewPublish, SectionsHold0xFFUntilTheFirstPublication) {
  ASSERT_NE(Open(), nullptr);
  for (const char* name : {CPreviewUI::kSectionWebcam, CPreviewUI::kSectionRtsp}) {
    const std::vector<unsigned char> section = PrivateSections::Read(name);
    ASSERT_EQ(section.size(), CPreviewUI::kSectionSize) << name;
    for (size_t i = 0; i < section.size(); i += 4093) ASSERT_EQ(section[i], 0xFF) << name << " " << i;
    EXPECT_EQ(section.back(), 0xFF);
  }
}

// The studio's own section left open to every user (by an older run, or changed since) is owner-only again once the
// preview opens it: other users' readers cannot map it any more.
TEST_F(PreviewPublish, ASectionFoundOpenToOthersIsMadeOwnerOnly) {
  const std::string posix = PrivateSections::PosixName(CPreviewUI::kSectionWebcam);
  const int made = shm_open(posix.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(made, 0);
  ASSERT_EQ(ftruncate(made, CPreviewUI::kSectionSize), 0);
  ASSERT_EQ(fchmod(made, 0666), 0);
  close(made);
  ASSERT_NE(Open(), nullptr);
  for (const char* name : {CPreviewUI::kSectionWebcam, CPreviewUI::kSectionRtsp}) {
    const int fd = shm_open(PrivateSections::PosixName(name).c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0) << name;
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    close(fd);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
  EXPECT_EQ(PrivateSections::Read(CPreviewUI::kSectionWebcam).size(), CPreviewUI::kSectionSize);
}

TEST_F(PreviewPublish, SolidBanksArePublishedAsBottomUpBgrWithTheHeaderQuirks) {
  ASSERT_NE(Open(), nullptr);
  TwoBanks(RGB(0x11, 0x22, 0x33), RGB(0xA0, 0xB0, 0xC0));
  Ticks(4);
  for (const char* name : {CPreviewUI::kSectionWebcam, CPreviewUI::kSectionRtsp}) {
    const std::vector<unsigned char> s = PrivateSections::Read(name);
    ASSERT_EQ(s.size(), CPreviewUI::kSectionSize);
    EXPECT_EQ(s[0], 'B');
    EXPECT_EQ(s[1], 'M');
    EXPECT_EQ(U32(s, 2), 230454u);
    for (size_t i = 6; i < 14; i++) EXPECT_EQ(s[i], 0) << i;  // the pixel offset field stays 0
    EXPECT_EQ(U32(s, 14), 40u);
    EXPECT_EQ(U32(s, 18), 320u);
    EXPECT_EQ(U32(s, 22), 240u);  // positive: bottom-up
    EXPECT_EQ(U16(s, 26), 1);
    EXPECT_EQ(U16(s, 28), 24);
    EXPECT_EQ(U32(s, 30), 0u);
    EXPECT_EQ(U32(s, 34), 230400u);
    for (size_t i = 38; i < 54; i++) EXPECT_EQ(s[i], 0) << i;
    // The first pixel bytes are the bottom-left pixel, blue first; the inset is in the top rows, at the end.
    EXPECT_EQ(s[54], 0x33);
    EXPECT_EQ(s[55], 0x22);
    EXPECT_EQ(s[56], 0x11);
    const size_t topRow = 54 + 239 * 960;
    EXPECT_EQ(s[topRow + 30], 0xC0);
    EXPECT_EQ(s[topRow + 31], 0xB0);
    EXPECT_EQ(s[topRow + 32], 0xA0);
    EXPECT_EQ(BmpPixel(s, 240, 60), 0x112233u);
    EXPECT_EQ(BmpPixel(s, 80, 60), 0xA0B0C0u);
    EXPECT_EQ(s[54 + 230400], 0xFF);  // the rest of the section as it was
  }
}

TEST_F(PreviewPublish, NothingIsWrittenWhileNotLiveOrWhenThePictureIsTooLarge) {
  ASSERT_NE(Open(), nullptr);
  TwoBanks(RGB(0x11, 0x22, 0x33), RGB(0xA0, 0xB0, 0xC0));
  Ticks(4);
  const std::vector<unsigned char> published = PrivateSections::Read(CPreviewUI::kSectionWebcam);
  preview_->ToggleStreamLive();
  EXPECT_FALSE(preview_->_GetStreamLive());
  preview_->SetBackgroundColorBank(RGB(1, 2, 3));
  Ticks(8);
  EXPECT_EQ(PrivateSections::Read(CPreviewUI::kSectionWebcam), published);
  preview_->ToggleStreamLive();
  preview_->SetWidthOut(1920);
  preview_->SetHeightOut(1080);
  const uint64_t before = preview_->GetPublishedCount();
  Ticks(8);
  EXPECT_EQ(preview_->GetPublishedCount(), before);
  EXPECT_EQ(PrivateSections::Read(CPreviewUI::kSectionWebcam), published);
  // A smaller picture after a larger one leaves the larger one's tail.
  preview_->SetWidthOut(640);
  preview_->SetHeightOut(480);
  Ticks(4);
  preview_->SetWidthOut(320);
  preview_->SetHeightOut(240);
  Ticks(4);
  const std::vector<unsigned char> s = PrivateSections::Read(CPreviewUI::kSectionRtsp);
  EXPECT_EQ(U32(s, 2), 230454u);
  EXPECT_EQ(s[54 + 230400], 0x33);               // blue of the 640 x 480 picture's main bank, row 80
  EXPECT_EQ(s[54 + 640 * 480 * 3 - 1], 0x11);    // red of its top-right pixel
  EXPECT_EQ(s[54 + 640 * 480 * 3], 0xFF);
}

TEST_F(PreviewPublish, ACrashingProcessPublishesNothingMore) {
  ASSERT_NE(Open(), nullptr);
  TwoBanks(RGB(0x11, 0x22, 0x33), RGB(0xA0, 0xB0, 0xC0));
  Ticks(4);
  const std::vector<unsigned char> webcam = PrivateSections::Read(CPreviewUI::kSectionWebcam);
  const std::vector<unsigned char> rtsp = PrivateSections::Read(CPreviewUI::kSectionRtsp);
  ASSERT_EQ(BmpPixel(webcam, 240, 60), 0x112233u);
  const uint64_t before = preview_->GetPublishedCount();
  struct Crashing {
    Crashing() { plat::testing::SetCrashing(true); }
    ~Crashing() { plat::testing::SetCrashing(false); }
  } crashing;
  ASSERT_TRUE(plat::IsCrashing());
  preview_->SetBackgroundColorBank(RGB(1, 2, 3));
  Ticks(8);
  EXPECT_EQ(preview_->GetPublishedCount(), before);
  EXPECT_EQ(PrivateSections::Read(CPreviewUI::kSectionWebcam), webcam);
  EXPECT_EQ(PrivateSections::Read(CPreviewUI::kSectionRtsp), rtsp);
}

// Before the control was ever painted (a page not shown yet) the picture is composed at the output size and
// published all the same; nothing is drawn on the window.
TEST_F(PreviewPublish, AnUnpaintedPreviewPublishesAtTheOutputSize) {
  ASSERT_NE(Open(400, 300, false), nullptr);
  Put(0, TYPE_MEDIA_HARDWARE, 25.0, 0x2080C0, 640, 480);
  Ticks(4);
  EXPECT_EQ(preview_->GetPublishedCount(), 1u);
  const std::vector<unsigned char> s = PrivateSections::Read(CPreviewUI::kSectionWebcam);
  EXPECT_EQ(U32(s, 18), 320u);
  for (const POINT p : {POINT{2, 2}, POINT{160, 120}, POINT{317, 237}})
    EXPECT_EQ(BmpPixel(s, p.x, p.y), 0x2080C0u) << p.x << "," << p.y;
  EXPECT_EQ(Shot().Count({0, 0, 400, 300}, 0x2080C0u), 0);
}

// The first and last of `count` pixels along a line of the published picture that are not black.
struct Extent {
  int first = -1, last = -1;
  int Length() const { return first < 0 ? 0 : last - first + 1; }
};
template <typename PixelAt>
Extent LitExtent(int count, PixelAt pixel) {
  Extent e;
  for (int i = 0; i < count; i++) {
    const uint32_t c = pixel(i);
    if (((c >> 16) & 0xFF) > 40 || ((c >> 8) & 0xFF) > 40 || (c & 0xFF) > 40) {
      if (e.first < 0) e.first = i;
      e.last = i;
    }
  }
  return e;
}

// A 4:3 still image fills the 4:3 output; a 16:9 video is letter-boxed at its own proportions, centred.
TEST_F(PreviewPublish, PicturesKeepTheirProportions) {
  ASSERT_NE(Open(), nullptr);
  preview_->AddMediaLogo();  // off: the picture alone
  testsupport::TempDir files;
  std::string image = files.Write("four-three.png", testsupport::PngBytes(testsupport::Rgba(400, 300, 0x3060C0FF)));
  MediaFiles media;
  std::string video = media.Video("sixteen-nine.avi", false, 320, 180, 25, true);
  const struct {
    int kind;
    std::string* path;
    int w, h;
    double ratio;
  } cases[] = {{TYPE_MEDIA_IMAGE, &image, 400, 300, 4.0 / 3.0}, {TYPE_MEDIA_VIDEO, &video, 0, 0, 16.0 / 9.0}};
  for (const auto& c : cases) {
    ASSERT_TRUE(preview_->ActivateMedia(c.kind, 0, c.path->data(), c.w, c.h)) << *c.path;
    if (c.kind == TYPE_MEDIA_VIDEO) preview_->PlayVideo();
    Ticks(4);
    const std::vector<unsigned char> s = PrivateSections::Read(CPreviewUI::kSectionWebcam);
    Extent across, down;
    for (int at : {60, 120, 180}) {
      const Extent row = LitExtent(320, [&](int x) { return BmpPixel(s, x, at); });
      if (row.Length() > across.Length()) across = row;
    }
    for (int at : {80, 160, 240}) {
      const Extent column = LitExtent(240, [&](int y) { return BmpPixel(s, at, y); });
      if (column.Length() > down.Length()) down = column;
    }
    ASSERT_GT(down.Length(), 0) << *c.path;
    EXPECT_NEAR(static_cast<double>(across.Length()) / down.Length(), c.ratio, 0.03) << *c.path;
    EXPECT_EQ(across.Length(), 320) << *c.path;
    EXPECT_NEAR(down.first, 239 - down.last, 2) << *c.path;  // centred
  }
}

TEST_F(PreviewPublish, OnlyTheFirstPreviewPublishes) {
  ASSERT_NE(Open(), nullptr);
  CPreviewIHM other;  // a second preview alive at the same time would not publish
  EXPECT_FALSE(other._GetStreamLive());
  EXPECT_TRUE(preview_->_GetStreamLive());
}

TEST_F(PreviewPublish, SnapshotsAreNewFilesWithoutTheMarks) {
  ASSERT_NE(Open(), nullptr);
  EXPECT_FALSE(preview_->SnapShot(nullptr));
  preview_->AddMediaLogo();
  preview_->SetWidthOut(160);
  preview_->SetHeightOut(120);
  testsupport::TempDir folder;
  const std::string base = folder.path() + "/";
  folder.Write("1.bmp", "earlier");
  folder.Write("2.bmp", "earlier");
  int counter = 1;
  CStdString file = CPreviewUI::NextSnapshotFile(base.c_str(), counter);
  EXPECT_EQ(std::string(file.GetData()), base + "3.bmp");
  EXPECT_EQ(counter, 4);
  ASSERT_TRUE(preview_->SnapShot(const_cast<char*>(file.GetData())));
  EXPECT_EQ(preview_->GetPublishedCount(), 0u);  // before any live publication
  // An existing file is never replaced.
  std::string earlier = base + "1.bmp";
  EXPECT_FALSE(preview_->SnapShot(earlier.data()));
  EXPECT_EQ(testsupport::ReadFile(earlier), "earlier");

  const std::string bytes = testsupport::ReadFile(file.GetData());
  const std::vector<unsigned char> image(bytes.begin(), bytes.end());
  ASSERT_EQ(image.size(), 54u + 160 * 120 * 3);
  EXPECT_EQ(U32(image, 2), static_cast<uint32_t>(image.size()));
  EXPECT_EQ(U32(image, 10), 54u);  // a file for other programs: the standard pixel offset
  EXPECT_EQ(U32(image, 18), 160u);
  // The bank colour everywhere: no slot number, no frame.
  for (int y = 0; y < 120; y += 3)
    for (int x = 0; x < 160; x += 3) ASSERT_EQ(BmpPixel(image, x, y), 0x780000u) << x << "," << y;
  // The studio's own image decoding reads it back.
  plat::DecodedImage decoded;
  ASSERT_TRUE(plat::DecodeImage(image.data(), image.size(), decoded));
  ASSERT_EQ(decoded.width, 160);
  ASSERT_EQ(decoded.height, 120);
  for (size_t i = 0; i < decoded.bgra.size(); i += 4 * 37)
    ASSERT_EQ(decoded.bgra[i] | decoded.bgra[i + 1] << 8 | decoded.bgra[i + 2] << 16, 0x780000) << i;
}

}  // namespace
