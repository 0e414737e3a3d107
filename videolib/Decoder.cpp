/*
 * Decodes one local media file with FFmpeg into pictures and 16-bit interleaved sound, under a
 * recursive mutex that each public method takes. open probes the file once: it reads up to the
 * first picture or audio block, measures the duration by walking packets when the container gives
 * none, and scans the tail for the streams' end. It then closes and reopens the file, keeping the
 * start times it learned. readNextFrame sorts packets into a video queue and an audio queue, and
 * placeAtNextFrame sets the clocks from the head packet. nextFrame and nextAudioFrame decode from
 * those queues and drain the codecs at the end of input; clocks are milliseconds from the earliest
 * timestamp seen per stream.
 */
#include "videolib/Decoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <new>
#include <string>

#include "videolib/Resampler.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace MireluneLib {

namespace {
// FFmpeg's marker for an unknown timestamp; pts, dts and best_effort_timestamp are compared
// against it below.
const int64_t kNoTimeStamp = AV_NOPTS_VALUE;

// Byte-wise zero of the whole Picture, pointers included, so every conversion slot starts empty.
void zeroPicture(Picture& p) { std::memset(&p, 0, sizeof p); }
}  // namespace

// Recursive because locked methods call one another: open calls nextFrame, which calls
// placeAtNextFrame and readNextFrame, each taking the lock again.
#define DECODER_LOCK std::lock_guard<std::recursive_mutex> guard(lock_)

Decoder::Decoder(const char* fileName)
    : luminanceTime_(0), luminanceValid_(false), decoded_(makeFrame()), keptPicture_(makeFrame()),
      keptClock_(0), pictureKept_(false), previousPicture_(makeFrame()), refusedWidth_(0), refusedHeight_(0),
      audioTimeStampsIgnored_(false), duration_(0), streamsEnd_(0), videoStart_(0), videoStartKnown_(false),
      firstFrameTime_(-1),
      pictureStartTs_(0), pictureStart_(0), pictureStartKnown_(false),
      delivered_(sampleAreaHalf), returnedBytes_(0), firstAudioTime_(-1), audioStart_(0), audioStartKnown_(false),
      resamplerFormat_(-1), resamplerRate_(0), readPacket_(makePacket()), scratchFrame_(makeFrame()),
      videoQueue_(std::make_unique<PacketBuffer>()), audioQueue_(std::make_unique<PacketBuffer>()) {
  // The frames and the packet are made in the initializer list, so a failed allocation can only be
  // caught here.
  if (!decoded_ || !keptPicture_ || !previousPicture_ || !readPacket_ || !scratchFrame_) throw std::bad_alloc();
  // A name that does not fit is refused at opening rather than cut into another file's name.
  size_t length = fileName ? std::strlen(fileName) : 0;
  // fileName_ needs room for the terminator, so a name of exactly its size is already too long;
  // such a name is stored empty and _open answers FileOpenError.
  fileNameTooLong_ = length >= sizeof fileName_;
  if (fileNameTooLong_) length = 0;
  std::memcpy(fileName_, fileName ? fileName : "", length);
  fileName_[length] = '\0';
  zeroPicture(yuvPicture_);
  zeroPicture(bgrPicture_);
  zeroPicture(bgraPicture_);
  zeroPicture(transitionPicture_);
  zeroPicture(transitionRgbPicture_);
  // reset sets the stream indices, clocks and flags that the initializer list leaves unset.
  reset();
}

Decoder::~Decoder() { close(); }

// Also the end of close: every FFmpeg object of the open file goes with it.
void Decoder::reset() {
  videoStreamIndex_ = -1;
  audioStreamIndex_ = -1;
  // Conversion buffers and scalers are sized for the current picture and are dropped with it.
  releaseConversions();
  videoContext_.reset();
  audioContext_.reset();
  formatContext_.reset();
  pictureWidth_ = pictureHeight_ = 0;
  pictureFormat_ = AV_PIX_FMT_NONE;
  luminanceValid_ = bgrValid_ = bgraValid_ = false;
  luminanceTime_ = bgrTime_ = bgraTime_ = 0;
  // Frames are unreferenced, not freed: the AVFrame objects made in the constructor are reused
  // after a reopen.
  av_frame_unref(decoded_.get());
  pictureCurrent_ = false;
  av_frame_unref(keptPicture_.get());
  av_frame_unref(previousPicture_.get());
  pictureKept_ = false;
  opened_ = false;
  frameReady_ = false;
  videoDrained_ = false;
  audioDrained_ = false;
  inputEnded_ = false;
  videoClock_ = 0;
  audioClock_ = 0;
  deliveredChannels_ = 0;
  deliveredBytes_ = 0;
  // The last block's size survives a reopening: getAudioSamplesSize still answers it.
  videoQueue_->clear();
  audioQueue_->clear();
}

ReturnCode Decoder::testOpen() {
  DECODER_LOCK;
  return opened_ ? OkCode : NotInitializedError;
}

ReturnCode Decoder::testClose() {
  DECODER_LOCK;
  return opened_ ? AlreadyInitializedError : OkCode;
}

bool Decoder::isVideoPresent() {
  DECODER_LOCK;
  return videoStreamIndex_ >= 0;
}

