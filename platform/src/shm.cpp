// Shared-memory sections over POSIX shared memory: created owner-only and exclusively, reused only when they
// belong to this user, mapped only within their size (a view past the end would fault on first touch), never
// unlinked here.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "handles.h"
#include "plat/codepage.h"
#include "plat/kernel.h"
#include "plat/shm_testing.h"

namespace plat {
DWORD ErrnoToError(int err);  // kernel_system.cpp
}

namespace {

using plat::HandleKind;
using plat::HandleTable;

constexpr DWORD kErrorInvalidName = 123;
constexpr DWORD kErrorInvalidParameter = 87;
constexpr DWORD kErrorInvalidAddress = 487;

struct Section {
  int fd = -1;
  bool writable = false;
  ~Section() {
    if (fd >= 0) close(fd);
  }
};

HandleTable<Section>& g_sections = *new HandleTable<Section>(HandleKind::FileMapping);

std::mutex& g_mutex = *new std::mutex;  // guards g_views and g_suffix
std::map<const void*, size_t>& g_views = *new std::map<const void*, size_t>;  // base -> length
std::string& g_suffix = *new std::string;

// "/<name><suffix>" in UTF-8, or empty for a name POSIX cannot take.
std::string PosixName(LPCSTR name) {
  if (!name || !*name) return {};
  std::string n = plat::Cp1252ToUtf8(name);
  if (n.find('/') != std::string::npos || n.size() > 200) return {};
  std::lock_guard<std::mutex> lock(g_mutex);
  return "/" + n + g_suffix;
}

bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

// Another user's section is never used, whatever its mode.
bool OwnedByUs(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return Fail(plat::ErrnoToError(errno));
  if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) return Fail(ERROR_ACCESS_DENIED);
  return true;
}

HANDLE Add(int fd, bool writable) {
  auto section = std::make_shared<Section>();
  section->fd = fd;
  section->writable = writable;
  return plat::MakeHandle<HANDLE>(g_sections.Add(std::move(section)));
}

}  // namespace

namespace plat {

bool CloseFileMapping(uintptr_t handle) { return g_sections.Remove(handle) != nullptr; }

namespace testing {

void SetSectionNameSuffix(const char* suffix) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_suffix = suffix ? suffix : "";
}

std::string SectionPosixName(const char* name) { return PosixName(name); }

}  // namespace testing
}  // namespace plat

HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                          LPCSTR name) {
  const uint64_t size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
  if (file != INVALID_HANDLE_VALUE || size == 0 || (protect != PAGE_READWRITE && protect != PAGE_READONLY)) {
    SetLastError(kErrorInvalidParameter);
    return nullptr;
  }
  const std::string posix = PosixName(name);
  if (posix.empty()) {
    SetLastError(kErrorInvalidName);
    return nullptr;
  }
  int fd = shm_open(posix.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
      const int err = errno;
      close(fd);
      shm_unlink(posix.c_str());  // ours, just made, and unusable
      SetLastError(plat::ErrnoToError(err));
      return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return Add(fd, true);
  }
  if (errno != EEXIST) {
    SetLastError(plat::ErrnoToError(errno));
    return nullptr;
  }
  // The name exists: it is the same section only when it is ours and as large as asked for.
  fd = shm_open(posix.c_str(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) {
    SetLastError(plat::ErrnoToError(errno));
    return nullptr;
  }
  // The section the program writes stays its user's alone: one found open to others (left by an older run, or
  // changed since) is made owner-only again before it is used. Their views made before stay theirs.
  struct stat st;
  if (!OwnedByUs(fd) || fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) != size || !plat::KeepPrivate(fd)) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  HANDLE h = Add(fd, true);
  SetLastError(ERROR_ALREADY_EXISTS);
  return h;
}

HANDLE OpenFileMappingA(DWORD access, BOOL, LPCSTR name) {
  const std::string posix = PosixName(name);
  if (posix.empty()) {
    SetLastError(kErrorInvalidName);
    return nullptr;
  }
  const bool writable = (access & FILE_MAP_WRITE) != 0;
  const int fd = shm_open(posix.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC, 0);
  if (fd < 0) {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : plat::ErrnoToError(errno));
    return nullptr;
  }
  if (!OwnedByUs(fd)) {
    close(fd);
    return nullptr;
  }
  if (writable && !plat::KeepPrivate(fd)) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return Add(fd, writable);
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
  std::shared_ptr<Section> section = g_sections.Get(plat::HandleValue(mapping));
  if (!section) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const bool write = (access & FILE_MAP_WRITE) != 0;
  if (write && !section->writable) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
  struct stat st;
  if (fstat(section->fd, &st) != 0) {
    SetLastError(plat::ErrnoToError(errno));
    return nullptr;
  }
  const uint64_t total = static_cast<uint64_t>(st.st_size);
  if (bytes == 0) bytes = total > offset ? total - offset : 0;
  if (bytes == 0 || offset > total || bytes > total - offset || offset % sysconf(_SC_PAGESIZE) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  void* base = mmap(nullptr, bytes, write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, section->fd,
                    static_cast<off_t>(offset));
  if (base == MAP_FAILED) {
    SetLastError(plat::ErrnoToError(errno));
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  g_views[base] = bytes;
  return base;
}

BOOL UnmapViewOfFile(LPCVOID base) {
  size_t length = 0;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_views.find(base);
    if (it == g_views.end()) {
      SetLastError(kErrorInvalidAddress);
      return FALSE;
    }
    length = it->second;
    g_views.erase(it);
  }
  munmap(const_cast<void*>(base), length);
  return TRUE;
}
