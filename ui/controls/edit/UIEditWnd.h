// The native edit that lies over an edit box while it is edited: a superclass ("EditWnd") of the layer's
// "Edit" class. It closes itself when it loses the keyboard focus and deletes itself once its window is gone.
#pragma once
#include "ui/core/UIBase.h"

namespace SkyvaneLib {

class CEditUI;

class CEditWnd final : public CWindowWnd {
 public:
  CEditWnd();

  // Creates the window over the owner's text area, configured from the owner, and gives it the focus.
  void ShowOverOwner(CEditUI* pOwner);
  // The owner's rectangle less its text padding, narrowed to the default font's height and centred.
  RECT ComputeEditRect() const;
  // The owner goes away: the window no longer reaches it and is destroyed now.
  void DetachAndDestroy();

  const char* GetWindowClassName() const override;
  const char* GetSuperClassName() const override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;

  LRESULT OnEditTextChanged();

 protected:
  LRESULT OnCtlColor(HDC hDC);

  CEditUI* m_pOwner;
  HBRUSH m_hBkBrush;
};

}  // namespace SkyvaneLib
