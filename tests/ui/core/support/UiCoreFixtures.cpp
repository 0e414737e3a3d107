/*
 * Builds the on-disk and in-memory fixtures the framework core tests use, and registers a test
 * environment that pins fontconfig before any test runs. TempDir makes a unique folder with
 * mkdtemp and removes it with all its contents on destruction. Rgba holds RGBA bytes that PngBytes
 * and BmpBytes encode into memory through stb_image_write, and MakeZip packs named byte buffers
 * with minizip. Surface owns a memory DC holding a top-down 32-bit DIB whose pixels are read
 * directly, and Changed reports the bounding box of pixels that differ from a background.
 */
#include "ui/core/support/UiCoreFixtures.h"

#include <minizip/zip.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace uicore_test {

namespace {

// Pins the fonts the text tests measure to the two font packages the build installs, through a fontconfig
// file written before the first font is matched.
class PinnedFonts : public ::testing::Environment {
 public:
  void SetUp() override {
    // An existing FONTCONFIG_FILE is left alone. conf_ then stays empty, so TearDown removes
    // nothing.
    if (getenv("FONTCONFIG_FILE")) return;
    const auto dir = std::filesystem::temp_directory_path() / "tessaly-uicore-fonts";
    std::filesystem::create_directories(dir);
    // One file per process: test processes run side by side.
    conf_ = dir / ("fonts-" + std::to_string(getpid()) + ".conf");
    const auto& conf = conf_;
    std::ofstream out(conf);
    // The cache lives under the same temporary folder, and sans-serif resolves to DejaVu Sans.
    out << "<?xml version=\"1.0\"?>\n<fontconfig>\n"
           "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n"
           "  <dir>/usr/share/fonts/truetype/liberation2</dir>\n"
           "  <cachedir>"
        << (dir / "cache").string()
        << "</cachedir>\n"
           "  <alias><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>\n"
           "</fontconfig>\n";
    out.close();
    // The variable must be set before fontconfig first reads its configuration, which is why this
    // runs as environment setup.
    setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    if (!conf_.empty()) std::filesystem::remove(conf_, ec);
  }

 private:
  std::filesystem::path conf_;
};

// Registers the environment during static initialisation, and gtest takes ownership of it.
[[maybe_unused]] ::testing::Environment* const g_pinnedFonts = ::testing::AddGlobalTestEnvironment(new PinnedFonts);

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "uicoreXXXXXX").string();
  // mkdtemp replaces the XXXXXX in place through pattern.data(). A failure throws, so no TempDir
  // exists without a folder.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing if removal fails.
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::File(const std::string& name) const { return path_ + "/" + name; }

void TempDir::Write(const std::string& name, const std::vector<unsigned char>& bytes) const {
  std::ofstream out(File(name), std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void TempDir::Write(const std::string& name, const std::string& text) const {
  std::ofstream out(File(name), std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Four bytes per pixel: a 40×10 image holds 1600 bytes.
Rgba::Rgba(int w, int h, uint32_t rgba) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4) {
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) Set(x, y, rgba);
}

void Rgba::Set(int x, int y, uint32_t rgba) {
  // The byte offset is (y·width + x)·4. For example, (12,3) in a 40-wide image is at (3·40 + 12)·4
  // = 528, and R, G, B, A are taken from the high byte down.
  unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
  p[0] = static_cast<unsigned char>(rgba >> 24);
  p[1] = static_cast<unsigned char>(rgba >> 16);
  p[2] = static_cast<unsigned char>(rgba >> 8);
  p[3] = static_cast<unsigned char>(rgba);
}

namespace {
// stb_image_write calls this with successive chunks of the encoded file, appended to the caller's
// vector.
void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<unsigned char>*>(context);
  out->insert(out->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
}
}  // namespace

std::vector<unsigned char> PngBytes(const Rgba& image) {
  std::vector<unsigned char> out;
  // Rows are tightly packed, so the stride is width × 4 bytes.
  stbi_write_png_to_func(Append, &out, image.width, image.height, 4, image.pixels.data(), image.width * 4);
  return out;
}

std::vector<unsigned char> BmpBytes(const Rgba& image) {
  std::vector<unsigned char> out;
  stbi_write_bmp_to_func(Append, &out, image.width, image.height, 4, image.pixels.data());
  return out;
}

void MakeZip(const std::string& path, const std::vector<std::pair<std::string, std::vector<unsigned char>>>& items) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) throw std::runtime_error("zipOpen64");
  for (const auto& item : items) {
    zip_fileinfo info;
    // Zeroing the info leaves every entry without time or attributes. An empty item still gets an
    // entry, just with no data written.
    std::memset(&info, 0, sizeof(info));
    zipOpenNewFileInZip(zip, item.first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                        Z_DEFAULT_COMPRESSION);
    if (!item.second.empty())
      zipWriteInFileInZip(zip, item.second.data(), static_cast<unsigned>(item.second.size()));
    zipCloseFileInZip(zip);
  }
  zipClose(zip, nullptr);
}

Surface::Surface(int width, int height, uint32_t fill) : width_(width), height_(height) {
  BITMAPINFO bmi;
  std::memset(&bmi, 0, sizeof(bmi));
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = width;
  // A negative height makes the DIB top-down, so row 0 is the top row, matching At's y·width + x
  // indexing.
  bmi.bmiHeader.biHeight = -height;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  bitmap_ = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  bits_ = static_cast<uint32_t*>(bits);
  dc_ = CreateCompatibleDC(nullptr);
  // The previous object is kept so the destructor can select it back before deleting the bitmap.
  old_ = SelectObject(dc_, bitmap_);
  Fill(fill);
}

Surface::~Surface() {
  SelectObject(dc_, old_);
  DeleteDC(dc_);
  DeleteObject(bitmap_);
}

uint32_t Surface::At(int x, int y) const { return bits_[static_cast<size_t>(y) * width_ + x]; }

void Surface::Fill(uint32_t argb) {
  // Writes raw 0xAARRGGBB values straight into the DIB bits.
  for (int i = 0; i < width_ * height_; i++) bits_[i] = argb;
}

RECT Surface::Changed(uint32_t background) const {
  // The box starts inverted and each differing pixel widens it. For example, a single pixel at
  // (3,4) gives {3,4,4,5}.
  RECT r = {width_, height_, 0, 0};
  for (int y = 0; y < height_; y++)
    for (int x = 0; x < width_; x++)
      if ((At(x, y) & 0xFFFFFF) != (background & 0xFFFFFF)) {
        r.left = std::min<LONG>(r.left, x);
        r.top = std::min<LONG>(r.top, y);
        r.right = std::max<LONG>(r.right, x + 1);
        r.bottom = std::max<LONG>(r.bottom, y + 1);
      }
  // If right is still 0, no pixel differed, and the result becomes the empty rectangle.
  if (r.right == 0) r = {0, 0, 0, 0};
  return r;
}

}  // namespace uicore_test
