// The overlays: the text box and its lines, the date box, the logo that the operator switches, and still images
// fitted into their slot.
#include <gtest/gtest.h>

#include "media/preview/support/PreviewTestKit.h"
#include "plat/codepage.h"
#include "plat/testing.h"
#include "support/Images.h"
#include "support/TempDir.h"

using namespace previewtest;

namespace {

class PreviewOverlays : public PreviewTest {
 protected:
  void SetUp() override {
    PreviewTest::SetUp();
    // The skin's own pictures: a transparent blank and a solid logo.
    skin_.Write("blank.png", testsupport::PngBytes(testsupport::Rgba(32, 32, 0x00000000)));
    skin_.Write("logo.png", testsupport::PngBytes(testsupport::Rgba(150, 60, 0x10E070FF)));
  }
  int Count(RECT rc, uint32_t rgb) { return Shot().Count(rc, rgb); }
};

TEST_F(PreviewOverlays, LogoIsShownUntilSwitchedOffAndBackOn) {
  ASSERT_NE(Open(), nullptr);
  preview_->AddMediaBank(0);
  Ticks(4);
  EXPECT_EQ(Pixel(395, 295), 0x10E070u);
  EXPECT_EQ(Pixel(250, 240), 0x10E070u);
  EXPECT_EQ(Pixel(249, 239), 0x780000u);
  EXPECT_TRUE(preview_->ActivateMedia(TYPE_MEDIA_LOGO, 0, nullptr, 0, 0));
  Ticks(4);
  EXPECT_EQ(Pixel(395, 295), 0x780000u);
  EXPECT_TRUE(preview_->AddMediaLogo());
  Ticks(4);
  EXPECT_EQ(Pixel(395, 295), 0x10E070u);
}

TEST_F(PreviewOverlays, TextBoxCoversTheLinesUnlessTheLastIsEmpty) {
  ASSERT_NE(Open(), nullptr);
  preview_->AddMediaLogo();  // off: only the text over the bank
  preview_->AddMediaBank(0);
  preview_->SetText(0, "Bonjour");
  preview_->SetText(1, "à tous");
  preview_->SetLigneText(2);
  preview_->SetBackgroundColorText(RGB(0x20, 0x40, 0x80));  // a Windows colour, as the main window hands it
  preview_->SetColorText(RGB(255, 255, 255));
  preview_->SetShowText(true);
  Ticks(4);
  // The box sits at the top-left, 4 pixels in, with its 4-pixel margin.
  EXPECT_EQ(Pixel(1, 1), 0x204080u);
  EXPECT_EQ(Pixel(2, 30), 0x204080u);
  const int box = Count(RECT{0, 0, 200, 100}, 0x204080u);
  EXPECT_GT(box, 2000);
  EXPECT_GT(Count(RECT{0, 0, 200, 100}, 0xFFFFFFu), 50);  // the letters
  // The published picture carries the text too.
  const std::vector<unsigned char> section = PrivateSections::Read(CPreviewUI::kSectionWebcam);
  EXPECT_EQ(BmpPixel(section, 1, 1), 0x204080u);

  // With the last line empty, no box and no text are drawn at all.
  preview_->SetShowText(false);
  preview_->SetText(2, "");
  preview_->SetLigneText(3);
  preview_->SetShowText(true);
  Ticks(4);
  EXPECT_EQ(Count(RECT{0, 0, 200, 100}, 0x204080u), 0);
  EXPECT_EQ(Count(RECT{0, 0, 200, 100}, 0xFFFFFFu), 0);
}

TEST_F(PreviewOverlays, DateBoxIsOpaqueAndRefreshedEvery25Ticks) {
  ASSERT_NE(Open(), nullptr);
  preview_->AddMediaLogo();
  preview_->AddMediaBank(0);
  preview_->SetTypeDate(TYPE_DATE_DD_MM_YYYY);
  preview_->SetTypeTime(TYPE_TIME_24H);
  preview_->SetBackgroundColorDate(RGB(10, 200, 30));
  preview_->SetShowDate(true);
  Ticks(24);
  EXPECT_EQ(preview_->_GetDateTextPointeur()[0], '\0');  // not composed before the 25th tick
  Ticks(1);
  EXPECT_EQ(strlen(preview_->_GetDateTextPointeur()), 19u);  // "dd/mm/yyyy hh:mm:ss"
  Ticks(3);  // shown with the next picture composed, on the output tick
  EXPECT_EQ(Pixel(2, 2), 0x0AC81Eu);
  preview_->SetShowDate(false);
  Ticks(4);
  EXPECT_EQ(Pixel(2, 2), 0x780000u);
  // A size outside the three keeps the font; the three make a new one.
  HFONT font = preview_->_GetFontDateText();
  preview_->SetTypeDateTimeSize(static_cast<EEnumTypeDataTimeSize>(5));
  EXPECT_EQ(preview_->_GetTypeDateTimeSize(), 5);
  EXPECT_EQ(preview_->_GetFontDateText(), font);
  preview_->SetTypeDateTimeSize(TYPE_DATETIME_SIZE_SMALL);
  LOGFONTA lf;
  ASSERT_EQ(GetObjectA(preview_->_GetFontDateText(), sizeof lf, &lf), static_cast<int>(sizeof lf));
  EXPECT_EQ(lf.lfHeight, 12);
}

TEST_F(PreviewOverlays, StillImagesAreFittedAndReloadedWhenReplaced) {
  ASSERT_NE(Open(), nullptr);
  preview_->AddMediaLogo();
  testsupport::TempDir files;
  // A quote in the name cannot stand in an image string; the picture is shown all the same.
  // Names on disk are UTF-8; the program's texts are Windows-1252.
  const std::string diskName = plat::Cp1252ToUtf8("l'été.png");
  files.Write(diskName, testsupport::PngBytes(testsupport::Rgba(400, 300, 0x3060C0FF)));
  const std::string wide = files.path() + "/l'été.png";
  const std::string tall = files.Write("tall.png", testsupport::PngBytes(testsupport::Rgba(300, 400, 0xC06030FF)));
  std::string path = wide;
  ASSERT_TRUE(preview_->ActivateMedia(TYPE_MEDIA_IMAGE, 0, path.data(), 400, 300));
  Ticks(4);
  // 400 x 300 in 400 x 300 fills it (inside the selection frame).
  EXPECT_EQ(Pixel(200, 2), 0x3060C0u);
  EXPECT_EQ(Pixel(200, 297), 0x3060C0u);
  EXPECT_EQ(Pixel(2, 150), 0x3060C0u);
  std::string other = tall;
  ASSERT_TRUE(preview_->ActivateMedia(TYPE_MEDIA_IMAGE, 0, other.data(), 300, 400));
  Ticks(4);
  // 300 x 400 gets (87, 0, 312, 300): its own proportions, pillar-boxed.
  EXPECT_EQ(Pixel(86, 150), 0x000000u);
  EXPECT_EQ(Pixel(87, 150), 0xC06030u);
  EXPECT_EQ(Pixel(311, 150), 0xC06030u);
  EXPECT_EQ(Pixel(312, 150), 0x000000u);
  // The first picture left the cache with its source: a changed file is read afresh.
  EXPECT_EQ(window_.pm.GetImage(PreviewImageName(wide.c_str()).GetData()), nullptr);
  EXPECT_NE(window_.pm.GetImage(tall.c_str()), nullptr);
  files.Write(diskName, testsupport::PngBytes(testsupport::Rgba(400, 300, 0x20A020FF)));
  ASSERT_TRUE(preview_->ActivateMedia(TYPE_MEDIA_IMAGE, 0, path.data(), 400, 300));
  Ticks(4);
  EXPECT_EQ(Pixel(200, 150), 0x20A020u);
  EXPECT_EQ(window_.pm.GetImage(tall.c_str()), nullptr);
}

}  // namespace
