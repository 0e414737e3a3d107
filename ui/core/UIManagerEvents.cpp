// The message side of the paint manager: the message loop and message handling, the paint pass, control events
// and notifications, focus, capture, timers, option groups and control lookup.
#include <cctype>
#include <cstring>

#include "foundation/TraceFunc.h"
#include "ui/core/UIControl.h"
#include "ui/core/UIControlMap.h"
#include "ui/core/UIManager.h"
#include "ui/core/UIRender.h"

namespace SkyvaneLib {

namespace {

// One record per control and local timer id. uWinTimer is the native id given to ::SetTimer and
// matched against WM_TIMER; a killed timer keeps its record with bKilled set, so SetTimer for the
// same control and id restarts it under the same native id.
struct TIMERINFO {
  CControlUI* pSender;
  UINT nLocalID;
  HWND hWnd;
  UINT uWinTimer;
  bool bKilled;
};

// Walk state shared by the __FindControlFromTab visits of one search: pFocus is the control to
// move from (null asks for the first tab stop), pLast the latest tab stop seen, and bNextIsIt
// turns on once a forward walk has passed pFocus.
struct FINDTABINFO {
  CControlUI* pFocus;
  CControlUI* pLast;
  bool bForward;
  bool bNextIsIt;
};

// The found-controls array of the manager whose class search is running (searches run on the UI thread).
thread_local CStdPtrArray* t_pFoundControls = nullptr;

// ch is the pressed key in upper case; bPickNext turns on at the first visible control whose
// shortcut matches, so the walk stops at that control or, if it is a label, at the next visible
// non-label control.
struct FINDSHORTCUT {
  char ch;
  bool bPickNext;
};

// The red pen that frames painted rectangles when "showdirty" is on; made once, never deleted.
HPEN UpdateRectPen() {
  // The static local is created on the first call, so the pen is only made once "showdirty" has
  // been used.
  static HPEN s_pen = CreatePen(PS_SOLID, 1, RGB(220, 0, 0));
  return s_pen;
}

POINT PointFromLParam(LPARAM lParam) {
  // GET_X_LPARAM and GET_Y_LPARAM sign-extend the low and high words, so a captured mouse left of
  // or above the client area gives negative coordinates, and an lParam of -1 gives (-1, -1).
  POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  return pt;
}

tagTEventUI NewEvent(int type, CControlUI* pSender) {
  tagTEventUI event;
  // Zeroing first leaves every field a caller does not set (key, key state, wParam, lParam, mouse
  // point) at zero.
  std::memset(&event, 0, sizeof(event));
  event.Type = type;
  event.pSender = pSender;
  event.dwTimestamp = ::GetTickCount();
  return event;
}

}  // namespace

///////////////////////////////////////////////////////////////////////////////////////////////////////////////////
// Plain state

HWND CPaintManagerUI::GetTooltipWindow() const { return m_hwndTooltip; }

SIZE CPaintManagerUI::GetClientSize() const {
  RECT rcClient = {0, 0, 0, 0};
  ::GetClientRect(m_hWndPaint, &rcClient);
  // If GetClientRect fails, the rectangle stays zero and the size is 0 by 0.
  return SIZE{rcClient.right - rcClient.left, rcClient.bottom - rcClient.top};
}

void CPaintManagerUI::SetBackgroundTransparent(bool bTrans) { m_bAlphaBackground = bTrans; }
bool CPaintManagerUI::IsShowUpdateRect() const { return m_bShowUpdateRect; }
void CPaintManagerUI::SetShowUpdateRect(bool show) { m_bShowUpdateRect = show; }
void CPaintManagerUI::NeedUpdate() { m_bUpdateNeeded = true; }
void CPaintManagerUI::Invalidate(RECT& rcItem) { ::InvalidateRect(m_hWndPaint, &rcItem, FALSE); }

// The destructor's share for the message side; the resource side frees fonts, images and lists itself.
void CPaintManagerUI::ReleaseEventState() {
  // Controls queued by AddDelayedCleanup whose cleanup message has not yet been handled are
  // deleted here.
  for (int i = 0; i < m_aDelayedCleanup.GetSize(); i++) delete static_cast<CControlUI*>(m_aDelayedCleanup[i]);
  m_aDelayedCleanup.Empty();
  // Queued async notifications are deleted undelivered.
  for (int i = 0; i < m_aAsyncNotify.GetSize(); i++) delete static_cast<tagTNotifyUI*>(m_aAsyncNotify[i]);
  m_aAsyncNotify.Empty();
  m_mNameHash.Resize(83);
  RemoveAllOptionGroups();
  // Native timers are killed only while the window still exists, but every record is freed.
  RemoveAllTimers();
  if (m_hwndTooltip != nullptr) {
    ::DestroyWindow(m_hwndTooltip);
    m_hwndTooltip = nullptr;
  }
  ReleaseOffscreen();
}

///////////////////////////////////////////////////////////////////////////////////////////////////////////////////
// Message loop

void CPaintManagerUI::MessageLoop() {
  MSG msg = {};
  // GetMessage returns zero on WM_QUIT, which ends the loop.
  while (::GetMessage(&msg, nullptr, 0, 0)) {
    // A message that a manager's pre-handler consumes is neither translated nor dispatched.
    if (!CPaintManagerUI::TranslateMessage(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
    }
  }
}

bool CPaintManagerUI::TranslateMessage(const LPMSG pMsg) {
  // The style is read once per message; only WS_CHILD windows are matched against their parent
  // below.
  const UINT uStyle = static_cast<UINT>(::GetWindowLong(pMsg->hwnd, GWL_STYLE));
  for (int i = 0; i < m_aPreMessages.GetSize(); i++) {
    auto* pT = static_cast<CPaintManagerUI*>(m_aPreMessages[i]);
    const HWND hTempParent = (uStyle & WS_CHILD) != 0 ? ::GetParent(pMsg->hwnd) : nullptr;
    // Only the direct parent is compared, so a message to a native child reaches the manager that
    // paints the child's parent, while deeper descendants reach none.
    if (pMsg->hwnd == pT->GetPaintWindow() || (hTempParent != nullptr && hTempParent == pT->GetPaintWindow())) {
      LRESULT lRes = 0;
      // Managers are asked in list order, and the first that consumes the message ends the search.
      if (pT->PreMessageHandler(pMsg->message, pMsg->wParam, pMsg->lParam, lRes)) return true;
    }
  }
  return false;
}

UINT CPaintManagerUI::MapKeyState() {
  UINT uState = 0;
  // 1 right button, 2 left button (the reverse of the system's order), 4 Shift, 8 Ctrl, 0x20 Alt.
  if (::GetKeyState(VK_CONTROL) < 0) uState |= 0x08;
  if (::GetKeyState(VK_RBUTTON) < 0) uState |= 0x01;
  if (::GetKeyState(VK_LBUTTON) < 0) uState |= 0x02;
  if (::GetKeyState(VK_SHIFT) < 0) uState |= 0x04;
  if (::GetKeyState(VK_MENU) < 0) uState |= 0x20;
  // Example: Ctrl and Shift held with the left button down give 0x08 | 0x04 | 0x02 = 0x0E.
  return uState;
}

///////////////////////////////////////////////////////////////////////////////////////////////////////////////////
// Message handling

bool CPaintManagerUI::PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT&) {
  // Pre-message filters run first, in the order they were added; one that sets bHandled ends
  // handling with the message consumed, and the Tab and Alt handling below is skipped.
  for (int i = 0; i < m_aPreMessageFilters.GetSize(); i++) {
    bool bHandled = false;
    static_cast<IMessageFilterUI*>(m_aPreMessageFilters[i])->MessageHandler(uMsg, wParam, lParam, bHandled);
    if (bHandled) return true;
  }
  switch (uMsg) {
    case WM_KEYDOWN: return OnPreKeyDown(wParam);
    case WM_SYSKEYDOWN: return OnPreSysKeyDown(wParam);
    case WM_SYSCHAR: return OnPreSysChar(wParam);
    default: return false;
  }
}

// Tab moves the focus (Shift+Tab backwards), unless a rich edit that wants tabs has it.
bool CPaintManagerUI::OnPreKeyDown(WPARAM wParam) {
  // Only Tab is handled here; other keys go on to the focused control through WM_KEYDOWN.
  if (wParam != VK_TAB) return false;
  if (m_pFocus && m_pFocus->IsVisible() && m_pFocus->IsEnabled() &&
      strstr(m_pFocus->GetClass(), "RichEditUI") != nullptr) {
    // A rich edit control whose "wanttab" is on answers its "WantTab" interface and keeps the key.
    if (m_pFocus->GetInterface("WantTab") != nullptr) return false;
  }
  // A non-negative key state means Shift is up, so Tab moves forward and Shift+Tab backward;
  // returning true keeps the key from being dispatched.
  SetNextTabControl(::GetKeyState(VK_SHIFT) >= 0);
  return true;
}

// The focused control sees each system key down, with a null sender; returning false lets the key
// go on to the system's own handling.
bool CPaintManagerUI::OnPreSysKeyDown(WPARAM wParam) {
  if (m_pFocus != nullptr) {
    tagTEventUI event = NewEvent(UIEVENT_SYSKEY, nullptr);
    event.chKey = static_cast<char>(wParam);
    event.ptMouse = m_ptLastMousePos;
    event.wKeyState = static_cast<WORD>(MapKeyState());
    m_pFocus->Event(event);
  }
  return false;
}

// Alt+letter focuses and activates the control whose shortcut it is.
bool CPaintManagerUI::OnPreSysChar(WPARAM wParam) {
  if (m_pRoot == nullptr) return false;
  FINDSHORTCUT fs = {};
  // Upper-casing both this key and each control's shortcut makes Alt+a and Alt+A find the same
  // control.
  fs.ch = static_cast<char>(toupper(static_cast<unsigned char>(wParam)));
  CControlUI* pControl =
      m_pRoot->FindControl(__FindControlFromShortcut, &fs, UIFIND_ENABLED | UIFIND_ME_FIRST | UIFIND_TOP_FIRST);
  if (pControl == nullptr) return false;
  pControl->SetFocus();
  pControl->Activate();
  return true;
}

// A hit on a control owned by another manager counts as no hit, so mouse events from it reach only
// this manager's controls.
CControlUI* CPaintManagerUI::FindOwnControl(POINT pt) const {
  CControlUI* pControl = FindControl(pt);
  if (pControl != nullptr && pControl->GetManager() != this) return nullptr;
  return pControl;
}

// Offers the message to the message filters, then to its own handler. Every path delivers the queued async
// notifications before it returns, except the background erase, which the paint pass makes needless.
bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  if (m_hWndPaint == nullptr) return false;
  // Notifications queued with bAsync are delivered before the filters see the message, and again
  // after the handler has run.
  DeliverAsyncNotify();