bool Decoder::isAudioPresent() {
  DECODER_LOCK;
  return audioStreamIndex_ >= 0;
}

namespace {
// Returns an opened decoder context for the stream, or null when no decoder exists or setup fails;
// the owning pointer frees a half-built context.
CodecContextPtr openCodec(AVStream* stream) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return nullptr;
  CodecContextPtr context(avcodec_alloc_context3(codec));
  if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0) return nullptr;
  context->pkt_timebase = stream->time_base;
  context->thread_count = 1;
  // Asks for 16-bit samples, the delivered format; if a codec gives another format, deliverAudio's
  // resampler converts it.
  if (context->codec_type == AVMEDIA_TYPE_AUDIO) context->request_sample_fmt = AV_SAMPLE_FMT_S16;
  // A stream may grow past the cap after its header: the decoder refuses such a picture before decoding it.
  if (context->codec_type == AVMEDIA_TYPE_VIDEO) context->max_pixels = int64_t{Decoder::maxPicturePixels};
  if (avcodec_open2(context.get(), codec, nullptr) < 0) return nullptr;
  return context;
}
}  // namespace

// The first stream of pictures to play; cover art (a sound file's attached picture) is a tag, not pictures.
int Decoder::videoStreamOf(AVFormatContext* context) {
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    const AVStream* stream = context->streams[i];
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
      return static_cast<int>(i);
  }
  return -1;
}

// Unknown sizes (zero or negative) pass here, and the product is taken in 64 bits so two large
// ints cannot overflow. Only a refusal records the size, so getRefusedPictureSize reports it until
// open clears it.
bool Decoder::refusesPictureOf(const AVStream* stream) {
  const AVCodecParameters* par = stream->codecpar;
  if (par->width <= 0 || par->height <= 0 ||
      static_cast<uint64_t>(par->width) * static_cast<uint64_t>(par->height) <= maxPicturePixels)
    return false;
  refusedWidth_ = static_cast<uint32_t>(par->width);
  refusedHeight_ = static_cast<uint32_t>(par->height);
  return true;
}

bool Decoder::getRefusedPictureSize(uint32_t& width, uint32_t& height) {
  DECODER_LOCK;
  // A zero width means nothing was refused, because a refusal always stores two positive
  // dimensions.
  if (refusedWidth_ == 0) return false;
  width = refusedWidth_;
  height = refusedHeight_;
  return true;
}

