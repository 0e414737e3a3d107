#pragma once

#include <cstdint>
#include <string>

#include "videolib/Decoder.h"
#include "videolib/FFmpegOwners.h"
#include "videolib/Picture.h"
#include "videolib/ReturnCode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace MireluneLib {

// Writes one media file: at most one video and one audio stream, each encoded from pictures and samples handed
// in, or copied packet by packet from a Decoder.
class Transcoder;

class Encoder {
  friend class Transcoder;

public:
  static constexpr int videoBufferSize = 1048576;

  // fileName as the file system spells it (UTF-8), like the decoder's.
  explicit Encoder(const char* fileName);
  ~Encoder();
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  ReturnCode chooseFormat(const char* shortName);
  ReturnCode chooseVideoCodec(const char* name);
  ReturnCode chooseAudioCodec(const char* name);
  ReturnCode setVideoParameters(int width, int height, double bitRate, double frameRate, const char* name);
  ReturnCode setVideoParameters(Decoder* decoder);
  ReturnCode setAudioParameters(int sampleRate, int channels, double bitRate, const char* name,
                                AVSampleFormat format);
  ReturnCode setAudioParameters(Decoder* decoder);
  ReturnCode open();
  void close();
  // Packed 24-bit RGB stored bottom row first, as a device-independent bitmap.
  ReturnCode addFrame(const char* data, int width, int height);
  ReturnCode addRawFrame(const Picture* picture, int width, int height, int pixelFormat);
  ReturnCode addAudioFrame(const char* samples, int bytes, int channels, int sampleRate, AVSampleFormat format);
  ReturnCode addPacket(AVPacket* packet);
  ReturnCode addSequence(Decoder* decoder, uint64_t first, uint64_t count);
  ReturnCode addSequence(Decoder* decoder, int64_t startMs, int64_t lengthMs);
  int getWidth() { return width_; }
  int getHeight() { return height_; }
  double getBitRate() { return bitRate_; }
  double getFrameRate() { return frameRate_; }

protected:
  ReturnCode chooseFormat();
  ReturnCode chooseCodec();
  ReturnCode chooseCodec(const char* name, int type);
  ReturnCode reallocTransitionPicture(int width, int height, int format);
  // Converts and encodes one picture; bottomUp reads it last row first, as a device-independent bitmap is stored.
  ReturnCode encodePicture(const Picture* picture, int width, int height, int pixelFormat, bool bottomUp);
  ReturnCode reallocAudioResampler(int channels, int sampleRate, AVSampleFormat format);
  ReturnCode testOpen() { return opened_ ? OkCode : NotInitializedError; }
  ReturnCode testClose() { return opened_ ? AlreadyInitializedError : OkCode; }

  // Bytes of 16-bit samples waiting for a whole encoder frame.
  int carriedAudioBytes();
  ReturnCode openVideoStream();
  ReturnCode openAudioStream();
  ReturnCode encodeVideo(AVFrame* frame);
  ReturnCode encodeAudio(AVFrame* frame);
  ReturnCode drainEncoder(AVCodecContext* context, AVStream* stream);
  ReturnCode encodeCarried(bool all);
  void release();

  OutputContextPtr output_;
  const AVOutputFormat* format_;
  const AVCodec* videoCodec_;
  const AVCodec* audioCodec_;
  bool opened_;
  int width_;
  int height_;
  double frameRate_;
  int frameRateNum_;
  int frameRateDen_;
  double bitRate_;

  ScalerPtr transitionContext_;
  int transitionWidth_;
  int transitionHeight_;
  int transitionFormat_;
  // The caller's picture copied into FFmpeg's padded rows: swscale reads past the end of a row, and a caller's
  // buffer ends where its picture does.
  FramePtr inputFrame_;
  FramePtr scaledFrame_;
  int64_t videoFrames_;

  ResamplerPtr resampler_;
  int resamplerChannels_;
  int resamplerRate_;
  int resamplerFormat_;
  AudioFifoPtr carry_;
  int64_t audioSamples_;

  std::string fileName_;
  int videoMode_;
  int audioMode_;

  AVMediaType videoType_;
  AVCodecID videoCodecId_;
  uint32_t videoTag_;
  AVPixelFormat requestedPixelFormat_;
  AVRational videoCopyTimeBase_;
  AVStream* videoSource_;

  AVMediaType audioType_;
  AVCodecID audioCodecId_;
  uint32_t audioTag_;
  int sampleRate_;
  AVSampleFormat sampleFormat_;
  int channels_;
  int frameSize_;
  double audioBitRate_;
  AVRational audioCopyTimeBase_;
  AVStream* audioSource_;
  int64_t sourceStartTime_;

  AVStream* videoStream_;
  AVStream* audioStream_;
  int videoStreamIndex_;
  int audioStreamIndex_;
  CodecContextPtr videoContext_;
  CodecContextPtr audioContext_;
  PacketPtr packet_;
};

}  // namespace MireluneLib