  // Filters run in the order they were added; the first that sets bHandled supplies lRes and ends
  // handling.
  for (int i = 0; i < m_aMessageFilters.GetSize(); i++) {
    bool bHandled = false;
    LRESULT lResult =
        static_cast<IMessageFilterUI*>(m_aMessageFilters[i])->MessageHandler(uMsg, wParam, lParam, bHandled);
    if (bHandled) {
      lRes = lResult;
      return true;
    }
  }
  if (uMsg == WM_ERASEBKGND) {
    // 1 tells the system the background is erased, so nothing is drawn beneath the paint pass.
    lRes = 1;
    return true;
  }
  const bool bHandled = HandleMessage(uMsg, wParam, lParam, lRes);
  DeliverAsyncNotify();
  return bHandled;
}

// One handler per message; each answers whether it consumed the message (and then set lRes).
bool CPaintManagerUI::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  // A false return leaves the message unconsumed for the window procedure; only paint, size,
  // hover, set-cursor, WM_NOTIFY and the reflected messages can consume it.
  switch (uMsg) {
    case UIMSG_DELAYEDCLEANUP: return OnDelayedCleanup();
    case UIMSG_TRAYICON: return OnTrayIcon(wParam, lParam);
    case WM_CLOSE: return OnClose();
    case WM_PAINT: return OnPaint();
    case WM_PRINTCLIENT: return OnPrintClient(wParam, lParam);
    case WM_GETMINMAXINFO: return OnGetMinMaxInfo(lParam);
    case WM_SIZE: return OnSize();
    case WM_TIMER: return OnTimer(wParam);
    case WM_MOUSEHOVER: return OnMouseHover(lParam);
    case WM_MOUSELEAVE: return OnMouseLeave();
    case WM_MOUSEMOVE: return OnMouseMove(lParam);
    case WM_LBUTTONDOWN: return OnLButtonDown(wParam, lParam);
    case WM_LBUTTONDBLCLK: return OnLButtonDblClk(wParam, lParam);
    case WM_RBUTTONDOWN: return OnRButtonDown(wParam, lParam);
    case WM_LBUTTONUP: return OnButtonUp(UIEVENT_BUTTONUP, wParam, lParam);
    case WM_RBUTTONUP: return OnButtonUp(UIEVENT_RBUTTONUP, wParam, lParam);
    case WM_CONTEXTMENU: return OnContextMenu(wParam, lParam);
    case WM_MOUSEWHEEL: return OnMouseWheel(wParam, lParam);
    case WM_SETCURSOR: return OnSetCursor(wParam, lParam);
    case WM_KEYDOWN: return OnKeyToFocus(UIEVENT_KEYDOWN, wParam);
    case WM_CHAR: return OnKeyToFocus(UIEVENT_CHAR, wParam);
    case WM_KEYUP: return OnKeyUp(wParam);
    case WM_NOTIFY: return OnNotify(wParam, lParam, lRes);
    case WM_COMMAND:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: return ReflectToChild(uMsg, wParam, lParam, lRes);
    default: return false;
  }
}

bool CPaintManagerUI::OnDelayedCleanup() {
  // Deletion happens here, during a later message than the one that queued the controls.
  for (int i = 0; i < m_aDelayedCleanup.GetSize(); i++) delete static_cast<CControlUI*>(m_aDelayedCleanup[i]);
  m_aDelayedCleanup.Empty();
  return false;
}

// The tray callback becomes a "NotifyTrayIcon" notification from the root, with wParam and lParam
// unchanged.
bool CPaintManagerUI::OnTrayIcon(WPARAM wParam, LPARAM lParam) {
  tagTNotifyUI msg;
  msg.sType = "NotifyTrayIcon";
  msg.pSender = m_pRoot;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.ptMouse = m_ptLastMousePos;
  msg.dwTimestamp = ::GetTickCount();
  DeliverNotify(msg);
  return false;
}

// The hovered control is left and a pressed one released, so no control keeps a state of a closed window.
bool CPaintManagerUI::OnClose() {
  // The event starts zeroed; only its type and sender change between the two deliveries.
  tagTEventUI event = NewEvent(0, nullptr);
  event.ptMouse = m_ptLastMousePos;
  if (m_pEventHover != nullptr) {
    event.Type = UIEVENT_MOUSELEAVE;
    event.pSender = m_pEventHover;
    m_pEventHover->Event(event);
  }
  if (m_pEventClick != nullptr) {
    event.Type = UIEVENT_BUTTONUP;
    event.pSender = m_pEventClick;
    m_pEventClick->Event(event);
  }
  // Clearing the focus sends the focused control its killfocus event and notification.
  SetFocus(nullptr);
  // Keyboard focus goes to the owner window, if there is one, rather than staying with the closing
  // window.
  HWND hwndParent = ::GetWindow(m_hWndPaint, GW_OWNER);
  if (hwndParent != nullptr) ::SetFocus(hwndParent);
  // false lets the close go on through default handling.
  return false;
}

bool CPaintManagerUI::OnPaint() {
  // Always consumed, even when PaintPass finds nothing to paint.
  PaintPass();
  return true;
}

bool CPaintManagerUI::OnPrintClient(WPARAM wParam, LPARAM lParam) {
  if (m_pRoot == nullptr) return false;
  RECT rcClient;
  ::GetClientRect(m_hWndPaint, &rcClient);
  HDC hDC = reinterpret_cast<HDC>(wParam);
  // SaveDC and RestoreDC undo the origin changes made for the children, so the caller gets its DC
  // back as it gave it.
  int save = ::SaveDC(hDC);
  m_pRoot->DoPaint(hDC, rcClient);
  // With PRF_CHILDREN each native child prints itself at its own place: a child at client (10, 20)
  // gets origin (-10, -20), so its (0, 0) lands at (10, 20).
  if ((lParam & PRF_CHILDREN) != 0) {
    HWND hWndChild = ::GetWindow(m_hWndPaint, GW_CHILD);
    while (hWndChild != nullptr) {
      RECT rcPos = {};
      ::GetWindowRect(hWndChild, &rcPos);
      ::MapWindowPoints(HWND_DESKTOP, m_hWndPaint, reinterpret_cast<LPPOINT>(&rcPos), 2);
      ::SetWindowOrgEx(hDC, -rcPos.left, -rcPos.top, nullptr);
      ::SendMessage(hWndChild, WM_PRINT, wParam, lParam | PRF_NONCLIENT);
      hWndChild = ::GetWindow(hWndChild, GW_HWNDNEXT);
    }
  }
  ::RestoreDC(hDC, save);
  return false;
}

