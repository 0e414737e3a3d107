/*
 * Runs the studio's main window: the constructor measures the screen, seeds `rand` and creates the
 * action pool, whose work and restart callbacks call back into this window. `WM_CREATE` removes
 * the caption, builds the control tree from "skin.xml", registers this window as the notifier and
 * then runs `Init`. Each message first meets `HandleMessage`'s own cases, then the paint manager,
 * then the base window. Posted calls hold a weak pointer to a shared cell containing `this`; the
 * destructor nulls the cell so late posts do nothing.
 */
#include "app/main/HalvorneFrameWnd.h"

#include <cstdlib>
#include <ctime>

#include "app/shell/PageContainers.h"
#include "app/shell/SystemTray.h"
#include "app/shell/WindowFrame.h"
#include "app/shell/AProposFrameWnd.h"
#include "foundation/TraceFunc.h"
#include "media/preview/PreviewUI.h"
#include "plat/gdi.h"
#include "plat/oledate.h"
#include "plat/user.h"
#include "ui/core/UIDlgBuilder.h"

namespace SkyvaneLib {

// Reset to null by the destructor, but only while it still points at the window being destroyed.
CHalvorneFrameWnd* g_pMainFrame = nullptr;

namespace {

// Indexed by `TypeActionUser`, so the order must match the enum's values 0 to 24.
const char* const kActionNames[] = {
    "CONNECT_ROBOT", "DECONNECT_ROBOT", "QUIT", "FIND_FILE_FOLDER", "FIND_FILE", "LOAD_IMAGE",
    "CONNECT_DEVICE_VIDEO", "DISCONNECT_DEVICE_VIDEO", "LOAD_VIDEO", "PAUSE_VIDEO", "STOP_VIDEO", "LOAD_AUDIO",
    "CONNECT_DEVICE_AUDIO", "DISCONNECT_DEVICE_AUDIO", "PLAY_AUDIO", "PAUSE_AUDIO", "STOP_AUDIO",
    "FIND_FILE_AUTOMATE", "SAVE_FILE_AUTOMATE", "SAVE_AS_FILE_AUTOMATE", "SUP_ITEM_LIST", "SUP_ALL_ITEM_LIST",
    "ADD_ALL_ITEM_LIST", "WEB_HELP", "WEB_SITE",
};

// Indexed by the media tab kind: 13 names, from kind 0 ("NONE_TYPE") to 12 ("MIXER_AUDIO").
const char* const kOngletNames[] = {
    "NONE_TYPE", "AUTOMATE", "DEVICE_VIDEO", "CAPTURE_SCREEN", "LIVE_ROBOT", "FILE_IMAGE", "FILE_VIDEO",
    "BLANK_IMAGE", "CAPTION_TEXT", "CAPTION_DATE_TIME", "DEVICE_AUDIO", "FILE_AUDIO", "MIXER_AUDIO",
};

// Sized by `FRAME_CONTROLS`, so a 17th name would fail to compile; fewer names would leave null
// entries.
const char* const kFrameControls[CHalvorneFrameWnd::FRAME_CONTROLS] = {
    "closebtn", "maxbtn", "restorebtn", "minbtn", "skyvane", "calandar", "automate", "settings",
    "home", "social", "device", "device_a", "device_a_o", "device_v_o_fr", "device_v_o", "profil_robot",
};

}  // namespace

const char* ActionName(int action) {
  // For example, 23 gives "WEB_HELP", while -1 or 25 falls outside the table and gives "".
  return action >= 0 && action < static_cast<int>(std::size(kActionNames)) ? kActionNames[action] : "";
}

const char* OngletName(int kind) {
  return kind >= 0 && kind < static_cast<int>(std::size(kOngletNames)) ? kOngletNames[kind] : "";
}

// `m_pAlive` is the only strong owner of the cell; every posted call keeps just a weak copy of it.
CHalvorneFrameWnd::CHalvorneFrameWnd() : m_pAlive(std::make_shared<CHalvorneFrameWnd*>(this)) {
  // If the display DC cannot be created, both sizes stay 0 and the default capture area is 0 by 0.
  HDC screen = ::CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  m_nMaxWidth = screen ? ::GetDeviceCaps(screen, HORZRES) : 0;
  m_nMaxHeight = screen ? ::GetDeviceCaps(screen, VERTRES) : 0;
  if (screen) ::DeleteDC(screen);
  // The default custom capture area is the whole screen, stored as x, y, width and height.
  m_rcCapture[0] = 0;
  m_rcCapture[1] = 0;
  m_rcCapture[2] = m_nMaxWidth;
  m_rcCapture[3] = m_nMaxHeight;
  // Seeded in whole seconds, so two windows made within the same second get the same sequence.
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  // The user's language for the date texts, as the system's locale of the user stands for it here.
  plat::SetUserLocale();
  // Both callbacks capture raw `this`; the destructor calls `Detach` on the pool before the
  // members go.
  m_pool = CActionPool::Create([this](const ActionSlot& slot) { RunAction(slot); },
                               [this](const ActionSlot& queued) { StartAction(queued); });
}

CHalvorneFrameWnd::~CHalvorneFrameWnd() {
  if (g_pMainFrame == this) g_pMainFrame = nullptr;
  // Posted calls and queued actions reach this window no more.
  *m_pAlive = nullptr;
  if (m_pool) m_pool->Detach();
  // The tree goes with the window, before its paint manager (which does not own it).
  delete m_pm.GetRoot();
}

const char* CHalvorneFrameWnd::GetWindowClassName() const { return "UIMainFrame"; }
UINT CHalvorneFrameWnd::GetClassStyle() const { return CS_DBLCLKS; }

void CHalvorneFrameWnd::PostToUi(std::function<void(CHalvorneFrameWnd&)> fn) { PostToWindow(m_pAlive, std::move(fn)); }

void CHalvorneFrameWnd::PostToWindow(std::weak_ptr<CHalvorneFrameWnd*> alive,
                                     std::function<void(CHalvorneFrameWnd&)> fn) {
  // Runs later on the UI thread; `fn` is skipped if the window's cell has expired or the
  // destructor has nulled it.
  plat::PostToUIThread([alive, fn = std::move(fn)] {
    auto window = alive.lock();
    if (window && *window) fn(**window);
  });
}

CPreviewUI* CHalvorneFrameWnd::CurrentPreview() const {
  return FindAs<CPreviewUI>(m_sPreviewName);
}

LRESULT CHalvorneFrameWnd::Framework(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // When the paint manager reports the message as handled, its result is returned and the base
  // window never sees it.
  if (m_pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

LRESULT CHalvorneFrameWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE:
      return OnCreate();
    case WM_DESTROY:
      // The run's services are torn down first; the quit message then ends the message loop.
      DestroyApplication();
      ::PostQuitMessage(0);
      break;
    case WM_SIZE:
      // Rounded corners are reapplied at each new size; a minimise is skipped.
      if (wParam != SIZE_MINIMIZED) ApplyRoundCorner(m_hWnd, m_pm);
      break;
    case WM_CLOSE: {
      // Only traced; the break sends the close on to `Framework`.
      UITraceFunc scope("CHalvorneFrameWnd::OnClose");
      break;
    }
    case WM_GETMINMAXINFO:
      MaximiseToWorkArea(m_hWnd, lParam);
      break;
    case WM_NCHITTEST:
      return CaptionHitTest(m_hWnd, m_pm, lParam, {"ButtonUI", "OptionUI", "TextUI"});
    case WM_NCCALCSIZE:
    // Returning 0 makes the client area cover the whole window and leaves no system frame to
    // paint.
    case WM_NCPAINT:
      return 0;
    case WM_NCACTIVATE:
      // Answered without default processing, so no system caption is drawn for activation changes;
      // a minimised window falls through.
      if (!::IsIconic(m_hWnd)) return wParam == 0 ? TRUE : FALSE;
      break;
    case WM_COMMAND:
      return OnCommand(wParam, lParam);
    case WM_SYSCOMMAND:
      // The low four bits of `wParam` are used by the system, so they are masked off before the
      // compare.
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        // Never closes the window: only the tray's "Quitter" ends the run.
        if (TrayShown()) {
          HideToTray(m_hWnd);
          UITraceFunc scope("CHalvorneFrameWnd::HandleMessage");
          UITraceFunc::__Trace("SC_CLOSE");
        }
        return 0;
      }
      return OnSysCommand(uMsg, wParam, lParam);
    case WM_FIND_FILE:
      // The menu's `lParam` goes to the action as its second argument.
      ProcessThread(FIND_FILE, 0, static_cast<int>(lParam));
      return 0;
    case WM_FIND_FILE_FOLDER:
      ProcessThread(FIND_FILE_FOLDER, 0, static_cast<int>(lParam));
      return 0;
    case WM_WEB_HELP:
      ProcessThread(WEB_HELP, 0, 0);
      return 0;
    case WM_WEB_SITE:
      ProcessThread(WEB_SITE, 0, 0);
      return 0;
    default:
      break;
  }
  return Framework(uMsg, wParam, lParam);
}

