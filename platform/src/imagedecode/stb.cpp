// BMP and GIF through stb_image, compiled with only those two formats: every other decoder of that library
// stays out of the program.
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
