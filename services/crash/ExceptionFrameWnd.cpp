#include "services/crash/ExceptionFrameWnd.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plat/user.h"
#include "services/crash/CrashHandler.h"
#include "services/crash/CrashMail.h"
#include "ui/controls/containers/UIContainer.h"
#include "ui/controls/containers/UITabLayout.h"
#include "ui/core/UIControl.h"
#include "ui/core/UIDlgBuilder.h"

using namespace SkyvaneLib;

namespace {

constexpr const char* kCaption = "Tessaly";
constexpr const char* kThanks = "Toute l'équipe vous remercie pour votre contribution.";

// The window's own box: it keeps the window from clicks while it waits.
void Say(HWND owner, const char* text) { MessageBoxA(owner, text, kCaption, MB_OK); }

// Cuts the text from its start, by whole lines, to the first start whose rest fits the control's maximum height;
// the last line alone when none does.
void CutToFit(CControlUI* text, SIZE width) {
  const std::string whole = text->GetText().GetData();
  std::vector<size_t> starts;  // of the lines after the first
  for (size_t at = whole.find('\n'); at != std::string::npos && at + 1 < whole.size(); at = whole.find('\n', at + 1))
    starts.push_back(at + 1);
  size_t low = 0, high = starts.empty() ? 0 : starts.size() - 1;
  while (low < high) {
    const size_t middle = (low + high) / 2;
    text->SetText(whole.c_str() + starts[middle]);
    if (text->EstimateSize(width).cy <= text->GetMaxHeight())
      high = middle;
    else
      low = middle + 1;
  }
  text->SetText(starts.empty() ? whole.c_str() : whole.c_str() + starts[low]);
}

// The last lines of a report are the ones a reader needs (the crash is there): the text is shown from its end. A
// text taller than its control may grow (its maximum height) would lose what lies below: it is cut from its start
// instead, by whole lines, the fewest that must go.
void KeepTheEnd(CPaintManagerUI& pm, CControlUI* text) {
  // Laid out now, so the text is measured at the width it is shown at.
  CControlUI* root = pm.GetRoot();
  RECT client{};
  if (!root || !GetClientRect(pm.GetPaintWindow(), &client) || client.right <= client.left) return;
  root->SetPos(client);
  const RECT pos = text->GetPos();
  const SIZE width{pos.right - pos.left, 0};
  if (width.cx > 0 && text->EstimateSize(width).cy > text->GetMaxHeight()) {
    CutToFit(text, width);
    root->SetPos(client);  // laid out again at the kept text's height
  }
  if (CControlUI* parent = text->GetParent())
    if (auto* box = static_cast<CContainerUI*>(parent->GetInterface("Container"))) box->EndDown();
}

// A report file's text, or the text that says there is none.
void SetReportText(CPaintManagerUI& pm, const char* control, const char* file) {
  CControlUI* text = pm.FindControl(control);
  if (!text) return;
  char* content = ReadReportFile(file);
  text->SetText(content && *content ? content : kNoInformation);
  free(content);
  KeepTheEnd(pm, text);
}

}  // namespace

CExceptionFrameWnd::CExceptionFrameWnd() = default;

// The paint manager leaves the tree attached last to its window: the controls go while the manager they
// unregister from still exists, and a window still open goes first so no message reaches a dead object.
CExceptionFrameWnd::~CExceptionFrameWnd() {
  if (m_hWnd != nullptr && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
  delete m_pm.GetRoot();
}

const char* CExceptionFrameWnd::GetWindowClassName() const { return "UIExceptionFrame"; }

UINT CExceptionFrameWnd::GetClassStyle() const { return CS_DBLCLKS; }

void CExceptionFrameWnd::OnFinalMessage(HWND) {}

LRESULT CExceptionFrameWnd::OnCreate() {
  LONG style = GetWindowLongA(m_hWnd, GWL_STYLE);
  style &= ~static_cast<LONG>(WS_CAPTION);
  SetWindowLongA(m_hWnd, GWL_STYLE, style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  m_pm.Init(m_hWnd);
  CDialogBuilder builder;
  CControlUI* root = builder.Create("exception.xml", nullptr, nullptr, &m_pm);
  if (root) m_pm.AttachDialog(root);
  m_pm.AddNotifier(this);
  SetIcon(110);
  m_pCloseBtn = m_pm.FindControl("closebtn");
  m_pSendBtn = m_pm.FindControl("btnsend");
  m_pSaveBtn = m_pm.FindControl("btnsave");
  SetReportText(m_pm, "text_trace", "trace.log");
  return 0;
}

// Drags by the caption band, except over the controls that take clicks there.
LRESULT CExceptionFrameWnd::OnNcHitTest(LPARAM lParam) {
  POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  ScreenToClient(m_hWnd, &pt);
  RECT client;
  GetClientRect(m_hWnd, &client);
  const RECT caption = m_pm.GetCaptionRect();
  if (pt.x >= client.left + caption.left && pt.x < client.right - caption.right && pt.y >= caption.top &&
      pt.y < caption.bottom) {
    CControlUI* control = m_pm.FindControl(pt);
    if (control && strcmp(control->GetClass(), "ButtonUI") != 0 && strcmp(control->GetClass(), "OptionUI") != 0 &&
        strcmp(control->GetClass(), "TextUI") != 0)
      return HTCAPTION;
  }
  return HTCLIENT;
}

void CExceptionFrameWnd::OnSize(WPARAM wParam) {
  const SIZE corner = m_pm.GetRoundCorner();
  if (wParam == SIZE_MINIMIZED || (corner.cx == 0 && corner.cy == 0)) return;
  RECT rc;
  GetWindowRect(m_hWnd, &rc);
  HRGN region = CreateRoundRectRgn(0, 0, rc.right - rc.left + 1, rc.bottom - rc.top + 1, corner.cx, corner.cy);
  SetWindowRgn(m_hWnd, region, TRUE);
}

void CExceptionFrameWnd::OnGetMinMaxInfo(LPARAM lParam) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoA(MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &info);
  MINMAXINFO* mm = reinterpret_cast<MINMAXINFO*>(lParam);
  mm->ptMaxPosition = POINT{info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top};
  mm->ptMaxSize = POINT{info.rcWork.right - info.rcWork.left, info.rcWork.bottom - info.rcWork.top};
}

LRESULT CExceptionFrameWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE: return OnCreate();
    case WM_DESTROY: PostQuitMessage(0); break;
    case WM_SIZE:
      OnSize(wParam);
      break;
    case WM_GETMINMAXINFO: OnGetMinMaxInfo(lParam); break;
    case WM_NCHITTEST: return OnNcHitTest(lParam);
    case WM_NCACTIVATE:
      if (!IsIconic(m_hWnd)) return wParam == 0 ? TRUE : FALSE;
      break;
    case WM_NCCALCSIZE:
    case WM_NCPAINT: return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        Close();
        PostQuitMessage(0);
        return 0;
      }
      return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    default: break;
  }
  LRESULT lRes = 0;
  if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

