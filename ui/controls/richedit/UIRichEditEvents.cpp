// The rich edit control's traffic with its text services: the message filter, events, Enter withheld as
// "return", EN_CHANGE as "RichChange", placing, painting and scrolling.
#include "ui/controls/richedit/UIRichEdit.h"
#include "ui/controls/richedit/UITxtWinHost.h"
#include "ui/controls/scrollbar/UIScrollBar.h"
#include "ui/core/UIRender.h"

namespace SkyvaneLib {

namespace {

// A bar counts only when it exists and is visible.
bool Shown(const CScrollBarUI* pBar) { return pBar != nullptr && pBar->IsVisible(); }

// Bit 8 of the framework's key state: Ctrl.
constexpr UINT kCtrlKeyState = 0x08;

}  // namespace

HRESULT CRichEditUI::TxSendMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* plresult) const {
  if (m_pTwh == nullptr) return S_FALSE;
  // Enter is withheld when returns are not wanted, or when Ctrl is held and Ctrl+Enter is not
  // wanted. Then "return" is notified and S_OK is reported without the text services seeing the
  // key. Example: with want-return on and want-ctrl-return off, Ctrl+Enter gives "return" while
  // plain Enter reaches the text services.
  if (msg == WM_KEYDOWN && LOBYTE(wparam) == VK_RETURN) {
    const bool ctrl = (CPaintManagerUI::MapKeyState() & kCtrlKeyState) != 0;
    if (!m_bWantReturn || (ctrl && !m_bWantCtrlReturn)) {
      if (m_pManager != nullptr) m_pManager->SendNotify(const_cast<CRichEditUI*>(this), "return");
      return S_OK;
    }
  }
  return m_pTwh->GetTextServices()->TxSendMessage(msg, wparam, lparam, plresult);
}

IDropTarget* CRichEditUI::GetTxDropTarget() {
  IDropTarget* pdt = nullptr;
  // The result is null when there is no host or the text services give no target.
  if (m_pTwh == nullptr || m_pTwh->GetTextServices()->TxGetDropTarget(&pdt) != S_OK) return nullptr;
  return pdt;
}

bool CRichEditUI::OnTxViewChanged() { return true; }

void CRichEditUI::OnTxNotify(DWORD iNotify, void* pv) {
  // Only EN_CHANGE with a payload becomes "RichChange"; every other notice is dropped.
  if (iNotify == EN_CHANGE && pv != nullptr && m_pManager != nullptr) m_pManager->SendNotify(this, "RichChange");
}

// Callers must already have checked that the host and manager exist, as MessageHandler does.
bool CRichEditUI::MouseMessageIsMine(UINT uMsg, WPARAM, LPARAM lParam) const {
  // A drag of the text services ends with its release wherever it happens.
  if (m_pTwh->GetFlags() & CTxtWinHost::kCaptured) return true;
  // The coordinates are read as signed 16-bit values, so points left of or above the window stay
  // negative.
  POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  // Presses and releases count only when the manager finds this control at the point, so a control
  // floating over the text takes its own clicks.
  if (uMsg >= WM_LBUTTONDOWN && uMsg <= WM_RBUTTONUP && m_pManager->FindControl(pt) != this) return false;
  // WM_SETCURSOR carries no point: the cursor's own position counts.
  if (uMsg == WM_SETCURSOR) ::GetCursorPos(&pt);
  // Wheel messages carry screen coordinates, as does the cursor position just read, so both are
  // converted to client ones.
  if (uMsg == WM_MOUSEWHEEL || uMsg == WM_SETCURSOR) ::ScreenToClient(m_pManager->GetPaintWindow(), &pt);
  // The point must also fall within the text rectangle, and the manager must not have captured the
  // mouse.
  return UIPtInRect(m_pTwh->GetClientRect(), pt) && !m_pManager->IsCaptured();
}