namespace {
// A decoder reads ordinary local files only: its own file and every file a playlist inside it names. A FIFO or a
// device would hold the caller until some writer came, and a protocol name (tcp:, http:, concat:, subfile,, file:)
// would reach the network or read something else than the file named. Each name is opened without blocking and
// checked, and FFmpeg then reads that very file through the descriptor, with the file protocol alone.
int openOrdinaryFile(const char* name) {
  // O_NOCTTY keeps a terminal device from becoming the controlling terminal before fstat refuses
  // it; O_CLOEXEC keeps the descriptor out of child processes.
  const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The demultiplexer's opener, for its own file and for those its file names.
int openLocalInput(AVFormatContext* context, AVIOContext** pb, const char* url, int flags, AVDictionary** options) {
  // Writing is refused outright, and every failure reaches FFmpeg as EPERM, which fails that open.
  if (flags & AVIO_FLAG_WRITE) return AVERROR(EPERM);
  const int fd = openOrdinaryFile(url);
  if (fd < 0) return AVERROR(EPERM);
  char byDescriptor[32];
  // Reopening through /proc/self/fd makes avio read the very file fstat checked, even if the name
  // is replaced in between. avio_open2 opens its own descriptor, so this one is closed afterwards.
  std::snprintf(byDescriptor, sizeof byDescriptor, "/proc/self/fd/%d", fd);
  AVDictionary* own = nullptr;
  // The caller's options are used when given, so the whitelist reaches them; otherwise a local
  // dictionary is built and freed below.
  AVDictionary** protocolOptions = options ? options : &own;
  int result = av_dict_set(protocolOptions, "protocol_whitelist", "file", 0);
  if (result >= 0) result = avio_open2(pb, byDescriptor, flags, &context->interrupt_callback, protocolOptions);
  av_dict_free(&own);
  ::close(fd);
  return result;
}

// Every demultiplexer but the list of files (concat), which opens the files it names in contexts of its own that
// this opener does not reach.
const char* demuxersReadingLocalFiles() {
  // Built once, on first use, by a static initializer; the comma-separated list is the value of
  // the format whitelist.
  static const std::string names = [] {
    std::string all;
    void* at = nullptr;
    while (const AVInputFormat* format = av_demuxer_iterate(&at)) {
      if (std::strcmp(format->name, "concat") == 0) continue;
      if (!all.empty()) all += ',';
      all += format->name;
    }
    return all;
  }();
  return names.c_str();
}
}  // namespace

// Everything is opened into locals and kept only once the whole opening succeeded.
ReturnCode Decoder::_open() {
  if (opened_) return AlreadyInitializedError;
  if (fileNameTooLong_) return FileOpenError;
  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) return MemoryError;
  // The file is opened here, so that a name which is no ordinary file is refused before FFmpeg sees it; the
  // protocol list and the opener go to every input opened beside it.
  raw->io_open = openLocalInput;
  AVIOContext* input = nullptr;
  // Both whitelists are set before any input is opened, so inputs opened through io_open inherit
  // them.
  if (av_opt_set(raw, "protocol_whitelist", "file", 0) < 0 ||
      av_opt_set(raw, "format_whitelist", demuxersReadingLocalFiles(), 0) < 0 ||
      openLocalInput(raw, &input, fileName_, AVIO_FLAG_READ, nullptr) < 0) {
    avformat_free_context(raw);
    return FileOpenError;
  }
  raw->pb = input;
  if (avformat_open_input(&raw, fileName_, nullptr, nullptr) < 0) {  // frees the context, not the input
    avio_closep(&input);
    return FileOpenError;
  }
  raw->flags &= ~AVFMT_FLAG_CUSTOM_IO;  // the context closes its input with itself
  // From here on, the owner frees the context and its input on each early return.
  InputContextPtr context(raw);
  // Most containers give the picture size in their header: a picture beyond the cap is refused before the stream
  // information is read, which may decode pictures.
  if (int video = videoStreamOf(context.get()); video >= 0 && refusesPictureOf(context->streams[video])) {
    return FormatUnsupportedError;
  }
  // Where the size shows only in the pictures (elementary streams), the probing decoder is told the cap too, so that
  // it does not decode a picture beyond it.
  std::vector<AVDictionary*> probing(context->nb_streams, nullptr);
  // One option dictionary per stream, as avformat_find_stream_info expects; each is freed
  // afterwards, whatever FFmpeg left in it.
  for (AVDictionary*& options : probing) av_dict_set_int(&options, "max_pixels", int64_t{maxPicturePixels}, 0);
  // With no streams the vector is empty, and null is passed instead of its data.
  const int found = avformat_find_stream_info(context.get(), probing.empty() ? nullptr : probing.data());
  for (AVDictionary*& options : probing) av_dict_free(&options);
  if (found < 0) return FormatUnsupportedError;
  int video = videoStreamOf(context.get()), audio = -1;
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    // The first audio stream is taken; later ones are ignored.
    if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && audio < 0) audio = static_cast<int>(i);
  }
  if (video < 0 && audio < 0) return VideoStreamMissingError;
  if (video >= 0) {
    AVCodecParameters* par = context->streams[video]->codecpar;
    // A video stream whose size is still unknown after probing cannot have its buffers sized, so
    // the file is refused.
    if (par->width == 0 || par->height == 0) return FormatUnsupportedError;
    // Checked again, because probing may have learned the size only now.
    if (refusesPictureOf(context->streams[video])) return FormatUnsupportedError;
  }
  CodecContextPtr videoContext, audioContext;
  if (video >= 0 && !(videoContext = openCodec(context->streams[video]))) return CodecUnsupportedError;
  if (audio >= 0 && !(audioContext = openCodec(context->streams[audio])))
    audio = -1;  // no audio decoder: the file plays without sound
  AvBuffer luminance;
  if (video >= 0) {
    // One byte per pixel for the luminance plane; a 3840x2160 picture takes 8294400 bytes, a
    // product computed in size_t.
    luminance.reset(static_cast<uint8_t*>(av_malloc(static_cast<size_t>(videoContext->width) * videoContext->height)));
    if (!luminance) return MemoryError;
    pictureWidth_ = videoContext->width;
    pictureHeight_ = videoContext->height;
    pictureFormat_ = videoContext->pix_fmt;
  }
  if (audio >= 0) {
    int channels = audioContext->ch_layout.nb_channels;
    // Delivered sound is mono or stereo: 1 channel stays 1, 6 channels become 2, and a layout
    // claiming 0 channels counts as mono.
    deliveredChannels_ = channels <= 2 ? (channels < 1 ? 1 : channels) : 2;
  }
  formatContext_ = std::move(context);
  videoContext_ = std::move(videoContext);
  audioContext_ = std::move(audioContext);
  luminance_ = std::move(luminance);
  videoStreamIndex_ = video;
  audioStreamIndex_ = audio;
  // On the reopen done by open, the start times found while probing are kept; only a first open
  // starts them over.
  if (!videoStartKnown_) {
    videoStart_ = 0;
    firstFrameTime_ = -1;
  }
  if (!audioStartKnown_) {
    audioStart_ = 0;
    firstAudioTime_ = -1;
  }
  opened_ = true;
  return OkCode;
}

