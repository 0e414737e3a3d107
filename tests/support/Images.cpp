/*
 * Builds test images in memory and encodes them with stb_image_write, whose callback appends each
 * chunk to a byte vector. PngClaiming and TopDownBmp then patch the encoded headers in place.
 */
#include "support/Images.h"

#include <zlib.h>

#include <algorithm>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace testsupport {

// Four bytes per pixel; the size_t cast keeps w * h * 4 from overflowing int.
Rgba::Rgba(int w, int h, uint32_t rgba) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4) {
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) Set(x, y, rgba);
}

void Rgba::Set(int x, int y, uint32_t rgba) {
  unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
  // 0x11223344 is stored as the bytes 0x11, 0x22, 0x33, 0x44: red first, alpha last.
  p[0] = static_cast<unsigned char>(rgba >> 24);
  p[1] = static_cast<unsigned char>(rgba >> 16);
  p[2] = static_cast<unsigned char>(rgba >> 8);
  p[3] = static_cast<unsigned char>(rgba);
}

namespace {
void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<unsigned char>*>(context);
  out->insert(out->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
}
}  // namespace

std::vector<unsigned char> PngBytes(const Rgba& image) {
  std::vector<unsigned char> out;
  stbi_write_png_to_func(Append, &out, image.width, image.height, 4, image.pixels.data(), image.width * 4);
  return out;
}

std::vector<unsigned char> PngClaiming(int width, int height) {
  std::vector<unsigned char> png = PngBytes(Rgba(1, 1, 0xFFFFFFFF));
  // IHDR's data starts at byte 16 (signature, length, type); its CRC covers the type and the 13 data bytes.
  auto put32 = [&](size_t at, uint32_t v) {
    // Big-endian, as PNG stores its integers.
    for (int i = 0; i < 4; i++) png[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
  };
  put32(16, static_cast<uint32_t>(width));
  put32(20, static_cast<uint32_t>(height));
  // The CRC field follows the 13 data bytes: 16 + 13 = 29.
  put32(29, static_cast<uint32_t>(crc32(0, png.data() + 12, 17)));
  return png;
}

std::vector<unsigned char> BmpBytes(const Rgba& image) {
  std::vector<unsigned char> out;
  stbi_write_bmp_to_func(Append, &out, image.width, image.height, 4, image.pixels.data());
  return out;
}

std::vector<unsigned char> TopDownBmp(std::vector<unsigned char> bmp) {
  auto le32 = [&](size_t at) {
    // BMP header fields are little-endian.
    return static_cast<int32_t>(bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16 | static_cast<uint32_t>(bmp[at + 3]) << 24);
  };
  const size_t offset = static_cast<size_t>(le32(10));
  // The pixel-data offset is at byte 10 of the file, the width at 18, the height at 22 and the
  // bits per pixel at 28.
  const int width = le32(18), height = le32(22), bits = bmp[28] | bmp[29] << 8;
  // Rows are padded to four bytes: 3 pixels at 24 bits take 9 bytes and are stored in 12.
  const size_t stride = (static_cast<size_t>(width) * bits / 8 + 3) & ~size_t(3);
  std::vector<unsigned char> rows(bmp.begin() + offset, bmp.begin() + offset + stride * height);
  for (int y = 0; y < height; y++)
    std::copy_n(rows.begin() + stride * (height - 1 - y), stride, bmp.begin() + offset + stride * y);
  // A negative height marks the rows as stored top-down.
  const uint32_t negative = static_cast<uint32_t>(-height);
  for (int i = 0; i < 4; i++) bmp[22 + i] = static_cast<unsigned char>(negative >> (8 * i));
  return bmp;
}

std::vector<unsigned char> JpegBytes(const Rgba& image, int quality) {
  std::vector<unsigned char> out;
  stbi_write_jpg_to_func(Append, &out, image.width, image.height, 4, image.pixels.data(), quality);
  return out;
}

}  // namespace testsupport
