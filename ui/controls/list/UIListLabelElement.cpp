/*
 * Implements the single-text list row. It measures its width from its own text using the owner's
 * font, style and padding, then paints the shared background and its text in the colour for its
 * state. Mouse events go through the shared row handling first and fall back to the element's own
 * handling. The owner's TListInfoUI is read again at every measure and paint, so a change to the
 * look shows at the next layout or paint.
 */
#include "ui/controls/list/UIListLabelElement.h"

#include <cstring>

#include "ui/controls/UIControlValues.h"
#include "ui/core/UIRender.h"

namespace SkyvaneLib {

const char* CListLabelElementUI::GetClass() const { return "ListLabelElementUI"; }

// Adds the name "ListLabelElement"; every other name, null included, is answered by
// CListElementUI.
LPVOID CListLabelElementUI::GetInterface(const char* pstrName) {
  if (pstrName != nullptr && strcmp(pstrName, "ListLabelElement") == 0)
    return static_cast<CListLabelElementUI*>(this);
  return CListElementUI::GetInterface(pstrName);
}

void CListLabelElementUI::DoEvent(tagTEventUI& event) {
  // A row that ignores the mouse passes mouse events to its owner, so a click on it still reaches
  // the list; with no owner the base handles them.
  if (!IsMouseEnabled() && UIIsMouseEvent(event)) {
    if (m_pOwner != nullptr)
      m_pOwner->DoEvent(event);
    else
      CListElementUI::DoEvent(event);
    return;
  }
  // Presses, hover, moves and releases are taken by DoRowMouseEvent; only the events it declines
  // reach the base handler.
  if (!DoRowMouseEvent(event)) CListElementUI::DoEvent(event);
}

SIZE CListLabelElementUI::EstimateSize(SIZE) {
  // With no owner there is no look to measure with, so the row reports zero size.
  if (m_pOwner == nullptr) return SIZE{0, 0};
  const TListInfoUI* pInfo = m_pOwner->GetListInfo();
  SIZE cXY = {m_cxFixed, m_cyFixed};
  if (m_pManager == nullptr) return cXY;
  // A fixed size of zero in a direction means that direction is measured, e.g. a 16-pixel default
  // font with padding 2 top and 2 bottom gives 16 + 8 + 4 = 28.
  if (cXY.cy == 0)
    cXY.cy = m_pManager->GetDefaultFontInfo()->tm.tmHeight + 8 + pInfo->rcTextPadding.top + pInfo->rcTextPadding.bottom;
  if (cXY.cx == 0) {
    // The 9999 width keeps one line from being cut; with DT_CALCRECT the draw call only sets
    // rcText to the text's extent.
    RECT rcText = {0, 0, 9999, cXY.cy};
    // Centre and right alignment are removed, so the measured rectangle starts at its left edge
    // and its width is the text width.
    const UINT uStyle = (pInfo->uTextStyle & ~(DT_CENTER | DT_RIGHT)) | DT_SINGLELINE | DT_CALCRECT;
    HDC hDC = m_pManager->GetPaintDC();
    if (pInfo->bShowHtml) {
      int nLinks = 0;
      CRenderEngine::DrawHtmlText(hDC, m_pManager, rcText, m_sText, 0, nullptr, nullptr, nLinks, uStyle);
    } else {
      CRenderEngine::DrawTextA(hDC, m_pManager, rcText, m_sText, 0, pInfo->nFont, uStyle);
    }
    // E.g. text 60 wide with padding 4 left and 4 right gives a width of 68.
    cXY.cx = rcText.right - rcText.left + pInfo->rcTextPadding.left + pInfo->rcTextPadding.right;
  }
  return cXY;
}

void CListLabelElementUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  // Nothing is painted when the row misses the dirty rectangle; the overlap is kept in m_rcPaint.
  if (!UIIntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;
  DrawItemBk(hDC, m_rcItem);
  DrawItemText(hDC, m_rcItem);
}

void CListLabelElementUI::DrawItemText(HDC hDC, const RECT& rcItem) {
  // Empty text or no owner paints no text, though DoPaint has already painted the background.
  if (m_sText.IsEmpty() || m_pOwner == nullptr) return;
  const TListInfoUI* pInfo = m_pOwner->GetListInfo();
  const DWORD dwColor = RowTextColor(pInfo);
  RECT rcText = {rcItem.left + pInfo->rcTextPadding.left, rcItem.top + pInfo->rcTextPadding.top,
                 rcItem.right - pInfo->rcTextPadding.right, rcItem.bottom - pInfo->rcTextPadding.bottom};
  if (pInfo->bShowHtml) {
    int nLinks = 0;
    CRenderEngine::DrawHtmlText(hDC, m_pManager, rcText, m_sText, dwColor, nullptr, nullptr, nLinks,
                                DT_SINGLELINE | pInfo->uTextStyle);
  } else {
    CRenderEngine::DrawTextA(hDC, m_pManager, rcText, m_sText, dwColor, pInfo->nFont, DT_SINGLELINE | pInfo->uTextStyle);
  }
}

}  // namespace SkyvaneLib
