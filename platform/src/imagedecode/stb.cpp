// BMP and GIF through stb_image, compiled with only those two formats: every other decoder of that library
// stays out of the program.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <utility>

#include "imagedecode/codecs.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 16777216
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace plat::imagedecode {

namespace {

struct StbFree {
  void operator()(unsigned char* p) const { stbi_image_free(p); }
};

// An uncompressed BMP whose pixel data is shorter than its rows, even without their padding: stb_image would
// fill the picture the header claims (up to the pixel cap, from a file of a hundred bytes) with zeros.
bool UncompressedBmpIsShort(const std::uint8_t* data, std::size_t size) {
  if (size < 26 || data[0] != 'B' || data[1] != 'M') return false;
  const std::uint32_t infoSize = Le32(data + 14);
  std::uint64_t width = 0, height = 0, bits = 0;
  if (infoSize == 12) {
    width = Le16(data + 18);
    height = Le16(data + 20);
    bits = Le16(data + 24);
  } else {
    if (size < 34) return false;
    const std::uint32_t compression = Le32(data + 30);
    if (compression != 0 && compression != 3 && compression != 6) return false;  // RGB and bit fields only
    width = static_cast<std::uint64_t>(std::llabs(static_cast<std::int32_t>(Le32(data + 18))));
    height = static_cast<std::uint64_t>(std::llabs(static_cast<std::int32_t>(Le32(data + 22))));
    bits = Le16(data + 28);
  }
  const std::uint64_t start = std::max<std::uint64_t>(Le32(data + 10), 14 + std::uint64_t{infoSize});
  const std::uint64_t needed = (width * bits + 7) / 8 * height;
  return start > size || size - start < needed;
}

}  // namespace

bool ReadBmpOrGifSize(const std::uint8_t* data, std::size_t size, int& width, int& height) {
  if (size > static_cast<std::size_t>(INT_MAX)) return false;
  int channels = 0;
  if (stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &channels) == 0) return false;
  // A BMP with a negative height stores its rows from the top; the decoder reads both orders. The most
  // negative height has no size of its own and stays refused.
  if (height < 0 && height != INT_MIN && size >= 2 && data[0] == 'B' && data[1] == 'M') height = -height;
  return true;
}

bool DecodeBmpOrGif(const std::uint8_t* data, std::size_t size, DecodedImage& out, std::string& error) {
  if (size > static_cast<std::size_t>(INT_MAX)) {
    error = "picture file too large";
    return false;
  }
  if (UncompressedBmpIsShort(data, size)) {
    error = "BMP pixel data shorter than its header says";
    return false;
  }
  int w = 0, h = 0, channels = 0;
  std::unique_ptr<unsigned char, StbFree> rgba(stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 4));
  if (!rgba) {
    const char* why = stbi_failure_reason();
    error = why ? why : "cannot decode the picture";
    return false;
  }
  if (!FitsPixelCap(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h))) {
    error = "picture too large";
    return false;
  }
  const std::size_t bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
  out.bgra.assign(rgba.get(), rgba.get() + bytes);
  for (std::size_t i = 0; i < bytes; i += 4) std::swap(out.bgra[i], out.bgra[i + 2]);
  out.width = w;
  out.height = h;
  return true;
}

}  // namespace plat::imagedecode
