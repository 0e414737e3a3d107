/*
 * Scales PCM samples in place with ComputeVolume and checks each result. Signed 16-bit samples are
 * scaled and clamped to their range, and unsigned 8-bit samples are scaled about 128. Formats or
 * lengths it cannot take return false and leave the data untouched.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media/audio/AudioVolume.h"
#include "media/audio/support/AudioTestSupport.h"

using namespace SkyvaneLib;
using audiotest::Pcm;

namespace {

TEST(AudioVolume, SixteenBitSamples) {
  struct Case {
    float percent;
    int16_t in, out;
  } cases[] = {
      {100, 12345, 12345}, {100, -32768, -32768}, {0, 12345, 0},       {50, -32768, -16384},
      {50, 3, 1},          {50, -3, -1},          {150, 30000, 32767}, {150, -30000, -32768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.percent << "% of " << c.in);
    int16_t frame[2] = {c.in, c.in};
    // Two 16-bit samples make 4 bytes, one whole stereo frame. 50 % of 3 gives 1 and 50 % of -3
    // gives -1, so halves are dropped toward zero, and 150 % of 30000 (45000) clips to 32767.
    EXPECT_TRUE(ComputeVolume(reinterpret_cast<char*>(frame), 4, Pcm(2, 22050, 16), c.percent));
    EXPECT_EQ(frame[0], c.out);
    EXPECT_EQ(frame[1], c.out);
  }
}

TEST(AudioVolume, EightBitSamplesAroundSilence) {
  struct Case {
    float percent;
    unsigned char in, out;
  } cases[] = {{50, 255, 191}, {50, 0, 64}, {50, 128, 128}, {100, 7, 7}, {0, 255, 128}, {200, 250, 255}};
  // At 50 %, 255 gives (255 - 128) * 0.5 = 63.5, kept as 63, plus 128, which is 191. At 200 %, 250
  // gives 128 + 244 = 372, which clips to 255.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.percent << "% of " << int(c.in));
    unsigned char sample = c.in;
    EXPECT_TRUE(ComputeVolume(reinterpret_cast<char*>(&sample), 1, Pcm(1, 8000, 8), c.percent));
    EXPECT_EQ(sample, c.out);
  }
}

TEST(AudioVolume, FormatsItCannotScale) {
  std::vector<int16_t> data(8, 1000);
  char* bytes = reinterpret_cast<char*>(data.data());
  EXPECT_FALSE(ComputeVolume(bytes, 16, Pcm(4, 22050, 16), 50));
  EXPECT_FALSE(ComputeVolume(bytes, 16, Pcm(2, 22050, 24), 50));
  EXPECT_EQ(data[0], 1000);  // left as they were
  EXPECT_TRUE(ComputeVolume(bytes, 0, Pcm(2, 22050, 16), 50));   // nothing to do
  EXPECT_FALSE(ComputeVolume(bytes, 3, Pcm(2, 22050, 16), 50));  // not one whole frame
  EXPECT_EQ(data[0], 1000);
}

}  // namespace