LRESULT CRichEditUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
  // A hidden, disabled or uninitialised control lets every message pass untouched.
  if (!IsVisible() || !IsEnabled() || m_pTwh == nullptr || m_pManager == nullptr) return 0;
  const bool bMouse = uMsg >= WM_MOUSEFIRST && uMsg <= WM_MOUSELAST;
  if (!IsMouseEnabled() && bMouse) return 0;
  // Only a Ctrl-wheel turn goes to the text services. A plain turn is left to the framework, and
  // DoEvent hands the resulting wheel event to the container.
  if (uMsg == WM_MOUSEWHEEL && (LOWORD(wParam) & MK_CONTROL) == 0) return 0;
  bool bWasHandled = true;
  if (bMouse || uMsg == WM_SETCURSOR) {
    if (!MouseMessageIsMine(uMsg, wParam, lParam)) return 0;
    // A press in the text takes focus first, so the key messages that follow pass the IsFocused
    // test.
    if (uMsg == WM_LBUTTONDOWN || uMsg == WM_LBUTTONDBLCLK || uMsg == WM_RBUTTONDOWN) SetFocus();
    // Set-cursor, help and context-menu messages reach the text services but stay unhandled, so
    // the window still sees them.
    if (uMsg == WM_SETCURSOR) bWasHandled = false;
  } else if ((uMsg >= WM_KEYFIRST && uMsg <= WM_KEYLAST) || uMsg == WM_IME_CHAR) {
    // Keys and IME characters go only to a focused editor.
    if (!IsFocused()) return 0;
  } else if (uMsg == WM_HELP || uMsg == WM_CONTEXTMENU) {
    bWasHandled = false;
  } else {
    return 0;
  }
  LRESULT lResult = 0;
  // bHandled is set only on S_OK, which includes an Enter withheld as "return".
  if (TxSendMessage(uMsg, wParam, lParam, &lResult) == S_OK) bHandled = bWasHandled;
  return lResult;
}

void CRichEditUI::DoEvent(tagTEventUI& event) {
  // With mouse input off, mouse events go to the parent or, failing that, to the base control.
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pParent != nullptr)
      m_pParent->DoEvent(event);
    else
      CControlUI::DoEvent(event);
    return;
  }
  if (event.Type == UIEVENT_SETCURSOR && IsEnabled() && m_pTwh != nullptr) {
    // When the host sets the cursor the event stops here; otherwise the container picks one.
    if (m_pTwh->DoSetCursor(nullptr, &event.ptMouse)) return;
  }
  if (event.Type == UIEVENT_SETFOCUS && m_pTwh != nullptr) {
    // Focus changes and timers are passed to the text services as window messages, with in-place
    // activation before each focus change.
    m_pTwh->ActivateInPlace();
    TxSendMessage(WM_SETFOCUS, 0, 0, nullptr);
  } else if (event.Type == UIEVENT_KILLFOCUS && m_pTwh != nullptr) {
    m_pTwh->ActivateInPlace();
    TxSendMessage(WM_KILLFOCUS, 0, 0, nullptr);
  } else if (event.Type == UIEVENT_TIMER && m_pTwh != nullptr) {
    TxSendMessage(WM_TIMER, event.wParam, event.lParam, nullptr);
  }
  // Ctrl-wheel turns already went to the text services through the message filter, so the
  // container must not scroll for them as well.
  if (event.Type == UIEVENT_SCROLLWHEEL && (event.wKeyState & kCtrlKeyState) != 0) return;
  // Keyboard and mouse events stop here, because the message filter already delivers the window
  // messages behind them to the text services.
  switch (event.Type) {
    case UIEVENT_KEYDOWN:
    case UIEVENT_KEYUP:
    case UIEVENT_CHAR:
    case UIEVENT_SYSKEY:
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_BUTTONUP:
    case UIEVENT_DBLCLICK:
    case UIEVENT_MOUSEMOVE:
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE: return;
    default: break;
  }
  CContainerUI::DoEvent(event);
}

// Example: an inset rectangle 200 wide with a visible 17-wide vertical bar leaves text 183 wide.
// bVertical reports whether that bar was taken off.
RECT CRichEditUI::TextRect(bool& bVertical) const {
  RECT rc = InsetRect();
  bVertical = Shown(m_pVerticalScrollBar);
  if (bVertical) rc.right -= m_pVerticalScrollBar->GetFixedWidth();
  if (Shown(m_pHorizontalScrollBar)) rc.bottom -= m_pHorizontalScrollBar->GetFixedHeight();
  return rc;
}

// The text services report the height the content needs when laid out lWidth wide. The host and
// manager must exist.
LONG CRichEditUI::NaturalHeight(int width) const {
  LONG lWidth = width, lHeight = 0;
  SIZEL szExtent = {-1, -1};
  m_pTwh->GetTextServices()->TxGetNaturalSize(DVASPECT_CONTENT, m_pManager->GetPaintDC(), nullptr, nullptr,
                                               TXTNS_FITTOCONTENT, &szExtent, &lWidth, &lHeight);
  return lHeight;
}

