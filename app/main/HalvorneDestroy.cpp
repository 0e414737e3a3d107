// The end of the main window: every service stopped in its order, each wait bounded. No thread is killed: one
// that outlives its wait is traced and left to end on its own, and what it uses stays (the RTSP object, the
// information thread's state, the action pool and this window).
#include "app/main/HalvorneFrameWnd.h"
#include "app/main/Startup.h"
#include "app/shell/SystemTray.h"
#include "foundation/TraceFunc.h"
#include "media/preview/PreviewUI.h"
#include "media/robot/UIRobot.h"
#include "services/http/WebServer.h"

namespace SkyvaneLib {

namespace {
// How long, from the start of the end, the sound devices have to stop. One that answers stops in some tens of
// milliseconds; one held by a sound server that does not answer is left to the sound thread.
constexpr DWORD kSoundStopBudgetMs = 500;
}  // namespace

void CHalvorneFrameWnd::DestroyApplication() {
  AnnounceClosing();  // its waits may take seconds: a restart meanwhile waits for them
  delete m_pTray;  // takes its icon out of the tray
  m_pTray = nullptr;
  UITraceFunc scope("CHalvorneFrameWnd::DestroyApplication");
  // The sound devices stop on the sound thread while the other services stop here.
  const DWORD start = GetTickCount();
  if (CPreviewUI* preview = CurrentPreview()) preview->BeginSoundStop();

  UITraceFunc::__Trace("Enter Arret Thread Safe ");
  m_ThreadSafe.CloseThreadSafe();
  UITraceFunc::__Trace("Leave Arret Thread Safe ");

  UITraceFunc::__Trace("Enter Arret Timer Load image ");
  CloseTimer();
  UITraceFunc::__Trace("Leave Arret Timer Load image ");

  UITraceFunc::TraceLine("Nb Thread à fermer : ", UIThread::m_NbInstance.load());

  UITraceFunc::__Trace("Enter Arret du serveur HTTP");
  if (m_pWebContext) web_shutdown(m_pWebContext);
  m_pWebContext = nullptr;
  UITraceFunc::__Trace("Leave Arret du serveur HTTP");

  UITraceFunc::__Trace("Enter Arret CaptureRobot");
  if (m_pRobot) {
    m_pRobot->CloseRobot();
    m_pRobot->DeconnectionRobot();
  }
  UITraceFunc::__Trace("Leave Arret CaptureRobot");

  const DWORD spent = GetTickCount() - start;
  DestroyPreview(spent < kSoundStopBudgetMs ? kSoundStopBudgetMs - spent : 0);

  UITraceFunc::__Trace("Enter Arret Sablewick");
  if (m_pSablewick) exit_srv(m_pSablewick);
  UITraceFunc::__Trace("Leave Arret Sablewick");

  UITraceFunc::__Trace("Enter Arret ThreadActionUser");
  // Every action still at work is told to stop: what it waits for (this thread's answer, a dialog, a peer) lets it go
  // at once, so the wait below ends with them.
  m_pool->RequestStop();
  if (m_pRobot) m_pRobot->PostQuit();
  UITraceFunc::__Trace("Leave Arret ThreadActionUser");

  UITraceFunc::__Trace("Enter UIThread Sortie info CPU");
  StopInfoThread(m_pThreadInfo, m_pInfo);
  UITraceFunc::__Trace("Leave UIThread Sortie info CPU");

  const bool workersEnded = m_pool->ShutdownWait();
  if (workersEnded) {
    delete m_pRobot;
    m_pRobot = nullptr;
  } else {
    // A worker still running may be inside the robot link or this window: both stay for it.
    m_bKeepAlive = true;
  }
  ReleaseRtspServer(m_pSablewick);

  UITraceFunc::TraceLine("Nb Thread restant : ", UIThread::m_NbInstance.load());
}

void CHalvorneFrameWnd::DestroyPreview(DWORD soundWaitMs) {
  UITraceFunc scope("CHalvorneFrameWnd::DestroyPreview");
  // An action that comes to the preview from now on finds none: nothing is put on air, nor a device opened, after
  // its end. One already at work with it is told to stop with the others.
  m_pWorkerPreview = nullptr;
  if (CPreviewUI* preview = CurrentPreview()) preview->DestroyPreviewUI(soundWaitMs);
}

}  // namespace SkyvaneLib
