/*
 * Writes one media file through libavformat, each stream either encoded from the caller's pictures
 * and samples or copied from a Decoder's stream. The caller picks a format and codecs and sets
 * each stream's parameters. open then creates the streams, opens the encoders and writes the
 * header. Pictures go through a padded copy and swscale into the encoder's size and pixel format,
 * with a frame count as pts. Audio goes through a resampler into a FIFO that is cut into encoder
 * frames, with pts counted in samples. close flushes the encoders, writes the trailer and frees
 * everything through release, which also undoes a failed open.
 */
#include "videolib/Encoder.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "videolib/Resampler.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/imgutils.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace MireluneLib {

// Members start empty or at sentinels, -1 for stream indexes and cached scaler and resampler
// formats. The one packet allocated here is reused by every write of an encoded packet. A failed
// allocation throws instead of leaving a half-built encoder.
Encoder::Encoder(const char* fileName)
    : format_(nullptr), videoCodec_(nullptr), audioCodec_(nullptr), opened_(false), width_(0), height_(0),
      frameRate_(0), frameRateNum_(0), frameRateDen_(1), bitRate_(0), transitionWidth_(0), transitionHeight_(0),
      transitionFormat_(-1), videoFrames_(0), resamplerChannels_(0), resamplerRate_(0), resamplerFormat_(-1),
      audioSamples_(0), fileName_(fileName ? fileName : ""), videoMode_(0), audioMode_(0),
      videoType_(AVMEDIA_TYPE_UNKNOWN), videoCodecId_(AV_CODEC_ID_NONE), videoTag_(0),
      requestedPixelFormat_(AV_PIX_FMT_RGB24), videoCopyTimeBase_{0, 1}, videoSource_(nullptr),
      audioType_(AVMEDIA_TYPE_UNKNOWN), audioCodecId_(AV_CODEC_ID_NONE), audioTag_(0), sampleRate_(0),
      sampleFormat_(AV_SAMPLE_FMT_S16), channels_(0), frameSize_(0), audioBitRate_(0), audioCopyTimeBase_{0, 1},
      audioSource_(nullptr), sourceStartTime_(0), videoStream_(nullptr), audioStream_(nullptr),
      videoStreamIndex_(-1), audioStreamIndex_(-1), packet_(makePacket()) {
  if (!packet_) throw std::bad_alloc();
}

Encoder::~Encoder() { close(); }

ReturnCode Encoder::chooseFormat(const char* shortName) {
  // A null name clears any earlier choice, and open then fails with FormatUnsupportedError because
  // it needs a chosen format.
  format_ = shortName ? av_guess_format(shortName, nullptr, nullptr) : nullptr;
  return format_ ? OkCode : FormatUnsupportedError;
}

// The protected defaults pick the MPEG container and the mpeg1video encoder.
ReturnCode Encoder::chooseFormat() { return chooseFormat("mpeg"); }

ReturnCode Encoder::chooseCodec() { return chooseCodec("mpeg1video", 0); }

// Only encoders are looked up. A name known only as a decoder, or an encoder of the other media
// type, fails and leaves the earlier choice untouched.
ReturnCode Encoder::chooseCodec(const char* name, int type) {
  if (!name) return CodecUnsupportedError;
  const AVCodec* codec = avcodec_find_encoder_by_name(name);
  // Type 0 asks for video and any other value for audio; the codec found is stored in the matching
  // slot.
  AVMediaType wanted = type == 0 ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
  if (!codec || codec->type != wanted) return CodecUnsupportedError;
  (type == 0 ? videoCodec_ : audioCodec_) = codec;
  return OkCode;
}

ReturnCode Encoder::chooseVideoCodec(const char* name) { return chooseCodec(name, 0); }

ReturnCode Encoder::chooseAudioCodec(const char* name) { return chooseCodec(name, 1); }

