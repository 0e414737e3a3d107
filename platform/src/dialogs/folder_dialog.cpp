// The shell's folder picker over the dialog program. The item it returns is a block of the COM task allocator
// holding the folder's CP1252 path.
#include <cstdlib>
#include <cstring>
#include <string>

#include "dialogs/dialog_text.h"
#include "plat/com.h"
#include "plat/commdlg.h"

namespace {

// The item is the block SHBrowseForFolderA fills, the path's CP1252 characters ended by a zero, so
// reading it back needs only a cast.
const char* PathOf(PCIDLIST_ABSOLUTE pidl) { return reinterpret_cast<const char*>(pidl); }

// Copies the whole path with its ending zero or nothing: when the path and its zero exceed cch (a
// 300-character path into 260) the output is emptied and FALSE returned, so a caller never gets a
// cut path.
BOOL CopyPath(PCIDLIST_ABSOLUTE pidl, LPSTR out, DWORD cch) {
  if (pidl == nullptr || out == nullptr || cch == 0) return FALSE;
  const size_t length = std::strlen(PathOf(pidl));
  if (length + 1 > cch) {
    out[0] = '\0';
    return FALSE;
  }
  std::memcpy(out, PathOf(pidl), length + 1);
  return TRUE;
}

}  // namespace

// The picker always starts in the process's current folder; only the title, owner and display-name
// buffer are taken from the record, and a cancel or any other non-zero exit gives nullptr.
PIDLIST_ABSOLUTE SHBrowseForFolderA(LPBROWSEINFOA bi) {
  if (bi == nullptr) return nullptr;
  std::string start = plat::dialogs::CurrentFolder();
  if (start.empty() || start.back() != '/') start += '/';
  const char* title = bi->lpszTitle != nullptr ? bi->lpszTitle : "";
  const plat::DialogAnswer answer = plat::RunDialogProgram(
      {"zenity", "--file-selection", "--directory", "--title=" + plat::dialogs::ToDialogText(title),
       "--filename=" + start},
      bi->hwndOwner);
  if (answer.exitCode != 0) return nullptr;
  const std::vector<std::string> lines = plat::dialogs::Lines(answer.output);
  std::string path;
  // Only a first line holding an absolute path that converts to CP1252 without loss is taken.
  if (lines.empty() || lines[0].empty() || lines[0][0] != '/' || !plat::dialogs::FromDialogText(lines[0], path))
    return nullptr;
  if (bi->pszDisplayName != nullptr) {
    // The display name is the path's last part, "/home/a/Docs" giving "Docs", while the root "/"
    // stays "/" because its size is 1; the copy is bounded by MAX_PATH.
    const std::string name = path.size() > 1 ? path.substr(path.rfind('/') + 1) : path;
    std::strncpy(bi->pszDisplayName, name.c_str(), MAX_PATH - 1);
    bi->pszDisplayName[MAX_PATH - 1] = '\0';
  }
  // The caller frees the returned item with CoTaskMemFree, as for the shell's own items.
  char* block = static_cast<char*>(CoTaskMemAlloc(path.size() + 1));
  if (block == nullptr) return nullptr;
  std::memcpy(block, path.c_str(), path.size() + 1);
  return reinterpret_cast<PIDLIST_ABSOLUTE>(block);
}

BOOL SHGetPathFromIDListA(PCIDLIST_ABSOLUTE pidl, LPSTR path) { return CopyPath(pidl, path, MAX_PATH); }

// The trailing flags argument is ignored; cchPath alone bounds the copy.
BOOL SHGetPathFromIDListEx(PCIDLIST_ABSOLUTE pidl, LPSTR path, DWORD cchPath, int) {
  return CopyPath(pidl, path, cchPath);
}
