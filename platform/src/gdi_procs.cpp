// Built-in libraries: the drawing functions that Windows programs look up by name in "msimg32.dll" (and the
// layered-window call of "user32.dll"), and the text services' entry point of "msftedit.dll", so a caller's
// fallback for a missing function can be tested by nulling the lookup. Other names load a shared object by
// absolute path.
#include <dlfcn.h>
#include <strings.h>

#include <map>
#include <mutex>
#include <string>

#include "gdi_internal.h"
#include "plat/codepage.h"
#include "plat/gdi_testing.h"
#include "richedit/text_services.h"

// Owned by the window system; weak so the drawing layer links without it.
BOOL SetLayeredWindowAttributes(HWND, COLORREF, BYTE, DWORD) __attribute__((weak));

namespace {

struct Procs {
  std::mutex mutex;  // guards table and modules
  std::map<std::string, void*> table;
  std::map<uintptr_t, void*> modules;  // handle -> dlopen handle (null for built-in modules)
  uintptr_t next = 1;
};

Procs& P() {
  static Procs* p = new Procs;
  return *p;
}

void FillDefaults(std::map<std::string, void*>& t) {
  t.clear();
  t["AlphaBlend"] = reinterpret_cast<void*>(&AlphaBlend);
  t["GradientFill"] = reinterpret_cast<void*>(&GradientFill);
  t["TransparentBlt"] = reinterpret_cast<void*>(&TransparentBlt);
  t["SetLayeredWindowAttributes"] = reinterpret_cast<void*>(&SetLayeredWindowAttributes);
  t["CreateTextServices"] = reinterpret_cast<void*>(&CreateTextServices);
}

const char* const kBuiltin[] = {"msimg32.dll", "msimg32", "user32.dll", "user32", "gdi32.dll", "gdi32",
                                "msftedit.dll", "msftedit"};

// Module handles live in their own range, clear of the handle tables' kinds.
constexpr uintptr_t kModuleTag = uintptr_t{0x7E} << 24;

}  // namespace

namespace plat::testing {

void SetBuiltinProc(const char* name, void* proc) {
  if (!name) return;
  Procs& p = P();
  std::lock_guard<std::mutex> lock(p.mutex);
  if (p.table.empty()) FillDefaults(p.table);
  p.table[name] = proc;
}

void ResetBuiltinProcs() {
  Procs& p = P();
  std::lock_guard<std::mutex> lock(p.mutex);
  FillDefaults(p.table);
}

int LoadedModuleCount() {
  Procs& p = P();
  std::lock_guard<std::mutex> lock(p.mutex);
  return static_cast<int>(p.modules.size());
}

}  // namespace plat::testing

HMODULE LoadLibraryA(LPCSTR name) {
  if (!name || !*name) return nullptr;
  Procs& p = P();
  void* dl = nullptr;
  bool builtin = false;
  for (const char* b : kBuiltin)
    if (strcasecmp(name, b) == 0) builtin = true;
  if (!builtin) {
    // CP1252 like every name the system hands the layer; the file system's names are UTF-8.
    std::string path = plat::Cp1252ToUtf8(name);
    for (char& c : path)
      if (c == '\\') c = '/';
    // Only absolute paths: a bare name must not be searched for along a library path.
    if (path.empty() || path[0] != '/') return nullptr;
    dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) return nullptr;
  }
  std::lock_guard<std::mutex> lock(p.mutex);
  const uintptr_t h = kModuleTag | p.next++;
  p.modules[h] = dl;
  return reinterpret_cast<HMODULE>(h);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  if (!module || !name || IS_INTRESOURCE(name)) return nullptr;
  Procs& p = P();
  std::lock_guard<std::mutex> lock(p.mutex);
  auto it = p.modules.find(reinterpret_cast<uintptr_t>(module));
  if (it == p.modules.end()) return nullptr;
  if (it->second) return reinterpret_cast<FARPROC>(dlsym(it->second, name));
  if (p.table.empty()) FillDefaults(p.table);
  auto f = p.table.find(name);
  return f == p.table.end() ? nullptr : reinterpret_cast<FARPROC>(f->second);
}

BOOL FreeLibrary(HMODULE module) {
  Procs& p = P();
  void* dl = nullptr;
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    auto it = p.modules.find(reinterpret_cast<uintptr_t>(module));
    if (it == p.modules.end()) return FALSE;
    dl = it->second;
    p.modules.erase(it);
  }
  if (dl) dlclose(dl);
  return TRUE;
}
