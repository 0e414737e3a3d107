/*
 * Gives the program's borderless windows their frame behaviour from the paint manager's skin. The
 * rounded window region, the caption hit test and the maximised size each answer one window
 * message and keep no state between calls. The busy animation finds the player behind an ActiveX
 * host and sets it up through COM, using a small BSTR holder that frees each string when the call
 * returns.
 */
#include "app/shell/WindowFrame.h"

#include <cstring>

#include "plat/codepage.h"
#include "plat/com.h"
#include "plat/gdi.h"
#include "plat/player.h"
#include "plat/user.h"
#include "ui/controls/activex/UIActiveX.h"
#include "ui/core/UIManager.h"

namespace SkyvaneLib {
namespace {

// A BSTR owned for one call.
class Bstr {
 public:
  // The text is converted from Windows-1252 to UTF-16 before the BSTR is allocated, so accented
  // skin paths keep their characters.
  explicit Bstr(const char* cp1252) : m_b(SysAllocString(plat::Cp1252ToUtf16(cp1252).c_str())) {}
  ~Bstr() { SysFreeString(m_b); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  // Converts implicitly, so a temporary Bstr can be passed straight to a player method and is
  // freed at the end of that statement.
  operator BSTR() const { return m_b; }

 private:
  BSTR m_b;
};

}  // namespace

void ApplyRoundCorner(HWND hwnd, CPaintManagerUI& pm) {
  const SIZE corner = pm.GetRoundCorner();
  // A zero corner size means a square skin, so the window keeps its current region.
  if (corner.cx == 0 && corner.cy == 0) return;
  RECT rc;
  ::GetWindowRect(hwnd, &rc);
  const int width = rc.right - rc.left, height = rc.bottom - rc.top;
  // The region is built in window coordinates from (0,0); the extra pixel on width and height
  // makes the region reach the window's right and bottom edges.
  HRGN region = ::CreateRoundRectRgn(0, 0, width + 1, height + 1, corner.cx, corner.cy);
  ::SetWindowRgn(hwnd, region, TRUE);
  ::DeleteObject(region);
}

LRESULT CaptionHitTest(HWND hwnd, CPaintManagerUI& pm, LPARAM lParam, std::initializer_list<const char*> clickable) {
  // The signed macros keep negative screen coordinates from monitors left of or above the primary
  // one.
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ::ScreenToClient(hwnd, &pt);
  RECT client;
  ::GetClientRect(hwnd, &client);
  const RECT caption = pm.GetCaptionRect();
  // The caption's left and right are insets from the client edges, while its top and bottom are
  // plain client coordinates: a caption of (0,0,0,30) covers the top 30 rows across the full
  // width.
  if (pt.x < client.left + caption.left || pt.x >= client.right - caption.right || pt.y < caption.top ||
      pt.y >= caption.bottom)
    return HTCLIENT;
  CControlUI* control = pm.FindControl(pt);
  if (!control) return HTCLIENT;
  // Controls of a clickable class, buttons for instance, stay client so they get their clicks
  // instead of starting a drag.
  for (const char* name : clickable)
    if (std::strcmp(control->GetClass(), name) == 0) return HTCLIENT;
  return HTCAPTION;
}

void MaximiseToWorkArea(HWND hwnd, LPARAM lParam) {
  auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
  if (!info) return;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!::GetMonitorInfoA(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor)) return;
  const RECT& work = monitor.rcWork;
  // The maximised position is relative to the monitor's origin, so a taskbar at the top shifts it
  // down by the taskbar's height.
  info->ptMaxPosition.x = work.left - monitor.rcMonitor.left;
  info->ptMaxPosition.y = work.top - monitor.rcMonitor.top;
  info->ptMaxSize.x = work.right - work.left;
  info->ptMaxSize.y = work.bottom - work.top;
}

void StartBusyAnimation(CControlUI* control, const char* movie) {
  auto* host = control ? static_cast<CActiveXUI*>(control->GetInterface("ActiveX")) : nullptr;
  if (!host) return;
  IUnknown* unknown = nullptr;
  // Every failure along the way simply returns, so a host without a control does nothing.
  if (FAILED(host->GetControl(IID_IUnknown, reinterpret_cast<void**>(&unknown))) || !unknown) return;
  IShockwaveFlash* player = nullptr;
  if (SUCCEEDED(unknown->QueryInterface(IID_IShockwaveFlash, reinterpret_cast<void**>(&player))) && player) {
    const CStdString path = CPaintManagerUI::GetInstancePath() + movie;
    player->put_WMode(Bstr("Transparent"));
    player->put_Movie(Bstr(path.GetData()));
    player->DisableLocalSecurity();
    player->put_AllowScriptAccess(Bstr("always"));
    // The call's answer is allocated by the player and freed here even though it is not read.
    BSTR answer = nullptr;
    player->CallFunction(Bstr("<invoke name=\"setButtonText\" returntype=\"xml\"><arguments><string>Click me!"
                              "</string></arguments></invoke>"),
                         &answer);
    SysFreeString(answer);
    player->Release();
  }
  unknown->Release();
}

}  // namespace SkyvaneLib
