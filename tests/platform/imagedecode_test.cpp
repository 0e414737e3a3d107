#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <png.h>
#include <zlib.h>

#include <atomic>

#include "plat/imagedecode.h"
#include "support/Images.h"
#include "support/Programs.h"
#include "support/TempDir.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

// Bytes zlib inflated in this process: libpng reaches zlib's inflate through this definition, which the test
// program exports, so a test sees how much a decoding inflated without timing it.
std::atomic<std::uint64_t> g_inflated{0};

extern "C" int inflate(z_streamp stream, int flush) {
  static const auto real = reinterpret_cast<int (*)(z_streamp, int)>(dlsym(RTLD_NEXT, "inflate"));
  const uLong before = stream->total_out;
  const int result = real(stream, flush);
  g_inflated += stream->total_out - before;
  return result;
}

// Suggested-palette entries libpng stored in this process, counted the same way.
std::atomic<std::uint64_t> g_paletteEntries{0};

extern "C" void png_set_sPLT(png_const_structrp png, png_inforp info, png_const_sPLT_tp palettes, int count) {
  using Real = void (*)(png_const_structrp, png_inforp, png_const_sPLT_tp, int);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "png_set_sPLT"));
  for (int i = 0; palettes && i < count; i++) g_paletteEntries += static_cast<std::uint64_t>(palettes[i].nentries);
  real(png, info, palettes, count);
}

namespace {

using Bytes = std::vector<std::uint8_t>;

struct RawPicture {
  int width, height, comp;
  Bytes pixels;  // comp bytes a pixel, top-down
};

// A picture whose pixels differ in every channel, with a ramp of alpha when it has one.
RawPicture MakePicture(int width, int height, int comp) {
  RawPicture p{width, height, comp, Bytes(static_cast<size_t>(width) * height * comp)};
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      std::uint8_t* d = &p.pixels[(static_cast<size_t>(y) * width + x) * comp];
      const std::uint8_t v[4] = {static_cast<std::uint8_t>(x * 16), static_cast<std::uint8_t>(y * 32),
                                 static_cast<std::uint8_t>(200 - x * 8), static_cast<std::uint8_t>(255 - y * 20)};
      for (int c = 0; c < comp; c++) d[c] = comp == 1 ? v[0] : v[c];
    }
  }
  return p;
}

void Append(void* ctx, void* data, int size) {
  auto* out = static_cast<Bytes*>(ctx);
  out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
}

Bytes Encode(const RawPicture& p, plat::ImageFormat format) {
  Bytes out;
  if (format == plat::ImageFormat::Png)
    stbi_write_png_to_func(Append, &out, p.width, p.height, p.comp, p.pixels.data(), p.width * p.comp);
  else if (format == plat::ImageFormat::Bmp)
    stbi_write_bmp_to_func(Append, &out, p.width, p.height, p.comp, p.pixels.data());
  else if (format == plat::ImageFormat::Jpeg)
    stbi_write_jpg_to_func(Append, &out, p.width, p.height, p.comp, p.pixels.data(), 100);
  return out;
}

// The BGRA a source pixel should decode to.
std::uint32_t ExpectedBgra(const RawPicture& p, int x, int y) {
  const std::uint8_t* s = &p.pixels[(static_cast<size_t>(y) * p.width + x) * p.comp];
  const std::uint8_t r = s[0], g = p.comp >= 3 ? s[1] : s[0], b = p.comp >= 3 ? s[2] : s[0];
  const std::uint8_t a = p.comp == 4 ? s[3] : 255;
  return static_cast<std::uint32_t>(b) | g << 8 | r << 16 | static_cast<std::uint32_t>(a) << 24;
}

std::uint32_t PixelAt(const plat::DecodedImage& d, int x, int y) {
  const std::uint8_t* s = &d.bgra[(static_cast<size_t>(y) * d.width + x) * 4];
  return static_cast<std::uint32_t>(s[0]) | s[1] << 8 | s[2] << 16 | static_cast<std::uint32_t>(s[3]) << 24;
}

