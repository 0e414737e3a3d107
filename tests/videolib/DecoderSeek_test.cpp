#include <gtest/gtest.h>

#include "support/Programs.h"
#include "support/TempDir.h"
#include "videolib/Decoder.h"
#include "videolib/support/CountingDecoder.h"
#include "videolib/support/FixtureLibrary.h"
#include "videolib/support/MediaFixtures.h"

using namespace MireluneLib;
using fixtures::CountingDecoder;
using fixtures::currentIndex;
using fixtures::fixture;

// "long.avi": 300 frames at 25 fps, a key frame every 50.
TEST(DecoderSeek, TargetWithinTheCurrentPeriodDecodesNothing) {
  CountingDecoder d(fixture("long.avi").c_str());
  ASSERT_EQ(d.open(), OkCode);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(d.nextFrame(), OkCode);
  int before = d.decoded;
  EXPECT_EQ(d.setFrameByTime(int64_t(170)), OkCode);
  EXPECT_EQ(d.setFrameByTime(0.16), OkCode);
  EXPECT_EQ(d.decoded, before);
  EXPECT_EQ(currentIndex(d), 4);
}

TEST(DecoderSeek, ForwardBackwardAndOutOfRangeTargets) {
  CountingDecoder d(fixture("long.avi").c_str());
  ASSERT_EQ(d.open(), OkCode);
  ASSERT_EQ(d.nextFrame(), OkCode);

  // 10 s ahead: packets before the last key frame within 5 s of the target are dropped unread.
  int before = d.decoded;
  ASSERT_EQ(d.setFrameByTime(int64_t(10000)), OkCode);
  EXPECT_EQ(currentIndex(d), 250);
  EXPECT_NEAR(d.getFrameTime(), 10.0, 1e-9);
  EXPECT_LE(d.decoded - before, 126);

  // Past the end: refused, the picture stays.
  EXPECT_EQ(d.setFrameByTime(int64_t(12500)), VideoEndError);
  EXPECT_EQ(currentIndex(d), 250);

  // Backward: reopened and decoded from the start.
  ASSERT_EQ(d.setFrameByTime(int64_t(2000)), OkCode);
  EXPECT_EQ(currentIndex(d), 50);

  // By frame index, and one step back.
  ASSERT_EQ(d.setFrame(uint64_t(123)), OkCode);
  EXPECT_EQ(currentIndex(d), 123);
  ASSERT_EQ(d.prevFrame(), OkCode);
  EXPECT_EQ(currentIndex(d), 122);
  EXPECT_EQ(d.getFrameIndex(), 122u);

  // Before the first picture: the first picture.
  ASSERT_EQ(d.setFrameByTime(int64_t(-500)), OkCode);
  EXPECT_EQ(currentIndex(d), 0);
  ASSERT_EQ(d.prevFrame(), OkCode);
  EXPECT_EQ(currentIndex(d), 0);
}

// A picture's time is its own presentation time from the stream's start, whatever the coding: H.264 with B-frames
// hands each picture out a few packets after its own, and the packets' decoding times run ahead of it by that delay.
// Seeks land on the picture of the target (the first ones and the last ones included) and step back one by one.
TEST(DecoderSeek, PictureTimesAreTheirOwnWithAndWithoutBFrames) {
  struct Clip {
    const char* name;
    int frames;
  } clips[] = {{"h264.mp4", 20}, {"h264-bframes.mp4", 150}};
  for (const Clip& c : clips) {
    SCOPED_TRACE(c.name);
    Decoder d(fixture(c.name).c_str());
    ASSERT_EQ(d.open(), OkCode);
    for (int i = 0; i < c.frames; ++i) {
      ASSERT_EQ(d.nextFrame(), OkCode) << i;
      ASSERT_EQ(currentIndex(d), i);
      ASSERT_EQ(d.getAVPosition(), 40 * i);
      ASSERT_NEAR(d.getFrameTime(), 0.04 * i, 1e-9);
    }
    EXPECT_EQ(d.nextFrame(), VideoEndError);
    EXPECT_EQ(currentIndex(d), c.frames - 1);
    const int last = c.frames - 1;
    // Forward, back (reopening), across key frames, and a target inside a picture's period.
    const int64_t targets[] = {40 * last, 0, 40, 40 * (last / 2) + 39, 80, 40 * (last - 1), 120, 40 * last};
    for (int64_t target : targets) {
      SCOPED_TRACE(target);
      ASSERT_EQ(d.setFrameByTime(target), OkCode);
      EXPECT_EQ(currentIndex(d), target / 40);
      EXPECT_EQ(d.getAVPosition(), target / 40 * 40);
    }
    ASSERT_EQ(d.prevFrame(), OkCode);
    EXPECT_EQ(currentIndex(d), last - 1);
  }
}

