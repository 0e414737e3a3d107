// Test doubles for the message side of the framework core: a recording control, a minimal container that owns
// and walks its children, and a headless window that owns a paint manager and hands it every message.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "plat/testing.h"
#include "support/Headless.h"
#include "ui/core/UIBase.h"
#include "ui/core/UIContainerInterface.h"
#include "ui/core/UIControl.h"
#include "ui/core/UIManager.h"

namespace uicore_test {

using namespace SkyvaneLib;

// Every event and notification seen by the test, in order, as "<name>:<what>".
inline std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

class RecordingControl : public CControlUI {
 public:
  explicit RecordingControl(const char* name = "", UINT flags = 0) : m_uFlags(flags) { SetName(name); }
  UINT GetControlFlags() const override { return m_uFlags; }
  const char* GetClass() const override { return m_pstrClass; }
  void DoEvent(tagTEventUI& event) override {
    events.push_back(event);
    Log().push_back(std::string(GetName()) + ":event" + std::to_string(event.Type));
    if (event.Type == UIEVENT_BUTTONUP && notifyOnButtonUp && m_pManager)
      m_pManager->SendNotify(this, "click");
    if (passEvents) CControlUI::DoEvent(event);
  }
  std::vector<tagTEventUI> events;
  bool passEvents = true;
  bool notifyOnButtonUp = false;
  UINT m_uFlags;
  const char* m_pstrClass = "RecordingUI";
};

// Owns its children; visits itself after (or, with UIFIND_ME_FIRST, before) them; children from last to first
// with UIFIND_TOP_FIRST; lays every child out over its own rectangle unless the child is float.
class TestContainer : public CControlUI, public IContainerUI {
 public:
  explicit TestContainer(const char* name = "") { SetName(name); }
  ~TestContainer() override { RemoveAll(); }
  const char* GetClass() const override { return "TestContainerUI"; }
  LPVOID GetInterface(const char* pstrName) override {
    if (strcmp(pstrName, "IContainer") == 0) return static_cast<IContainerUI*>(this);
    return CControlUI::GetInterface(pstrName);
  }
  CControlUI* GetItemAt(int i) const override { return static_cast<CControlUI*>(m_items.GetAt(i)); }
  int GetItemIndex(CControlUI* p) const override { return m_items.Find(p); }
  bool SetItemIndex(CControlUI*, int) override { return false; }
  int GetCount() const override { return m_items.GetSize(); }
  bool Add(CControlUI* p) override {
    if (refuseAdd) return false;
    if (m_pManager) m_pManager->InitControls(p, this);
    p->SetManager(m_pManager, this, false);
    return m_items.Add(p);
  }
  bool AddAt(CControlUI* p, int) override { return Add(p); }
  bool Remove(CControlUI* p) override {
    int i = m_items.Find(p);
    if (i < 0) return false;
    m_items.Remove(i);
    delete p;
    return true;
  }
  bool RemoveAt(int i) override { return Remove(GetItemAt(i)); }
  void RemoveAll() override {
    while (m_items.GetSize() > 0) RemoveAt(m_items.GetSize() - 1);
  }
  void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) override {
    for (int i = 0; i < m_items.GetSize(); i++) GetItemAt(i)->SetManager(pManager, this, bInit);
    CControlUI::SetManager(pManager, pParent, bInit);
  }
  void SetPos(RECT rc) override {
    CControlUI::SetPos(rc);
    for (int i = 0; i < m_items.GetSize(); i++) {
      CControlUI* p = GetItemAt(i);
      if (p->IsFloat() || p->GetFixedWidth() > 0) {
        SIZE xy = p->GetFixedXY();
        p->SetPos(RECT{rc.left + xy.cx, rc.top + xy.cy, rc.left + xy.cx + p->GetFixedWidth(),
                       rc.top + xy.cy + p->GetFixedHeight()});
      } else {
        p->SetPos(rc);
      }
    }
  }
  void DoPaint(HDC hDC, const RECT& rcPaint) override {
    CControlUI::DoPaint(hDC, rcPaint);
    for (int i = 0; i < m_items.GetSize(); i++) GetItemAt(i)->DoPaint(hDC, rcPaint);
  }
  CControlUI* FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) override {
    if ((uFlags & UIFIND_VISIBLE) != 0 && !IsVisible()) return nullptr;
    if ((uFlags & UIFIND_ENABLED) != 0 && !IsEnabled()) return nullptr;
    if ((uFlags & UIFIND_HITTEST) != 0 && !UIPtInRect(&m_rcItem, *static_cast<LPPOINT>(pData))) return nullptr;
    if ((uFlags & UIFIND_ME_FIRST) != 0) {
      if (CControlUI* p = CControlUI::FindControl(Proc, pData, uFlags)) return p;
    }
    const int n = m_items.GetSize();
    for (int k = 0; k < n; k++) {
      const int i = (uFlags & UIFIND_TOP_FIRST) != 0 ? n - 1 - k : k;
      if (CControlUI* p = GetItemAt(i)->FindControl(Proc, pData, uFlags)) return p;
    }
    if ((uFlags & UIFIND_ME_FIRST) == 0) return CControlUI::FindControl(Proc, pData, uFlags);
    return nullptr;
  }
  bool refuseAdd = false;

 private:
  CStdPtrArray m_items;
};

// A headless top-level window whose paint manager gets every message; notifications are logged.
class TestWindow : public CWindowWnd, public INotifyUI {
 public:
  const char* GetWindowClassName() const override { return "UiTestWindow"; }
  void Notify(tagTNotifyUI& msg) override {
    notifications.push_back(msg);
    Log().push_back(std::string(msg.pSender ? msg.pSender->GetName().GetData() : "") + ":notify:" +
                    msg.sType.GetData());
  }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
    if (uMsg == WM_CREATE) {
      pm.Init(m_hWnd);
      pm.AddNotifier(this);
    }
    LRESULT lRes = 0;
    if (pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
  }
  // The tree attached last belongs to the window: it goes before the manager does.
  ~TestWindow() {
    if (::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
    delete pm.GetRoot();
  }
  HWND Open(int w = 200, int h = 100) { return Create(nullptr, "test", WS_POPUP | WS_VISIBLE, 0, 0, 0, w, h); }
  CPaintManagerUI pm;
  std::vector<tagTNotifyUI> notifications;
};

// Hands an event straight to a control, as its paint manager would, with no window input involved.
inline void SendEvent(CControlUI* to, int type, POINT pt, WORD keys = 0, char key = 0) {
  tagTEventUI event{};
  event.Type = type;
  event.pSender = to;
  event.ptMouse = pt;
  event.wKeyState = keys;
  event.chKey = key;
  to->DoEvent(event);
}

// Headless window system with the manual clock, clean before and after every test, and an empty log.
class HeadlessTest : public testsupport::HeadlessTest {
 protected:
  void SetUp() override {
    testsupport::HeadlessTest::SetUp();
    Log().clear();
  }
};

}  // namespace uicore_test
