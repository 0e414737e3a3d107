// The studio's live picture end to end, on the X display: a window holding a Preview with a colour-bank main
// picture, a playing video file in the inset and a text overlay. The reader tool, run as the outside readers run,
// finds the bank colour, the video's picture in the inset and the text box where the settings put them, and a
// screenshot of the window shows the same composition.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "media/preview/support/PreviewTestKit.h"
#include "plat/display.h"
#include "plat/testing.h"
#include "support/Images.h"
#include "support/Programs.h"
#include "support/Pump.h"
#include "ui/core/UIDlgBuilder.h"

using namespace previewtest;
using testsupport::PumpUntil;

namespace {

const int kX = 80, kY = 60, kW = 400, kH = 300;
const COLORREF kBank = RGB(40, 90, 200);
const uint32_t kBankRgb = 0x285AC8;
const COLORREF kBox = RGB(0xE0, 0x20, 0xA0);  // the text box, a Windows colour as the main window hands it
const uint32_t kBoxRgb = 0xE020A0;

class LiveWindow : public uicore_test::TestWindow {
 public:
  const char* GetWindowClassName() const override { return "TessalyPreviewE2E"; }
};

// A BMP file as the reader writes it: pixel offset 54, 24-bit bottom-up rows.
struct BmpFile {
  std::string bytes;
  int w = 0, h = 0;
  bool Load(const std::string& path) {
    bytes = testsupport::ReadFile(path);
    if (bytes.size() < 54 || bytes[0] != 'B') return false;
    memcpy(&w, bytes.data() + 18, 4);
    memcpy(&h, bytes.data() + 22, 4);
    return bytes.size() >= 54 + static_cast<size_t>(w) * 3 * h;
  }
  uint32_t Pixel(int x, int y) const {
    const size_t at = 54 + static_cast<size_t>(h - 1 - y) * w * 3 + static_cast<size_t>(x) * 3;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return p[0] | (p[1] << 8) | (p[2] << 16);
  }
};

bool NearlyWhite(uint32_t rgb) {
  for (int s = 0; s < 24; s += 8)
    if (((rgb >> s) & 0xFF) < 200) return false;
  return true;
}

// Counts, in a part of a picture given in control coordinates, the bank colour, the box colour, white (the
// text) and the distinct colours (the video's gradient has many, the overlays one each).
struct Census {
  int bank = 0, box = 0, white = 0, total = 0;
  std::set<uint32_t> colours;
};
template <class P>
Census Count(P pixel, RECT control, double scale) {
  Census c;
  for (int y = static_cast<int>(control.top * scale); y < static_cast<int>(control.bottom * scale); y++)
    for (int x = static_cast<int>(control.left * scale); x < static_cast<int>(control.right * scale); x++) {
      const uint32_t p = pixel(x, y);
      c.total++;
      c.bank += p == kBankRgb;
      c.box += p == kBoxRgb;
      c.white += NearlyWhite(p);
      c.colours.insert(p);
    }
  return c;
}

TEST(PreviewLiveE2E, ReaderToolAndScreenShowTheComposition) {
  if (!plat::UseX11IfReachable()) GTEST_SKIP() << "no X display";
  testsupport::SkinFolder skin;
  skin.Write("blank.png", testsupport::PngBytes(testsupport::Rgba(32, 32, 0x00000000)));
  PrivateSections sections;
  MediaFiles media;
  QuietSound(4);
  const std::string video = media.Video("inset.avi", false, 160, 120, 250, true);

  LiveWindow window;
  ASSERT_NE(window.Create(nullptr, "Live", WS_POPUP | WS_VISIBLE, 0, kX, kY, kW, kH), nullptr);
  CDialogBuilder builder;
  const char* kSkin = "<Window size=\"400,300\"><Container><Preview name=\"live\" /></Container></Window>";
  CControlUI* root = builder.Create(kSkin, nullptr, nullptr, &window.pm);
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(window.pm.AttachDialog(root));
  window.ShowWindow(true, true);
  auto* preview = static_cast<CPreviewUI*>(window.pm.FindControl("live")->GetInterface("Preview"));
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return preview->GetPos().right > 0; }));

  preview->AddMediaLogo();  // off
  ASSERT_TRUE(preview->ActivateMedia(TYPE_MEDIA_BANK, 0, nullptr, 0, 0));
  preview->SetBackgroundColorBank(kBank);
  preview->SetVisibleSmallRect(true);
  std::string path = video;
  ASSERT_TRUE(preview->ActivateMedia(TYPE_MEDIA_VIDEO, 0, path.data(), 0, 0));
  preview->PlayVideo();
  preview->_SetSelectSmallBase(false);  // the selection frame goes around the whole picture, away from the checks
  preview->SetText(0, "EN DIRECT");
  preview->SetBackgroundColorText(kBox);
  preview->SetColorText(RGB(255, 255, 255));
  preview->SetShowText(true);
  // Live: the publisher has written pictures for a while.
  const uint64_t start = preview->GetPublishedCount();
  ASSERT_TRUE(PumpUntil([&] { return preview->GetPublishedCount() >= start + 10; }));

  // The reader sees the studio live: each new picture of the playing video prints a line.
  const std::string section = PrivateSections::PosixName(CPreviewUI::kSectionWebcam).substr(1);
  std::string lines;
  // Written by the watcher's thread while this one pumps the studio's messages.
  std::atomic<int> watchCode{-1};
  std::thread watcher([&] {
    watchCode =
        testsupport::RunProgramOutput({TESSALY_SHMREAD, "--section", section, "--watch", "--count", "3"}, lines);
  });
  PumpUntil([&] { return watchCode.load() != -1; });
  watcher.join();
  EXPECT_EQ(watchCode.load(), 0);
  EXPECT_NE(lines.find("3 320x240 mean #"), std::string::npos) << lines;

  testsupport::TempDir out;
  std::string said;
  ASSERT_EQ(testsupport::RunProgramOutput({TESSALY_SHMREAD, "--section", section, out.File("live.bmp")}, said), 0);
  const std::string rtsp = PrivateSections::PosixName(CPreviewUI::kSectionRtsp).substr(1);
  ASSERT_EQ(testsupport::RunProgramOutput({TESSALY_SHMREAD, "--section", rtsp, out.File("live.png")}, said), 0);
  EXPECT_EQ(out.Read("live.png").substr(1, 3), "PNG");
  BmpFile picture;
  ASSERT_TRUE(picture.Load(out.File("live.bmp")));
  ASSERT_EQ(picture.w, 320);
  ASSERT_EQ(picture.h, 240);
  auto published = [&](int x, int y) { return picture.Pixel(x, y); };

  // The main picture: the bank colour, nothing else, right of and below the inset.
  const RECT mainPart = {220, 170, 390, 290};
  Census main = Count(published, mainPart, 0.8);
  EXPECT_EQ(main.bank, main.total);
  // The text box at the top-left, 4 pixels in, with the text's white in it.
  Census box = Count(published, RECT{0, 0, 60, 20}, 0.8);
  EXPECT_GT(box.box, box.total / 3);
  EXPECT_GT(box.white, 10);
  // The inset (top-left quarter, 200 x 150) below the text box: the video's gradient, no bank colour.
  Census inset = Count(published, RECT{10, 60, 190, 130}, 0.8);
  EXPECT_EQ(inset.bank, 0);
  EXPECT_GT(inset.colours.size(), 100u);

  // The screen shows the same composition at the window's own size.
  testsupport::Shot shot;
  ASSERT_TRUE(PumpUntil([&] { return testsupport::TakeScreenshot(kX, kY, kW, kH, shot) && shot.Pixel(300, 230) == kBankRgb; }));
  auto screen = [&](int x, int y) { return shot.Pixel(x, y); };
  main = Count(screen, mainPart, 1.0);
  EXPECT_EQ(main.bank, main.total);
  box = Count(screen, RECT{0, 0, 60, 20}, 1.0);
  EXPECT_GT(box.box, box.total / 3);
  inset = Count(screen, RECT{10, 60, 190, 130}, 1.0);
  EXPECT_EQ(inset.bank, 0);
  EXPECT_GT(inset.colours.size(), 100u);

  preview->DestroyPreviewUI();
}

}  // namespace
