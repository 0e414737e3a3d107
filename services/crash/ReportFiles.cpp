// The report folder's small helpers: paths, whole-file reads and the folder chooser.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plat/com.h"
#include "plat/commdlg.h"
#include "plat/kernel.h"
#include "services/crash/CrashHandler.h"

char* GetReportPath(const char* name) {
  const std::string path = std::string(GetReportFolder()) + (name ? name : "");
  return strdup(path.c_str());
}

char* ReadWholeFile(const char* path) {
  std::vector<uint8_t> bytes;
  if (plat::ReadWholeFile(path, SIZE_MAX, bytes) != plat::FileRead::Ok || bytes.empty()) return nullptr;
  // The text is the file's first size - 1 bytes: the last byte makes room for the terminator.
  char* text = static_cast<char*>(malloc(bytes.size()));
  if (!text) return nullptr;
  std::memcpy(text, bytes.data(), bytes.size() - 1);
  text[bytes.size() - 1] = '\0';
  return text;
}

char* ReadReportFile(const char* name) {
  char* path = GetReportPath(name);
  char* text = ReadWholeFile(path);
  free(path);
  return text;
}

// The platform's folder dialog, tied to the window: the window takes no input and goes on painting meanwhile.
char* ChooseFolder(HWND owner) {
  BROWSEINFOA info{};
  info.hwndOwner = owner;
  info.lpszTitle = "Sélectioner un répertoire ...";
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_USENEWUI;
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderA(&info);
  if (!chosen) return nullptr;
  char* folder = strdup(reinterpret_cast<const char*>(chosen));
  CoTaskMemFree(chosen);
  return folder;
}
