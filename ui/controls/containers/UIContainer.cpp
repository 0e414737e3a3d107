// The container's children, bindings, flags, attributes and key and wheel handling.
#include "ui/controls/containers/UIContainer.h"

#include <cstdlib>
#include <cstring>

#include "ui/controls/scrollbar/UIScrollBar.h"

namespace SkyvaneLib {

// Children are destroyed when removed, by default through the window's delayed clean-up, mouse
// input reaches the children, and there are no bars until EnableScrollBar creates them.
CContainerUI::CContainerUI()
    : m_iChildPadding(0),
      m_bAutoDestroy(true),
      m_bDelayedDestroy(true),
      m_bMouseChildEnabled(true),
      m_bScrollProcess(false),
      m_pVerticalScrollBar(nullptr),
      m_pHorizontalScrollBar(nullptr) {
  // With a zero inset the children fill the whole item rectangle until an inset is set.
  std::memset(&m_rcInset, 0, sizeof(m_rcInset));
}

CContainerUI::~CContainerUI() {
  // The container's own end deletes its children at once, never through the window's clean-up.
  m_bDelayedDestroy = false;
  // With auto destroy off, RemoveAll only empties the list and the children outlive the container.
  RemoveAll();
  // The bars are owned by the container, since NewOwnedBar makes them so; deleting a null bar does
  // nothing.
  delete m_pVerticalScrollBar;
  delete m_pHorizontalScrollBar;
}

const char* CContainerUI::GetClass() const { return "ContainerUI"; }

LPVOID CContainerUI::GetInterface(const char* pstrName) {
  if (pstrName == nullptr) return nullptr;
  // The cast moves the pointer to the IContainerUI base, so a caller asking for "IContainer" must
  // cast the result to IContainerUI*, never to CContainerUI*.
  if (strcmp(pstrName, "IContainer") == 0) return static_cast<IContainerUI*>(this);
  if (strcmp(pstrName, "Container") == 0) return static_cast<CContainerUI*>(this);
  return CControlUI::GetInterface(pstrName);
}

CControlUI* CContainerUI::GetItemAt(int iIndex) const { return static_cast<CControlUI*>(m_items.GetAt(iIndex)); }

int CContainerUI::GetItemIndex(CControlUI* pControl) const { return m_items.Find(pControl); }

// Example with three children: moving the child at 0 to index 2 removes it, leaving two, and
// inserts it at 2, which is last; 3 is refused.
bool CContainerUI::SetItemIndex(CControlUI* pControl, int iIndex) {
  const int iOld = m_items.Find(pControl);
  // The index counts in the list without the child; a bad one leaves the child where it is.
  if (iOld < 0 || iIndex < 0 || iIndex > m_items.GetSize() - 1) return false;
  NeedUpdate();
  m_items.Remove(iOld);
  return m_items.InsertAt(iIndex, pControl);
}

int CContainerUI::GetCount() const { return m_items.GetSize(); }

// The container's own AddAt: a derived class that changes AddAt must not see Add twice.
bool CContainerUI::Add(CControlUI* pControl) { return CContainerUI::AddAt(pControl, m_items.GetSize()); }

// iIndex equal to the count appends; AddAt(p, 0) on an empty container is accepted.
bool CContainerUI::AddAt(CControlUI* pControl, int iIndex) {
  // The index is checked before the child is bound, so a refused child stays untouched.
  if (pControl == nullptr || iIndex < 0 || iIndex > m_items.GetSize()) return false;
  // The child is bound to the window, with this container as its parent, before it joins the list.
  if (m_pManager != nullptr) m_pManager->InitControls(pControl, this);
  // A visible container lays out again; under a hidden one the child is only marked invisible by
  // inheritance, since nothing of it can show.
  if (IsVisible())
    NeedUpdate();
  else
    pControl->SetInternVisible(false);
  return m_items.InsertAt(iIndex, pControl);
}

// With auto destroy off the removed child is not deleted and stays the caller's to free; without a
// manager it is deleted at once even when delayed destroy is set.
void CContainerUI::DestroyChild(CControlUI* pControl) {
  if (!m_bAutoDestroy) return;
  if (m_bDelayedDestroy && m_pManager != nullptr)
    m_pManager->AddDelayedCleanup(pControl);
  else
    delete pControl;
}

// A null child or one that is not in this container gives false and is left untouched.
bool CContainerUI::Remove(CControlUI* pControl) {
  if (pControl == nullptr) return false;
  const int i = m_items.Find(pControl);
  if (i < 0) return false;
  NeedUpdate();
  // Out of the list first: the child's destruction must not find itself among the children.
  m_items.Remove(i);
  DestroyChild(pControl);
  return true;
}

bool CContainerUI::RemoveAt(int iIndex) {
  CControlUI* pControl = OwnItem(iIndex);
  if (pControl == nullptr) return false;
  // The qualified call skips any Remove override of a derived class.
  return CContainerUI::Remove(pControl);
}

void CContainerUI::RemoveAll() {
  // The copy keeps the pointers while the list is emptied first, so no child sees a half-emptied
  // container while children are being destroyed.
  CStdPtrArray items = m_items;
  m_items.Empty();
  for (int i = 0; i < items.GetSize(); i++) DestroyChild(static_cast<CControlUI*>(items[i]));
  NeedUpdate();
}

RECT CContainerUI::GetInset() const { return m_rcInset; }

void CContainerUI::SetInset(RECT rcInset) {
  m_rcInset = rcInset;
  NeedUpdate();
}

int CContainerUI::GetChildPadding() const { return m_iChildPadding; }

void CContainerUI::SetChildPadding(int iPadding) {
  m_iChildPadding = iPadding;
  NeedUpdate();
}

bool CContainerUI::IsAutoDestroy() const { return m_bAutoDestroy; }
// The destroy flags are read only at removal time, so changing them affects later removals and not
// children already removed.
void CContainerUI::SetAutoDestroy(bool bAuto) { m_bAutoDestroy = bAuto; }
bool CContainerUI::IsDelayedDestroy() const { return m_bDelayedDestroy; }
void CContainerUI::SetDelayedDestroy(bool bDelayed) { m_bDelayedDestroy = bDelayed; }
bool CContainerUI::IsMouseChildEnabled() const { return m_bMouseChildEnabled; }
void CContainerUI::SetMouseChildEnabled(bool bEnable) { m_bMouseChildEnabled = bEnable; }

void CContainerUI::SetVisible(bool bVisible) {
  // An unchanged flag returns early, leaving focus and children as they are.
  if (m_bVisible == bVisible) return;
  const bool v = IsVisible();
  m_bVisible = bVisible;
  m_bFocused = false;
  // The parent relays out only when IsVisible() reads differently after the change, not on every
  // flip of the flag.
  if (IsVisible() != v) NeedParentUpdate();
  // Each child inherits the container's effective visibility, not the raw flag.
  for (int i = 0; i < m_items.GetSize(); i++) OwnItem(i)->SetInternVisible(IsVisible());
}

void CContainerUI::SetInternVisible(bool bVisible) {
  m_bInternVisible = bVisible;
  // Children receive IsVisible() rather than bVisible, so a container hidden by its own flag keeps
  // its children hidden when its parent shows it again.
  for (int i = 0; i < m_items.GetSize(); i++) OwnItem(i)->SetInternVisible(IsVisible());
}

void CContainerUI::SetMouseEnabled(bool bEnable) {
  // The bars follow the container, so a mouse-disabled container cannot be scrolled by dragging
  // its bars either.
  if (m_pVerticalScrollBar != nullptr) m_pVerticalScrollBar->SetMouseEnabled(bEnable);
  if (m_pHorizontalScrollBar != nullptr) m_pHorizontalScrollBar->SetMouseEnabled(bEnable);
  CControlUI::SetMouseEnabled(bEnable);
}

void CContainerUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  // Children and bars get this container as parent, and the container binds itself last.
  for (int i = 0; i < m_items.GetSize(); i++) OwnItem(i)->SetManager(pManager, this, bInit);
  if (m_pVerticalScrollBar != nullptr) m_pVerticalScrollBar->SetManager(pManager, this, bInit);
  if (m_pHorizontalScrollBar != nullptr) m_pHorizontalScrollBar->SetManager(pManager, this, bInit);
  CControlUI::SetManager(pManager, pParent, bInit);
}