// Largest difference of one channel between two BGRA pixels.
int ChannelDistance(std::uint32_t a, std::uint32_t b) {
  int worst = 0;
  for (int shift = 0; shift < 32; shift += 8)
    worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  return worst;
}

// 1 x 1 GIF: a white and a black palette entry, pixel 0 (white); with a control block making entry 0 transparent.
const Bytes kGifWhite = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0,
                         ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, ';'};
const Bytes kGifTransparent = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0,
                               '!', 0xF9, 4, 1, 0, 0, 0, 0, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, ';'};

Bytes ReadFixture(const std::string& name) {
  std::ifstream in(std::string(TESSALY_TEST_FIXTURES) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ImageDecode, ProbeReadsOnlyTheMagic) {
  const struct {
    Bytes bytes;
    plat::ImageFormat format;
  } cases[] = {
      {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, plat::ImageFormat::Png},
      {{0xFF, 0xD8, 0xFF}, plat::ImageFormat::Jpeg},
      {{'G', 'I', 'F', '8', '7', 'a'}, plat::ImageFormat::Gif},
      {{'G', 'I', 'F', '8', '9', 'a'}, plat::ImageFormat::Gif},
      {{'B', 'M'}, plat::ImageFormat::Bmp},
      {{0x89, 'P', 'N', 'G'}, plat::ImageFormat::Unknown},  // cut short
      {{'G', 'I', 'F', '9', '0', 'a'}, plat::ImageFormat::Unknown},
      {{'P', '6', '\n'}, plat::ImageFormat::Unknown},       // PNM
      {{0, 0, 2, 0, 0, 0}, plat::ImageFormat::Unknown},     // TGA
      {{}, plat::ImageFormat::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::ProbeImageFormat(c.bytes.data(), c.bytes.size()), c.format);
  EXPECT_EQ(plat::ProbeImageFormat(nullptr, 8), plat::ImageFormat::Unknown);
}

TEST(ImageDecode, EachFormatDecodesToTopDownStraightBgra) {
  const struct {
    plat::ImageFormat format;
    int comp;
    int tolerance;         // JPEG is lossy
    bool topDown = false;  // a BMP whose negative height says its rows run from the top
  } cases[] = {
      {plat::ImageFormat::Png, 4, 0},       {plat::ImageFormat::Png, 1, 0},        {plat::ImageFormat::Bmp, 3, 0},
      {plat::ImageFormat::Bmp, 4, 0},       {plat::ImageFormat::Bmp, 3, 0, true},  {plat::ImageFormat::Bmp, 4, 0, true},
      {plat::ImageFormat::Jpeg, 3, 24},     {plat::ImageFormat::Jpeg, 1, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << static_cast<int>(c.format) << " comp " << c.comp << " top-down "
                                    << c.topDown);
    const RawPicture src = MakePicture(13, 7, c.comp);
    const Bytes file = c.topDown ? testsupport::TopDownBmp(Encode(src, c.format)) : Encode(src, c.format);
    ASSERT_EQ(plat::ProbeImageFormat(file.data(), file.size()), c.format);
    int w = 0, h = 0;
    ASSERT_TRUE(plat::ReadImageSize(file.data(), file.size(), w, h));
    EXPECT_EQ(w, 13);
    EXPECT_EQ(h, 7);
    plat::DecodedImage out;
    std::string error;
    ASSERT_TRUE(plat::DecodeImage(file.data(), file.size(), out, &error)) << error;
    ASSERT_EQ(out.width, 13);
    ASSERT_EQ(out.height, 7);
    ASSERT_EQ(out.bgra.size(), 13u * 7 * 4);
    int worst = 0;
    for (int y = 0; y < 7; y++)
      for (int x = 0; x < 13; x++) worst = std::max(worst, ChannelDistance(PixelAt(out, x, y), ExpectedBgra(src, x, y)));
    EXPECT_LE(worst, c.tolerance);
  }
}

TEST(ImageDecode, GifKeepsItsPaletteAndTransparency) {
  plat::DecodedImage out;
  ASSERT_TRUE(plat::DecodeImage(kGifWhite.data(), kGifWhite.size(), out));
  ASSERT_EQ(out.width * out.height, 1);
  EXPECT_EQ(PixelAt(out, 0, 0), 0xFFFFFFFFu);
  ASSERT_TRUE(plat::DecodeImage(kGifTransparent.data(), kGifTransparent.size(), out));
  EXPECT_EQ(PixelAt(out, 0, 0) >> 24, 0u);
}

// Headers declaring 4097 x 4097 (just over the cap) or more, with no pixel data behind them.
TEST(ImageDecode, OversizedPicturesAreRefusedFromTheHeader) {
  const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                     0, 0, 0x10, 0x01, 0, 0, 0x10, 0x01, 8, 6, 0, 0, 0, 0, 0, 0, 0};
  const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xC0, 0, 11, 8, 0x10, 0x01, 0x10, 0x01, 1, 1, 0x11, 0};
  const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0};
  Bytes bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 0x01, 0x10, 0, 0, 0x01, 0x10, 0, 0,
               1, 0, 24, 0};
  bmp.resize(54, 0);
  const struct {
    const Bytes& file;
    int width;
    int height;
  } cases[] = {{png, 4097, 4097}, {jpeg, 4097, 4097}, {gif, 65535, 65535}, {bmp, 4097, 4097}};
  for (const auto& c : cases) {
    int w = 0, h = 0;
    ASSERT_TRUE(plat::ReadImageSize(c.file.data(), c.file.size(), w, h));
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    plat::DecodedImage out;
    std::string error;
    EXPECT_FALSE(plat::DecodeImage(c.file.data(), c.file.size(), out, &error));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
    EXPECT_TRUE(out.bgra.empty());
  }
}

