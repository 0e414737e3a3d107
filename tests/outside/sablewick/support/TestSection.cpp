/*
 * Creates a POSIX shared-memory section under a name unique to the process and object, maps it
 * read-write and removes it on destruction. Image builds 24- or 32-bit BMP images, which Write
 * copies to the section's start. Publish, PublishSolid and PublishBanks combine the two; Poke16
 * and Poke32 overwrite single header fields afterwards.
 */
#include "outside/sablewick/support/TestSection.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <utility>
namespace sablewicktest {
namespace {

// Counts the sections this process makes, so names sharing the pid still differ.
std::atomic<int> g_count{0};

void Put32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }
void Put16(uint8_t* at, uint16_t v) { std::memcpy(at, &v, 2); }

}  // namespace

TestSection::TestSection(std::string name)
    : name_(name.empty() ? "vozovovi_shmem_rtsp_st" + std::to_string(getpid()) + "_" + std::to_string(g_count++)
                         : std::move(name)) {
  const std::string posix = "/" + name_;
  // Removes any section left under the name, so that O_EXCL then succeeds.
  shm_unlink(posix.c_str());
  const int fd = shm_open(posix.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 || ftruncate(fd, kSize) != 0) throw std::runtime_error("cannot make section " + posix);
  void* view = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // The mapping outlives the descriptor.
  close(fd);
  if (view == MAP_FAILED) throw std::runtime_error("cannot map section " + posix);
  view_ = static_cast<uint8_t*>(view);
  std::memset(view_, 0xFF, kSize);
}

TestSection::~TestSection() {
  munmap(view_, kSize);
  shm_unlink(("/" + name_).c_str());
}

std::vector<uint8_t> TestSection::Image(int width, int height, const std::function<uint32_t(int, int)>& rgbAt,
                                        int bits) {
  const size_t bytesPerPixel = static_cast<size_t>(bits) / 8;
  // Rows are padded to four bytes: 3 pixels at 24 bits are 9 bytes, stored in 12.
  const size_t stride = (static_cast<size_t>(width) * bytesPerPixel + 3) / 4 * 4;
  const size_t image = stride * static_cast<size_t>(height);
  std::vector<uint8_t> bmp(54 + image, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  Put32(&bmp[2], static_cast<uint32_t>(54 + image));
  Put32(&bmp[14], 40);
  Put32(&bmp[18], static_cast<uint32_t>(width));
  Put32(&bmp[22], static_cast<uint32_t>(height));
  Put16(&bmp[26], 1);
  Put16(&bmp[28], static_cast<uint16_t>(bits));
  Put32(&bmp[34], static_cast<uint32_t>(image));
  for (int y = 0; y < height; ++y) {
    // Picture row y lands in stored row height - 1 - y, so the top row is stored last.
    uint8_t* row = &bmp[54 + static_cast<size_t>(height - 1 - y) * stride];
    for (int x = 0; x < width; ++x) {
      const uint32_t rgb = rgbAt(x, y);
      uint8_t* p = row + static_cast<size_t>(x) * bytesPerPixel;
      // Bytes go blue, green, red; at 32 bits the fourth byte stays 0.
      p[0] = static_cast<uint8_t>(rgb);
      p[1] = static_cast<uint8_t>(rgb >> 8);
      p[2] = static_cast<uint8_t>(rgb >> 16);
    }
  }
  return bmp;
}

void TestSection::Write(const std::vector<uint8_t>& image) {
  // 640 x 480 at 32 bits is 54 + 1,228,800 bytes and fits; bytes past the image keep what was
  // there before.
  if (image.size() > kSize) throw std::runtime_error("picture larger than the section");
  std::memcpy(view_, image.data(), image.size());
}

void TestSection::PublishSolid(int width, int height, uint32_t rgb, int bits) {
  Publish(
      width, height, [rgb](int, int) { return rgb; }, bits);
}

void TestSection::PublishBanks(int width, int height, uint32_t top, uint32_t bottom) {
  // Rows with y < height / 2 form the top: with height 240, rows 0 to 119.
  Publish(width, height, [=](int, int y) { return y < height / 2 ? top : bottom; });
}

void TestSection::Poke32(size_t offset, uint32_t value) { Put32(view_ + offset, value); }
void TestSection::Poke16(size_t offset, uint16_t value) { Put16(view_ + offset, value); }

}  // namespace sablewicktest
