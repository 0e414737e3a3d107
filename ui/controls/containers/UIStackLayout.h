// What the vertical and horizontal layouts share: the drag band along one edge that the user drags to resize
// the layout itself, either at every move or with a translucent preview drawn after the window's paint.
#pragma once
#include "ui/controls/containers/UIContainer.h"

namespace SkyvaneLib {

class CStackLayoutUI : public CContainerUI {
 public:
  ~CStackLayoutUI() override;

  UINT GetControlFlags() const override;
  void DoEvent(tagTEventUI& event) override;
  void DoPostPaint(HDC hDC, const RECT& rcPaint) override;

  void SetSepImmMode(bool bImmediately);
  bool IsSepImmMode() const;
  // The band of the item rectangle, or of the dragged rectangle while a drag is under way and bUseNew is set.
  RECT GetThumbRect(bool bUseNew = false) const;

 protected:
  // bHorizontal: the layout runs along x and its band resizes its width.
  explicit CStackLayoutUI(bool bHorizontal);
  // "sepimm" and the band's size key ("sepheight" or "sepwidth"); false for other names.
  bool SetSeparatorAttribute(const char* pstrName, const char* pstrValue, const char* pstrSizeKey);

  // Positive: the band lies along the bottom (right) edge; negative: along the top (left) edge; 0: no band.
  int m_iSepSize;
  UINT m_uButtonState;
  POINT m_ptLastMouse;
  RECT m_rcNewPos;
  bool m_bImmMode;

 private:
  bool IsDragging() const;
  void DragTo(POINT pt);
  const bool m_bHorizontal;
};

}  // namespace SkyvaneLib
