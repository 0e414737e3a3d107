// The shell as the system calls it: the notification-area icon (an XEmbed tray icon on X11; balloons through the
// desktop notification service), opening web pages (xdg-open, http and https only) and starting a program
// directly, and the check of a downloaded installer's signature.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "plat/winconst.h"
#include "plat/wintypes.h"

typedef struct _NOTIFYICONDATAA {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  CHAR szTip[128];
  DWORD dwState;
  DWORD dwStateMask;
  CHAR szInfo[256];
  union {
    UINT uTimeout;
    UINT uVersion;
  };
  CHAR szInfoTitle[64];
  DWORD dwInfoFlags;
  GUID guidItem;
  HICON hBalloonIcon;
} NOTIFYICONDATAA, *PNOTIFYICONDATAA;
// The record up to dwInfoFlags, the size the system gives it.
#define NOTIFYICONDATAA_V2_SIZE 504

// NIM_ADD, NIM_MODIFY, NIM_DELETE, NIM_SETVERSION. The icon's mouse messages (WM_LBUTTONUP, WM_RBUTTONUP, ...)
// reach hWnd as uCallbackMessage with uID in wParam and the message in lParam. Adding fails while no tray runs;
// when a tray appears (or comes back after its icons were lost) the registered "TaskbarCreated" message is
// posted to every top-level window. NIF_INFO shows szInfoTitle and szInfo through the desktop notification
// service when one runs.
BOOL Shell_NotifyIconA(DWORD message, PNOTIFYICONDATAA data);
#define Shell_NotifyIcon Shell_NotifyIconA

// Verb "open" (or null) only. An http or https URL opens in the user's browser (xdg-open, the URL as one
// argument); an absolute path to a program that only its owner may change, in a folder only its owner may
// change, is started directly with no argument. Anything else is refused. More than 32 on success.
HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT show);
#define ShellExecute ShellExecuteA

namespace plat {

// Checks a downloaded installer: `signedPath` must be a CMS SignedData (DER) that holds the program and is
// signed by exactly the certificate of `certificatePath` (PEM). On success the program is written, executable by
// its owner only, to `programPath`, which must not exist yet. False, with the reason in `why`, otherwise.
bool VerifySignedInstaller(const char* signedPath, const char* certificatePath, const char* programPath,
                           std::string* why);

// A folder of this run, readable by its owner only, in the temporary folder (made on first use, CP1252, with a
// final "/"); empty when it cannot be made.
std::string PrivateTempFolder();

}  // namespace plat

namespace plat::testing {

// The tray of the headless backend: present or not (present at first). Making it present again after it was
// gone stands for a restarted taskbar.
void SetTrayPresent(bool present);
struct TrayIconInfo {
  HWND hwnd;
  UINT id;
  std::string tip;
  int iconWidth;
  int iconHeight;
};
std::vector<TrayIconInfo> TrayIcons();
// As if the user acted on an icon: `mouseMessage` is WM_LBUTTONUP, WM_RBUTTONUP, ...; false when there is none.
bool ActOnTrayIcon(HWND hwnd, UINT id, UINT mouseMessage);

// Balloons shown (title, text) while recording; nothing reaches the desktop then.
void RecordBalloons(bool record);
std::vector<std::pair<std::string, std::string>> RecordedBalloons();

// ShellExecuteA calls are recorded instead of run while recording (verb, file).
void RecordShellExecute(bool record);
std::vector<std::pair<std::string, std::string>> RecordedShellExecutes();

// Removes the run's private temporary folder with everything in it; the next PrivateTempFolder makes another.
void RemovePrivateTempFolder();

}  // namespace plat::testing
