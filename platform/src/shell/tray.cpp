// Shell_NotifyIconA: the notification-area icons of the process. The backend shows them (XEmbed on X11) and
// reports the mouse on them, which reaches the icon's window as its callback message.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "backend/backend.h"
#include "plat/kernel.h"
#include "plat/shell.h"
#include "plat/user.h"
#include "shell/notifications.h"

namespace plat {
namespace {

// One icon the program has added. The caller names it by (hwnd, id). The backend names it by key
// and reports mouse events by that key. A callback of 0 means mouse events post nothing to the
// window.
struct TrayIcon {
  uintptr_t key = 0;
  HWND hwnd = nullptr;
  UINT id = 0;
  UINT callback = 0;
  UINT version = 0;
  std::string tip;
  IconImage icon;
};

// Keys start at 1, so 0 never names an icon, and ActOnTrayIcon reads a key of 0 as "not found".
// Keys are never reused, including one taken for an icon the backend then refused.
std::mutex g_trayMutex;  // guards g_icons and g_nextKey
std::vector<TrayIcon> g_icons;
uintptr_t g_nextKey = 1;

std::string TipOf(const NOTIFYICONDATAA& d) { return std::string(d.szTip, strnlen(d.szTip, sizeof d.szTip)); }

IconImage ImageOf(HICON icon) {
  IconImage image;
  // When the pixels cannot be read, the icon is reset to an empty image rather than keeping a
  // partly filled one.
  if (!IconPixels(icon, image.width, image.height, image.argb)) image = IconImage{};
  return image;
}

TrayIcon* FindLocked(HWND hwnd, UINT id) {
  for (TrayIcon& t : g_icons)
    if (t.hwnd == hwnd && t.id == id) return &t;
  return nullptr;
}

// A duplicate (hwnd, id) is refused under the lock, and the key is taken there too. The backend is
// then called with the lock released. The icon is listed only after the backend has accepted it,
// so a refused icon leaves no entry behind.
BOOL Add(const NOTIFYICONDATAA& d) {
  if (!IsWindow(d.hWnd)) return FALSE;
  TrayIcon t;
  t.hwnd = d.hWnd;
  t.id = d.uID;
  if (d.uFlags & NIF_MESSAGE) t.callback = d.uCallbackMessage;
  if (d.uFlags & NIF_TIP) t.tip = TipOf(d);
  if (d.uFlags & NIF_ICON) t.icon = ImageOf(d.hIcon);
  {
    std::lock_guard<std::mutex> lock(g_trayMutex);
    if (FindLocked(t.hwnd, t.id)) return FALSE;
    t.key = g_nextKey++;
  }
  if (!CurrentBackend().TrayAdd(t.key, t.icon, t.tip)) return FALSE;
  std::lock_guard<std::mutex> lock(g_trayMutex);
  g_icons.push_back(std::move(t));
  return TRUE;
}

// The stored fields are updated and copied under the lock, and the backend is told with the lock
// released. Only the parts named in uFlags go to the backend; the others are passed as null. The
// result is TRUE whenever the icon is known.
BOOL Modify(const NOTIFYICONDATAA& d) {
  uintptr_t key;
  IconImage icon;
  std::string tip;
  {
    std::lock_guard<std::mutex> lock(g_trayMutex);
    TrayIcon* t = FindLocked(d.hWnd, d.uID);
    if (!t) return FALSE;
    if (d.uFlags & NIF_MESSAGE) t->callback = d.uCallbackMessage;
    if (d.uFlags & NIF_TIP) t->tip = TipOf(d);
    if (d.uFlags & NIF_ICON) t->icon = ImageOf(d.hIcon);
    key = t->key;
    icon = t->icon;
    tip = t->tip;
  }
  CurrentBackend().TrayModify(key, (d.uFlags & NIF_ICON) ? &icon : nullptr, (d.uFlags & NIF_TIP) ? &tip : nullptr);
  return TRUE;
}

// The entry leaves the list before the backend is told, so any mouse report for its key that
// arrives after this finds nothing and posts nothing.
BOOL Delete(const NOTIFYICONDATAA& d) {
  uintptr_t key;
  {
    std::lock_guard<std::mutex> lock(g_trayMutex);
    auto it = std::find_if(g_icons.begin(), g_icons.end(),
                           [&](const TrayIcon& t) { return t.hwnd == d.hWnd && t.id == d.uID; });
    if (it == g_icons.end()) return FALSE;
    key = it->key;
    g_icons.erase(it);
  }
  CurrentBackend().TrayRemove(key);
  return TRUE;
}

// Only records the version on the icon; the backend is not called.
BOOL SetVersion(const NOTIFYICONDATAA& d) {
  std::lock_guard<std::mutex> lock(g_trayMutex);
  TrayIcon* t = FindLocked(d.hWnd, d.uID);
  if (!t) return FALSE;
  t->version = d.uVersion;
  return TRUE;
}

}  // namespace

namespace TrayEvents {

// An unknown key, or an icon without a callback message, posts nothing. Otherwise the icon's
// window gets its callback message, with the icon's id as wParam and the mouse message as lParam.
void Mouse(uintptr_t key, UINT mouseMessage) {
  HWND hwnd = nullptr;
  UINT id = 0, callback = 0;
  {
    std::lock_guard<std::mutex> lock(g_trayMutex);
    for (const TrayIcon& t : g_icons) {
      if (t.key != key) continue;
      hwnd = t.hwnd;
      id = t.id;
      callback = t.callback;
    }
  }
  if (hwnd && callback) PostMessageA(hwnd, callback, id, mouseMessage);
}

// Broadcasts the registered "TaskbarCreated" message so every window can add its icons again.
void TrayAppeared() { PostMessageA(HWND_BROADCAST, RegisterWindowMessageA("TaskbarCreated"), 0, 0); }

// Forgets every icon without calling the backend. Until NIM_ADD is sent again, NIM_MODIFY,
// NIM_DELETE and NIM_SETVERSION fail for those icons.
void IconsLost() {
  std::lock_guard<std::mutex> lock(g_trayMutex);
  g_icons.clear();
}

}  // namespace TrayEvents
}  // namespace plat

