// The in-memory resource table: the program registers its built-in skins, icons and menus; FindResource and
// LoadResource find them by module, type and name as Windows resources are found.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "user_internal.h"

namespace plat {
namespace {

struct Resource {
  HMODULE module;
  std::string type;  // "#<n>" for an integer id, else the upper-cased name
  std::string name;
  std::vector<uint8_t> data;
  uintptr_t handle = 0;  // one handle per resource, made by the first FindResource
};

std::mutex g_resMutex;  // guards g_resources
std::vector<std::shared_ptr<Resource>> g_resources;
HandleTable<Resource> g_resHandles(HandleKind::Resource);

std::string Key(LPCSTR id) {
  if (!id) return {};
  if (IS_INTRESOURCE(id)) return IntIdKey(reinterpret_cast<uintptr_t>(id));
  std::string s(id);
  // "#123" names the integer id 123, as Windows reads it.
  // Ids fit in 16 bits: a longer run of digits is a plain name, never an overflow.
  if (s.size() > 1 && s.size() <= 6 && s[0] == '#' && std::all_of(s.begin() + 1, s.end(), ::isdigit))
    return IntIdKey(std::stoul(s.substr(1)));
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

void AddResource(HMODULE module, LPCSTR type, LPCSTR name, const void* data, size_t size) {
  if (!type || !name) return;
  auto r = std::make_shared<Resource>();
  r->module = module;
  r->type = Key(type);
  r->name = Key(name);
  if (data && size) r->data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  std::lock_guard<std::mutex> lock(g_resMutex);
  for (auto& e : g_resources) {
    if (e->module == module && e->type == r->type && e->name == r->name) {
      e = r;  // handles given out for the old bytes go stale
      return;
    }
  }
  g_resources.push_back(r);
}

void RemoveAllResources() {
  std::lock_guard<std::mutex> lock(g_resMutex);
  g_resources.clear();
}

}  // namespace plat

using namespace plat;

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  if (!name || !type) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string t = Key(type), n = Key(name);
  std::shared_ptr<Resource> found;
  bool typeSeen = false;
  {
    std::lock_guard<std::mutex> lock(g_resMutex);
    // The module's own resources first, then the program's (registered without a module).
    for (int pass = 0; pass < 2 && !found; ++pass) {
      const HMODULE want = pass == 0 ? module : nullptr;
      if (pass == 1 && !module) break;
      for (auto& r : g_resources) {
        if (r->module != want || r->type != t) continue;
        typeSeen = true;
        if (r->name == n) {
          found = r;
          break;
        }
      }
    }
  }
  if (!found) {
    SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_resMutex);
  if (!found->handle) found->handle = g_resHandles.Add(found);
  return MakeHandle<HRSRC>(found->handle);
}

HGLOBAL LoadResource(HMODULE, HRSRC res) {
  if (!g_resHandles.Valid(HandleValue(res))) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HGLOBAL>(res);
}

DWORD SizeofResource(HMODULE, HRSRC res) {
  std::shared_ptr<Resource> r = g_resHandles.Get(HandleValue(res));
  return r ? static_cast<DWORD>(r->data.size()) : 0;
}

LPVOID LockResource(HGLOBAL data) {
  // The bytes stay valid while the resource is registered (the table keeps them) or the handle lives.
  Resource* r = g_resHandles.GetRaw(reinterpret_cast<uintptr_t>(data));
  if (!r) return nullptr;
  return r->data.empty() ? nullptr : r->data.data();
}

BOOL FreeResource(HGLOBAL) { return FALSE; }