CScrollBarUI* CContainerUI::GetVerticalScrollBar() const { return m_pVerticalScrollBar; }
CScrollBarUI* CContainerUI::GetHorizontalScrollBar() const { return m_pHorizontalScrollBar; }

namespace {

// A bar made by its container: owned by it, bound without a parent, styled by the window's default list.
CScrollBarUI* NewOwnedBar(CContainerUI* pOwner, CPaintManagerUI* pManager, bool bHorizontal) {
  auto* pBar = new CScrollBarUI;
  if (bHorizontal) pBar->SetHorizontal(true);
  pBar->SetOwner(pOwner);
  pBar->SetManager(pManager, nullptr, false);
  // pManager must not be null; both callers check m_pManager first.
  const char* pList = pManager->GetDefaultAttributeList(bHorizontal ? "HScrollBar" : "VScrollBar");
  if (pList != nullptr) pBar->ApplyAttributeList(pList);
  return pBar;
}

}  // namespace

// Without a manager no bar is created, so enabling before the control is bound to a window has no
// effect; disabling deletes the bar at once.
void CContainerUI::EnableScrollBar(bool bEnableVertical, bool bEnableHorizontal) {
  if (bEnableVertical && m_pVerticalScrollBar == nullptr && m_pManager != nullptr) {
    m_pVerticalScrollBar = NewOwnedBar(this, m_pManager, false);
  } else if (!bEnableVertical && m_pVerticalScrollBar != nullptr) {
    delete m_pVerticalScrollBar;
    m_pVerticalScrollBar = nullptr;
  }
  if (bEnableHorizontal && m_pHorizontalScrollBar == nullptr && m_pManager != nullptr) {
    m_pHorizontalScrollBar = NewOwnedBar(this, m_pManager, true);
  } else if (!bEnableHorizontal && m_pHorizontalScrollBar != nullptr) {
    delete m_pHorizontalScrollBar;
    m_pHorizontalScrollBar = nullptr;
  }
  NeedUpdate();
}

