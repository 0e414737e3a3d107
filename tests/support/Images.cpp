#include "support/Images.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace testsupport {

Rgba::Rgba(int w, int h, uint32_t rgba) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4) {
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) Set(x, y, rgba);
}

void Rgba::Set(int x, int y, uint32_t rgba) {
  unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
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

std::vector<unsigned char> BmpBytes(const Rgba& image) {
  std::vector<unsigned char> out;
  stbi_write_bmp_to_func(Append, &out, image.width, image.height, 4, image.pixels.data());
  return out;
}

std::vector<unsigned char> JpegBytes(const Rgba& image, int quality) {
  std::vector<unsigned char> out;
  stbi_write_jpg_to_func(Append, &out, image.width, image.height, 4, image.pixels.data(), quality);
  return out;
}

}  // namespace testsupport
