#include "videolib/support/FixtureLibrary.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "support/TempDir.h"
#include "videolib/Decoder.h"
#include "videolib/support/MediaFixtures.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
}

namespace fixtures {

namespace {
testsupport::TempDir& folder() {
  // Encoders' and demuxers' notes about deliberately odd files are not test output.
  static bool quiet = (av_log_set_level(AV_LOG_FATAL), true);
  (void)quiet;
  static testsupport::TempDir dir("mirelune-test");
  return dir;
}

VideoSpec video(const char* codec, int frames, int gop = 12) {
  VideoSpec v;
  v.present = true;
  v.codec = codec;
  v.frames = frames;
  v.gop = gop;
  return v;
}

AudioSpec audio(const char* codec, int rate, int channels, double seconds) {
  AudioSpec a;
  a.present = true;
  a.codec = codec;
  a.rate = rate;
  a.channels = channels;
  a.seconds = seconds;
  return a;
}

void make(const std::string& name, const std::string& path) {
  MediaSpec media;
  media.path = path;
  if (name == "av.avi") {
    media.video = video("mpeg4", 50);
    media.audio = audio("mp2", 44100, 2, 2.0);
  } else if (name == "long.avi") {
    media.video = video("mpeg4", 300, 50);
  } else if (name == "mjpeg.avi") {
    media.video = video("mjpeg", 20);
  } else if (name == "mpeg1.mpg") {
    media.video = video("mpeg1video", 20);
  } else if (name == "ffv1.mkv") {
    media.video = video("ffv1", 20);
  } else if (name == "h264.mp4") {
    media.video = video("libx264", 20);
  } else if (name == "raw.h264") {
    media.video = video("libx264", 50);
  } else if (name == "single.h264") {
    media.video = video("libx264", 1);
  } else if (name == "h264-bframes.mp4") {
    media.video = video("libx264", 150, 50);
    media.video.bFrames = 2;
  } else if (name == "stereo.wav") {
    media.audio = audio("pcm_s16le", 44100, 2, 3.0);
  } else if (name == "mono.wav") {
    media.audio = audio("pcm_s16le", 22050, 1, 1.0);
  } else if (name == "surround.ac3") {
    media.audio = audio("ac3", 48000, 6, 2.0);
  } else if (name == "rgb24.nut" || name == "bgra.nut") {
    media.video = video("rawvideo", 5);
    media.video.width = 64;
    media.video.height = 48;
    media.video.pattern = Pattern::Gradient;
    media.video.pixelFormat = name == "rgb24.nut" ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_BGRA;
  } else if (name == "yuv420p-44x17.nut" || name == "yuv422p-40x24.nut") {
    bool odd = name == "yuv420p-44x17.nut";
    media.video = video("rawvideo", 5);
    media.video.width = odd ? 44 : 40;
    media.video.height = odd ? 17 : 24;
    media.video.pixelFormat = odd ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV422P;
  } else if (name == "gradient.avi") {
    media.video = video("mpeg4", 5);
    media.video.pattern = Pattern::Gradient;
  } else if (name == "size-change.m4v") {
    // Two elementary streams one after the other: the picture grows after the first five frames.
    std::string first = path + ".first.m4v", second = path + ".second.m4v";
    media.video = video("mpeg4", 5);
    media.video.width = 96;
    media.video.height = 72;
    media.format = "m4v";  // the raw elementary stream; the extension alone picks an MP4-family container
    media.path = first;
    std::string error = writeMedia(media);
    media.video.width = 160;
    media.video.height = 120;
    media.path = second;
    if (error.empty()) error = writeMedia(media);
    if (error.empty() && !concatenate({first, second}, path)) error = "cannot join the parts";
    std::filesystem::remove(first);
    std::filesystem::remove(second);
    if (!error.empty()) throw std::runtime_error(name + ": " + error);
    return;
  } else if (name == "subtitle.srt") {
    std::ofstream(path) << "1\n00:00:00,000 --> 00:00:01,000\nHello\n\n";
    return;
  } else if (name == "unknown-video.avi" || name == "unknown-audio.avi") {
    media.video = video("rawvideo", 5);
    media.video.width = 32;
    media.video.height = 24;
    media.video.pixelFormat = AV_PIX_FMT_YUV420P;
    media.audio = audio("pcm_s16le", 8000, 1, 0.2);
    std::string error = writeMedia(media);
    if (!error.empty()) throw std::runtime_error(error);
    if (!spoilAviCodecs(path, name == "unknown-video.avi", name == "unknown-audio.avi", "I420"))
      throw std::runtime_error("cannot spoil " + name);
    return;
  } else if (name == "truncated.avi") {
    const std::string& whole = fixture("av.avi");
    if (!truncateCopy(whole, path, static_cast<long>(std::filesystem::file_size(whole) * 6 / 10)))
      throw std::runtime_error("cannot truncate");
    return;
  } else {
    throw std::runtime_error("unknown fixture " + name);
  }
  std::string error = writeMedia(media);
  if (!error.empty()) throw std::runtime_error(name + ": " + error);
}
}  // namespace

// Fixtures are deterministic, so they are made once per build folder and shared by the test processes
// (CTest runs every case in a process of its own); a fixture is written under a private name and renamed
// into place, so concurrent processes never see half a file.
const std::filesystem::path& cacheFolder() {
  static const std::filesystem::path dir = [] {
    // In the build folder, wherever the program is started from, so that a run by hand never fills a source tree.
    std::filesystem::path d = VIDEOLIB_FIXTURE_CACHE;
    std::error_code ec;
    std::filesystem::create_directories(d, ec);
    return d;
  }();
  return dir;
}

const std::string& fixture(const std::string& name) {
  static std::recursive_mutex lock;
  static std::map<std::string, std::string> made;
  std::lock_guard<std::recursive_mutex> guard(lock);
  auto it = made.find(name);
  if (it != made.end()) return it->second;
  folder();  // quiets FFmpeg's log before anything is written
  const std::filesystem::path path = cacheFolder() / name;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    // The private name keeps the extension, which picks the container.
    const std::filesystem::path part = cacheFolder() / ("part-" + std::to_string(getpid()) + "-" + name);
    make(name, part.string());
    std::filesystem::rename(part, path, ec);
    if (ec) throw std::runtime_error("cannot place fixture " + name + ": " + ec.message());
  }
  return made.emplace(name, path.string()).first->second;
}

std::string scratchFile(const std::string& name) { return folder().File(name); }

int currentIndex(MireluneLib::Decoder& d) {
  uint8_t* luma = d.getLuminance();
  return luma ? indexFromLuma(luma, int(d.getWidth()), int(d.getHeight()), int(d.getWidth())) : -1;
}

}  // namespace fixtures
