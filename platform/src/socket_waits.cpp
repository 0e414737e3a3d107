// Waits on sockets with poll: readiness, connection progress, and sends that wait for room. The first two end
// early, as at their time-out, when the calling thread's stop is asked.
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "plat/thread_stop.h"
#include "plat/winsock.h"

namespace plat {

namespace {
using Clock = std::chrono::steady_clock;

// Rounds down to whole milliseconds and clamps at 0 once the deadline has passed. A result of 0
// makes poll return at once.
int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// poll that goes on after a signal, with the time left.
int PollFor(pollfd* fds, nfds_t count, int timeoutMs) {
  // A negative time-out waits without limit, and the deadline is then unused. After EINTR, only
  // the time left is waited: for example, 500 ms asked and interrupted after 200 ms polls again
  // for about 300 ms.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    const int rc = ::poll(fds, count, timeoutMs < 0 ? -1 : MsLeft(deadline));
    if (rc >= 0 || errno != EINTR) return rc;
  }
}
}  // namespace

// The stop descriptor, when there is one, is polled after the sockets. Any event on it returns 0,
// as at a time-out, with every flag left false. Hang-up and error also count as readable, so the
// next read reports the condition.
int PollSockets(SocketPoll* sockets, int count, int timeoutMs) {
  if (!sockets || count <= 0) {
    errno = EINVAL;
    return SOCKET_ERROR;
  }
  std::vector<pollfd> fds(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    fds[i] = {sockets[i].socket, POLLIN, 0};
    sockets[i].readable = sockets[i].exception = false;
  }
  if (const int stop = ThreadStopDescriptor(); stop >= 0) fds.push_back({stop, POLLIN, 0});
  const int rc = PollFor(fds.data(), fds.size(), timeoutMs);
  if (rc < 0) return SOCKET_ERROR;
  if (fds.size() > static_cast<size_t>(count) && fds.back().revents) return 0;
  int ready = 0;
  for (int i = 0; i < count; ++i) {
    if (fds[i].revents & POLLNVAL) {
      errno = EBADF;
      return SOCKET_ERROR;
    }
    sockets[i].readable = (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    sockets[i].exception = (fds[i].revents & POLLERR) != 0;
    if (sockets[i].readable || sockets[i].exception) ++ready;
  }
  return ready;
}

// Without a stop descriptor, only the socket is polled. No event means Pending, which covers both
// a time-out and a stop. An error or hang-up with no SO_ERROR value is reported as ECONNREFUSED.
ConnectState WaitConnected(SOCKET s, int timeoutMs, int* code) {
  pollfd fds[2] = {{s, POLLOUT, 0}, {ThreadStopDescriptor(), POLLIN, 0}};
  const pollfd& fd = fds[0];
  const int rc = PollFor(fds, fds[1].fd >= 0 ? 2 : 1, timeoutMs);
  if (rc < 0 || (fd.revents & POLLNVAL)) return ConnectState::WaitFailed;
  if (fd.revents == 0) return ConnectState::Pending;
  int error = 0;
  socklen_t length = sizeof(error);
  if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
  if (error == 0 && !(fd.revents & (POLLERR | POLLHUP))) return ConnectState::Connected;
  if (code) *code = WinsockCode(error ? error : ECONNREFUSED);
  return ConnectState::Failed;
}

// Returns the bytes sent. The count is short when a send fails, the peer closes, or the deadline
// passes; the deadline covers the whole call, not each wait. MSG_NOSIGNAL keeps a closed peer from
// raising SIGPIPE. This wait does not watch the thread's stop.
size_t SendAll(SOCKET s, const void* bytes, size_t count, int timeoutMs) {
  const char* p = static_cast<const char*>(bytes);
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  size_t sent = 0;
  while (sent < count) {
    const ssize_t n = ::send(s, p + sent, count - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const int left = MsLeft(deadline);
      pollfd fd = {s, POLLOUT, 0};
      if (left == 0 || PollFor(&fd, 1, left) <= 0 || (fd.revents & (POLLERR | POLLHUP | POLLNVAL))) break;
      continue;
    }
    break;
  }
  return sent;
}

}  // namespace plat