ReturnCode Decoder::open() {
  DECODER_LOCK;
  if (opened_) return AlreadyInitializedError;
  reset();
  videoStartKnown_ = false;
  pictureStartKnown_ = false;
  audioStartKnown_ = false;
  refusedWidth_ = refusedHeight_ = 0;
  ReturnCode result = _open();
  if (result != OkCode) return result;
  // NoFrameError means a packet gave no picture yet, so reading goes on; the loop stops at the
  // first picture or audio block, or on any other error.
  if (videoStreamIndex_ >= 0) {
    while ((result == OkCode || result == NoFrameError) && firstFrameTime_ < 0) result = nextFrame();
  } else {
    while ((result == OkCode || result == NoFrameError) && firstAudioTime_ < 0) result = nextAudioFrame(true);
  }
  if (result == OkCode) {
    if (formatContext_->duration != kNoTimeStamp) {
      // The container duration is in AV_TIME_BASE microseconds; 12345678 becomes 12345 ms.
      duration_ = static_cast<int64_t>(formatContext_->duration * 1000.0 / 1000000.0);
    } else {
      bool video = videoStreamIndex_ >= 0;
      PacketBuffer* queue = video ? videoQueue_.get() : audioQueue_.get();
      // Without a container duration, packets are walked to the end undecoded, each moving the
      // clock, so the last clock value becomes the duration.
      while (placeAtNextFrame(video) == OkCode) {
        queue->deleteNext();
        duration_ = video ? videoClock_ : audioClock_;
      }
      // A walk that never moved the clock gives no duration, and the file is refused.
      if (duration_ == 0) result = FormatUnsupportedError;
    }
  }
  // Runs before close because it seeks within the probing context.
  if (result == OkCode) streamsEnd_ = readStreamsEnd();
  // Probing used up the file, so it is opened afresh; reset leaves duration_, streamsEnd_ and the
  // known start times as they are.
  close();
  if (result != OkCode) return result;
  return _open();
}

int64_t Decoder::readStreamsEnd() {
  // Enough for the last packets of both streams of an interleaved file; the seek lands on a key frame before.
  constexpr int64_t kTailMs = 3000;
  // Without pictures, or without a known picture start, there is no origin to measure against, and
  // the duration stands.
  if (videoStreamIndex_ < 0 || !pictureStartKnown_) return duration_;
  AVFormatContext* context = formatContext_.get();
  // A 10000 ms file seeks to 7000 ms, passed as 7000000 microseconds, as stream index -1 requires.
  const int64_t from = std::max<int64_t>(0, duration_ - kTailMs);
  if (av_seek_frame(context, -1, from * 1000, AVSEEK_FLAG_BACKWARD) < 0) return duration_;
  const double rate = getFrameRate();
  // The picture period in ms from the frame rate: 25 fps gives 40, and an unknown rate gives 0.
  const int64_t period = rate > 0 ? static_cast<int64_t>(std::llround(1000.0 / rate)) : 0;
  int64_t pictures = -1, sound = -1;
  AVPacket* packet = readPacket_.get();
  for (int failures = 0; failures < maxReadRetries;) {
    if (const int r = av_read_frame(context, packet); r < 0) {
      // End of input or an I/O error ends the scan; any other read error counts toward
      // maxReadRetries.
      if (r == AVERROR_EOF || avio_feof(context->pb) || (context->pb && context->pb->error)) break;
      ++failures;
      continue;
    }
    const int index = packet->stream_index;
    const int64_t ts = packet->pts != kNoTimeStamp ? packet->pts : packet->dts;
    if (ts != kNoTimeStamp && (index == videoStreamIndex_ || index == audioStreamIndex_)) {
      const AVRational tb = context->streams[index]->time_base;
      // A picture whose packet gives no duration lasts one period.
      if (index == videoStreamIndex_) {
        // Ends are measured from pictureStart_, the same origin the picture clock uses.
        const int64_t end = av_rescale_q(ts, tb, AVRational{1, 1000}) - pictureStart_ +
                            (packet->duration > 0 ? av_rescale_q(packet->duration, tb, AVRational{1, 1000}) : period);
        pictures = std::max(pictures, end);
      } else {
        // An audio packet with a negative duration counts as zero length.
        const int64_t end = av_rescale_q(ts + std::max<int64_t>(packet->duration, 0), tb, AVRational{1, 1000});
        sound = std::max(sound, end - pictureStart_);
      }
    }
    av_packet_unref(packet);
  }
  av_packet_unref(packet);
  // If no picture packet was seen the duration stands; otherwise the later of the picture end and
  // the sound end wins.
  if (pictures < 0) return duration_;
  return std::max(pictures, sound);
}

int64_t Decoder::getStreamsEndMilliseconds() {
  DECODER_LOCK;
  return streamsEnd_;
}

void Decoder::releaseConversions() {
  yuvBuffer_.reset();
  bgrBuffer_.reset();
  bgraBuffer_.reset();
  luminance_.reset();
  transitionBuffer_.reset();
  transitionRgbBuffer_.reset();
  transitionContext_.reset();
  transitionWidth_ = transitionHeight_ = 0;
  // Every per-slot scaler and packed picture goes too.
  for (ScalerPtr& c : conversionContexts_) c.reset();
  for (FramePtr& f : packedPictures_) f.reset();
}

ReturnCode Decoder::close() {
  DECODER_LOCK;
  if (!opened_) return NotInitializedError;
  reset();
  return OkCode;
}

// Properties. A file without video answers 0 for the picture properties.

// The current picture's size: a stream may change it mid-way.
uint32_t Decoder::_getWidth() { return videoContext_ ? static_cast<uint32_t>(pictureWidth_) : 0; }

uint32_t Decoder::_getHeight() { return videoContext_ ? static_cast<uint32_t>(pictureHeight_) : 0; }

