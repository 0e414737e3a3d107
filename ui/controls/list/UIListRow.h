// What the two row families (text rows on a control, container rows on a container) share: index, owner,
// selected flag and hot state, activation ("itemactivate"), the click that selects ("itemclick"), the
// background painted from the owner's look and the clipped repaint.
#pragma once
#include "ui/controls/containers/UIContainer.h"
#include "ui/controls/list/UIListInterfaces.h"

namespace SkyvaneLib {

template <class Base>
class CListRowBase : public Base, public IListItemUI {
 public:
  CListRowBase() = default;
  // A copy would share the owner's bookkeeping (and a text row's texts).
  CListRowBase(const CListRowBase&) = delete;
  CListRowBase& operator=(const CListRowBase&) = delete;

  UINT GetControlFlags() const override;
  bool Activate() override;
  void SetVisible(bool bVisible = true) override;
  void SetEnabled(bool bEnable = true) override;
  void SetAttribute(const char* pstrName, const char* pstrValue) override;

  int GetIndex() const override;
  void SetIndex(int iIndex) override;
  IListOwnerUI* GetOwner() override;
  void SetOwner(CControlUI* pOwner) override;
  bool IsSelected() const override;
  bool Select(bool bSelect = true) override;
  bool IsExpanded() const override;
  bool Expand(bool bExpand = true) override;

  // Repaints the row clipped to its parent's client area and every further ancestor.
  void Invalidate();
  // Background colour, state image, own or shared background image and the bottom line, from the owner's look.
  void DrawItemBk(HDC hDC, const RECT& rcItem);

 protected:
  // The click that selects, the hot state, and the moves and releases rows swallow; false for other events.
  bool DoRowMouseEvent(tagTEventUI& event);
  // Activation by a double click or Return; false for other events.
  bool DoRowActivateEvent(tagTEventUI& event);
  bool IsHot() const;
  // The row's text colour in its state.
  DWORD RowTextColor(const TListInfoUI* pInfo) const;

  int m_iIndex = -1;
  bool m_bSelected = false;
  UINT m_uButtonState = 0;
  IListOwnerUI* m_pOwner = nullptr;
};

extern template class CListRowBase<CControlUI>;
extern template class CListRowBase<CContainerUI>;

}  // namespace SkyvaneLib
