/*
 * Parses the BMP image a shared-memory section holds into a Picture, and maps such a section
 * read-only. ParsePicture checks each header field and every size against the byte count before
 * copying the rows. A section being rewritten can therefore give a torn picture or Bad, but no
 * read past its end. LiveSection::Open maps the whole section once, each Read parses that mapping
 * afresh, and the destructor unmaps it.
 */
#include "LiveSection.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace shmread {

namespace {

constexpr size_t kHeaders = 54;

// The top byte is cast before shifting, so bit 31 never lands in int's sign bit.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

Parse Bad(std::string* why, const char* text) {
  if (why) *why = text;
  return Parse::Bad;
}

}  // namespace

// Returns 0 outside the picture. Row y from the top is stored row height-1-y, with bytes in B, G,
// R order. Example: in a 2x2 24-bit picture (stride 8), pixel 1,0 starts at byte 11.
uint32_t Picture::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  const size_t at = static_cast<size_t>(height - 1 - y) * Stride() + static_cast<size_t>(x) * (bitCount / 8);
  return pixels[at] | (pixels[at + 1] << 8) | (static_cast<uint32_t>(pixels[at + 2]) << 16);
}

// Sums the first three bytes of every pixel and skips row padding. Row order does not matter for a
// mean, and 64-bit sums cannot overflow within the size limits. The division truncates.
uint32_t Picture::MeanColour() const {
  uint64_t sum[3] = {0, 0, 0};
  const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (count == 0) return 0;
  for (int y = 0; y < height; y++) {
    const uint8_t* row = pixels.data() + static_cast<size_t>(y) * Stride();
    for (int x = 0; x < width; x++)
      for (int c = 0; c < 3; c++) sum[c] += row[x * (bitCount / 8) + c];
  }
  const uint32_t b = static_cast<uint32_t>(sum[0] / count), g = static_cast<uint32_t>(sum[1] / count),
                 r = static_cast<uint32_t>(sum[2] / count);
  return (r << 16) | (g << 8) | b;
}

Parse ParsePicture(const uint8_t* bytes, size_t size, Picture& out, std::string* why) {
  if (bytes == nullptr || size < kHeaders) return Bad(why, "section smaller than a BMP header");
  // The Empty check comes before the signature check, so a freshly created section is not reported
  // as Bad.
  if (bytes[0] == 0xFF && bytes[1] == 0xFF) return Parse::Empty;
  if (bytes[0] != 'B' || bytes[1] != 'M') return Bad(why, "no BMP signature");
  if (U32(bytes + 14) != 40) return Bad(why, "unknown info header");
  // Width and height are read signed, so a negative (top-down) height is rejected by the size
  // check below.
  const int32_t width = static_cast<int32_t>(U32(bytes + 18));
  const int32_t height = static_cast<int32_t>(U32(bytes + 22));
  const uint16_t bits = U16(bytes + 28);
  if (U16(bytes + 26) != 1 || U32(bytes + 30) != 0) return Bad(why, "not an uncompressed picture");
  if (bits != 24 && bits != 32) return Bad(why, "not 24 or 32 bits per pixel");
  // Rows run bottom-up, as published; the limits keep every product below 2^31.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return Bad(why, "impossible size");
  Picture p;
  p.width = width;
  p.height = height;
  p.bitCount = bits;
  // Largest case: width 16384 at 32 bits gives stride 65536, times 16384 rows is 2^30.
  const uint64_t image = static_cast<uint64_t>(p.Stride()) * static_cast<uint64_t>(height);
  const uint32_t declared = U32(bytes + 34);
  // A declared size of 0 is accepted. A nonzero one must cover every row.
  if (declared != 0 && declared < image) return Bad(why, "image size smaller than its rows");
  // size was checked to be at least kHeaders, so the subtraction cannot wrap.
  if (image > size - kHeaders) return Bad(why, "picture larger than the section");
  // The pixel offset field may be 0 (the studio leaves it so); the pixels start at 54 all the same.
  const uint32_t offset = U32(bytes + 10);
  if (offset != 0 && offset != kHeaders) return Bad(why, "unexpected pixel offset");
  // The rows are copied out of the mapping, so later writes to the section leave this picture
  // unchanged. out is assigned only on Ok and otherwise keeps its contents.
  p.pixels.assign(bytes + kHeaders, bytes + kHeaders + image);
  out = std::move(p);
  return Parse::Ok;
}

LiveSection::~LiveSection() {
  // view_ stays null unless Open succeeded, so only a real mapping is unmapped.
  if (view_) munmap(const_cast<uint8_t*>(view_), size_);
}

// Opens the section read-only and requires a regular object owned by the effective user, at least
// 54 bytes long. The mapping stays valid after close(fd). size_ is fixed here, so a section that
// grows later is read only up to this size.
bool LiveSection::Open(const std::string& name, std::string* why) {
  const std::string posix = "/" + name;
  const int fd = shm_open(posix.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) {
    if (why) *why = std::string("cannot open ") + posix + ": " + strerror(errno);
    return false;
  }
  struct stat st;
  const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_size >= 54;
  if (!ok) {
    close(fd);
    if (why) *why = posix + " is not a section of this user";
    return false;
  }
  void* view = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  if (view == MAP_FAILED) {
    if (why) *why = std::string("cannot map ") + posix + ": " + strerror(errno);
    return false;
  }
  view_ = static_cast<const uint8_t*>(view);
  size_ = static_cast<size_t>(st.st_size);
  return true;
}

}  // namespace shmread
