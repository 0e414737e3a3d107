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
  // The owner goes away or changes its items: they go back to it at once and the window is destroyed, now or,
  // when one of its own messages is being handled, as soon as that handling ends (hidden meanwhile).
  void DetachAndDestroy();

  const char* GetWindowClassName() const override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;

 protected:
  LRESULT Dispatch(UINT uMsg, WPARAM wParam, LPARAM lParam);
  void OnCreate();
  void GiveItemsBack();
  bool OnKeyDown(WPARAM wParam);
  void OnMouseWheel(WPARAM wParam, LPARAM lParam);

  CPaintManagerUI m_pm;
  CComboUI* m_pOwner;
  CVerticalLayoutUI* m_pLayout;
  int m_iOldSel;
  int m_nHandling;        // messages of this window being handled (nested calls included)
  bool m_bDestroyLater;   // destroy the window once no message of it is being handled
  bool m_bGone;           // the window is gone: the object goes once no message of it is being handled
};

}  // namespace SkyvaneLib
