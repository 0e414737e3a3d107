/*
 * Frees FFmpeg and libswscale/libswresample objects for the library's std::unique_ptr owners, and
 * caps every FFmpeg allocation when the library loads. Each deleter passes the pointer's address
 * where FFmpeg asks for one, so only its local copy is nulled. ChannelLayout starts zeroed and is
 * uninitialised before each new value, so a custom layout's allocation is released on every path.
 */
#include "videolib/FFmpegOwners.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace MireluneLib {

namespace {
// Once, before any thread of the program runs: the cap is one value of libavutil's that every allocation reads.
[[maybe_unused]] const bool allocationsCapped = (av_max_alloc(maxAllocationBytes), true);
}  // namespace

void FrameFree::operator()(AVFrame* frame) const { av_frame_free(&frame); }

void PacketFree::operator()(AVPacket* packet) const { av_packet_free(&packet); }

void CodecContextFree::operator()(AVCodecContext* context) const { avcodec_free_context(&context); }

void InputClose::operator()(AVFormatContext* context) const { avformat_close_input(&context); }

void OutputFree::operator()(AVFormatContext* context) const {
  // The file handle is closed only when one was opened and the format writes through it. Formats
  // flagged AVFMT_NOFILE are not closed here.
  if (context->pb && !(context->oformat->flags & AVFMT_NOFILE)) avio_closep(&context->pb);
  avformat_free_context(context);
}

void ScalerFree::operator()(SwsContext* context) const { sws_freeContext(context); }

void ResamplerFree::operator()(SwrContext* context) const { swr_free(&context); }

void AudioFifoFree::operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }

void AvFree::operator()(void* memory) const { av_free(memory); }

// Null when av_frame_alloc fails, so callers test the result.
FramePtr makeFrame() { return FramePtr(av_frame_alloc()); }

PacketPtr makePacket() { return PacketPtr(av_packet_alloc()); }

ChannelLayout::ChannelLayout() { std::memset(&layout_, 0, sizeof layout_); }

ChannelLayout::~ChannelLayout() { av_channel_layout_uninit(&layout_); }

void ChannelLayout::setDefault(int channels) {
  // av_channel_layout_default overwrites the struct, so a custom layout held before would
  // otherwise be lost.
  clear();
  av_channel_layout_default(&layout_, channels);
}

bool ChannelLayout::assign(const AVChannelLayout& other) {
  clear();
  // av_channel_layout_copy returns a negative code on failure, which becomes false here.
  return av_channel_layout_copy(&layout_, &other) >= 0;
}

void ChannelLayout::clear() { av_channel_layout_uninit(&layout_); }

}  // namespace MireluneLib
