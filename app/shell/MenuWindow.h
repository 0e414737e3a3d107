// The program's two skin-built popup menus: the main menu (about, help, home page, update) and the file menu of
// the media pages (add files, add a folder). A menu closes as soon as it loses the focus.
#pragma once

#include "app/shell/ShellFrameWnd.h"

namespace SkyvaneLib {

// Where a menu of `size` opens: its top right corner at (anchor right, anchor top).
POINT MenuPlacement(const RECT& anchor, SIZE size);

class CMenuFrameWnd : public CShellFrameWnd {
 protected:
  CMenuFrameWnd(HWND owner, const RECT& anchor, const char* skin) : CShellFrameWnd(owner, skin), m_anchor(anchor) {}
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

  RECT m_anchor;
};

class MenuWindow : public CMenuFrameWnd {
 public:
  // Opens the menu below the anchor; the menu owns itself.
  static MenuWindow* Open(HWND owner, const RECT& anchor);
  const char* GetWindowClassName() const override;
  void Notify(TNotifyUI& msg) override;

 private:
  MenuWindow(HWND owner, const RECT& anchor) : CMenuFrameWnd(owner, anchor, "menu.xml") {}
};

class MenuSearchFile : public CMenuFrameWnd {
 public:
  // `kind` is the media tab kind of the page (5 image, 6 video, 11 audio).
  static MenuSearchFile* Open(HWND owner, const RECT& anchor, int kind);
  const char* GetWindowClassName() const override;
  void Notify(TNotifyUI& msg) override;

 private:
  MenuSearchFile(HWND owner, const RECT& anchor, int kind)
      : CMenuFrameWnd(owner, anchor, "menu_file.xml"), m_kind(kind) {}
  int m_kind;
};

}  // namespace SkyvaneLib