void CContainerUI::SetAttribute(const char* pstrName, const char* pstrValue) {
  if (pstrName == nullptr || pstrValue == nullptr) return;
  // Only the exact text "true" counts as true; any other value disables.
  const bool bTrue = strcmp(pstrValue, "true") == 0;
  if (strcmp(pstrName, "inset") == 0) {
    int a[4];
    // The four numbers go into the inset as left, top, right and bottom.
    UIReadInts(pstrValue, a, 4);
    SetInset(RECT{a[0], a[1], a[2], a[3]});
  } else if (strcmp(pstrName, "mousechild") == 0) {
    SetMouseChildEnabled(bTrue);
  } else if (strcmp(pstrName, "vscrollbar") == 0) {
    // The other bar keeps its present state: it stays if it exists and stays absent if it does
    // not.
    EnableScrollBar(bTrue, GetHorizontalScrollBar() != nullptr);
  } else if (strcmp(pstrName, "vscrollbarstyle") == 0) {
    // A style turns its bar on first; if no bar could be made, for lack of a manager, the style is
    // dropped.
    EnableScrollBar(true, GetHorizontalScrollBar() != nullptr);
    if (GetVerticalScrollBar() != nullptr) GetVerticalScrollBar()->ApplyAttributeList(pstrValue);
  } else if (strcmp(pstrName, "hscrollbar") == 0) {
    EnableScrollBar(GetVerticalScrollBar() != nullptr, bTrue);
  } else if (strcmp(pstrName, "hscrollbarstyle") == 0) {
    EnableScrollBar(GetVerticalScrollBar() != nullptr, true);
    if (GetHorizontalScrollBar() != nullptr) GetHorizontalScrollBar()->ApplyAttributeList(pstrValue);
  } else if (strcmp(pstrName, "childpadding") == 0) {
    SetChildPadding(UIReadLength(pstrValue));
  } else {
    CControlUI::SetAttribute(pstrName, pstrValue);
  }
}

