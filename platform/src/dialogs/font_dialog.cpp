// ChooseFontA through the dialog the program installs, and the families fontconfig knows.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "plat/codepage.h"
#include "plat/commdlg.h"

namespace {

std::mutex g_chooserMutex;  // guards g_chooser
std::function<bool(CHOOSEFONTA&)> g_chooser;

// The deleters let each fontconfig object be destroyed on every early return of FontFamilies.
struct PatternFree {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct ObjectSetFree {
  void operator()(FcObjectSet* o) const { FcObjectSetDestroy(o); }
};
struct FontSetFree {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};

}  // namespace

// FALSE without an installed chooser or when it declines; the record must be at least
// CHOOSEFONTA's size and point to a LOGFONT.
BOOL ChooseFontA(LPCHOOSEFONTA cf) {
  if (!cf || cf->lStructSize < sizeof(CHOOSEFONTA) || !cf->lpLogFont) return FALSE;
  std::function<bool(CHOOSEFONTA&)> chooser;
  {
    std::lock_guard<std::mutex> lock(g_chooserMutex);
    // The chooser is copied under the lock and called outside it, so a chooser that shows a dialog
    // or calls SetFontChooser does not hold the mutex.
    chooser = g_chooser;
  }
  return chooser && chooser(*cf) ? TRUE : FALSE;
}

namespace plat {

void SetFontChooser(std::function<bool(CHOOSEFONTA&)> chooser) {
  std::lock_guard<std::mutex> lock(g_chooserMutex);
  g_chooser = std::move(chooser);
}

std::vector<std::string> FontFamilies() {
  std::vector<std::string> names;
  // A failed FcInit gives an empty list.
  if (!FcInit()) return names;
  std::unique_ptr<FcPattern, PatternFree> pattern(FcPatternCreate());
  std::unique_ptr<FcObjectSet, ObjectSetFree> objects(FcObjectSetBuild(FC_FAMILY, nullptr));
  if (!pattern || !objects) return names;
  std::unique_ptr<FcFontSet, FontSetFree> fonts(FcFontList(nullptr, pattern.get(), objects.get()));
  if (!fonts) return names;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcChar8* family = nullptr;
    // Only each font's first family name (index 0) is read.
    if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch || !family) continue;
    const std::string utf8(reinterpret_cast<const char*>(family));
    const std::string cp = Utf8ToCp1252(utf8);
    // A face name holds at most 31 characters (LOGFONT), and must come back as it was.
    if (cp.empty() || cp.size() >= LF_FACESIZE || Cp1252ToUtf8(cp) != utf8) continue;
    names.push_back(cp);
  }
  // Every face of a family reports the family, so sorting then unique leaves each name once.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace plat
