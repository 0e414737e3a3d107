/*
 * Wraps a TCP socket handle that copies share through a heap counter. Each copy adds to the
 * counter, and the last one released closes the handle and frees the counter. A separate static
 * count of live objects brackets the socket library: it is started with the first object and
 * cleaned up when the last is destroyed. Receives go into each object's own zeroed area; sends go
 * through a platform helper that waits for room.
 */
#include "media/robot/UISocketR.h"

#include <unistd.h>

#include <cstring>

#include "foundation/TraceFunc.h"

namespace SkyvaneLib {

// Counts live UISocketR objects, not handles; copies count here too.
std::atomic<int> UISocketR::nofSockets_{0};

namespace {

struct ErrorText {
  int code;
  const char* text;
};

// Socket error codes paired with their texts for GetTextError; codes not listed get a fallback
// text.
const ErrorText kErrorTexts[] = {
    {10004, "The blocking Windows Socket 1.1 call was canceled through WSACancelBlockingCall."},
    {10013, "An attempt to connect a datagram socket to broadcast address failed because setsockopt option "
            "SO_BROADCAST is not enabled."},
    {10014, "The sockaddr structure pointed to by the name contains incorrect address format for the associated "
            "address family or the namelen parameter is too small. This error is also returned if the sockaddr "
            "structure pointed to by the name parameter with a length specified in the namelen parameter is not in "
            "a valid part of the user address space. "},
    {10022, "The parameter s is a listening socket."},
    {10035, "The socket is marked as nonblocking and the connection cannot be completed immediately."},
    {10036, "A blocking Windows Sockets 1.1 call is in progress, or the service provider is still processing a "
            "callback function."},
    {10037, "A nonblocking connect call is in progress on the specified socket."},
    {10038, "The descriptor specified in the s parameter is not a socket."},
    {10047, "Addresses in the specified family cannot be used with this socket."},
    {10048, "The socket's local address is already in use and the socket was not marked to allow address reuse "
            "with SO_REUSEADDR. This error usually occurs when executing bind, but could be delayed until the "
            "connect function if the bind was to a wildcard address (INADDR_ANY or in6addr_any) for the local IP "
            "address. A specific address needs to be implicitly bound by the connect function."},
    {10049, "The remote address is not a valid address (such as INADDR_ANY or in6addr_any) ."},
    {10050, "The network subsystem has failed."},
    {10051, "The network cannot be reached from this host at this time."},
    {10055, "Note  No buffer space is available. The socket cannot be connected."},
    {10056, "The socket is already connected (connection-oriented sockets only)."},
    {10060, "An attempt to connect timed out without establishing a connection."},
    {10061, "The attempt to connect was forcefully rejected."},
    {10065, "A socket operation was attempted to an unreachable host."},
    {10093, "A successful WSAStartup call must occur before using this function."},
};

}  // namespace

UISocketR::UISocketR() : refCounter_(new std::atomic<int>(1)) {
  Start();
  // Start runs first so the library is up before the first socket call.
  s_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  std::memset(buffer_, 0, sizeof(buffer_));
}

UISocketR::UISocketR(SOCKET s, const sockaddr_in& peer) : peer_(peer), s_(s), refCounter_(new std::atomic<int>(1)) {
  Start();
  std::memset(buffer_, 0, sizeof(buffer_));
}

// The copy shares the handle and counter but not the receive area, which starts zeroed. Start is
// not needed because the source object already holds the library open.
UISocketR::UISocketR(const UISocketR& other) : peer_(other.peer_), s_(other.s_), refCounter_(other.refCounter_) {
  ++*refCounter_;
  ++nofSockets_;
  std::memset(buffer_, 0, sizeof(buffer_));
}

// The object count does not change: this object leaves its socket for the other's.
UISocketR& UISocketR::operator=(const UISocketR& other) {
  // Self-assignment must stop here. With a count of 1, Release would close the handle and free the
  // counter that the following lines read back.
  if (this == &other || refCounter_ == other.refCounter_) return *this;
  Release();
  peer_ = other.peer_;
  s_ = other.s_;
  refCounter_ = other.refCounter_;
  ++*refCounter_;
  return *this;
}

UISocketR::~UISocketR() {
  Release();
  if (--nofSockets_ == 0) End();
}

void UISocketR::Release() {
  // Only the last share closes the handle; either way, this object keeps neither handle nor
  // counter afterwards.
  if (--*refCounter_ == 0) {
    if (s_ != INVALID_SOCKET) closesocket(s_);
    delete refCounter_;
  }
  s_ = INVALID_SOCKET;
  refCounter_ = nullptr;
}

void UISocketR::Start() {
  if (nofSockets_.load() == 0) {
    WSADATA info;
    if (WSAStartup(MAKEWORD(2, 0), &info) != 0) {
      UITraceFunc trace("UISocketR::Start()");
      UITraceFunc::__Trace("Could not start WSA");
    }
  }
  ++nofSockets_;
}

void UISocketR::End() { WSACleanup(); }

void UISocketR::Close() {
  // Unlike Release, this closes at once even while copies still share the handle.
  if (s_ != INVALID_SOCKET) closesocket(s_);
  s_ = INVALID_SOCKET;
}

void UISocketR::Shutdown() {
  if (s_ != INVALID_SOCKET) ::shutdown(s_, SHUT_RDWR);
}

char* UISocketR::ReceiveLine(int& count) {
  // Zeroing first and receiving at most RECEIVE_MAX (2048) into the 4096-byte area leaves the data
  // NUL-terminated: 10 bytes received put the terminator at buffer_[10].
  std::memset(buffer_, 0, sizeof(buffer_));
  const ssize_t n = ::recv(s_, buffer_, RECEIVE_MAX, 0);
  count = n < 0 ? -1 : static_cast<int>(n);
  if (count <= 0) buffer_[0] = '\0';
  return buffer_;
}

CStdString UISocketR::ReceiveBytes() {
  CStdString result;
  char chunk[RECEIVE_BYTES_STEP];
  for (;;) {
    DWORD waiting = 0;
    // Stops as soon as nothing is waiting, so it never waits for more data. With 2500 bytes
    // waiting it receives 1024, 1024 and then 452.
    if (ioctlsocket(s_, FIONREAD, &waiting) != 0 || waiting == 0) break;
    const ssize_t n = ::recv(s_, chunk, waiting < sizeof(chunk) ? waiting : sizeof(chunk), 0);
    if (n < 1) break;
    result += CStdString(chunk, static_cast<int>(n));
  }
  return result;
}

void UISocketR::SendLine(CStdString text) { SendBytes(text.GetData(), text.GetLength()); }

bool UISocketR::SendBytes(const char* bytes, int count) {
  if (!bytes || count <= 0 || s_ == INVALID_SOCKET) return false;
  // SendAll reports the bytes sent; anything short of count, a timeout included, gives false.
  return plat::SendAll(s_, bytes, static_cast<size_t>(count), kSendTimeoutMs) == static_cast<size_t>(count);
}

CStdString UISocketR::GetTextError(int code) {
  // Linear search; the first matching code wins.
  for (const ErrorText& e : kErrorTexts)
    if (e.code == code) return CStdString(e.text);
  return CStdString("Uncknow Error");
}

}  // namespace SkyvaneLib