using namespace plat;

// A record must reach at least szTip to be accepted. NIM_DELETE and NIM_SETVERSION return at once.
// A balloon is shown only after a successful NIM_ADD or NIM_MODIFY. An unknown message returns
// FALSE without setting an error.
BOOL Shell_NotifyIconA(DWORD message, PNOTIFYICONDATAA data) {
  if (!data || data->cbSize < offsetof(NOTIFYICONDATAA, szTip)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Older, shorter records carry no balloon fields.
  const bool hasInfo = data->cbSize >= offsetof(NOTIFYICONDATAA, dwInfoFlags) + sizeof(DWORD);
  BOOL ok = FALSE;
  switch (message) {
    case NIM_ADD: ok = Add(*data); break;
    case NIM_MODIFY: ok = Modify(*data); break;
    case NIM_DELETE: return Delete(*data);
    case NIM_SETVERSION: return SetVersion(*data);
    default: return FALSE;
  }
  // Both balloon texts are cut at the size of their arrays when they carry no terminating NUL.
  if (ok && hasInfo && (data->uFlags & NIF_INFO) && data->szInfo[0])
    ShowBalloon(std::string(data->szInfoTitle, strnlen(data->szInfoTitle, sizeof data->szInfoTitle)),
                std::string(data->szInfo, strnlen(data->szInfo, sizeof data->szInfo)));
  return ok;
}

namespace plat::testing {

// Returns a copy taken under the lock, so later changes to the icons do not show in it.
std::vector<TrayIconInfo> TrayIcons() {
  std::lock_guard<std::mutex> lock(g_trayMutex);
  std::vector<TrayIconInfo> out;
  for (const TrayIcon& t : g_icons) out.push_back({t.hwnd, t.id, t.tip, t.icon.width, t.icon.height});
  return out;
}

// The lock is released before Mouse is called, because Mouse takes the same non-recursive mutex.
bool ActOnTrayIcon(HWND hwnd, UINT id, UINT mouseMessage) {
  uintptr_t key = 0;
  {
    std::lock_guard<std::mutex> lock(g_trayMutex);
    if (TrayIcon* t = FindLocked(hwnd, id)) key = t->key;
  }
  if (!key) return false;
  TrayEvents::Mouse(key, mouseMessage);
  return true;
}

}  // namespace plat::testing
