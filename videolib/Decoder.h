#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "videolib/FFmpegOwners.h"
#include "videolib/PacketBuffer.h"
#include "videolib/Picture.h"
#include "videolib/ReturnCode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace MireluneLib {

class Encoder;
class Transcoder;

// Reads one media file: pictures and 16-bit audio samples, seeking by time or frame index, picture conversion.
// Times are milliseconds from the stream's start inside, seconds (double) outside.
// Every public operation takes the decoder's lock: pictures and seeks come from the message-loop thread while
// the sound of the same file is pulled from the wave-out callback thread.
class Decoder {
  friend class Encoder;
  friend class Transcoder;

public:
  // fileName as the file system spells it (UTF-8): a caller holding Windows-1252 text converts it first.
  explicit Decoder(const char* fileName);
  // Virtual so that a derived decoder deleted through this type is destroyed whole.
  virtual ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Pictures of more pixels than this are refused at opening, from the stream's coded size and before one is
  // decoded (FormatUnsupportedError): the program's cap on every picture it reads. A picture that grows past it
  // later in the stream is refused by the video decoder itself, before it is decoded: it is skipped.
  static constexpr uint64_t maxPicturePixels = 16777216;
  static_assert(maxAllocationBytes >= 2 * 8 * maxPicturePixels, "a picture of the cap in 16-bit RGBA fits twice");

  ReturnCode open();
  ReturnCode close();
  // The coded size of the video stream that the last opening refused for its size; false when it refused none, or
  // when the size shows only in the pictures (an elementary stream), which are then not decoded to learn it.
  bool getRefusedPictureSize(uint32_t& width, uint32_t& height);
  ReturnCode testOpen();
  ReturnCode testClose();
  bool isVideoPresent();
  bool isAudioPresent();

  virtual uint32_t getWidth();
  virtual uint32_t getHeight();
  virtual int32_t getBitRate();
  virtual double getFrameRate();
  virtual int64_t getDurationMilliseconds();
  // Where the file's play ends on the pictures' clock (ms from the earliest picture): when its pictures end (the
  // last one's time plus its duration) and its sound ends, whichever is later; a container may say more or less.
  // The container's duration where the streams' ends cannot be read, and for a file without pictures.
  int64_t getStreamsEndMilliseconds();
  virtual double getDurationSeconds();
  virtual AVSampleFormat getSampleFormat();
  virtual const char* getFileName();
  virtual uint64_t getFrameIndex();
  virtual double getFrameTime();
  virtual double getNextFrameTime();
  virtual ReturnCode nextFrame();
  virtual ReturnCode nextAudioFrame(bool place);
  virtual ReturnCode prevFrame();
  virtual uint8_t getCbFactor();
  virtual uint8_t getCrFactor();
  virtual uint8_t* getLuminance();
  virtual uint8_t* getCr();
  virtual uint8_t* getCb();
  virtual uint8_t* getRGB();
  virtual char* getRGBA(char* buffer);
  virtual uint8_t* getRGBA();
  // The current picture as bottom-up BGRA (getRGBA()'s bytes) converted straight into the caller's buffer of
  // getWidth() x getHeight() x 4 bytes: no copy for a caller that keeps its own image.
  char* getBGRA(char* buffer);
  virtual ReturnCode setFrame(uint64_t index);
  virtual ReturnCode setFrameByTime(int64_t milliseconds);
  virtual ReturnCode setFrameByTime(double seconds);
  virtual ReturnCode setPosition(int64_t milliseconds);

  double getFirstFrameTime();
  double getFirstAudioSampleTime();
  uint32_t getAudioSampleRate();
  uint32_t getAudioChannelNumber();
  uint32_t getAudioBitRate();
  AVCodecContext* getAudioCodec();
  AVCodecContext* getVideoCodec();

  double getTime();
  double getAudioTime();
  int64_t getAVPosition();
  // A new buffer of the samples last decoded, released by the caller with free(); null when there are none.
  int16_t* getAudioSamples();
  int32_t getAudioSamplesSize();

  ReturnCode getRawFrame(Picture* picture, int* pixelFormat);
  uint8_t* getRGB(int width, int height);

protected:
  virtual ReturnCode readNextFrame();
  virtual ReturnCode placeAtNextFrame(bool video);
  virtual ReturnCode decodeFrame();
  virtual ReturnCode decodeAudioFrame();

  ReturnCode _open();
  void reset();
  // Reads the packets of the file's last seconds for the streams' end (open's; the file is reopened after it).
  int64_t readStreamsEnd();
  static int videoStreamOf(AVFormatContext* context);
  // Notes the size of a stream whose pictures exceed the cap.
  bool refusesPictureOf(const AVStream* stream);
  uint32_t _getWidth();
  uint32_t _getHeight();

  ReturnCode _setFrame(int64_t t);
  ReturnCode setFrameClassic(int64_t t);
  ReturnCode setAudioClassic(int64_t t);
  ReturnCode setAudioFast(int64_t t);
  int64_t pts2TimeStamp(int64_t ts, AVRational timeBase);
  int64_t timeStamp2pts(int64_t milliseconds, AVRational timeBase);
  uint64_t frameIndexFromTimeStamp(int64_t milliseconds);
  int64_t timeStampFromFrameIndex(uint64_t index);
  bool compareTimeStamps(int64_t a, int64_t b);
  ReturnCode reallocTransitionPicture(int width, int height);

