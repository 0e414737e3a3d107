// Run-length compressed BMP (RLE8 and RLE4), which stb_image does not read: codes of two bytes, a run (count,
// index or index pair) or an escape (0: end of line, 1: end of picture, 2: a move right and up, 3 or more:
// that many literal indexes, padded to a whole 16-bit word). Every write is clipped to the picture; a stream that
// stops early, or whose codes run past the end of the data, keeps what it drew, and what it never drew is
// palette entry 0, as other decoders leave it.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "imagedecode/codecs.h"

namespace plat::imagedecode {

namespace {

constexpr std::uint32_t kRle8 = 1, kRle4 = 2;

struct RleHeader {
  int width = 0;
  int height = 0;
  int bits = 0;           // 8 or 4
  std::size_t palette = 0;  // where the palette starts
  std::size_t colours = 0;  // palette entries present in the file
  std::size_t pixels = 0;   // where the codes start
};

// Windows' info headers (40 bytes and the longer versions); the file and its palette as far as the file holds
// them. A top-down picture (negative height) cannot be compressed.
bool ReadHeader(const std::uint8_t* data, std::size_t size, RleHeader& h, std::string& error) {
  if (size < 54 || data[0] != 'B' || data[1] != 'M') return false;
  const std::uint32_t infoSize = Le32(data + 14);
  const std::uint32_t compression = Le32(data + 30);
  const std::uint16_t bits = Le16(data + 28);
  if (infoSize < 40 || infoSize > size - 14) return false;
  if (!((compression == kRle8 && bits == 8) || (compression == kRle4 && bits == 4))) return false;
  const auto width = static_cast<std::int32_t>(Le32(data + 18));
  const auto height = static_cast<std::int32_t>(Le32(data + 22));
  if (width <= 0 || height <= 0) {
    error = "a compressed bitmap must be stored bottom-up, with a positive size";
    return false;
  }
  const std::uint32_t used = Le32(data + 46);
  const std::size_t most = std::size_t{1} << bits;
  h.width = width;
  h.height = height;
  h.bits = bits;
  h.palette = 14 + std::size_t{infoSize};
  h.colours = std::min<std::size_t>({used == 0 ? most : std::min<std::size_t>(used, most), (size - h.palette) / 4});
  h.pixels = Le32(data + 10);
  return true;
}

// The palette indexes of the picture, bottom row first.
class Canvas {
 public:
  Canvas(std::vector<std::uint8_t>& indexes, int width, int height) : indexes_(indexes), width_(width), height_(height) {}
  void Put(std::uint8_t index) {
    if (x_ < static_cast<std::uint64_t>(width_) && y_ < static_cast<std::uint64_t>(height_))
      indexes_[y_ * static_cast<std::uint64_t>(width_) + x_] = index;
    ++x_;
  }
  void NextLine() {
    x_ = 0;
    ++y_;
  }
  void Move(std::uint8_t right, std::uint8_t up) {
    x_ += right;
    y_ += up;
  }
  bool Past() const { return y_ >= static_cast<std::uint64_t>(height_); }

 private:
  std::vector<std::uint8_t>& indexes_;
  const int width_, height_;
  std::uint64_t x_ = 0, y_ = 0;  // 64-bit: a long stream of moves cannot wrap them
};

void DecodeCodes(const std::uint8_t* p, const std::uint8_t* end, int bits, Canvas& canvas) {
  while (end - p >= 2 && !canvas.Past()) {
    const std::uint8_t count = p[0], value = p[1];
    p += 2;
    if (count > 0) {  // a run: one index, or two alternating
      for (int i = 0; i < count; i++)
        canvas.Put(bits == 8 ? value : static_cast<std::uint8_t>(i % 2 == 0 ? value >> 4 : value & 0x0F));
    } else if (value == 0) {
      canvas.NextLine();
    } else if (value == 1) {
      return;
    } else if (value == 2) {
      if (end - p < 2) return;
      canvas.Move(p[0], p[1]);
      p += 2;
    } else {  // `value` literal indexes
      const std::size_t bytes = bits == 8 ? value : (value + 1u) / 2;
      const std::size_t padded = bytes + (bytes & 1);
      if (static_cast<std::size_t>(end - p) < bytes) return;
      for (int i = 0; i < value; i++)
        canvas.Put(bits == 8 ? p[i] : static_cast<std::uint8_t>(i % 2 == 0 ? p[i / 2] >> 4 : p[i / 2] & 0x0F));
      p += std::min(padded, static_cast<std::size_t>(end - p));
    }
  }
}

}  // namespace

bool IsRleBmp(const std::uint8_t* data, std::size_t size) {
  if (size < 34 || data[0] != 'B' || data[1] != 'M') return false;
  const std::uint32_t compression = Le32(data + 30);
  return Le32(data + 14) >= 40 && (compression == kRle8 || compression == kRle4);
}

bool ReadRleBmpSize(const std::uint8_t* data, std::size_t size, int& width, int& height) {
  RleHeader h;
  std::string unused;
  if (!ReadHeader(data, size, h, unused)) return false;
  width = h.width;
  height = h.height;
  return true;
}

bool DecodeRleBmp(const std::uint8_t* data, std::size_t size, DecodedImage& out, std::string& error) {
  RleHeader h;
  if (!ReadHeader(data, size, h, error)) {
    if (error.empty()) error = "unreadable compressed bitmap header";
    return false;
  }
  if (!FitsPixelCap(static_cast<std::uint64_t>(h.width), static_cast<std::uint64_t>(h.height))) {
    error = "picture too large";
    return false;
  }
  if (h.pixels >= size) {
    error = "compressed bitmap without pixel data";
    return false;
  }
  const std::size_t count = static_cast<std::size_t>(h.width) * static_cast<std::size_t>(h.height);
  std::vector<std::uint8_t> indexes;
  try {
    indexes.assign(count, 0);
    out.bgra.assign(count * 4, 0);
  } catch (const std::bad_alloc&) {
    error = "out of memory";
    return false;
  }
  Canvas canvas(indexes, h.width, h.height);
  DecodeCodes(data + h.pixels, data + size, h.bits, canvas);
  // Palette entries are blue, green, red and a reserved byte; an index past the palette is black. Opaque.
  std::uint8_t palette[256][4] = {};
  for (std::size_t i = 0; i < h.colours; i++) std::memcpy(palette[i], data + h.palette + i * 4, 3);
  for (int y = 0; y < h.height; y++) {
    const std::uint8_t* row = &indexes[static_cast<std::size_t>(h.height - 1 - y) * h.width];
    std::uint8_t* to = &out.bgra[static_cast<std::size_t>(y) * h.width * 4];
    for (int x = 0; x < h.width; x++, to += 4) {
      std::memcpy(to, palette[row[x]], 3);
      to[3] = 0xFF;
    }
  }
  out.width = h.width;
  out.height = h.height;
  return true;
}

}  // namespace plat::imagedecode
