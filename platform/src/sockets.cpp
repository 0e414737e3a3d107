// Winsock names over BSD sockets: start-up count, Winsock codes, closesocket, ioctlsocket, host resolution.
#include <fcntl.h>
#include <netdb.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "plat/winsock.h"

namespace {
// WSAStartup calls not yet matched by a WSACleanup.
std::atomic<int> g_started{0};

// Letters, digits, '-' and '_' in dot-separated labels of 1 to 63 characters, 253 characters at most: anything
// else is no host name and is not handed to the resolver.
bool WellFormedHostName(const char* host) {
  const size_t length = std::strlen(host);
  if (length == 0 || length > 253) return false;
  // Characters in the current label. A '.' with no characters before it fails, so ".a" and "a..b"
  // are refused. A trailing dot is accepted, as in "a.b.". Hyphens are allowed at any position.
  size_t label = 0;
  for (const char* p = host; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
      if (++label > 63) return false;
    } else {
      return false;
    }
  }
  return true;
}
}  // namespace

// Accepts any version and always succeeds, reporting 2.2 as the highest supported. Each call needs
// its own WSACleanup.
int WSAStartup(WORD version, LPWSADATA data) {
  if (data) {
    std::memset(data, 0, sizeof(*data));
    data->wVersion = version;
    data->wHighVersion = MAKEWORD(2, 2);
    std::strcpy(data->szDescription, "BSD sockets");
    std::strcpy(data->szSystemStatus, "Running");
  }
  ++g_started;
  return 0;
}

// The count is lowered only while it is above zero. compare_exchange_weak reloads count when
// another thread changed it, so the count never drops below 0.
int WSACleanup() {
  int count = g_started.load();
  while (count > 0 && !g_started.compare_exchange_weak(count, count - 1)) {
  }
  if (count > 0) return 0;
  errno = ENOTCONN;  // no matching start-up; reported as WSANOTINITIALISED below
  return SOCKET_ERROR;
}

// With no start-up outstanding, this returns WSANOTINITIALISED whatever errno holds.
int WSAGetLastError() {
  if (g_started.load() == 0) return WSANOTINITIALISED;
  return plat::WinsockCode(errno);
}

// Every failure returns SOCKET_ERROR, and the cause is left in errno for WSAGetLastError.
int closesocket(SOCKET s) { return ::close(s) == 0 ? 0 : SOCKET_ERROR; }

// FIONBIO switches only O_NONBLOCK and keeps the other descriptor flags. FIONREAD reports a
// negative count as 0. Any other command fails with EINVAL.
int ioctlsocket(SOCKET s, long command, DWORD* argument) {
  if (!argument) {
    errno = EFAULT;
    return SOCKET_ERROR;
  }
  if (command == static_cast<long>(FIONBIO)) {
    const int flags = ::fcntl(s, F_GETFL, 0);
    if (flags < 0) return SOCKET_ERROR;
    const int wanted = *argument ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(s, F_SETFL, wanted) == 0 ? 0 : SOCKET_ERROR;
  }
  if (command == static_cast<long>(FIONREAD)) {
    int waiting = 0;
    if (::ioctl(s, FIONREAD, &waiting) != 0) return SOCKET_ERROR;
    *argument = static_cast<DWORD>(waiting < 0 ? 0 : waiting);
    return 0;
  }
  errno = EINVAL;
  return SOCKET_ERROR;
}

namespace plat {

// errno values without a Winsock counterpart are offset by 10000: for example, errno 5 becomes
// 10005.
int WinsockCode(int e) {
  switch (e) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EACCES:
    case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
    case EWOULDBLOCK: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEINPROGRESS;
    case EALREADY: return WSAEALREADY;
    case EBADF:
    case ENOTSOCK: return WSAENOTSOCK;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case EPIPE:
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTUNREACH:
    case EHOSTDOWN: return WSAEHOSTUNREACH;
    default: return 10000 + e;  // no Winsock twin: a code the error-text table does not know
  }
}

// The current number of unmatched start-ups.
int WinsockStartCount() { return g_started.load(); }

// A dotted IPv4 literal is taken as is, without the resolver. Otherwise the first IPv4 address
// getaddrinfo returns is used. The error text comes from strerror for EAI_SYSTEM and from
// gai_strerror otherwise. The error pointer may be null.
bool ResolveIPv4(const char* host, in_addr* address, std::string* error) {
  if (!host || !address) {
    if (error) *error = "no host name";
    return false;
  }
  if (::inet_pton(AF_INET, host, address) == 1) return true;
  if (!WellFormedHostName(host)) {
    if (error) *error = "not a host name";
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(host, nullptr, &hints, &found);
  if (rc != 0 || !found) {
    if (error) *error = rc == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(rc);
    if (found) ::freeaddrinfo(found);
    return false;
  }
  *address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  ::freeaddrinfo(found);
  return true;
}

}  // namespace plat