// Inputs that once broke the image decoding: other formats are refused, pictures that claim more than they hold
// are refused at once, a broken JPEG fails or decodes cleanly.
TEST(ImageDecode, FormerlyBreakingInputsFailCleanly) {
  for (const char* name : {"pnm-header-overflow.pnm", "pnm-16bit-overread.pnm", "tga-huge-rle.tga"}) {
    const Bytes file = ReadFixture(std::string("fuzz/") + name);
    ASSERT_FALSE(file.empty()) << name;
    plat::DecodedImage out;
    std::string error;
    EXPECT_FALSE(plat::DecodeImage(file.data(), file.size(), out, &error)) << name;
    EXPECT_FALSE(error.empty());
    int w = 0, h = 0;
    EXPECT_FALSE(plat::ReadImageSize(file.data(), file.size(), w, h));
  }
  // Files whose header claims far more than they hold are refused before a picture of that size is made: a
  // 91-byte BMP of 2,752,587 x 6 pixels, a PNG chunk of 1.4 GB in a 336-byte file.
  const struct {
    const char* name;
    const char* why;
  } shortFiles[] = {{"bmp-rows-past-end.bmp", "shorter than its header"}, {"png-chunk-past-end.png", "past the end"}};
  for (const auto& c : shortFiles) {
    const Bytes file = ReadFixture(std::string("fuzz/") + c.name);
    ASSERT_FALSE(file.empty()) << c.name;
    plat::DecodedImage out;
    std::string error;
    EXPECT_FALSE(plat::DecodeImage(file.data(), file.size(), out, &error)) << c.name;
    EXPECT_NE(error.find(c.why), std::string::npos) << c.name << ": " << error;
    EXPECT_TRUE(out.bgra.empty());
  }
  const Bytes jpeg = ReadFixture("fuzz/jpeg-huffman-overflow.jpg");
  ASSERT_FALSE(jpeg.empty());
  plat::DecodedImage out;
  if (plat::DecodeImage(jpeg.data(), jpeg.size(), out)) {
    EXPECT_EQ(out.bgra.size(), size_t(out.width) * out.height * 4);
  }
}

