// The robot stream store: the picture as a BMP image, frames of every size, corrupt frames, the sound FIFO.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "media/robot/UIStreamR.h"
#include "media/robot/support/RobotTestSupport.h"
#include "plat/bmp.h"
#include "support/Images.h"

using namespace SkyvaneLib;

namespace SkyvaneLib {
struct UIStreamRTestAccess {
  static HBITMAP PictureToBitmap(UIStreamR& s, unsigned char* bytes, unsigned long count) {
    return s.PictureToBitmap(bytes, count);
  }
};
}  // namespace SkyvaneLib

namespace {

char* Bytes(std::vector<unsigned char>& v) { return reinterpret_cast<char*>(v.data()); }
int Count(const std::vector<unsigned char>& v) { return static_cast<int>(v.size()); }

uint32_t Le32(const unsigned char* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

class StreamTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(stream.init()); }
  UIStreamR stream;
};

TEST_F(StreamTest, StartsWithABlack320x240Picture) {
  EXPECT_EQ(stream.GetWidth(), 320);
  EXPECT_EQ(stream.GetHeight(), 240);
  EXPECT_EQ(stream.GetFrameRate(), 0.0);
  const unsigned char* image = stream.GetBuffer();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(stream.GetBufferLength(), 54u + 307200u);
  EXPECT_EQ(image[0], 'B');
  EXPECT_EQ(image[1], 'M');
  EXPECT_EQ(Le32(image + 2), 14u);  // the header's own size, as the readers expect
  EXPECT_EQ(Le32(image + 6), 0u);
  EXPECT_EQ(Le32(image + 10), 54u);
  BITMAPINFOHEADER header;
  std::memcpy(&header, image + 14, sizeof(header));
  EXPECT_EQ(header.biSize, 40u);
  EXPECT_EQ(header.biWidth, 320);
  EXPECT_EQ(header.biHeight, 240);
  EXPECT_EQ(header.biPlanes, 1);
  EXPECT_EQ(header.biBitCount, 32);
  EXPECT_EQ(header.biCompression, 0u);
  EXPECT_EQ(header.biSizeImage, 307200u);
  EXPECT_EQ(std::memcmp(stream.GetInfoHeader(), &header, sizeof(header)), 0);
  for (size_t i = 54; i < 54 + 307200; ++i) ASSERT_EQ(image[i], 0) << i;
}

// A 640 x 480 JPEG becomes 24-bit bottom-up rows: the picture's bottom (blue) band comes first.
TEST_F(StreamTest, JpegFrameBecomesA24BitBottomUpImage) {
  std::vector<unsigned char> jpeg = robottest::TwoBandJpeg(640, 480);
  EXPECT_EQ(stream.copy(Bytes(jpeg), Count(jpeg)), 1);
  EXPECT_EQ(stream.GetWidth(), 640);
  EXPECT_EQ(stream.GetHeight(), 480);
  EXPECT_EQ(stream.GetFrameCount(), 1u);
  const unsigned char* image = stream.GetBuffer();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(stream.GetBufferLength(), 921654u);
  const BITMAPINFOHEADER* header = stream.GetInfoHeader();
  EXPECT_EQ(header->biWidth, 640);
  EXPECT_EQ(header->biHeight, 480);
  EXPECT_EQ(header->biBitCount, 24);
  EXPECT_EQ(header->biSizeImage, 921600u);
  EXPECT_EQ(std::memcmp(image + 14, header, sizeof(*header)), 0);
  const unsigned char* bottom = image + 54 + 10 * 1920 + 100 * 3;  // row 10 from the bottom
  const unsigned char* top = image + 54 + 470 * 1920 + 100 * 3;
  EXPECT_GT(bottom[0], 200);  // blue, in B, G, R order
  EXPECT_LT(bottom[2], 60);
  EXPECT_GT(top[2], 200);     // red
  EXPECT_LT(top[0], 60);
}

