// The robot link's TCP socket: a handle shared by reference count between copies, with a receive area of its
// own per object. The socket library is started with the first socket object and stopped with the last.
#pragma once

#include <atomic>

#include "foundation/StdString.h"
#include "plat/winsock.h"

namespace SkyvaneLib {

class UISocketR {
 public:
  enum { RECEIVE_AREA = 4096, RECEIVE_MAX = 2048, RECEIVE_BYTES_STEP = 1024 };
  // How long a send may wait for room in a full socket, in all.
  static const int kSendTimeoutMs = 1000;

  UISocketR(const UISocketR& other);
  UISocketR& operator=(const UISocketR& other);
  virtual ~UISocketR();

  // Closes the handle now (copies keep the counter but no longer a usable handle).
  void Close();
  // Ends the traffic both ways without closing the handle: a reader waiting on the socket wakes at once.
  void Shutdown();
  // Receives at most 2048 bytes into the zeroed receive area; count takes the receive result. The area, or an
  // empty text when the peer closed (0) or the receive failed (-1).
  char* ReceiveLine(int& count);
  // What is waiting now, received 1024 bytes at a time.
  CStdString ReceiveBytes();
  void SendLine(CStdString text);
  // Sends every byte (a full socket is waited on for up to kSendTimeoutMs); nothing for null bytes or a count of
  // 0. True when every byte went. Callers serialise their sends.
  bool SendBytes(const char* bytes, int count);
  SOCKET GetSocket() const { return s_; }

  static CStdString GetTextError(int code);
  // Live socket objects (each one holds a start of the socket library).
  static int GetSocketCount() { return nofSockets_.load(); }

 protected:
  UISocketR();
  UISocketR(SOCKET s, const sockaddr_in& peer);

  sockaddr_in peer_{};
  SOCKET s_ = INVALID_SOCKET;  // INVALID_SOCKET once closed (0 is a valid descriptor here)
  char buffer_[RECEIVE_AREA];

 private:
  static void Start();
  static void End();
  void Release();

  std::atomic<int>* refCounter_;
  static std::atomic<int> nofSockets_;
};

}  // namespace SkyvaneLib