uint32_t Decoder::getWidth() {
  DECODER_LOCK;
  return opened_ ? _getWidth() : 0;
}

uint32_t Decoder::getHeight() {
  DECODER_LOCK;
  return opened_ ? _getHeight() : 0;
}

int32_t Decoder::getBitRate() {
  DECODER_LOCK;
  if (!opened_) return 0;
  // The codec's bit rate in kbit/s comes first; the container's is used when the codec gives 0.
  int32_t rate = videoContext_ ? static_cast<int32_t>(videoContext_->bit_rate / 1000) : 0;
  if (rate == 0) rate = static_cast<int32_t>(formatContext_->bit_rate / 1000);
  return rate;
}

double Decoder::getFrameRate() {
  DECODER_LOCK;
  if (!opened_ || videoStreamIndex_ < 0) return -1.0;
  if (!formatContext_ || !formatContext_->streams[videoStreamIndex_]) return 0.0;
  AVRational r = formatContext_->streams[videoStreamIndex_]->r_frame_rate;
  // A zero denominator gives 0 instead of a division.
  return r.den > 0 ? static_cast<double>(r.num) / r.den : 0.0;
}

int64_t Decoder::getDurationMilliseconds() {
  DECODER_LOCK;
  return duration_;
}

double Decoder::getDurationSeconds() {
  DECODER_LOCK;
  return duration_ / 1000.0;
}

AVSampleFormat Decoder::getSampleFormat() {
  DECODER_LOCK;
  if (!opened_ || !videoContext_) return AV_SAMPLE_FMT_NONE;
  return videoContext_->sample_fmt;
}

// Not locked: fileName_ is written only in the constructor.
const char* Decoder::getFileName() { return fileName_; }

double Decoder::getFirstFrameTime() {
  DECODER_LOCK;
  // Answers -0.001 before any picture, since firstFrameTime_ starts at -1.
  return firstFrameTime_ / 1000.0;
}

double Decoder::getFirstAudioSampleTime() {
  DECODER_LOCK;
  return firstAudioTime_ / 1000.0;
}

uint32_t Decoder::getAudioSampleRate() {
  DECODER_LOCK;
  return audioContext_ ? static_cast<uint32_t>(audioContext_->sample_rate) : 0;
}

uint32_t Decoder::getAudioChannelNumber() {
  DECODER_LOCK;
  return audioContext_ ? static_cast<uint32_t>(audioContext_->ch_layout.nb_channels) : 0;
}

uint32_t Decoder::getAudioBitRate() {
  DECODER_LOCK;
  return audioContext_ ? static_cast<uint32_t>(audioContext_->bit_rate / 1000) : 0;
}

AVCodecContext* Decoder::getAudioCodec() {
  DECODER_LOCK;
  return audioContext_.get();
}

AVCodecContext* Decoder::getVideoCodec() {
  DECODER_LOCK;
  return videoContext_.get();
}

// Reading and decoding.

ReturnCode Decoder::readNextFrame() {
  DECODER_LOCK;
  if (!opened_) return NotInitializedError;
  int failures = 0;
  for (;;) {
    int r = av_read_frame(formatContext_.get(), readPacket_.get());
    if (r < 0) {
      AVIOContext* pb = formatContext_->pb;
      // A damaged stretch is skipped by reading on, but not for ever.
      if (r == AVERROR_EOF || (pb && (avio_feof(pb) || pb->error)) || ++failures >= maxReadRetries) {
        // inputEnded_ is what lets nextAudioFrame drain the audio decoder once its queue runs dry.
        inputEnded_ = true;
        return VideoEndError;
      }
      continue;
    }
    // Each call queues at most one packet of the played streams; packets of other streams are
    // dropped.
    if (readPacket_->stream_index == videoStreamIndex_) {
      videoQueue_->append(readPacket_.get());
      return OkCode;
    }
    if (readPacket_->stream_index == audioStreamIndex_) {
      audioQueue_->append(readPacket_.get());
      return OkCode;
    }
    av_packet_unref(readPacket_.get());
  }
}

// Turns a packet dts into the stream clock in ms, relative to the earliest time seen. Without a
// dts, the clock advances by one picture period, or by the length of the last sound block.
void Decoder::setClock(bool video, int64_t dts) {
  AVStream* stream = formatContext_->streams[video ? videoStreamIndex_ : audioStreamIndex_];
  AVRational tb = stream->time_base;
  int64_t& clock = video ? videoClock_ : audioClock_;
  int64_t& start = video ? videoStart_ : audioStart_;
  bool& known = video ? videoStartKnown_ : audioStartKnown_;
  if (dts == kNoTimeStamp) {
    if (video) {
      double rate = getFrameRate();
      clock += rate > 0 ? static_cast<int64_t>(1000.0 / rate) : 0;
    } else {
      // The last block's duration, from the samples actually delivered (down-mixed to at most two channels).
      int rate = audioContext_->sample_rate;
      // 4096 bytes of stereo at 44100 Hz are 1024 samples, so the clock moves about 23 ms.
      if (rate > 0 && deliveredChannels_ > 0)
        clock += static_cast<int64_t>(returnedBytes_ * 1000.0 / deliveredChannels_ * 0.5 / rate);
    }
    // An untimed clock can still pull the start back, so the start never lies after a clock value.
    if (!known || clock < start) start = clock;
    known = true;
    return;
  }
  // With time base 1/90000, dts 900000 gives 10000 ms; if that is the first time seen, the start
  // becomes 10000 and the clock 0.
  int64_t t = static_cast<int64_t>(static_cast<double>(tb.num * dts) / tb.den * 1000.0);
  if (!known || t < start) start = t;
  known = true;
  int64_t s = static_cast<int64_t>(static_cast<double>(start) * tb.den / tb.num / 1000.0);
  clock = static_cast<int64_t>(static_cast<double>((dts - s) * tb.num) / tb.den * 1000.0);
}

