// The FFmpeg capture back-end: video4linux2 devices (and lavfi graphs for tests) read through libavdevice,
// decoded (rawvideo, mjpeg, whatever the device sends) and converted with swscale to bottom-up RGB24.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <mutex>

#include "capture/capture_backend.h"
#include "plat/capture_testing.h"
#include "plat/codepage.h"

namespace plat::capture {
namespace {

// This rate is used when the stream reports neither an average nor a base frame rate.
const int kDefaultFrameRate = 30;

// These deleters let unique_ptr release each libav object through its matching free call.
struct InputCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFreer {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct ScaleFreer {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct DeviceListFreer {
  void operator()(AVDeviceInfoList* l) const { avdevice_free_list_devices(&l); }
};

std::once_flag g_registered;
// Devices are registered once per process, whether the first caller lists or opens.
void RegisterDevices() { std::call_once(g_registered, [] { avdevice_register_all(); }); }

std::mutex g_lavfiLock;  // guards g_lavfi
std::vector<CaptureDeviceInfo> g_lavfi;

class FfmpegStream : public Stream {
 public:
  bool Open(const CaptureDeviceInfo& device, std::string& error);
  CaptureFormat Format() const override { return format_; }
  bool ReadFrame(std::vector<uint8_t>& rgb) override;
  void Interrupt() override { interrupted_ = true; }

 private:
  // libav polls this during blocking reads; a non-zero return aborts them, which is how Interrupt
  // unblocks ReadFrame.
  static int InterruptCallback(void* self) { return static_cast<FfmpegStream*>(self)->interrupted_ ? 1 : 0; }
  bool Convert(const AVFrame* frame, std::vector<uint8_t>& rgb);

