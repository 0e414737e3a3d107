/*
 * Builds the test doubles and helpers the preview tests share. FakeSource keeps one in-memory BMP,
 * headers then rows filled with a single colour, and hands out a pointer to it on every grab.
 * PreviewTest opens a headless window from a skin holding one Preview, paints it by invalidating
 * and pumping, drives ticks by calling the timer handler directly, and reads window pixels back.
 * MediaFiles writes fixture media into its own temporary folder, and QuietSound puts sound on the
 * null backend. Open must succeed before Ticks or Put, since both dereference preview_.
 */
#include "media/preview/support/PreviewTestKit.h"

#include <atomic>

extern "C" {
#include <libavutil/log.h>
}
#include <cstring>
#include <stdexcept>

#include "plat/bmp.h"
#include "plat/testing.h"
#include "plat/wave_testing.h"
#include "support/TempDir.h"
#include "videolib/support/MediaFixtures.h"
#include "ui/core/UIDlgBuilder.h"

namespace previewtest {

// Counts destructor runs across all tests and is never reset here, so a test compares against a
// value it read first.
std::atomic<int> FakeSource::destroyed{0};

FakeSource::FakeSource(EEnumTypeMedia kind, double fps, int width, int height, uint32_t rgb, int bits)
    : kind_(kind), fps_(fps), width_(width), height_(height), bits_(bits) {
  header_ = plat::MakeBmpInfoHeader(width, height, static_cast<WORD>(bits));
  // Rows use BmpStride, so any padding bytes at a row's end stay at the zero set by assign below.
  header_.biSizeImage = plat::BmpStride(width, static_cast<WORD>(bits)) * static_cast<DWORD>(height);
  image_.assign(plat::kBmpHeadersSize + header_.biSizeImage, 0);
  plat::WriteBmpHeaders(image_.data(), static_cast<DWORD>(image_.size()), plat::kBmpHeadersSize, header_);
  SetColour(rgb);
}

void FakeSource::SetColour(uint32_t rgb) {
  // Bytes are written blue, green, red from the low byte of 0xRRGGBB, as BMP stores them; at 32
  // bits the fourth byte is alpha, set opaque.
  const int bytes = bits_ / 8;
  const DWORD stride = plat::BmpStride(width_, static_cast<WORD>(bits_));
  for (int y = 0; y < height_; y++) {
    unsigned char* row = image_.data() + plat::kBmpHeadersSize + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width_; x++) {
      row[x * bytes] = rgb & 0xFF;
      row[x * bytes + 1] = (rgb >> 8) & 0xFF;
      row[x * bytes + 2] = (rgb >> 16) & 0xFF;
      if (bytes == 4) row[x * bytes + 3] = 0xFF;
    }
  }
}

unsigned char* FakeSource::sgGrabData() {
  // The grab is counted before the throw, so a throwing grab still shows in grabs.
  grabs++;
  if (throwOnGrab) throw std::runtime_error("grab");
  return image_.data();
}

void PreviewTest::SetUp() { uicore_test::HeadlessTest::SetUp(); }

void PreviewTest::TearDown() {
  // The preview is torn down while its window still exists.
  if (preview_) preview_->DestroyPreviewUI();
  if (::IsWindow(window_.GetHWND())) ::DestroyWindow(window_.GetHWND());
  uicore_test::HeadlessTest::TearDown();
}

CPreviewUI* PreviewTest::Open(int width, int height, bool paint) {
  const std::string skin = "<Window size=\"" + std::to_string(width) + "," + std::to_string(height) +
                           "\"><Container><Preview name=\"preview\" /></Container></Window>";
  if (window_.Open(width, height) == nullptr) return nullptr;
  CDialogBuilder builder;
  CControlUI* root = builder.Create(skin.c_str(), nullptr, nullptr, &window_.pm);
  if (root == nullptr || !window_.pm.AttachDialog(root)) return nullptr;
  CControlUI* control = window_.pm.FindControl("preview");
  // A missing control or one without the Preview interface leaves preview_ null, and Open returns
  // null.
  preview_ = control ? static_cast<CPreviewUI*>(control->GetInterface("Preview")) : nullptr;
  if (paint) Paint();
  return preview_;
}

void PreviewTest::Paint() {
  ::InvalidateRect(window_.GetHWND(), nullptr, FALSE);
  plat::testing::PumpPending();
}

void PreviewTest::Ticks(int n) {
  for (int i = 0; i < n; i++) preview_->TimerSaveNotify(0);
}

// The mask drops the top byte, leaving 0xRRGGBB.
uint32_t PreviewTest::Pixel(int x, int y) { return plat::testing::WindowPixel(window_.GetHWND(), x, y) & 0xFFFFFF; }

PreviewTest::WindowShot PreviewTest::Shot() {
  WindowShot shot;
  plat::testing::ReadWindowPixels(window_.GetHWND(), shot.px, shot.w, shot.h);
  return shot;
}

int PreviewTest::WindowShot::Count(RECT rc, uint32_t rgb) const {
  int n = 0;
  for (int y = rc.top; y < rc.bottom; y++)
    for (int x = rc.left; x < rc.right; x++) n += At(x, y) == rgb;
  return n;
}

FakeSource* PreviewTest::Put(int slot, EEnumTypeMedia kind, double fps, uint32_t rgb, int width, int height) {
  auto* source = new FakeSource(kind, fps, width, height, rgb);
  preview_->InstallCapture(slot, source);
  return source;
}

std::string MediaFiles::Video(const char* name, bool sound, int width, int height, int frames, bool gradient) {
  fixtures::MediaSpec media;
  media.path = dir_.File(name);
  media.video.present = true;
  media.video.width = width;
  media.video.height = height;
  media.video.frames = frames;
  if (gradient) media.video.pattern = fixtures::Pattern::Gradient;
  media.audio.present = sound;
  // The sound track lasts as long as the video at 25 frames a second, so 250 frames give 10
  // seconds.
  media.audio.seconds = frames / 25.0;
  // A non-empty message fails the test without stopping it, and the path is returned anyway.
  EXPECT_EQ(fixtures::writeMedia(media), "");
  return media.path;
}

std::string MediaFiles::Sound(const char* name, double seconds) {
  fixtures::MediaSpec media;
  media.path = dir_.File(name);
  media.audio.present = true;
  media.audio.seconds = seconds;
  EXPECT_EQ(fixtures::writeMedia(media), "");
  return media.path;
}

void QuietSound(unsigned mixers) {
  namespace wave = plat::wave::testing;
  av_log_set_level(AV_LOG_ERROR);
  wave::UseBackend("null");
  wave::SetNullSpeed(1.0);
  wave::ClearFailures();
  wave::ClearMixerCalls();
  wave::SetNullMixerCount(mixers);
}

}  // namespace previewtest