namespace {

bool BarActive(const CScrollBarUI* pBar) { return pBar != nullptr && pBar->IsVisible() && pBar->IsEnabled(); }

}  // namespace

void CContainerUI::DoEvent(tagTEventUI& event) {
  // Mouse events of a mouse-disabled container go to the parent, or to the base when there is
  // none; the markers themselves lie outside the range.
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pParent != nullptr)
      m_pParent->DoEvent(event);
    else
      CControlUI::DoEvent(event);
    return;
  }
  // Focus events only record the focus state and are not passed to the base.
  if (event.Type == UIEVENT_SETFOCUS || event.Type == UIEVENT_KILLFOCUS) {
    m_bFocused = event.Type == UIEVENT_SETFOCUS;
    return;
  }
  // The vertical bar wins: keys and the wheel reach the horizontal bar only when the vertical one
  // is absent, hidden or disabled.
  const bool bVertical = BarActive(m_pVerticalScrollBar);
  if (!bVertical && !BarActive(m_pHorizontalScrollBar)) {
    CControlUI::DoEvent(event);
    return;
  }
  if (event.Type == UIEVENT_KEYDOWN) {
    switch (event.chKey) {
      // There is no case for the left and right keys, so with only a horizontal bar active the up
      // and down keys scroll sideways.
      case VK_PRIOR: bVertical ? PageUp() : PageLeft(); return;
      case VK_NEXT: bVertical ? PageDown() : PageRight(); return;
      case VK_HOME: bVertical ? HomeUp() : HomeLeft(); return;
      case VK_END: bVertical ? EndDown() : EndRight(); return;
      case VK_UP: bVertical ? LineUp() : LineLeft(); return;
      case VK_DOWN: bVertical ? LineDown() : LineRight(); return;
      default: break;
    }
  } else if (event.Type == UIEVENT_SCROLLWHEEL) {
    // Wheel code 0 scrolls back by a line and code 1 forward; any other code goes to the base.
    switch (LOWORD(event.wParam)) {
      case 0: bVertical ? LineUp() : LineLeft(); return;
      case 1: bVertical ? LineDown() : LineRight(); return;
      default: break;
    }
  }
  CControlUI::DoEvent(event);
}

// Through the container interface on purpose: a list answers it with its rows, not its own two children.
int CContainerUI::FindSelectable(int iIndex, bool bForward) {
  const int nCount = GetCount();
  if (nCount == 0) return -1;
  // The start is clamped into the list: with five children an iIndex of 9 starts at 4, and -3
  // starts at 0.
  if (iIndex < 0) iIndex = 0;
  if (iIndex > nCount - 1) iIndex = nCount - 1;
  auto qualifies = [this](int i) {
    CControlUI* pControl = GetItemAt(i);
    return pControl->GetInterface("ListItem") != nullptr && pControl->IsVisible() && pControl->IsEnabled();
  };
  if (bForward) {
    for (int i = iIndex; i < nCount; i++)
      if (qualifies(i)) return i;
    return -1;
  }
  for (int i = iIndex; i >= 0; i--)
    if (qualifies(i)) return i;
  // A backward search that finds nothing from iIndex down to 0 falls back to the first qualifying
  // item after iIndex, or -1.
  return FindSelectable(0, true);
}

}  // namespace SkyvaneLib
