// Menus inside the layer: the items of a menu handle, shared by the model calls and the popup window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plat/winconst.h"
#include "plat/wintypes.h"

namespace plat::menu {

struct Item {
  UINT flags = 0;      // MF_* of the item (MF_POPUP, MF_SEPARATOR, MF_GRAYED, MF_DISABLED, MF_DEFAULT, ...)
  UINT_PTR id = 0;     // the command, or the sub-menu handle for MF_POPUP
  std::string text;    // CP1252
  bool IsSeparator() const { return (flags & MF_SEPARATOR) != 0; }
  bool IsPopup() const { return (flags & MF_POPUP) != 0; }
  bool IsEnabled() const { return (flags & (MF_GRAYED | MF_DISABLED)) == 0; }
};

struct Menu {
  std::vector<Item> items;
};

// A copy of a menu's items; false for a handle that is no menu.
bool Snapshot(HMENU menu, std::vector<Item>& items);

}  // namespace plat::menu