// Pictures at uneven times under a nominal rate of 1000 a second (0, 31, 80, 111 ... 960 ms, the last 1 ms long, the
// sound 1 s): a seek lands on the picture that holds the target, the last one whose time came, never on a later one;
// the picture read past it comes next; past the last picture and within the file, the last one holds.
TEST(DecoderSeek, VariableRatePicturesHoldUntilTheNextOnesTime) {
  testsupport::TempDir dir("variable-rate");
  const auto timeOf = [](int64_t n) { return 40 * n - 9 * (n % 2); };
  const auto holding = [&](int64_t t) {
    int64_t n = 0;
    while (n < 24 && timeOf(n + 1) <= t) ++n;
    return timeOf(n);
  };
  for (const char* bFrames : {"0", "3"}) {
    SCOPED_TRACE(std::string("B-frames ") + bFrames);
    const std::string path = dir.File(std::string("vfr-") + bFrames + ".mp4");
    ASSERT_EQ(testsupport::RunProgram(
                  {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                   "testsrc2=size=160x120:rate=25:d=1", "-f", "lavfi", "-i", "sine=sample_rate=44100:d=1", "-vf",
                   "settb=1/1000,setpts='40*N-9*mod(N,2)'", "-fps_mode", "vfr", "-enc_time_base:v", "1/1000", "-c:v",
                   "libx264", "-bf", bFrames, "-bsf:v", "setts=pts=PTS:dts=DTS:duration=1", "-c:a", "aac",
                   "-video_track_timescale", "1000", path},
                  testsupport::Output::Quiet),
              0);
    Decoder d(path.c_str());
    ASSERT_EQ(d.open(), OkCode);
    ASSERT_DOUBLE_EQ(d.getFrameRate(), 1000.0);
    // Forward targets one after the other, and a backward one (the file reopened).
    for (const int64_t target : {0, 30, 31, 50, 79, 200, 505, 550, 959, 960, 990, 1000, 95, 700}) {
      SCOPED_TRACE(target);
      ASSERT_EQ(d.setFrameByTime(target), OkCode);
      EXPECT_EQ(d.getAVPosition(), holding(target));
    }
    // After a seek between two pictures, the next one is the one read past the target.
    ASSERT_EQ(d.setFrameByTime(int64_t(830)), OkCode);
    EXPECT_EQ(d.getAVPosition(), 800);
    ASSERT_EQ(d.nextFrame(), OkCode);
    EXPECT_EQ(d.getAVPosition(), 831);
    ASSERT_EQ(d.nextFrame(), OkCode);
    EXPECT_EQ(d.getAVPosition(), 880);
  }
}

TEST(DecoderSeek, SeekBeforeAnyPictureAfterOpen) {
  Decoder d(fixture("av.avi").c_str());
  ASSERT_EQ(d.open(), OkCode);
  ASSERT_EQ(d.setFrameByTime(int64_t(1000)), OkCode);
  EXPECT_EQ(currentIndex(d), 25);
  Decoder closed(fixture("av.avi").c_str());
  EXPECT_EQ(closed.setFrameByTime(int64_t(0)), NotInitializedError);
}

