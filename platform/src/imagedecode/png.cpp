// PNG through libpng's simplified reader, which does every conversion (palette, transparency, grey, 16-bit,
// gamma) to 8-bit BGRA and reports errors without longjmp reaching our frames.
#include <png.h>

#include <cstring>
#include <memory>
#include <vector>

#include "imagedecode/codecs.h"

namespace plat::imagedecode {

namespace {

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

struct PngImageFree {
  void operator()(png_image* image) const { png_image_free(image); }
};

// Text, colour profile and suggested-palette chunks: nothing the picture needs, yet the simplified reader inflates
// every compressed one, up to 8 MB each and a thousand of them (seconds of work hidden in a small file), and
// stores every palette whole (hundreds of megabytes from a large file).
bool Ignored(const std::uint8_t* type) {
  return std::memcmp(type, "tEXt", 4) == 0 || std::memcmp(type, "zTXt", 4) == 0 ||
         std::memcmp(type, "iTXt", 4) == 0 || std::memcmp(type, "iCCP", 4) == 0 || std::memcmp(type, "sPLT", 4) == 0;
}

// The file without its ignored chunks; empty when it has none, so that it is read as it is. False when a chunk
// before IEND claims more bytes than the file holds: libpng would allocate and clear what the length claims (up to
// 2 GB, seconds of work) before finding the file short, and such a file never decodes anyway.
bool WithoutIgnoredChunks(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& kept) {
  std::size_t copiedTo = 0;  // bytes of data accounted for in kept
  std::size_t at = 8;
  while (at + 8 <= size) {
    if (std::memcmp(data + at + 4, "IEND", 4) == 0) break;
    const std::uint32_t length = BigEndian32(data + at);
    if (length > 0x7FFFFFFFu || at + 12 > size || length > size - at - 12) return false;
    const std::size_t next = at + 12 + length;
    if (Ignored(data + at + 4)) {
      kept.insert(kept.end(), data + copiedTo, data + at);
      copiedTo = next;
    }
    at = next;
  }
  if (copiedTo > 0) kept.insert(kept.end(), data + copiedTo, data + size);
  return true;
}

}  // namespace

bool ReadPngSize(const std::uint8_t* data, std::size_t size, int& width, int& height) {
  // Signature, then the IHDR chunk: length, type, width, height.
  if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0) return false;
  const std::uint32_t w = BigEndian32(data + 16), h = BigEndian32(data + 20);
  if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

bool DecodePng(const std::uint8_t* data, std::size_t size, DecodedImage& out, std::string& error) {
  std::vector<std::uint8_t> pruned;
  if (!WithoutIgnoredChunks(data, size, pruned)) {
    error = "PNG chunk runs past the end of the file";
    return false;
  }
  if (!pruned.empty()) {
    data = pruned.data();
    size = pruned.size();
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::unique_ptr<png_image, PngImageFree> owner(&image);
  if (!png_image_begin_read_from_memory(&image, data, size)) {
    error = image.message;
    return false;
  }
  if (!FitsPixelCap(image.width, image.height)) {
    error = "picture too large";
    return false;
  }
  image.format = PNG_FORMAT_BGRA;
  out.bgra.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.bgra.data(), 0, nullptr)) {
    error = image.message;
    return false;
  }
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  return true;
}

}  // namespace plat::imagedecode
