// The composition cycle: when slots take frames and when the picture is published, where a slot's picture goes,
// what the marks and the inset do, and that the control is what the builder makes for "Preview".
#include <gtest/gtest.h>

#include "media/preview/support/PreviewTestKit.h"
#include "plat/testing.h"

using namespace previewtest;

namespace {

class PreviewCompose : public PreviewTest {};

// Each channel within 2 of the expected one (stretching may round).
bool Near(uint32_t got, uint32_t want) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int a = (got >> shift) & 0xFF, b = (want >> shift) & 0xFF;
    if (a - b > 2 || b - a > 2) return false;
  }
  return true;
}

TEST_F(PreviewCompose, TheBuilderMakesThePreviewControl) {
  ASSERT_NE(Open(), nullptr);
  EXPECT_STREQ(preview_->GetClass(), "PreviewUI");
  EXPECT_EQ(preview_->GetInterface("Preview"), preview_);
  EXPECT_EQ(preview_->GetInterface("Control"), preview_);
  EXPECT_EQ(preview_->GetInterface("IContainer"), nullptr);
  EXPECT_EQ(preview_->GetControlFlags(), static_cast<UINT>(UIFLAG_SETCURSOR));
  preview_->SetEnabled(false);
  EXPECT_EQ(preview_->GetControlFlags(), 0u);
  EXPECT_FALSE(preview_->Activate());
}

TEST_F(PreviewCompose, TheFirstPaintGrabsAndPublishesNothing) {
  ASSERT_NE(Open(400, 300, false), nullptr);
  FakeSource* source = Put(0, TYPE_MEDIA_HARDWARE, 25.0, 0x2080C0);
  Paint();
  EXPECT_EQ(source->grabs, 0);
  EXPECT_EQ(preview_->GetPublishedCount(), 0u);
  const std::vector<unsigned char> section = PrivateSections::Read(CPreviewUI::kSectionWebcam);
  ASSERT_EQ(section.size(), CPreviewUI::kSectionSize);
  EXPECT_EQ(section[0], 0xFF);
  // The timer's ticks grab and publish.
  Ticks(4);
  EXPECT_EQ(source->grabs, 1);
  EXPECT_EQ(preview_->GetPublishedCount(), 1u);
}

TEST_F(PreviewCompose, SlotsAndOutputFollowTheirTickRates) {
  ASSERT_NE(Open(160, 120), nullptr);
  const struct {
    double sourceRate;
    int ticks, grabs;
  } sources[] = {{30.0, 100, 25}, {25.0, 100, 25}, {0.5, 200, 1}, {0.0, 100, 0}, {10.0, 100, 10},
                 // A source faster than the output gives only the frames that are composed.
                 {60.0, 100, 25}};
  for (const auto& s : sources) {
    FakeSource* source = Put(0, TYPE_MEDIA_HARDWARE, s.sourceRate, 0x102030, 64, 48);
    Ticks(s.ticks);
    EXPECT_EQ(source->grabs, s.grabs) << s.sourceRate;
  }
  const struct {
    double outputRate;
    unsigned published;
  } outputs[] = {{25.0, 25}, {60.0, 50}, {1.0, 1}, {30.0, 25}};
  for (const auto& o : outputs) {
    preview_->SetFrameRateOut(o.outputRate);
    const uint64_t before = preview_->GetPublishedCount();
    Ticks(100);
    EXPECT_EQ(preview_->GetPublishedCount() - before, o.published) << o.outputRate;
  }
}

TEST_F(PreviewCompose, SourcePicturesArePlacedByTheirShape) {
  ASSERT_NE(Open(), nullptr);
  const struct {
    int w, h;
    RECT place;
  } cases[] = {{1280, 720, {0, 37, 400, 262}}, {480, 640, {87, 0, 312, 300}}};
  for (const auto& c : cases) {
    Put(0, TYPE_MEDIA_HARDWARE, 25.0, 0x30A050, c.w, c.h);
    Ticks(4);
    const int midX = (c.place.left + c.place.right) / 2, midY = (c.place.top + c.place.bottom) / 2;
    EXPECT_EQ(Pixel(midX, c.place.top + 3), 0x30A050u) << c.w;
    EXPECT_EQ(Pixel(midX, c.place.bottom - 3), 0x30A050u) << c.w;
    EXPECT_EQ(Pixel(c.place.left + 3, midY), 0x30A050u) << c.w;
    if (c.place.top > 0) {
      EXPECT_EQ(Pixel(midX, c.place.top - 1), 0x000000u) << c.w;
    }
    if (c.place.left > 0) {
      EXPECT_EQ(Pixel(c.place.left - 1, midY), 0x000000u) << c.w;
    }
  }
}

TEST_F(PreviewCompose, MarksAreShownButNeverPublished) {
  ASSERT_NE(Open(), nullptr);
  Ticks(4);
  // No source: the bank colour of slot 0 (red 120) with the slot number and the selection frame on screen.
  EXPECT_EQ(Pixel(0, 0), 0xFFFF64u);  // the frame pen, 0x64FFFF as a Windows colour
  EXPECT_EQ(Pixel(100, 100), 0x780000u);
  const RECT middle = {180, 130, 220, 170};
  EXPECT_GT(40 * 40 - Shot().Count(middle, 0x780000u), 20);  // the "1"
  const std::vector<unsigned char> section = PrivateSections::Read(CPreviewUI::kSectionWebcam);
  for (int y = 0; y < 240; y += 7)
    for (int x = 0; x < 320; x += 7) ASSERT_EQ(BmpPixel(section, x, y), 0x780000u) << x << "," << y;
}

