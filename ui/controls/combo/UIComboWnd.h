// The combo box's drop list: a popup with its own paint manager that holds the combo's items in a vertical
// layout while it is open. It closes when it loses the keyboard focus, on Enter or Escape (which restores the
// choice it opened with) and on a release over anything but a scroll bar; it deletes itself when gone.
#pragma once
#include "ui/core/UIManager.h"

namespace SkyvaneLib {

class CComboUI;
class CVerticalLayoutUI;

class CComboWnd final : public CWindowWnd {
 public:
  CComboWnd();

  void ShowDropList(CComboUI* pOwner);
  // Scrolls the layout so the item at iIndex shows.
  void ScrollSelectionIntoView(int iIndex);
  // The owner goes away: its items go back to it and the window is destroyed now.
  void DetachAndDestroy();

  const char* GetWindowClassName() const override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;

 protected:
  void OnCreate();
  void GiveItemsBack();
  bool OnKeyDown(WPARAM wParam);
  void OnMouseWheel(WPARAM wParam, LPARAM lParam);

  CPaintManagerUI m_pm;
  CComboUI* m_pOwner;
  CVerticalLayoutUI* m_pLayout;
  int m_iOldSel;
};

}  // namespace SkyvaneLib
