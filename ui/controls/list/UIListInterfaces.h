// How rows and their owner (a list or a combo box) talk to each other, and the row look they share.
#pragma once
#include "ui/core/UIControl.h"

namespace SkyvaneLib {

class CContainerUI;
class CListHeaderUI;

#define UILIST_MAX_COLUMNS 32

// The owner's shared row look and its column table; the defaults are those of a new list (a combo box starts
// from the same).
typedef struct tagTListInfoUI {
  int nColumns = 0;
  RECT rcColumn[UILIST_MAX_COLUMNS] = {};
  int nFont = -1;
  UINT uTextStyle = DT_VCENTER;
  RECT rcTextPadding = {0, 0, 0, 0};
  DWORD dwTextColor = 0xFF000000;
  DWORD dwBkColor = 0;
  CStdString sBkImage;
  bool bAlternateBk = false;
  DWORD dwSelectedTextColor = 0xFF000000;
  DWORD dwSelectedBkColor = 0xFFC1E3FF;
  CStdString sSelectedImage;
  DWORD dwHotTextColor = 0xFF000000;
  DWORD dwHotBkColor = 0xFFE9F5FF;
  CStdString sHotImage;
  DWORD dwDisabledTextColor = 0xFFCCCCCC;
  DWORD dwDisabledBkColor = 0xFFFFFFFF;
  CStdString sDisabledImage;
  DWORD dwLineColor = 0;
  bool bShowHtml = false;
  bool bMultiExpandable = false;
} TListInfoUI;

// What a row needs of its owner.
class IListOwnerUI {
 public:
  virtual TListInfoUI* GetListInfo() = 0;
  virtual int GetCurSel() const = 0;
  virtual bool SelectItem(int iIndex) = 0;
  // Events a row does not handle itself; every owner hands them to its own control DoEvent.
  virtual void DoEvent(tagTEventUI& event) = 0;
};

// A supplier of the cell texts of multi-column text rows.
class IListCallbackUI {
 public:
  virtual const char* GetCellText(CControlUI* pControl, int iIndex, int iSubItem) = 0;
};

// A list owner with a header, a body and a text callback.
class IListUI : public IListOwnerUI {
 public:
  virtual CListHeaderUI* GetHeader() const = 0;
  virtual CContainerUI* GetList() const = 0;
  virtual IListCallbackUI* GetTextCallback() const = 0;
  virtual void SetTextCallback(IListCallbackUI* pCallback) = 0;
  virtual bool ExpandItem(int iIndex, bool bExpand = true) = 0;
  virtual int GetExpandedItem() const = 0;
};

// A row's view of itself, reached through GetInterface("ListItem").
class IListItemUI {
 public:
  virtual int GetIndex() const = 0;
  virtual void SetIndex(int iIndex) = 0;
  virtual IListOwnerUI* GetOwner() = 0;
  virtual void SetOwner(CControlUI* pOwner) = 0;
  virtual bool IsSelected() const = 0;
  virtual bool Select(bool bSelect = true) = 0;
  virtual bool IsExpanded() const = 0;
  virtual bool Expand(bool bExpand = true) = 0;
  virtual void DrawItemText(HDC hDC, const RECT& rcItem) = 0;
};

}  // namespace SkyvaneLib
