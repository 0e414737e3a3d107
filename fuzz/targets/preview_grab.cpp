// The BMP images video sources hand the live mixer: a grab of any bytes, with the info header read from them as
// a source reports it, goes through the preview's frame copy, placement and drawing, and its publication.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ui_bench_window.h"
#include "media/preview/PreviewUI.h"
#include "media/sources/UICaptureMain.h"
#include "plat/shm_testing.h"
#include "plat/testing.h"
#include "target.h"
#include "ui/core/UIDlgBuilder.h"

using namespace SkyvaneLib;

FUZZ_DICTIONARY("BM", std::string("\x28\0\0\0", 4), std::string("\x18\0", 2), std::string("\x20\0", 2),
                std::string("\x03\0\0\0", 4), std::string("\xFF\xFF\xFF\x7F", 4), std::string("\0\0\0\x80", 4))

namespace {

// A source whose picture, header and sizes are whatever the input says.
class InputSource : public UICaptureDefault {
 public:
  std::vector<unsigned char> image;
  BITMAPINFOHEADER header{};
  EEnumTypeMedia TypeMedia() override { return TYPE_MEDIA_HARDWARE; }
  unsigned char* sgGrabData() override { return image.empty() ? nullptr : image.data(); }
  BITMAPINFOHEADER* sgGetSampleGrabberInfoHeader() override { return &header; }
  unsigned long sgGrabDataLength() override { return static_cast<unsigned long>(image.size()); }
  int GetWidth() override { return header.biWidth; }
  int GetHeight() override { return header.biHeight; }
  double GetFrameRate() override { return 25.0; }
};

CPreviewUI* g_preview = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::testing::UseHeadless();
  plat::testing::UseManualClock();
  plat::testing::SetSectionNameSuffix(("_fuzz" + std::to_string(getpid())).c_str());
  static UiBenchWindow window;
  window.Create(nullptr, "fuzz", WS_POPUP | WS_VISIBLE, 0, 0, 0, 200, 150);
  CDialogBuilder builder;
  const char* kSkin = "<Window size=\"200,150\"><Container><Preview name=\"p\" /></Container></Window>";
  CControlUI* root = builder.Create(kSkin, nullptr, nullptr, &window.pm);
  window.pm.AttachDialog(root);
  plat::testing::PumpPending();
  g_preview = static_cast<CPreviewUI*>(window.pm.FindControl("p")->GetInterface("Preview"));
  // The preview keeps its views; the names go now, so that a run that is stopped leaves nothing behind.
  for (const char* name : {CPreviewUI::kSectionWebcam, CPreviewUI::kSectionRtsp})
    shm_unlink(plat::testing::SectionPosixName(name).c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto* source = new InputSource;
  source->image.assign(data, data + size);
  if (size >= 54) memcpy(&source->header, data + 14, sizeof source->header);
  g_preview->InstallCapture(0, source);
  for (int i = 0; i < 4; i++) g_preview->TimerSaveNotify(0);
  return 0;
}
