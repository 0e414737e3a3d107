/*
 * Fills the about window with a list of the component version records and the text of licence.txt
 * from the skin's resource folder, or a fixed message when that text is empty. WM_CREATE builds
 * the skin before Init, because Init finds its controls by name. Focus on info or licence turns
 * the switch_p page.
 */
#include "app/shell/AProposFrameWnd.h"

#include <cstdint>
#include <vector>

#include "foundation/CheckVersionUI.h"
#include "plat/kernel.h"
#include "ui/controls/containers/UITabLayout.h"

namespace SkyvaneLib {
namespace {

constexpr size_t kMaxLicence = 1 << 20;  // a licence text larger than this is not shown

// The licence file's text, or the empty text when it is missing, empty, unreadable or too large.
CStdString ReadLicence(const CStdString& path) {
  std::vector<uint8_t> bytes;
  // A read other than Ok (an oversized file among them) and an empty file both give the empty
  // text, which Init replaces.
  if (plat::ReadWholeFile(path.GetData(), kMaxLicence, bytes) != plat::FileRead::Ok || bytes.empty()) return {};
  return CStdString(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

}  // namespace

CStdString ComponentVersionText() {
  CStdString text("Vous utilisez actuellement :\n");
  for (int i = 0; i < CheckVersionUI::GetSizeVersion(); ++i) {
    const ParamsFileEx* entry = CheckVersionUI::GetVersionAt(i);
    // A null record is skipped, so the text may hold fewer lines than GetSizeVersion counts.
    if (!entry) continue;
    CStdString line;
    line.Format("%s => (Version : %d.%d.%d.%d,Taille : %d octets,Date : %s) \n", entry->szName, entry->wVersion[0],
                entry->wVersion[1], entry->wVersion[2], entry->wVersion[3], entry->iSize, entry->szDate);
    text += line;
  }
  return text;
}

CAProposFrameWnd* CAProposFrameWnd::Open(HWND owner) {
  auto* window = new CAProposFrameWnd(owner);
  return window->CShellFrameWnd::Open("AProposFrameWnd") ? window : nullptr;
}

const char* CAProposFrameWnd::GetWindowClassName() const { return "AProposWindow"; }

void CAProposFrameWnd::Init() {
  if (CControlUI* info = m_pm.FindControl("text_info")) info->SetText(ComponentVersionText());
  if (CControlUI* licence = m_pm.FindControl("text_licence")) {
    const CStdString text = ReadLicence(m_pm.GetResourcePath() + "licence.txt");
    licence->SetText(text.IsEmpty() ? "Aucune information disponible" : text.GetData());
  }
  CenterWindow();
}

LRESULT CAProposFrameWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Returning 0 here keeps WM_CREATE away from FrameMessage and the default handling.
  if (uMsg == WM_CREATE) {
    BuildSkin(true);
    Init();
    return 0;
  }
  LRESULT result = 0;
  if (FrameMessage(uMsg, wParam, lParam, result)) return result;
  return DefaultMessage(uMsg, wParam, lParam);
}

void CAProposFrameWnd::Notify(TNotifyUI& msg) {
  const CStdString name = msg.pSender ? msg.pSender->GetName() : CStdString();
  if (msg.sType == "click" && (name == "closebtn" || name == "btnok")) {
    Close();
  } else if (msg.sType == "setfocus" && (name == "info" || name == "licence")) {
    CControlUI* control = m_pm.FindControl("switch_p");
    auto* pages = control ? static_cast<CTabLayoutUI*>(control->GetInterface("TabLayout")) : nullptr;
    // Page 0 shows the versions and page 1 the licence; without switch_p, or when it is no tab
    // layout, the page stays.
    if (pages) pages->SelectItem(name == "info" ? 0 : 1);
  }
}

}  // namespace SkyvaneLib
