// The reader's side of a live section: a published picture is read back whole; anything else is refused before
// a pixel is read.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ImageFiles.h"
#include "LiveSection.h"
#include "support/TempDir.h"

using shmread::Parse;
using shmread::Picture;

namespace {

// memcpy stores the value at any offset, including unaligned ones such as 2.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { memcpy(b.data() + at, &v, 4); }
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { memcpy(b.data() + at, &v, 2); }

// A section as the studio leaves it: a 6 x 4 picture (offset field 0), the rest 0xFF.
std::vector<uint8_t> Section(size_t size = 4096) {
  std::vector<uint8_t> s(size, 0xFF);
  // Each 6-pixel row holds 18 bytes of BGR, padded to 20, so the 4 rows take 80 bytes after the
  // 54-byte headers.
  const uint32_t stride = 20, image = stride * 4;
  s[0] = 'B';
  s[1] = 'M';
  // The file size field is 54 + 80 = 134.
  Put32(s, 2, 54 + image);
  Put32(s, 6, 0);
  Put32(s, 10, 0);
  // Info header size 40, width 6, positive height 4 (rows bottom-up), 1 plane, 24 bits, no
  // compression.
  Put32(s, 14, 40);
  Put32(s, 18, 6);
  Put32(s, 22, 4);
  Put16(s, 26, 1);
  Put16(s, 28, 24);
  Put32(s, 30, 0);
  Put32(s, 34, image);
  // The resolution and palette-count fields are zeroed.
  for (size_t i = 38; i < 54; i++) s[i] = 0;
  for (int row = 0; row < 4; row++)
    for (int x = 0; x < 6; x++) {
      uint8_t* p = s.data() + 54 + row * stride + x * 3;
      p[0] = static_cast<uint8_t>(10 * x);   // blue
      p[1] = static_cast<uint8_t>(50 * row); // green: row 0 is the bottom one
      p[2] = 200;
    }
  return s;
}

TEST(LiveSection, PublishedPictureIsReadBack) {
  const std::vector<uint8_t> s = Section();
  Picture p;
  ASSERT_EQ(shmread::ParsePicture(s.data(), s.size(), p), Parse::Ok);
  EXPECT_EQ(p.width, 6);
  EXPECT_EQ(p.height, 4);
  // Pixel counts y from the top, so y 3 is stored row 0: blue 0, green 0, red 200.
  EXPECT_EQ(p.Pixel(0, 3), 0xC80000u);  // bottom-left
  EXPECT_EQ(p.Pixel(5, 0), 0xC89632u);  // top-right
  // Green averages (0+50+100+150)/4 = 75 = 0x4B, and blue averages (0+10+...+50)/6 = 25 = 0x19.
  EXPECT_EQ(p.MeanColour(), 0xC84B19u);

  testsupport::TempDir dir;
  std::string why;
  ASSERT_TRUE(shmread::WritePicture(p, dir.File("live.bmp"), &why)) << why;
  const std::string bmp = dir.Read("live.bmp");
  // The written file holds exactly the headers plus the padded rows.
  ASSERT_EQ(bmp.size(), 54u + 80);
  uint32_t offset;
  memcpy(&offset, bmp.data() + 10, 4);
  EXPECT_EQ(offset, 54u);  // a standard file
  ASSERT_TRUE(shmread::WritePicture(p, dir.File("live.png"), &why)) << why;
  // Bytes 1 to 3 of a PNG signature spell "PNG".
  EXPECT_EQ(dir.Read("live.png").substr(1, 3), "PNG");
}

// Each case spoils one field of a fresh section and expects the parse result given.
TEST(LiveSection, AnythingButAWholePictureIsRefused) {
  const struct {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> spoil;
    Parse result;
  } cases[] = {
      {"fresh section", [](std::vector<uint8_t>& s) { memset(s.data(), 0xFF, s.size()); }, Parse::Empty},
      {"no signature", [](std::vector<uint8_t>& s) { s[0] = 'X'; }, Parse::Bad},
      {"other info header", [](std::vector<uint8_t>& s) { Put32(s, 14, 108); }, Parse::Bad},
      {"16 bits", [](std::vector<uint8_t>& s) { Put16(s, 28, 16); }, Parse::Bad},
      {"compressed", [](std::vector<uint8_t>& s) { Put32(s, 30, 1); }, Parse::Bad},
      {"zero width", [](std::vector<uint8_t>& s) { Put32(s, 18, 0); }, Parse::Bad},
      {"top-down", [](std::vector<uint8_t>& s) { Put32(s, 22, static_cast<uint32_t>(-4)); }, Parse::Bad},
      {"rows past the section", [](std::vector<uint8_t>& s) { Put32(s, 22, 4000); }, Parse::Bad},
      {"huge width", [](std::vector<uint8_t>& s) { Put32(s, 18, 0x7FFFFFFF); }, Parse::Bad},
      {"image size too small", [](std::vector<uint8_t>& s) { Put32(s, 34, 10); }, Parse::Bad},
      {"odd pixel offset", [](std::vector<uint8_t>& s) { Put32(s, 10, 1000); }, Parse::Bad},
      {"standard offset", [](std::vector<uint8_t>& s) { Put32(s, 10, 54); }, Parse::Ok},
      {"image size left 0", [](std::vector<uint8_t>& s) { Put32(s, 34, 0); }, Parse::Ok},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> s = Section();
    c.spoil(s);
    Picture p;
    std::string why;
    EXPECT_EQ(shmread::ParsePicture(s.data(), s.size(), p, &why), c.result) << c.what;
    // Only refusals must come with a reason.
    if (c.result == Parse::Bad) {
      EXPECT_FALSE(why.empty()) << c.what;
    }
  }
  Picture p;
  const std::vector<uint8_t> whole = Section();
  EXPECT_EQ(shmread::ParsePicture(whole.data(), 53, p), Parse::Bad);
  // 133 bytes is one short of the 80 pixel bytes after the headers, while 134 is exact.
  EXPECT_EQ(shmread::ParsePicture(whole.data(), 54 + 79, p), Parse::Bad);  // one byte short
  EXPECT_EQ(shmread::ParsePicture(whole.data(), 54 + 80, p), Parse::Ok);
  // A null buffer is refused whatever size is given.
  EXPECT_EQ(shmread::ParsePicture(nullptr, 4096, p), Parse::Bad);
}

}  // namespace
