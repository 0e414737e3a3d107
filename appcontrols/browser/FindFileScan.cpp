// The folder scan: the media files of a folder and its sub-folders, depth first, entries in name order. Linked
// folders are not followed (a link back up the tree would make the scan endless).
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "appcontrols/browser/FindFile.h"
#include "plat/codepage.h"

namespace SkyvaneLib {

namespace {

enum class EntryKind { Other, File, Folder };

struct Entry {
  std::string name;  // as the file system spells it (UTF-8)
  EntryKind kind;
};

EntryKind KindOf(const std::string& folder, const dirent* entry) {
  struct stat st;
  switch (entry->d_type) {
    case DT_DIR: return EntryKind::Folder;
    case DT_REG: return EntryKind::File;
    case DT_LNK:
      // A link to a file counts as the file; a link to a folder is not followed.
      return stat((folder + entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode) ? EntryKind::File
                                                                                       : EntryKind::Other;
    case DT_UNKNOWN:
      if (lstat((folder + entry->d_name).c_str(), &st) != 0) return EntryKind::Other;
      if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
      if (S_ISREG(st.st_mode)) return EntryKind::File;
      if (S_ISLNK(st.st_mode)) return stat((folder + entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)
                                          ? EntryKind::File
                                          : EntryKind::Other;
      return EntryKind::Other;
    default: return EntryKind::Other;
  }
}

// The folder's entries, "." and ".." left out, in name order without case.
std::vector<Entry> ListFolder(const std::string& folder) {
  std::vector<Entry> entries;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) return entries;
  while (const dirent* entry = readdir(dir.get())) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    const EntryKind kind = KindOf(folder, entry);
    if (kind != EntryKind::Other) entries.push_back({entry->d_name, kind});
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return strcasecmp(a.name.c_str(), b.name.c_str()) < 0; });
  return entries;
}

bool HasExtension(const std::string& name, const std::vector<const char*>& extensions) {
  const size_t dot = name.rfind('.');
  std::string extension = dot == std::string::npos ? name : name.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* wanted : extensions) {
    if (extension == wanted) return true;
  }
  return false;
}

}  // namespace

bool CFindFile::ProcessFindFile(EEnumTypeOnglet kind, bool recursive) {
  return Recurse(kind, m_sFolder, CStdString(), recursive);
}

bool CFindFile::Recurse(EEnumTypeOnglet kind, const CStdString& folder, const CStdString& pattern, bool recursive) {
  std::string path = folder.GetData();
  if (path.empty() || path.back() != '/') path += '/';
  if (!recursive) return true;
  const std::vector<const char*>& extensions = Extensions(kind);
  const std::string onDisk = plat::Cp1252ToUtf8(path);
  for (const Entry& entry : ListFolder(onDisk)) {
    // A name CP1252 cannot spell could not be opened again from the list: its files are told apart.
    const std::string name = plat::Utf8ToCp1252(entry.name);
    if (plat::Cp1252ToUtf8(name) != entry.name) {
      if (entry.kind == EntryKind::Folder) {
        LeaveOut(extensions, onDisk + entry.name + "/", path + name + "/");
      } else if (!extensions.empty() && HasExtension(name, extensions)) {
        m_aUnspelt.push_back(CStdString((path + name).c_str()));
      }
      continue;
    }
    if (entry.kind == EntryKind::Folder) {
      if (!Recurse(kind, CStdString((path + name).c_str()), pattern, recursive)) return false;
    } else if (!extensions.empty() && HasExtension(name, extensions)) {
      m_aFiles.push_back(new CStdString((path + name).c_str()));
    }
  }
  return true;
}

void CFindFile::LeaveOut(const std::vector<const char*>& extensions, const std::string& onDisk,
                         const std::string& shown) {
  for (const Entry& entry : ListFolder(onDisk)) {
    const std::string name = plat::Utf8ToCp1252(entry.name);
    if (entry.kind == EntryKind::Folder) {
      LeaveOut(extensions, onDisk + entry.name + "/", shown + name + "/");
    } else if (!extensions.empty() && HasExtension(name, extensions)) {
      m_aUnspelt.push_back(CStdString((shown + name).c_str()));
    }
  }
}

}  // namespace SkyvaneLib
