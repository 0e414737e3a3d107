/*
 * Drives one robot connection through the StateProcess states. connect_p marks a request, init_p
 * loads the plug-in, opens the socket, sends the init packet and creates a receive thread that
 * waits until Run, start_p lets it run, stop_p holds its loop, and close_p stops it, releases the
 * plug-in and drops the session. The session is shared under m_sessionLock, and the receive thread
 * keeps its own shared_ptr copy of it. A stream store that cannot be made leaves the state at
 * PROCESS_ERROR, which connect_p and init_p never leave.
 */
#include "media/robot/UIProcessR.h"

#include <new>

#include "foundation/TraceFunc.h"
#include "plat/kernel.h"

namespace SkyvaneLib {

namespace {
const char kInitName[] = "SkyvaneLib::UISocketSelect::init_p";
}

UIProcessR::UIProcessR() {
  UITraceFunc trace("CProcessR::CProcessR");
  m_pStream.reset(new (std::nothrow) UIStreamR());
  if (!m_pStream) {
    UITraceFunc::__Trace("interfaceStream null");
    m_State = PROCESS_ERROR;
  } else if (m_pStream->init()) {
    UITraceFunc::__Trace("interfaceStream error");
    m_State = PROCESS_ERROR;
  }
  if (m_State != PROCESS_ERROR) UITraceFunc::__Trace("interfaceStream ok");
}

UIProcessR::~UIProcessR() { Destroy(); }

void UIProcessR::Destroy() {
  UITraceFunc trace("UIProcessR::Destroy");
  UITraceFunc::__Trace("Désallocation processR");
  // The socket was given this flag's address, so it is raised before the close starts.
  m_iQuit = 1;
  close_p();
  UITraceFunc::__Trace("close_p");
  disconnect_p();
  UITraceFunc::__Trace("disconnect_p()");
  m_pStream.reset();  // a receive thread that overran its close keeps its share until it ends
  UITraceFunc::__Trace("Désallocation interfaceStream");
}

std::shared_ptr<RobotSession> UIProcessR::CurrentSession() {
  std::lock_guard<std::mutex> lock(m_sessionLock);
  return m_pSession;
}

void UIProcessR::SetSession(std::shared_ptr<RobotSession> session) {
  std::lock_guard<std::mutex> lock(m_sessionLock);
  m_pSession = std::move(session);
}

bool UIProcessR::HasSocketClient() {
  std::shared_ptr<RobotSession> session = CurrentSession();
  return session && session->Socket();
}

StateProcess UIProcessR::connect_p() {
  StateProcess state = m_State.load();
  // Only NEW and DISCONNECTED move to CONNECT; any other state, such as RUNNING, is returned
  // unchanged.
  if (state == PROCESS_NEW || state == PROCESS_DISCONNECTED) m_State = state = PROCESS_CONNECT;
  return state;
}

StateProcess UIProcessR::Fail(int line, const char* text) {
  UITraceFunc::TraceAt(kInitName, line, "%s", text);
  m_State = PROCESS_ERROR;
  return PROCESS_ERROR;
}

StateProcess UIProcessR::init_p() {
  const StateProcess state = m_State.load();
  // Only CONNECT or CLOSED may start; close_p leaves CLOSED, so a closed link can connect again
  // without connect_p.
  if (state != PROCESS_CONNECT && state != PROCESS_CLOSED) return state;
  if (!m_pPlugin || !m_pPlugin->LoadPlugin()) return Fail(__LINE__, "LoadPlugin error");
  // A session that still holds a socket means the earlier connection was not closed.
  if (HasSocketClient()) return Fail(__LINE__, "interfaceSocket not null");
  const StructConfigRobot* conf = m_pPlugin->GetConfRobot();
  if (!conf) return Fail(__LINE__, "LoadPlugin error");

  // The session copies the plug-in after LoadPlugin, so its copy carries the bound entry points.
  auto session = std::make_shared<RobotSession>(*m_pPlugin, m_pStream);
  std::unique_ptr<UISocketClient> socket(new (std::nothrow)
                                             UISocketClient(conf->host ? conf->host : "", conf->port, &m_iQuit));
  if (!socket) return Fail(__LINE__, "interfaceSocket null");
  // The error is read before the socket moves into the session.
  const bool connected = socket->GetError() == 0;
  session->SetSocket(std::move(socket));
  SetSession(session);  // close_p drops it, whatever happens below
  if (!connected) return Fail(__LINE__, "interfaceSocket error");

  session->SendCommand(CMD_INIT_R, 0);
  Sleep(2);
  const TypeProtoInit answer = session->ReceiveInit();
  // Only 0 and 1 fail; 2 starts the streams, and any other answer, such as 3, takes the docked
  // branch.
  if (answer == INIT_R_ERROR || answer == INIT_R_KO) return Fail(__LINE__, "initialisation robot ko");
  if (answer == INIT_R_START) {
    StartStreams(*session, *conf);
  } else {
    UITraceFunc::TraceAt(kInitName, __LINE__, "INIT_R_DOCKED");
  }
  // Reached only when no failure returned above, so only a missing stream store skips the thread
  // here.
  if (m_pStream && m_State != PROCESS_ERROR) {
    if (CreateReceiveThread(session)) {
      m_State = PROCESS_INIT;
    } else {
      UITraceFunc::TraceAt("SkyvaneLib::CProcessR::init_p", __LINE__, "threadR null");
      m_State = PROCESS_ERROR;
    }
  }
  return m_State;
}

void UIProcessR::StartStreams(RobotSession& session, const StructConfigRobot& conf) {
  if (conf.captureVideo == 1) {
    UITraceFunc::TraceAt(kInitName, __LINE__, "INIT_R_START_VIDEO");
    session.SendCommand(CMD_START_VIDEO_R, 0);
    if (m_pStream) m_pStream->SetFrameRate(conf.frameRate);
  }
  if (conf.captureAudio == 1) {
    UITraceFunc::TraceAt(kInitName, __LINE__, "INIT_R_START_AUDIO");
    session.SendCommand(CMD_START_AUDIO_R, 0);
  }
}

DWORD WINAPI UIProcessR::ThreadRcvRobot(LPVOID parameter) {
  // Takes over the heap copy made by CreateReceiveThread; deleting it on return releases the
  // thread's share of the session.
  std::unique_ptr<std::shared_ptr<RobotSession>> session(static_cast<std::shared_ptr<RobotSession>*>(parameter));
  if (!session || !*session) return 0;
  (*session)->ReceiveLoop();
  return 0;
}

bool UIProcessR::CreateReceiveThread(const std::shared_ptr<RobotSession>& session) {
  std::unique_ptr<UIThread> thread(new (std::nothrow) UIThread());
  if (!thread) return false;
  auto* share = new std::shared_ptr<RobotSession>(session);  // the thread's own: released when it ends
  // The scheduler places the thread: pinning it to one CPU would make it wait behind that CPU's load.
  if (!thread->InitThread(&ThreadRcvRobot, THREAD_PRIORITY_HIGHEST, share, true)) {
    // When a thread exists despite the failure, it is stopped first and then run so it leaves at
    // once and frees the share itself; when none exists, the share is deleted here.
    if (UIThread::GetHandleThreadById(thread->GetNumThread())) {
      session->Stop();
      thread->Run();  // a created thread leaves at once and releases its share
    } else {
      delete share;
    }
    return false;
  }
  m_pThread = std::move(thread);
  // The thread waits at its start gate until start_p, or StopReceiveThread, calls Run.
  m_bThreadStarted = false;
  return true;
}

StateProcess UIProcessR::start_p() {
  if (m_State == PROCESS_INIT && m_pThread) {
    // The result is kept so StopReceiveThread knows whether the gate still has to be opened.
    m_bThreadStarted = m_pThread->Run();
    m_State = PROCESS_RUNNING;
  }
  return m_State;
}

StateProcess UIProcessR::stop_p() {
  if (m_State == PROCESS_RUNNING) {
    // The held loop idles in STOPPED; start_p acts only from INIT, so it does not resume it.
    if (std::shared_ptr<RobotSession> session = CurrentSession()) session->Hold();
    m_State = PROCESS_STOPPED;
  }
  return m_State;
}

StateProcess UIProcessR::commande_p(TypeProtoCmd command, int parameter) {
  std::shared_ptr<RobotSession> session = CurrentSession();
  // Answers PROCESS_ERROR without a plug-in, a session or a successful send; PROCESS_NEW on
  // success is returned but never stored in m_State.
  if (!m_pPlugin || !session || !session->SendCommand(command, parameter)) return PROCESS_ERROR;
  Sleep(2);
  return PROCESS_NEW;
}

bool UIProcessR::StopReceiveThread(RobotSession* session) {
  if (session) session->Stop();
  // A thread still at its start gate is let go: it sees the stop and leaves at once.
  if (!m_bThreadStarted) m_bThreadStarted = m_pThread->Run();
  HANDLE handle = UIThread::GetHandleThreadById(m_pThread->GetNumThread());
  bool ended = session && session->Ended();
  // Waits at most CLOSE_WAITS rounds of CLOSE_WAIT_MS each, ending early when the thread's handle
  // signals or the session reports its loop ended.
  for (int i = 0; i < CLOSE_WAITS && !ended; ++i) {
    ended = (handle && WaitForSingleObject(handle, CLOSE_WAIT_MS) == WAIT_OBJECT_0) || (session && session->Ended());
  }
  // Ended is set before the thread function returns, so one more wait lets it finish.
  if (ended && handle) WaitForSingleObject(handle, CLOSE_WAIT_MS);  // the last steps after its loop
  m_pThread.reset();  // one still running goes on, detached, with its share of the session
  if (!ended) plat::NoteThreadLeftRunning();
  return ended;
}

void UIProcessR::close_p() {
  UITraceFunc trace("UIProcessR::close_p");
  std::shared_ptr<RobotSession> session = CurrentSession();
  bool threadEnded = true;
  if (m_pThread) {
    threadEnded = StopReceiveThread(session.get());
    UITraceFunc::__Trace(threadEnded ? "Exit fonction close_p ok" : "Error close_p cmp == 5");
  }
  // After the thread: its copy of the plug-in never runs past a release (the list's reference keeps the code).
  if (m_pPlugin && m_pPlugin->IsLoaded()) m_pPlugin->ClosePlugin();
  // Only states above CLOSED drop the session, including ERROR after a failed init_p.
  if (session && m_State > PROCESS_CLOSED) {
    if (threadEnded) session->CloseSocket();  // else shut down: the overrunning thread closes it as it goes
    SetSession(nullptr);
  }
  // Every call ends in CLOSED, which lets init_p run again.
  m_State = PROCESS_CLOSED;
}

}  // namespace SkyvaneLib
