// Shows one of its children at a time: the pages of a tabbed area, switched with SelectItem, which reports the
// change with "tabselect".
#pragma once
#include "ui/controls/containers/UIContainer.h"

namespace SkyvaneLib {

class CTabLayoutUI : public CContainerUI {
 public:
  CTabLayoutUI();

  const char* GetClass() const override;
  LPVOID GetInterface(const char* pstrName) override;
  void SetPos(RECT rc) override;
  void SetAttribute(const char* pstrName, const char* pstrValue) override;

  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  bool Remove(CControlUI* pControl) override;
  // Through the tab's own Remove, so the selection stays on a page that exists.
  bool RemoveAt(int iIndex) override;
  void RemoveAll() override;

  int GetCurSel() const;
  bool SelectItem(int iIndex);

 protected:
  int m_iCurSel;
};

}  // namespace SkyvaneLib