// A frame of more pixels than the largest output (a few hundred bytes of JPEG may claim 16 million) is scaled
// down once, here, keeping its shape: the preview never copies or stretches more than that per grab.
TEST_F(StreamTest, LargeFramesAreScaledDownKeepingTheirShape) {
  std::vector<unsigned char> jpeg = robottest::TwoBandJpeg(4096, 2048, 10);
  ASSERT_EQ(stream.copy(Bytes(jpeg), Count(jpeg)), 1);
  const int w = stream.GetWidth(), h = stream.GetHeight();
  EXPECT_LE(static_cast<int64_t>(w) * h, UIStreamR::kMaxPicturePixels);
  EXPECT_GT(static_cast<int64_t>(w) * h, UIStreamR::kMaxPicturePixels * 9 / 10);
  EXPECT_NEAR(static_cast<double>(w) / h, 2.0, 0.01);
  const unsigned char* image = stream.GetBuffer();
  ASSERT_NE(image, nullptr);
  const BITMAPINFOHEADER* header = stream.GetInfoHeader();
  EXPECT_EQ(header->biWidth, w);
  EXPECT_EQ(header->biHeight, h);
  EXPECT_EQ(stream.GetBufferLength(), 54u + header->biSizeImage);
  const DWORD stride = plat::BmpStride(w, 24);
  const unsigned char* bottom = image + 54 + 10 * stride + 100 * 3;
  const unsigned char* top = image + 54 + static_cast<size_t>(h - 10) * stride + 100 * 3;
  EXPECT_GT(bottom[0], 200);  // blue
  EXPECT_LT(bottom[2], 60);
  EXPECT_GT(top[2], 200);  // red
  EXPECT_LT(top[0], 60);
}

// A PNG keeps its alpha: 32-bit rows, exact pixels. Odd widths of 24-bit rows are padded to 4 bytes.
TEST_F(StreamTest, PngFramesAre32BitAndJpegRowsArePadded) {
  testsupport::Rgba rgba(3, 2, 0x11223380);
  rgba.Set(0, 1, 0xAABBCCFF);
  std::vector<unsigned char> png = testsupport::PngBytes(rgba);
  ASSERT_EQ(stream.copy(Bytes(png), Count(png)), 1);
  const unsigned char* image = stream.GetBuffer();
  EXPECT_EQ(stream.GetInfoHeader()->biBitCount, 32);
  EXPECT_EQ(stream.GetBufferLength(), 54u + 24u);
  const unsigned char bottomLeft[4] = {0xCC, 0xBB, 0xAA, 0xFF};
  const unsigned char topLeft[4] = {0x33, 0x22, 0x11, 0x80};
  EXPECT_EQ(std::memcmp(image + 54, bottomLeft, 4), 0);
  EXPECT_EQ(std::memcmp(image + 54 + 12, topLeft, 4), 0);

  std::vector<unsigned char> jpeg = testsupport::JpegBytes(testsupport::Rgba(3, 2, 0x808080FF));
  ASSERT_EQ(stream.copy(Bytes(jpeg), Count(jpeg)), 1);
  stream.GetBuffer();
  EXPECT_EQ(stream.GetInfoHeader()->biBitCount, 24);
  EXPECT_EQ(stream.GetInfoHeader()->biSizeImage, 24u);  // 2 rows of 9 bytes padded to 12
  EXPECT_EQ(stream.GetBufferLength(), 54u + 24u);
}

// Whatever a frame holds, the store keeps the previous picture unless it decodes.
TEST_F(StreamTest, BadFramesKeepThePreviousPicture) {
  std::vector<unsigned char> good = robottest::TwoBandJpeg(64, 48);
  ASSERT_EQ(stream.copy(Bytes(good), Count(good)), 1);
  const std::vector<unsigned char> before(stream.GetBuffer(), stream.GetBuffer() + stream.GetBufferLength());

  std::vector<unsigned char> truncated(good.begin(), good.begin() + 40);
  std::vector<unsigned char> garbage(500, 0x5A);
  // A JPEG header claiming 60000 x 60000 pixels: refused from the header, before any decoding.
  std::vector<unsigned char> huge = robottest::TwoBandJpeg(16, 16);
  for (size_t i = 0; i + 8 < huge.size(); ++i) {
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      huge[i + 5] = huge[i + 7] = 0xEA;
      huge[i + 6] = huge[i + 8] = 0x60;
      break;
    }
  }
  struct Case {
    const char* name;
    std::vector<unsigned char>* bytes;
    int count;
    int result;
  } cases[] = {
      {"null", nullptr, 10, 2},
      {"empty", &good, 0, 3},
      {"negative", &good, -4, 3},
      {"truncated", &truncated, Count(truncated), 1},
      {"garbage", &garbage, Count(garbage), 1},
      {"huge", &huge, Count(huge), 1},
      {"count beyond the cap", &good, UIStreamR::kMaxFrameBytes + 1, 1},
  };
  for (Case& c : cases) {
    EXPECT_EQ(stream.copy(c.bytes ? Bytes(*c.bytes) : nullptr, c.count), c.result) << c.name;
    const unsigned char* image = stream.GetBuffer();
    ASSERT_EQ(stream.GetBufferLength(), before.size()) << c.name;
    EXPECT_EQ(std::memcmp(image, before.data(), before.size()), 0) << c.name;
    EXPECT_EQ(stream.GetWidth(), 64) << c.name;
  }
  EXPECT_EQ(stream.GetFrameCount(), 1u);
}

