// Listing a folder's files by extension (the Windows file search with a "*.ext" pattern).
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "plat/codepage.h"
#include "plat/kernel.h"

namespace plat {

std::vector<std::string> ListFiles(const std::string& cp1252Folder, const char* extension) {
  std::vector<std::string> names;
  if (cp1252Folder.empty() || !extension) return names;
  std::string folder = Cp1252ToUtf8(cp1252Folder);
  // The trailing slash lets each entry name be appended directly when calling stat.
  if (folder.back() != '/') folder += '/';
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const char* dot = std::strrchr(entry->d_name, '.');
    // Skipped are names with no dot, names whose only dot is the first character (such as ".png"),
    // and extensions that differ ignoring case.
    if (!dot || dot == entry->d_name || ::strcasecmp(dot + 1, extension) != 0) continue;
    struct stat info;
    // stat follows links, so a link to an ordinary file is listed while folders and devices are
    // not.
    if (::stat((folder + entry->d_name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    names.push_back(Utf8ToCp1252(entry->d_name));
  }
  // Names are sorted by CP1252 byte order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace plat
