#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" {
#include <libavutil/channel_layout.h>
}

struct AVFrame;
struct AVPacket;
struct AVCodecContext;
struct AVFormatContext;
struct AVAudioFifo;
struct SwsContext;
struct SwrContext;

namespace MireluneLib {

// The most bytes one FFmpeg allocation may take, anywhere in the process (set as this library loads). A damaged
// file's header may claim a block of gigabytes (a WAV's or an AVI's tags, an MP4's tag keys or sample count) that a
// demultiplexer allocates, often zeroed, before it finds the file far shorter: past the cap that allocation fails,
// and with it the opening. Twice what a real file needs at most in one block: a picture of the pixel cap in the
// widest pixels a decoder makes (16-bit RGBA, 128 MiB), or an MP4 track's index of five million samples (a day of
// 60 pictures a second). The other users stay below it: an encoder's packet for a picture of the cap (some 138 MB),
// a capture device's frame.
constexpr size_t maxAllocationBytes = size_t{256} << 20;

// Owners of FFmpeg objects: each is released on every path by the call FFmpeg pairs with its creation.
struct FrameFree {
  void operator()(AVFrame* frame) const;
};
struct PacketFree {
  void operator()(AVPacket* packet) const;
};
struct CodecContextFree {
  void operator()(AVCodecContext* context) const;
};
// A demultiplexer context opened with avformat_open_input.
struct InputClose {
  void operator()(AVFormatContext* context) const;
};
// A muxer context: its file (when it has one) is closed, then the context freed.
struct OutputFree {
  void operator()(AVFormatContext* context) const;
};
struct ScalerFree {
  void operator()(SwsContext* context) const;
};
struct ResamplerFree {
  void operator()(SwrContext* context) const;
};
struct AudioFifoFree {
  void operator()(AVAudioFifo* fifo) const;
};
struct AvFree {
  void operator()(void* memory) const;
};

using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using InputContextPtr = std::unique_ptr<AVFormatContext, InputClose>;
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputFree>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerFree>;
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerFree>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoFree>;
// Bytes from av_malloc, as FFmpeg's picture helpers lay them out.
using AvBuffer = std::unique_ptr<uint8_t, AvFree>;

FramePtr makeFrame();
PacketPtr makePacket();

// A channel layout value that releases what a custom layout allocates.
class ChannelLayout {
public:
  ChannelLayout();
  ~ChannelLayout();
  ChannelLayout(const ChannelLayout&) = delete;
  ChannelLayout& operator=(const ChannelLayout&) = delete;
  // The layout of `channels` in FFmpeg's default order.
  void setDefault(int channels);
  // A copy of `other`; false when it could not be made (the value is then empty).
  bool assign(const AVChannelLayout& other);
  void clear();
  const AVChannelLayout& get() const { return layout_; }

private:
  AVChannelLayout layout_;
};

}  // namespace MireluneLib
