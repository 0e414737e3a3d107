// Whether a file that decides what is trusted (a settings file, a certificate it names) can only have been put
// there by the user or root.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "plat/codepage.h"
#include "plat/kernel.h"

namespace plat {

namespace {

bool OwnedByUserOrRoot(const struct stat& st) { return st.st_uid == geteuid() || st.st_uid == 0; }
bool OthersMayWrite(const struct stat& st) { return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// The folder of an absolute path: "/" for "/x".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// The path with every link and "." or ".." resolved; empty when some part of it is missing.
std::string Resolved(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

FileTrust Refuse(FileTrust why, const std::string& utf8Path, std::string& culprit) {
  culprit = Utf8ToCp1252(utf8Path);
  return why;
}

// A resolved folder and every one above it. One that others may write is refused unless it has the sticky bit
// (nobody removes or renames another's file there), and even then when it is to hold a file still missing.
FileTrust CheckFolders(std::string folder, bool holdsMissingFile, std::string& culprit) {
  for (bool nearest = true;; nearest = false) {
    struct stat st{};
    if (stat(folder.c_str(), &st) != 0) return Refuse(FileTrust::OthersMayWrite, folder, culprit);
    if (!OwnedByUserOrRoot(st)) return Refuse(FileTrust::OtherOwner, folder, culprit);
    if (OthersMayWrite(st) && (!(st.st_mode & S_ISVTX) || (nearest && holdsMissingFile)))
      return Refuse(FileTrust::OthersMayWrite, folder, culprit);
    if (folder == "/") return FileTrust::Trusted;
    folder = FolderOf(folder);
  }
}

}  // namespace

FileTrust CheckFileTrust(const char* cp1252Path, std::string& culprit) {
  culprit.clear();
  if (!cp1252Path || !*cp1252Path) return FileTrust::Trusted;
  std::string path = Cp1252ToUtf8(cp1252Path);
  if (path[0] != '/') {
    std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
    if (!cwd) return Refuse(FileTrust::OthersMayWrite, path, culprit);
    path = std::string(cwd.get()) + "/" + path;
  }
  // Whoever may replace a link on the way decides what the path names: each link is the user's or root's, in a
  // folder that passes.
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string part = path.substr(0, end);
    struct stat st{};
    if (lstat(part.c_str(), &st) != 0) break;
    if (S_ISLNK(st.st_mode)) {
      if (!OwnedByUserOrRoot(st)) return Refuse(FileTrust::OtherOwner, part, culprit);
      const std::string folder = Resolved(FolderOf(part));
      const FileTrust trust = CheckFolders(folder.empty() ? FolderOf(part) : folder, false, culprit);
      if (trust != FileTrust::Trusted) return trust;
    }
    if (end == std::string::npos) break;
  }
  const std::string real = Resolved(path);
  if (real.empty()) {
    // Missing: nobody else may be able to make it, in its folder or in the nearest one that exists.
    std::string folder = FolderOf(path), existing;
    while ((existing = Resolved(folder)).empty() && folder != "/") folder = FolderOf(folder);
    const FileTrust trust = CheckFolders(existing.empty() ? std::string("/") : existing, true, culprit);
    return trust == FileTrust::Trusted ? FileTrust::Missing : trust;
  }
  struct stat st{};
  if (stat(real.c_str(), &st) != 0) return Refuse(FileTrust::OthersMayWrite, real, culprit);
  if (!OwnedByUserOrRoot(st)) return Refuse(FileTrust::OtherOwner, real, culprit);
  if (OthersMayWrite(st)) return Refuse(FileTrust::OthersMayWrite, real, culprit);
  return real == "/" ? FileTrust::Trusted : CheckFolders(FolderOf(real), false, culprit);
}

}  // namespace plat