// Sets up encode mode. bitRate is in thousands of bits per second: 1500 gives a codec bit_rate of
// 1,500,000 when the stream opens. When name is given, it replaces the chosen video codec.
ReturnCode Encoder::setVideoParameters(int width, int height, double bitRate, double frameRate, const char* name) {
  // The rate goes through its text form, as a rate typed by a user would: 29.97 -> 2997/100, 25 -> 25/1.
  char text[64];
  std::snprintf(text, sizeof text, "%g", frameRate);
  AVRational rate{0, 1};
  // A rate of zero, a negative one or text the parser rejects leaves every field unchanged.
  if (av_parse_video_rate(&rate, text) < 0 || rate.num <= 0 || rate.den <= 0) return BadParamsError;
  width_ = width;
  height_ = height;
  bitRate_ = bitRate;
  frameRateNum_ = rate.num;
  frameRateDen_ = rate.den;
  frameRate_ = static_cast<double>(rate.num) / rate.den;
  // The sizes and rate are kept even when the codec lookup fails; with a null name the codec from
  // chooseVideoCodec must already be set.
  if (name && chooseCodec(name, 0) != OkCode) return CodecUnsupportedError;
  if (!videoCodec_) return CodecUnsupportedError;
  videoType_ = videoCodec_->type;
  videoCodecId_ = videoCodec_->id;
  // RGB24 is only a request: openVideoStream falls back to the encoder's first listed pixel format
  // when RGB24 is not among them.
  requestedPixelFormat_ = AV_PIX_FMT_RGB24;
  // 1 selects encode mode; the Decoder overload sets -1 for copy mode, and 0, the start value,
  // means no video stream.
  videoMode_ = 1;
  return OkCode;
}

namespace {
// The decoder codec's time base when finer streams carry a coarse one, else the stream's.
AVRational copyTimeBase(AVCodecContext* codec, AVStream* stream) {
  // With a stream base of 1/90000 (under 0.001 s) and a decoder base of 1/25, 1/25 is returned. A
  // stream base of 1/1000 is exactly 0.001 and is kept.
  AVRational st = stream->time_base;
  if (codec && codec->time_base.num > 0 && codec->time_base.den > 0 && av_q2d(codec->time_base) > av_q2d(st) &&
      av_q2d(st) < 0.001)
    return codec->time_base;
  return st;
}
}  // namespace

// Sets up copy mode. The source stream's codec parameters are copied at open, and no video encoder
// is opened.
ReturnCode Encoder::setVideoParameters(Decoder* decoder) {
  if (!decoder) return GenericError;
  // A source without video succeeds without touching the mode, so the output gets no video stream
  // unless it is set otherwise.
  if (decoder->videoStreamIndex_ < 0) return OkCode;
  AVStream* stream = decoder->formatContext_->streams[decoder->videoStreamIndex_];
  AVCodecParameters* par = stream->codecpar;
  videoCodecId_ = par->codec_id;
  videoType_ = par->codec_type;
  videoTag_ = par->codec_tag;
  width_ = par->width;
  height_ = par->height;
  requestedPixelFormat_ = static_cast<AVPixelFormat>(par->format);
  // The source's bits per second become thousands, the unit of the other overload: 800000 becomes
  // 800.
  bitRate_ = par->bit_rate / 1000.0;
  AVRational rate = stream->r_frame_rate;
  frameRateNum_ = rate.num;
  // A zero or negative denominator is stored as 1 with a frame rate of 0.
  frameRateDen_ = rate.den > 0 ? rate.den : 1;
  frameRate_ = rate.den > 0 ? av_q2d(rate) : 0.0;
  videoCopyTimeBase_ = copyTimeBase(decoder->videoContext_.get(), stream);
  std::printf("Video Time base - Num: %d Den: %d\n", videoCopyTimeBase_.num, videoCopyTimeBase_.den);
  videoSource_ = stream;
  sourceStartTime_ = decoder->formatContext_->start_time == AV_NOPTS_VALUE ? 0 : decoder->formatContext_->start_time;
  videoMode_ = -1;
  return OkCode;
}

// Encode-mode audio, with bitRate in thousands of bits per second. format is only a request: at
// open it is replaced by the encoder's first sample format when the encoder does not list it.
ReturnCode Encoder::setAudioParameters(int sampleRate, int channels, double bitRate, const char* name,
                                       AVSampleFormat format) {
  sampleRate_ = sampleRate;
  channels_ = channels;
  audioBitRate_ = bitRate;
  sampleFormat_ = format;
  if (name && chooseCodec(name, 1) != OkCode) return CodecUnsupportedError;
  if (!audioCodec_) return CodecUnsupportedError;
  audioType_ = audioCodec_->type;
  audioCodecId_ = audioCodec_->id;
  audioMode_ = 1;
  return OkCode;
}