ReturnCode Decoder::placeAtNextFrame(bool video) {
  DECODER_LOCK;
  if (!opened_) return NotInitializedError;
  if (video ? videoStreamIndex_ < 0 : audioStreamIndex_ < 0) return VideoPacketBufferEmptyError;
  PacketBuffer* queue = video ? videoQueue_.get() : audioQueue_.get();
  // The head is only looked at here, not removed; decoding or deleteNext consumes it later.
  while (queue->count() == 0) {
    ReturnCode r = readNextFrame();
    if (r != OkCode) return r;
  }
  AVPacket* head = queue->readNext();
  if (!head) return VideoPacketBufferEmptyError;
  // An empty packet leaves the clock untouched and clears frameReady_.
  if (head->size <= 0) {
    frameReady_ = false;
    return OkCode;
  }
  if (video) {
    setClock(true, head->dts);
    frameReady_ = true;
    return OkCode;
  }
  // In an audio-only file, a packet stamped 0 in both pts and dts after the start is known stops
  // timestamps from counting. From then on, every audio packet is timed by the samples delivered.
  if ((videoStreamIndex_ < 0 && audioStartKnown_ && head->pts == 0 && head->dts == 0) || audioTimeStampsIgnored_) {
    head->dts = kNoTimeStamp;
    audioTimeStampsIgnored_ = true;
  }
  setClock(false, head->dts);
  return OkCode;
}

// Removes the queue head and takes it over; on any error the packet is unreferenced and the caller
// gets null.
ReturnCode Decoder::takePacket(PacketBuffer* queue, AVPacket** packet) {
  *packet = queue->extractNext();
  if (!*packet) return VideoPacketBufferEmptyError;
  ReturnCode code = OkCode;
  if (!opened_) code = NotInitializedError;
  else if ((*packet)->size <= 0 || !(*packet)->data) code = BadParamsError;
  if (code != OkCode) {
    av_packet_unref(*packet);
    *packet = nullptr;
  }
  return code;
}

ReturnCode Decoder::decodeFrame() {
  DECODER_LOCK;
  AVPacket* packet = nullptr;
  if (ReturnCode code = takePacket(videoQueue_.get(), &packet); code != OkCode) return code;
  bool got = false;
  int r = avcodec_send_packet(videoContext_.get(), packet);
  if (r == AVERROR(EAGAIN)) {
    // The decoder still holds a picture: take it, then it accepts the packet.
    got = avcodec_receive_frame(videoContext_.get(), scratchFrame_.get()) == 0;
    avcodec_send_packet(videoContext_.get(), packet);
  }
  av_packet_unref(packet);
  if (!got) got = avcodec_receive_frame(videoContext_.get(), scratchFrame_.get()) == 0;
  if (!got) return NoFrameError;
  // The picture is moved rather than copied, which leaves scratchFrame_ blank for the next
  // receive.
  av_frame_unref(decoded_.get());
  av_frame_move_ref(decoded_.get(), scratchFrame_.get());
  pictureCurrent_ = true;
  // followPicture drops conversions built for another size or format before anything converts this
  // picture.
  followPicture();
  setPictureClock(decoded_.get(), false);
  // The first decoded picture's clock becomes the origin of getFrameTime.
  if (firstFrameTime_ < 0) firstFrameTime_ = videoClock_;
  return OkCode;
}

void Decoder::setPictureClock(const AVFrame* picture, bool drained) {
  const int64_t ts = picture->best_effort_timestamp;
  // Without a timestamp, only drained pictures advance the clock; a picture decoded from a packet
  // keeps the clock that placeAtNextFrame set from its dts.
  if (ts == kNoTimeStamp) {
    if (drained) {
      double rate = getFrameRate();
      videoClock_ += rate > 0 ? static_cast<int64_t>(1000.0 / rate) : 0;
    }
    return;
  }
  const AVRational tb = formatContext_->streams[videoStreamIndex_]->time_base;
  // pictureStartTs_ follows the smallest timestamp seen; with time base 1/1000, a first ts of 500
  // and then 1500 gives a clock of 1000.
  if (!pictureStartKnown_ || ts < pictureStartTs_) {
    pictureStartTs_ = ts;
    pictureStart_ = av_rescale_q(ts, tb, AVRational{1, 1000});
    pictureStartKnown_ = true;
  }
  videoClock_ = av_rescale_q(ts - pictureStartTs_, tb, AVRational{1, 1000});
}

