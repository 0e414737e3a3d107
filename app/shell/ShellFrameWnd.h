// The base of the program's small windows (menus, about, event, update): an owned tool window built from its
// own skin with the page callback, which deletes itself on its final message.
#pragma once

#include "ui/core/UIBase.h"
#include "ui/core/UIControl.h"
#include "ui/core/UIManager.h"

namespace SkyvaneLib {

class CShellFrameWnd : public CWindowWnd, public INotifyUI {
 public:
  CShellFrameWnd(const CShellFrameWnd&) = delete;
  CShellFrameWnd& operator=(const CShellFrameWnd&) = delete;

  // Creates the window (owned, `title`, WS_POPUP, WS_EX_TOOLWINDOW, default place and size) and shows it with
  // the focus. Null when the window cannot be made (the object is then deleted).
  HWND Open(const char* title);

  CPaintManagerUI& PaintManager() { return m_pm; }
  HWND Owner() const { return m_hOwner; }

 protected:
  CShellFrameWnd(HWND owner, const char* skin) : m_hOwner(owner), m_skin(skin) {}
  // The tree the window attached goes with it (its paint manager keeps it alive otherwise).
  virtual ~CShellFrameWnd();

  // Binds the paint manager, builds the skin and attaches it, and registers the window as notifier; with
  // `frameStyle` the caption style goes and the clip styles come first.
  void BuildSkin(bool frameStyle);
  // The frame behaviour of the about, event and update windows: round corners, the maximised size, the
  // caption band, no non-client area, and the close command closing this window. True when handled.
  bool FrameMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // Everything else: the paint manager first, then the base handler.
  LRESULT DefaultMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
  void OnFinalMessage(HWND hWnd) override;

  CPaintManagerUI m_pm;
  HWND m_hOwner;
  const char* m_skin;
};

}  // namespace SkyvaneLib
