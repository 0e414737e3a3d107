// Stacks the visible children from top to bottom: fixed children keep their height, the others share what is
// left; the needed height ranges the vertical bar. An optional band along one edge resizes the layout itself.
#pragma once
#include "ui/controls/containers/UILayoutStack.h"
#include "ui/controls/containers/UIStackLayout.h"

namespace SkyvaneLib {

class CVerticalLayoutUI : public CStackLayoutUI {
 public:
  CVerticalLayoutUI();

  const char* GetClass() const override;
  LPVOID GetInterface(const char* pstrName) override;
  void SetPos(RECT rc) override;
  void SetAttribute(const char* pstrName, const char* pstrValue) override;

  void SetSepHeight(int iHeight);
  int GetSepHeight() const;

 protected:
  // The second pass: places every visible child and returns the height the content needs.
  // The height the children need (with their paddings, without the child padding between them).
  long long PlaceChildren(const RECT& rc, SIZE szAvailable, const TLayoutStackUI& stack);
  // A child's width in the second pass: its fixed width, else the available width less its padding.
  virtual int ChildWidth(CControlUI* pControl, SIZE szAvailable, const RECT& rcPadding) const;
};

}  // namespace SkyvaneLib