void Decoder::followPicture() {
  // Same size and format: the existing conversion buffers still fit.
  if (decoded_->width == pictureWidth_ && decoded_->height == pictureHeight_ && decoded_->format == pictureFormat_)
    return;
  releaseConversions();
  luminanceValid_ = bgrValid_ = bgraValid_ = false;
  pictureWidth_ = decoded_->width;
  pictureHeight_ = decoded_->height;
  pictureFormat_ = decoded_->format;
}

// At the end of the file the decoder may still hold delayed pictures: hand them out one by one.
ReturnCode Decoder::drainVideo() {
  if (!videoDrained_) {
    // A null packet puts the codec in draining mode and is sent only once; after that, each call
    // receives one held picture until none remain.
    avcodec_send_packet(videoContext_.get(), nullptr);
    videoDrained_ = true;
  }
  if (avcodec_receive_frame(videoContext_.get(), scratchFrame_.get()) != 0) return VideoEndError;
  av_frame_unref(decoded_.get());
  av_frame_move_ref(decoded_.get(), scratchFrame_.get());
  pictureCurrent_ = true;
  followPicture();
  setPictureClock(decoded_.get(), true);
  if (firstFrameTime_ < 0) firstFrameTime_ = videoClock_;
  return OkCode;
}

bool Decoder::takeKeptPicture() {
  // A picture kept aside is handed out before anything new is read, together with the clock it
  // had.
  if (!pictureKept_) return false;
  pictureKept_ = false;
  av_frame_unref(decoded_.get());
  av_frame_move_ref(decoded_.get(), keptPicture_.get());
  videoClock_ = keptClock_;
  pictureCurrent_ = true;
  followPicture();
  return true;
}

ReturnCode Decoder::nextFrame() {
  DECODER_LOCK;
  if (opened_ && videoStreamIndex_ < 0) return VideoPacketBufferEmptyError;
  if (takeKeptPicture()) return OkCode;
  for (;;) {
    ReturnCode r = placeAtNextFrame(true);
    // The end of input switches to draining the codec; once it is empty, drainVideo answers
    // VideoEndError.
    if (r == VideoEndError && videoContext_) return drainVideo();
    if (r != OkCode) return r;
    AVPacket* head = videoQueue_->readNext();
    if (!head) return VideoPacketBufferEmptyError;
    // Empty packets are discarded here, since takePacket would refuse them.
    if (head->size <= 0) {
      videoQueue_->deleteNext();
      continue;
    }
    r = decodeFrame();
    // The codec needs more input, so the next packet is tried.
    if (r == NoFrameError) continue;
    return r;
  }
}

ReturnCode Decoder::deliverAudio(AVFrame* frame, int* written) {
  // The resampler is rebuilt only when the frames' format, rate or layout changes; it keeps the
  // input rate and changes only the sample format and channel count.
  if (!resampler_ || resamplerFormat_ != frame->format || resamplerRate_ != frame->sample_rate ||
      av_channel_layout_compare(&resamplerLayout_.get(), &frame->ch_layout) != 0) {
    resampler_.reset();
    resamplerFormat_ = -1;
    ChannelLayout out, in;
    out.setDefault(deliveredChannels_);
    // An unspecified layout gets the default layout for its channel count, so the resampler can
    // map the channels.
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
      in.setDefault(frame->ch_layout.nb_channels);
    else if (!in.assign(frame->ch_layout))
      return MemoryError;
    resampler_ = makeResampler(out.get(), AV_SAMPLE_FMT_S16, frame->sample_rate, in.get(),
                               static_cast<AVSampleFormat>(frame->format), frame->sample_rate);
    // Keyed by the frames' own layout, so that an unspecified one does not rebuild the resampler every block.
    if (!resampler_ || !resamplerLayout_.assign(frame->ch_layout)) {
      resampler_.reset();
      return MemoryError;
    }
    resamplerFormat_ = frame->format;
    resamplerRate_ = frame->sample_rate;
  }
  int frameBytes = deliveredChannels_ * 2;
  // Room in whole sample frames: stereo takes 4 bytes per frame, so 1000 free bytes hold 250, and
  // swr_convert keeps the excess input buffered.
  int room = (sampleAreaHalf - *written) / frameBytes;
  uint8_t* out = delivered_.data() + *written;
  int samples = swr_convert(resampler_.get(), &out, room, const_cast<const uint8_t**>(frame->extended_data),
                            frame->nb_samples);
  // Only converted samples count toward written.
  if (samples > 0) *written += samples * frameBytes;
  return OkCode;
}