// An uncompressed BMP decodes while it holds its rows' pixels without their padding (some writers leave padding
// out), as the ffmpeg program reads it; with pixels missing it is refused.
TEST(ImageDecode, UncompressedBmpMustHoldItsRows) {
  const Bytes whole = Encode(MakePicture(13, 7, 3), plat::ImageFormat::Bmp);  // 7 rows of 39 bytes padded to 40
  const struct {
    size_t cut;
    bool decodes;
  } cases[] = {{0, true}, {7, true}, {8, false}, {40, false}, {whole.size() - 54, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "without the last " << c.cut << " bytes");
    const Bytes file(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(c.cut));
    plat::DecodedImage out;
    std::string error;
    EXPECT_EQ(plat::DecodeImage(file.data(), file.size(), out, &error), c.decodes) << error;
    if (!c.decodes) {
      EXPECT_NE(error.find("shorter than its header"), std::string::npos) << error;
    }
  }
}

// A PNG as libpng's own writer makes it: `bitDepth` and `colorType` as in its header, samples that differ in every
// channel and row (alpha and palette transparency ramps included), interlaced when asked, with a gAMA chunk when
// `gamma` is not 0.
Bytes LibpngFile(int width, int height, int bitDepth, int colorType, bool interlaced, double gamma) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(
      png, &out, [](png_structp p, png_bytep data, size_t n) {
        static_cast<Bytes*>(png_get_io_ptr(p))->insert(static_cast<Bytes*>(png_get_io_ptr(p))->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, width, height, bitDepth, colorType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[16];
    png_byte alpha[16];
    for (int i = 0; i < 16; i++) {
      palette[i] = png_color{static_cast<png_byte>(i * 16), static_cast<png_byte>(255 - i * 8), static_cast<png_byte>(i * 5)};
      alpha[i] = static_cast<png_byte>(255 - i * 15);
    }
    png_set_PLTE(png, info, palette, 16);
    png_set_tRNS(png, info, alpha, 16, nullptr);
  }
  if (gamma != 0) png_set_gAMA(png, info, gamma);
  png_write_info(png, info);
  const int channels = png_get_channels(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  std::vector<Bytes> rows(height, Bytes(rowBytes));
  for (int y = 0; y < height; y++) {
    for (size_t i = 0; i < rowBytes; i++) rows[y][i] = static_cast<std::uint8_t>(i * 37 + y * 11 + i / channels);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
      for (size_t i = 0; i < rowBytes; i++) rows[y][i] &= bitDepth == 8 ? 0x0F : 0xFF;
  }
  std::vector<png_bytep> pointers;
  for (Bytes& row : rows) pointers.push_back(row.data());
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes Chunk(const char* type, const Bytes& data) {
  Bytes chunk = {static_cast<std::uint8_t>(data.size() >> 24), static_cast<std::uint8_t>(data.size() >> 16),
                 static_cast<std::uint8_t>(data.size() >> 8), static_cast<std::uint8_t>(data.size())};
  chunk.insert(chunk.end(), type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  const uLong crc = crc32(crc32(0, nullptr, 0), chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
  for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<std::uint8_t>(crc >> shift));
  return chunk;
}

// The same file with text chunks (compressed ones of 1 MB of text each), a colour profile and suggested palettes
// (of 16-bit samples, 6,000 entries each) before its pixels.
Bytes WithUnusedChunks(const Bytes& png) {
  static const Bytes packed = [] {
    const Bytes text(1 << 20, 'a');
    Bytes out(compressBound(text.size()));
    uLongf size = out.size();
    compress2(out.data(), &size, text.data(), text.size(), 9);
    out.resize(size);
    return out;
  }();
  const auto join = [](std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const Bytes keyword = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
  Bytes chunks = Chunk("tEXt", join({keyword, {'h', 'i'}}));
  for (int i = 0; i < 4; i++) chunks = join({chunks, Chunk("zTXt", join({keyword, {0}, packed}))});
  chunks = join({chunks, Chunk("iTXt", join({keyword, {1, 0, 0, 0}, packed}))});
  chunks = join({chunks, Chunk("iCCP", join({{'p', 0, 0}, packed}))});
  for (int i = 0; i < 8; i++) {
    const std::uint8_t name = static_cast<std::uint8_t>('0' + i);
    chunks = join({chunks, Chunk("sPLT", join({{'p', name, 0, 16}, Bytes(6000 * 10, 7)}))});
  }
  Bytes file(png.begin(), png.begin() + 33);  // signature and IHDR
  file.insert(file.end(), chunks.begin(), chunks.end());
  file.insert(file.end(), png.begin() + 33, png.end());
  return file;
}

// Text, profile and suggested-palette chunks change nothing of the picture, whatever its kind, and are neither
// inflated nor stored: a small file of compressed ones once cost seconds to decode, a large one of palettes
// seconds and hundreds of megabytes.
TEST(ImageDecode, PngTextProfileAndPaletteChunksAreNotRead) {
  const struct {
    const char* what;
    int bitDepth, colorType;
    bool interlaced;
    double gamma;
  } cases[] = {
      {"RGBA", 8, PNG_COLOR_TYPE_RGBA, false, 0},
      {"RGBA 16-bit", 16, PNG_COLOR_TYPE_RGBA, false, 0},
      {"RGB interlaced", 8, PNG_COLOR_TYPE_RGB, true, 0},
      {"RGB with gamma 1/1.8", 8, PNG_COLOR_TYPE_RGB, false, 1 / 1.8},
      {"grey", 8, PNG_COLOR_TYPE_GRAY, false, 0},
      {"grey 16-bit with gamma 1", 16, PNG_COLOR_TYPE_GRAY, false, 1.0},
      {"grey and alpha", 8, PNG_COLOR_TYPE_GRAY_ALPHA, false, 0},
      {"palette with transparency", 8, PNG_COLOR_TYPE_PALETTE, false, 0},
      {"palette of 4 bits, interlaced", 4, PNG_COLOR_TYPE_PALETTE, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes plain = LibpngFile(21, 13, c.bitDepth, c.colorType, c.interlaced, c.gamma);
    ASSERT_FALSE(plain.empty());
    const Bytes commented = WithUnusedChunks(plain);
    plat::DecodedImage expected, out;
    std::string error;
    ASSERT_TRUE(plat::DecodeImage(plain.data(), plain.size(), expected, &error)) << error;
    const std::uint64_t before = g_inflated, entriesBefore = g_paletteEntries;
    ASSERT_TRUE(plat::DecodeImage(commented.data(), commented.size(), out, &error)) << error;
    EXPECT_LT(g_inflated - before, 65536u) << "bytes inflated";
    EXPECT_EQ(g_paletteEntries - entriesBefore, 0u) << "palette entries stored";
    EXPECT_EQ(out.width, 21);
    EXPECT_EQ(out.height, 13);
    EXPECT_TRUE(out.bgra == expected.bgra);
  }
}

// The file with its picture data made to go on past the last row: one IDAT chunk whose stream holds the rows and
// then `extra` zero bytes, deflated together (a 1 x 1 picture of 16.7 MB inflates so to 16 GiB).
Bytes WithDataPastTheLastRow(const Bytes& png, size_t extra) {
  Bytes before(png.begin(), png.begin() + 8), after, packed;
  for (size_t at = 8; at + 12 <= png.size();) {
    const size_t length = static_cast<size_t>(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    const bool idat = std::memcmp(&png[at + 4], "IDAT", 4) == 0;
    if (idat)
      packed.insert(packed.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
    else
      (packed.empty() ? before : after).insert((packed.empty() ? before : after).end(), png.begin() + at,
                                               png.begin() + at + 12 + length);
    at += 12 + length;
  }
  Bytes raw(1 << 20);
  uLongf rawSize = raw.size();
  if (uncompress(raw.data(), &rawSize, packed.data(), packed.size()) != Z_OK) return {};
  raw.resize(rawSize + extra, 0);
  Bytes data(compressBound(raw.size()));
  uLongf dataSize = data.size();
  compress2(data.data(), &dataSize, raw.data(), raw.size(), 9);
  data.resize(dataSize);
  const Bytes chunk = Chunk("IDAT", data);
  before.insert(before.end(), chunk.begin(), chunk.end());
  before.insert(before.end(), after.begin(), after.end());
  return before;
}

// Picture data that goes on far past the rows is read only as far as the last row: the picture decodes as it
// would without it, and what follows is not inflated.
TEST(ImageDecode, PngDataPastTheLastRowIsNotInflated) {
  constexpr size_t kExtra = 16 << 20;
  const struct {
    int width, height;
    bool interlaced;
  } cases[] = {{1, 1, false}, {1, 1, true}, {300, 200, false}, {37, 29, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + (c.interlaced ? " interlaced" : ""));
    const Bytes plain = LibpngFile(c.width, c.height, 8, PNG_COLOR_TYPE_RGBA, c.interlaced, 0);
    const Bytes bomb = WithDataPastTheLastRow(plain, kExtra);
    ASSERT_GT(bomb.size(), plain.size());
    plat::DecodedImage expected, out;
    std::string error;
    ASSERT_TRUE(plat::DecodeImage(plain.data(), plain.size(), expected, &error)) << error;
    const std::uint64_t before = g_inflated;
    ASSERT_TRUE(plat::DecodeImage(bomb.data(), bomb.size(), out, &error)) << error;
    EXPECT_LT(g_inflated - before, expected.bgra.size() + c.height * 8 + 65536) << "bytes inflated";
    EXPECT_TRUE(out.bgra == expected.bgra);
  }
}

// A run-length compressed BMP (RLE8 when bits is 8, RLE4 when 4): BITMAPINFOHEADER, the palette (0xRRGGBB
// entries, biClrUsed their count) and the codes.
Bytes RleBmp(int width, int height, int bits, const std::vector<std::uint32_t>& palette, const Bytes& codes) {
  const auto le32 = [](Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  const std::uint32_t offset = 54 + 4 * static_cast<std::uint32_t>(palette.size());
  Bytes b = {'B', 'M'};
  le32(b, offset + static_cast<std::uint32_t>(codes.size()));
  le32(b, 0);
  le32(b, offset);
  le32(b, 40);
  le32(b, static_cast<std::uint32_t>(width));
  le32(b, static_cast<std::uint32_t>(height));
  b.insert(b.end(), {1, 0, static_cast<std::uint8_t>(bits), 0});
  le32(b, bits == 8 ? 1 : 2);
  le32(b, static_cast<std::uint32_t>(codes.size()));
  le32(b, 2835);
  le32(b, 2835);
  le32(b, static_cast<std::uint32_t>(palette.size()));
  le32(b, 0);
  for (std::uint32_t rgb : palette) le32(b, rgb);
  b.insert(b.end(), codes.begin(), codes.end());
  return b;
}

std::vector<std::uint32_t> Palette(int n) {
  std::vector<std::uint32_t> p;
  for (int i = 0; i < n; i++) p.push_back(static_cast<std::uint32_t>(0x102030 + i * 0x0B1D07));
  return p;
}

// Run-length compressed BMP files, as the ffmpeg program decodes them: runs, literal stretches of odd and even
// lengths (padded to a whole word), ends of lines, moves, and streams that end with or without their end code.
TEST(ImageDecode, RunLengthCompressedBmpAsTheFfmpegProgramDecodesIt) {
  const struct {
    const char* name;
    int width, height, bits, colours;
    Bytes codes;
  } cases[] = {
      {"rle8.bmp", 7, 4, 8, 5,
       {3, 1, 0, 4, 2, 3, 4, 0,  // a run of 3, then 4 literal indexes
        0, 0,                    // end of line
        0, 3, 4, 0, 1, 0, 2, 2,  // 3 literal indexes and a pad byte, a run of 2
        0, 0, 7, 3, 0, 0,        // a full line
        2, 1, 0, 2, 3, 0, 2, 4,  // a run, a move right by 3, a run
        0, 1}},
      {"rle8-moves.bmp", 9, 5, 8, 4,
       {0, 2, 2, 1, 4, 3, 0, 2, 0, 2, 3, 2, 0, 0, 9, 1, 0, 1}},  // moves up and right, then one line at the top
      {"rle8-unended.bmp", 5, 3, 8, 3, {5, 1, 0, 0, 5, 2, 0, 0, 2, 1}},  // the codes stop without an end code
      {"rle4.bmp", 9, 3, 4, 16,
       {5, 0x12, 4, 0x3F,                     // an odd run of two alternating indexes, an even one
        0, 0,                                 // end of line
        0, 5, 0x45, 0x67, 0x80, 0,            // 5 literal indexes in 3 bytes and a pad byte
        0, 4, 0x9A, 0xBC,                     // 4 literal indexes, no pad
        0, 0,
        0, 2, 2, 0, 3, 0xDE, 0, 1}},          // a move right by 2 and a run
      {"rle4-few-colours.bmp", 6, 2, 4, 6, {6, 0x01, 0, 0, 3, 0x23, 3, 0x45, 0, 1}},
  };
  testsupport::TempDir dir("rle-bmp");
  std::vector<std::string> ffmpeg = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
  for (const auto& c : cases) {
    const std::string path = dir.Write(c.name, RleBmp(c.width, c.height, c.bits, Palette(c.colours), c.codes));
    ffmpeg.insert(ffmpeg.end(), {"-i", path});
  }
  for (size_t i = 0; i < std::size(cases); i++) {
    ffmpeg.insert(ffmpeg.end(), {"-map", std::to_string(i) + ":v", "-f", "rawvideo", "-pix_fmt", "bgra",
                                 dir.File(std::string(cases[i].name) + ".bgra")});
  }
  ASSERT_EQ(testsupport::RunProgram(ffmpeg, testsupport::Output::Quiet), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.Read(c.name);
    const std::string reference = dir.Read(std::string(c.name) + ".bgra");
    int w = 0, h = 0;
    ASSERT_TRUE(plat::ReadImageSize(file.data(), file.size(), w, h));
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    plat::DecodedImage out;
    std::string error;
    ASSERT_TRUE(plat::DecodeImage(file.data(), file.size(), out, &error)) << error;
    ASSERT_EQ(out.width, c.width);
    ASSERT_EQ(out.height, c.height);
    EXPECT_TRUE(out.bgra == Bytes(reference.begin(), reference.end()));
  }
}

// Damaged codes draw what they can inside the picture; damaged headers are refused.
TEST(ImageDecode, DamagedRunLengthCompressedBmp) {
  const std::vector<std::uint32_t> palette = Palette(4);
  const struct {
    const char* what;
    Bytes file;
    bool decodes;
    std::uint32_t bottomLeft, bottomRight;  // 0xAARRGGBB of the bottom row's ends when it decodes
  } cases[] = {
      {"a run past the end of its line", RleBmp(4, 2, 8, palette, {200, 1, 0, 1}), true, 0xFF000000u | palette[1],
       0xFF000000u | palette[1]},
      {"literal indexes past the end of the data", RleBmp(4, 2, 8, palette, {1, 2, 0, 200, 3, 3}), true,
       0xFF000000u | palette[2], 0xFF000000u | palette[0]},
      {"a move far out of the picture", RleBmp(4, 2, 8, palette, {0, 2, 255, 255, 4, 3, 0, 1}), true,
       0xFF000000u | palette[0], 0xFF000000u | palette[0]},
      {"lines past the top", RleBmp(4, 1, 8, palette, {4, 3, 0, 0, 4, 2, 0, 0, 4, 1}), true,
       0xFF000000u | palette[3], 0xFF000000u | palette[3]},
      {"an index past the palette", RleBmp(4, 1, 8, palette, {4, 9, 0, 1}), true, 0xFF000000u, 0xFF000000u},
      {"a move cut short", RleBmp(4, 1, 8, palette, {2, 1, 0, 2, 1}), true, 0xFF000000u | palette[1],
       0xFF000000u | palette[0]},
      {"no codes at all", RleBmp(4, 1, 8, palette, {}), false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    plat::DecodedImage out;
    std::string error;
    ASSERT_EQ(plat::DecodeImage(c.file.data(), c.file.size(), out, &error), c.decodes) << error;
    if (!c.decodes) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(PixelAt(out, 0, out.height - 1), c.bottomLeft);
    EXPECT_EQ(PixelAt(out, out.width - 1, out.height - 1), c.bottomRight);
  }
  // Headers: a top-down compressed picture, a compression that does not fit the depth, a palette or codes beyond the
  // file, and a size beyond the cap.
  Bytes topDown = RleBmp(4, 1, 8, palette, {4, 1, 0, 1});
  topDown[25] = topDown[24] = topDown[23] = 0xFF;
  topDown[22] = 0xFF;  // height -1
  Bytes mismatched = RleBmp(4, 1, 8, palette, {4, 1, 0, 1});
  mismatched[28] = 4;
  Bytes manyColours = RleBmp(4, 1, 8, palette, {4, 1, 0, 1});
  manyColours[46] = manyColours[47] = manyColours[48] = manyColours[49] = 0xFF;
  Bytes farCodes = RleBmp(4, 1, 8, palette, {4, 1, 0, 1});
  farCodes[12] = 0x10;
  Bytes huge = RleBmp(4097, 4097, 8, palette, {0, 1});
  for (const Bytes* file : {&topDown, &mismatched, &farCodes, &huge}) {
    plat::DecodedImage out;
    std::string error;
    EXPECT_FALSE(plat::DecodeImage(file->data(), file->size(), out, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(out.bgra.empty());
  }
  plat::DecodedImage out;
  ASSERT_TRUE(plat::DecodeImage(manyColours.data(), manyColours.size(), out));  // the palette the file holds
  EXPECT_EQ(PixelAt(out, 0, 0), 0xFF000000u | palette[1]);
}

// Every prefix of a good file: a clean failure or a complete picture, never a read past the end.
TEST(ImageDecode, TruncatedFilesNeverReadPastTheirEnd) {
  const RawPicture src = MakePicture(9, 5, 4);
  const Bytes rle4 = RleBmp(9, 3, 4, Palette(16), {5, 0x12, 0, 0, 0, 5, 0x45, 0x67, 0x80, 0, 0, 0, 0, 2, 2, 0, 3, 0xDE, 0, 1});
  for (const Bytes& file : {Encode(src, plat::ImageFormat::Png), Encode(src, plat::ImageFormat::Jpeg),
                            Encode(src, plat::ImageFormat::Bmp), kGifTransparent, rle4}) {
    for (size_t n = 0; n < file.size(); n++) {
      const Bytes prefix(file.begin(), file.begin() + static_cast<long>(n));
      plat::DecodedImage out;
      if (plat::DecodeImage(prefix.data(), prefix.size(), out)) {
        EXPECT_EQ(out.bgra.size(), size_t(out.width) * out.height * 4);
      } else {
        EXPECT_TRUE(out.bgra.empty());
      }
    }
  }
}

}  // namespace
