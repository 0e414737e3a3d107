/*
 * Implements the text block. PaintText lays out the text and, in markup mode, records the link
 * rectangles and targets that DoEvent then hit-tests with UILinkAt. The hover index changes only
 * on mouse move and mouse leave, each change repaints, and a button-up over a link sends "link".
 * EstimateSize measures with DT_CALCRECT against the width it is offered to get the wrapped
 * height.
 */
#include "ui/controls/label/UIText.h"

#include <algorithm>
#include <cstring>

#include "ui/controls/UIControlValues.h"
#include "ui/core/UIRender.h"

namespace SkyvaneLib {

CTextUI::CTextUI() : m_nLinks(0), m_rcLinks{}, m_nHoverLink(-1) {
  // Word wrap replaces the label's vertical centring, with 2 pixels of padding at left and right.
  m_uTextStyle = DT_WORDBREAK;
  m_rcTextPadding = RECT{2, 0, 2, 0};
}

const char* CTextUI::GetClass() const { return "TextUI"; }

LPVOID CTextUI::GetInterface(const char* pstrName) {
  if (pstrName != nullptr && strcmp(pstrName, "Text") == 0) return static_cast<CTextUI*>(this);
  return CLabelUI::GetInterface(pstrName);
}

// The cursor flag is set only while links from the last paint exist.
UINT CTextUI::GetControlFlags() const { return IsEnabled() && m_nLinks > 0 ? UIFLAG_SETCURSOR : 0; }

CStdString* CTextUI::GetLinkContent(int iIndex) {
  if (iIndex < 0 || iIndex >= m_nLinks) return nullptr;
  return &m_sLinks[iIndex];
}

void CTextUI::DoEvent(tagTEventUI& event) {
  if (!IsMouseEnabled() && UIIsMouseEvent(event)) {
    if (m_pParent != nullptr)
      m_pParent->DoEvent(event);
    else
      CLabelUI::DoEvent(event);  // drops enter and leave, hands the rest to the control base
    return;
  }
  // Hit-tested once per event against the rectangles of the last paint; a negative result means no
  // link.
  const int iLink = UILinkAt(m_rcLinks, m_nLinks, event.ptMouse);
  switch (event.Type) {
    case UIEVENT_SETCURSOR:
      if (iLink < 0) break;
      ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
      return;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      // A press on a link repaints, except a double-click while disabled; the notification waits
      // for button-up.
      if (iLink < 0 || (event.Type == UIEVENT_DBLCLICK && !IsEnabled())) break;
      Invalidate();
      return;
    case UIEVENT_BUTTONUP:
      if (iLink < 0 || !IsEnabled()) break;
      if (m_pManager != nullptr) m_pManager->SendNotify(this, "link", iLink);
      return;
    case UIEVENT_CONTEXTMENU:
      return;
    case UIEVENT_MOUSEMOVE:
      if (!IsEnabled() || m_nLinks == 0) break;
      if (iLink != m_nHoverLink) {
        m_nHoverLink = iLink;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSELEAVE:
      if (!IsEnabled() || m_nLinks == 0 || m_nHoverLink == -1) break;
      m_nHoverLink = -1;
      Invalidate();
      return;
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

SIZE CTextUI::EstimateSize(SIZE szAvailable) {
  if (m_pManager == nullptr) return SIZE{m_cxFixed, m_cyFixed};
  // The width is the larger of the fixed and available widths, less the right padding, and
  // DT_CALCRECT shrinks the 9999 bottom to the text's height. For example, 200 available with
  // padding 2 and 2 measures from 2 to 198.
  RECT rcText = {m_rcTextPadding.left, 0, std::max<LONG>(m_cxFixed, szAvailable.cx) - m_rcTextPadding.right, 9999};
  const UINT uStyle = m_uTextStyle | DT_CALCRECT;
  HDC hDC = m_pManager->GetPaintDC();
  if (m_bShowHtml) {
    int nLinks = 0;
    CRenderEngine::DrawHtmlText(hDC, m_pManager, rcText, m_sText, m_dwTextColor, nullptr, nullptr, nLinks, uStyle);
  } else {
    CRenderEngine::DrawTextA(hDC, m_pManager, rcText, m_sText, m_dwTextColor, m_iFont, uStyle);
  }
  // The padding is added back on both axes, and a fixed height still overrides the measured one.
  SIZE cXY = {rcText.right - rcText.left + m_rcTextPadding.left + m_rcTextPadding.right,
              rcText.bottom - rcText.top + m_rcTextPadding.top + m_rcTextPadding.bottom};
  if (m_cyFixed != 0) cXY.cy = m_cyFixed;
  return cXY;
}

void CTextUI::PaintText(HDC hDC) {
  if (m_sText.IsEmpty()) {
    // Empty text also clears the links, before any default colours are taken.
    m_nLinks = 0;
    return;
  }
  TakeDefaultTextColors();
  RECT rc = TextRect();
  const DWORD dwColor = IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor;
  if (m_bShowHtml) {
    // The markup drawer records nothing in an empty rectangle, and leaves the count as it was given.
    m_nLinks = UIIsRectEmpty(&rc) ? 0 : MAX_LINK;
    CRenderEngine::DrawHtmlText(hDC, m_pManager, rc, m_sText, dwColor, m_rcLinks, m_sLinks, m_nLinks, m_uTextStyle);
  } else {
    CRenderEngine::DrawTextA(hDC, m_pManager, rc, m_sText, dwColor, m_iFont, m_uTextStyle);
    // Plain text has no links, so the count drops to 0 and the hand cursor and link clicks stop.
    m_nLinks = 0;
  }
}

}  // namespace SkyvaneLib
