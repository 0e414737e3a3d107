#include "appcontrols/diagram/editor/FileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <string>

#include "plat/codepage.h"

namespace SkyvaneLib {
namespace diagram {

namespace {

std::atomic<FileWriteFn> g_write{nullptr};

bool WriteAll(int fd, std::string_view bytes) {
  const FileWriteFn write_fn = g_write.load();
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = write_fn ? write_fn(fd, p, left) : write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The kernel's own bound on the links one path may go through.
constexpr int kMaxLinks = 40;

// The file a path names once its symbolic links are followed (a relative link text is read from the link's
// folder): a save through a link replaces that file and keeps the link. A name not there yet (a link to a file
// still to make included) is where the file will be made. False for a loop or a link that cannot be read.
bool FollowLinks(std::string& path) {
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISLNK(st.st_mode)) return true;
    std::string text(PATH_MAX, '\0');
    const ssize_t n = readlink(path.c_str(), text.data(), text.size());
    if (n <= 0 || static_cast<size_t>(n) >= text.size()) return false;
    text.resize(static_cast<size_t>(n));
    path = text[0] == '/' ? text : FolderOf(path) + "/" + text;
  }
  return false;
}

}  // namespace

void SetFileWriteForTest(FileWriteFn write) { g_write.store(write); }

bool ReplaceFileContents(const char* path, std::string_view bytes) {
  if (!path || !*path) return false;
  std::string target = plat::Cp1252ToUtf8(path);
  if (!FollowLinks(target)) return false;
  std::string temp = target + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  // The new file keeps the old one's permissions.
  struct stat old {};
  fchmod(fd, stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
  bool ok = WriteAll(fd, bytes) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }
  // The rename itself reaches the disk with the folder.
  const int dir = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

}  // namespace diagram
}  // namespace SkyvaneLib
