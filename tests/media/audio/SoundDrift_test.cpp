// A video's sound kept on its pictures against a sound card whose clock runs fast or slow and whose position is
// counted in whole periods, refilled late by a busy machine: the correction never waits behind silence, takes at
// most 0.5 % of a buffer's frames, and keeps the sound within 20 ms of the pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/audio/SoundDrift.h"

using SkyvaneLib::SoundDrift;

namespace {

constexpr unsigned long kRate = 44100;
constexpr unsigned long kFrames = 4096;  // a buffer of about 60 ms at 44.1 kHz stereo, rounded up
constexpr int kQueued = 16;

struct Playback {
  double worstMs = 0;        // the largest |offset| of a buffer heard after the first seconds
  double worstLateMs = 0;    // the same, from 5 s after the device ran dry (what was queued is heard first)
  long mostAdjusted = 0;     // the largest frames added or left out in one buffer
  int leaps = 0;
  double leapedMs = 0;
};

// Plays `seconds` of a track through a simulated device: its clock runs `ppm` fast (negative: slow), it reports
// its position in whole periods of `period` frames, and each refill runs up to 40 ms late. `dryAtS` > 0: the
// device runs dry for `dryMs` there (its clock stands still). Each buffer's offset is where the pictures are when
// it starts to be heard less where its sound starts.
Playback Simulate(double ppm, unsigned long period, double seconds, double dryAtS = 0, double dryMs = 0) {
  const double frameMs = 1000.0 / kRate;
  const double deviceFramesPerMs = kRate * (1 + ppm / 1e6) / 1000.0;
  // Device time (frames played) and wall time (ms) are one another's inverse, the dry spell standing still.
  const double dryFrom = dryAtS * 1000.0;
  const auto played = [&](double t) {
    if (dryMs > 0 && t > dryFrom) t = std::max(dryFrom, t - dryMs);
    return t * deviceFramesPerMs;
  };
  const auto heardAt = [&](double frames) {
    double t = frames / deviceFramesPerMs;
    if (dryMs > 0 && t > dryFrom) t += dryMs;
    return t;
  };
  SoundDrift drift;
  Playback run;
  uint64_t queued = 0;  // frames queued so far
  double taken = 0;     // frames of the track taken so far
  for (int i = 0; i < kQueued; ++i) {  // the start: placed exactly, at once
    queued += kFrames;
    taken += kFrames;
  }
  uint32_t seed = 12345;
  for (uint64_t buffer = kQueued; heardAt(queued) < seconds * 1000; ++buffer) {
    // The buffer played kQueued buffers ago came back; its refill runs late by up to 40 ms.
    seed = seed * 1664525u + 1013904223u;
    const double now = heardAt((buffer - kQueued + 1) * kFrames) + (seed >> 8) % 40000 / 1000.0;
    const auto reported = static_cast<int64_t>(std::floor(played(now) / period) * period);
    const double pictures = now + drift.HeardAfter(now, reported, queued, kRate);
    const double sound = taken * frameMs;
    const SoundDrift::Plan plan = drift.Next(pictures - sound, kFrames, kRate);
    if (plan.leapFrames > 0) {
      run.leaps++;
      run.leapedMs += plan.leapFrames * frameMs;
    }
    taken += static_cast<double>(plan.leapFrames);
    const double offset = heardAt(queued) - taken * frameMs;
    const double t = heardAt(queued);
    if (t > 5000 && (dryMs == 0 || t < dryFrom)) run.worstMs = std::max(run.worstMs, std::fabs(offset));
    if (dryMs > 0 && t > dryFrom + dryMs + 5000) run.worstLateMs = std::max(run.worstLateMs, std::fabs(offset));
    run.mostAdjusted = std::max(run.mostAdjusted, std::labs(plan.adjustFrames));
    taken += static_cast<double>(kFrames + plan.adjustFrames);
    queued += kFrames;
  }
  return run;
}

TEST(SoundDrift, AFastOrSlowDeviceClockIsFollowedAFewSamplesAtATime) {
  const struct {
    double ppm;
    unsigned long period;  // frames the position is counted in
  } cases[] = {{200, 1}, {200, 1024}, {-200, 1024}, {2000, 1024}, {-2000, 1024}, {200, 2205}, {2000, 2205},
               {-2000, 2205}};  // 2205 frames: the 50 ms periods of the ALSA device the studio opens
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ppm << " ppm, position in periods of " << c.period << " frames");
    // Ten minutes: a 200 ppm card drifts 120 ms, a 2000 ppm one 1.2 s, if nothing pulls them back.
    const Playback run = Simulate(c.ppm, c.period, 600);
    EXPECT_EQ(run.leaps, 0);
    EXPECT_LE(run.mostAdjusted, static_cast<long>(kFrames * SoundDrift::kMaxShare + 0.5));
    EXPECT_LT(run.worstMs, 20.0);  // well within the 100 ms sound and pictures are kept in
  }
}

// A device that ran dry stood still while the pictures went on: the sound leaps once to catch them up, then plays
// on them again.
TEST(SoundDrift, ASoundFarBehindLeapsForward) {
  const Playback run = Simulate(200, 1024, 120, 60, 300);
  EXPECT_GE(run.leaps, 1);
  EXPECT_NEAR(run.leapedMs, 300, 40);
  EXPECT_LT(run.worstMs, 20.0);
  EXPECT_LT(run.worstLateMs, 20.0);
}

// Stretched or squeezed by the most the correction asks, a tone keeps its ends and its smoothness: no sample is
// set to silence, and no step between two samples is larger than the tone's own, squeezed.
TEST(SoundDrift, StretchingKeepsTheSoundWhole) {
  const unsigned channels = 2;
  const long most = static_cast<long>(kFrames * SoundDrift::kMaxShare + 0.5);
  for (long adjust : {-most, most}) {
    SCOPED_TRACE(adjust);
    const unsigned long sourceFrames = kFrames + adjust;
    std::vector<int16_t> tone(sourceFrames * channels), out(kFrames * channels);
    int largestStep = 0;
    for (unsigned long i = 0; i < sourceFrames; ++i) {
      const auto v = static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * 1000 * i / kRate) + 16000));
      tone[i * channels] = v;
      tone[i * channels + 1] = static_cast<int16_t>(-v);
      if (i > 0) largestStep = std::max(largestStep, std::abs(v - tone[(i - 1) * channels]));
    }
    SkyvaneLib::StretchSound(tone.data(), sourceFrames, out.data(), kFrames, channels);
    EXPECT_EQ(out.front(), tone.front());
    EXPECT_NEAR(out[(kFrames - 1) * channels], tone[(sourceFrames - 1) * channels], largestStep);
    EXPECT_TRUE(std::none_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
    for (unsigned long i = 1; i < kFrames; ++i) {
      ASSERT_LE(std::abs(out[i * channels] - out[(i - 1) * channels]), largestStep * (1 + SoundDrift::kMaxShare) + 1)
          << "at frame " << i;
      ASSERT_EQ(out[i * channels + 1], -out[i * channels]) << "at frame " << i;
    }
  }
}

}  // namespace
