// The list: a vertical layout whose first child is the header row and whose second is the scrolling body that
// holds the rows. It keeps one selected and one expanded row, the look its rows share, the column rectangles
// taken from the header items, and reports a changed selection as "itemselect".
#pragma once
#include "ui/controls/containers/UIVerticalLayout.h"
#include "ui/controls/list/UIListInterfaces.h"

namespace SkyvaneLib {

class CListBodyUI;
class CListHeaderUI;

class CListUI : public CVerticalLayoutUI, public IListUI {
 public:
  CListUI();
  // A copy would share the header, the body and the rows.
  CListUI(const CListUI&) = delete;
  CListUI& operator=(const CListUI&) = delete;

  const char* GetClass() const override;
  LPVOID GetInterface(const char* pstrName) override;
  UINT GetControlFlags() const override;
  void SetPos(RECT rc) override;
  void DoEvent(tagTEventUI& event) override;
  void SetAttribute(const char* pstrName, const char* pstrValue) override;

  // Rows live in the body; header controls and header items are told apart by their interface and class.
  CControlUI* GetItemAt(int iIndex) const override;
  int GetItemIndex(CControlUI* pControl) const override;
  bool SetItemIndex(CControlUI* pControl, int iIndex) override;
  int GetCount() const override;
  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  bool Remove(CControlUI* pControl) override;
  bool RemoveAt(int iIndex) override;
  void RemoveAll() override;

  // IListUI.
  TListInfoUI* GetListInfo() override;
  int GetCurSel() const override;
  bool SelectItem(int iIndex) override;
  CListHeaderUI* GetHeader() const override;
  CContainerUI* GetList() const override;
  IListCallbackUI* GetTextCallback() const override;
  void SetTextCallback(IListCallbackUI* pCallback) override;
  bool ExpandItem(int iIndex, bool bExpand = true) override;
  int GetExpandedItem() const override;

  void EnsureVisible(int iIndex);
  void Scroll(int dx, int dy);
  bool GetScrollSelect() const;
  void SetScrollSelect(bool bScrollSelect);
  void SetMultiExpanding(bool bMultiExpandable);

  // The body's scrolling.
  int GetChildPadding() const override;
  void SetChildPadding(int iPadding) override;
  SIZE GetScrollPos() const override;
  SIZE GetScrollRange() const override;
  void SetScrollPos(SIZE szPos) override;
  void LineUp() override;
  void LineDown() override;
  void PageUp() override;
  void PageDown() override;
  void HomeUp() override;
  void EndDown() override;
  void LineLeft() override;
  void LineRight() override;
  void PageLeft() override;
  void PageRight() override;
  void HomeLeft() override;
  void EndRight() override;
  void EnableScrollBar(bool bEnableVertical = true, bool bEnableHorizontal = false) override;
  CScrollBarUI* GetVerticalScrollBar() const override;
  CScrollBarUI* GetHorizontalScrollBar() const override;

  // The look every row shares.
  void SetItemFont(int index);
  void SetItemTextStyle(UINT uStyle);
  RECT GetItemTextPadding() const;
  void SetItemTextPadding(RECT rc);
  DWORD GetItemTextColor() const;
  void SetItemTextColor(DWORD dwTextColor);
  DWORD GetItemBkColor() const;
  void SetItemBkColor(DWORD dwBkColor);
  const char* GetItemBkImage() const;
  void SetItemBkImage(const char* pStrImage);
  bool IsAlternateBk() const;
  void SetAlternateBk(bool bAlternateBk);
  DWORD GetSelectedItemTextColor() const;
  void SetSelectedItemTextColor(DWORD dwTextColor);
  DWORD GetSelectedItemBkColor() const;
  void SetSelectedItemBkColor(DWORD dwBkColor);
  const char* GetSelectedItemImage() const;
  void SetSelectedItemImage(const char* pStrImage);
  DWORD GetHotItemTextColor() const;
  void SetHotItemTextColor(DWORD dwTextColor);
  DWORD GetHotItemBkColor() const;
  void SetHotItemBkColor(DWORD dwBkColor);
  const char* GetHotItemImage() const;
  void SetHotItemImage(const char* pStrImage);
  DWORD GetDisabledItemTextColor() const;
  void SetDisabledItemTextColor(DWORD dwTextColor);
  DWORD GetDisabledItemBkColor() const;
  void SetDisabledItemBkColor(DWORD dwBkColor);
  const char* GetDisabledItemImage() const;
  void SetDisabledItemImage(const char* pStrImage);
  DWORD GetItemLineColor() const;
  void SetItemLineColor(DWORD dwLineColor);
  bool IsItemShowHtml() const;
  void SetItemShowHtml(bool bShowHtml = true);

 protected:
  static bool IsHeader(CControlUI* pControl);
  static bool IsHeaderItem(CControlUI* pControl);
  // Gives every row from iFrom to iTo (both included) its index in the body.
  void RenumberRows(int iFrom, int iTo);
  // After the row at iIndex left the body: the selection follows its row or moves to a neighbour.
  void RepairSelection(int iIndex);
  // The header items' positions, moved by the body's horizontal scroll, become the column rectangles.
  void TakeColumns(const RECT& rc);
  void SetColor(DWORD& dwMember, DWORD dwColor);

  bool m_bScrollSelect;
  int m_iCurSel;
  int m_iExpandedItem;
  IListCallbackUI* m_pCallback;
  CListBodyUI* m_pList;
  CListHeaderUI* m_pHeader;
  TListInfoUI m_ListInfo;
};

}  // namespace SkyvaneLib
