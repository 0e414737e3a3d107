// Publishing: the bytes the outside readers get in both sections, when they change and when they do not, and
// snapshot files.
#include <gtest/gtest.h>

#include <cstring>

#include "media/preview/support/PreviewTestKit.h"
#include "plat/bmp.h"
#include "plat/debughelp.h"
#include "plat/debughelp_testing.h"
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
  EXPECT_EQ(U32(image, 10), 0u);
  EXPECT_EQ(U32(image, 18), 160u);
  // The bank colour everywhere: no slot number, no frame.
  for (int y = 0; y < 120; y += 3)
    for (int x = 0; x < 160; x += 3) ASSERT_EQ(BmpPixel(image, x, y), 0x780000u) << x << "," << y;
}

}  // namespace
