/*
 * Runs whole conversions through Transcoder and checks each output by decoding it again. summarize
 * records each picture's index, read back from its luma, along with whether audio is present and
 * how many audio frames a fresh Decoder yields. The cases cover a stream copy, video re-encoding,
 * a change of container, audio re-encoding from six channels, an abort raised from the input after
 * a set number of reads, and setup failures. A conversion that runs to the end returns
 * VideoEndError; an aborted one returns OkCode.
 */
#include "videolib/Transcoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "videolib/Decoder.h"
#include "videolib/support/FixtureLibrary.h"
#include "videolib/support/MediaFixtures.h"

using namespace MireluneLib;
using fixtures::fixture;
using fixtures::scratchFile;

namespace {
struct Summary {
  std::vector<int> indexes;
  bool audio = false;
  int audioBlocks = 0;
};

// Returns an empty Summary when the file cannot be opened, which the callers' assertions on
// indexes then catch.
Summary summarize(const std::string& path) {
  Summary s;
  Decoder d(path.c_str());
  if (d.open() != OkCode) return s;
  s.audio = d.isAudioPresent();
  while (d.nextFrame() == OkCode)
    s.indexes.push_back(fixtures::indexFromLuma(d.getLuminance(), int(d.getWidth()), int(d.getHeight()),
                                                int(d.getWidth())));
  // A second Decoder counts audio frames from the start, because d has already been read through
  // by the picture loop.
  Decoder sound(path.c_str());
  if (s.audio && sound.open() == OkCode)
    while (sound.nextAudioFrame(true) == OkCode) ++s.audioBlocks;
  return s;
}
}  // namespace

TEST(Transcoder, CopyAndReencodeKeepEveryPicture) {
  // Completion follows the pictures against the container's duration, which in "av.avi" also covers the padded
  // last audio frame (2011 ms): that conversion ends just below 100 %.
  struct Case {
    const char* input;
    const char* output;
    bool reencodeVideo;
    const char* format;
    // Expected getCompletion as a percentage after the run: 2000 ms of pictures over 2011 ms gives
    // about 99.45 for av.avi, while long.avi has no audio and reaches 100.
    double completion;
  } cases[] = {{"av.avi", "copy.avi", false, "avi", 200000.0 / 2011},
               {"av.avi", "video.avi", true, "avi", 200000.0 / 2011},
               {"av.avi", "copy.mkv", false, "matroska", 200000.0 / 2011},
               {"long.avi", "long-copy.avi", false, "avi", 100.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    Summary source = summarize(fixture(c.input));
    ASSERT_FALSE(source.indexes.empty());
    std::string out = scratchFile(c.output);
    {
      Transcoder t(fixture(c.input).c_str(), out.c_str());
      ASSERT_EQ(t.chooseFormat(c.format), OkCode);
      if (c.reencodeVideo) {
        // Only this case chooses a video codec; the other cases give only a container format.
        ASSERT_EQ(t.chooseVideoCodec(160, 120, 800, 25, "mpeg4"), OkCode);
      }
      // Completion is zero before transcode starts.
      EXPECT_EQ(t.getCompletion(), 0.0);
      // Reaching the end of the input is how a whole conversion ends.
      EXPECT_EQ(t.transcode(), VideoEndError);
      EXPECT_NEAR(t.getCompletion(), c.completion, 1e-9);
    }
    Summary copy = summarize(out);
    // Equal index lists mean no picture was dropped, duplicated or reordered by the conversion.
    EXPECT_EQ(copy.indexes, source.indexes);
    EXPECT_EQ(copy.audio, source.audio);
    EXPECT_EQ(copy.audioBlocks, source.audioBlocks);
  }
}

TEST(Transcoder, ReencodedAudioFromSurroundSound) {
  std::string out = scratchFile("sound.mp2");
  {
    Transcoder t(fixture("surround.ac3").c_str(), out.c_str());
    t.chooseFormat("mp2");
    t.chooseAudioCodec(44100, 2, 128, "mp2", AV_SAMPLE_FMT_S16);
    EXPECT_EQ(t.transcode(), VideoEndError);
  }
  // Reopening the output shows the audio settings that were chosen: 44100 Hz and two channels,
  // from a six-channel 48000 Hz source.
  Decoder d(out.c_str());
  ASSERT_EQ(d.open(), OkCode);
  EXPECT_EQ(d.getAudioSampleRate(), 44100u);
  EXPECT_EQ(d.getAudioChannelNumber(), 2u);
  // Two seconds in, two seconds out (within an encoder frame or two).
  EXPECT_NEAR(double(d.getDurationMilliseconds()), 2000.0, 80.0);
}

namespace {
// A transcoder whose input asks it to stop after some packets, as an operator's abort would arrive mid-way.
struct StoppedMidway : Transcoder {
  // Counts every readNextFrame call and raises abort on the owner during the 31st call; that read
  // still returns its packet.
  struct Input : Decoder {
    Input(const char* name, Transcoder* owner) : Decoder(name), owner(owner) {}
    ReturnCode readNextFrame() override {
      // Opening reads the first packet once before the conversion starts over from the beginning.
      if (++reads == 31) owner->abort();
      return Decoder::readNextFrame();
    }
    Transcoder* owner;
    int reads = 0;
  };
  StoppedMidway(const char* in, const char* out) : Transcoder(in, out) {
    // Set in the constructor so the input is in place before transcode is called.
    decoder_ = std::make_unique<Input>(in, this);
  }
};
}  // namespace

TEST(Transcoder, AbortMidwayEndsWithAPlayableFile) {
  std::string out = scratchFile("midway.avi");
  double completion = 0;
  {
    StoppedMidway t(fixture("long.avi").c_str(), out.c_str());
    t.chooseFormat("avi");
    // An aborted conversion counts as a success, unlike a finished one, which returns
    // VideoEndError.
    EXPECT_EQ(t.transcode(), OkCode);
    completion = t.getCompletion();
  }
  EXPECT_GT(completion, 0.0);
  // long.avi holds 300 pictures, so stopping after 30 leaves completion near 10, below this bound
  // of 50.
  EXPECT_LT(completion, 50.0);
  Summary copy = summarize(out);
  ASSERT_EQ(copy.indexes.size(), 30u);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(copy.indexes[i], i);
}

TEST(Transcoder, AbortAndFailures) {
  {
    Transcoder t(fixture("av.avi").c_str(), scratchFile("aborted.avi").c_str());
    t.chooseFormat("avi");
    // An abort raised before transcode yields OkCode with completion still zero.
    t.abort();
    EXPECT_EQ(t.transcode(), OkCode);
    EXPECT_EQ(t.getCompletion(), 0.0);
  }
  Transcoder unknownFormat(fixture("av.avi").c_str(), scratchFile("unknown.xyz").c_str());
  unknownFormat.chooseFormat("no-such-format");
  EXPECT_EQ(unknownFormat.transcode(), FormatUnsupportedError);
  // absent.avi is a scratch name that is never written, so opening the input fails with
  // FileOpenError.
  Transcoder missing(scratchFile("absent.avi").c_str(), scratchFile("out.avi").c_str());
  missing.chooseFormat("avi");
  EXPECT_EQ(missing.transcode(), FileOpenError);
  Transcoder badCodec(fixture("av.avi").c_str(), scratchFile("bad.avi").c_str());
  badCodec.chooseFormat("avi");
  // "mp2" is an audio codec, so asking for it as the video codec fails with CodecUnsupportedError.
  badCodec.chooseVideoCodec(160, 120, 800, 25, "mp2");
  EXPECT_EQ(badCodec.transcode(), CodecUnsupportedError);
}
