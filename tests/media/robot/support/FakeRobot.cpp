#include "media/robot/support/FakeRobot.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace testsupport {

int ListenOnLoopback(int backlog, int* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  // Binding to port 0 lets the kernel pick an ephemeral port, which getsockname then reads back;
  // *port is written only on success.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return fd;
}

int ConnectToLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

FakeRobot::FakeRobot(int backlog) {
  listen_ = ListenOnLoopback(backlog, &port_);
  thread_ = std::thread([this] { Loop(); });
}

FakeRobot::~FakeRobot() {
  // The loop sees stop_ within one 20 ms poll, so join returns promptly; the peer is closed only
  // after the thread can no longer read peer_.
  stop_ = true;
  thread_.join();
  ClosePeer();
  ::close(listen_);
}

void FakeRobot::Hold() { held_ = true; }
void FakeRobot::Release() { held_ = false; }

void FakeRobot::Loop() {
  while (!stop_) {
    int peer;
    {
      std::lock_guard<std::mutex> lock(lock_);
      peer = peer_;
    }
    // An event mask of 0 keeps poll from reporting pending connections, so they wait in the kernel
    // queue; with no peer, the count of 1 leaves the second entry out.
    pollfd fds[2] = {{listen_, static_cast<short>(held_ ? 0 : POLLIN), 0}, {peer, POLLIN, 0}};
    if (::poll(fds, peer >= 0 ? 2 : 1, 20) <= 0) continue;
    if ((fds[0].revents & POLLIN) && !held_) Accept();  // held since the poll began: the connection waits
    if (peer >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) ReadPeer();
  }
}

void FakeRobot::Accept() {
  const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  const int yes = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
  std::lock_guard<std::mutex> lock(lock_);
  // A new connection replaces the old one and drops its partial bytes, so no packet straddles two
  // connections.
  if (peer_ >= 0) ::close(peer_);
  peer_ = fd;
  pending_.clear();
  ++connections_;
  changed_.notify_all();
}

void FakeRobot::ReadPeer() {
  unsigned char buffer[4096];
  std::unique_lock<std::mutex> lock(lock_);
  if (peer_ < 0) return;
  // MSG_DONTWAIT keeps a spurious wakeup from blocking the loop while lock_ is held; EAGAIN and
  // EINTR are simply retried at the next poll.
  const ssize_t n = ::recv(peer_, buffer, sizeof(buffer), MSG_DONTWAIT);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
    ::close(peer_);
    peer_ = -1;
    changed_.notify_all();
    return;
  }
  if (n < 0) return;
  pending_.insert(pending_.end(), buffer, buffer + n);
  // The type is at byte 2 and the little-endian payload length at byte 4; with a partial packet,
  // for example an 8-byte command whose payload has not fully arrived, the loop breaks and waits
  // for more bytes.
  while (pending_.size() >= robotwire::kHeader) {
    const uint32_t length = robotwire::GetLE32(&pending_[4]);
    if (pending_.size() < robotwire::kHeader + length) break;
    const unsigned char type = pending_[2];
    if (type == robotwire::INIT) {
      commands_.push_back(1);
      const int answer = initAnswer_;
      // A negative answer sends nothing, so the client's init keeps waiting.
      if (answer >= 0) {
        const unsigned char code = static_cast<unsigned char>(answer);
        const std::vector<unsigned char> reply = robotwire::Packet(robotwire::INIT_ANSWER, &code, 1);
        ::send(peer_, reply.data(), reply.size(), MSG_NOSIGNAL);
      }
    } else if (type == robotwire::COMMAND && length >= 8) {
      commands_.push_back(static_cast<int>(robotwire::GetLE32(&pending_[robotwire::kHeader])));
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(robotwire::kHeader + length));
    changed_.notify_all();
  }
}

bool FakeRobot::WaitConnections(int count, int timeoutMs) {
  std::unique_lock<std::mutex> lock(lock_);
  // With a predicate, wait_for returns false only if the count is still short when the time runs
  // out.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return connections_ >= count; });
}

bool FakeRobot::WaitCommands(size_t count, int timeoutMs) {
  std::unique_lock<std::mutex> lock(lock_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return commands_.size() >= count; });
}

std::vector<int> FakeRobot::Commands() {
  std::lock_guard<std::mutex> lock(lock_);
  return commands_;
}

int FakeRobot::Connections() {
  std::lock_guard<std::mutex> lock(lock_);
  return connections_;
}

bool FakeRobot::Send(const std::vector<unsigned char>& bytes) {
  std::lock_guard<std::mutex> lock(lock_);
  if (peer_ < 0) return false;
  size_t sent = 0;
  // send can write only part of the buffer, so this loops until every byte is out; holding lock_
  // keeps the loop's init replies from interleaving with it.
  while (sent < bytes.size()) {
    const ssize_t n = ::send(peer_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

void FakeRobot::ClosePeer() {
  std::lock_guard<std::mutex> lock(lock_);
  if (peer_ >= 0) ::close(peer_);
  peer_ = -1;
}

}  // namespace testsupport