// Copy-mode audio, like the video overload: parameters from the decoder's audio stream, mode -1,
// and no audio encoder opened.
ReturnCode Encoder::setAudioParameters(Decoder* decoder) {
  if (!decoder) return GenericError;
  if (decoder->audioStreamIndex_ < 0) return OkCode;
  AVStream* stream = decoder->formatContext_->streams[decoder->audioStreamIndex_];
  AVCodecParameters* par = stream->codecpar;
  audioCodecId_ = par->codec_id;
  audioType_ = par->codec_type;
  audioTag_ = par->codec_tag;
  audioBitRate_ = par->bit_rate / 1000.0;
  sampleRate_ = par->sample_rate;
  channels_ = par->ch_layout.nb_channels;
  frameSize_ = par->frame_size;
  sampleFormat_ = static_cast<AVSampleFormat>(par->format);
  audioCopyTimeBase_ = copyTimeBase(decoder->audioContext_.get(), stream);
  std::printf("Audio Time Base - Num: %d Den:%d\n", audioCopyTimeBase_.num, audioCopyTimeBase_.den);
  audioSource_ = stream;
  sourceStartTime_ = decoder->formatContext_->start_time == AV_NOPTS_VALUE ? 0 : decoder->formatContext_->start_time;
  audioMode_ = -1;
  return OkCode;
}

namespace {
// The listed rate nearest to the wanted one (first one on a tie).
AVRational nearestRate(const AVRational* list, AVRational wanted) {
  AVRational best = list[0];
  double bestDiff = std::fabs(av_q2d(list[0]) - av_q2d(wanted));
  // The list ends at an entry with a zero numerator and must hold at least one entry before it.
  // For 24/1, 25/1, 30/1 and a wanted 2997/100, the differences are 5.97, 4.97 and 0.03, so 30/1
  // is returned.
  for (int i = 1; list[i].num; ++i) {
    double diff = std::fabs(av_q2d(list[i]) - av_q2d(wanted));
    if (diff < bestDiff) {
      best = list[i];
      bestDiff = diff;
    }
  }
  return best;
}
}  // namespace

