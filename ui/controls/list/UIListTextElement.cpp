/*
 * Implements the multi-column text row. Each column's text comes from the list's text callback
 * when it has one, or else from m_aTexts, which the row owns and deletes. Every paint rebuilds the
 * link table, rectangles and texts, from marked-up cells; events then hit-test the mouse against
 * those rectangles, so links respond only after a paint. Texts are kept and drawn only under an
 * owner that answers "IList".
 */
#include <cstring>

#include "ui/controls/UIControlValues.h"
#include "ui/controls/list/UIListTextElement.h"
#include "ui/core/UIRender.h"

namespace SkyvaneLib {

CListTextElementUI::CListTextElementUI() : m_nLinks(0), m_rcLinks{}, m_nHoverLink(-1), m_pOwnerList(nullptr) {}

CListTextElementUI::~CListTextElementUI() {
  for (int i = 0; i < m_aTexts.GetSize(); i++) delete static_cast<CStdString*>(m_aTexts.GetAt(i));
}

const char* CListTextElementUI::GetClass() const { return "ListTextElementUI"; }

LPVOID CListTextElementUI::GetInterface(const char* pstrName) {
  if (pstrName != nullptr && strcmp(pstrName, "ListTextElement") == 0) return static_cast<CListTextElementUI*>(this);
  return CListLabelElementUI::GetInterface(pstrName);
}

UINT CListTextElementUI::GetControlFlags() const {
  // The cursor is asked for only when the row is enabled and the last paint found links.
  return IsEnabled() && m_nLinks > 0 ? UIFLAG_WANTRETURN | UIFLAG_SETCURSOR : UIFLAG_WANTRETURN;
}

void CListTextElementUI::SetOwner(CControlUI* pOwner) {
  CListRowBase<CControlUI>::SetOwner(pOwner);
  // Null for a combo box: text rows keep and show no texts there.
  m_pOwnerList = pOwner != nullptr ? static_cast<IListUI*>(pOwner->GetInterface("IList")) : nullptr;
}

const char* CListTextElementUI::GetText(int iIndex) const {
  const auto* pText = static_cast<const CStdString*>(m_aTexts.GetAt(iIndex));
  return pText != nullptr ? pText->GetData() : nullptr;
}

void CListTextElementUI::SetText(int iIndex, const char* pstrText) {
  if (m_pOwnerList == nullptr) return;
  const TListInfoUI* pInfo = m_pOwnerList->GetListInfo();
  // Out-of-range columns are ignored; slots are added up to the current column count, e.g. 3
  // columns give 3 slots, null until set.
  if (iIndex < 0 || iIndex >= pInfo->nColumns) return;
  while (m_aTexts.GetSize() < pInfo->nColumns) m_aTexts.Add(nullptr);
  auto* pText = static_cast<CStdString*>(m_aTexts.GetAt(iIndex));
  const char* pNew = pstrText != nullptr ? pstrText : "";
  // Null over no text, or the same text again, changes nothing; null over an existing text stores
  // an empty string.
  if ((pText == nullptr && pstrText == nullptr) || (pText != nullptr && *pText == pNew)) return;
  delete pText;
  m_aTexts.SetAt(iIndex, new CStdString(pNew));
  Invalidate();
}

CStdString* CListTextElementUI::GetLinkContent(int iIndex) {
  if (iIndex < 0 || iIndex >= m_nLinks) return nullptr;
  return &m_sLinks[iIndex];
}

void CListTextElementUI::DoEvent(tagTEventUI& event) {
  if (!IsMouseEnabled() && UIIsMouseEvent(event)) {
    if (m_pOwnerList != nullptr)
      m_pOwnerList->DoEvent(event);
    else
      CListLabelElementUI::DoEvent(event);
    return;
  }
  // The link under the mouse is looked up for every event, from the rectangles of the last paint.
  const int iLink = UILinkAt(m_rcLinks, m_nLinks, event.ptMouse);
  if (event.Type == UIEVENT_SETCURSOR && iLink >= 0) {
    ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
    return;
  }
  // A released click on a link sends "link" with its index and does not reach the label row, so it
  // neither selects nor notifies "itemclick".
  if (event.Type == UIEVENT_BUTTONUP && IsEnabled() && iLink >= 0) {
    if (m_pManager != nullptr) m_pManager->SendNotify(this, "link", iLink);
    return;
  }
  // The row repaints whenever the hovered link changes.
  if (m_nLinks > 0 && event.Type == UIEVENT_MOUSEMOVE && iLink != m_nHoverLink) {
    Invalidate();
    m_nHoverLink = iLink;
  }
  if (m_nLinks > 0 && event.Type == UIEVENT_MOUSELEAVE && m_nHoverLink != -1) {
    Invalidate();
    m_nHoverLink = -1;
  }
  CListLabelElementUI::DoEvent(event);
}

SIZE CListTextElementUI::EstimateSize(SIZE) {
  SIZE cXY = {m_cxFixed, m_cyFixed};
  // A fixed height, or no manager, returns the fixed size; the width is m_cxFixed and is never
  // measured.
  if (cXY.cy != 0 || m_pManager == nullptr) return cXY;
  cXY.cy = m_pManager->GetDefaultFontInfo()->tm.tmHeight + 8;
  if (m_pOwnerList != nullptr) {
    const RECT& rcPadding = m_pOwnerList->GetListInfo()->rcTextPadding;
    cXY.cy += rcPadding.top + rcPadding.bottom;
  }
  return cXY;
}

void CListTextElementUI::DrawItemText(HDC hDC, const RECT& rcItem) {
  if (m_pOwnerList == nullptr) return;
  const TListInfoUI* pInfo = m_pOwnerList->GetListInfo();
  const DWORD dwColor = RowTextColor(pInfo);
  IListCallbackUI* pCallback = m_pOwnerList->GetTextCallback();
  const RECT& rcPadding = pInfo->rcTextPadding;
  // The link count is rebuilt at each paint.
  m_nLinks = 0;
  for (int i = 0; i < pInfo->nColumns; i++) {
    // Each cell takes its column's horizontal span and the row's vertical span, inset by the
    // padding.
    RECT rcCell = {pInfo->rcColumn[i].left + rcPadding.left, rcItem.top + rcPadding.top,
                   pInfo->rcColumn[i].right - rcPadding.right, rcItem.bottom - rcPadding.bottom};
    // The callback wins even when the row has texts of its own; a null text leaves that cell
    // unpainted.
    const char* pstrText = pCallback != nullptr ? pCallback->GetCellText(this, m_iIndex, i) : GetText(i);
    if (pstrText == nullptr) continue;
    if (pInfo->bShowHtml) {
      // The drawer records nothing in an empty cell and then leaves the room it was given as the count.
      const bool bRoom = !UIIsRectEmpty(&rcCell);
      const bool bFull = m_nLinks == MAX_LINK;
      // The room left is passed in and the found count comes back, e.g. with 3 recorded the room
      // is 5, and a cell reporting 2 raises the count to 5; once 8 are recorded, cells draw with
      // no link buffers.
      int nLinks = MAX_LINK - m_nLinks;
      CRenderEngine::DrawHtmlText(hDC, m_pManager, rcCell, pstrText, dwColor, bFull ? nullptr : &m_rcLinks[m_nLinks],
                                  bFull ? nullptr : &m_sLinks[m_nLinks], nLinks, DT_SINGLELINE | pInfo->uTextStyle);
      if (bRoom && !bFull) m_nLinks += nLinks;
    } else {
      // DT_NOPREFIX keeps '&' shown as written.
      CRenderEngine::DrawTextA(hDC, m_pManager, rcCell, pstrText, dwColor, pInfo->nFont,
                               DT_SINGLELINE | DT_NOPREFIX | pInfo->uTextStyle);
    }
  }
  // Entries past the new count are cleared, so links from an earlier paint no longer hit-test.
  for (int i = m_nLinks; i < MAX_LINK; i++) {
    m_rcLinks[i] = RECT{0, 0, 0, 0};
    m_sLinks[i].Empty();
  }
}

}  // namespace SkyvaneLib