void CExceptionFrameWnd::ShowTab(int page, const char* textName, const char* fileName) {
  if (CControlUI* tabs = m_pm.FindControl("switch1"))
    if (auto* layout = static_cast<CTabLayoutUI*>(tabs->GetInterface("TabLayout"))) layout->SelectItem(page);
  SetReportText(m_pm, textName, fileName);
}

void CExceptionFrameWnd::Notify(tagTNotifyUI& msg) {
  if (msg.sType == "click") {
    if (msg.pSender == m_pCloseBtn) {
      Close();
      PostQuitMessage(0);
    } else if (msg.pSender == m_pSendBtn) {
      OnSend();
    } else if (msg.pSender == m_pSaveBtn) {
      OnSave();
    }
  } else if (msg.sType == "setfocus" && msg.pSender) {
    const CStdString& name = msg.pSender->GetName();
    if (name == "trace") ShowTab(0, "text_trace", "trace.log");
    else if (name == "crash") ShowTab(1, "text_crash", "crash.log");
    else if (name == "modules") ShowTab(2, "text_modules", "module.mdl");
    else if (name == "processus") ShowTab(3, "text_processus", "process.proc");
  }
}

bool CExceptionFrameWnd::IsOpen() const { return m_hWnd != nullptr && IsWindow(m_hWnd); }

void CExceptionFrameWnd::EnableSending(bool enable) {
  for (CControlUI* button : {m_pSendBtn, m_pSaveBtn})
    if (button) button->SetEnabled(enable);
}

// The zip and the mail wait for the disk and the relay (a relay that never answers holds the mail for minutes):
// they run beside the window's messages, so the report stays readable and closing the window ends the wait.
// Sending and saving again wait for the end.
void CExceptionFrameWnd::OnSend() {
  EnableSending(false);
  char* zip = GetReportPath("RapportCrash.zip");
  bool zipped = false, sent = false;
  plat::RunBesideMessages(nullptr, [&](const std::atomic<bool>&) { zipped = ZipReport(zip); });
  if (IsOpen() && !zipped) Say(m_hWnd, "Internal Zip Error");
  if (IsOpen() && zipped && FileHasContent(zip)) {
    char* body = ReadReportFile("crash.log");
    plat::RunBesideMessages(nullptr, [&](const std::atomic<bool>& stop) { sent = SendCrashMail(zip, body, &stop); });
    free(body);
  }
  free(zip);
  // Closed meanwhile: the wait ended with the window, which has nothing more to say.
  if (!IsOpen()) return;
  EnableSending(true);
  Say(m_hWnd, sent ? kThanks : "Internal Smtp Error");
}

void CExceptionFrameWnd::OnSave() {
  char* folder = ChooseFolder(m_hWnd);
  if (!folder) return;
  const std::string zip = std::string(folder) + "/" + "RapportCrash.zip";
  free(folder);
  // A zip that fails leaves what was at its name: an older zip there is not this report.
  const bool zipped = ZipReport(zip.c_str());
  if (!zipped) Say(m_hWnd, "Internal Zip Error");
  if (!zipped || !FileHasContent(zip.c_str())) Say(m_hWnd, "Internal Save Error");
}
