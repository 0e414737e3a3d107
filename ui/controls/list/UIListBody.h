// The body of a list: a vertical layout that holds the rows, makes every row as wide as the widest row (or as
// the whole header when it has items) and at least as wide as itself, keeps the header and the column table in
// step with horizontal scrolling, and hands every event to its list.
#pragma once
#include "ui/controls/containers/UIVerticalLayout.h"

namespace SkyvaneLib {

class CListUI;

class CListBodyUI : public CVerticalLayoutUI {
 public:
  explicit CListBodyUI(CListUI* pOwner);

  void SetPos(RECT rc) override;
  void DoEvent(tagTEventUI& event) override;
  void SetScrollPos(SIZE szPos) override;

 protected:
  int ChildWidth(CControlUI* pControl, SIZE szAvailable, const RECT& rcPadding) const override;
  // The needed width against the working rectangle: shows, ranges or hides the horizontal bar. True when the
  // bar's visibility or range changed.
  bool UpdateHorizontalBar(RECT& rc, int cxNeeded);
  // Moves the header items by -dx and takes their new rectangles as the column rectangles.
  void ScrollColumns(int dx);

  CListUI* m_pOwner;
  int m_cxNeeded;    // the width every row gets at least, during a layout pass
  bool m_bRelayout;  // the one extra pass after the horizontal bar changed is under way
};

}  // namespace SkyvaneLib
