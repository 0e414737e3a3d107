// Declarations shared by the framework core: the classes the paint manager and the render engine refer to
// before their own headers define them, the framework's private window messages, and the native window wrapper.
#pragma once
#include "foundation/StdPtrArray.h"
#include "foundation/StdString.h"
#include "foundation/StdStringPtrMap.h"
#include "plat/gdi.h"
#include "plat/user.h"
#include "plat/wintypes.h"
#include "ui/core/UIDelegate.h"

namespace SkyvaneLib {

class CControlUI;
class CPaintManagerUI;
class INotifyUI;
class IMessageFilterUI;
struct tagTNotifyUI;

// Private window messages of the framework.
#define UIMSG_DELAYEDCLEANUP (WM_APP + 1)
#define UIMSG_TRAYICON (WM_APP + 5000)

// The base of every native window: registers its class, binds itself to the window it creates and routes every
// message to HandleMessage; OnFinalMessage is the last call once the window is gone.
class CWindowWnd {
 public:
  CWindowWnd();
  CWindowWnd(const CWindowWnd&) = default;
  CWindowWnd& operator=(const CWindowWnd&) = default;

  HWND GetHWND() const;
  operator HWND() const;

  bool RegisterWindowClass();
  bool RegisterSuperclass();
  bool UnRegisterWindowClass();

  HWND Create(HWND hwndParent, const char* pstrName, DWORD dwStyle, DWORD dwExStyle, const RECT rc,
              HMENU hMenu = nullptr);
  HWND Create(HWND hwndParent, const char* pstrName, DWORD dwStyle, DWORD dwExStyle, int x = CW_USEDEFAULT,
              int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT, int cy = CW_USEDEFAULT, HMENU hMenu = nullptr);
  HWND Subclass(HWND hWnd);
  void Unsubclass();
  void ShowWindow(bool bShow = true, bool bTakeFocus = true);
  bool ShowModal();
  void Close();
  void CenterWindow();
  void SetIcon(UINT nRes);

  LRESULT SendMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT PostMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
  void ResizeClient(int cx = -1, int cy = -1);

  // Live framework windows; only traced.
  static int cmpWnd;

 public:
  virtual const char* GetWindowClassName() const = 0;
  virtual const char* GetSuperClassName() const;
  virtual UINT GetClassStyle() const;
  virtual LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
  virtual void OnFinalMessage(HWND hWnd);

  static LRESULT CALLBACK __WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK __ControlProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

 protected:
  HWND m_hWnd;
  WNDPROC m_OldWndProc;
  bool m_bSubclassed;
};

}  // namespace SkyvaneLib
