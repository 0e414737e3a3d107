// A list row that shows its own text; a click selects it and reports "itemclick". The row the main program
// makes for lists and combo boxes.
#pragma once
#include "ui/controls/list/UIListElement.h"

namespace SkyvaneLib {

class CListLabelElementUI : public CListElementUI {
 public:
  const char* GetClass() const override;
  LPVOID GetInterface(const char* pstrName) override;
  void DoEvent(tagTEventUI& event) override;
  SIZE EstimateSize(SIZE szAvailable) override;
  void DoPaint(HDC hDC, const RECT& rcPaint) override;
  void DrawItemText(HDC hDC, const RECT& rcItem) override;
};

}  // namespace SkyvaneLib
