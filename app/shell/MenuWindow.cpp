#include "app/shell/MenuWindow.h"

#include "app/shell/AProposFrameWnd.h"
#include "app/shell/UpdateFrameWnd.h"
#include "app/shell/UserRecord.h"
#include "ui/core/UIContainerInterface.h"

namespace SkyvaneLib {

POINT MenuPlacement(const RECT& anchor, SIZE size) { return POINT{anchor.right - size.cx, anchor.top}; }

LRESULT CMenuFrameWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_CREATE) {
    BuildSkin(false);
    const SIZE size = m_pm.GetInitSize();
    const POINT at = MenuPlacement(m_anchor, size);
    ::MoveWindow(m_hWnd, at.x, at.y, size.cx, size.cy, FALSE);
    return 0;
  }
  if (uMsg == WM_KILLFOCUS) Close();
  return DefaultMessage(uMsg, wParam, lParam);
}

MenuWindow* MenuWindow::Open(HWND owner, const RECT& anchor) {
  auto* menu = new MenuWindow(owner, anchor);
  if (!menu->CShellFrameWnd::Open("MenuWindow")) return nullptr;
  // Without a vendor host the vendor's pages have no address, and no update can be asked for.
  if (UserRecord().m_sServer.IsEmpty()) {
    for (const char* item : {"aide", "site", "update"}) {
      CControlUI* row = menu->m_pm.FindControl(item);
      if (!row) continue;
      row->SetEnabled(false);
      if (auto* parts = static_cast<IContainerUI*>(row->GetInterface("IContainer")))
        for (int i = 0; i < parts->GetCount(); ++i) parts->GetItemAt(i)->SetEnabled(false);
    }
  }
  return menu;
}

const char* MenuWindow::GetWindowClassName() const { return "MenuSkinWindow"; }

void MenuWindow::Notify(TNotifyUI& msg) {
  if (msg.sType.CompareNoCase("itemclick") != 0 || !msg.pSender) return;
  const CStdString name = msg.pSender->GetName();
  if (name.CompareNoCase("propos") == 0) {
    CAProposFrameWnd::Open(m_hOwner);
  } else if (name.CompareNoCase("aide") == 0) {
    ::PostMessage(m_hOwner, 4027, 0, 0);
  } else if (name.CompareNoCase("site") == 0) {
    ::PostMessage(m_hOwner, 4028, 0, 0);
  } else if (name.CompareNoCase("update") == 0) {
    CUpdateFrameWnd::Open(m_hOwner);
  }
}

MenuSearchFile* MenuSearchFile::Open(HWND owner, const RECT& anchor, int kind) {
  auto* menu = new MenuSearchFile(owner, anchor, kind);
  return menu->CShellFrameWnd::Open("MenuSearchFile") ? menu : nullptr;
}

const char* MenuSearchFile::GetWindowClassName() const { return "MenuSearchFileWindow"; }

void MenuSearchFile::Notify(TNotifyUI& msg) {
  if (msg.sType.CompareNoCase("itemclick") != 0 || !msg.pSender) return;
  const CStdString name = msg.pSender->GetName();
  const bool files = name.CompareNoCase("file") == 0;
  if (!files && name.CompareNoCase("folder") != 0) return;
  ::PostMessage(m_hOwner, files ? 4025 : 4026, 0, m_kind);
  // Chosen, it goes: left open where the focus stays (no window manager, no dialog), it would cover the page's
  // button it came from and take the next press on it for a choice.
  Close();
}

}  // namespace SkyvaneLib
