// Menu handles: items appended by calls or read from an RT_MENU resource, the default item, and the queries the
// system makes of them.
#include <cstring>

#include "handles.h"
#include "menu/menu_internal.h"
#include "plat/codepage.h"
#include "plat/kernel.h"
#include "plat/user.h"

namespace plat::menu {
namespace {

// Maps handle values to shared Menu objects. Get and Remove hand back a shared_ptr, so a Menu a
// caller is still using stays alive after its handle is removed.
HandleTable<Menu> g_menus(HandleKind::Menu);

// kMaxDepth bounds the recursion through nested popups in a resource template. kMaxItems caps the
// items of one menu level, both when reading a template and in AppendMenuA.
constexpr int kMaxDepth = 8;
constexpr size_t kMaxItems = 1024;

// Sets ERROR_INVALID_MENU_HANDLE on a miss. Snapshot, GetSubMenu and GetMenuItemID look the table
// up directly, so they leave the last error as it was.
std::shared_ptr<Menu> Get(HMENU menu) {
  std::shared_ptr<Menu> m = g_menus.Get(HandleValue(menu));
  if (!m) SetLastError(ERROR_INVALID_MENU_HANDLE);
  return m;
}

// The item an MF_BYCOMMAND or MF_BYPOSITION argument names; null when none.
Item* FindItem(Menu& m, UINT item, UINT flags) {
  // By position this is a plain index; for example, position 3 of a three-item menu gives null. By
  // command it finds the first item that is neither a popup nor a separator with that id, so a
  // popup whose sub-menu handle happens to equal the command is never matched.
  if (flags & MF_BYPOSITION) return item < m.items.size() ? &m.items[item] : nullptr;
  for (Item& it : m.items)
    if (!it.IsPopup() && !it.IsSeparator() && it.id == item) return &it;
  return nullptr;
}

// CreateMenu and CreatePopupMenu both come here, so a menu bar and a popup menu are the same kind
// of object.
HMENU NewMenu() { return MakeHandle<HMENU>(g_menus.Add(std::make_shared<Menu>())); }

// Reads the template's items of one level at `at`; the position after them, or 0 when the bytes end early.
size_t ReadLevel(const uint8_t* data, size_t size, size_t at, HMENU into, int depth) {
  // The top level is depth 0, so sub-levels may go 8 deep. A 0 return propagates up and makes
  // LoadMenuA fail as a whole.
  if (depth > kMaxDepth) return 0;
  // Reads a little-endian 16-bit value. For example, bytes 0x10 0x00 give 16. When fewer than two
  // bytes remain it fails without moving pos.
  auto word = [&](size_t& pos, WORD& out) {
    if (pos + 2 > size) return false;
    out = static_cast<WORD>(data[pos] | (data[pos + 1] << 8));
    pos += 2;
    return true;
  };
  // Each item is a flags word, then an id word only when it is not a popup, then zero-terminated
  // UTF-16 text. A level with more than kMaxItems items and no MF_END fails.
  for (size_t count = 0; count < kMaxItems; ++count) {
    WORD flags = 0, id = 0;
    if (!word(at, flags)) return 0;
    if (!(flags & MF_POPUP) && !word(at, id)) return 0;
    std::u16string text;
    for (WORD c = 0;;) {
      if (!word(at, c)) return 0;
      if (!c) break;
      text += static_cast<char16_t>(c);
    }
    const std::string cp = plat::Utf16ToCp1252(text);
    // MF_END only shapes the template, so it is not kept among the item's flags.
    const UINT itemFlags = flags & ~MF_END;
    if (flags & MF_POPUP) {
      // The sub-menu's items follow the popup's text directly, and the position ReadLevel returns
      // is where this level resumes. On failure only the sub-menu is destroyed here; LoadMenuA
      // destroys the top menu, which takes any sub-menus already appended.
      HMENU sub = NewMenu();
      at = ReadLevel(data, size, at, sub, depth + 1);
      if (!at) {
        DestroyMenu(sub);
        return 0;
      }
      AppendMenuA(into, itemFlags, reinterpret_cast<UINT_PTR>(sub), cp.c_str());
    } else if (id == 0 && text.empty()) {
      AppendMenuA(into, MF_SEPARATOR | itemFlags, 0, nullptr);
    } else {
      AppendMenuA(into, itemFlags, id, cp.c_str());
    }
    // The item carrying MF_END closes this level. `at` is then just past it, including past any
    // sub-level it opened.
    if (flags & MF_END) return at;
  }
  return 0;
}

}  // namespace

// A copy, so the popup window can keep working from it even if the menu is changed or destroyed
// while it is shown.
bool Snapshot(HMENU menu, std::vector<Item>& items) {
  std::shared_ptr<Menu> m = g_menus.Get(HandleValue(menu));
  if (!m) return false;
  items = m->items;
  return true;
}

}  // namespace plat::menu

using namespace plat;
using namespace plat::menu;

HMENU CreatePopupMenu() { return NewMenu(); }
HMENU CreateMenu() { return NewMenu(); }

