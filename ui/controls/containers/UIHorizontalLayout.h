// Places the visible children from left to right: fixed children keep their width, the others share what is
// left. An optional band along one edge resizes the layout itself.
#pragma once
#include "ui/controls/containers/UILayoutStack.h"
#include "ui/controls/containers/UIStackLayout.h"

namespace SkyvaneLib {

class CHorizontalLayoutUI : public CStackLayoutUI {
 public:
  CHorizontalLayoutUI();

  const char* GetClass() const override;
  LPVOID GetInterface(const char* pstrName) override;
  void SetPos(RECT rc) override;
  void SetAttribute(const char* pstrName, const char* pstrValue) override;

  void SetSepWidth(int iWidth);
  int GetSepWidth() const;

 private:
  // The second pass: places every visible child.
  void PlaceChildren(const RECT& rc, SIZE szAvailable, const TLayoutStackUI& stack);
};

}  // namespace SkyvaneLib
