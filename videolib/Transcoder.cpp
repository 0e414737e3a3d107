/*
 * Runs one file-to-file conversion by driving a Decoder and an Encoder. The choose calls only
 * record settings, so they must precede transcode, which reads them. transcode opens the decoder,
 * configures the encoder's video and audio from those settings or from the decoder's streams, and
 * opens the encoder. It then loops: read packets, and for each queued packet either decode and
 * re-encode it or copy it with retimed stamps, updating the atomic completion.
 */
#include "videolib/Transcoder.h"

#include <cstdlib>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace MireluneLib {

namespace {
// getAudioSamples hands out a block of the C heap.
struct SamplesFree {
  // getAudioSamples' block comes from the C heap, so it must go back through std::free.
  void operator()(int16_t* samples) const { std::free(samples); }
};
}  // namespace

// Null names become empty strings. The decoder and encoder can use c_str of the member strings
// because the header declares the names before them, so they are built first.
Transcoder::Transcoder(const char* inputName, const char* outputName)
    : completion_(0.0), inputName_(inputName ? inputName : ""), outputName_(outputName ? outputName : ""),
      videoChosen_(false), videoWidth_(-1), videoHeight_(-1), videoBitRate_(0), videoFrameRate_(0),
      audioChosen_(false), audioSampleRate_(-1), audioChannels_(-1), audioSampleFormat_(-1), audioBitRate_(0),
      videoNamed_(false), audioNamed_(false), abort_(false),
      decoder_(std::make_unique<Decoder>(inputName_.c_str())),
      encoder_(std::make_unique<Encoder>(outputName_.c_str())) {}

Transcoder::~Transcoder() = default;

ReturnCode Transcoder::chooseVideoCodec(int width, int height, double bitRate, double frameRate, const char* name) {
  videoChosen_ = true;
  videoWidth_ = width;
  videoHeight_ = height;
  videoBitRate_ = bitRate;
  videoFrameRate_ = frameRate;
  // Records whether a name was given, so transcode passes nullptr rather than an empty string.
  videoNamed_ = name != nullptr;
  videoCodecName_ = name ? name : "";
  return OkCode;
}

ReturnCode Transcoder::chooseAudioCodec(int sampleRate, int channels, double bitRate, const char* name,
                                        AVSampleFormat format) {
  audioChosen_ = true;
  audioSampleRate_ = sampleRate;
  audioChannels_ = channels;
  audioBitRate_ = bitRate;
  audioSampleFormat_ = format;
  audioNamed_ = name != nullptr;
  audioCodecName_ = name ? name : "";
  return OkCode;
}

ReturnCode Transcoder::chooseFormat(const char* shortName) {
  formatName_ = shortName ? shortName : "";
  // Unlike the codec choices, the format goes to the encoder at once.
  encoder_->chooseFormat(shortName);
  return OkCode;
}

// A packet copied as it is: its time stamps move from the source stream to the output stream, less the source's
// start time.
ReturnCode Transcoder::copyPacket(AVPacket* packet, bool video) {
  AVStream* source = decoder_->formatContext_->streams[video ? decoder_->videoStreamIndex_
                                                             : decoder_->audioStreamIndex_];
  AVStream* target = video ? encoder_->videoStream_ : encoder_->audioStream_;
  // The output has no stream of this kind, so the packet is dropped. Its data is still released,
  // because extractNext handed it over.
  if (!target) {
    av_packet_unref(packet);
    return OkCode;
  }
  int64_t start = encoder_->sourceStartTime_;
  AVRational micro{1, 1000000};
  if (packet->pts != AV_NOPTS_VALUE)
    packet->pts = av_rescale_q(av_rescale_q(packet->pts, source->time_base, micro) - start, micro, target->time_base);
  if (packet->dts != AV_NOPTS_VALUE)
    packet->dts = av_rescale_q(av_rescale_q(packet->dts, source->time_base, micro) - start, micro, target->time_base);
  // A duration is a length, so it is rescaled without subtracting the start.
  if (packet->duration > 0) packet->duration = av_rescale_q(packet->duration, source->time_base, target->time_base);
  packet->stream_index = target->index;
  packet->pos = -1;
  ReturnCode r = encoder_->addPacket(packet);
  // The data is released whatever addPacket returned. The record itself stays the ring's.
  av_packet_unref(packet);
  return r;
}