// The picture loader's bitmap of a frame held in memory: the picture's size and pixels, top row first as the
// picture shows it; nothing for what does not decode.
TEST_F(StreamTest, PictureToBitmapGivesTheFramesPicture) {
  testsupport::Rgba rgba(32, 18, 0x2040C0FF);
  rgba.Set(0, 0, 0xFF0000FF);
  rgba.Set(31, 17, 0x00FF00FF);
  std::vector<unsigned char> png = testsupport::PngBytes(rgba);
  HBITMAP bitmap = UIStreamRTestAccess::PictureToBitmap(stream, png.data(), png.size());
  ASSERT_NE(bitmap, nullptr);
  BITMAP description{};
  ASSERT_EQ(GetObjectA(bitmap, sizeof description, &description), static_cast<int>(sizeof description));
  EXPECT_EQ(description.bmWidth, 32);
  EXPECT_EQ(description.bmHeight, 18);
  BITMAPINFO info{};
  info.bmiHeader = plat::MakeBmpInfoHeader(32, -18, 32);  // asked for top-down
  std::vector<unsigned char> pixels(32 * 18 * 4);
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetDIBits(dc, bitmap, 0, 18, pixels.data(), &info, DIB_RGB_COLORS), 18);
  DeleteDC(dc);
  const unsigned char topLeft[3] = {0x00, 0x00, 0xFF}, bottomRight[3] = {0x00, 0xFF, 0x00}, middle[3] = {0xC0, 0x40, 0x20};
  EXPECT_EQ(std::memcmp(pixels.data(), topLeft, 3), 0);
  EXPECT_EQ(std::memcmp(pixels.data() + (17 * 32 + 31) * 4, bottomRight, 3), 0);
  EXPECT_EQ(std::memcmp(pixels.data() + (9 * 32 + 16) * 4, middle, 3), 0);
  DeleteObject(bitmap);

  std::vector<unsigned char> truncated(png.begin(), png.begin() + 40);
  std::vector<unsigned char> garbage(500, 0x5A);
  EXPECT_EQ(UIStreamRTestAccess::PictureToBitmap(stream, truncated.data(), truncated.size()), nullptr);
  EXPECT_EQ(UIStreamRTestAccess::PictureToBitmap(stream, garbage.data(), garbage.size()), nullptr);
  EXPECT_EQ(UIStreamRTestAccess::PictureToBitmap(stream, nullptr, 10), nullptr);
  EXPECT_EQ(UIStreamRTestAccess::PictureToBitmap(stream, png.data(), 0), nullptr);
  // The stream's own picture is not touched.
  EXPECT_EQ(stream.GetWidth(), 320);
  EXPECT_EQ(stream.GetFrameCount(), 0u);
}

