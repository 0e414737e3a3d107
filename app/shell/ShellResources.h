// The program's built-in resources: icon 110 (the program's icon) and menu 103 (the tray menu).
#pragma once

#include <cstdint>
#include <vector>

namespace SkyvaneLib {

enum : unsigned { kIconMain = 110, kMenuTray = 103 };

// Registers them for every module of the process; once is enough, again is harmless.
void RegisterShellResources();

// The tray menu as a menu template (its bytes as the resource holds them).
std::vector<uint8_t> TrayMenuTemplate();

}  // namespace SkyvaneLib
