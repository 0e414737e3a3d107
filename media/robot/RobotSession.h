// One connection of the robot link: its socket, a copy of the bound plug-in, the stream store, and the receive
// loop that passes every received block to the plug-in. The link and its receive thread share it; a thread that
// does not leave its loop in time keeps it (and so its socket and stream store) alive until it does, since no
// thread is ever killed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "media/robot/PluginUI.h"
#include "media/robot/UISocketClient.h"
#include "media/robot/UIStreamR.h"

namespace SkyvaneLib {

class RobotSession {
 public:
  RobotSession(const CPluginUI& plugin, std::shared_ptr<UIStreamR> stream);
  RobotSession(const RobotSession&) = delete;
  RobotSession& operator=(const RobotSession&) = delete;

  void SetSocket(std::unique_ptr<UISocketClient> socket);
  UISocketClient* Socket() const { return socket_.get(); }
  UIStreamR* Stream() const { return stream_.get(); }
  CPluginUI& Plugin() { return plugin_; }

  // Makes the command's packet and sends it whole (one packet at a time on the socket). False without a
  // MakePacket entry, packet bytes or a socket; a count of 0 sends nothing and is true.
  bool SendCommand(TypeProtoCmd command, int parameter);
  // The robot's answer to the init packet: a wait of about a second, one receive, the plug-in's verdict (1 when
  // nothing came).
  TypeProtoInit ReceiveInit();
  // Passes one received block to the plug-in and acts on its answer.
  TypeProtoRcv HandleBlock(char* bytes, int count);
  // Asks again for the streams that stopped arriving (more than a second since their last packet), unless the
  // robot is docked; `now` is the calendar time in seconds.
  void RestartCheck(int64_t now);

  // The receive loop, until Stop (or the link's close) asks it to leave.
  void ReceiveLoop();
  // Asks the loop to leave and wakes it wherever it waits (a receive, a pause).
  void Stop();
  // Makes the loop idle until Stop.
  void Hold();
  bool Ended() const { return ended_.load(); }
  // Closes the socket and drops it (after the loop ended).
  void CloseSocket();

 private:
  // Sleeps up to ms, or less when Stop or Hold changes; false when the loop is to leave.
  bool Pause(int ms);
  void TraceThread(int line, const char* text);
  void SendStart(TypeProtoCmd command);

  CPluginUI plugin_;                  // the link's bound plug-in, copied: entry points stay valid while loaded
  std::shared_ptr<UIStreamR> stream_;
  std::unique_ptr<UISocketClient> socket_;  // set before the loop starts, dropped after it ended
  std::mutex sendLock_;               // the plug-in's packet bytes (valid until its next MakePacket) and sends

  std::atomic<bool> running_{false};
  std::atomic<bool> ended_{false};
  std::atomic<bool> stop_{false};     // asked to leave: wins over running_, even before the loop starts
  std::atomic<bool> held_{false};
  std::mutex waitLock_;               // with wake_, the loop's pauses
  std::condition_variable wake_;
};

}  // namespace SkyvaneLib
