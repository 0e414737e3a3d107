// A private section laid out as the studio's RTSP section: 4 MiB, owner-only, 0xFF from its creation, a picture
// published as the studio publishes it (file header with a pixel offset of 0, info header, bottom-up BGR rows
// from byte 54). Its name is this test's own; it is removed when the object goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sablewicktest {

class TestSection {
 public:
  static constexpr size_t kSize = 0x400000;

  // A name of this test's own unless one is given.
  explicit TestSection(std::string name = "");
  ~TestSection();
  TestSection(const TestSection&) = delete;
  TestSection& operator=(const TestSection&) = delete;

  // The section's name as the back-end takes it (no "/").
  const std::string& Name() const { return name_; }

  // The BMP image the studio would publish for a picture whose pixel (x, y from the top) is rgbAt(x, y) =
  // 0xRRGGBB, at 24 or 32 bits per pixel.
  static std::vector<uint8_t> Image(int width, int height, const std::function<uint32_t(int, int)>& rgbAt,
                                    int bits = 24);
  // One copy of the image to the section's start, as the studio does: no lock, no counter.
  void Write(const std::vector<uint8_t>& image);
  void Publish(int width, int height, const std::function<uint32_t(int, int)>& rgbAt, int bits = 24) {
    Write(Image(width, height, rgbAt, bits));
  }
  void PublishSolid(int width, int height, uint32_t rgb, int bits = 24);
  // The top half one colour, the bottom half another: shows which way up a viewer gets the picture.
  void PublishBanks(int width, int height, uint32_t top, uint32_t bottom);
  // Overwrites a header field (little-endian), as a faulty writer would.
  void Poke32(size_t offset, uint32_t value);
  void Poke16(size_t offset, uint16_t value);

 private:
  std::string name_;
  uint8_t* view_ = nullptr;
};

}  // namespace sablewicktest
