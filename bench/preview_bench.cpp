// The live mixer's composition and publication, headless (B1, B3).
// B1: one composition tick that takes a new frame, at 400x300, 640x480 and 1280x720 control sizes: the slot
//     picture alone; with every adjustment of the slot layer (flip, mirror, rotation, brightness/contrast,
//     saturation, channel shifts); and with those plus five text lines, the date and the logo. Publishing is off.
// B1 also: the same plain tick at 400x300 with a 1920x1080 picture, the largest the robot's stream store keeps (a
//     robot frame of more pixels is scaled down to that when received), beside a 4096x4096 one as it was kept.
// B3: publication alone: a tick with publishing on minus the same tick with it off (stretch to 320x240, pixel
//     read, two section copies), measured in the same run.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "media/preview/PreviewUI.h"
#include "media/sources/UICaptureMain.h"
#include "plat/bmp.h"
#include "plat/shm_testing.h"
#include "plat/testing.h"
#include "ui/core/UIDlgBuilder.h"
#include "ui_bench_window.h"

using namespace SkyvaneLib;

namespace {

// A 24-bit capture-like source (640x480 unless told) that has a new picture at every tick.
class BenchSource : public UICaptureDefault {
 public:
  explicit BenchSource(int width = 640, int height = 480) : width_(width), height_(height) {
    header_ = plat::MakeBmpInfoHeader(width, height, 24);
    header_.biSizeImage = plat::BmpStride(width, 24) * static_cast<DWORD>(height);
    image_.assign(plat::kBmpHeadersSize + header_.biSizeImage, 0);
    for (size_t i = plat::kBmpHeadersSize; i < image_.size(); i++) image_[i] = static_cast<unsigned char>(i * 7);
    plat::WriteBmpHeaders(image_.data(), static_cast<DWORD>(image_.size()), 14, header_);
  }
  EEnumTypeMedia TypeMedia() override { return TYPE_MEDIA_HARDWARE; }
  unsigned char* sgGrabData() override { return image_.data(); }
  BITMAPINFOHEADER* sgGetSampleGrabberInfoHeader() override { return &header_; }
  unsigned long sgGrabDataLength() override { return static_cast<unsigned long>(image_.size()); }
  int GetWidth() override { return width_; }
  int GetHeight() override { return height_; }
  double GetFrameRate() override { return 100.0; }

 private:
  int width_, height_;
  BITMAPINFOHEADER header_;
  std::vector<unsigned char> image_;
};

enum Load { kPlain, kAdjusted, kEverything };

struct Mixer {
  UiBenchWindow window;
  CPreviewUI* preview = nullptr;

  Mixer(int w, int h, Load load) {
    plat::testing::UseHeadless();
    plat::testing::SetSectionNameSuffix(("_bench" + std::to_string(getpid())).c_str());
    CPaintManagerUI::SetResourcePath(TESSALY_SKIN_FOLDER);
    window.Create(nullptr, "bench", WS_POPUP | WS_VISIBLE, 0, 0, 0, w, h);
    CDialogBuilder builder;
    const std::string skin = "<Window size=\"" + std::to_string(w) + "," + std::to_string(h) +
                             "\"><Container><Preview name=\"p\" /></Container></Window>";
    window.pm.AttachDialog(builder.Create(skin.c_str(), nullptr, nullptr, &window.pm));
    plat::testing::PumpPending();
    preview = static_cast<CPreviewUI*>(window.pm.FindControl("p")->GetInterface("Preview"));
    preview->InstallCapture(0, new BenchSource);
    preview->SetFrameRateOut(100.0);  // an output tick at every tick
    if (load == kPlain) preview->AddMediaLogo();  // off
    preview->TimerSaveNotify(0);
    if (load != kPlain) {
      preview->SetFlip(true);
      preview->SetMirror(true);
      preview->SetRotate(90);
      preview->SetBrightness(20);
      preview->SetContrast(10);
      preview->SetSature(30);
      preview->SetRed(10);
      preview->SetGreen(-10);
      preview->SetBlue(5);
    }
    if (load == kEverything) {
      for (int i = 0; i < 5; i++) preview->SetText(i, ("Ligne de texte en direct n" + std::to_string(i + 1)).c_str());
      preview->SetLigneText(5);
      preview->SetShowText(true);
      preview->SetTypeDate(TYPE_DATE_DD_MM_YYYY);
      preview->SetTypeTime(TYPE_TIME_24H);
      preview->SetShowDate(true);
    }
  }
  ~Mixer() {
    preview->DestroyPreviewUI();
    // The window's tree goes with it, so the next mixer is the only preview alive again (and publishes).
    ::DestroyWindow(window.GetHWND());
    delete window.pm.GetRoot();
    plat::testing::SetSectionNameSuffix(nullptr);
    for (const char* name : {CPreviewUI::kSectionWebcam, CPreviewUI::kSectionRtsp})
      shm_unlink(plat::testing::SectionPosixName(name).c_str());
  }
};

void Sizes(benchmark::internal::Benchmark* b) {
  for (auto size : {std::pair{400, 300}, std::pair{640, 480}, std::pair{1280, 720}}) b->Args({size.first, size.second});
  b->Unit(benchmark::kMicrosecond);
}

void Compose(benchmark::State& state, Load load) {
  Mixer mixer(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), load);
  if (mixer.preview->_GetStreamLive()) mixer.preview->ToggleStreamLive();  // composition only
  for (auto _ : state) mixer.preview->TimerSaveNotify(0);
}

void BM_B1_ComposePlain(benchmark::State& state) { Compose(state, kPlain); }
void BM_B1_ComposeAdjusted(benchmark::State& state) { Compose(state, kAdjusted); }
void BM_B1_ComposeEverything(benchmark::State& state) { Compose(state, kEverything); }
BENCHMARK(BM_B1_ComposePlain)->Apply(Sizes);
BENCHMARK(BM_B1_ComposeAdjusted)->Apply(Sizes);
BENCHMARK(BM_B1_ComposeEverything)->Apply(Sizes);

void BM_B1_ComposeLargePicture(benchmark::State& state) {
  Mixer mixer(400, 300, kPlain);
  if (mixer.preview->_GetStreamLive()) mixer.preview->ToggleStreamLive();
  mixer.preview->InstallCapture(0, new BenchSource(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
  for (auto _ : state) mixer.preview->TimerSaveNotify(0);
}
BENCHMARK(BM_B1_ComposeLargePicture)->Args({1920, 1080})->Args({4096, 4096})->Unit(benchmark::kMillisecond);

// A tick with nothing new to compose: the layers are drawn again for the output tick, and published when live.
void Publish(benchmark::State& state, bool live) {
  Mixer mixer(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), kPlain);
  mixer.preview->InstallCapture(0, nullptr);
  mixer.preview->AddMediaBank(0);
  mixer.preview->TimerSaveNotify(0);
  if (mixer.preview->_GetStreamLive() != live) mixer.preview->ToggleStreamLive();
  const uint64_t before = mixer.preview->GetPublishedCount();
  for (auto _ : state) mixer.preview->TimerSaveNotify(0);
  state.counters["published"] = static_cast<double>(mixer.preview->GetPublishedCount() - before);
}
void BM_B3_TickLive(benchmark::State& state) { Publish(state, true); }
void BM_B3_TickNotLive(benchmark::State& state) { Publish(state, false); }
BENCHMARK(BM_B3_TickLive)->Apply(Sizes);
BENCHMARK(BM_B3_TickNotLive)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