// The menu leaves the table before its sub-menus are destroyed. A menu listed among its own
// sub-menus is therefore not found again, and the recursion ends instead of looping.
BOOL DestroyMenu(HMENU menu) {
  std::shared_ptr<Menu> m = g_menus.Remove(HandleValue(menu));
  if (!m) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  for (const Item& it : m->items)
    if (it.IsPopup()) DestroyMenu(reinterpret_cast<HMENU>(it.id));
  return TRUE;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrSubMenu, LPCSTR text) {
  std::shared_ptr<Menu> m = Get(menu);
  if (!m) return FALSE;
  // When kMaxItems is reached the append fails.
  if (m->items.size() >= kMaxItems) return FALSE;
  // A popup item needs a live sub-menu handle, because DestroyMenu, GetSubMenu and GetMenuState
  // treat its id as one.
  if ((flags & MF_POPUP) && !g_menus.Valid(idOrSubMenu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  Item it;
  // Only these six flags are stored. MF_BYPOSITION and MF_END, for example, are dropped.
  it.flags = flags & (MF_POPUP | MF_SEPARATOR | MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT);
  it.id = idOrSubMenu;
  if (text && !(flags & MF_SEPARATOR)) it.text = text;
  m->items.push_back(it);
  return TRUE;
}

HMENU LoadMenuA(HINSTANCE instance, LPCSTR name) {
  HRSRC res = FindResourceA(reinterpret_cast<HMODULE>(instance), name, RT_MENU);
  if (!res) return nullptr;
  const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(reinterpret_cast<HMODULE>(instance), res)));
  const size_t size = SizeofResource(reinterpret_cast<HMODULE>(instance), res);
  // The header: version 0 and no extra header bytes.
  if (!data || size < 4 || data[0] || data[1]) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  // The first item starts after the 4-byte header plus the extra-byte count in bytes 2 and 3. For
  // example, 00 00 02 00 starts the items at 6. A count that runs past the data makes the first
  // read fail.
  const size_t headerExtra = static_cast<size_t>(data[2] | (data[3] << 8));
  HMENU menu = NewMenu();
  // Any successful position is at least 4, so 0 means failure without ambiguity.
  if (!ReadLevel(data, size, 4 + headerExtra, menu, 0)) {
    DestroyMenu(menu);
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return menu;
}

HMENU GetSubMenu(HMENU menu, int pos) {
  std::shared_ptr<Menu> m = g_menus.Get(HandleValue(menu));
  if (!m || pos < 0 || static_cast<size_t>(pos) >= m->items.size() || !m->items[pos].IsPopup()) return nullptr;
  return reinterpret_cast<HMENU>(m->items[pos].id);
}

// -1 for a handle that is no menu.
int GetMenuItemCount(HMENU menu) {
  std::shared_ptr<Menu> m = Get(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

// -1 for a popup or an out-of-range position; 0 for a separator.
UINT GetMenuItemID(HMENU menu, int pos) {
  std::shared_ptr<Menu> m = g_menus.Get(HandleValue(menu));
  if (!m || pos < 0 || static_cast<size_t>(pos) >= m->items.size() || m->items[pos].IsPopup())
    return static_cast<UINT>(-1);
  return m->items[pos].IsSeparator() ? 0 : static_cast<UINT>(m->items[pos].id);
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR out, int max, UINT flags) {
  std::shared_ptr<Menu> m = Get(menu);
  Item* it = m ? FindItem(*m, item, flags) : nullptr;
  if (!it) return 0;
  // Without a buffer it returns the byte length, not counting the terminator. Otherwise it copies
  // at most max - 1 bytes and terminates. For example, "Open" with max 3 gives "Op" and returns 2.
  if (!out || max <= 0) return static_cast<int>(it->text.size());
  const size_t n = std::min(it->text.size(), static_cast<size_t>(max - 1));
  std::memcpy(out, it->text.data(), n);
  out[n] = 0;
  return static_cast<int>(n);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  std::shared_ptr<Menu> m = Get(menu);
  Item* it = m ? FindItem(*m, item, flags) : nullptr;
  if (!it) return static_cast<UINT>(-1);
  // For a popup, the sub-menu's item count goes in from bit 8 up. For example, a grayed popup of 3
  // items gives (3 << 8) | MF_GRAYED.
  UINT state = it->flags & ~MF_POPUP;
  if (it->IsPopup()) state |= static_cast<UINT>(GetMenuItemCount(reinterpret_cast<HMENU>(it->id))) << 8;
  return state;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  std::shared_ptr<Menu> m = Get(menu);
  // `enable` serves both as the by-position flag for the lookup and as the new state. Only its
  // gray and disabled bits are applied.
  Item* it = m ? FindItem(*m, item, enable) : nullptr;
  // The previous gray and disabled bits are returned, or -1 when no item matches.
  if (!it) return static_cast<BOOL>(-1);
  const BOOL previous = static_cast<BOOL>(it->flags & (MF_GRAYED | MF_DISABLED));
  it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return previous;
}

BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition) {
  std::shared_ptr<Menu> m = Get(menu);
  if (!m) return FALSE;
  Item* target = nullptr;
  if (item != static_cast<UINT>(-1)) {
    // The target is found before any flag is cleared, so a failed lookup leaves the current
    // default as it was.
    target = FindItem(*m, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    if (!target) return FALSE;
  }
  // One default item at most; -1 clears it.
  for (Item& it : m->items) it.flags &= ~MF_DEFAULT;
  if (target) target->flags |= MF_DEFAULT;
  return TRUE;
}

UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT flags) {
  std::shared_ptr<Menu> m = Get(menu);
  if (!m) return static_cast<UINT>(-1);
  for (size_t i = 0; i < m->items.size(); ++i) {
    const Item& it = m->items[i];
    if (!(it.flags & MF_DEFAULT)) continue;
    // A disabled default counts as none unless GMDI_USEDISABLED is given. By command, a popup
    // default gives -1 because its id is a sub-menu handle.
    if (!it.IsEnabled() && !(flags & GMDI_USEDISABLED)) return static_cast<UINT>(-1);
    return byPosition ? static_cast<UINT>(i) : static_cast<UINT>(it.IsPopup() ? -1 : it.id);
  }
  return static_cast<UINT>(-1);
}
