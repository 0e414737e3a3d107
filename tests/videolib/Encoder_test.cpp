/*
 * Tests the Encoder by writing files and reading them back through the Decoder. Each picture
 * carries its frame index as a grid of light and dark blocks, so the decoded luminance gives back
 * which frames were written and in what order. Each test follows the same call order:
 * chooseFormat, then the stream parameters, then open, then the frames. Most tests let the
 * encoder's scope end before the file is decoded. EncoderProbe exposes the encoder's protected
 * rate fields, carried audio bytes and pixel format, and GuardedCopy makes any read past a
 * picture's end fault.
 */
#include "videolib/Encoder.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "videolib/Decoder.h"
#include "videolib/support/FixtureLibrary.h"
#include "videolib/support/MediaFixtures.h"

using namespace MireluneLib;
using fixtures::fixture;
using fixtures::scratchFile;

namespace {
// Exposes protected state; pixelFormat answers AV_PIX_FMT_NONE while no video context exists, as
// before open.
struct EncoderProbe : Encoder {
  using Encoder::Encoder;
  int rateNum() const { return frameRateNum_; }
  int rateDen() const { return frameRateDen_; }
  using Encoder::carriedAudioBytes;
  int pixelFormat() const { return videoContext_ ? videoContext_->pix_fmt : AV_PIX_FMT_NONE; }
};

// A bottom-up packed RGB picture carrying a frame index in the fixtures' block grid.
std::vector<char> blockPicture(int index, int width, int height) {
  // Twelve bits in a 4 x 3 grid, with bit = row * 4 + column. For 160 x 120 the blocks are 40 x
  // 40, so x = 50, y = 70 lands in row 1, column 1, which is bit 5. The min clamps put the
  // leftover rows or columns into the last block when the size does not divide evenly; width must
  // be at least 4 and height at least 3, or the divisions are by zero.
  std::vector<char> rgb(size_t(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int bit = std::min(y / (height / 3), 2) * 4 + std::min(x / (width / 4), 3);
      // A set bit gives 235 and a clear bit gives 16.
      char v = ((index >> bit) & 1) ? char(235) : char(16);
      // Row y is stored at height - 1 - y, so the buffer is bottom-up, as addFrame expects.
      char* p = &rgb[(size_t(height - 1 - y) * width + x) * 3];
      p[0] = p[1] = p[2] = v;
    }
  return rgb;
}

// Interleaved sine of amplitude 8000; channel c advances 0.05 * (c + 1) radians a sample, so
// channel 0 repeats about every 126 samples.
std::vector<int16_t> tone(int frames, int channels) {
  std::vector<int16_t> s(size_t(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) s[size_t(i) * channels + c] = int16_t(8000 * std::sin(i * 0.05 * (c + 1)));
  return s;
}

// Empty when the file does not open; otherwise one index for each picture until nextFrame stops
// answering OkCode, read from the luminance plane with a stride equal to the width.
std::vector<int> decodedIndexes(const std::string& path) {
  std::vector<int> indexes;
  Decoder d(path.c_str());
  if (d.open() != OkCode) return indexes;
  while (d.nextFrame() == OkCode)
    indexes.push_back(fixtures::indexFromLuma(d.getLuminance(), int(d.getWidth()), int(d.getHeight()),
                                              int(d.getWidth())));
  return indexes;
}
}  // namespace

TEST(Encoder, FrameRateBecomesTheParsersRational) {
  struct Case {
    double rate;
    int num, den;
  } cases[] = {{29.97, 2997, 100}, {25, 25, 1}, {23.976, 2997, 125}, {12.5, 25, 2}};
  for (const Case& c : cases) {
    EncoderProbe e(scratchFile("rate.avi").c_str());
    ASSERT_EQ(e.setVideoParameters(160, 120, 400, c.rate, "mpeg4"), OkCode);
    EXPECT_EQ(e.rateNum(), c.num) << c.rate;
    EXPECT_EQ(e.rateDen(), c.den) << c.rate;
    EXPECT_DOUBLE_EQ(e.getFrameRate(), double(c.num) / c.den);
  }
}

TEST(Encoder, ChoicesAndOpeningFailures) {
  EncoderProbe e(scratchFile("fail.avi").c_str());
  EXPECT_EQ(e.chooseFormat("no-such-format"), FormatUnsupportedError);
  EXPECT_EQ(e.chooseVideoCodec(nullptr), CodecUnsupportedError);
  EXPECT_EQ(e.chooseVideoCodec("no-such-codec"), CodecUnsupportedError);
  EXPECT_EQ(e.chooseVideoCodec("mp2"), CodecUnsupportedError);  // audio, not video
  EXPECT_EQ(e.chooseAudioCodec("mpeg4"), CodecUnsupportedError);
  // No codec name is given and none was chosen earlier, so the parameters are refused.
  EXPECT_EQ(e.setVideoParameters(160, 120, 400, 25, nullptr), CodecUnsupportedError);  // none chosen before
  // Streams but no format: refused, even though the name's extension would suggest one.
  ASSERT_EQ(e.setVideoParameters(160, 120, 400, 25, "mpeg4"), OkCode);
  EXPECT_EQ(e.open(), FormatUnsupportedError);

  Encoder empty(scratchFile("empty.avi").c_str());
  ASSERT_EQ(empty.chooseFormat("avi"), OkCode);
  // A chosen format with no stream fails, and every add afterwards reports the encoder as not
  // open.
  EXPECT_EQ(empty.open(), NoStreamsError);
  EXPECT_EQ(empty.addFrame(blockPicture(0, 16, 12).data(), 16, 12), NotInitializedError);
  std::vector<int16_t> s = tone(100, 2);
  EXPECT_EQ(empty.addAudioFrame(reinterpret_cast<const char*>(s.data()), 400, 2, 44100, AV_SAMPLE_FMT_S16),
            NotInitializedError);

  Encoder unwritable((scratchFile("no-such-folder") + "/out.avi").c_str());
  ASSERT_EQ(unwritable.chooseFormat("avi"), OkCode);
  ASSERT_EQ(unwritable.setVideoParameters(160, 120, 400, 25, "mpeg4"), OkCode);
  // The missing folder surfaces only when open creates the file.
  EXPECT_EQ(unwritable.open(), FileWriteError);
}

TEST(Encoder, RoundTripThroughTheDecoder) {
  std::string path = scratchFile("roundtrip.avi");
  {
    Encoder e(path.c_str());
    ASSERT_EQ(e.chooseFormat("avi"), OkCode);
    ASSERT_EQ(e.setVideoParameters(160, 120, 800, 25, "mpeg4"), OkCode);
    ASSERT_EQ(e.setAudioParameters(44100, 2, 128, "mp2", AV_SAMPLE_FMT_S16), OkCode);
    ASSERT_EQ(e.open(), OkCode);
    EXPECT_EQ(e.open(), AlreadyInitializedError);
    std::vector<int16_t> s = tone(1764, 2);  // 40 ms of sound a picture
    for (int i = 0; i < 20; ++i) {
      std::vector<char> picture = blockPicture(i, 160, 120);
      ASSERT_EQ(e.addFrame(picture.data(), 160, 120), OkCode);
      // The length argument is in bytes: 1764 stereo frames of two bytes each make 7056.
      ASSERT_EQ(e.addAudioFrame(reinterpret_cast<const char*>(s.data()), int(s.size() * 2), 2, 44100,
                                AV_SAMPLE_FMT_S16),
                OkCode);
    }
    // A picture in no known pixel format is refused, not encoded as garbage.
    Picture none{};
    EXPECT_EQ(e.addRawFrame(&none, 160, 120, -5), BadParamsError);
    e.close();
  }
  std::vector<int> indexes = decodedIndexes(path);
  ASSERT_EQ(indexes.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(indexes[i], i);
  Decoder d(path.c_str());
  ASSERT_EQ(d.open(), OkCode);
  EXPECT_TRUE(d.isAudioPresent());
  EXPECT_EQ(d.getAudioSampleRate(), 44100u);
  EXPECT_DOUBLE_EQ(d.getFrameRate(), 25.0);
}

TEST(Encoder, Mp2FramesCarryOverBetweenCalls) {
  EncoderProbe e(scratchFile("carry.mp2").c_str());
  ASSERT_EQ(e.chooseFormat("mp2"), OkCode);
  ASSERT_EQ(e.setAudioParameters(44100, 2, 128, "mp2", AV_SAMPLE_FMT_S16), OkCode);
  ASSERT_EQ(e.open(), OkCode);
  std::vector<int16_t> s = tone(1000, 2);
  const char* bytes = reinterpret_cast<const char*>(s.data());
  // 1000 bytes are less than one mp2 frame of 1152 stereo samples (4608 bytes), so all of them
  // wait.
  ASSERT_EQ(e.addAudioFrame(bytes, 1000, 2, 44100, AV_SAMPLE_FMT_S16), OkCode);
  EXPECT_EQ(e.carriedAudioBytes(), 1000);
  // 1000 carried + 4000 new = 5000; one 4608-byte frame goes out and 392 stay.
  ASSERT_EQ(e.addAudioFrame(bytes, 4000, 2, 44100, AV_SAMPLE_FMT_S16), OkCode);
  EXPECT_EQ(e.carriedAudioBytes(), 392);  // one frame of 1152 samples (4608 bytes) went out
  // Other input rates and channel counts go through the resampler.
  ASSERT_EQ(e.addAudioFrame(bytes, 2000, 1, 22050, AV_SAMPLE_FMT_S16), OkCode);
  // Zero channels cannot describe any input layout.
  EXPECT_EQ(e.addAudioFrame(bytes, 2000, 0, 22050, AV_SAMPLE_FMT_S16), BadParamsError);
  // No video stream: the picture is refused rather than reported as written.
  EXPECT_EQ(e.addFrame(blockPicture(0, 16, 12).data(), 16, 12), GenericError);
  e.close();
  Decoder d(scratchFile("carry.mp2").c_str());
  ASSERT_EQ(d.open(), OkCode);
  EXPECT_EQ(d.getAudioChannelNumber(), 2u);
}

TEST(Encoder, ListedFrameRatesWin) {
  struct Case {
    double requested;
    double written;
  } cases[] = {{20.0, 24000.0 / 1001}, {25.0, 25.0}, {27.0, 25.0}, {58.0, 60000.0 / 1001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    std::string path = scratchFile("rates.mpg");
    {
      Encoder e(path.c_str());
      ASSERT_EQ(e.chooseFormat("mpeg"), OkCode);
      ASSERT_EQ(e.setVideoParameters(160, 120, 800, c.requested, "mpeg1video"), OkCode);
      ASSERT_EQ(e.open(), OkCode);
      for (int i = 0; i < 5; ++i) ASSERT_EQ(e.addFrame(blockPicture(i, 160, 120).data(), 160, 120), OkCode);
    }
    Decoder d(path.c_str());
    ASSERT_EQ(d.open(), OkCode);
    EXPECT_NEAR(d.getFrameRate(), c.written, 1e-6);
  }
}

TEST(Encoder, SequenceFromADecoderKeepsTheOutputRate) {
  struct Case {
    double outputRate;
    std::vector<int> expected;
  } cases[] = {{25, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, {12.5, {1, 3, 5, 7, 9}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outputRate);
    std::string path = scratchFile("sequence.avi");
    {
      Decoder source(fixture("av.avi").c_str());
      ASSERT_EQ(source.open(), OkCode);
      Encoder e(path.c_str());
      ASSERT_EQ(e.chooseFormat("avi"), OkCode);
      ASSERT_EQ(e.setVideoParameters(160, 120, 800, c.outputRate, "mpeg4"), OkCode);
      ASSERT_EQ(e.open(), OkCode);
      // Pictures 0 to 10 of the source are requested; the expected indexes show which of them
      // reach the output at each rate.
      ASSERT_EQ(e.addSequence(&source, uint64_t(0), uint64_t(10)), OkCode);
    }
    EXPECT_EQ(decodedIndexes(path), c.expected);
  }
}

// addFrame takes a bottom-up bitmap whatever the encoder's own pixel format; for an encoder taking RGB24 itself
// the picture used to be stored upside down.
TEST(Encoder, AddFrameKeepsThePictureUprightForEveryEncoderFormat) {
  struct Case {
    const char* codec;
    const char* format;
    AVPixelFormat encoderFormat;
  } cases[] = {{"mpeg4", "avi", AV_PIX_FMT_YUV420P}, {"rawvideo", "nut", AV_PIX_FMT_RGB24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codec);
    std::string path = scratchFile(std::string("upright.") + c.format);
    {
      EncoderProbe e(path.c_str());
      ASSERT_EQ(e.chooseFormat(c.format), OkCode);
      ASSERT_EQ(e.setVideoParameters(160, 120, 800, 25, c.codec), OkCode);
      ASSERT_EQ(e.open(), OkCode);
      // Checked after open, so the two cases take different paths: one converts to YUV 4:2:0 and
      // the other passes RGB24 straight to the encoder.
      ASSERT_EQ(e.pixelFormat(), c.encoderFormat);
      // Indexes whose block patterns differ when turned upside down.
      for (int index : {1, 6, 0x30}) ASSERT_EQ(e.addFrame(blockPicture(index, 160, 120).data(), 160, 120), OkCode);
    }
    EXPECT_EQ(decodedIndexes(path), (std::vector<int>{1, 6, 0x30}));
  }
}

namespace {
// A copy of a picture that ends right before an unmapped page: reading a byte past it faults.
class GuardedCopy {
public:
  explicit GuardedCopy(const std::vector<char>& bytes) {
    size_t page = size_t(sysconf(_SC_PAGESIZE));
    // Rounds the picture up to whole pages and adds one guard page. For 57600 bytes and 4096-byte
    // pages: 15 pages (61440) plus 4096 gives 65536.
    length_ = (bytes.size() + page - 1) / page * page + page;
    void* base = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // If mmap fails, data() answers null, which the test asserts against.
    base_ = base == MAP_FAILED ? nullptr : static_cast<char*>(base);
    if (!base_) return;
    mprotect(base_ + length_ - page, page, PROT_NONE);
    // Places the copy so that its last byte is the one right before the guard page: for the
    // example above it starts at offset 3840.
    data_ = base_ + length_ - page - bytes.size();
    std::memcpy(data_, bytes.data(), bytes.size());
  }
  ~GuardedCopy() {
    if (base_) munmap(base_, length_);
  }
  GuardedCopy(const GuardedCopy&) = delete;
  GuardedCopy& operator=(const GuardedCopy&) = delete;
  const char* data() const { return data_; }

private:
  char* base_ = nullptr;
  char* data_ = nullptr;
  size_t length_ = 0;
};
}  // namespace

// The scaler reads past the end of a row; the encoder must not let it read past the caller's picture.
TEST(Encoder, ReadsNothingPastTheCallersPicture) {
  std::string path = scratchFile("guarded.avi");
  {
    Encoder e(path.c_str());
    ASSERT_EQ(e.chooseFormat("avi"), OkCode);
    ASSERT_EQ(e.setVideoParameters(160, 120, 800, 25, "mpeg4"), OkCode);
    ASSERT_EQ(e.open(), OkCode);
    // A fresh guarded copy for each picture, freed before the next is made, so an over-read in any
    // addFrame call faults.
    for (int index : {3, 9}) {
      GuardedCopy picture(blockPicture(index, 160, 120));
      ASSERT_NE(picture.data(), nullptr);
      ASSERT_EQ(e.addFrame(picture.data(), 160, 120), OkCode);
    }
  }
  EXPECT_EQ(decodedIndexes(path), (std::vector<int>{3, 9}));
}