void CRichEditUI::SetPos(RECT rc) {
  CControlUI::SetPos(rc);
  bool bVertical = false;
  rc = TextRect(bVertical);
  if (m_pTwh != nullptr) {
    m_pTwh->SetClientRect(&rc);
    // A bar the text services just hid may still be needed once the text is narrower by its width.
    if (bVertical && m_pManager != nullptr && (!m_pVerticalScrollBar->IsVisible() || m_bVScrollBarFixing)) {
      // This is the width as if the bar were gone. Example: text 183 wide plus a 17-wide bar tests
      // 200. If the text still needs more height than the rectangle has, the bar is shown again at
      // the top and m_bVScrollBarFixing marks it as held here; otherwise a held bar is hidden.
      const int width = rc.right - rc.left + m_pVerticalScrollBar->GetFixedWidth();
      if (NaturalHeight(width) > rc.bottom - rc.top) {
        m_pVerticalScrollBar->SetVisible(true);
        m_pVerticalScrollBar->SetScrollPos(0);
        m_pVerticalScrollBar->SetPos(m_pVerticalScrollBar->GetPos());
        m_bVScrollBarFixing = true;
      } else if (m_bVScrollBarFixing) {
        m_pVerticalScrollBar->SetVisible(false);
        m_bVScrollBarFixing = false;
      }
    }
  }
  // The bars sit outside the text rectangle: the vertical one to its right, the horizontal one
  // below it.
  if (Shown(m_pVerticalScrollBar))
    m_pVerticalScrollBar->SetPos(
        RECT{rc.right, rc.top, rc.right + m_pVerticalScrollBar->GetFixedWidth(), rc.bottom});
  if (Shown(m_pHorizontalScrollBar))
    m_pHorizontalScrollBar->SetPos(
        RECT{rc.left, rc.bottom, rc.right, rc.bottom + m_pHorizontalScrollBar->GetFixedHeight()});
  // Non-floating children fill the text rectangle; floating ones keep their own placement.
  for (int i = 0; i < m_items.GetSize(); i++) {
    CControlUI* pControl = OwnItem(i);
    if (!pControl->IsVisible()) continue;
    if (pControl->IsFloat())
      SetFloatPos(i);
    else
      pControl->SetPos(rc);
  }
}

void CRichEditUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  RECT rcTemp;
  if (!UIIntersectRect(&rcTemp, &rcPaint, &m_rcItem)) return;
  CRenderClip clip;
  CRenderClip::GenerateClip(hDC, rcTemp, clip);
  // The base paint comes first so the text draws over the background. TxDraw paints only the
  // update area within the host's client rectangle.
  CControlUI::DoPaint(hDC, rcPaint);
  if (m_pTwh != nullptr) {
    RECT rcClient = *m_pTwh->GetClientRect();
    RECT rcUpdate = rcPaint;
    m_pTwh->GetTextServices()->TxDraw(DVASPECT_CONTENT, 0, nullptr, nullptr, hDC, nullptr, &rcClient, nullptr,
                                      &rcUpdate, nullptr, 0, TXTVIEW_ACTIVE);
    // While the bar is held, a paint that finds the text fitting at full width asks for a new
    // layout, in which SetPos can hide the bar.
    if (m_bVScrollBarFixing && m_pVerticalScrollBar != nullptr) {
      const int width = rcClient.right - rcClient.left + m_pVerticalScrollBar->GetFixedWidth();
      if (NaturalHeight(width) <= rcClient.bottom - rcClient.top && IsVisible()) NeedUpdate();
    }
  }
  if (!m_items.IsEmpty()) {
    const RECT rc = ClientRect();
    const bool bInClient = UIIntersectRect(&rcTemp, &rcPaint, &rc);
    CRenderClip childClip;
    if (bInClient) CRenderClip::GenerateClip(hDC, rcTemp, childClip);
    for (int i = 0; i < m_items.GetSize(); i++) {
      CControlUI* pControl = OwnItem(i);
      if (!pControl->IsVisible()) continue;
      RECT rcChild = pControl->GetPos();
      if (!UIIntersectRect(&rcTemp, &rcPaint, &rcChild)) continue;
      // Floating children may paint outside the client rectangle under the control's own clip.
      // Others are painted only where they meet the client rectangle.
      if (pControl->IsFloat()) {
        if (!UIIntersectRect(&rcTemp, &m_rcItem, &rcChild)) continue;
        if (bInClient) CRenderClip::UseOldClipBegin(hDC, childClip);
        pControl->DoPaint(hDC, rcPaint);
        if (bInClient) CRenderClip::UseOldClipEnd(hDC, childClip);
      } else if (bInClient && UIIntersectRect(&rcTemp, &rc, &rcChild)) {
        pControl->DoPaint(hDC, rcPaint);
      }
    }
  }
  // The bars are painted last, so they sit above the text and the children.
  if (Shown(m_pVerticalScrollBar) && UIIntersectRect(&rcTemp, &rcPaint, &m_pVerticalScrollBar->GetPos()))
    m_pVerticalScrollBar->DoPaint(hDC, rcPaint);
  if (Shown(m_pHorizontalScrollBar) && UIIntersectRect(&rcTemp, &rcPaint, &m_pHorizontalScrollBar->GetPos()))
    m_pHorizontalScrollBar->DoPaint(hDC, rcPaint);
}

