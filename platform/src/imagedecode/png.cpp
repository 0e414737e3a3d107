// PNG through libpng's progressive reader: it converts every kind (palette, transparency, grey, 16-bit, gamma) to
// 8-bit BGRA, and stops inflating the picture data once its last row is read, so that a stream that goes on past
// the rows (a 1 x 1 picture inflating to gigabytes) costs no more than its rows and a checksum of the rest.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "imagedecode/codecs.h"

namespace plat::imagedecode {

namespace {

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Text, colour profile and suggested-palette chunks: nothing the picture needs, yet libpng inflates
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

namespace {

// What the callbacks share. libpng leaves its callbacks by longjmp on an error, so they and the frame that set the
// jump hold nothing with a destructor.
struct Progress {
  std::uint8_t* pixels;     // width x height x 4 bytes, top-down
  png_uint_32 width, height;
  std::uint64_t rowsDue;    // rows of every pass
  std::uint64_t rowsRead;
  char error[160];
};

[[noreturn]] void OnError(png_structp png, png_const_charp message) {
  auto* p = static_cast<Progress*>(png_get_error_ptr(png));
  std::snprintf(p->error, sizeof p->error, "%s", message ? message : "PNG error");
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void OnInfo(png_structp png, png_infop info) {
  auto* p = static_cast<Progress*>(png_get_progressive_ptr(png));
  if (png_get_image_width(png, info) != p->width || png_get_image_height(png, info) != p->height)
    png_error(png, "picture size differs from its header");
  png_set_expand(png);  // palette and low-bit grey to 8 bits, transparency to alpha
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  // Colours to sRGB from the file's gamma; a file without one is taken as sRGB. Alpha stays straight.
  png_set_alpha_mode(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
  const bool interlaced = png_set_interlace_handling(png) > 1;
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<std::size_t>(p->width) * 4) png_error(png, "unexpected row format");
  // Every row of every pass that holds pixels comes through OnRow once.
  p->rowsDue = interlaced ? 0 : p->height;
  for (int pass = 0; interlaced && pass < 7; ++pass)
    if (PNG_PASS_COLS(p->width, pass) > 0) p->rowsDue += PNG_PASS_ROWS(p->height, pass);
}

void OnRow(png_structp png, png_bytep row, png_uint_32 number, int) {
  auto* p = static_cast<Progress*>(png_get_progressive_ptr(png));
  if (!row || number >= p->height) return;
  png_progressive_combine_row(png, p->pixels + static_cast<std::size_t>(number) * p->width * 4, row);
  ++p->rowsRead;
}

// Reads the whole file at once (a chunk cut across two feeds would be copied aside, again at each feed); false with
// p.error set when it fails or ends before its last row.
bool Feed(png_structp png, png_infop info, const std::uint8_t* data, std::size_t size, Progress& p) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_process_data(png, info, const_cast<png_bytep>(data), size);
  if (p.rowsDue == 0 || p.rowsRead < p.rowsDue) {
    std::snprintf(p.error, sizeof p.error, "PNG picture data ends before its last row");
    return false;
  }
  return true;
}

struct ReadStruct {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~ReadStruct() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

}  // namespace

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
  int width = 0, height = 0;
  if (!ReadPngSize(data, size, width, height)) {
    error = "unreadable PNG header";
    return false;
  }
  if (!FitsPixelCap(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height))) {
    error = "picture too large";
    return false;
  }
  out.bgra.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  Progress progress{out.bgra.data(), static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 0, 0, {}};
  ReadStruct reader;
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &progress, OnError, OnWarning);
  if (reader.png) reader.info = png_create_info_struct(reader.png);
  if (!reader.info) {
    error = "out of memory";
    return false;
  }
  png_set_progressive_read_fn(reader.png, &progress, OnInfo, OnRow, nullptr);
  if (!Feed(reader.png, reader.info, data, size, progress)) {
    error = progress.error;
    return false;
  }
  out.width = width;
  out.height = height;
  return true;
}

}  // namespace plat::imagedecode