  // Helpers of this implementation.
  double tolerance();
  bool withinPeriod(int64_t a, int64_t b);
  void setClock(bool video, int64_t dts);
  // The video clock of a picture the decoder handed out: its own presentation time (FFmpeg's best estimate of it)
  // from the stream's earliest picture. A decoder with B-frames hands a picture out packets after its own, so the
  // packets' decoding times run ahead of it. A picture without a time keeps the packet's clock, or one period on
  // from the last picture when it comes out at the end.
  void setPictureClock(const AVFrame* picture, bool drained);
  // The picture kept by a seek becomes the current one; false when none is kept.
  bool takeKeptPicture();
  void releaseConversions();
  // Called for every new picture: a stream may change its picture size or pixel format mid-way (MPEG-4 Part 2,
  // H.264, transport streams), and every buffer and context sized for the old one is then remade.
  void followPicture();
  ReturnCode deliverAudio(AVFrame* frame, int* written);
  ReturnCode drainVideo();
  // The same for the sound: at the end of the file the audio decoder may still hold samples (WMA holds a whole
  // block); they come out one block a call, then VideoEndError.
  ReturnCode drainAudio();
  // The next packet of a queue, checked for decoding; on a failure it is released and *packet is null.
  ReturnCode takePacket(PacketBuffer* queue, AVPacket** packet);
  bool convertBottomUp(int kind, uint8_t* dst, int dstLinesize, AVPixelFormat dstFormat);
  // The current picture as packed 32-bit `format` into a caller's buffer; null when there is none.
  char* convertInto(char* buffer, int kind, AVPixelFormat format);

  // Consecutive read failures that are neither the end nor an I/O error before reading gives up.
  static constexpr int maxReadRetries = 256;
  static constexpr int sampleAreaHalf = 576000;

  int videoStreamIndex_;
  int audioStreamIndex_;
  InputContextPtr formatContext_;
  CodecContextPtr videoContext_;
  CodecContextPtr audioContext_;
  bool frameReady_;
  bool opened_;

  int64_t luminanceTime_;
  bool luminanceValid_;
  AvBuffer luminance_;

  Picture yuvPicture_;
  AvBuffer yuvBuffer_;
  Picture bgrPicture_;
  AvBuffer bgrBuffer_;
  int64_t bgrTime_;
  bool bgrValid_;
  Picture bgraPicture_;
  AvBuffer bgraBuffer_;
  int64_t bgraTime_;
  bool bgraValid_;
  // Size and pixel format of the current picture, which every conversion buffer and context is made for: the
  // stream's at opening, then each decoded picture's.
  int pictureWidth_;
  int pictureHeight_;
  int pictureFormat_;
  // The current picture as the video decoder delivered it (none after opening or reopening).
  FramePtr decoded_;
  bool pictureCurrent_;
  // A seek stays on the last picture whose time came: one decoded past the target (pictures further apart than
  // the nominal rate says) is kept here with its time and is the next picture handed out.
  FramePtr keptPicture_;
  int64_t keptClock_;
  bool pictureKept_;
  // The picture before the current one during a seek, with its time.
  FramePtr previousPicture_;
  Picture transitionPicture_;
  AvBuffer transitionBuffer_;
  Picture transitionRgbPicture_;
  AvBuffer transitionRgbBuffer_;
  int transitionWidth_;
  int transitionHeight_;
  ScalerPtr transitionContext_;
  // One cached scaling context per kind of same-size conversion (BGRA, BGR, RGBA, YUV 4:2:0), so that callers
  // asking for several kinds each frame do not rebuild them.
  ScalerPtr conversionContexts_[4];
  // swscale may write a block past the end of a row: packed conversions go top-down into these padded pictures
  // (BGRA, BGR, RGBA), whose rows are then copied last to first into the compact result.
  FramePtr packedPictures_[3];

  uint32_t refusedWidth_;
  uint32_t refusedHeight_;

  char fileName_[1024];
  bool fileNameTooLong_;
  bool audioTimeStampsIgnored_;
  int64_t duration_;
  int64_t streamsEnd_;

  int64_t videoClock_;
  int64_t videoStart_;
  bool videoStartKnown_;
  int64_t firstFrameTime_;
  // The earliest picture's presentation time (stream units, then ms), which the pictures' clock counts from.
  int64_t pictureStartTs_;
  int64_t pictureStart_;
  bool pictureStartKnown_;
  bool videoDrained_;
  bool audioDrained_;
  // Reading met the end of the file: once the audio queue is empty, what the audio decoder holds is the rest.
  bool inputEnded_;

  std::vector<uint8_t> delivered_;  // samples handed out by getAudioSamples
  int32_t returnedBytes_;  // size of the block last produced or handed out
  int32_t deliveredBytes_;

  int64_t firstAudioTime_;
  int64_t audioClock_;
  int64_t audioStart_;
  bool audioStartKnown_;
  int deliveredChannels_;
  // Made for the format, rate and channel layout of the audio decoder's frames, remade when they change.
  ResamplerPtr resampler_;
  int resamplerFormat_;
  int resamplerRate_;
  ChannelLayout resamplerLayout_;

  PacketPtr readPacket_;
  FramePtr scratchFrame_;
  std::unique_ptr<PacketBuffer> videoQueue_;
  std::unique_ptr<PacketBuffer> audioQueue_;

  // Guards the whole decoder; recursive because operations build on each other.
  std::recursive_mutex lock_;
};

}  // namespace MireluneLib