  // This is atomic because Interrupt runs on another thread while ReadFrame polls it.
  std::atomic<bool> interrupted_{false};
  std::unique_ptr<AVFormatContext, InputCloser> input_;
  std::unique_ptr<AVCodecContext, CodecFreer> codec_;
  std::unique_ptr<AVPacket, PacketFreer> packet_{av_packet_alloc()};
  std::unique_ptr<AVFrame, FrameFreer> frame_{av_frame_alloc()};
  std::unique_ptr<SwsContext, ScaleFreer> scale_;
  int streamIndex_ = -1;
  CaptureFormat format_;
};

bool FfmpegStream::Open(const CaptureDeviceInfo& device, std::string& error) {
  RegisterDevices();
  // A "lavfi:" path opens the rest of the path as a filter graph; any other path is a video4linux2
  // device.
  const bool lavfi = device.path.rfind("lavfi:", 0) == 0;
  const AVInputFormat* fmt = av_find_input_format(lavfi ? "lavfi" : "video4linux2");
  const std::string url = lavfi ? device.path.substr(6) : device.path;
  AVFormatContext* ctx = avformat_alloc_context();
  // ctx is freed here because input_ owns it only after a successful open.
  if (!fmt || !ctx || !packet_ || !frame_) {
    avformat_free_context(ctx);
    error = "FFmpeg capture input unavailable";
    return false;
  }
  ctx->interrupt_callback = AVIOInterruptCB{&FfmpegStream::InterruptCallback, this};
  if (avformat_open_input(&ctx, url.c_str(), fmt, nullptr) < 0) {  // frees ctx on failure
    error = "cannot open " + url;
    return false;
  }
  input_.reset(ctx);
  // The best video stream is chosen, and packets of any other stream are dropped in ReadFrame.
  streamIndex_ = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (streamIndex_ < 0) {
    error = "no video stream in " + url;
    return false;
  }
  const AVStream* st = ctx->streams[streamIndex_];
  const AVCodec* decoder = avcodec_find_decoder(st->codecpar->codec_id);
  codec_.reset(avcodec_alloc_context3(decoder));
  if (!decoder || !codec_ || avcodec_parameters_to_context(codec_.get(), st->codecpar) < 0) {
    error = "no decoder for " + url;
    return false;
  }
  codec_->thread_count = 1;
  // A positive size is required because the format, the buffer size and the conversion all depend
  // on it.
  if (avcodec_open2(codec_.get(), decoder, nullptr) < 0 || codec_->width <= 0 || codec_->height <= 0) {
    error = "cannot decode " + url;
    return false;
  }
  // The average rate is preferred; the base rate r_frame_rate is the fallback.
  AVRational rate = st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate : st->r_frame_rate;
  const double fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
  format_.width = codec_->width;
  format_.height = codec_->height;
  format_.bitCount = 24;
  // The value is in 100 ns units, so 30 fps gives 333333.
  format_.avgTimePerFrame = static_cast<int64_t>(10000000.0 / (fps > 0 ? fps : kDefaultFrameRate));
  return true;
}

bool FfmpegStream::Convert(const AVFrame* frame, std::vector<uint8_t>& rgb) {
  // The cached context is reused while the frame's size and format match. Each frame is scaled to
  // the size found at Open, and BGR24 gives a DIB's byte order.
  scale_.reset(sws_getCachedContext(scale_.release(), frame->width, frame->height,
                                    static_cast<AVPixelFormat>(frame->format), format_.width, format_.height,
                                    AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!scale_) return false;
  const BITMAPINFOHEADER h = format_.Header();
  rgb.resize(h.biSizeImage);
  // The stride includes BmpStride's row padding, so width 10 gives 30 bytes padded to 32.
  const int stride = static_cast<int>(h.biSizeImage / static_cast<DWORD>(format_.height));
  // Bottom-up: start at the last row and step backwards.
  uint8_t* dst[4] = {rgb.data() + static_cast<size_t>(stride) * (format_.height - 1), nullptr, nullptr, nullptr};
  const int dstStride[4] = {-stride, 0, 0, 0};
  return sws_scale(scale_.get(), frame->data, frame->linesize, 0, frame->height, dst, dstStride) > 0;
}

// Decoded frames are drained first. EAGAIN means the decoder needs a packet, so one is read and
// fed to it. A frame that fails to convert is dropped and the next one is tried.
bool FfmpegStream::ReadFrame(std::vector<uint8_t>& rgb) {
  while (!interrupted_) {
    const int got = avcodec_receive_frame(codec_.get(), frame_.get());
    if (got == 0) {
      const bool ok = Convert(frame_.get(), rgb);
      av_frame_unref(frame_.get());
      if (ok) return true;
      continue;
    }
    if (got != AVERROR(EAGAIN)) return false;
    const int read = av_read_frame(input_.get(), packet_.get());
    // A read returning EAGAIN is retried, and the loop head checks interrupted_ first.
    if (read == AVERROR(EAGAIN)) continue;
    if (read < 0) return false;
    if (packet_->stream_index == streamIndex_) avcodec_send_packet(codec_.get(), packet_.get());
    av_packet_unref(packet_.get());
  }
  return false;
}

}  // namespace

// Video4linux2 devices come first, named by their description converted to Cp1252, followed by the
// lavfi graphs added by tests.
std::vector<CaptureDeviceInfo> ListFfmpegDevices() {
  RegisterDevices();
  std::vector<CaptureDeviceInfo> out;
  const AVInputFormat* v4l2 = av_find_input_format("video4linux2");
  AVDeviceInfoList* raw = nullptr;
  if (v4l2 && avdevice_list_input_sources(v4l2, nullptr, nullptr, &raw) >= 0 && raw) {
    std::unique_ptr<AVDeviceInfoList, DeviceListFreer> list(raw);
    for (int i = 0; i < list->nb_devices; ++i) {
      const AVDeviceInfo* d = list->devices[i];
      if (!d || !d->device_name) continue;
      const char* description = d->device_description ? d->device_description : d->device_name;
      out.push_back(CaptureDeviceInfo{Utf8ToCp1252(description), d->device_name});
    }
  } else if (raw) {
    avdevice_free_list_devices(&raw);
  }
  std::lock_guard<std::mutex> lock(g_lavfiLock);
  out.insert(out.end(), g_lavfi.begin(), g_lavfi.end());
  return out;
}

std::unique_ptr<Stream> OpenFfmpegStream(const CaptureDeviceInfo& device, std::string& error) {
  auto stream = std::make_unique<FfmpegStream>();
  // On failure, error already holds the reason and the partly opened stream is released.
  if (!stream->Open(device, error)) return nullptr;
  return stream;
}

void ClearLavfiDevices() {
  std::lock_guard<std::mutex> lock(g_lavfiLock);
  g_lavfi.clear();
}

}  // namespace plat::capture

namespace plat::testing {

void AddLavfiCaptureDevice(const std::string& name, const std::string& graph) {
  std::lock_guard<std::mutex> lock(capture::g_lavfiLock);
  capture::g_lavfi.push_back(CaptureDeviceInfo{name, "lavfi:" + graph});
}

}  // namespace plat::testing
