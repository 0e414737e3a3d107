// Sockets as the system calls them: BSD sockets under the Winsock names the callers use (start-up count,
// closesocket, ioctlsocket, the Winsock codes of failures), and the waits they make, done with poll (never
// select: descriptors above 1023 must work).
//
// Sends never raise SIGPIPE: SendAll passes MSG_NOSIGNAL.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstddef>
#include <string>

#include "plat/wintypes.h"

typedef int SOCKET;
#define INVALID_SOCKET (-1)
#define SOCKET_ERROR (-1)

typedef struct WSAData {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[257];
  char szSystemStatus[129];
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
} WSADATA, *LPWSADATA;

// The Winsock codes the system prints (its error-text table) and a few more it may meet.
#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEMSGSIZE 10040
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAEHOSTUNREACH 10065
#define WSANOTINITIALISED 10093

// The library needs no start-up here; the calls are counted so that callers' pairing stays visible.
int WSAStartup(WORD version, LPWSADATA data);
// WSANOTINITIALISED (and SOCKET_ERROR) without a matching start-up.
int WSACleanup();
// The Winsock code of the calling thread's last socket failure.
int WSAGetLastError();
int closesocket(SOCKET s);
// FIONBIO (non-zero: non-blocking) and FIONREAD (bytes waiting), with Windows' 32-bit argument.
int ioctlsocket(SOCKET s, long command, DWORD* argument);

namespace plat {

// The Winsock code of an errno value.
int WinsockCode(int errnoValue);
// Start-ups not yet cleaned up (tests check the pairing).
int WinsockStartCount();

// The IPv4 address of a host: a dotted address is taken as it stands, without a lookup; anything that is not a
// well-formed host name is refused without a lookup; a name is looked up and its first IPv4 answer taken. On
// failure `error` (when given) says why.
bool ResolveIPv4(const char* host, in_addr* address, std::string* error);

// One socket of a readiness wait and what the wait found on it.
struct SocketPoll {
  SOCKET socket = INVALID_SOCKET;
  bool readable = false;   // data, end of stream or an error waits
  bool exception = false;  // the socket is in error
};
// Waits until one of the sockets is readable or in error, at most timeoutMs (-1: without limit). The number of
// sockets found ready, 0 after the timeout, SOCKET_ERROR when the wait itself failed. This wait and the next end
// as at their time-out once the calling thread's stop is asked (plat/thread_stop.h).
int PollSockets(SocketPoll* sockets, int count, int timeoutMs);

// Progress of a non-blocking connect after a wait of at most timeoutMs.
enum class ConnectState { Connected, Pending, Failed, WaitFailed };
// Failed carries the connection's Winsock code in *code (when given).
ConnectState WaitConnected(SOCKET s, int timeoutMs, int* code);

// Sends every byte of a non-blocking socket, waiting for room when the socket is full, for at most timeoutMs in
// all. The number of bytes sent: fewer than count when the time ran out or the socket failed.
size_t SendAll(SOCKET s, const void* bytes, size_t count, int timeoutMs);

}  // namespace plat
