/*
 * Creates a uniquely named private folder with mkdtemp, either under /dev/shm or under the system
 * temporary folder, and deletes the whole tree when the object is destroyed. File builds paths
 * inside it. Write and Read go through the free functions WriteFile and ReadFile, which move whole
 * files as raw bytes.
 */
#include "support/TempDir.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace {
// Memory is honoured only when /dev/shm is a directory this process can write to. Every other
// case, including Disk, uses temp_directory_path, which throws if there is no temporary folder.
std::filesystem::path Base(TempDir::Where where) {
  std::error_code ec;
  if (where == TempDir::Where::Memory && std::filesystem::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0)
    return "/dev/shm";
  return std::filesystem::temp_directory_path();
}
}  // namespace

TempDir::TempDir(std::string_view prefix, Where where) {
  // mkdtemp replaces the six X characters in place, so the buffer holds the final name afterwards;
  // for example, prefix "skin" gives something like ".../skin-Ab12Cd".
  std::string pattern = (Base(where) / (std::string(prefix) + "-XXXXXX")).string();
  // Never fall back to a shared folder: the destructor removes whatever path_ names.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a folder from " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing, even when the tree is already
  // gone.
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::File(std::string_view rel) const { return path_ + "/" + std::string(rel); }

std::string TempDir::Write(std::string_view rel, std::string_view bytes, int mode) const {
  const std::string full = File(rel);
  std::error_code ec;
  // Parent folders are made first, so Write("a/b/c.txt", ...) works in an empty folder. If this
  // step fails, the failure surfaces as the WriteFile error below.
  std::filesystem::create_directories(std::filesystem::path(full).parent_path(), ec);
  if (!WriteFile(full, bytes)) throw std::runtime_error("cannot write " + full);
  ::chmod(full.c_str(), static_cast<mode_t>(mode));
  return full;
}

std::string TempDir::Write(std::string_view rel, const std::vector<unsigned char>& bytes, int mode) const {
  return Write(rel, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), mode);
}

std::string TempDir::MakeDir(std::string_view rel) const {
  const std::string full = File(rel);
  // Unlike Write, this throws filesystem_error when the folders cannot be made.
  std::filesystem::create_directories(full);
  return full;
}

std::string TempDir::Read(std::string_view rel) const { return ReadFile(File(rel)); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

bool WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace testsupport
