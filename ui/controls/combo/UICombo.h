// The drop-down list: a container whose children are its items, showing the selected item's text in its own
// box. Opened, it lends the very same items to a popup window (CComboWnd) below it, or above it when there is
// no room below; they come back when the popup closes. Selecting closes the popup and says "itemselect".
#pragma once
#include "ui/controls/containers/UIContainer.h"
#include "ui/controls/list/UIListInterfaces.h"

namespace SkyvaneLib {

class CComboWnd;

class CComboUI : public CContainerUI, public IListOwnerUI {
  friend class CComboWnd;

 public:
  CComboUI();
  ~CComboUI() override;

  const char* GetClass() const override;
  LPVOID GetInterface(const char* pstrName) override;
  UINT GetControlFlags() const override;
  bool Activate() override;
  CStdString GetText() const override;
  void SetEnabled(bool bEnable = true) override;
  void DoInit() override;

  // Selection.
  int GetCurSel() const override;
  bool SelectItem(int iIndex) override;
  // Stores the index and repaints; an index outside the items means no selection.
  void SetCurSel(int iIndex);
  TListInfoUI* GetListInfo() override;

  // Items (the container's, with the items' index and owner kept up to date).
  bool SetItemIndex(CControlUI* pControl, int iIndex) override;
  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  bool Remove(CControlUI* pControl) override;
  bool RemoveAt(int iIndex) override;
  void RemoveAll() override;

  // Appearance.
  RECT GetTextPadding() const;
  void SetTextPadding(RECT rc);
  const char* GetNormalImage() const;
  void SetNormalImage(const char* pStrImage);
  const char* GetHotImage() const;
  void SetHotImage(const char* pStrImage);
  const char* GetPushedImage() const;
  void SetPushedImage(const char* pStrImage);
  const char* GetFocusedImage() const;
  void SetFocusedImage(const char* pStrImage);
  const char* GetDisabledImage() const;
  void SetDisabledImage(const char* pStrImage);
  CStdString GetDropBoxAttributeList();
  void SetDropBoxAttributeList(const char* pstrList);
  SIZE GetDropBoxSize() const;
  void SetDropBoxSize(SIZE szDropBox);

  // The items' look.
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
  bool IsItemShowHtml();
  void SetItemShowHtml(bool bShowHtml = true);

  void SetPos(RECT rc) override;
  void DoEvent(tagTEventUI& event) override;
  void SetAttribute(const char* pstrName, const char* pstrValue) override;
  SIZE EstimateSize(SIZE szAvailable) override;
  void DoPaint(HDC hDC, const RECT& rcPaint) override;
  void PaintText(HDC hDC) override;
  void PaintStatusImage(HDC hDC) override;

 protected:
  // Renumbers the list items from iFirst to iLast (both included).
  void Renumber(int iFirst, int iLast);
  void AfterRemoval(int iIndex);
  // The items are about to change: an open drop list gives them back and goes now, so that its layout never
  // holds a row that is gone.
  void CloseDropList();
  bool SetItemAttribute(const char* pstrName, const char* pstrValue);

  CComboWnd* m_pWindow;
  int m_iCurSel;
  RECT m_rcTextPadding;
  CStdString m_sDropBoxAttributes;
  SIZE m_szDropBox;
  UINT m_uButtonState;
  CStdString m_sNormalImage;
  CStdString m_sHotImage;
  CStdString m_sPushedImage;
  CStdString m_sFocusedImage;
  CStdString m_sDisabledImage;
  TListInfoUI m_ListInfo;
};

}  // namespace SkyvaneLib
