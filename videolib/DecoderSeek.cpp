#include <cmath>

#include "videolib/Decoder.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace MireluneLib {

#define DECODER_LOCK std::lock_guard<std::recursive_mutex> guard(lock_)

double Decoder::tolerance() {
  if (videoStreamIndex_ >= 0) {
    double rate = getFrameRate();
    return rate > 0 ? 1000.0 / rate : 0.0;
  }
  if (audioStreamIndex_ >= 0 && audioContext_ && audioContext_->sample_rate > 0)
    return 1000.0 / audioContext_->sample_rate;
  return 0.0;
}

bool Decoder::withinPeriod(int64_t a, int64_t b) { return std::fabs(static_cast<double>(a - b)) < tolerance(); }

ReturnCode Decoder::setFrame(uint64_t index) {
  DECODER_LOCK;
  double rate = getFrameRate();
  if (rate <= 0) return _setFrame(0);
  double target = static_cast<double>(index) / rate * 1000.0;
  // An index beyond any file is past its end.
  if (target >= 9.0e18) return opened_ ? VideoEndError : NotInitializedError;
  return _setFrame(static_cast<int64_t>(target));
}

ReturnCode Decoder::setFrameByTime(int64_t milliseconds) {
  DECODER_LOCK;
  return _setFrame(milliseconds);
}

ReturnCode Decoder::setFrameByTime(double seconds) {
  DECODER_LOCK;
  return _setFrame(static_cast<int64_t>(seconds * 1000.0));
}

ReturnCode Decoder::setPosition(int64_t milliseconds) {
  DECODER_LOCK;
  if (videoStreamIndex_ >= 0) return setFrameByTime(milliseconds);
  return OkCode;
}

ReturnCode Decoder::_setFrame(int64_t t) {
  DECODER_LOCK;
  if (!opened_) return NotInitializedError;
  bool video = videoStreamIndex_ >= 0;
  bool audio = audioStreamIndex_ >= 0;
  if ((video && firstFrameTime_ < 0) || (audio && firstAudioTime_ < 0)) {
    nextFrame();
    ReturnCode r = nextAudioFrame(true);
    if (r != OkCode) return r;
  }
  if (t > getDurationMilliseconds()) return VideoEndError;
  int64_t first = video ? firstFrameTime_ : firstAudioTime_;
  if (video) {
    if (pictureCurrent_ && withinPeriod(t, videoClock_)) return OkCode;
  } else if (withinPeriod(t, audioClock_)) {
    return OkCode;
  }
  // Queued video packets stay: the sound of the file may have read past them, so they are the only way forward
  // to the target; a backward search reopens the file and empties the queues anyway.
  int64_t containerTarget = t;
  if (t < first) {
    t = first;
    containerTarget = 0;
  }
  bool seeked = false;
  int seekResult = 0;
  const auto seekContainer = [&] {
    seekResult = av_seek_frame(formatContext_.get(), -1, containerTarget * 1000, AVSEEK_FLAG_BACKWARD);
    if (audioContext_) avcodec_flush_buffers(audioContext_.get());
    // Reading starts again before the end, with an audio decoder that takes packets again.
    inputEnded_ = false;
    audioDrained_ = false;
    seeked = true;
  };
  if (!video && audio && t != audioClock_) {
    audioQueue_->clear();
    seekContainer();
    audioClock_ = t;
  }
  if (audioTimeStampsIgnored_) seekContainer();
  if (video) return setFrameClassic(t);
  if (seeked && seekResult >= 0) return setAudioFast(t);
  return setAudioClassic(t);
}