bool CPaintManagerUI::OnGetMinMaxInfo(LPARAM lParam) {
  auto* lpMMI = reinterpret_cast<LPMINMAXINFO>(lParam);
  if (lpMMI == nullptr) return false;
  // Only positive sizes override the system's limits: with m_szMinWindow {400, 0} the minimum
  // width becomes 400 and the minimum height stays the system's.
  if (m_szMinWindow.cx > 0) lpMMI->ptMinTrackSize.x = m_szMinWindow.cx;
  if (m_szMinWindow.cy > 0) lpMMI->ptMinTrackSize.y = m_szMinWindow.cy;
  if (m_szMaxWindow.cx > 0) lpMMI->ptMaxTrackSize.x = m_szMaxWindow.cx;
  if (m_szMaxWindow.cy > 0) lpMMI->ptMaxTrackSize.y = m_szMaxWindow.cy;
  return false;
}

bool CPaintManagerUI::OnSize() {
  // The focused control hears of the resize; the root is only marked for layout, which the next
  // paint pass carries out.
  if (m_pFocus != nullptr) {
    tagTEventUI event = NewEvent(UIEVENT_WINDOWSIZE, m_pFocus);
    m_pFocus->Event(event);
  }
  if (m_pRoot != nullptr && m_pRoot->IsVisible()) m_pRoot->NeedUpdate();
  return true;
}

bool CPaintManagerUI::OnTimer(WPARAM wParam) {
  for (int i = 0; i < m_aTimers.GetSize(); i++) {
    const auto* pTimer = static_cast<const TIMERINFO*>(m_aTimers[i]);
    // LOWORD(wParam) is the native id; only a live timer of this window matches, and delivery
    // stops at the first match.
    if (pTimer->hWnd == m_hWndPaint && pTimer->uWinTimer == LOWORD(wParam) && !pTimer->bKilled) {
      tagTEventUI event = NewEvent(UIEVENT_TIMER, pTimer->pSender);
      // The control gets its own local id in wParam, not the native one.
      event.wParam = pTimer->nLocalID;
      pTimer->pSender->Event(event);
      break;
    }
  }
  return false;
}

bool CPaintManagerUI::OnMouseHover(LPARAM lParam) {
  // A hover ends the tracking that OnMouseMove armed, so the next move arms it again.
  m_bMouseTracking = false;
  POINT pt = PointFromLParam(lParam);
  // The tooltip comes from the control under the point, while the hover event goes to the control
  // that last got MOUSEENTER.
  CControlUI* pHover = FindControl(pt);
  if (pHover == nullptr) return false;
  if (m_pEventHover != nullptr) {
    tagTEventUI event = NewEvent(UIEVENT_MOUSEHOVER, m_pEventHover);
    event.ptMouse = pt;
    m_pEventHover->Event(event);
  }
  CStdString sToolTip = pHover->GetToolTip();
  if (!sToolTip.IsEmpty()) ShowToolTip(sToolTip, pHover->GetPos());
  return true;
}

void CPaintManagerUI::ShowToolTip(const CStdString& sToolTip, const RECT& rcItem) {
  std::memset(&m_ToolTip, 0, sizeof(m_ToolTip));
  m_ToolTip.cbSize = sizeof(TOOLINFO);
  // TTF_IDISHWND with the window as uId gives one tool per window; each call moves that tool's
  // rectangle to the hovered control.
  m_ToolTip.uFlags = TTF_IDISHWND;
  m_ToolTip.hwnd = m_hWndPaint;
  m_ToolTip.uId = reinterpret_cast<UINT_PTR>(m_hWndPaint);
  m_ToolTip.hinst = m_hInstance;
  m_ToolTip.lpszText = const_cast<LPSTR>(sToolTip.GetData());
  m_ToolTip.rect = rcItem;
  // The tooltip window is made and its tool added once; later calls only update the tool and
  // activate it.
  if (m_hwndTooltip == nullptr) {
    m_hwndTooltip = ::CreateWindowEx(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                     CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWndPaint, nullptr,
                                     m_hInstance, nullptr);
    if (m_hwndTooltip != nullptr) ::SendMessage(m_hwndTooltip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&m_ToolTip));
  }
  if (m_hwndTooltip != nullptr) {
    ::SendMessage(m_hwndTooltip, TTM_SETTOOLINFO, 0, reinterpret_cast<LPARAM>(&m_ToolTip));
    ::SendMessage(m_hwndTooltip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&m_ToolTip));
  }
  // The tooltip window copies the text while it handles the messages; the caller's copy may die after this.
  m_ToolTip.lpszText = nullptr;
}

bool CPaintManagerUI::OnMouseLeave() {
  if (m_hwndTooltip != nullptr)
    ::SendMessage(m_hwndTooltip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&m_ToolTip));
  // While tracking, a synthetic move with lParam -1 decodes to (-1, -1), outside the client
  // rectangle the root is laid out on, so OnMouseMove sends the hovered control its leave.
  if (m_bMouseTracking) ::SendMessage(m_hWndPaint, WM_MOUSEMOVE, 0, static_cast<LPARAM>(-1));
  m_bMouseTracking = false;
  return false;
}

bool CPaintManagerUI::OnMouseMove(LPARAM lParam) {
  if (!m_bMouseTracking) {
    TRACKMOUSEEVENT tme = {};
    tme.cbSize = sizeof(TRACKMOUSEEVENT);
    tme.dwFlags = TME_HOVER | TME_LEAVE;
    tme.hwndTrack = m_hWndPaint;
    // The hover delay follows the tooltip's initial delay once a tooltip exists, and is 1000 ms
    // before that.
    tme.dwHoverTime = m_hwndTooltip == nullptr
                          ? 1000UL
                          : static_cast<DWORD>(::SendMessage(m_hwndTooltip, TTM_GETDELAYTIME, TTDT_INITIAL, 0L));
    ::TrackMouseEvent(&tme);
    m_bMouseTracking = true;
  }
  POINT pt = PointFromLParam(lParam);
  m_ptLastMousePos = pt;
  CControlUI* pNewHover = FindControl(pt);
  // Over a control of another manager nothing changes: no leave, enter or move is sent.
  if (pNewHover != nullptr && pNewHover->GetManager() != this) return false;
  tagTEventUI event = NewEvent(0, nullptr);
  event.ptMouse = pt;
  // The old hover control gets its leave, and the tooltip is hidden, before the new control gets
  // its enter.
  if (pNewHover != m_pEventHover && m_pEventHover != nullptr) {
    event.Type = UIEVENT_MOUSELEAVE;
    event.pSender = m_pEventHover;
    m_pEventHover->Event(event);
    m_pEventHover = nullptr;
    if (m_hwndTooltip != nullptr)
      ::SendMessage(m_hwndTooltip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&m_ToolTip));
  }
  if (pNewHover != m_pEventHover && pNewHover != nullptr) {
    event.Type = UIEVENT_MOUSEENTER;
    event.pSender = pNewHover;
    pNewHover->Event(event);
    m_pEventHover = pNewHover;
  }
  // A pressed control follows the mouse wherever it goes; otherwise the control under it does.
  CControlUI* pMoveTarget = m_pEventClick != nullptr ? m_pEventClick : pNewHover;
  if (pMoveTarget != nullptr) {
    event.Type = UIEVENT_MOUSEMOVE;
    event.pSender = pMoveTarget;
    pMoveTarget->Event(event);
  }
  return false;
}

// The window takes the keyboard focus and the position is remembered; null when the press is not on a control
// of this manager.
CControlUI* CPaintManagerUI::PressedControl(LPARAM lParam, POINT& pt) {
  ::SetFocus(m_hWndPaint);
  pt = PointFromLParam(lParam);
  m_ptLastMousePos = pt;
  return FindOwnControl(pt);
}

