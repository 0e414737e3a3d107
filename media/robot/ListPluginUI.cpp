/*
 * Finds robot plug-in libraries in a folder and keeps them in a static list with a current index.
 * InitClass resets that index and runs RechercheFichiers, which builds each file's path and passes
 * it to ValideFichier. A file is listed only when no other user can write it, it loads, it exports
 * the three discovery functions and it answers the expected magic number. FreeClass deletes every
 * listed CPluginUI. GetInstanceHandle reads the current entry's handle, which stays null until
 * that entry's own LoadPlugin has run.
 */
#include "media/robot/ListPluginUI.h"

#include <sys/stat.h>

#include "plat/codepage.h"
#include "plat/gdi.h"
#include "plat/kernel.h"

namespace SkyvaneLib {

CStdPtrArray CListPluginUI::s_ListPlugin;
// -1 means no current plug-in; GetInstanceHandle checks for it before indexing the list.
int CListPluginUI::s_iPluginCourant = -1;

namespace {

template <typename Fn>
Fn Find(HMODULE module, const char* name) {
  // The cast through void* turns the untyped export address into the typed function pointer; the
  // result is null when the library lacks the name.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// Code any local user could have replaced is not run in the studio.
bool WritableByOthers(const CStdString& path) {
  struct stat info;
  // A path that stat cannot read counts as writable, so the file is skipped as well.
  return ::stat(plat::Cp1252ToUtf8(path.GetData()).c_str(), &info) != 0 || (info.st_mode & S_IWOTH) != 0;
}

}  // namespace

void CListPluginUI::InitClass(const CStdString& folder, const CStdString& extension) {
  s_iPluginCourant = -1;
  RechercheFichiers(folder, extension);
}

bool CListPluginUI::RechercheFichiers(const CStdString& folder, const CStdString& extension) {
  const std::vector<std::string> names = plat::ListFiles(folder.GetData(), extension.GetData());
  if (names.empty()) return false;
  CStdString base = folder;
  // Adds the separator only when it is missing: "plugin" and "x.so" give "plugin/x.so", and an
  // empty folder gives "/x.so".
  if (base.IsEmpty() || base.GetAt(base.GetLength() - 1) != '/') base += "/";
  // Each file's own verdict is dropped: true here only means files were found, not that any was
  // listed.
  for (const std::string& name : names) ValideFichier(base + name.c_str());
  return true;
}

bool CListPluginUI::ValideFichier(const CStdString& path) {
  if (WritableByOthers(path)) return false;
  HMODULE module = ::LoadLibraryA(path.GetData());
  if (!module) return false;
  auto magic = Find<RobotGetMagicNumberFn>(module, "GetMagicNumber");
  auto name = Find<RobotGetPluginNameFn>(module, "GetPluginName");
  auto configuration = Find<RobotGetConfRobotFn>(module, "GetConfRobot");
  // Short-circuit order: the magic function is called only when exported, and the name and
  // configuration exports are checked only after it matched.
  if (!magic || magic() != magic_number || !name || !configuration) {
    ::FreeLibrary(module);
    return false;
  }
  const char* text = name();
  const StructConfigRobot* record = configuration();
  // The discovery's reference is never released: the listed configurations and entry points stay usable.
  auto* plugin = new CPluginUI(CStdString(text ? text : ""), path, record && record->available, 0);
  if (!s_ListPlugin.Add(plugin)) {
    delete plugin;
    return false;
  }
  return true;
}

void CListPluginUI::FreeClass() {
  for (int i = s_ListPlugin.GetSize() - 1; i >= 0; --i) {
    delete static_cast<CPluginUI*>(s_ListPlugin.GetAt(i));
    s_ListPlugin.Remove(i);
  }
}

int CListPluginUI::GetPluginCount() { return s_ListPlugin.GetSize(); }

CPluginUI* CListPluginUI::GetPluginAt(int i) { return static_cast<CPluginUI*>(s_ListPlugin.GetAt(i)); }

void CListPluginUI::SetPluginCourant(int i) { s_iPluginCourant = i; }

int CListPluginUI::GetPluginCourant() { return s_iPluginCourant; }

HMODULE CListPluginUI::GetInstanceHandle() {
  CPluginUI* plugin = s_iPluginCourant == -1 ? nullptr : GetPluginAt(s_iPluginCourant);
  return plugin ? plugin->GetHandle() : nullptr;
}

}  // namespace SkyvaneLib
