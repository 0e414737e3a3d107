// The browser's dialogs: the open, save and save-as file dialogs with the tab kind's filter, and the folder
// picker whose folder is then scanned.
#include <cstring>
#include <string>
#include <vector>

#include "appcontrols/browser/FindFile.h"
#include "plat/codepage.h"
#include "plat/com.h"
#include "plat/commdlg.h"
#include "plat/user.h"

namespace SkyvaneLib {

namespace {

// Room for many chosen files: the list takes paths of any length.
constexpr size_t kChoiceBuffer = 65536;
constexpr DWORD kFolderBuffer = 4096;

// "Image Files (*.gif;*.jpeg;...)\0*.gif;*.jpeg;...\0\0"; empty for kinds without a table.
std::string FilterOf(EEnumTypeOnglet kind) {
  const char* label = nullptr;
  switch (kind) {
    case FILE_IMAGE: label = "Image Files"; break;
    case FILE_VIDEO: label = "Video Files"; break;
    case FILE_AUDIO: label = "Audio Files"; break;
    case AUTOMATE: label = "Automate Files"; break;
    default: return std::string();
  }
  std::string patterns;
  for (const char* extension : CFindFile::Extensions(kind)) patterns += std::string("*.") + extension + ";";
  if (!patterns.empty()) patterns.pop_back();
  std::string filter = std::string(label) + " (" + patterns + ")|" + patterns;
  for (char& c : filter) {
    if (c == '|') c = '\0';
  }
  filter += '\0';
  filter += '\0';
  return filter;
}

bool ManyFiles(EEnumTypeOnglet kind) { return kind == FILE_IMAGE || kind == FILE_VIDEO || kind == FILE_AUDIO; }

// Each chosen file joined to the folder part; the folder part is returned.
CStdString TakeChoice(const OPENFILENAMEA& ofn, std::vector<CStdString*>& files) {
  const std::string folder(ofn.lpstrFile, std::strlen(ofn.lpstrFile) < ofn.nFileOffset
                                              ? std::strlen(ofn.lpstrFile)
                                              : ofn.nFileOffset);
  const bool slash = !folder.empty() && folder.back() == '/';
  // Only a multiple choice lists several names; otherwise what follows the one name is not the dialog's.
  const bool many = (ofn.Flags & OFN_ALLOWMULTISELECT) != 0;
  for (const char* name = ofn.lpstrFile + ofn.nFileOffset; *name != '\0'; name += std::strlen(name) + 1) {
    const std::string path = (slash ? folder : folder + "/") + name;
    files.push_back(new CStdString(path.c_str()));
    if (!many) break;
  }
  return CStdString(folder.c_str());
}

}  // namespace

CStdString CFindFile::OpenBroswer(HWND owner, EEnumTypeSearch search, EEnumTypeOnglet kind, char* defaultFileName) {
  if (search == SEARCH_FOLDER) {
    const CStdString folder = FolderDialog(owner);
    if (folder.IsEmpty()) return CStdString();
    m_sFolder = folder;
    ProcessFindFile(kind, true);
    return folder;
  }
  return FileDialog(owner, search, kind, defaultFileName);
}

CStdString CFindFile::FileDialog(HWND owner, EEnumTypeSearch search, EEnumTypeOnglet kind, char* defaultFileName) {
  const bool open = search == SEARCH_OPEN_FILES;
  const std::string filter = open || kind == AUTOMATE ? FilterOf(kind) : std::string();
  std::vector<char> file(kChoiceBuffer, '\0');
  if (search == SEARCH_SAVE_AS && defaultFileName != nullptr) std::strncpy(file.data(), defaultFileName, MAX_PATH - 1);
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = ::IsWindow(owner) ? owner : nullptr;
  ofn.lpstrFilter = filter.empty() ? nullptr : filter.data();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrDefExt = "";
  ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_NONETWORKBUTTON | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  BOOL chosen = FALSE;
  if (open) {
    ofn.lpstrTitle = "Selectionner le(s) fichier(s)";
    ofn.Flags |= OFN_HIDEREADONLY | (ManyFiles(kind) ? OFN_ALLOWMULTISELECT : 0);
    chosen = ::GetOpenFileNameA(&ofn);
    // Chosen all the same: the caller tells the user which were left out.
    for (const std::string& refused : plat::RefusedDialogPaths())
      m_aUnspelt.push_back(CStdString(plat::Utf8ToCp1252(refused).c_str()));
  } else if (search == SEARCH_SAVE || search == SEARCH_SAVE_AS) {
    ofn.lpstrTitle = search == SEARCH_SAVE ? "Enregistrer le fichier" : "Enregistrer le fichier sous";
    ofn.Flags |= OFN_OVERWRITEPROMPT;
    chosen = ::GetSaveFileNameA(&ofn);
  }
  if (!chosen) return CStdString();
  if (search == SEARCH_SAVE_AS && defaultFileName != nullptr) {
    std::strncpy(defaultFileName, file.data(), MAX_PATH - 1);
    defaultFileName[MAX_PATH - 1] = '\0';
  }
  return TakeChoice(ofn, m_aFiles);
}

CStdString CFindFile::FolderDialog(HWND owner) {
  ::CoInitialize(nullptr);
  char name[MAX_PATH] = {0};
  BROWSEINFOA bi{};
  bi.hwndOwner = ::IsWindow(owner) ? owner : nullptr;
  bi.pszDisplayName = name;
  bi.lpszTitle = "Sélectioner un répertoire ...";
  bi.ulFlags = BIF_NEWDIALOGSTYLE;
  CStdString folder;
  if (PIDLIST_ABSOLUTE pidl = ::SHBrowseForFolderA(&bi)) {
    std::vector<char> path(kFolderBuffer, '\0');
    if (::SHGetPathFromIDListEx(pidl, path.data(), kFolderBuffer, 0)) folder = path.data();
    ::CoTaskMemFree(pidl);
  }
  ::CoUninitialize();
  return folder;
}

}  // namespace SkyvaneLib