LRESULT CHalvorneFrameWnd::OnCreate() {
  LONG style = ::GetWindowLongA(m_hWnd, GWL_STYLE);
  style &= ~WS_CAPTION;
  ::SetWindowLongA(m_hWnd, GWL_STYLE, style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  CPaintManagerUI::SetHWNDParent(m_hWnd);
  m_pm.Init(m_hWnd);
  CDialogBuilder builder;
  CDialogBuilderCallbackEx callback(&m_pm);
  // If the skin fails to build, nothing is attached, and every control lookup, `CurrentPreview`
  // included, then finds nothing.
  CControlUI* root = builder.Create("skin.xml", nullptr, &callback, &m_pm);
  if (root) m_pm.AttachDialog(root);
  m_pm.AddNotifier(this);
  // Set before `Init` so workers started later read the preview shown.
  m_pWorkerPreview = CurrentPreview();
  WatchVideoSound(CurrentPreview());
  SetIcon(110);
  Init();
  return 0;
}

LRESULT CHalvorneFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case ID_ABOUT:
      CAProposFrameWnd::Open(m_hWnd);
      break;
    case ID_QUIT:
      Close();
      break;
    case ID_OPTIONS:
      ShowFromTray();
      break;
    default:
      break;
  }
  // Every command, handled here or not, is still passed to the base window.
  return CWindowWnd::HandleMessage(WM_COMMAND, wParam, lParam);
}

