// The control that holds child controls: it owns them, lays them out inside its inset, paints them clipped to
// itself, routes hit tests and searches through them, and carries the optional scroll bars with the scrolling
// operations the bars, the keys and the wheel drive. Every layout, list and page derives from it.
#pragma once
#include "ui/core/UIContainerInterface.h"
#include "ui/core/UIControl.h"

namespace SkyvaneLib {

class CScrollBarUI;

class CContainerUI : public CControlUI, public IContainerUI {
 public:
  CContainerUI();
  // A copy would share the children and the bars and delete them twice.
  CContainerUI(const CContainerUI&) = delete;
  CContainerUI& operator=(const CContainerUI&) = delete;
  ~CContainerUI() override;

  const char* GetClass() const override;
  LPVOID GetInterface(const char* pstrName) override;

  // IContainerUI.
  CControlUI* GetItemAt(int iIndex) const override;
  int GetItemIndex(CControlUI* pControl) const override;
  bool SetItemIndex(CControlUI* pControl, int iIndex) override;
  int GetCount() const override;
  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  bool Remove(CControlUI* pControl) override;
  bool RemoveAt(int iIndex) override;
  void RemoveAll() override;

  void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
  void SetPos(RECT rc) override;
  void SetVisible(bool bVisible = true) override;
  void SetInternVisible(bool bVisible = true) override;
  void SetMouseEnabled(bool bEnable = true) override;
  CControlUI* FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) override;
  void DoEvent(tagTEventUI& event) override;
  void SetAttribute(const char* pstrName, const char* pstrValue) override;
  void DoPaint(HDC hDC, const RECT& rcPaint) override;

  virtual RECT GetInset() const;
  virtual void SetInset(RECT rcInset);
  virtual int GetChildPadding() const;
  virtual void SetChildPadding(int iPadding);
  virtual bool IsAutoDestroy() const;
  virtual void SetAutoDestroy(bool bAuto);
  virtual bool IsDelayedDestroy() const;
  virtual void SetDelayedDestroy(bool bDelayed);
  virtual bool IsMouseChildEnabled() const;
  virtual void SetMouseChildEnabled(bool bEnable = true);
  virtual int FindSelectable(int iIndex, bool bForward = true);

  virtual SIZE GetScrollPos() const;
  virtual SIZE GetScrollRange() const;
  virtual void SetScrollPos(SIZE szPos);
  virtual void LineUp();
  virtual void LineDown();
  virtual void PageUp();
  virtual void PageDown();
  virtual void HomeUp();
  virtual void EndDown();
  virtual void LineLeft();
  virtual void LineRight();
  virtual void PageLeft();
  virtual void PageRight();
  virtual void HomeLeft();
  virtual void EndRight();
  virtual void EnableScrollBar(bool bEnableVertical = true, bool bEnableHorizontal = false);
  virtual CScrollBarUI* GetVerticalScrollBar() const;
  virtual CScrollBarUI* GetHorizontalScrollBar() const;

 protected:
  virtual void SetFloatPos(int iIndex);
  virtual void ProcessScrollBar(RECT rc, int cxRequired, int cyRequired);

  // The container's own child at iIndex. Its own walks use this, never the container interface, which a list
  // answers with its rows.
  CControlUI* OwnItem(int iIndex) const { return static_cast<CControlUI*>(m_items.GetAt(iIndex)); }
  // The item rectangle less the inset.
  RECT InsetRect() const;
  // The item rectangle less the inset and the visible bars: where non-float children are seen.
  RECT ClientRect() const;
  // The child at iIndex when the layout places it itself: null for a hidden child and for a float one, which
  // is placed here from its fixed position.
  CControlUI* ChildToPlace(int iIndex);
  int PageHeight() const;
  int PageWidth() const;
  // Deletes a removed child now or, with delayed destroy and a manager, at the window's next clean-up.
  void DestroyChild(CControlUI* pControl);

  CStdPtrArray m_items;
  RECT m_rcInset;
  int m_iChildPadding;
  bool m_bAutoDestroy;
  bool m_bDelayedDestroy;
  bool m_bMouseChildEnabled;
  bool m_bScrollProcess;
  CScrollBarUI* m_pVerticalScrollBar;
  CScrollBarUI* m_pHorizontalScrollBar;
};

}  // namespace SkyvaneLib
