#include "support/PrivateSections.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "media/preview/PreviewUI.h"
#include "plat/shm_testing.h"

namespace testsupport {

namespace {
std::atomic<int> g_sections{0};
}

PrivateSections::PrivateSections() {
  const std::string suffix = "_pt" + std::to_string(getpid()) + "_" + std::to_string(g_sections++);
  plat::testing::SetSectionNameSuffix(suffix.c_str());
}

PrivateSections::~PrivateSections() {
  shm_unlink(PosixName(SkyvaneLib::CPreviewUI::kSectionWebcam).c_str());
  shm_unlink(PosixName(SkyvaneLib::CPreviewUI::kSectionRtsp).c_str());
  plat::testing::SetSectionNameSuffix(nullptr);
}

std::string PrivateSections::PosixName(const char* name) { return plat::testing::SectionPosixName(name); }

std::vector<unsigned char> PrivateSections::Read(const char* name) {
  std::vector<unsigned char> bytes;
  const int fd = shm_open(PosixName(name).c_str(), O_RDONLY, 0);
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

}  // namespace testsupport