ReturnCode Encoder::openVideoStream() {
  videoStream_ = avformat_new_stream(output_.get(), nullptr);
  if (!videoStream_) return MemoryError;
  videoStream_->id = 0;
  if (videoMode_ == -1) {
    if (avcodec_parameters_copy(videoStream_->codecpar, videoSource_->codecpar) < 0) return MemoryError;
    // The container picks its own tag for the codec; a tag of the source container may not exist in it.
    videoStream_->codecpar->codec_tag = 0;
    videoStream_->codecpar->sample_aspect_ratio = AVRational{0, 1};
    AVRational tb = videoCopyTimeBase_;
    const AVCodec* codec = avcodec_find_encoder(videoCodecId_);
    // When an encoder of the copied codec accepts only listed frame rates, the time base becomes
    // the inverse of the listed rate nearest the source rate. Encode mode applies the same rule
    // below; a nearest rate of 30/1 gives 1/30.
    if (codec && codec->supported_framerates)
      tb = av_inv_q(nearestRate(codec->supported_framerates, AVRational{frameRateNum_, frameRateDen_}));
    videoStream_->time_base = tb;
    return OkCode;
  }
  videoContext_.reset(avcodec_alloc_context3(videoCodec_));
  if (!videoContext_) return MemoryError;
  AVCodecContext* c = videoContext_.get();
  // Containers that store codec headers once, in the file header, need the encoder to put them in
  // its extradata instead of in the stream.
  if (output_->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  c->codec_id = videoCodecId_;
  c->codec_type = AVMEDIA_TYPE_VIDEO;
  c->bit_rate = static_cast<int64_t>(bitRate_ * 1000);
  c->bit_rate_tolerance = 4000000;
  AVRational rate{frameRateNum_, frameRateDen_};
  // Encoders with a fixed list of rates get the nearest listed one, so the rate actually encoded
  // can differ from frameRate_.
  if (videoCodec_->supported_framerates) rate = nearestRate(videoCodec_->supported_framerates, rate);
  // The time base is one frame long, so a frame's pts is its frame count: at 25 frames per second,
  // pts 50 falls at 2 s.
  c->time_base = av_inv_q(rate);
  c->framerate = rate;
  c->pix_fmt = requestedPixelFormat_;
  // The scaler converts to c->pix_fmt, whichever of the requested or the fallback format ends up
  // here.
  if (const AVPixelFormat* formats = videoCodec_->pix_fmts) {
    bool listed = false;
    for (int i = 0; formats[i] != AV_PIX_FMT_NONE; ++i) listed = listed || formats[i] == requestedPixelFormat_;
    if (!listed) c->pix_fmt = formats[0];
  }
  c->width = width_;
  c->height = height_;
  c->sample_aspect_ratio = AVRational{0, 1};
  c->thread_count = 1;
  if (avcodec_open2(c, videoCodec_, nullptr) < 0) return CodecUnsupportedError;
  if (avcodec_parameters_from_context(videoStream_->codecpar, c) < 0) return MemoryError;
  // The muxer may still replace this time base when the header is written, which is why every
  // packet is rescaled from the codec's time base at write time.
  videoStream_->time_base = c->time_base;
  // The scaler's output frame has the encoder's size and format and is reused for every picture.
  scaledFrame_ = makeFrame();
  if (!scaledFrame_) return MemoryError;
  scaledFrame_->format = c->pix_fmt;
  scaledFrame_->width = width_;
  scaledFrame_->height = height_;
  if (av_frame_get_buffer(scaledFrame_.get(), 0) < 0) return MemoryError;
  return OkCode;
}

ReturnCode Encoder::openAudioStream() {
  audioStream_ = avformat_new_stream(output_.get(), nullptr);
  if (!audioStream_) return MemoryError;
  // The audio stream id is 1 after a video stream and 0 when audio is the only stream.
  audioStream_->id = videoStream_ ? 1 : 0;
  if (audioMode_ == -1) {
    if (avcodec_parameters_copy(audioStream_->codecpar, audioSource_->codecpar) < 0) return MemoryError;
    AVCodecParameters* par = audioStream_->codecpar;
    par->codec_tag = 0;
    if ((par->codec_id == AV_CODEC_ID_MP3 && par->block_align == 1) || par->codec_id == AV_CODEC_ID_AC3)
      par->block_align = 0;
    audioStream_->time_base = audioCopyTimeBase_;
    return OkCode;
  }
  audioContext_.reset(avcodec_alloc_context3(audioCodec_));
  if (!audioContext_) return MemoryError;
  AVCodecContext* c = audioContext_.get();
  if (output_->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  c->codec_id = audioCodecId_;
  c->codec_type = AVMEDIA_TYPE_AUDIO;
  c->bit_rate = static_cast<int64_t>(audioBitRate_ * 1000);
  c->sample_rate = sampleRate_;
  // The channel count maps to the default layout for that many channels; 0 or less gives mono.
  av_channel_layout_default(&c->ch_layout, channels_ > 0 ? channels_ : 1);
  // A time base of one sample makes pts a sample count: at 44100 Hz, pts 44100 is 1 s. A rate of 0
  // or less gives 1/1.
  c->time_base = AVRational{1, sampleRate_ > 0 ? sampleRate_ : 1};
  c->thread_count = 1;
  // Current encoders mostly take planar float: the requested format when the encoder takes it, else its first.
  c->sample_fmt = sampleFormat_;
  if (const AVSampleFormat* formats = audioCodec_->sample_fmts) {
    bool listed = false;
    for (int i = 0; formats[i] != AV_SAMPLE_FMT_NONE; ++i) listed = listed || formats[i] == sampleFormat_;
    if (!listed) c->sample_fmt = formats[0];
  }
  if (avcodec_open2(c, audioCodec_, nullptr) < 0) return CodecUnsupportedError;
  if (avcodec_parameters_from_context(audioStream_->codecpar, c) < 0) return MemoryError;
  audioStream_->time_base = c->time_base;
  // A frame size of 0 means frames of any length: encodeCarried then sends everything carried at
  // once instead of cutting fixed frames.
  frameSize_ = (c->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) ? 0 : c->frame_size;
  // The FIFO holds converted samples in the encoder's format between addAudioFrame calls. 1024 is
  // only its starting room; writes grow it.
  carry_.reset(av_audio_fifo_alloc(c->sample_fmt, c->ch_layout.nb_channels, frameSize_ > 0 ? frameSize_ : 1024));
  if (!carry_) return MemoryError;
  return OkCode;
}

// Needs a chosen format and at least one stream mode. Every failure after the context exists goes
// through release, so a failed open leaves nothing allocated and can be retried.
ReturnCode Encoder::open() {
  if (opened_) return AlreadyInitializedError;
  AVFormatContext* output = nullptr;
  // With no format chosen this failure reports FormatUnsupportedError; with one chosen it reports
  // MemoryError.
  if (avformat_alloc_output_context2(&output, format_, nullptr, fileName_.c_str()) < 0 || !output)
    return format_ ? MemoryError : FormatUnsupportedError;
  output_.reset(output);
  // The context may have guessed a format from the file name, but only a format picked by
  // chooseFormat is written.
  if (!format_) {
    release();
    return FormatUnsupportedError;
  }
  if (videoMode_ == 0 && audioMode_ == 0) {
    release();
    return NoStreamsError;
  }
  output_->packet_size = 0;
  // max_delay is in microseconds, so 700000 allows 0.7 s of muxing delay.
  output_->max_delay = 700000;
  ReturnCode r = OkCode;
  // Video is created first, so when both exist it gets index 0 and audio index 1. Audio is skipped
  // if video failed.
  if (videoMode_ != 0) r = openVideoStream();
  if (r == OkCode && audioMode_ != 0) r = openAudioStream();
  if (r != OkCode) {
    release();
    return r;
  }
  videoStreamIndex_ = videoStream_ ? videoStream_->index : -1;
  audioStreamIndex_ = audioStream_ ? audioStream_->index : -1;
  // Formats flagged AVFMT_NOFILE do their own output, so no file is opened for them.
  if (!(output_->oformat->flags & AVFMT_NOFILE) && avio_open(&output_->pb, fileName_.c_str(), AVIO_FLAG_WRITE) < 0) {
    release();
    return FileWriteError;
  }
  // The header needs every stream already created. Both counters then restart at 0, so each file's
  // first frame and first sample have pts 0.
  if (avformat_write_header(output_.get(), nullptr) < 0) {
    release();
    return FileWriteError;
  }
  videoFrames_ = 0;
  audioSamples_ = 0;
  opened_ = true;
  return OkCode;
}

// Frees everything open built and clears the cache keys, so the next reallocTransitionPicture and
// reallocAudioResampler rebuild. The stream pointers are only cleared, since the streams belong to
// the output context.
void Encoder::release() {
  videoContext_.reset();
  audioContext_.reset();
  transitionContext_.reset();
  transitionWidth_ = transitionHeight_ = 0;
  transitionFormat_ = -1;
  resampler_.reset();
  resamplerChannels_ = resamplerRate_ = 0;
  resamplerFormat_ = -1;
  carry_.reset();
  inputFrame_.reset();
  scaledFrame_.reset();
  output_.reset();
  videoStream_ = audioStream_ = nullptr;
  videoStreamIndex_ = audioStreamIndex_ = -1;
  opened_ = false;
}

void Encoder::close() {
  if (!opened_) return;
  // What the encoders still hold goes into the file before its trailer.
  if (audioContext_) {
    // Carried samples are encoded before the audio encoder is flushed, including a last partial
    // frame, which is padded with silence where the encoder needs full frames.
    encodeCarried(true);
    drainEncoder(audioContext_.get(), audioStream_);
  }
  if (videoContext_) drainEncoder(videoContext_.get(), videoStream_);
  av_write_trailer(output_.get());
  release();
}

// A null frame puts the encoder in flush mode, and every packet it still holds is rescaled and
// written. A write failure is remembered while the remaining packets are still written.
ReturnCode Encoder::drainEncoder(AVCodecContext* context, AVStream* stream) {
  avcodec_send_frame(context, nullptr);
  ReturnCode result = OkCode;
  while (avcodec_receive_packet(context, packet_.get()) == 0) {
    av_packet_rescale_ts(packet_.get(), context->time_base, stream->time_base);
    packet_->stream_index = stream->index;
    if (av_interleaved_write_frame(output_.get(), packet_.get()) < 0) result = FileWriteError;
  }
  return result;
}

namespace {
// Sends one frame and writes every packet it releases. EAGAIN (the encoder wants more input) and
// EOF (it was flushed) both end the loop normally. A send or receive error returns EncoderError at
// once, while a failed write is kept and the loop goes on.
ReturnCode sendAndWrite(AVFormatContext* output, AVCodecContext* context, AVStream* stream, AVFrame* frame,
                        AVPacket* packet) {
  if (avcodec_send_frame(context, frame) < 0) return EncoderError;
  ReturnCode result = OkCode;
  for (;;) {
    int r = avcodec_receive_packet(context, packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
    if (r < 0) return EncoderError;
    av_packet_rescale_ts(packet, context->time_base, stream->time_base);
    packet->stream_index = stream->index;
    if (av_interleaved_write_frame(output, packet) < 0) result = FileWriteError;
  }
  return result;
}
}  // namespace

ReturnCode Encoder::encodeVideo(AVFrame* frame) {
  return sendAndWrite(output_.get(), videoContext_.get(), videoStream_, frame, packet_.get());
}

ReturnCode Encoder::encodeAudio(AVFrame* frame) {
  return sendAndWrite(output_.get(), audioContext_.get(), audioStream_, frame, packet_.get());
}

// Rebuilds the scaler and the input frame only when the picture's width, height or format changes.
// The scaler always outputs width_ by height_ in the encoder's pixel format.
ReturnCode Encoder::reallocTransitionPicture(int width, int height, int format) {
  if (transitionContext_ && transitionWidth_ == width && transitionHeight_ == height && transitionFormat_ == format)
    return OkCode;
  // The cache key is cleared first, so any failure below forces a rebuild on the next call.
  transitionWidth_ = transitionHeight_ = 0;
  transitionFormat_ = -1;
  // Pictures of any size are scaled here, so a 1920x1080 picture sent to a 640x360 stream is
  // shrunk by this context.
  transitionContext_.reset(sws_getContext(width, height, static_cast<AVPixelFormat>(format), width_, height_,
                                          videoContext_->pix_fmt, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr));
  inputFrame_ = makeFrame();
  if (!transitionContext_ || !inputFrame_) return MemoryError;
  inputFrame_->format = format;
  inputFrame_->width = width;
  inputFrame_->height = height;
  if (av_frame_get_buffer(inputFrame_.get(), 0) < 0) {
    transitionContext_.reset();
    return MemoryError;
  }
  transitionWidth_ = width;
  transitionHeight_ = height;
  transitionFormat_ = format;
  return OkCode;
}

ReturnCode Encoder::addRawFrame(const Picture* picture, int width, int height, int pixelFormat) {
  // Pictures in another format than the encoder's come from device-independent bitmaps.
  bool bottomUp = videoContext_ && pixelFormat != videoContext_->pix_fmt;
  return encodePicture(picture, width, height, pixelFormat, bottomUp);
}

// Copies the picture into inputFrame_, converts it into scaledFrame_ and encodes it with the next
// frame number as pts.
ReturnCode Encoder::encodePicture(const Picture* picture, int width, int height, int pixelFormat, bool bottomUp) {
  if (!opened_) return NotInitializedError;
  if (!videoContext_) return GenericError;
  if (!picture || width <= 0 || height <= 0) return BadParamsError;
  if (!av_pix_fmt_desc_get(static_cast<AVPixelFormat>(pixelFormat))) return BadParamsError;
  ReturnCode r = reallocTransitionPicture(width, height, pixelFormat);
  if (r != OkCode) return r;
  const uint8_t* planes[4];
  int lines[4];
  for (int i = 0; i < 4; ++i) {
    planes[i] = picture->data[i];
    lines[i] = picture->linesize[i];
  }
  // Each plane starts at its last row and steps backwards. For a 640-pixel RGB24 picture with 480
  // rows and a line size of 1920, the start moves by 479 x 1920 = 919680 bytes and the line size
  // becomes -1920.
  if (bottomUp) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(pixelFormat));
    for (int i = 0; i < 4 && planes[i]; ++i) {
      // Planes 1 and 2 have fewer rows in vertically subsampled formats: with log2_chroma_h of 1
      // and 481 rows, they have 241, rounded up.
      int rows = (i == 1 || i == 2) && desc ? AV_CEIL_RSHIFT(height, desc->log2_chroma_h) : height;
      planes[i] += static_cast<ptrdiff_t>(rows - 1) * lines[i];
      lines[i] = -lines[i];
    }
  }
  // The encoder may still hold a reference to the previous picture's frames. Making them writable
  // gives them their own buffers instead of overwriting data it may not have used yet.
  if (av_frame_make_writable(inputFrame_.get()) < 0 || av_frame_make_writable(scaledFrame_.get()) < 0)
    return MemoryError;
  av_image_copy(inputFrame_->data, inputFrame_->linesize, planes, lines, static_cast<AVPixelFormat>(pixelFormat),
                width, height);
  sws_scale(transitionContext_.get(), inputFrame_->data, inputFrame_->linesize, 0, height, scaledFrame_->data,
            scaledFrame_->linesize);
  // With a time base of 1/25, the tenth picture since open gets pts 9, at 0.36 s.
  scaledFrame_->pts = videoFrames_++;
  return encodeVideo(scaledFrame_.get());
}

// Rows are width x 3 bytes with no padding, so data must hold width x height x 3 bytes.
ReturnCode Encoder::addFrame(const char* data, int width, int height) {
  if (!data) return BadParamsError;
  Picture picture;
  std::memset(&picture, 0, sizeof picture);
  picture.data[0] = reinterpret_cast<uint8_t*>(const_cast<char*>(data));
  picture.linesize[0] = width * 3;
  // Bottom-up whatever format the encoder takes, RGB24 included.
  return encodePicture(&picture, width, height, AV_PIX_FMT_RGB24, true);
}

// Like the scaler, the resampler is rebuilt only when the input's channel count, rate or format
// changes. It always outputs the encoder's layout, format and rate.
ReturnCode Encoder::reallocAudioResampler(int channels, int sampleRate, AVSampleFormat format) {
  if (resampler_ && resamplerChannels_ == channels && resamplerRate_ == sampleRate && resamplerFormat_ == format)
    return OkCode;
  ChannelLayout in;
  in.setDefault(channels);
  resampler_ = makeResampler(audioContext_->ch_layout, audioContext_->sample_fmt, audioContext_->sample_rate,
                             in.get(), format, sampleRate);
  if (!resampler_) {
    resamplerChannels_ = resamplerRate_ = 0;
    resamplerFormat_ = -1;
    return MemoryError;
  }
  resamplerChannels_ = channels;
  resamplerRate_ = sampleRate;
  resamplerFormat_ = format;
  return OkCode;
}

int Encoder::carriedAudioBytes() {
  if (!carry_ || !audioContext_) return 0;
  // The FIFO counts samples per channel: 512 carried samples of 2 channels are 512 x 2 x 2 = 2048
  // bytes.
  return av_audio_fifo_size(carry_.get()) * audioContext_->ch_layout.nb_channels * 2;
}

namespace {
// A frame of the codec's sample format and channels, with room for `samples`.
FramePtr audioFrame(const AVCodecContext* c, int samples) {
  FramePtr frame = makeFrame();
  if (!frame) return nullptr;
  frame->format = c->sample_fmt;
  frame->sample_rate = c->sample_rate;
  // nb_samples must be set before av_frame_get_buffer, which sizes the buffers from it, the format
  // and the channel layout.
  frame->nb_samples = samples;
  if (av_channel_layout_copy(&frame->ch_layout, &c->ch_layout) < 0 || av_frame_get_buffer(frame.get(), 0) < 0)
    return nullptr;
  return frame;
}
}  // namespace

// Encodes whole frames of the carried samples; with `all`, also the last partial one.
ReturnCode Encoder::encodeCarried(bool all) {
  // With a frame size of 1024 and 2500 samples carried, two frames of 1024 go out and 452 stay.
  // With all set, a third frame takes those 452, padded to 1024 with silence when the encoder
  // can't take a short last frame.
  AVCodecContext* c = audioContext_.get();
  ReturnCode result = OkCode;
  for (;;) {
    int available = av_audio_fifo_size(carry_.get());
    int chunk = frameSize_ > 0 ? frameSize_ : available;
    if (available == 0 || (available < chunk && !all)) break;
    bool padded = available < chunk && !(c->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
    FramePtr frame = audioFrame(c, padded ? chunk : (available < chunk ? available : chunk));
    if (!frame) return MemoryError;
    // Silence fills the whole frame first; the read below then overwrites only the carried samples
    // at its start.
    if (padded) av_samples_set_silence(frame->extended_data, 0, chunk, c->ch_layout.nb_channels, c->sample_fmt);
    int read = av_audio_fifo_read(carry_.get(), reinterpret_cast<void**>(frame->extended_data), frame->nb_samples);
    // For a padded frame the read returns fewer samples than nb_samples, namely all that were
    // carried. Reading nothing ends the loop.
    if (read <= 0) break;
    // The pts counts samples, padding included, since the time base is one sample long.
    frame->pts = audioSamples_;
    audioSamples_ += frame->nb_samples;
    ReturnCode r = encodeAudio(frame.get());
    // The first failure is returned, but later frames are still encoded.
    if (r != OkCode && result == OkCode) result = r;
  }
  return result;
}

// Takes interleaved samples at any rate, channel count and format, converts them to the encoder's,
// and encodes what the carried samples now allow.
ReturnCode Encoder::addAudioFrame(const char* samples, int bytes, int channels, int sampleRate,
                                  AVSampleFormat format) {
  if (!opened_) return NotInitializedError;
  if (!audioContext_) return GenericError;
  int sampleBytes = av_get_bytes_per_sample(format);
  if (!samples || bytes <= 0 || channels <= 0 || sampleRate <= 0 || sampleBytes <= 0) return BadParamsError;
  if (av_sample_fmt_is_planar(format) && channels > 1) return BadParamsError;  // interleaved samples only
  // Samples per channel: 4096 bytes of 2-channel 16-bit audio are 1024. Leftover bytes short of a
  // whole sample are ignored.
  int count = bytes / channels / sampleBytes;
  ReturnCode r = reallocAudioResampler(channels, sampleRate, format);
  if (r != OkCode) return r;
  // The output is sized from the resampler itself, not from a fixed buffer.
  int room = swr_get_out_samples(resampler_.get(), count);
  // swr_get_out_samples also counts samples still held inside the resampler, so the frame has room
  // for those and the new ones.
  if (room < 0) return EncoderError;
  FramePtr converted = audioFrame(audioContext_.get(), room > 0 ? room : 1);
  if (!converted) return MemoryError;
  const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples)};
  int produced = swr_convert(resampler_.get(), converted->extended_data, room, in, count);
  if (produced < 0) return EncoderError;
  if (produced > 0 &&
      av_audio_fifo_write(carry_.get(), reinterpret_cast<void**>(converted->extended_data), produced) < produced)
    return MemoryError;
  // Encoders with fixed frames get only whole frames now, and the rest waits in the FIFO. With a
  // frame size of 0, everything carried goes out at once.
  return encodeCarried(frameSize_ <= 0);
}

