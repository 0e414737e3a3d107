// The reading side of the studio's live sections, as the virtual-webcam driver and the RTSP server see them: a
// shared-memory section holding a BMP image (file header whose pixel offset may be 0, info header, bottom-up
// rows from byte 54). Every field is checked against the section's size before a pixel is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace shmread {

// One picture taken out of a section: 24-bit BGR rows, bottom row first, each padded to 4 bytes.
struct Picture {
  int width = 0;
  int height = 0;
  int bitCount = 24;  // 24 or 32 as published
  std::vector<uint8_t> pixels;  // rows as published (stride-padded, bottom-up)
  uint32_t Stride() const { return ((static_cast<uint32_t>(width) * bitCount + 31) / 32) * 4; }
  // 0xRRGGBB of the pixel x, y counted from the top.
  uint32_t Pixel(int x, int y) const;
  // The mean of each channel over the whole picture, as 0xRRGGBB.
  uint32_t MeanColour() const;
};

enum class Parse { Ok, Empty, Bad };

// Reads the picture at the start of `bytes`: Empty for a section that holds no picture yet (its first bytes are
// still the creation's 0xFF), Bad (with `why`) for anything that is not a whole picture inside the bytes.
Parse ParsePicture(const uint8_t* bytes, size_t size, Picture& out, std::string* why = nullptr);

// A section mapped read-only. The POSIX name is "/" + name; only a section of this user is read.
class LiveSection {
 public:
  LiveSection() = default;
  ~LiveSection();
  LiveSection(const LiveSection&) = delete;
  LiveSection& operator=(const LiveSection&) = delete;

  bool Open(const std::string& name, std::string* why);
  // The picture as it is now. No lock exists: a picture being replaced may come out torn, never out of bounds.
  Parse Read(Picture& out, std::string* why = nullptr) const { return ParsePicture(view_, size_, out, why); }

 private:
  const uint8_t* view_ = nullptr;
  size_t size_ = 0;
};

}  // namespace shmread
