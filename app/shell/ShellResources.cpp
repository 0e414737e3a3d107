/*
 * Builds the tray menu as a standard in-memory menu template of little-endian 16-bit words. It
 * then registers the menu and the program icon as resources, under the ids that the tray code
 * loads.
 */
#include "app/shell/ShellResources.h"

#include <string>

#include "plat/codepage.h"
#include "plat/user.h"

extern const unsigned char kProgramIcon[];
extern const unsigned long kProgramIcon_size;

namespace SkyvaneLib {

namespace {

// Each item is a flags word, then a command id (popups have none), then the UTF-16 text and a zero
// word. MF_END on an item closes the current level.
class MenuTemplate {
 public:
  MenuTemplate() { Words(0, 0); }  // version 0, no extra header
  void Popup(const char* text, bool last) { Item(MF_POPUP | (last ? MF_END : 0), nullptr, text); }
  void Command(unsigned id, const char* text, bool last = false) { Item(last ? MF_END : 0, &id, text); }
  void Separator() {
    const unsigned none = 0;
    // A separator is written as a normal item with id 0 and empty text.
    Item(0, &none, "");
  }
  std::vector<uint8_t> bytes;

 private:
  void Word(unsigned w) {
    bytes.push_back(static_cast<uint8_t>(w & 0xFF));
    bytes.push_back(static_cast<uint8_t>((w >> 8) & 0xFF));
  }
  void Words(unsigned a, unsigned b) {
    Word(a);
    Word(b);
  }
  void Item(unsigned flags, const unsigned* id, const char* text) {
    Word(flags);
    if (id) Word(*id);
    for (char16_t c : plat::Cp1252ToUtf16(text)) Word(c);
    Word(0);
  }
};

}  // namespace

std::vector<uint8_t> TrayMenuTemplate() {
  MenuTemplate menu;
  menu.Popup("Menu", true);
  menu.Command(40007, "Options");
  menu.Separator();
  menu.Command(40005, "A propos ...");
  menu.Separator();
  // MF_END here closes the popup's list, just as the popup's own MF_END closes the top level.
  menu.Command(40006, "Quitter", true);
  return menu.bytes;
}

void RegisterShellResources() {
  plat::AddResource(nullptr, RT_GROUP_ICON, MAKEINTRESOURCE(kIconMain), kProgramIcon, kProgramIcon_size);
  const std::vector<uint8_t> menu = TrayMenuTemplate();
  plat::AddResource(nullptr, RT_MENU, MAKEINTRESOURCE(kMenuTray), menu.data(), menu.size());
}

}  // namespace SkyvaneLib
