/*
 * Keeps the program's notification-area icon alive. Create registers a window class, makes a
 * hidden window for the shell's callbacks, and adds the icon with a fixed tooltip and id. The
 * static window procedure reaches the object through m_pThis, which the constructor sets and the
 * destructor clears. When a tray broadcasts "TaskbarCreated", the icon is added again. Mouse
 * notifications either open the tray menu or send its default command to the target window.
 */
#include "app/shell/SystemTray.h"

#include <cstdio>
#include <cstring>

#include "plat/kernel.h"

namespace SkyvaneLib {

namespace {

constexpr const char* kTrayClass = "TrayIconClass";
constexpr const char* kTooltip = "Tessaly";
// Registered at static initialisation; every caller of this name gets the same number during the
// session, so WindowProc can compare against it.
const UINT g_taskbarCreated = ::RegisterWindowMessageA("TaskbarCreated");

}  // namespace

CSystemTray* CSystemTray::m_pThis = nullptr;

UINT CSystemTray::TaskbarCreatedMessage() { return g_taskbarCreated; }

CSystemTray::CSystemTray() {
  // The object constructed last receives the window procedure's messages; an earlier one loses
  // them.
  m_pThis = this;
  m_tnd.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  const DWORD version = ::GetVersion();
  // GetVersion sets its high bit on non-NT systems, and its low byte is the major version; the
  // test is true for NT with a major version above 4.
  m_bWin2K = !(version & 0x80000000u) && (version & 0xFF) > 4;
}

CSystemTray::~CSystemTray() {
  if (m_bEnabled && !m_bRemoved) {
    // Only the window and id in the record are needed to delete the icon.
    m_tnd.uFlags = 0;
    if (::Shell_NotifyIconA(NIM_DELETE, &m_tnd)) m_bHidden = m_bRemoved = true;
  }
  if (m_hWnd) ::DestroyWindow(m_hWnd);
  ::UnregisterClassA(kTrayClass, m_hInstance);
  if (m_hKeptIcon) ::DestroyIcon(m_hKeptIcon);
  if (m_pThis == this) m_pThis = nullptr;
}

bool CSystemTray::Create(HINSTANCE instance, HWND target, UINT, const char*, HICON icon, UINT) {
  m_hInstance = instance;
  // Needs a major version above 3; on older systems nothing is created and false is returned.
  m_bEnabled = (::GetVersion() & 0xFF) > 3;
  if (!m_bEnabled) return false;
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = &CSystemTray::WindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = kTrayClass;
  ::RegisterClassExA(&wc);
  m_hWnd = ::CreateWindowExA(0, kTrayClass, "", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  // The V2 size is what lets the shell read the version and balloon fields of the record.
  m_tnd.cbSize = NOTIFYICONDATAA_V2_SIZE;
  // With a target, the shell posts the callback message to the target, so WindowProc reaches
  // OnTrayNotification only when no target was given.
  m_tnd.hWnd = target ? target : m_hWnd;
  m_tnd.uID = kIconId;
  m_tnd.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  m_tnd.uCallbackMessage = kCallbackMessage;
  m_tnd.hIcon = icon;
  std::strncpy(m_tnd.szTip, kTooltip, sizeof m_tnd.szTip - 1);
  m_hTargetWnd = m_tnd.hWnd;
  m_uCreationFlags = m_tnd.uFlags;
  const bool added = ::Shell_NotifyIconA(NIM_ADD, &m_tnd) != FALSE;
  // A failed add sets all three flags, which marks the icon pending for OnTaskbarCreated; a
  // successful add clears them.
  m_bHidden = m_bRemoved = m_bShowIconPending = !added;
  m_tnd.uVersion = NOTIFYICON_VERSION;
  ::Shell_NotifyIconA(NIM_SETVERSION, &m_tnd);
  return added;
}

// The icon's record names the window it was added under (the target): the balloon goes there.
bool CSystemTray::ShowBalloon(const char* text, UINT timeout) {
  if (!m_bEnabled || !IsShown()) return false;
  // The usual flags are saved and restored, so later modifies and re-adds still carry the message,
  // icon and tip.
  const UINT flags = m_tnd.uFlags;
  m_tnd.uFlags = NIF_INFO;
  std::snprintf(m_tnd.szInfo, sizeof m_tnd.szInfo, "%s", text ? text : "");
  m_tnd.szInfoTitle[0] = '\0';
  m_tnd.dwInfoFlags = 0;
  m_tnd.uTimeout = timeout;
  const bool shown = ::Shell_NotifyIconA(NIM_MODIFY, &m_tnd) != FALSE;
  // The text is cleared so that a later modify or re-add of the same record does not show the
  // balloon again.
  m_tnd.szInfo[0] = '\0';
  m_tnd.uFlags = flags;
  m_tnd.uVersion = NOTIFYICON_VERSION;
  return shown;
}

bool CSystemTray::SetMenuDefaultItem(UINT item, bool byPosition) {
  m_DefaultMenuItemID = item;
  m_DefaultMenuItemByPos = byPosition;
  return true;
}

void CSystemTray::GetMenuDefaultItem(UINT& item, bool& byPosition) const {
  item = m_DefaultMenuItemID;
  byPosition = m_DefaultMenuItemByPos;
}

// A new tray lost our icon: it goes back in whenever it was meant to be shown.
void CSystemTray::OnTaskbarCreated() {
  // Only an icon that was removed without being pending is skipped; a shown or pending icon is
  // added again.
  if (m_bRemoved && !m_bShowIconPending) return;
  m_tnd.uFlags = m_uCreationFlags;
  const bool added = ::Shell_NotifyIconA(NIM_ADD, &m_tnd) != FALSE;
  // If the add fails, the icon stays pending for the next tray that appears.
  m_bHidden = m_bRemoved = m_bShowIconPending = !added;
  if (!added) return;
  ::Shell_NotifyIconA(NIM_SETVERSION, &m_tnd);
  if (m_onShown) m_onShown();
}

LRESULT CSystemTray::OnTrayNotification(WPARAM id, LPARAM mouseMessage) {
  // Notifications for other icon ids return 0 and are left alone.
  if (id != m_tnd.uID) return 0;
  HWND target = m_hTargetWnd ? m_hTargetWnd : m_hWnd;
  if (!target) return 0;
  if (mouseMessage == WM_RBUTTONUP) {
    HMENU menu = ::LoadMenuA(m_hInstance, MAKEINTRESOURCE(kMenuId));
    HMENU popup = menu ? ::GetSubMenu(menu, 0) : nullptr;
    if (popup) {
      ::SetMenuDefaultItem(popup, m_DefaultMenuItemID, m_DefaultMenuItemByPos);
      ::SetForegroundWindow(m_hWnd);
      POINT pt{};
      ::GetCursorPos(&pt);
      ::TrackPopupMenu(popup, TPM_LEFTBUTTON, pt.x, pt.y, 0, target, nullptr);
      ::PostMessage(m_hWnd, WM_NULL, 0, 0);
    }
    if (menu) ::DestroyMenu(menu);
  } else if (mouseMessage == WM_LBUTTONUP) {
    UINT command = m_DefaultMenuItemID;
    if (m_DefaultMenuItemByPos) {
      HMENU menu = ::LoadMenuA(m_hInstance, MAKEINTRESOURCE(kMenuId));
      HMENU popup = menu ? ::GetSubMenu(menu, 0) : nullptr;
      // For a position, the item's id is read from the loaded menu. GetMenuItemID gives -1 for a
      // submenu or a bad position, and -1 (like 0) sends nothing.
      command = popup ? ::GetMenuItemID(popup, static_cast<int>(m_DefaultMenuItemID)) : 0;
      if (menu) ::DestroyMenu(menu);
    }
    if (command && command != static_cast<UINT>(-1)) ::SendMessage(target, WM_COMMAND, command, 0);
  }
  // Every notification for this icon's id counts as handled, whether or not it did anything.
  return 1;
}

LRESULT CALLBACK CSystemTray::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CSystemTray* tray = m_pThis;
  if (tray && hwnd == tray->m_hWnd) {
    if (msg == g_taskbarCreated) {
      tray->OnTaskbarCreated();
      return 0;
    }
    if (msg == tray->m_tnd.uCallbackMessage) return tray->OnTrayNotification(wParam, lParam);
  }
  return ::DefWindowProcA(hwnd, msg, wParam, lParam);
}

HWND HideToTray(HWND hwnd) {
  static HWND hidden = nullptr;
  // The hidden parent is remade if it was destroyed; the predefined Static class needs no
  // registration.
  if (!hidden || !::IsWindow(hidden))
    hidden = ::CreateWindowExA(0, "Static", "", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                               nullptr, nullptr, nullptr, nullptr);
  if (!hidden) return nullptr;
  // SetParent returns the previous parent, or null when it fails.
  return ::SetParent(hwnd, hidden);
}

}  // namespace SkyvaneLib
