// A list row that is a container of child controls: a click selects it and reports "itemclick"; the delete
// event of a button inside it reports "itemclicksup".
#pragma once
#include "ui/controls/list/UIListRow.h"

namespace SkyvaneLib {

class CListContainerElementUI : public CListRowBase<CContainerUI> {
 public:
  const char* GetClass() const override;
  LPVOID GetInterface(const char* pstrName) override;
  void DoEvent(tagTEventUI& event) override;
  void DoPaint(HDC hDC, const RECT& rcPaint) override;
  // A container row draws no text of its own.
  void DrawItemText(HDC hDC, const RECT& rcItem) override;
};

}  // namespace SkyvaneLib