ReturnCode Decoder::decodeAudioFrame() {
  DECODER_LOCK;
  AVPacket* packet = nullptr;
  if (ReturnCode code = takePacket(audioQueue_.get(), &packet); code != OkCode) return code;
  // EAGAIN means the codec has output waiting, so the packet is kept to be sent again.
  int r = avcodec_send_packet(audioContext_.get(), packet);
  bool putBack = false;
  if (r == AVERROR(EAGAIN)) {
    putBack = true;  // nothing of it used yet: it goes back once the pending samples are out
  } else {
    av_packet_unref(packet);
    if (r < 0) return VideoPacketBufferEmptyError;
  }
  int written = 0;
  ReturnCode result = OkCode;
  while (avcodec_receive_frame(audioContext_.get(), scratchFrame_.get()) == 0) {
    // Every pending frame is received and released; after an error, frames are no longer
    // delivered.
    if (result == OkCode) result = deliverAudio(scratchFrame_.get(), &written);
    av_frame_unref(scratchFrame_.get());
  }
  if (putBack) {
    // Clearing its timestamps makes setClock advance this packet by the samples of the block just
    // delivered instead of jumping back.
    packet->pts = packet->dts = kNoTimeStamp;
    audioQueue_->prepend(packet);
    if (audioQueue_->readNext() != packet) av_packet_unref(packet);  // full ring: dropped
  }
  if (result != OkCode) return result;
  // deliveredBytes_ is what getAudioSamples copies, and returnedBytes_ times the next untimed
  // packet in setClock.
  deliveredBytes_ = written;
  returnedBytes_ = written;
  if (written > 0 && firstAudioTime_ < 0) firstAudioTime_ = audioClock_;
  return OkCode;
}

ReturnCode Decoder::drainAudio() {
  if (!audioContext_) return VideoEndError;
  if (!audioDrained_) {
    avcodec_send_packet(audioContext_.get(), nullptr);
    audioDrained_ = true;
  }
  int written = 0;
  // Frames that yield no output are skipped until one delivers samples or the codec runs empty.
  while (written == 0) {
    if (avcodec_receive_frame(audioContext_.get(), scratchFrame_.get()) != 0) return VideoEndError;
    ReturnCode result = deliverAudio(scratchFrame_.get(), &written);
    av_frame_unref(scratchFrame_.get());
    if (result != OkCode) return result;
  }
  // These samples follow the last block.
  setClock(false, kNoTimeStamp);
  deliveredBytes_ = written;
  returnedBytes_ = written;
  if (firstAudioTime_ < 0) firstAudioTime_ = audioClock_;
  return OkCode;
}

ReturnCode Decoder::nextAudioFrame(bool place) {
  DECODER_LOCK;
  for (;;) {
    if (place) {
      ReturnCode r = placeAtNextFrame(false);
      if (r == VideoEndError && audioStreamIndex_ >= 0) return drainAudio();
      if (r != OkCode) return r;
    }
    AVPacket* head = audioQueue_->readNext();
    // Only the file's end lets the held samples out: before it, more packets are on their way.
    if (!head && inputEnded_ && audioStreamIndex_ >= 0 && drainAudio() == OkCode) return OkCode;
    if (!head) return VideoPacketBufferEmptyError;
    // Empty packets are dropped without decoding.
    if (head->size <= 0) {
      audioQueue_->deleteNext();
      continue;
    }
    ReturnCode r = decodeAudioFrame();
    if (r != OkCode) return r;
    // A block that decoded to no samples moves on to the next packet.
    if (returnedBytes_ > 0) return OkCode;
  }
}

// Returns a malloc'd copy of the last block, which the caller frees; null when nothing was
// delivered or the allocation fails.
int16_t* Decoder::getAudioSamples() {
  DECODER_LOCK;
  if (deliveredBytes_ == 0) return nullptr;
  void* copy = std::malloc(deliveredBytes_);
  if (!copy) return nullptr;
  std::memcpy(copy, delivered_.data(), deliveredBytes_);
  // Keeps getAudioSamplesSize equal to the size of the copy just returned.
  returnedBytes_ = deliveredBytes_;
  return static_cast<int16_t*>(copy);
}

int32_t Decoder::getAudioSamplesSize() {
  DECODER_LOCK;
  return returnedBytes_;
}

ReturnCode Decoder::prevFrame() {
  DECODER_LOCK;
  // The index comes from the clock: at 25 fps and a clock of 2000 ms it is picture 50.
  uint64_t index = getFrameIndex();
  // Before the first picture there is nothing to step back to: stay on the first one.
  if (index == 0) return _setFrame(-1);
  return setFrame(index - 1);
}

uint64_t Decoder::getFrameIndex() {
  DECODER_LOCK;
  return static_cast<uint64_t>(getFrameRate() * (videoClock_ / 1000.0));
}

double Decoder::getFrameTime() {
  DECODER_LOCK;
  // Relative to the first picture: a clock of 2040 ms and a first picture at 40 ms give 2.0 s.
  return (videoClock_ - firstFrameTime_) / 1000.0;
}

double Decoder::getNextFrameTime() {
  DECODER_LOCK;
  // One period ahead: 0.04 s more at 25 fps.
  return getFrameTime() + 1.0 / getFrameRate();
}

double Decoder::getAudioTime() {
  DECODER_LOCK;
  return (audioClock_ - firstAudioTime_) / 1000.0;
}

double Decoder::getTime() {
  DECODER_LOCK;
  // Files without video are timed by the audio clock.
  return videoStreamIndex_ >= 0 ? getFrameTime() : getAudioTime();
}

int64_t Decoder::getAVPosition() {
  DECODER_LOCK;
  // Both clocks are in ms; the video clock wins when the file has video.
  if (videoStreamIndex_ >= 0) return videoClock_;
  if (audioStreamIndex_ >= 0) return audioClock_;
  return 0;
}

}  // namespace MireluneLib
