/*
 * A list row that holds child controls. It paints its row background and then its children, tries
 * the row's activate and mouse handlers first, turns UIEVENT_ITEMDELETE into "itemclicksup" when
 * enabled, and hands every other event to its owner, or to the base control without one.
 */
#include "ui/controls/list/UIListContainerElement.h"

#include <cstring>

#include "ui/controls/UIControlValues.h"
namespace SkyvaneLib {

const char* CListContainerElementUI::GetClass() const { return "ListContainerElementUI"; }

LPVOID CListContainerElementUI::GetInterface(const char* pstrName) {
  if (pstrName == nullptr) return nullptr;
  // The "ListItem" view lets the list treat this container as a row.
  if (strcmp(pstrName, "ListItem") == 0) return static_cast<IListItemUI*>(this);
  if (strcmp(pstrName, "ListContainerElement") == 0) return static_cast<CListContainerElementUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

void CListContainerElementUI::DrawItemText(HDC, const RECT&) {}

void CListContainerElementUI::DoEvent(tagTEventUI& event) {
  // With the mouse disabled, mouse events skip the row handlers and go straight on.
  if (!IsMouseEnabled() && UIIsMouseEvent(event)) {
    if (m_pOwner != nullptr)
      m_pOwner->DoEvent(event);
    else
      CContainerUI::DoEvent(event);
    return;
  }
  if (DoRowActivateEvent(event) || DoRowMouseEvent(event)) return;
  if (event.Type == UIEVENT_ITEMDELETE) {
    // Made by a delete button inside the row; the framework itself never produces it.
    if (IsEnabled() && m_pManager != nullptr) m_pManager->SendNotify(this, "itemclicksup");
    return;
  }
  if (m_pOwner != nullptr)
    m_pOwner->DoEvent(event);
  else
    CControlUI::DoEvent(event);
}

void CListContainerElementUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  // The intersection is kept in m_rcPaint; a row outside the paint area draws nothing.
  if (!UIIntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;
  DrawItemBk(hDC, m_rcItem);
  CContainerUI::DoPaint(hDC, rcPaint);
}

}  // namespace SkyvaneLib
