// The robot link: binds the selected plug-in, connects to the robot, runs the init exchange, starts its streams,
// sends the operator's commands and runs the receive thread that fills the stream store.
//
// Threads: init_p and close_p run on the main window's worker threads (or the main thread), commands on the main
// thread, the receive loop on its own thread. The session lock guards which connection is current; each
// connection's own lock keeps one packet at a time on its socket.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "foundation/Thread.h"
#include "media/robot/PluginUI.h"
#include "media/robot/RobotProto.h"
#include "media/robot/RobotSession.h"
#include "media/robot/UIStreamR.h"

namespace SkyvaneLib {

class UIProcessR {
 public:
  // How long close_p gives the receive thread to leave its loop: 5 waits of 100 ms.
  enum { CLOSE_WAITS = 5, CLOSE_WAIT_MS = 100 };

  UIProcessR();
  virtual ~UIProcessR();
  UIProcessR(const UIProcessR&) = delete;
  UIProcessR& operator=(const UIProcessR&) = delete;

  // Gives up a pending connection, closes the link and deletes the stream store.
  void Destroy();

  void set_conf_p(CPluginUI* plugin) { m_pPlugin = plugin; }
  CPluginUI* get_conf_p() const { return m_pPlugin; }
  StateProcess GetState() const { return m_State.load(); }

  StateProcess connect_p();
  void disconnect_p() { m_State = PROCESS_DISCONNECTED; }
  StateProcess init_p();
  StateProcess start_p();
  // The receive loop idles (threads are never suspended from outside).
  StateProcess stop_p();
  // 0 when the command's packet was made and sent, 7 when it could not be (the state does not change).
  StateProcess commande_p(TypeProtoCmd command, int parameter);
  void close_p();

  UIStreamR* GetInterfaceStream() const { return m_pStream.get(); }
  // 1 makes a pending connection attempt give up within about a second.
  void PostQuit() { m_iQuit = 1; }
  bool HasSocketClient();

  static DWORD WINAPI ThreadRcvRobot(LPVOID session);

 private:
  std::shared_ptr<RobotSession> CurrentSession();
  void SetSession(std::shared_ptr<RobotSession> session);
  StateProcess Fail(int line, const char* text);
  void StartStreams(RobotSession& session, const StructConfigRobot& conf);
  bool CreateReceiveThread(const std::shared_ptr<RobotSession>& session);
  // Stops the receive loop, waits for it as close_p does, and forgets the thread; true when it ended in time.
  bool StopReceiveThread(RobotSession* session);

  std::atomic<int> m_iQuit{0};
  std::atomic<StateProcess> m_State{PROCESS_NEW};
  CPluginUI* m_pPlugin = nullptr;  // an entry of the plug-in list
  std::shared_ptr<UIStreamR> m_pStream;
  std::unique_ptr<UIThread> m_pThread;
  bool m_bThreadStarted = false;
  std::mutex m_sessionLock;  // guards m_pSession
  std::shared_ptr<RobotSession> m_pSession;
};

}  // namespace SkyvaneLib
