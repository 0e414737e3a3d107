// The program's icon in the notification area: its tooltip is the product name, a right click opens the tray
// menu (menu resource 103) with its default item in bold, a left click sends that default item to the window.
// The icon and a hidden window of its own live as long as the object.
#pragma once

#include <functional>

#include "plat/shell.h"
#include "plat/user.h"

namespace SkyvaneLib {

class CSystemTray {
 public:
  enum : UINT { kIconId = 103, kCallbackMessage = WM_APP + 5000, kMenuId = 103 };

  CSystemTray();
  virtual ~CSystemTray();
  CSystemTray(const CSystemTray&) = delete;
  CSystemTray& operator=(const CSystemTray&) = delete;

  // Adds the icon for `target` (which receives the menu's commands). The tooltip, the icon id and the callback
  // message are always the fixed ones. False when no tray takes the icon: it is then pending, and the object adds
  // it when a tray appears.
  bool Create(HINSTANCE instance, HWND target, UINT callbackMessage, const char* tip, HICON icon, UINT id);
  virtual LRESULT OnTrayNotification(WPARAM id, LPARAM mouseMessage);

  // The item a left click sends and the menu shows in bold: a command id, or a position in the menu.
  bool SetMenuDefaultItem(UINT item, bool byPosition);
  void GetMenuDefaultItem(UINT& item, bool& byPosition) const;
  HINSTANCE GetInstance() const { return m_hInstance; }
  HWND GetSafeHwnd() const { return m_hWnd; }
  // Whether the icon is in the tray now.
  bool IsShown() const { return !m_bHidden && !m_bRemoved; }
  // A balloon on the icon (its first 255 characters, no title, no icon) for `timeout` milliseconds.
  bool ShowBalloon(const char* text, UINT timeout);
  // Called each time a tray that appeared after Create takes the pending icon.
  void SetOnShown(std::function<void()> onShown) { m_onShown = std::move(onShown); }
  // The icon the tray adds again when a tray appears: the object destroys it with itself.
  void KeepIcon(HICON icon) { m_hKeptIcon = icon; }

  // "TaskbarCreated": what a new tray announces.
  static UINT TaskbarCreatedMessage();

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void OnTaskbarCreated();

  static CSystemTray* m_pThis;

  NOTIFYICONDATAA m_tnd{};
  bool m_bEnabled = false;
  bool m_bHidden = true;
  bool m_bRemoved = true;
  bool m_bShowIconPending = false;
  bool m_bWin2K = false;  // balloons are supported
  UINT m_uCreationFlags = 0;
  HWND m_hWnd = nullptr;
  HWND m_hTargetWnd = nullptr;
  HINSTANCE m_hInstance = nullptr;
  UINT m_DefaultMenuItemID = 0;
  bool m_DefaultMenuItemByPos = true;
  std::function<void()> m_onShown;
  HICON m_hKeptIcon = nullptr;
};

// Takes a window off the display and the task list by giving it a hidden parent (made once, kept for the run);
// the window's previous parent, or null when the hidden parent cannot be made.
HWND HideToTray(HWND hwnd);

}  // namespace SkyvaneLib
