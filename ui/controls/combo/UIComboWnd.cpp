/*
 * The combo's popup list. ShowDropList sizes and places it, and Create leads to OnCreate, which
 * puts the combo's own item objects into a vertical layout under this window's paint manager.
 * Every message goes through HandleMessage, which counts nesting so that destroying or deleting
 * during a handler waits until the outermost call unwinds. The items go back through GiveItemsBack
 * on WM_CLOSE, on DetachAndDestroy and in OnFinalMessage. The object deletes itself once its
 * window is gone.
 */
#include "ui/controls/combo/UIComboWnd.h"

#include <algorithm>
#include <cstring>

#include "ui/controls/UIControlState.h"
#include "ui/controls/combo/UICombo.h"
#include "ui/controls/containers/UIVerticalLayout.h"
#include "ui/controls/scrollbar/UIScrollBar.h"

namespace SkyvaneLib {

namespace {

// The RECT is read as two POINTs, so both corners map from hWnd's client coordinates to the
// screen.
RECT ToScreen(HWND hWnd, RECT rc) {
  ::MapWindowPoints(hWnd, HWND_DESKTOP, reinterpret_cast<LPPOINT>(&rc), 2);
  return rc;
}

}  // namespace

CComboWnd::CComboWnd()
    : m_pOwner(nullptr), m_pLayout(nullptr), m_iOldSel(-1), m_nHandling(0), m_bDestroyLater(false), m_bGone(false) {}

const char* CComboWnd::GetWindowClassName() const { return "ComboWnd"; }

void CComboWnd::ShowDropList(CComboUI* pOwner) {
  m_pOwner = pOwner;
  // The selection at open time is kept so Escape can restore it.
  m_iOldSel = m_pOwner->GetCurSel();
  const SIZE szDrop = m_pOwner->GetDropBoxSize();
  const RECT rcOwner = m_pOwner->GetPos();
  RECT rc = rcOwner;
  rc.top = rc.bottom;
  rc.bottom = rc.top + szDrop.cy;
  if (szDrop.cx > 0) rc.right = rc.left + szDrop.cx;
  const SIZE szAvailable = {rc.right - rc.left, rc.bottom - rc.top};
  int cyNeeded = 0;
  for (int i = 0; i < m_pOwner->GetCount(); i++) {
    CControlUI* pControl = m_pOwner->GetItemAt(i);
    if (!pControl->IsVisible()) continue;
    cyNeeded += pControl->EstimateSize(szAvailable).cy;
  }
  // The extra 4 pixels cover the layout's 2-pixel inset at top and bottom. Example: three visible
  // 20-pixel items need 64, under a cap of 150. Ten of them need 204 and are cut to 150, with
  // scrolling.
  cyNeeded += 4;
  const int cyPopup = std::min<int>(cyNeeded, szDrop.cy);
  rc.bottom = rc.top + cyPopup;
  HWND hWndPaint = m_pOwner->GetManager()->GetPaintWindow();
  rc = ToScreen(hWndPaint, rc);
  MONITORINFO oMonitor = {};
  oMonitor.cbSize = sizeof(oMonitor);
  ::GetMonitorInfo(::MonitorFromWindow(hWndPaint, MONITOR_DEFAULTTOPRIMARY), &oMonitor);
  // The test uses the work area of the monitor that holds the combo's window, or of the primary
  // monitor.
  if (rc.bottom > oMonitor.rcWork.bottom) {
    // No room below: above the combo, its bottom at the combo's top.
    rc.left = rcOwner.left;
    rc.right = szDrop.cx > 0 ? rc.left + szDrop.cx : rcOwner.right;
    rc.top = rcOwner.top - cyPopup;
    rc.bottom = rcOwner.top;
    rc = ToScreen(hWndPaint, rc);
  }
  Create(hWndPaint, nullptr, WS_POPUP, WS_EX_TOOLWINDOW, rc);
  // On failure the handle stays null, and Activate deletes the object.
  if (m_hWnd == nullptr) return;
  // The application window keeps its active caption while the list is open.
  HWND hWndParent = m_hWnd;
  while (::GetParent(hWndParent) != nullptr) hWndParent = ::GetParent(hWndParent);
  ::ShowWindow(m_hWnd, SW_SHOW);
  ::SendMessage(hWndParent, WM_NCACTIVATE, TRUE, 0L);
}

// This runs inside Create, so m_pOwner is already set. The default "VerticalLayout" attributes
// come first and the fixed look second. The combo's "dropbox" attributes come last and can
// override both.
void CComboWnd::OnCreate() {
  m_pm.Init(m_hWnd);
  m_pLayout = new CVerticalLayoutUI;
  m_pm.UseParentResource(m_pOwner->GetManager());
  m_pLayout->SetManager(&m_pm, nullptr, true);
  const char* pDefaultAttributes = m_pOwner->GetManager()->GetDefaultAttributeList("VerticalLayout");
  if (pDefaultAttributes != nullptr) m_pLayout->ApplyAttributeList(pDefaultAttributes);
  m_pLayout->SetInset(RECT{2, 2, 2, 2});
  m_pLayout->SetBkColor(0xFFFFFFFF);
  m_pLayout->SetBorderColor(0xFF85E4FF);
  m_pLayout->SetBorderSize(2);
  // With auto-destroy off, emptying the layout in GiveItemsBack never deletes the combo's items.
  m_pLayout->SetAutoDestroy(false);
  m_pLayout->EnableScrollBar();
  m_pLayout->ApplyAttributeList(m_pOwner->GetDropBoxAttributeList());
  for (int i = 0; i < m_pOwner->GetCount(); i++) m_pLayout->Add(m_pOwner->GetItemAt(i));
  m_pm.AttachDialog(m_pLayout);
}

// The combo and its items are bound to the combo's own manager again, and this window's manager forgets them
// (focus, hover, timers, names), since it may outlive them a little.
void CComboWnd::GiveItemsBack() {
  // A null owner means the items were already handed back.
  if (m_pOwner == nullptr) return;
  if (m_pLayout != nullptr) {
    for (int i = 0; i < m_pLayout->GetCount(); i++) {
      CStdPtrArray controls(*m_pm.FindSubControlsByClass(m_pLayout->GetItemAt(i), "*"));
      for (int j = 0; j < controls.GetSize(); j++) m_pm.ReapObjects(static_cast<CControlUI*>(controls[j]));
    }
  }
  m_pOwner->SetManager(m_pOwner->GetManager(), m_pOwner->GetParent(), false);
  if (m_pLayout != nullptr) m_pLayout->RemoveAll();  // auto-destroy is off: nothing is deleted
}

void CComboWnd::DetachAndDestroy() {
  GiveItemsBack();
  // The owner is forgotten before destruction, so OnFinalMessage leaves the owner's m_pWindow
  // alone. The owner has already cleared it itself.
  m_pOwner = nullptr;
  // Without a window there is nothing to destroy. The caller deletes the object.
  if (m_hWnd == nullptr) return;
  if (m_nHandling > 0) {
    // Destroying the window now would delete this object under the handler that called us.
    m_bDestroyLater = true;
    ::ShowWindow(m_hWnd, SW_HIDE);
    return;
  }
  ::DestroyWindow(m_hWnd);
}

void CComboWnd::OnFinalMessage(HWND) {
  // A window destroyed with its owner window never saw WM_CLOSE: the items come back here.
  GiveItemsBack();
  // The owner is still set only when the window died without DetachAndDestroy, for example after
  // WM_CLOSE. Then the combo must learn that its list is gone.
  if (m_pOwner != nullptr) {
    m_pOwner->m_pWindow = nullptr;
    m_pOwner->m_uButtonState &= ~static_cast<UINT>(UISTATE_PUSHED);
    m_pOwner->Invalidate();
    m_pOwner = nullptr;
  }
  if (m_nHandling > 0) {
    m_bGone = true;  // HandleMessage deletes the object when its handling unwinds
    return;
  }
  // The layout goes before the paint manager it is bound to.
  delete m_pLayout;
  m_pLayout = nullptr;
  delete this;
}

void CComboWnd::ScrollSelectionIntoView(int iIndex) {
  // Nothing scrolls while the combo has no selection, whatever iIndex is.
  if (m_pOwner == nullptr || m_pLayout == nullptr || m_pOwner->GetCurSel() < 0) return;
  CControlUI* pItem = m_pLayout->GetItemAt(iIndex);
  if (pItem == nullptr) return;
  const RECT rcItem = pItem->GetPos();
  RECT rcList = m_pLayout->GetPos();
  CScrollBarUI* pHorizontalScrollBar = m_pLayout->GetHorizontalScrollBar();
  // A visible horizontal scroll bar covers the bottom of the list, so its height is removed from
  // the visible area.
  if (pHorizontalScrollBar != nullptr && pHorizontalScrollBar->IsVisible())
    rcList.bottom -= pHorizontalScrollBar->GetFixedHeight();
  if (rcItem.top >= rcList.top && rcItem.bottom < rcList.bottom) return;
  int dy = 0;
  // Example: list 0..150, item 160..180, dy is 30 and the list scrolls down 30. An item at -20..0
  // gives dy -20.
  if (rcItem.top < rcList.top) dy = rcItem.top - rcList.top;
  if (rcItem.bottom > rcList.bottom) dy = rcItem.bottom - rcList.bottom;
  if (dy == 0) return;
  SIZE sz = m_pLayout->GetScrollPos();
  sz.cy += dy;
  m_pLayout->SetScrollPos(sz);
}

bool CComboWnd::OnKeyDown(WPARAM wParam) {
  switch (wParam) {
    case VK_ESCAPE:
      // SelectItem also posts WM_CLOSE. The posted WM_KILLFOCUS closes the list in any case.
      m_pOwner->SelectItem(m_iOldSel);
      ScrollSelectionIntoView(m_iOldSel);
      PostMessage(WM_KILLFOCUS);
      // Returning false lets the key go on to the paint manager.
      return false;
    case VK_RETURN:
      PostMessage(WM_KILLFOCUS);
      return false;
    default: {
      tagTEventUI event = {};
      event.Type = UIEVENT_KEYDOWN;
      // Other keys become the combo's own key events, so the arrows change the selection through
      // CComboUI::DoEvent.
      event.chKey = static_cast<char>(wParam);
      event.dwTimestamp = ::GetTickCount();
      m_pOwner->DoEvent(event);
      // A handler of the event may have changed the items, which sends the list away.
      if (m_pOwner != nullptr) ScrollSelectionIntoView(m_pOwner->GetCurSel());
      return true;
    }
  }
}

void CComboWnd::OnMouseWheel(WPARAM wParam, LPARAM lParam) {
  const int zDelta = static_cast<int>(static_cast<short>(HIWORD(wParam)));
  tagTEventUI event = {};
  event.Type = UIEVENT_SCROLLWHEEL;
  // A negative delta (wheel turned toward the user) becomes 1, which the combo reads as the next
  // item.
  event.wParam = zDelta < 0 ? 1 : 0;
  event.lParam = lParam;
  event.dwTimestamp = ::GetTickCount();
  m_pOwner->DoEvent(event);
  if (m_pOwner != nullptr) ScrollSelectionIntoView(m_pOwner->GetCurSel());
}

LRESULT CComboWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  ++m_nHandling;
  const LRESULT lRes = Dispatch(uMsg, wParam, lParam);
  // Only the outermost call acts on a deferred destroy or delete. Nested calls just return.
  if (--m_nHandling > 0) return lRes;
  if (m_bGone) {
    delete m_pLayout;
    m_pLayout = nullptr;
    delete this;
  } else if (m_bDestroyLater && m_hWnd != nullptr) {
    m_bDestroyLater = false;
    ::DestroyWindow(m_hWnd);  // deletes this object through OnFinalMessage
  }
  return lRes;
}

