// The live mixer's composition and publication, headless (B1, B3).
// B1: one composition tick that takes a new frame, at 400x300, 640x480 and 1280x720 control sizes: the slot
//     picture alone; with every adjustment of the slot layer (flip, mirror, rotation, brightness/contrast,
//     saturation, channel shifts); and with those plus five text lines, the date and the logo. Publishing is off.
// B1 also: the same plain tick at 400x300 with a 1920x1080 picture, the largest the robot's stream store keeps (a
//     robot frame of more pixels is scaled down to that when received), beside a 4096x4096 one as it was kept.
// B3: publication alone: a tick with publishing on minus the same tick with it off (stretch to 320x240, pixel
//     read, two section copies), measured in the same run.
// B4: a still image added from a worker while the message loop ticks: the longest piece of work the loop does
//     meanwhile (a tick, or a posted task), for a 68-byte PNG whose header claims 4000x4000 and for a good PNG.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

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

// A PNG file of `width` x `height` RGBA pixels whose image data holds only `rows` rows of zeros (all of them when
// rows is height): with fewer, the header lies.
std::string WritePng(const char* name, uint32_t width, uint32_t height, uint32_t rows) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  auto chunk = [&](const char* type, const std::string& data) {
    const uint32_t n = static_cast<uint32_t>(data.size());
    for (int i = 3; i >= 0; i--) png += static_cast<char>(n >> (8 * i));
    const std::string body = std::string(type, 4) + data;
    png += body;
    const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size()));
    for (int i = 3; i >= 0; i--) png += static_cast<char>(crc >> (8 * i));
  };
  std::string header;
  for (uint32_t v : {width, height})
    for (int i = 3; i >= 0; i--) header += static_cast<char>(v >> (8 * i));
  header += std::string("\x08\x06\x00\x00\x00", 5);
  chunk("IHDR", header);
  const std::string raw(static_cast<size_t>(rows) * (1 + 4 * width), '\0');
  std::string packed(compressBound(raw.size()), '\0');
  uLongf size = packed.size();
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  packed.resize(size);
  chunk("IDAT", packed);
  chunk("IEND", "");
  const std::string path = "/tmp/" + std::string(name) + "-" + std::to_string(getpid()) + ".png";
  if (FILE* f = fopen(path.c_str(), "wb")) {
    fwrite(png.data(), 1, png.size(), f);
    fclose(f);
  }
  return path;
}

void AddStillImage(benchmark::State& state, const std::string& path) {
  Mixer mixer(400, 300, kPlain);
  using Clock = std::chrono::steady_clock;
  double longest = 0;
  for (auto _ : state) {
    mixer.preview->ActivateMedia(TYPE_MEDIA_BANK, 0, nullptr, 0, 0);
    std::atomic<bool> done{false};
    std::string file = path;
    std::thread worker([&] {
      mixer.preview->ActivateMedia(TYPE_MEDIA_IMAGE, 0, file.data(), 4000, 4000);
      done = true;
    });
    double slowest = 0;
    // The loop ticks while the worker adds, and a little after, so that what it posted is handled and drawn.
    for (int after = 0; after < 30;) {
      const Clock::time_point start = Clock::now();
      plat::testing::PumpPending();
      mixer.preview->TimerSaveNotify(0);
      slowest = std::max(slowest, std::chrono::duration<double>(Clock::now() - start).count());
      if (done) after++;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    worker.join();
    state.SetIterationTime(slowest);
    longest = std::max(longest, slowest);
  }
  state.counters["longest_ms"] = longest * 1e3;
  remove(path.c_str());
}

void BM_B4_LyingStillImage(benchmark::State& state) { AddStillImage(state, WritePng("lying", 4000, 4000, 0)); }
void BM_B4_GoodStillImage(benchmark::State& state) { AddStillImage(state, WritePng("good", 1920, 1080, 1080)); }
BENCHMARK(BM_B4_LyingStillImage)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_B4_GoodStillImage)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
