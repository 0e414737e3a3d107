// The video decoder: the input is a media file (through a memory file, so FFmpeg opens it by name as the
// program does); the first pictures are decoded and converted to every layout, and some sound is read.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "target.h"
#include "videolib/Decoder.h"

using namespace MireluneLib;

FUZZ_DICTIONARY("ftyp", "moov", "mdat", "trak", "mp4v", "avc1", "RIFF", "AVI ", "WAVE", "fmt ", "data", "\x47",
                std::string("\x00\x00\x01\xB3", 4), std::string("\x00\x00\x01\xB6", 4), std::string("\x00\x00\x01", 3))

namespace {

constexpr int kPictures = 12;
int g_fd = -1;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  av_log_set_level(AV_LOG_QUIET);
  g_fd = memfd_create("fuzz-media", MFD_CLOEXEC);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (g_fd < 0 || ::ftruncate(g_fd, 0) != 0 || ::pwrite(g_fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  const std::string path = "/proc/self/fd/" + std::to_string(g_fd);
  Decoder decoder(path.c_str());
  if (!isOk(decoder.open())) return 0;
  if (decoder.isVideoPresent()) {
    for (int i = 0; i < kPictures && isOk(decoder.nextFrame()); i++) {
      decoder.getWidth();
      decoder.getHeight();
      decoder.getLuminance();
      decoder.getCb();
      decoder.getCr();
      decoder.getRGB();
      decoder.getRGBA();
    }
  }
  if (decoder.isAudioPresent()) {
    for (int i = 0; i < kPictures && isOk(decoder.nextAudioFrame(false)); i++) std::free(decoder.getAudioSamples());
  }
  decoder.close();
  return 0;
}
