/*
 * Connects a TCP socket to a named host. The name is resolved to an IPv4 address, the socket is
 * made non-blocking and connect is started. A loop then waits for the outcome in one-second
 * slices, checking the quit flag and the calling thread's stop request between slices. Any failure
 * only sets m_iError to 1; the object is still built.
 */
#include "media/robot/UISocketClient.h"

#include <cerrno>
#include <string>

#include "foundation/TraceFunc.h"
#include "plat/thread_stop.h"

namespace SkyvaneLib {

UISocketClient::UISocketClient(CStdString host, int port, const std::atomic<int>* quit) {
  UITraceFunc trace("UISocketClient::UISocketClient");
  in_addr address{};
  // The handle was already created by the base constructor; a name that cannot be resolved leaves
  // it unconnected.
  if (find_host(&address, host.GetData()) != 0) {
    UITraceFunc::__Trace("find_host error");
    m_iError = 1;
    return;
  }
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<uint16_t>(port));
  peer.sin_addr = address;
  peer_ = peer;

  DWORD nonBlocking = 1;
  if (ioctlsocket(s_, FIONBIO, &nonBlocking) != 0) {
    UITraceFunc::TraceLine("IOCTLSOCKET :  ", GetTextError(WSAGetLastError()));
    m_iError = 1;
  }
  // An immediate 0 means the socket is connected with no wait.
  if (::connect(s_, reinterpret_cast<const sockaddr*>(&peer), sizeof(peer)) == 0) return;
  // A non-blocking connect that has begun is Winsock's "would block".
  const int code = errno == EINPROGRESS ? WSAEWOULDBLOCK : WSAGetLastError();
  if (code == WSAEWOULDBLOCK) {
    if (!WaitConnection(quit)) m_iError = 1;
    return;
  }
  UITraceFunc::TraceLine("Connect error : ", GetTextError(code));
  m_iError = 1;
}

bool UISocketClient::WaitConnection(const std::atomic<int>* quit) {
  for (;;) {
    // The studio's end asks both: the link's quit flag and the stop of the action that connects.
    if ((quit && quit->load() == 1) || plat::ThreadStopRequested()) {
      UITraceFunc::__Trace("Sortie forcée bQuit");
      return false;
    }
    // Waits up to 1000 ms. Only Pending goes round the loop again, so a quit request is seen
    // within about a second.
    switch (plat::WaitConnected(s_, 1000, nullptr)) {
      case plat::ConnectState::Connected:
        UITraceFunc::__Trace("WSA_SELECT_OK");
        return true;
      case plat::ConnectState::Failed:
        UITraceFunc::__Trace("WSA_SELECT_FD_ISSET");
        return false;
      case plat::ConnectState::WaitFailed:
        UITraceFunc::__Trace("WSA_SELECT_SOCKET_ERROR");
        return false;
      case plat::ConnectState::Pending:
        UITraceFunc::__Trace("WSA_SELECT_TIME_OUT");
        break;
    }
  }
}

int UISocketClient::find_host(in_addr* address, const char* name) {
  std::string error;
  if (plat::ResolveIPv4(name, address, &error)) return 0;
  // The trace object is made only on the failure path, so successful lookups leave no trace.
  UITraceFunc trace("UISocketClient::find_host");
  UITraceFunc::TraceLine("gethostbyname error : ", error.c_str());
  return -1;
}

}  // namespace SkyvaneLib
