// The main window's initialisation inside WM_CREATE: the frame controls, then the services of the run in their
// order, each traced when it cannot start and left out without stopping the others.
#include <new>
#include <string>

#include "app/main/HalvorneFrameWnd.h"
#include "app/shell/ShellResources.h"
#include "app/shell/SystemTray.h"
#include "foundation/TraceFunc.h"
#include "media/preview/PreviewUI.h"
#include "media/robot/UIRobot.h"
#include "plat/user.h"
#include "services/http/WebServer.h"

namespace SkyvaneLib {

namespace {

const char* const kFrameControlNames[CHalvorneFrameWnd::FRAME_CONTROLS] = {
    "closebtn", "maxbtn", "restorebtn", "minbtn", "skyvane", "calandar", "automate", "settings",
    "home", "social", "device", "device_a", "device_a_o", "device_v_o_fr", "device_v_o", "profil_robot",
};

std::string& WebPort() {
  static std::string port = "8080";
  return port;
}

std::string& WebRoot() {
  static std::string root;
  return root;
}

}  // namespace

void CHalvorneFrameWnd::SetWebPort(const char* port) { WebPort() = port ? port : "8080"; }
void CHalvorneFrameWnd::SetWebRoot(const char* folder) { WebRoot() = folder ? folder : ""; }

void CHalvorneFrameWnd::Init() {
  UITraceFunc scope("CHalvorneFrameWnd::Init");
  UITraceFunc::__Trace("Initialisation");
  for (int i = 0; i < FRAME_CONTROLS; ++i) m_pFrame[i] = m_pm.FindControl(kFrameControlNames[i]);

  UITraceFunc::__Trace("Enter Init Thread Safe ");
  m_ThreadSafe.UseThreadSafe();
  UITraceFunc::__Trace("Leave Init Thread Safe ");

  StartWebServer();
  m_pSablewick = StartRtspServer();
  m_pRobot = new (std::nothrow) UIRobot;
  if (!m_pRobot) UITraceFunc::__Trace("srcCaptureRobot null");
  StartTray();
}

void CHalvorneFrameWnd::StartWebServer() {
  const std::string root =
      WebRoot().empty() ? std::string(CPaintManagerUI::GetInstancePath().GetData()) + "www/TessalyWeb/" : WebRoot();
  const char* options[] = {"document_root", root.c_str(), "enable_directory_listing", "no", "index_files",
                           "index.html", "listening_ports", WebPort().c_str(), nullptr};
  m_pWebContext = web_start(&HtmlCallback, nullptr, options);
  if (!m_pWebContext) UITraceFunc::__Trace("web_start ctx null");
}

// The tray icon, then the information thread; a missing icon or tray menu leaves out both. While no tray runs the
// icon waits in the tray object, which adds it when a tray appears; the information thread starts then.
void CHalvorneFrameWnd::StartTray() {
  HINSTANCE instance = CPaintManagerUI::GetInstance();
  HICON icon = ::LoadIconA(instance, MAKEINTRESOURCE(kIconMain));
  if (!icon) {
    UITraceFunc::__Trace("Ressource insuffisante (LoadIcon IDI_ICON_MAIN)");
    return;
  }
  m_pTray = new (std::nothrow) CSystemTray;
  if (!m_pTray) {
    UITraceFunc::__Trace("Tray icon initialization menu failed");
    ::DestroyIcon(icon);
    return;
  }
  // The tray adds the icon again whenever a tray (re)appears: it keeps the handle.
  m_pTray->KeepIcon(icon);
  const bool shown = m_pTray->Create(instance, m_hWnd, WM_TRAY_NOTIFY, "Tessaly", icon, CSystemTray::kIconId);
  if (!shown) UITraceFunc::__Trace("Tray icon initialization failed");
  UINT item = 0;
  bool byPosition = true;
  m_pTray->GetMenuDefaultItem(item, byPosition);
  if (item != ID_OPTIONS || byPosition) {
    m_pTray->SetMenuDefaultItem(ID_OPTIONS, false);
    HMENU menu = ::LoadMenuA(m_pTray->GetInstance(), MAKEINTRESOURCE(CSystemTray::kMenuId));
    HMENU popup = menu ? ::GetSubMenu(menu, 0) : nullptr;
    if (popup) ::SetMenuDefaultItem(popup, ID_OPTIONS, FALSE);
    if (menu) ::DestroyMenu(menu);
    if (!popup) {
      // A tray icon without its menu could neither show the window again nor quit: none at all.
      UITraceFunc::__Trace("Tray icon initialization menu failed");
      delete m_pTray;
      m_pTray = nullptr;
      return;
    }
  }
  if (shown) {
    StartInfoThread();
  } else {
    m_pTray->SetOnShown([this] {
      if (!m_pThreadInfo) StartInfoThread();
    });
  }
}

bool CHalvorneFrameWnd::TrayShown() const { return m_pTray && m_pTray->IsShown(); }

void CHalvorneFrameWnd::StartInfoThread() {
  m_pInfo = std::make_shared<InfoThreadState>();
  m_pInfo->cpu.reset(new (std::nothrow) CpuUsage);
  if (!m_pInfo->cpu) UITraceFunc::__Trace("CpuUsage initialization failed");
  // Holds the window weakly: the thread may outlive it.
  std::weak_ptr<CHalvorneFrameWnd*> alive = m_pAlive;
  m_pInfo->publish = [alive](short cpu) {
    PostToWindow(alive, [cpu](CHalvorneFrameWnd& window) { window.PublishInfo(cpu); });
  };
  if (!::StartInfoThread(m_pThreadInfo, m_pInfo)) m_pInfo.reset();
}

// On the UI thread: the frame rate of the preview shown and the CPU share the information thread measured.
void CHalvorneFrameWnd::PublishInfo(short cpu) {
  CPreviewUI* preview = CurrentPreview();
  if (!preview) return;
  if (CControlUI* label = m_pm.FindControl("info_c")) label->SetText(FormatInfoText(preview->GetFPS(), cpu));
}

}  // namespace SkyvaneLib