TEST_F(PreviewCompose, InsetIsSelectedOnceDraggedAndKeptInside) {
  ASSERT_NE(Open(), nullptr);
  Put(0, TYPE_MEDIA_HARDWARE, 25.0, 0x204060);
  preview_->SetVisibleSmallRect(true);
  EXPECT_TRUE(preview_->_GetSelectSmallBase());
  FakeSource* inset = Put(1, TYPE_MEDIA_HARDWARE, 0.5, 0xC08040, 400, 300);
  preview_->_SetSelectSmallBase(false);
  Ticks(200);
  EXPECT_EQ(inset->grabs, 1);
  EXPECT_EQ(Pixel(100, 75), 0xC08040u);  // the inset covers the top-left quarter
  EXPECT_EQ(Pixel(300, 75), 0x204060u);
  preview_->SetGray(true);  // on the main slot's layer
  preview_->_SetSelectSmallBase(true);
  preview_->SetRed(50);
  preview_->_SetSelectSmallBase(false);

  const size_t seen = window_.notifications.size();
  auto press = [&](int x, int y) {
    plat::testing::InjectButton(0, true, x, y);
    plat::testing::PumpPending();
  };
  auto moveTo = [&](int x, int y) {
    plat::testing::InjectMouseMove(x, y);
    plat::testing::PumpPending();
  };
  auto release = [&](int x, int y) {
    plat::testing::InjectButton(0, false, x, y);
    plat::testing::PumpPending();
    plat::testing::AdvanceClock(1000);
  };
  press(100, 75);
  moveTo(399, 75);  // offset -299: held back to the right half
  Ticks(3);
  EXPECT_EQ(inset->grabs, 4);  // every composition grabs the inset while it is dragged
  release(399, 75);
  Ticks(3);
  EXPECT_EQ(inset->grabs, 4);
  // The new inset layer at its new place kept its adjustment: red moved by 50.
  EXPECT_TRUE(Near(Pixel(300, 75), 0xF28040u)) << std::hex << Pixel(300, 75);
  EXPECT_TRUE(Near(Pixel(100, 75), 0x3A3A3Au)) << std::hex << Pixel(100, 75);  // the grey main picture again
  EXPECT_EQ(preview_->GetRed(), 50);
  press(300, 75);
  release(300, 75);
  std::vector<std::string> types;
  for (size_t i = seen; i < window_.notifications.size(); i++)
    if (window_.notifications[i].sType.Find("_pre") >= 0) types.push_back(window_.notifications[i].sType.GetData());
  EXPECT_EQ(types, (std::vector<std::string>{"click_s_pre"}));
  // A press outside the inset selects the main picture again.
  press(100, 250);
  release(100, 250);
  EXPECT_FALSE(preview_->_GetSelectSmallBase());
  EXPECT_EQ(window_.notifications.back().sType, "click_pre");
}

TEST_F(PreviewCompose, AHiddenControlStillPublishes) {
  ASSERT_NE(Open(), nullptr);
  Put(0, TYPE_MEDIA_HARDWARE, 25.0, 0x408020);
  Ticks(4);
  EXPECT_EQ(Pixel(200, 150), 0x408020u);
  preview_->SetVisible(false);
  static_cast<FakeSource*>(preview_->GetCaptureVideo(TYPE_MEDIA_HARDWARE))->SetColour(0x0000FF);
  const uint64_t before = preview_->GetPublishedCount();
  Ticks(8);
  EXPECT_EQ(preview_->GetPublishedCount(), before + 2);
  EXPECT_EQ(BmpPixel(PrivateSections::Read(CPreviewUI::kSectionRtsp), 160, 120), 0x0000FFu);
}

TEST_F(PreviewCompose, ABadOrFailingSourceGivesNoPicture) {
  testsupport::TraceCapture trace;
  ASSERT_NE(Open(), nullptr);
  FakeSource* lying = Put(0, TYPE_MEDIA_HARDWARE, 25.0, 0x00FF00, 64, 48);
  lying->header_.biHeight = 4800;  // rows the image does not hold
  EXPECT_EQ(preview_->GetTypeCaptureArray(), 1);
  Ticks(4);
  EXPECT_EQ(lying->grabs, 1);
  EXPECT_EQ(BmpPixel(PrivateSections::Read(CPreviewUI::kSectionWebcam), 160, 120), 0x000000u);
  FakeSource* failing = Put(0, TYPE_MEDIA_HARDWARE, 25.0, 0x00FF00, 64, 48);
  failing->throwOnGrab = true;
  Ticks(4);
  EXPECT_TRUE(trace.HasFailure("SkyvaneLib::CPreviewUI::GrabFrame", "Exception non gérer"));
}

TEST_F(PreviewCompose, AGrabClaimingMorePixelsThanItsBytesKeepsTheLastPicture) {
  ASSERT_NE(Open(), nullptr);
  auto* source = new FakeSource(TYPE_MEDIA_HARDWARE, 25.0, 4, 4, 0x30A050, 32);
  preview_->InstallCapture(0, source);
  Ticks(4);
  ASSERT_EQ(Pixel(200, 150), 0x30A050u);
  // Rows of 32-bit pixels this wide wrap to 16 bytes in 32 bits: a billion pixels claimed for 64 bytes.
  source->header_.biWidth = 0x40000004;
  source->SetColour(0xC02020);
  Ticks(4);
  EXPECT_EQ(source->grabs, 2);
  EXPECT_EQ(Pixel(200, 150), 0x30A050u);
}

}  // namespace
