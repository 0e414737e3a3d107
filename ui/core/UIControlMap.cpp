/*
 * Writes a text map of where each visible named control of a window sits, but only when
 * TESSALY_CONTROL_MAP names a folder. WriteControlMap walks the root's tree with UIFIND_VISIBLE
 * and hands CollectNamed a std::string through the callback's data pointer. CollectNamed appends
 * one line for each control that has a name. The finished text goes to a .part file, which is then
 * renamed over <folder>/<window class>.map.
 */
#include "ui/core/UIControlMap.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/core/UIControl.h"
#include "ui/core/UIManager.h"

namespace SkyvaneLib {

namespace {

CControlUI* CALLBACK CollectNamed(CControlUI* control, LPVOID data) {
  const CStdString name = control->GetName();
  // A control with an empty name adds nothing, so unnamed layout containers stay out of the map.
  if (!name.IsEmpty()) {
    const RECT rc = control->GetPos();
    char line[512];
    std::snprintf(line, sizeof line, "%s %ld %ld %ld %ld\n", name.GetData(), static_cast<long>(rc.left),
                  static_cast<long>(rc.top), static_cast<long>(rc.right), static_cast<long>(rc.bottom));
    static_cast<std::string*>(data)->append(line);
  }
  return nullptr;  // visit them all
}

}  // namespace

void WriteControlMap(CPaintManagerUI& manager) {
  const char* folder = std::getenv("TESSALY_CONTROL_MAP");
  if (folder == nullptr || *folder == '\0' || manager.GetRoot() == nullptr) return;
  char windowClass[256] = {};
  // The window class names the file, so a window whose class cannot be read gets no map.
  if (::GetClassNameA(manager.GetPaintWindow(), windowClass, sizeof windowClass) <= 0) return;
  std::string text;
  manager.GetRoot()->FindControl(CollectNamed, &text, UIFIND_VISIBLE);
  // A reader never sees half a map: written beside, then renamed over the old one.
  const std::string path = std::string(folder) + "/" + windowClass + ".map";
  const std::string part = path + ".part";
  FILE* out = std::fopen(part.c_str(), "wb");
  if (out == nullptr) return;
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // The rename runs only when every byte was written and the close succeeded; otherwise the
  // previous map is left untouched.
  if (std::fclose(out) == 0 && written) std::rename(part.c_str(), path.c_str());
}

}  // namespace SkyvaneLib