LRESULT CComboWnd::Dispatch(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE:
      OnCreate();
      return 0;
    case WM_CLOSE:
      // Items come back and the combo is laid out again, which puts them back at empty rectangles.
      // Focus returns to the combo, and the message goes on to default handling.
      if (m_pOwner != nullptr) {
        GiveItemsBack();
        m_pOwner->SetPos(m_pOwner->GetPos());
        m_pOwner->SetFocus();
      }
      break;
    case WM_LBUTTONUP: {
      POINT pt = {0, 0};
      ::GetCursorPos(&pt);
      ::ScreenToClient(m_pm.GetPaintWindow(), &pt);
      CControlUI* pControl = m_pm.FindControl(pt);
      // A release over a scroll bar keeps the list open, so it can be dragged.
      if (pControl != nullptr && strcmp(pControl->GetClass(), "ScrollBarUI") != 0) PostMessage(WM_KILLFOCUS);
      break;
    }
    case WM_KEYDOWN:
      // A key that OnKeyDown handled stops here. Escape and Return go on to the paint manager.
      if (m_pOwner != nullptr && OnKeyDown(wParam)) return 0;
      break;
    case WM_MOUSEWHEEL:
      if (m_pOwner == nullptr) break;
      OnMouseWheel(wParam, lParam);
      return 0;
    case WM_KILLFOCUS:
      // wParam names the window gaining focus. The WM_KILLFOCUS this class posts itself carries 0,
      // so it always closes the list.
      if (m_hWnd != reinterpret_cast<HWND>(wParam)) PostMessage(WM_CLOSE);
      break;
    default:
      break;
  }
  LRESULT lRes = 0;
  if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

}  // namespace SkyvaneLib
