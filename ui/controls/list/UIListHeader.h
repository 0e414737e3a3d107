// The header row of a list: a horizontal layout of column headers, whose positions give the list its column
// rectangles.
#pragma once
#include "ui/controls/containers/UIHorizontalLayout.h"

namespace SkyvaneLib {

class CListHeaderUI : public CHorizontalLayoutUI {
 public:
  const char* GetClass() const override;
  LPVOID GetInterface(const char* pstrName) override;
  SIZE EstimateSize(SIZE szAvailable) override;
};

}  // namespace SkyvaneLib