ReturnCode Decoder::setFrameClassic(int64_t t) {
  DECODER_LOCK;
  if (!opened_) return NotInitializedError;
  if (t > getDurationMilliseconds()) return BadParamsError;
  if (frameReady_ && withinPeriod(t, videoClock_)) return OkCode;
  if (frameReady_ && t <= videoClock_) {
    close();
    ReturnCode r = _open();
    if (r != OkCode) return r;
    return setFrameByTime(t);
  }
  // A picture kept by the last seek: the current one holds until its time.
  if (pictureKept_) {
    if (keptClock_ > t) return OkCode;
    takeKeptPicture();
    if (withinPeriod(t, videoClock_)) return OkCode;
  }
  double period = tolerance();
  // The picture before the one decoded, while they follow one another: the current one when its time came.
  bool previous = false;
  int64_t previousClock = 0;
  const auto keepPrevious = [&] {
    av_frame_unref(previousPicture_.get());
    previous = pictureCurrent_ && videoClock_ <= t && av_frame_ref(previousPicture_.get(), decoded_.get()) == 0;
    previousClock = videoClock_;
  };
  keepPrevious();
  bool decoding = false;
  bool dropped = false;
  ReturnCode result = placeAtNextFrame(true);
  // Read to the end: what the decoder still holds (B-frames) is all that is left.
  if (result == VideoEndError && videoContext_) decoding = true;
  else if (result != OkCode) return result;
  do {
    if (!decoding) {
      AVPacket* head = videoQueue_->readNext();
      int64_t ahead = t - videoClock_;
      if (head && (((head->flags & AV_PKT_FLAG_KEY) && ahead < 5000) || ahead < 3500)) {
        decoding = true;
        // Packets were skipped: the decoder must not predict from pictures it never saw.
        if (dropped) avcodec_flush_buffers(videoContext_.get());
        result = decodeFrame();
        // A decoder that delays its pictures (B-frames) needs the following packets too; stopping here would make
        // the next seek drop them again and never land.
        if (result == NoFrameError) result = nextFrame();
      } else {
        videoQueue_->deleteNext();
        dropped = true;
        previous = false;
        result = placeAtNextFrame(true);
        if (result != OkCode) return result;
        continue;
      }
    } else {
      keepPrevious();
      result = nextFrame();
    }
    // Stop on the picture whose period holds the target: a target on a frame's own time lands on that frame.
  } while (result == OkCode && static_cast<double>(t - videoClock_) >= period);
  if (result == OkCode && videoClock_ > t && previous) {
    // Past the target (pictures further apart than the nominal period): the one before holds it, and this one
    // is kept for the next picture asked for.
    av_frame_unref(keptPicture_.get());
    av_frame_move_ref(keptPicture_.get(), decoded_.get());
    keptClock_ = videoClock_;
    pictureKept_ = true;
    av_frame_move_ref(decoded_.get(), previousPicture_.get());
    videoClock_ = previousClock;
    followPicture();
    luminanceValid_ = bgrValid_ = bgraValid_ = false;
  } else if (result == VideoEndError && pictureCurrent_ && decoding && videoClock_ <= t) {
    // Past the last picture and within the file: the last picture holds until the end.
    result = OkCode;
  }
  av_frame_unref(previousPicture_.get());
  return result;
}

ReturnCode Decoder::setAudioFast(int64_t t) {
  DECODER_LOCK;
  ReturnCode result = placeAtNextFrame(false);
  if (result != OkCode) return result;
  for (;;) {
    if (withinPeriod(t, audioClock_) || audioClock_ > t) return result;
    audioQueue_->deleteNext();
    result = placeAtNextFrame(false);
    if (result != OkCode) return result;
  }
}

ReturnCode Decoder::setAudioClassic(int64_t t) {
  DECODER_LOCK;
  if (!opened_) return NotInitializedError;
  if (t > getDurationMilliseconds()) return BadParamsError;
  if (withinPeriod(t, audioClock_)) return OkCode;
  if (t > audioClock_) return setAudioFast(t);
  close();
  ReturnCode r = _open();
  if (r != OkCode) return r;
  return setFrameByTime(t);
}

int64_t Decoder::pts2TimeStamp(int64_t ts, AVRational timeBase) {
  return static_cast<int64_t>(static_cast<double>(timeBase.num * ts) / timeBase.den * 1000.0);
}

int64_t Decoder::timeStamp2pts(int64_t milliseconds, AVRational timeBase) {
  return static_cast<int64_t>(static_cast<double>(timeBase.den) * milliseconds / timeBase.num / 1000.0);
}

uint64_t Decoder::frameIndexFromTimeStamp(int64_t milliseconds) {
  return static_cast<uint64_t>(getFrameRate() * (milliseconds / 1000.0));
}

int64_t Decoder::timeStampFromFrameIndex(uint64_t index) {
  return static_cast<int64_t>(static_cast<double>(index) / getFrameRate() * 1000.0);
}

bool Decoder::compareTimeStamps(int64_t a, int64_t b) {
  if (videoStreamIndex_ < 0 && audioStreamIndex_ < 0) return true;
  return withinPeriod(a, b);
}

}  // namespace MireluneLib