// The scroll code goes in wParam, with no position.
void CRichEditUI::SendScroll(UINT msg, WORD code) const { TxSendMessage(msg, code, 0, nullptr); }

void CRichEditUI::SetScrollPos(SIZE szPos) {
  int cx = 0, cy = 0;
  if (Shown(m_pVerticalScrollBar)) {
    const int iLastPos = m_pVerticalScrollBar->GetScrollPos();
    if (szPos.cy != iLastPos) {
      m_pVerticalScrollBar->SetScrollPos(szPos.cy);
      m_pVerticalScrollBar->SetPos(m_pVerticalScrollBar->GetPos());
    }
    // cy and cx are the moves the bars actually made, which can differ from the request when a bar
    // limits its position.
    cy = m_pVerticalScrollBar->GetScrollPos() - iLastPos;
  }
  if (Shown(m_pHorizontalScrollBar)) {
    const int iLastPos = m_pHorizontalScrollBar->GetScrollPos();
    if (szPos.cx != iLastPos) {
      m_pHorizontalScrollBar->SetScrollPos(szPos.cx);
      m_pHorizontalScrollBar->SetPos(m_pHorizontalScrollBar->GetPos());
    }
    cx = m_pHorizontalScrollBar->GetScrollPos() - iLastPos;
  }
  if (cy != 0) {
    // Plain text may answer a forward move by putting the bar back: keep the bar where it was moved to.
    const bool bPlain = !m_bRich && m_pTwh != nullptr && Shown(m_pVerticalScrollBar);
    const int iPos = m_pVerticalScrollBar->GetScrollPos();
    // The text services are told the bar's new position, not the requested one.
    TxSendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, LOWORD(iPos)), 0, nullptr);
    if (bPlain && cy > 0 && m_pVerticalScrollBar->GetScrollPos() <= iPos) m_pVerticalScrollBar->SetScrollPos(iPos);
  }
  if (cx != 0) {
    TxSendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, LOWORD(m_pHorizontalScrollBar->GetScrollPos())), 0,
                  nullptr);
  }
}

void CRichEditUI::LineUp() { SendScroll(WM_VSCROLL, SB_LINEUP); }

void CRichEditUI::LineDown() {
  const bool bPlain = !m_bRich && m_pTwh != nullptr && Shown(m_pVerticalScrollBar);
  // The position is read before the scroll so the check below can tell whether the text moved.
  // Example: a bar at 40 that is still at 40 after the step is set to its range.
  const int iPos = bPlain ? m_pVerticalScrollBar->GetScrollPos() : 0;
  SendScroll(WM_VSCROLL, SB_LINEDOWN);
  // Plain text that did not move on is at its end: so is its bar.
  if (bPlain && Shown(m_pVerticalScrollBar) && m_pVerticalScrollBar->GetScrollPos() <= iPos)
    m_pVerticalScrollBar->SetScrollPos(m_pVerticalScrollBar->GetScrollRange());
}

void CRichEditUI::PageUp() { SendScroll(WM_VSCROLL, SB_PAGEUP); }
void CRichEditUI::PageDown() { SendScroll(WM_VSCROLL, SB_PAGEDOWN); }
void CRichEditUI::HomeUp() { SendScroll(WM_VSCROLL, SB_TOP); }
void CRichEditUI::EndDown() { SendScroll(WM_VSCROLL, SB_BOTTOM); }
void CRichEditUI::LineLeft() { SendScroll(WM_HSCROLL, SB_LINELEFT); }
void CRichEditUI::LineRight() { SendScroll(WM_HSCROLL, SB_LINERIGHT); }
void CRichEditUI::PageLeft() { SendScroll(WM_HSCROLL, SB_PAGELEFT); }
void CRichEditUI::PageRight() { SendScroll(WM_HSCROLL, SB_PAGERIGHT); }
void CRichEditUI::HomeLeft() { SendScroll(WM_HSCROLL, SB_LEFT); }
void CRichEditUI::EndRight() { SendScroll(WM_HSCROLL, SB_RIGHT); }

}  // namespace SkyvaneLib