void CHalvorneFrameWnd::ShowFromTray() {
  // Acts only when a tray exists and the window is hidden; otherwise it does nothing.
  if (!m_pTray || ::IsWindowVisible(m_hWnd)) return;
  ::SetParent(m_hWnd, nullptr);
  ::SetWindowLongA(m_hWnd, GWL_STYLE, ::GetWindowLongA(m_hWnd, GWL_STYLE) | WS_VISIBLE);
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
  ::SetActiveWindow(m_hWnd);
  ::SetForegroundWindow(m_hWnd);
}

LRESULT CHalvorneFrameWnd::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Compares the zoomed state before and after default handling: a maximise (false to true) hides
  // "maxbtn" and shows "restorebtn".
  const bool wasZoomed = ::IsZoomed(m_hWnd) != FALSE;
  const LRESULT result = CWindowWnd::HandleMessage(uMsg, wParam, lParam);
  const bool zoomed = ::IsZoomed(m_hWnd) != FALSE;
  if (wasZoomed != zoomed) {
    ShowControl("maxbtn", !zoomed);
    ShowControl("restorebtn", zoomed);
  }
  return result;
}

void CHalvorneFrameWnd::OnFinalMessage(HWND) {
  // The media actions' lock is a member: it lives as long as this object, which a late worker keeps.
  UITraceFunc scope("CHalvorneFrameWnd::OnFinalMessage");
}

void CHalvorneFrameWnd::SetControlText(const char* name, const CStdString& text) {
  // A name missing from the tree is silently ignored, as in the two helpers below.
  if (CControlUI* control = m_pm.FindControl(name)) control->SetText(text);
}

void CHalvorneFrameWnd::ShowControl(const char* name, bool visible) {
  if (CControlUI* control = m_pm.FindControl(name)) control->SetVisible(visible);
}

void CHalvorneFrameWnd::EnableControl(const char* name, bool enabled) {
  if (CControlUI* control = m_pm.FindControl(name)) control->SetEnabled(enabled);
}

}  // namespace SkyvaneLib