// The packet reaches the muxer unchanged, so its stream index and timestamps must already match
// this output's streams and their time bases.
ReturnCode Encoder::addPacket(AVPacket* packet) {
  if (!opened_) return NotInitializedError;
  if (!packet) return BadParamsError;
  return av_interleaved_write_frame(output_.get(), packet) < 0 ? FileWriteError : OkCode;
}

// Frames are numbered from 1, and a first of 0 means the first frame. Input frames are taken at
// the ratio of the decoder's frame rate to this encoder's.
ReturnCode Encoder::addSequence(Decoder* decoder, uint64_t first, uint64_t count) {
  if (!opened_) return NotInitializedError;
  if (!decoder) return BadParamsError;
  if (first == 0) first = 1;
  uint64_t end = first + count;
  ReturnCode r = decoder->setFrame(first);
  if (r != OkCode) return r;
  uint64_t k = 0;
  uint64_t written = 0;
  // k is the offset from first of the input frame the next output picture uses, recomputed after
  // each picture written.
  double inputRate = decoder->getFrameRate();
  while (decoder->getFrameIndex() < end) {
    // Input frames before the next wanted one are decoded and skipped.
    if (decoder->getFrameIndex() < first + k) {
      r = decoder->nextFrame();
      if (r != OkCode) return r;
      continue;
    }
    Picture picture;
    int format = AV_PIX_FMT_NONE;
    r = decoder->getRawFrame(&picture, &format);
    if (r != OkCode) return r;
    r = addRawFrame(&picture, static_cast<int>(decoder->getWidth()), static_cast<int>(decoder->getHeight()), format);
    if (r != OkCode) return r;
    ++written;
    // With 30 frames per second in and 15 out, k goes 2, 4, 6, so every other input frame is
    // dropped. With 15 in and 30 out, k goes 0, 1, 1, 2, so each input frame is written twice.
    k = static_cast<uint64_t>(inputRate * written / frameRate_);
    // An output faster than the input repeats pictures; one at least as fast must still move on.
    if (k == 0 && inputRate <= 0) return BadParamsError;
  }
  return OkCode;
}

// Millisecond times become frame numbers at the decoder's rate, truncated. At 25 frames per
// second, a start of 2000 ms is frame 50 and a length of 4000 ms is 100 frames; a start of 0 gives
// frame 0, read as frame 1.
ReturnCode Encoder::addSequence(Decoder* decoder, int64_t startMs, int64_t lengthMs) {
  if (!decoder) return BadParamsError;
  double rate = decoder->getFrameRate();
  return addSequence(decoder, static_cast<uint64_t>(rate * startMs / 1000), static_cast<uint64_t>(rate * lengthMs / 1000));
}

}  // namespace MireluneLib