ReturnCode Transcoder::encodePicture() {
  uint8_t* rgb = decoder_->getRGB();
  if (!rgb) return GenericError;
  Picture picture{};
  picture.data[0] = rgb;
  // Three bytes per BGR24 pixel, so a 640-wide picture has 1920-byte rows.
  picture.linesize[0] = static_cast<int>(decoder_->getWidth()) * 3;
  // getRGB is bottom-up, even for an encoder that takes BGR24 itself.
  return encoder_->encodePicture(&picture, static_cast<int>(decoder_->getWidth()),
                                 static_cast<int>(decoder_->getHeight()), AV_PIX_FMT_BGR24, true);
}

ReturnCode Transcoder::transcode() {
  // Each step runs only while every earlier one succeeded. The first failure closes both sides and
  // is returned.
  ReturnCode r = decoder_->open();
  if (r == OkCode) {
    if (videoChosen_)
      r = encoder_->setVideoParameters(videoWidth_, videoHeight_, videoBitRate_, videoFrameRate_,
                                       videoNamed_ ? videoCodecName_.c_str() : nullptr);
    else
      r = encoder_->setVideoParameters(decoder_.get());
  }
  if (r == OkCode) {
    if (audioChosen_)
      r = encoder_->setAudioParameters(audioSampleRate_, audioChannels_, audioBitRate_,
                                       audioNamed_ ? audioCodecName_.c_str() : nullptr,
                                       static_cast<AVSampleFormat>(audioSampleFormat_));
    else
      r = encoder_->setAudioParameters(decoder_.get());
  }
  if (r == OkCode) r = encoder_->open();
  if (r != OkCode) {
    decoder_->close();
    encoder_->close();
    return r;
  }
  double duration = static_cast<double>(decoder_->getDurationMilliseconds());
  bool hasVideo = decoder_->isVideoPresent();
  // The decoder's lock is held for the whole loop. Because the mutex is recursive, the decoder's
  // own methods can take it again on this thread without blocking.
  std::lock_guard<std::recursive_mutex> guard(decoder_->lock_);
  // Abort is seen once per pass and ends the loop with OkCode.
  while (!abort_.load()) {
    ReturnCode last = decoder_->readNextFrame();
    if (last == OkCode) {
      // Each pass empties the video queue before the audio queue.
      while (last == OkCode && decoder_->videoQueue_->count() > 0) {
        last = decoder_->placeAtNextFrame(true);
        if (last != OkCode) break;
        if (videoChosen_) {
          last = decoder_->decodeFrame();
          // A decoder that needs more packets has no new picture to give yet.
          if (last == NoFrameError) last = OkCode;
          else if (last == OkCode) last = encodePicture();
        } else {
          AVPacket* packet = decoder_->videoQueue_->extractNext();
          if (packet) last = copyPacket(packet, true);
        }
      }
      while (last == OkCode && decoder_->audioQueue_->count() > 0) {
        last = decoder_->placeAtNextFrame(false);
        if (last != OkCode) break;
        if (!audioChosen_) {
          AVPacket* packet = decoder_->audioQueue_->extractNext();
          if (packet) last = copyPacket(packet, false);
          continue;
        }
        last = decoder_->decodeAudioFrame();
        if (last == OkCode && decoder_->deliveredBytes_ > 0) {
          int bytes = decoder_->deliveredBytes_;
          // The unique_ptr frees the samples even when addAudioFrame fails.
          std::unique_ptr<int16_t, SamplesFree> samples(decoder_->getAudioSamples());
          if (!samples) {
            last = MemoryError;
            break;
          }
          // The delivered samples are down-mixed to at most two channels.
          last = encoder_->addAudioFrame(reinterpret_cast<const char*>(samples.get()), bytes,
                                         decoder_->deliveredChannels_,
                                         static_cast<int>(decoder_->getAudioSampleRate()), AV_SAMPLE_FMT_S16);
        }
      }
    } else if (last == VideoEndError && videoChosen_ && hasVideo) {
      // Pictures still held by the decoder at the end belong to the output too.
      while (decoder_->drainVideo() == OkCode) {
        // Each drained picture is converted and encoded, and the first failure stops the drain.
        ReturnCode e = encodePicture();
        if (e != OkCode) {
          last = e;
          break;
        }
      }
    }
    double position = hasVideo ? decoder_->getNextFrameTime() : decoder_->getAudioTime();
    // Example: a position of 30 against a duration of 60000 gives 30 × 100000 / 60000 = 50.
    double completion = duration > 0 ? position * 100000.0 / duration : 0.0;
    completion_.store(completion > 100.0 ? 100.0 : completion);
    // Any code other than OkCode ends the call, including the decoder's end code once the input is
    // exhausted.
    if (last != OkCode) return last;
  }
  // Reached only after abort.
  return OkCode;
}

}  // namespace MireluneLib
