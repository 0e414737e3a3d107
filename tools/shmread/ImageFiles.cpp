/*
 * Writes a Picture to disk as BMP or PNG, and WritePicture chooses by the file's extension. The
 * BMP path writes a fresh 54-byte header followed by the picture's stored rows unchanged. The PNG
 * path converts through Picture::Pixel into top-down 8-bit RGB rows for libpng. Both report
 * failure through the optional why text, and the File handle closes the file on early returns.
 */
#include "ImageFiles.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

namespace shmread {

namespace {

// Closes the file when a File is dropped on an error path. Success paths release it and call
// fclose themselves, so the result can be checked.
struct FileCloser {
  void operator()(FILE* f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Writes BMP fields little-endian: Put32 of 54 gives 36 00 00 00.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

File OpenForWriting(const std::string& path, std::string* why) {
  File f(fopen(path.c_str(), "wb"));
  if (!f && why) *why = "cannot write " + path + ": " + strerror(errno);
  return f;
}

}  // namespace

// The height is written positive, which marks rows as bottom-up, the order they are stored in.
// Compression is 0. Example: 10x2 at 24 bits has stride 32, image 64 and file size 118.
bool WriteBmp(const Picture& picture, const std::string& path, std::string* why) {
  const uint32_t image = picture.Stride() * static_cast<uint32_t>(picture.height);
  std::vector<uint8_t> headers;
  headers.push_back('B');
  headers.push_back('M');
  Put32(headers, 54 + image);
  Put32(headers, 0);
  Put32(headers, 54);  // a standard file says where its pixels are
  Put32(headers, 40);
  Put32(headers, static_cast<uint32_t>(picture.width));
  Put32(headers, static_cast<uint32_t>(picture.height));
  Put16(headers, 1);
  Put16(headers, static_cast<uint16_t>(picture.bitCount));
  Put32(headers, 0);
  Put32(headers, image);
  for (int i = 0; i < 4; i++) Put32(headers, 0);
  File f = OpenForWriting(path, why);
  if (!f) return false;
  const bool ok = fwrite(headers.data(), 1, headers.size(), f.get()) == headers.size() &&
                  fwrite(picture.pixels.data(), 1, picture.pixels.size(), f.get()) == picture.pixels.size();
  // fclose flushes buffered bytes, so a full disk may only show up here. release() stops the
  // closer from closing the file a second time.
  if (fclose(f.release()) != 0 || !ok) {
    if (why) *why = "cannot write " + path;
    return false;
  }
  return true;
}

bool WritePng(const Picture& picture, const std::string& path, std::string* why) {
  File f = OpenForWriting(path, why);
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    if (why) *why = "out of memory";
    return false;
  }
  // Top-down RGB rows, built before libpng may jump back here.
  std::vector<uint8_t> rgb(static_cast<size_t>(picture.width) * picture.height * 3);
  // Pixel counts y from the top and returns 0xRRGGBB, which is split into R, G, B bytes. A 32-bit
  // picture's fourth byte is dropped.
  for (int y = 0; y < picture.height; y++)
    for (int x = 0; x < picture.width; x++) {
      const uint32_t p = picture.Pixel(x, y);
      uint8_t* o = rgb.data() + (static_cast<size_t>(y) * picture.width + x) * 3;
      o[0] = static_cast<uint8_t>(p >> 16);
      o[1] = static_cast<uint8_t>(p >> 8);
      o[2] = static_cast<uint8_t>(p);
    }
  std::vector<png_bytep> rows(static_cast<size_t>(picture.height));
  for (int y = 0; y < picture.height; y++) rows[y] = rgb.data() + static_cast<size_t>(y) * picture.width * 3;
  // libpng jumps back here on any error from the calls below. f still owns the file at that point,
  // so returning closes it.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    if (why) *why = "cannot write " + path;
    return false;
  }
  png_init_io(png, f.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (fclose(f.release()) != 0) {
    if (why) *why = "cannot write " + path;
    return false;
  }
  return true;
}

// The extension is taken from the last dot and compared without case. "shot.PNG" writes PNG, while
// "shot" or "a.png.bak" writes BMP.
bool WritePicture(const Picture& picture, const std::string& path, std::string* why) {
  const size_t dot = path.rfind('.');
  if (dot != std::string::npos && strcasecmp(path.c_str() + dot, ".png") == 0) return WritePng(picture, path, why);
  return WriteBmp(picture, path, why);
}

}  // namespace shmread