TEST_F(StreamTest, AudioChunksAreCutAndKeptInOrder) {
  std::vector<char> big(10000, 7), small(100, 9);
  EXPECT_EQ(stream.GetBufferAudio(), nullptr);
  stream.EraseBufferAudio();  // nothing to erase
  EXPECT_EQ(stream.copyAudio(nullptr, 10), 2);
  EXPECT_EQ(stream.copyAudio(small.data(), 0), 3);
  EXPECT_EQ(stream.copyAudio(big.data(), static_cast<int>(big.size())), 0);
  EXPECT_EQ(stream.copyAudio(small.data(), 100), 0);
  TempBufferAudio* front = stream.GetBufferAudio();
  ASSERT_NE(front, nullptr);
  EXPECT_EQ(front->length, 8192);
  EXPECT_EQ(front->data[8191], 7);
  EXPECT_EQ(stream.GetAudioCount(), 2u);  // reading leaves it in place
  stream.EraseBufferAudio();
  char out[64] = {};
  EXPECT_EQ(stream.TakeBufferAudio(out, sizeof(out)), 64);  // at most what the reader has room for
  EXPECT_EQ(out[63], 9);
  EXPECT_EQ(stream.TakeBufferAudio(out, sizeof(out)), -1);
}

// A robot faster than its listener cannot make the FIFO grow without end.
TEST_F(StreamTest, AudioFifoIsBounded) {
  char chunk[16];
  for (int i = 0; i < UIStreamR::AUDIO_FIFO_LIMIT + 10; ++i) {
    std::memset(chunk, i, sizeof(chunk));
    stream.copyAudio(chunk, sizeof(chunk));
  }
  EXPECT_EQ(stream.GetAudioCount(), static_cast<size_t>(UIStreamR::AUDIO_FIFO_LIMIT));
  EXPECT_EQ(stream.GetBufferAudio()->data[0], 10);  // the oldest went
}

TEST_F(StreamTest, CloseReleasesEverythingAndMayBeRepeated) {
  std::vector<unsigned char> jpeg = robottest::TwoBandJpeg(32, 32);
  stream.copy(Bytes(jpeg), Count(jpeg));
  ASSERT_NE(stream.GetBuffer(), nullptr);
  char chunk[8] = {};
  stream.copyAudio(chunk, 8);
  stream.close();
  stream.close();
  EXPECT_EQ(stream.GetBuffer(), nullptr);
  EXPECT_EQ(stream.GetAudioCount(), 0u);
  EXPECT_EQ(stream.copy(Bytes(jpeg), Count(jpeg)), 1);  // nothing stored, nothing broken
  EXPECT_EQ(stream.GetBuffer(), nullptr);
}

// The receive thread changes the frame size while the preview reads: every image read is whole and agrees
// with its header (run under ThreadSanitizer too).
TEST(StreamStress, SizeChangesWhileReading) {
  UIStreamR stream;
  ASSERT_FALSE(stream.init());
  struct Frame {
    int width, height;
    unsigned char value;
    std::vector<unsigned char> png;
  };
  std::vector<Frame> frames = {{64, 48, 0x40, {}}, {80, 60, 0x80, {}}, {17, 9, 0xC0, {}}};
  for (Frame& f : frames) {
    const uint32_t grey = f.value * 0x01010100u | 0xFF;
    f.png = testsupport::PngBytes(testsupport::Rgba(f.width, f.height, grey));
  }
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 600; ++i) {
      Frame& f = frames[static_cast<size_t>(i) % frames.size()];
      stream.copy(reinterpret_cast<char*>(f.png.data()), static_cast<int>(f.png.size()));
    }
    done = true;
  });
  int checked = 0;
  while (!done || checked < 10) {
    const unsigned char* image = stream.GetBuffer();
    const BITMAPINFOHEADER* header = stream.GetInfoHeader();
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(std::memcmp(image + 14, header, sizeof(*header)), 0);
    const unsigned long pixels = stream.GetBufferLength() - 54;
    ASSERT_EQ(pixels, header->biSizeImage);
    if (header->biWidth == 320) continue;  // the first picture, before any frame
    const Frame* match = nullptr;
    for (const Frame& f : frames)
      if (f.width == header->biWidth && f.height == header->biHeight) match = &f;
    ASSERT_NE(match, nullptr) << header->biWidth << "x" << header->biHeight;
    ASSERT_EQ(pixels, static_cast<unsigned long>(match->width) * match->height * 4);
    for (unsigned long i = 0; i < pixels; i += 4) ASSERT_EQ(image[54 + i], match->value) << i;
    ++checked;
  }
  writer.join();
  EXPECT_EQ(stream.GetFrameCount(), 600u);
}

}  // namespace