bool CPaintManagerUI::OnLButtonDown(WPARAM wParam, LPARAM lParam) {
  POINT pt;
  CControlUI* pControl = PressedControl(lParam, pt);
  if (pControl == nullptr) return false;
  tagTEventUI event = NewEvent(UIEVENT_BUTTONDOWN, pControl);
  event.ptMouse = pt;
  event.wKeyState = static_cast<WORD>(wParam);
  event.wParam = wParam;
  event.lParam = lParam;
  // The pressed control is recorded and capture taken before the event, so the button up reaches
  // it even when the release happens outside the window.
  m_pEventClick = pControl;
  pControl->SetFocus();
  SetCapture();
  pControl->Event(event);
  return false;
}

bool CPaintManagerUI::OnLButtonDblClk(WPARAM wParam, LPARAM lParam) {
  POINT pt;
  CControlUI* pControl = PressedControl(lParam, pt);
  if (pControl == nullptr) return false;
  // Unlike a single press, the event carries no wParam or lParam and the focus does not move; the
  // control is recorded only after its event.
  tagTEventUI event = NewEvent(UIEVENT_DBLCLICK, pControl);
  event.ptMouse = pt;
  event.wKeyState = static_cast<WORD>(wParam);
  SetCapture();
  pControl->Event(event);
  m_pEventClick = pControl;
  return false;
}

bool CPaintManagerUI::OnRButtonDown(WPARAM wParam, LPARAM lParam) {
  POINT pt;
  // A right press focuses the control and takes capture, as a left one does, so the right button
  // up goes to the same control.
  CControlUI* pControl = PressedControl(lParam, pt);
  if (pControl == nullptr) return false;
  tagTEventUI event = NewEvent(UIEVENT_RBUTTONDOWN, pControl);
  event.ptMouse = pt;
  event.wKeyState = static_cast<WORD>(wParam);
  event.wParam = wParam;
  event.lParam = lParam;
  pControl->SetFocus();
  SetCapture();
  pControl->Event(event);
  m_pEventClick = pControl;
  return false;
}

bool CPaintManagerUI::OnButtonUp(int eventType, WPARAM wParam, LPARAM lParam) {
  POINT pt = PointFromLParam(lParam);
  // The position is recorded even when no control is pressed.
  m_ptLastMousePos = pt;
  if (m_pEventClick == nullptr) return false;
  // Capture is released before the event, while m_pEventClick is cleared only after it, so it
  // still names the control during its handler.
  ReleaseCapture();
  tagTEventUI event = NewEvent(eventType, m_pEventClick);
  event.ptMouse = pt;
  event.wParam = wParam;
  event.lParam = lParam;
  event.wKeyState = static_cast<WORD>(wParam);
  m_pEventClick->Event(event);
  m_pEventClick = nullptr;
  return false;
}

bool CPaintManagerUI::OnContextMenu(WPARAM wParam, LPARAM lParam) {
  // WM_CONTEXTMENU carries screen coordinates; they are converted to client ones before they are
  // stored.
  POINT pt = PointFromLParam(lParam);
  ::ScreenToClient(m_hWndPaint, &pt);
  m_ptLastMousePos = pt;
  // Delivered only while a control is pressed, to that control, and it ends the press as a button
  // up would.
  if (m_pEventClick == nullptr) return false;
  ReleaseCapture();
  tagTEventUI event = NewEvent(UIEVENT_CONTEXTMENU, m_pEventClick);
  event.ptMouse = pt;
  event.wKeyState = static_cast<WORD>(wParam);
  // lParam carries the pressed control itself instead of the message's point.
  event.lParam = reinterpret_cast<LPARAM>(m_pEventClick);
  m_pEventClick->Event(event);
  m_pEventClick = nullptr;
  return false;
}

bool CPaintManagerUI::OnMouseWheel(WPARAM wParam, LPARAM lParam) {
  POINT pt = PointFromLParam(lParam);
  ::ScreenToClient(m_hWndPaint, &pt);
  m_ptLastMousePos = pt;
  CControlUI* pControl = FindOwnControl(pt);
  if (pControl == nullptr) return false;
  // The wheel delta is the signed high word: 0xFF88 is -120, so wParam becomes 1 for a turn
  // towards the user and 0 for one away.
  const int zDelta = static_cast<int>(static_cast<short>(HIWORD(wParam)));
  tagTEventUI event = NewEvent(UIEVENT_SCROLLWHEEL, pControl);
  event.wParam = zDelta < 0 ? 1 : 0;
  event.lParam = lParam;
  event.wKeyState = static_cast<WORD>(MapKeyState());
  // After the scroll a move is sent at the last mouse position, so hover and move events follow
  // content that moved under a still pointer.
  pControl->Event(event);
  ::SendMessage(m_hWndPaint, WM_MOUSEMOVE, 0, MAKELPARAM(m_ptLastMousePos.x, m_ptLastMousePos.y));
  return false;
}

bool CPaintManagerUI::OnSetCursor(WPARAM wParam, LPARAM lParam) {
  // Only the client area is handled; the frame keeps the system's cursors.
  if (LOWORD(lParam) != HTCLIENT) return false;
  // While captured the message is consumed without a change, so the cursor set at the press stays
  // during a drag.
  if (m_bMouseCapture) return true;
  POINT pt = {};
  ::GetCursorPos(&pt);
  ::ScreenToClient(m_hWndPaint, &pt);
  CControlUI* pControl = FindControl(pt);
  if (pControl == nullptr) return false;
  // Only controls flagged UIFLAG_SETCURSOR set the cursor; for the others default handling
  // applies.
  if ((pControl->GetControlFlags() & UIFLAG_SETCURSOR) == 0) return false;
  tagTEventUI event = NewEvent(UIEVENT_SETCURSOR, nullptr);
  event.wParam = wParam;
  event.lParam = lParam;
  event.ptMouse = pt;
  event.wKeyState = static_cast<WORD>(MapKeyState());
  pControl->Event(event);
  return true;
}

// WM_KEYDOWN and WM_CHAR go to the focused control; a key down also names the control its key up goes to.
bool CPaintManagerUI::OnKeyToFocus(int eventType, WPARAM wParam) {
  if (m_pFocus == nullptr) return false;
  tagTEventUI event = NewEvent(eventType, nullptr);
  event.chKey = static_cast<char>(wParam);
  event.ptMouse = m_ptLastMousePos;
  event.wKeyState = static_cast<WORD>(MapKeyState());
  // Kept in a local so the event still reaches the same control if a handler changes m_pFocus.
  CControlUI* pFocus = m_pFocus;
  // Only a key down records the key-up target; WM_CHAR leaves it alone.
  if (eventType == UIEVENT_KEYDOWN) m_pEventKey = pFocus;
  pFocus->Event(event);
  return false;
}

bool CPaintManagerUI::OnKeyUp(WPARAM wParam) {
  if (m_pEventKey == nullptr) return false;
  tagTEventUI event = NewEvent(UIEVENT_KEYUP, nullptr);
  event.chKey = static_cast<char>(wParam);
  event.ptMouse = m_ptLastMousePos;
  event.wKeyState = static_cast<WORD>(MapKeyState());
  CControlUI* pKey = m_pEventKey;
  // Cleared before delivery, so the key up reaches the control that got the key down, even if the
  // focus has moved since, and reaches it once.
  m_pEventKey = nullptr;
  pKey->Event(event);
  return false;
}

// A native child's notification goes back to the child as the reflected message (+0x2000).
bool CPaintManagerUI::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  auto* lpNMHDR = reinterpret_cast<LPNMHDR>(lParam);
  // The message is reflected only while the sending window exists, and that window's answer
  // becomes the result.
  if (lpNMHDR == nullptr || !::IsWindow(lpNMHDR->hwndFrom)) return false;
  lRes = ::SendMessage(lpNMHDR->hwndFrom, WM_NOTIFY + 0x2000, wParam, lParam);
  return true;
}

bool CPaintManagerUI::ReflectToChild(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  // For these messages lParam is the child window; a null lParam, as in a menu's WM_COMMAND, is
  // left unhandled.
  HWND hWndChild = reinterpret_cast<HWND>(lParam);
  if (hWndChild == nullptr || !::IsWindow(hWndChild)) return false;
  lRes = ::SendMessage(hWndChild, uMsg + 0x2000, wParam, lParam);
  return true;
}

