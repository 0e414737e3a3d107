/*
 * Gives each PrivateSections object a section-name suffix of its own, and reads the preview
 * sections' bytes back as BMP pictures for tests to inspect.
 */
#include "support/PrivateSections.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "media/preview/PreviewUI.h"
#include "plat/bmp.h"
#include "plat/shm_testing.h"

namespace testsupport {

namespace {
std::atomic<int> g_sections{0};
}

PrivateSections::PrivateSections() {
  // Process id plus a per-process counter: the second object in process 4242 gets "_pt4242_1".
  const std::string suffix = "_pt" + std::to_string(getpid()) + "_" + std::to_string(g_sections++);
  plat::testing::SetSectionNameSuffix(suffix.c_str());
}

PrivateSections::~PrivateSections() {
  // Unlinked before the suffix is cleared, so the names removed are this object's.
  shm_unlink(PosixName(SkyvaneLib::CPreviewUI::kSectionWebcam).c_str());
  shm_unlink(PosixName(SkyvaneLib::CPreviewUI::kSectionRtsp).c_str());
  plat::testing::SetSectionNameSuffix(nullptr);
}

std::string PrivateSections::PosixName(const char* name) { return plat::testing::SectionPosixName(name); }

std::vector<unsigned char> PrivateSections::Read(const char* name) {
  std::vector<unsigned char> bytes;
  const int fd = shm_open(PosixName(name).c_str(), O_RDONLY, 0);
  // The result is empty when the section is missing, has size zero or cannot be mapped.
  if (fd < 0) return bytes;
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_size > 0) {
    bytes.resize(static_cast<size_t>(st.st_size));
    void* view = mmap(nullptr, bytes.size(), PROT_READ, MAP_SHARED, fd, 0);
    if (view != MAP_FAILED) {
      std::memcpy(bytes.data(), view, bytes.size());
      munmap(view, bytes.size());
    } else {
      bytes.clear();
    }
  }
  close(fd);
  return bytes;
}

void PrivateSections::PictureSize(const std::vector<unsigned char>& image, int& width, int& height) {
  width = height = 0;
  if (image.size() < plat::kBmpHeadersSize || image[0] != 'B' || image[1] != 'M') return;
  BITMAPINFOHEADER h;
  std::memcpy(&h, image.data() + sizeof(BITMAPFILEHEADER), sizeof h);
  width = h.biWidth;
  // A negative height marks a top-down picture; the size is its absolute value.
  height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
}

uint32_t PrivateSections::PicturePixel(const std::vector<unsigned char>& image, int x, int y) {
  if (image.size() < plat::kBmpHeadersSize) return 0xFFFFFFFF;
  BITMAPINFOHEADER h;
  std::memcpy(&h, image.data() + sizeof(BITMAPFILEHEADER), sizeof h);
  const int bytes = h.biBitCount / 8;
  const int rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  // Pictures with fewer than 24 bits per pixel are not read.
  if (bytes < 3 || x < 0 || y < 0 || x >= h.biWidth || y >= rows) return 0xFFFFFFFF;
  const DWORD stride = plat::BmpStride(h.biWidth, h.biBitCount);
  // Bottom-up rows are stored last first: with height 10, y = 0 is stored row 9.
  const int row = h.biHeight > 0 ? h.biHeight - 1 - y : y;
  const size_t at = plat::kBmpHeadersSize + static_cast<size_t>(row) * stride + static_cast<size_t>(x) * bytes;
  if (at + 3 > image.size()) return 0xFFFFFFFF;
  // Bytes are stored blue, green, red, so blue lands in the low byte and the result reads
  // 0xRRGGBB.
  return image[at] | (image[at + 1] << 8) | (image[at + 2] << 16);
}

}  // namespace testsupport
