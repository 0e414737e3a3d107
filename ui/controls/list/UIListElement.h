// The rows of lists and combo boxes. A row knows its index and owner, keeps its selected flag and hot state,
// paints its background from the owner's shared look and hands the events it does not handle to its owner.
#pragma once
#include "ui/controls/list/UIListRow.h"

namespace SkyvaneLib {

// The base of the text rows: its DrawItemText is left to them.
class CListElementUI : public CListRowBase<CControlUI> {
 public:
  const char* GetClass() const override;
  LPVOID GetInterface(const char* pstrName) override;
  void DoEvent(tagTEventUI& event) override;
};

}  // namespace SkyvaneLib
