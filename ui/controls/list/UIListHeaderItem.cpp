/*
 * A column header that acts as a button and as a width handle. m_uButtonState carries its bits:
 * pushed by a click, captured by a press on the separator band, hot from enter and leave, focused
 * refreshed at each paint. A drag starts with a press in the band of a dragable item; each mouse
 * move then calls DragTo, which sets m_cxFixed and asks the parent for a new layout, and the
 * button up ends the capture and asks once more. Painting picks the pushed, hot or focused image
 * in that order, then draws the separator image over the band and the text inside the padding.
 */
#include "ui/controls/list/UIListHeaderItem.h"

#include <cstring>

#include "ui/controls/UIControlState.h"
#include "ui/controls/UIControlValues.h"
#include "ui/core/UIRender.h"

namespace SkyvaneLib {

// Defaults: a 4 pixel band at the right edge, centred single-line text, font -1 and a minimum
// width of 16.
CListHeaderItemUI::CListHeaderItemUI()
    : m_ptLastMouse{0, 0},
      m_bDragable(true),
      m_uButtonState(0),
      m_iSepWidth(4),
      m_dwTextColor(0),
      m_iFont(-1),
      m_uTextStyle(DT_SINGLELINE | DT_VCENTER | DT_CENTER),
      m_bShowHtml(false),
      m_rcTextPadding{2, 0, 2, 0} {
  SetMinWidth(16);
}

const char* CListHeaderItemUI::GetClass() const { return "ListHeaderItemUI"; }

LPVOID CListHeaderItemUI::GetInterface(const char* pstrName) {
  if (pstrName != nullptr && strcmp(pstrName, "ListHeaderItem") == 0) return static_cast<CListHeaderItemUI*>(this);
  return CControlUI::GetInterface(pstrName);
}

// Set-cursor is asked for only while enabled and with a band width other than 0.
UINT CListHeaderItemUI::GetControlFlags() const { return IsEnabled() && m_iSepWidth != 0 ? UIFLAG_SETCURSOR : 0; }

void CListHeaderItemUI::SetEnabled(bool bEnable) {
  CControlUI::SetEnabled(bEnable);
  // Disabling drops every state bit, so a press or a drag does not outlive it.
  if (!IsEnabled()) m_uButtonState = 0;
}

bool CListHeaderItemUI::IsDragable() const { return m_bDragable; }

void CListHeaderItemUI::SetDragable(bool bDragable) {
  m_bDragable = bDragable;
  // Turning dragging off ends a drag under way but leaves the pushed and hot bits.
  if (!m_bDragable) m_uButtonState &= ~UISTATE_CAPTURED;
}

int CListHeaderItemUI::GetSepWidth() const { return m_iSepWidth; }
void CListHeaderItemUI::SetSepWidth(int iWidth) { m_iSepWidth = iWidth; }
UINT CListHeaderItemUI::GetTextStyle() const { return m_uTextStyle; }

void CListHeaderItemUI::SetTextStyle(UINT uStyle) {
  m_uTextStyle = uStyle;
  Invalidate();
}

DWORD CListHeaderItemUI::GetTextColor() const { return m_dwTextColor; }
void CListHeaderItemUI::SetTextColor(DWORD dwTextColor) { m_dwTextColor = dwTextColor; }
RECT CListHeaderItemUI::GetTextPadding() const { return m_rcTextPadding; }

void CListHeaderItemUI::SetTextPadding(RECT rc) {
  m_rcTextPadding = rc;
  Invalidate();
}

void CListHeaderItemUI::SetFont(int index) { m_iFont = index; }
bool CListHeaderItemUI::IsShowHtml() const { return m_bShowHtml; }

void CListHeaderItemUI::SetShowHtml(bool bShowHtml) {
  if (m_bShowHtml == bShowHtml) return;
  m_bShowHtml = bShowHtml;
  Invalidate();
}

const char* CListHeaderItemUI::GetNormalImage() const { return m_sNormalImage; }
void CListHeaderItemUI::SetNormalImage(const char* pStrImage) { UISetImageText(this, m_sNormalImage, pStrImage); }
const char* CListHeaderItemUI::GetHotImage() const { return m_sHotImage; }
void CListHeaderItemUI::SetHotImage(const char* pStrImage) { UISetImageText(this, m_sHotImage, pStrImage); }
const char* CListHeaderItemUI::GetPushedImage() const { return m_sPushedImage; }
void CListHeaderItemUI::SetPushedImage(const char* pStrImage) { UISetImageText(this, m_sPushedImage, pStrImage); }
const char* CListHeaderItemUI::GetFocusedImage() const { return m_sFocusedImage; }
void CListHeaderItemUI::SetFocusedImage(const char* pStrImage) { UISetImageText(this, m_sFocusedImage, pStrImage); }
const char* CListHeaderItemUI::GetSepImage() const { return m_sSepImage; }
void CListHeaderItemUI::SetSepImage(const char* pStrImage) { UISetImageText(this, m_sSepImage, pStrImage); }

// E.g. an item at 100..200 with width 4 gives 196..200, with width -4 gives 100..104; width 0
// gives an empty band at the right edge.
RECT CListHeaderItemUI::GetThumbRect() const {
  if (m_iSepWidth >= 0)
    return RECT{m_rcItem.right - m_iSepWidth, m_rcItem.top, m_rcItem.right, m_rcItem.bottom};
  return RECT{m_rcItem.left, m_rcItem.top, m_rcItem.left - m_iSepWidth, m_rcItem.bottom};
}

// E.g. item 100..200, last mouse x 196, new x 216: dx 20, right edge 220, m_cxFixed 120. With a
// left band the left edge moves, so dragging left widens the column. m_rcItem itself is left for
// the parent's layout to change.
void CListHeaderItemUI::DragTo(POINT pt) {
  RECT rc = m_rcItem;
  const int dx = pt.x - m_ptLastMouse.x;
  if (m_iSepWidth >= 0)
    rc.right += dx;
  else
    rc.left += dx;
  if (rc.right - rc.left <= GetMinWidth()) return;  // the last mouse stays, so the column follows again later
  m_cxFixed = rc.right - rc.left;
  m_ptLastMouse = pt;
  if (m_pParent != nullptr) m_pParent->NeedParentUpdate();
}

void CListHeaderItemUI::DoEvent(tagTEventUI& event) {
  // Mouse events go to the parent here, not to an owner as rows do.
  if (!IsMouseEnabled() && UIIsMouseEvent(event)) {
    if (m_pParent != nullptr)
      m_pParent->DoEvent(event);
    else
      CControlUI::DoEvent(event);
    return;
  }
  // The band is worked out once, from the rectangle as it was before this event.
  const RECT rcSep = GetThumbRect();
  switch (event.Type) {
    case UIEVENT_SETFOCUS:
    case UIEVENT_KILLFOCUS:
      Invalidate();
      break;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (!IsEnabled()) return;
      // A press in the band of an item that is not dragable does nothing, not even "headerclick";
      // a double click counts as a press.
      if (UIPtInRect(&rcSep, event.ptMouse)) {
        if (m_bDragable) {
          m_uButtonState |= UISTATE_CAPTURED;
          m_ptLastMouse = event.ptMouse;
        }
      } else {
        m_uButtonState |= UISTATE_PUSHED;
        // The notice goes out on the press, not on the release.
        if (m_pManager != nullptr) m_pManager->SendNotify(this, "headerclick");
        Invalidate();
      }
      return;
    case UIEVENT_BUTTONUP:
      // An ended drag asks for layout; an ended click only repaints.
      if ((m_uButtonState & UISTATE_CAPTURED) != 0) {
        m_uButtonState &= ~UISTATE_CAPTURED;
        if (m_pParent != nullptr) m_pParent->NeedParentUpdate();
      } else if ((m_uButtonState & UISTATE_PUSHED) != 0) {
        m_uButtonState &= ~UISTATE_PUSHED;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSEMOVE:
      if ((m_uButtonState & UISTATE_CAPTURED) != 0) DragTo(event.ptMouse);
      return;
    case UIEVENT_SETCURSOR:
      // Outside the band, or when disabled or not dragable, the base handler sets the cursor.
      if (!IsEnabled() || !m_bDragable || !UIPtInRect(&rcSep, event.ptMouse)) break;
      ::SetCursor(::LoadCursor(nullptr, IDC_SIZEWE));
      return;
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
      UIFollowHot(this, m_uButtonState, event);
      return;
    default:
      break;
  }
  CControlUI::DoEvent(event);
}

void CListHeaderItemUI::SetAttribute(const char* pstrName, const char* pstrValue) {
  // A missing name or value is ignored.
  if (pstrName == nullptr || pstrValue == nullptr) return;
  if (strcmp(pstrName, "dragable") == 0)
    SetDragable(UIIsTrue(pstrValue));
  else if (strcmp(pstrName, "sepwidth") == 0)
    SetSepWidth(UIReadLength(pstrValue));
  else if (strcmp(pstrName, "align") == 0)
    m_uTextStyle = UIApplyHorizontalAlign(m_uTextStyle, pstrValue);
  else if (strcmp(pstrName, "endellipsis") == 0)
    m_uTextStyle = UISetStyleBit(m_uTextStyle, DT_END_ELLIPSIS, UIIsTrue(pstrValue));
  else if (strcmp(pstrName, "font") == 0)
    SetFont(atoi(pstrValue));
  else if (strcmp(pstrName, "textcolor") == 0)
    SetTextColor(UIReadColor(pstrValue));
  else if (strcmp(pstrName, "textpadding") == 0)
    SetTextPadding(UIReadRect(pstrValue));
  else if (strcmp(pstrName, "showhtml") == 0)
    SetShowHtml(UIIsTrue(pstrValue));
  else if (strcmp(pstrName, "normalimage") == 0)
    SetNormalImage(pstrValue);
  else if (strcmp(pstrName, "hotimage") == 0)
    SetHotImage(pstrValue);
  else if (strcmp(pstrName, "pushedimage") == 0)
    SetPushedImage(pstrValue);
  else if (strcmp(pstrName, "focusedimage") == 0)
    SetFocusedImage(pstrValue);
  else if (strcmp(pstrName, "sepimage") == 0)
    SetSepImage(pstrValue);
  else
    CControlUI::SetAttribute(pstrName, pstrValue);
}

SIZE CListHeaderItemUI::EstimateSize(SIZE) {
  // Width is always m_cxFixed; without a fixed height the default font height plus 14 is used,
  // e.g. 16 gives 30.
  if (m_cyFixed != 0 || m_pManager == nullptr) return SIZE{m_cxFixed, m_cyFixed};
  return SIZE{m_cxFixed, m_pManager->GetDefaultFontInfo()->tm.tmHeight + 14};
}

void CListHeaderItemUI::PaintStatusImage(HDC hDC) {
  // The focused bit is refreshed from the focus at each paint, not by the focus events.
  if (IsFocused())
    m_uButtonState |= UISTATE_FOCUSED;
  else
    m_uButtonState &= ~UISTATE_FOCUSED;
  CStdString* pState = nullptr;
  if ((m_uButtonState & UISTATE_PUSHED) != 0)
    pState = &m_sPushedImage;
  else if ((m_uButtonState & UISTATE_HOT) != 0)
    pState = &m_sHotImage;
  else if ((m_uButtonState & UISTATE_FOCUSED) != 0)
    pState = &m_sFocusedImage;
  if (pState == nullptr) {
    UIDrawImageOnce(this, hDC, m_sNormalImage);
  } else {
    // A state without its own image shows the normal one.
    if (pState->IsEmpty()) UIDrawImageOnce(this, hDC, m_sNormalImage);
    UIDrawImageOnce(this, hDC, *pState);
  }
  if (m_sSepImage.IsEmpty()) return;
  m_sSepImageModify = UIDestModifier(GetThumbRect(), m_rcItem);
  UIDrawImageOnce(this, hDC, m_sSepImage, m_sSepImageModify);
}

void CListHeaderItemUI::PaintText(HDC hDC) {
  // A text colour of 0 is taken as unset and replaced by the default font colour, which then stays
  // in the member.
  if (m_dwTextColor == 0 && m_pManager != nullptr) m_dwTextColor = m_pManager->GetDefaultFontColor();
  RECT rcText = {m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
                 m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
  // An empty text draws nothing, even with padding set.
  if (m_sText.IsEmpty()) return;
  if (m_bShowHtml) {
    int nLinks = 0;
    // DT_SINGLELINE is always added to the chosen style, for HTML and plain text alike.
    CRenderEngine::DrawHtmlText(hDC, m_pManager, rcText, m_sText, m_dwTextColor, nullptr, nullptr, nLinks,
                                DT_SINGLELINE | m_uTextStyle);
  } else {
    CRenderEngine::DrawTextA(hDC, m_pManager, rcText, m_sText, m_dwTextColor, m_iFont, DT_SINGLELINE | m_uTextStyle);
  }
}

}  // namespace SkyvaneLib