// The sound of a file is pulled ahead of its pictures, so the reader queues video packets for the picture side;
// a later forward seek must use them rather than go on from where the sound left the file.
TEST(DecoderSeek, PictureSeekAfterTheSoundReadAhead) {
  struct Case {
    const char* name;
    int pictureFirst;     // frame shown before the sound is read, -1 for none
    int64_t soundUntil;   // audio clock to read up to, -1 for the end of the file
  } cases[] = {
      {"sound to the end, no picture yet", -1, -1},
      {"sound to the end after frame 3", 3, -1},
      {"sound one second ahead after frame 3", 3, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingDecoder d(fixture("av.avi").c_str());
    ASSERT_EQ(d.open(), OkCode);
    if (c.pictureFirst >= 0) {
      ASSERT_EQ(d.setFrameByTime(int64_t(c.pictureFirst * 40)), OkCode);
      ASSERT_EQ(currentIndex(d), c.pictureFirst);
    }
    ReturnCode sound = OkCode;
    for (int i = 0; i < 10000 && sound == OkCode && (c.soundUntil < 0 || d.audioClock() < c.soundUntil); ++i)
      sound = d.nextAudioFrame(true);
    ASSERT_EQ(sound, c.soundUntil < 0 ? VideoEndError : OkCode);
    EXPECT_EQ(d.setFrameByTime(int64_t(400)), OkCode);
    EXPECT_EQ(currentIndex(d), 10);
    EXPECT_EQ(d.setFrameByTime(int64_t(1200)), OkCode);
    EXPECT_EQ(currentIndex(d), 30);
  }
}

TEST(DecoderSeek, AudioOnlyFileSeeksTheContainer) {
  CountingDecoder d(fixture("stereo.wav").c_str());
  ASSERT_EQ(d.open(), OkCode);
  ASSERT_EQ(d.nextAudioFrame(true), OkCode);
  struct Step {
    int64_t target;
  } steps[] = {{2000}, {500}, {2500}, {0}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.target);
    ASSERT_EQ(d.setFrameByTime(s.target), OkCode);
    // Lands on the first packet at or after the target (WAV packets are a few tens of milliseconds).
    EXPECT_GE(d.getAVPosition(), s.target);
    EXPECT_LT(d.getAVPosition(), s.target + 100);
    ASSERT_EQ(d.nextAudioFrame(true), OkCode);
  }
  int64_t clock = d.audioClock();
  EXPECT_EQ(d.setPosition(int64_t(1500)), OkCode);
  EXPECT_EQ(d.audioClock(), clock);
  EXPECT_EQ(d.setFrameByTime(int64_t(5000)), VideoEndError);
}

TEST(DecoderSeek, TimeStampConversions) {
  struct Probe : Decoder {
    using Decoder::Decoder;
    using Decoder::frameIndexFromTimeStamp;
    using Decoder::pts2TimeStamp;
    using Decoder::timeStamp2pts;
    using Decoder::timeStampFromFrameIndex;
  } d(fixture("long.avi").c_str());
  ASSERT_EQ(d.open(), OkCode);
  struct Case {
    int64_t ts;
    AVRational tb;
    int64_t ms;
  } cases[] = {{90000, {1, 90000}, 1000}, {25, {1, 25}, 1000}, {7, {1001, 30000}, 233}, {-3, {1, 25}, -120}};
  for (const Case& c : cases) {
    EXPECT_EQ(d.pts2TimeStamp(c.ts, c.tb), c.ms) << c.ts;
  }
  EXPECT_EQ(d.timeStamp2pts(1000, AVRational{1, 90000}), 90000);
  EXPECT_EQ(d.frameIndexFromTimeStamp(10000), 250u);
  EXPECT_EQ(d.timeStampFromFrameIndex(250), 10000);
}
