/*
 * Polls one or two link sockets for reading and error, and records the ready handles in two fixed
 * sets. Later questions about a socket are answered from those sets, so IsSelectable must run
 * before Readable or Exceptable.
 */
#include "media/robot/UISocketSelect.h"

#include "foundation/TraceFunc.h"

namespace SkyvaneLib {

bool SocketSet::Has(SOCKET s) const {
  for (unsigned int i = 0; i < fd_count; ++i)
    if (fd_array[i] == s) return true;
  return false;
}

void SocketSet::Add(SOCKET s) {
  // Handles past the 64th, and duplicates, are dropped without notice.
  if (fd_count < 64 && !Has(s)) fd_array[fd_count++] = s;
}

bool UISocketSelect::IsSelectable(const UISocketR* s, const UISocketR* other, TypeSocket kind) {
  // Both sets are emptied first, so after a failed or refused wait nothing reads as readable.
  fds_ = SocketSet();
  fdsExcept_ = SocketSet();
  if (!s || s->GetSocket() == INVALID_SOCKET) return false;
  plat::SocketPoll polled[2];
  int count = 0;
  polled[count++].socket = s->GetSocket();
  // The second socket is polled only when it has a handle different from the first.
  if (other && other->GetSocket() != INVALID_SOCKET && other->GetSocket() != s->GetSocket())
    polled[count++].socket = other->GetSocket();
  if (plat::PollSockets(polled, count, kind == SELECT_TIMEOUT ? 1000 : -1) == SOCKET_ERROR) {
    UITraceFunc trace("UISocketSelect::UISocketSelect");
    UITraceFunc::__Trace("select error");
    return false;
  }
  for (int i = 0; i < count; ++i) {
    if (polled[i].readable) fds_.Add(polled[i].socket);
    if (polled[i].exception) fdsExcept_.Add(polled[i].socket);
  }
  return true;
}

bool UISocketSelect::Readable(const UISocketR* s) {
  if (!s) {
    UITraceFunc trace("UISocketSelect::Exceptable");
    UITraceFunc::__Trace("s null");
    return true;
  }
  return s->GetSocket() != INVALID_SOCKET && fds_.Has(s->GetSocket());
}

bool UISocketSelect::Exceptable(const UISocketR* s) {
  if (!s) {
    UITraceFunc trace("UISocketSelect::Exceptable");
    UITraceFunc::__Trace("s null");
    return true;
  }
  if (s->GetSocket() == INVALID_SOCKET) return false;
  // True means no error was flagged for s; being in the error set gives false.
  if (fdsExcept_.Has(s->GetSocket())) {
    UITraceFunc trace("UISocketSelect::Exceptable");
    UITraceFunc::__Trace("select error");
    return false;
  }
  return true;
}

}  // namespace SkyvaneLib