void CPaintManagerUI::PaintPass() {
  RECT rcPaint = {0, 0, 0, 0};
  if (!::GetUpdateRect(m_hWndPaint, &rcPaint, FALSE)) return;
  // Without a root, BeginPaint and EndPaint still validate the region, or WM_PAINT would keep
  // coming.
  if (m_pRoot == nullptr) {
    PAINTSTRUCT ps = {};
    ::BeginPaint(m_hWndPaint, &ps);
    ::EndPaint(m_hWndPaint, &ps);
    return;
  }
  // Layout runs before any drawing, so controls paint at their new positions.
  if (m_bUpdateNeeded) LayoutPass();
  if (m_bFocusNeeded) {
    // If layout asked for another pass, the focus move waits for that repaint; otherwise the focus
    // moves forward from the current control, or to the first tab stop when none has focus.
    if (m_bUpdateNeeded) {
      ::InvalidateRect(m_hWndPaint, nullptr, FALSE);
    } else {
      SetNextTabControl();
    }
  }
  // The off-screen pair is made on demand at the client size; LayoutPass frees it when the root is
  // laid out anew, so it is remade at the new size.
  if (m_bOffscreenPaint && m_hbmpOffscreen == nullptr) {
    RECT rcClient = {0, 0, 0, 0};
    ::GetClientRect(m_hWndPaint, &rcClient);
    m_hDcOffscreen = ::CreateCompatibleDC(m_hDcPaint);
    m_hbmpOffscreen =
        ::CreateCompatibleBitmap(m_hDcPaint, rcClient.right - rcClient.left, rcClient.bottom - rcClient.top);
  }

  PAINTSTRUCT ps = {};
  ::BeginPaint(m_hWndPaint, &ps);
  // Drawing happens only on this path; otherwise BeginPaint and EndPaint just validate the region.
  if (m_bOffscreenPaint && m_hDcOffscreen != nullptr && m_hbmpOffscreen != nullptr) PaintOffscreen(ps, rcPaint);
  ::EndPaint(m_hWndPaint, &ps);
  // A layout asked for while painting gets a full repaint of its own.
  if (m_bUpdateNeeded) ::InvalidateRect(m_hWndPaint, nullptr, FALSE);
}

// A root that needs it is laid out over the whole client area (and the off-screen bitmaps, now the wrong size,
// go); otherwise each control that asked is laid out again where it stands. The first layout says "windowinit".
void CPaintManagerUI::LayoutPass() {
  // Cleared first, so a NeedUpdate made during this layout asks for another pass.
  m_bUpdateNeeded = false;
  RECT rcClient = {0, 0, 0, 0};
  ::GetClientRect(m_hWndPaint, &rcClient);
  // Nothing is laid out while the client area is empty, as when the window is minimized.
  if (UIIsRectEmpty(&rcClient)) return;
  if (m_pRoot->IsUpdateNeeded()) {
    m_pRoot->SetPos(rcClient);
    ReleaseOffscreen();
  } else {
    CControlUI* pControl = nullptr;
    // The loop stops only once no visible control reports IsUpdateNeeded, so each control's SetPos
    // must clear that state or the loop never ends.
    while ((pControl = m_pRoot->FindControl(__FindControlFromUpdate, nullptr, UIFIND_VISIBLE | UIFIND_ME_FIRST)) !=
           nullptr) {
      pControl->SetPos(pControl->GetPos());
    }
  }
  if (m_bFirstLayout) {
    m_bFirstLayout = false;
    // "windowinit" goes out synchronously after the first layout, so its receivers see the
    // controls already placed.
    SendNotify(m_pRoot, "windowinit", 0, 0, false);
  }
  WriteControlMap(*this);
}

void CPaintManagerUI::ReleaseOffscreen() {
  if (m_hDcOffscreen != nullptr) ::DeleteDC(m_hDcOffscreen);
  if (m_hDcBackground != nullptr) ::DeleteDC(m_hDcBackground);
  if (m_hbmpOffscreen != nullptr) ::DeleteObject(m_hbmpOffscreen);
  if (m_hbmpBackground != nullptr) ::DeleteObject(m_hbmpBackground);
  // The handles are cleared so the next paint knows to remake them.
  m_hDcOffscreen = m_hDcBackground = nullptr;
  m_hbmpOffscreen = m_hbmpBackground = nullptr;
}

// The paint rectangle is drawn off screen (over the saved background when the window is translucent), the
// post-paint controls on top, then copied to the window at once.
void CPaintManagerUI::PaintOffscreen(const PAINTSTRUCT& ps, const RECT& rcUpdate) {
  // The off-screen bitmap is selected for this paint only, and the old one goes back at the end.
  HBITMAP hOldBitmap = static_cast<HBITMAP>(::SelectObject(m_hDcOffscreen, m_hbmpOffscreen));
  const int iSaveDC = ::SaveDC(m_hDcOffscreen);
  const RECT& rc = ps.rcPaint;
  const int w = rc.right - rc.left;
  const int h = rc.bottom - rc.top;
  if (m_bAlphaBackground) {
    // The background is captured from the window's DC on the first translucent paint after the
    // pair is made, and reused by later paints.
    if (m_hbmpBackground == nullptr) {
      RECT rcClient = {0, 0, 0, 0};
      ::GetClientRect(m_hWndPaint, &rcClient);
      m_hDcBackground = ::CreateCompatibleDC(m_hDcPaint);
      m_hbmpBackground =
          ::CreateCompatibleBitmap(m_hDcPaint, rcClient.right - rcClient.left, rcClient.bottom - rcClient.top);
      ::SelectObject(m_hDcBackground, m_hbmpBackground);
      ::BitBlt(m_hDcBackground, rc.left, rc.top, w, h, ps.hdc, rc.left, rc.top, SRCCOPY);
    } else {
      ::SelectObject(m_hDcBackground, m_hbmpBackground);
    }
    ::BitBlt(m_hDcOffscreen, rc.left, rc.top, w, h, m_hDcBackground, rc.left, rc.top, SRCCOPY);
  }
  m_pRoot->DoPaint(m_hDcOffscreen, ps.rcPaint);
  // Post-paint controls draw after the whole tree, in array order, so a later entry covers an
  // earlier one.
  for (int i = 0; i < m_aPostPaintControls.GetSize(); i++) {
    static_cast<CControlUI*>(m_aPostPaintControls[i])->DoPostPaint(m_hDcOffscreen, ps.rcPaint);
  }
  ::RestoreDC(m_hDcOffscreen, iSaveDC);
  ::BitBlt(ps.hdc, rc.left, rc.top, w, h, m_hDcOffscreen, rc.left, rc.top, SRCCOPY);
  ::SelectObject(m_hDcOffscreen, hOldBitmap);
  // The frame goes straight onto the window after the copy, so it never enters the off-screen
  // bitmap; it uses the rectangle GetUpdateRect gave before BeginPaint.
  if (m_bShowUpdateRect) {
    HPEN hOldPen = static_cast<HPEN>(::SelectObject(ps.hdc, UpdateRectPen()));
    HGDIOBJ hOldBrush = ::SelectObject(ps.hdc, ::GetStockObject(NULL_BRUSH));
    ::Rectangle(ps.hdc, rcUpdate.left, rcUpdate.top, rcUpdate.right, rcUpdate.bottom);
    ::SelectObject(ps.hdc, hOldBrush);
    ::SelectObject(ps.hdc, hOldPen);
  }
}

///////////////////////////////////////////////////////////////////////////////////////////////////////////////////
// Receivers, filters and post-paint controls

bool CPaintManagerUI::AddNotifier(INotifyUI* pNotifier) { return m_aNotifiers.Add(pNotifier); }
bool CPaintManagerUI::RemoveNotifier(INotifyUI* pNotifier) {
  const int i = m_aNotifiers.Find(pNotifier);
  // Find gives a negative index when the entry is absent, and false is then returned.
  return i >= 0 && m_aNotifiers.Remove(i);
}
bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* pFilter) { return m_aPreMessageFilters.Add(pFilter); }
bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* pFilter) {
  const int i = m_aPreMessageFilters.Find(pFilter);
  return i >= 0 && m_aPreMessageFilters.Remove(i);
}
bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* pFilter) { return m_aMessageFilters.Add(pFilter); }
bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* pFilter) {
  const int i = m_aMessageFilters.Find(pFilter);
  return i >= 0 && m_aMessageFilters.Remove(i);
}
int CPaintManagerUI::GetPostPaintCount() const { return m_aPostPaintControls.GetSize(); }
bool CPaintManagerUI::AddPostPaint(CControlUI* pControl) { return m_aPostPaintControls.Add(pControl); }
bool CPaintManagerUI::RemovePostPaint(CControlUI* pControl) {
  const int i = m_aPostPaintControls.Find(pControl);
  return i >= 0 && m_aPostPaintControls.Remove(i);
}
bool CPaintManagerUI::SetPostPaintIndex(CControlUI* pControl, int iIndex) {
  // Removed first so the control appears in the list once, then inserted at iIndex.
  RemovePostPaint(pControl);
  return m_aPostPaintControls.InsertAt(iIndex, pControl);
}

