#include "ui/controls/list/UIListElement.h"

#include <cstring>

#include "ui/controls/UIControlValues.h"
namespace SkyvaneLib {

const char* CListElementUI::GetClass() const { return "ListElementUI"; }

LPVOID CListElementUI::GetInterface(const char* pstrName) {
  if (pstrName == nullptr) return nullptr;
  if (strcmp(pstrName, "ListItem") == 0) return static_cast<IListItemUI*>(this);
  if (strcmp(pstrName, "ListElement") == 0) return static_cast<CListElementUI*>(this);
  return CControlUI::GetInterface(pstrName);
}

void CListElementUI::DoEvent(tagTEventUI& event) {
  if ((IsMouseEnabled() || !UIIsMouseEvent(event)) && DoRowActivateEvent(event)) return;
  // Rows hand the rest to their owner, not their parent, so keys and the wheel reach the list or combo.
  if (m_pOwner != nullptr)
    m_pOwner->DoEvent(event);
  else
    CControlUI::DoEvent(event);
}

}  // namespace SkyvaneLib