///////////////////////////////////////////////////////////////////////////////////////////////////////////////////
// Notifications

void CPaintManagerUI::SendNotify(CControlUI* pControl, const char* pstrMessage, WPARAM wParam, LPARAM lParam,
                                 bool bAsync) {
  tagTNotifyUI Msg;
  // A null message gives an empty type; the point and time set here are replaced by the overload
  // below.
  Msg.sType = pstrMessage ? pstrMessage : "";
  Msg.pSender = pControl;
  Msg.dwTimestamp = 0;
  Msg.ptMouse = POINT{0, 0};
  Msg.wParam = wParam;
  Msg.lParam = lParam;
  SendNotify(Msg, bAsync);
}

void CPaintManagerUI::SendNotify(tagTNotifyUI& Msg, bool bAsync) {
  // Point and time are taken at sending, so an async notification carries the state at the moment
  // it was sent, not at delivery.
  Msg.ptMouse = m_ptLastMousePos;
  Msg.dwTimestamp = ::GetTickCount();
  if (bAsync) {
    auto* pMsg = new tagTNotifyUI(Msg);
    // If the queue refuses the copy, it is freed and the notification is lost.
    if (!m_aAsyncNotify.Add(pMsg)) delete pMsg;
    return;
  }
  DeliverNotify(Msg);
}

void CPaintManagerUI::DeliverNotify(tagTNotifyUI& Msg) {
  // The sender's own OnNotify runs first, then each notifier in the order added; a null sender, as
  // after ReapObjects, skips the first step.
  if (Msg.pSender != nullptr && Msg.pSender->OnNotify) Msg.pSender->OnNotify(&Msg);
  for (int i = 0; i < m_aNotifiers.GetSize(); i++) static_cast<INotifyUI*>(m_aNotifiers[i])->Notify(Msg);
}

void CPaintManagerUI::DeliverAsyncNotify() {
  while (m_aAsyncNotify.GetSize() > 0) {
    auto* pMsg = static_cast<tagTNotifyUI*>(m_aAsyncNotify[0]);
    // Each message leaves the queue before delivery, so a receiver that queues more or re-enters
    // MessageHandler does not see it twice; newly queued ones go out in the same loop.
    m_aAsyncNotify.Remove(0);
    DeliverNotify(*pMsg);
    delete pMsg;
  }
}

///////////////////////////////////////////////////////////////////////////////////////////////////////////////////
// Root, delayed cleanup and forgetting controls

bool CPaintManagerUI::AttachDialog(CControlUI* pControl) {
  // Focus and event targets are cleared first, so no event reaches the old tree while it is taken
  // apart.
  SetFocus(nullptr);
  m_pEventKey = nullptr;
  m_pEventHover = nullptr;
  m_pEventClick = nullptr;
  if (m_pRoot != nullptr) {
    m_aPostPaintControls.Empty();
    // The old tree leaves this manager: forget every control of it now, since its destruction will not.
    CStdPtrArray* pAll = FindSubControlsByClass(m_pRoot, "*");
    // Copied because the search returns the shared m_aFoundControls, which any later class search
    // overwrites.
    CStdPtrArray old(*pAll);
    for (int i = 0; i < old.GetSize(); i++) ReapObjects(static_cast<CControlUI*>(old[i]));
    m_pRoot->SetManager(nullptr, nullptr, false);
    // The old root is detached and deleted later through the cleanup message, so it outlives the
    // current message.
    AddDelayedCleanup(m_pRoot);
    m_aFoundControls.Empty();
  }
  m_pRoot = pControl;
  // These flags make the next paint lay out the new tree, send "windowinit" and give the focus to
  // a tab stop.
  m_bUpdateNeeded = true;
  m_bFirstLayout = true;
  m_bFocusNeeded = true;
  if (pControl == nullptr) return false;
  return InitControls(pControl);
}

bool CPaintManagerUI::InitControls(CControlUI* pControl, CControlUI* pParent) {
  if (pControl == nullptr) return false;
  // A parent passed in wins over the control's own parent.
  pControl->SetManager(this, pParent != nullptr ? pParent : pControl->GetParent(), true);
  // The walk visits the whole subtree; when names repeat, the control visited last holds the name.
  pControl->FindControl(__FindControlFromNameHash, this, UIFIND_ALL);
  return true;
}

void CPaintManagerUI::AddDelayedCleanup(CControlUI* pControl) {
  // The control is detached from its parent but stays in memory until OnDelayedCleanup or
  // ReleaseEventState deletes it.
  pControl->SetManager(this, nullptr, false);
  m_aDelayedCleanup.Add(pControl);
  ::PostMessage(m_hWndPaint, UIMSG_DELAYEDCLEANUP, 0, 0L);
}

void CPaintManagerUI::ReapObjects(CControlUI* pControl) {
  if (pControl == m_pEventKey) m_pEventKey = nullptr;
  if (pControl == m_pEventHover) m_pEventHover = nullptr;
  if (pControl == m_pEventClick) m_pEventClick = nullptr;
  if (pControl == m_pFocus) m_pFocus = nullptr;
  KillTimer(pControl);
  const CStdString sName = pControl->GetName();
  // The name entry is removed only if it points at this very control, so another control of the
  // same name keeps its entry.
  if (!sName.IsEmpty() && pControl == m_mNameHash.Find(sName)) m_mNameHash.Remove(sName);
  for (int i = 0; i < m_aAsyncNotify.GetSize(); i++) {
    auto* pMsg = static_cast<tagTNotifyUI*>(m_aAsyncNotify[i]);
    // Queued notifications from the control stay queued but lose their sender.
    if (pMsg->pSender == pControl) pMsg->pSender = nullptr;
  }
}

///////////////////////////////////////////////////////////////////////////////////////////////////////////////////
// Option groups

bool CPaintManagerUI::AddOptionGroup(const char* pStrGroupName, CControlUI* pControl) {
  void* lp = m_mOptionGroup.Find(pStrGroupName);
  if (lp != nullptr) {
    auto* aOptionGroup = static_cast<CStdPtrArray*>(lp);
    for (int i = 0; i < aOptionGroup->GetSize(); i++) {
      // A control already in the group is not added twice.
      if (static_cast<CControlUI*>(aOptionGroup->GetAt(i)) == pControl) return false;
    }
    return aOptionGroup->Add(pControl);
  }
  auto* aOptionGroup = new CStdPtrArray(6);
  aOptionGroup->Add(pControl);
  // If the map refuses the group, the new array is freed.
  if (!m_mOptionGroup.Insert(pStrGroupName, aOptionGroup)) {
    delete aOptionGroup;
    return false;
  }
  return true;
}

CStdPtrArray* CPaintManagerUI::GetOptionGroup(const char* pStrGroupName) {
  return static_cast<CStdPtrArray*>(m_mOptionGroup.Find(pStrGroupName));
}

void CPaintManagerUI::RemoveOptionGroup(const char* pStrGroupName, CControlUI* pControl) {
  auto* aOptionGroup = static_cast<CStdPtrArray*>(m_mOptionGroup.Find(pStrGroupName));
  if (aOptionGroup == nullptr) return;
  for (int i = 0; i < aOptionGroup->GetSize(); i++) {
    if (static_cast<CControlUI*>(aOptionGroup->GetAt(i)) == pControl) {
      aOptionGroup->Remove(i);
      break;
    }
  }
  // An emptied group is deleted and unmapped, so GetOptionGroup then returns null for it.
  if (aOptionGroup->IsEmpty()) {
    delete aOptionGroup;
    m_mOptionGroup.Remove(pStrGroupName);
  }
}

void CPaintManagerUI::RemoveAllOptionGroups() {
  for (int i = 0; i < m_mOptionGroup.GetSize(); i++) {
    // Entries are read by index, and each key's array is deleted before the map is reset.
    if (const char* key = m_mOptionGroup.GetAt(i)) delete static_cast<CStdPtrArray*>(m_mOptionGroup.Find(key));
  }
  m_mOptionGroup.Resize(83);
}

///////////////////////////////////////////////////////////////////////////////////////////////////////////////////
// Focus

CControlUI* CPaintManagerUI::GetFocus() const { return m_pFocus; }

void CPaintManagerUI::SetFocus(CControlUI* pControl) {
  HWND hFocusWnd = ::GetFocus();
  // The paint window takes the keyboard focus only when the focused control changes.
  if (hFocusWnd != m_hWndPaint && pControl != m_pFocus) ::SetFocus(m_hWndPaint);
  if (pControl == m_pFocus) return;
  if (m_pFocus != nullptr) {
    // The killfocus event carries the control about to receive the focus as its sender.
    tagTEventUI event = NewEvent(UIEVENT_KILLFOCUS, pControl);
    CControlUI* pOld = m_pFocus;
    pOld->Event(event);
    SendNotify(pOld, "killfocus");
    m_pFocus = nullptr;
  }
  if (pControl == nullptr) return;
  // A control of another manager, or a hidden or disabled one, is refused, and the focus stays
  // null after the old control lost it.
  if (pControl->GetManager() == this && pControl->IsVisible() && pControl->IsEnabled()) {
    m_pFocus = pControl;
    tagTEventUI event = NewEvent(UIEVENT_SETFOCUS, pControl);
    m_pFocus->Event(event);
    SendNotify(m_pFocus, "setfocus");
  }
}

void CPaintManagerUI::SetFocusNeeded(CControlUI* pControl) {
  ::SetFocus(m_hWndPaint);
  if (pControl == nullptr) return;
  if (m_pFocus != nullptr) {
    tagTEventUI event = NewEvent(UIEVENT_KILLFOCUS, pControl);
    CControlUI* pOld = m_pFocus;
    pOld->Event(event);
    SendNotify(pOld, "killfocus");
    m_pFocus = nullptr;
  }
  // Walking backward from pControl gives the tab stop before it, or null if pControl comes first,
  // and that control is stored without events; the next paint moves forward from there onto
  // pControl. Example: with tab stops A, B, C and pControl C, m_pFocus becomes B and the paint
  // focuses C.
  FINDTABINFO info = {};
  info.pFocus = pControl;
  info.bForward = false;
  m_pFocus = m_pRoot != nullptr ? m_pRoot->FindControl(__FindControlFromTab, &info,
                                                       UIFIND_VISIBLE | UIFIND_ENABLED | UIFIND_ME_FIRST)
                                : nullptr;
  m_bFocusNeeded = true;
  if (m_pRoot != nullptr && m_pRoot->IsVisible()) m_pRoot->NeedUpdate();
}

bool CPaintManagerUI::SetNextTabControl(bool bForward) {
  // A forward move asked for while a layout is pending is handed to the paint pass, which calls
  // this again after the layout.
  if (m_bUpdateNeeded && bForward) {
    m_bFocusNeeded = true;
    ::InvalidateRect(m_hWndPaint, nullptr, FALSE);
    return true;
  }
  // Without a root there is nothing to focus, and the request is dropped.
  if (m_pRoot == nullptr) {
    m_bFocusNeeded = false;
    return true;
  }
  FINDTABINFO info1 = {};
  info1.pFocus = m_pFocus;
  info1.bForward = bForward;
  // Forward, the walk stops at the first tab stop after the focus, or at the first tab stop when
  // nothing has focus; backward, it stops at the tab stop before the focus.
  CControlUI* pControl =
      m_pRoot->FindControl(__FindControlFromTab, &info1, UIFIND_VISIBLE | UIFIND_ENABLED | UIFIND_ME_FIRST);
  if (pControl == nullptr) {
    // Nothing found forward means the focus was the last tab stop, so a fresh search wraps to the
    // first.
    if (bForward) {
      FINDTABINFO info2 = {};
      info2.bForward = true;
      pControl =
          m_pRoot->FindControl(__FindControlFromTab, &info2, UIFIND_VISIBLE | UIFIND_ENABLED | UIFIND_ME_FIRST);
    } else {
      // Nothing found backward means the focus was the first tab stop, so the walk ran to the end
      // and pLast is the last tab stop. Example: with A, B, C and the focus on A, it moves to C.
      pControl = info1.pLast;
    }
  }
  if (pControl != nullptr) SetFocus(pControl);
  m_bFocusNeeded = false;
  return true;
}

///////////////////////////////////////////////////////////////////////////////////////////////////////////////////
// Capture

void CPaintManagerUI::SetCapture() {
  ::SetCapture(m_hWndPaint);
  // OnSetCursor reads this flag to keep the cursor during a drag.
  m_bMouseCapture = true;
}

void CPaintManagerUI::ReleaseCapture() {
  ::ReleaseCapture();
  m_bMouseCapture = false;
}

bool CPaintManagerUI::IsCaptured() { return m_bMouseCapture; }

///////////////////////////////////////////////////////////////////////////////////////////////////////////////////
// Timers

bool CPaintManagerUI::SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse) {
  for (int i = 0; i < m_aTimers.GetSize(); i++) {
    auto* pTimer = static_cast<TIMERINFO*>(m_aTimers[i]);
    // For the same control, window and local id, a live timer is not restarted (false), while a
    // killed one restarts under its old native id.
    if (pTimer->pSender == pControl && pTimer->hWnd == m_hWndPaint && pTimer->nLocalID == nTimerID) {
      if (pTimer->bKilled) {
        if (::SetTimer(m_hWndPaint, pTimer->uWinTimer, uElapse, nullptr)) {
          pTimer->bKilled = false;
          return true;
        }
        return false;
      }
      return false;
    }
  }

  // Native ids wrap after 254: skip one still held by a timer of this window.
  for (int tries = 0; tries < 255; tries++) {
    // Ids run modulo 255, so after 253 come 254, then 0, then 1; an id held by any record of this
    // window, killed or live, is passed over.
    m_uTimerID = (m_uTimerID + 1) % 0xFF;
    bool bInUse = false;
    for (int i = 0; i < m_aTimers.GetSize() && !bInUse; i++) {
      const auto* pTimer = static_cast<const TIMERINFO*>(m_aTimers[i]);
      bInUse = pTimer->hWnd == m_hWndPaint && pTimer->uWinTimer == m_uTimerID;
    }
    if (!bInUse) break;
  }
  if (!::SetTimer(m_hWndPaint, m_uTimerID, uElapse, nullptr)) return false;
  auto* pTimer = new TIMERINFO{pControl, nTimerID, m_hWndPaint, m_uTimerID, false};
  // If the record cannot be stored, the native timer is killed again, so no timer fires without a
  // record.
  if (!m_aTimers.Add(pTimer)) {
    ::KillTimer(m_hWndPaint, pTimer->uWinTimer);
    delete pTimer;
    return false;
  }
  return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* pControl, UINT nTimerID) {
  for (int i = 0; i < m_aTimers.GetSize(); i++) {
    auto* pTimer = static_cast<TIMERINFO*>(m_aTimers[i]);
    if (pTimer->pSender == pControl && pTimer->hWnd == m_hWndPaint && pTimer->nLocalID == nTimerID &&
        !pTimer->bKilled) {
      // The native kill is skipped once the window is gone; the record stays, marked killed.
      if (::IsWindow(m_hWndPaint)) ::KillTimer(pTimer->hWnd, pTimer->uWinTimer);
      pTimer->bKilled = true;
      return true;
    }
  }
  return false;
}

void CPaintManagerUI::KillTimer(CControlUI* pControl) {
  // The index advances only when nothing was removed, since Remove shifts the later records down.
  for (int i = 0; i < m_aTimers.GetSize();) {
    auto* pTimer = static_cast<TIMERINFO*>(m_aTimers[i]);
    if (pTimer->pSender == pControl && pTimer->hWnd == m_hWndPaint) {
      if (!pTimer->bKilled && ::IsWindow(m_hWndPaint)) ::KillTimer(pTimer->hWnd, pTimer->uWinTimer);
      delete pTimer;
      m_aTimers.Remove(i);
    } else {
      i++;
    }
  }
}

void CPaintManagerUI::RemoveAllTimers() {
  for (int i = 0; i < m_aTimers.GetSize(); i++) {
    auto* pTimer = static_cast<TIMERINFO*>(m_aTimers[i]);
    if (pTimer->hWnd == m_hWndPaint && !pTimer->bKilled && ::IsWindow(m_hWndPaint))
      ::KillTimer(pTimer->hWnd, pTimer->uWinTimer);
    delete pTimer;
  }
  m_aTimers.Empty();
}

///////////////////////////////////////////////////////////////////////////////////////////////////////////////////
// Lookup

CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
  if (m_pRoot == nullptr) return nullptr;
  return m_pRoot->FindControl(__FindControlFromPoint, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindControl(const char* pstrName) const {
  if (pstrName == nullptr) return nullptr;
  // Looks only in the table filled by InitControls, unlike FindSubControlByName, which walks the
  // tree and ignores case.
  return static_cast<CControlUI*>(m_mNameHash.Find(pstrName));
}

CControlUI* CPaintManagerUI::FindSubControlByPoint(CControlUI* pParent, POINT pt) const {
  // A null parent means the root.
  if (pParent == nullptr) pParent = GetRoot();
  if (pParent == nullptr) return nullptr;
  return pParent->FindControl(__FindControlFromPoint, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* pParent, const char* pstrName) const {
  if (pParent == nullptr) pParent = GetRoot();
  if (pParent == nullptr || pstrName == nullptr) return nullptr;
  return pParent->FindControl(__FindControlFromName, const_cast<char*>(pstrName), UIFIND_ALL);
}

CControlUI* CPaintManagerUI::FindSubControlByClass(CControlUI* pParent, const char* pstrClass, int iIndex) {
  if (pParent == nullptr) pParent = GetRoot();
  if (pParent == nullptr || pstrClass == nullptr || iIndex < 0) return nullptr;
  // The array gets iIndex + 1 slots; the visitor fills the first null slot on each match and stops
  // the walk once the last slot is filled, so with iIndex 2 the third match is returned.
  m_aFoundControls.Resize(iIndex + 1);
  // The previous target is saved and restored, so a class search started inside another leaves the
  // outer one's array in place.
  CStdPtrArray* pOuter = t_pFoundControls;
  t_pFoundControls = &m_aFoundControls;
  CControlUI* pFound = pParent->FindControl(__FindControlFromClass, const_cast<char*>(pstrClass), UIFIND_ALL);
  t_pFoundControls = pOuter;
  // A walk that ends before the last slot is filled returns null.
  return pFound != nullptr ? static_cast<CControlUI*>(m_aFoundControls[iIndex]) : nullptr;
}

CStdPtrArray* CPaintManagerUI::FindSubControlsByClass(CControlUI* pParent, const char* pstrClass) {
  if (pParent == nullptr) pParent = GetRoot();
  // Emptied first, so the result holds only this search's matches; "*" matches every control.
  m_aFoundControls.Empty();
  if (pParent == nullptr || pstrClass == nullptr) return &m_aFoundControls;
  CStdPtrArray* pOuter = t_pFoundControls;
  t_pFoundControls = &m_aFoundControls;
  pParent->FindControl(__FindControlsFromClass, const_cast<char*>(pstrClass), UIFIND_ALL);
  t_pFoundControls = pOuter;
  return &m_aFoundControls;
}

CStdPtrArray* CPaintManagerUI::GetSubControlsByClass() { return &m_aFoundControls; }

///////////////////////////////////////////////////////////////////////////////////////////////////////////////////
// Visitors

CControlUI* CALLBACK CPaintManagerUI::__FindControlFromNameHash(CControlUI* pThis, LPVOID pData) {
  // Always returns null, so the walk covers the whole tree; nameless controls are skipped, and Set
  // replaces an older entry of the same name.
  auto* pManager = static_cast<CPaintManagerUI*>(pData);
  const CStdString sName = pThis->GetName();
  if (sName.IsEmpty()) return nullptr;
  pManager->m_mNameHash.Set(sName, pThis);
  return nullptr;
}

CControlUI* CALLBACK CPaintManagerUI::__FindControlFromCount(CControlUI*, LPVOID pData) {
  // Counts every control visited; the int behind pData must start at zero.
  int* pnCount = static_cast<int*>(pData);
  (*pnCount)++;
  return nullptr;
}

CControlUI* CALLBACK CPaintManagerUI::__FindControlFromPoint(CControlUI* pThis, LPVOID pData) {
  const auto* pPoint = static_cast<const POINT*>(pData);
  // The first control visited whose position contains the point ends the walk.
  return UIPtInRect(&pThis->GetPos(), *pPoint) ? pThis : nullptr;
}

CControlUI* CALLBACK CPaintManagerUI::__FindControlFromTab(CControlUI* pThis, LPVOID pData) {
  auto* pInfo = static_cast<FINDTABINFO*>(pData);
  // At the focus, a forward walk marks the next tab stop as the answer; a backward walk answers
  // with the last tab stop seen, or goes on if there is none yet.
  if (pInfo->pFocus == pThis) {
    if (pInfo->bForward) pInfo->bNextIsIt = true;
    return pInfo->bForward ? nullptr : pInfo->pLast;
  }
  // Controls without UIFLAG_TABSTOP are passed over; the focus itself was handled above whatever
  // its flags.
  if ((pThis->GetControlFlags() & UIFLAG_TABSTOP) == 0) return nullptr;
  pInfo->pLast = pThis;
  if (pInfo->bNextIsIt) return pThis;
  // With no focus to start from, the first tab stop wins.
  if (pInfo->pFocus == nullptr) return pThis;
  return nullptr;
}

CControlUI* CALLBACK CPaintManagerUI::__FindControlFromShortcut(CControlUI* pThis, LPVOID pData) {
  if (!pThis->IsVisible()) return nullptr;
  auto* pFS = static_cast<FINDSHORTCUT*>(pData);
  // Any visible control whose shortcut matches turns bPickNext on, and it is never turned off.
  if (pFS->ch == static_cast<char>(toupper(static_cast<unsigned char>(pThis->GetShortcut())))) pFS->bPickNext = true;
  // A label is never picked, so a label's shortcut passes to the next visible non-label control in
  // the walk.
  if (strstr(pThis->GetClass(), "LabelUI") != nullptr) return nullptr;
  return pFS->bPickNext ? pThis : nullptr;
}

CControlUI* CALLBACK CPaintManagerUI::__FindControlFromUpdate(CControlUI* pThis, LPVOID) {
  return pThis->IsUpdateNeeded() ? pThis : nullptr;
}

CControlUI* CALLBACK CPaintManagerUI::__FindControlFromName(CControlUI* pThis, LPVOID pData) {
  const char* pstrName = static_cast<const char*>(pData);
  const CStdString sName = pThis->GetName();
  if (sName.IsEmpty()) return nullptr;
  // Names compare without regard to case, and nameless controls never match.
  return sName.CompareNoCase(pstrName) == 0 ? pThis : nullptr;
}

CControlUI* CALLBACK CPaintManagerUI::__FindControlFromClass(CControlUI* pThis, LPVOID pData) {
  const char* pstrClass = static_cast<const char*>(pData);
  if (pstrClass == nullptr || t_pFoundControls == nullptr) return nullptr;
  CStdPtrArray& found = *t_pFoundControls;
  // "*" matches every class; any other name must equal GetClass exactly.
  if (strcmp(pstrClass, "*") == 0 || strcmp(pstrClass, pThis->GetClass()) == 0) {
    for (int i = 0; i < found.GetSize(); i++) {
      if (found[i] == nullptr) {
        found.SetAt(i, pThis);
        // The walk ends only when this fills the final slot; earlier matches just take their slot.
        return i == found.GetSize() - 1 ? pThis : nullptr;
      }
    }
  }
  return nullptr;
}

CControlUI* CALLBACK CPaintManagerUI::__FindControlsFromClass(CControlUI* pThis, LPVOID pData) {
  const char* pstrClass = static_cast<const char*>(pData);
  if (pstrClass == nullptr || t_pFoundControls == nullptr) return nullptr;
  // Every match is appended, and the walk never stops early.
  if (strcmp(pstrClass, "*") == 0 || strcmp(pstrClass, pThis->GetClass()) == 0) t_pFoundControls->Add(pThis);
  return nullptr;
}

}  // namespace SkyvaneLib
