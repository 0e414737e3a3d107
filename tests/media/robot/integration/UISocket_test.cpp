// The robot sockets against peers on 127.0.0.1: connecting, waiting for a robot that accepts late, giving up,
// readiness, closed peers and sends larger than the socket holds.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "media/robot/UISocketClient.h"
#include "media/robot/UISocketSelect.h"
#include "media/robot/support/FakeRobot.h"
#include "support/TraceCapture.h"

using namespace SkyvaneLib;
using Clock = std::chrono::steady_clock;

namespace {

// A listening socket on 127.0.0.1 whose accept queue can be filled, so that a connection waits in the kernel
// (the server drops its SYN) until the queue is emptied.
class Listener {
 public:
  explicit Listener(int backlog = 4) : fd_(testsupport::ListenOnLoopback(backlog, &port_)) {}
  ~Listener() {
    for (int fd : fds_) ::close(fd);
    ::close(fd_);
  }
  int Port() const { return port_; }
  // A connection that sits in the accept queue (with backlog 0, the queue is then full).
  void Occupy() { fds_.push_back(testsupport::ConnectToLoopback(port_)); }
  int Accept() {
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) fds_.push_back(fd);
    return fd;
  }

 private:
  int port_ = 0;
  int fd_ = -1;
  std::vector<int> fds_;
};

class SocketTest : public ::testing::Test {
 protected:
  testsupport::TraceCapture trace;
  std::atomic<int> quit{0};
};

TEST_F(SocketTest, DottedAndNamedHostsConnect) {
  Listener server;
  for (const char* host : {"127.0.0.1", "localhost"}) {
    UISocketClient client(CStdString(host), server.Port(), &quit);
    EXPECT_EQ(client.GetError(), 0) << host;
    EXPECT_GE(server.Accept(), 0) << host;
  }
  EXPECT_FALSE(trace.Contains("gethostbyname error"));
  EXPECT_FALSE(trace.Contains("WSA_SELECT_TIME_OUT"));
}

TEST_F(SocketTest, RefusedConnectionSetsTheErrorFlag) {
  int port;
  {
    Listener gone;
    port = gone.Port();
  }
  UISocketClient client(CStdString("127.0.0.1"), port, &quit);
  EXPECT_EQ(client.GetError(), 1);
  EXPECT_TRUE(trace.Has("WSA_SELECT_FD_ISSET") ||
              trace.Has("Connect error : The attempt to connect was forcefully rejected."));
}

// The robot takes its connections late: the client waits a second at a time until it is connected.
TEST_F(SocketTest, LateAcceptIsWaitedFor) {
  Listener server(0);
  server.Occupy();
  std::thread robot([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    server.Accept();  // room in the queue: the client's next SYN goes through
  });
  UISocketClient client(CStdString("127.0.0.1"), server.Port(), &quit);
  robot.join();
  EXPECT_EQ(client.GetError(), 0);
  EXPECT_GE(trace.Count("WSA_SELECT_TIME_OUT"), 1);
  EXPECT_TRUE(trace.Has("WSA_SELECT_OK"));
  EXPECT_GE(server.Accept(), 0);
}

TEST_F(SocketTest, QuitFlagEndsTheWait) {
  Listener server(0);
  server.Occupy();
  std::thread shutdown([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    quit = 1;
  });
  const Clock::time_point start = Clock::now();
  UISocketClient client(CStdString("127.0.0.1"), server.Port(), &quit);
  shutdown.join();
  EXPECT_EQ(client.GetError(), 1);
  EXPECT_TRUE(trace.Has("Sortie forcée bQuit"));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));  // bounded: a second after the flag, not the TCP timeout
}

// A quiet socket is not readable after the wait; a peer's close reads as 0 and an empty text, a reset as -1.
TEST_F(SocketTest, ReadinessAndClosedPeers) {
  Listener server;
  UISocketClient client(CStdString("127.0.0.1"), server.Port(), &quit);
  ASSERT_EQ(client.GetError(), 0);
  const int peer = server.Accept();
  UISocketSelect select;
  ASSERT_TRUE(select.IsSelectable(&client, nullptr, SELECT_TIMEOUT));
  EXPECT_FALSE(select.Readable(&client));
  EXPECT_TRUE(select.Exceptable(&client));
  EXPECT_TRUE(select.Readable(nullptr));
  EXPECT_TRUE(trace.Has("s null"));

  const char hello[] = "hello robot";
  ::send(peer, hello, sizeof(hello) - 1, MSG_NOSIGNAL);
  ASSERT_TRUE(select.IsSelectable(&client, nullptr, SELECT_TIMEOUT));
  ASSERT_TRUE(select.Readable(&client));
  EXPECT_EQ(client.ReceiveBytes(), CStdString("hello robot"));

  ::shutdown(peer, SHUT_WR);
  ASSERT_TRUE(select.IsSelectable(&client, nullptr, SELECT_TIMEOUT));
  ASSERT_TRUE(select.Readable(&client));
  int count = 7;
  EXPECT_STREQ(client.ReceiveLine(count), "");
  EXPECT_EQ(count, 0);

  client.Close();
  EXPECT_FALSE(select.IsSelectable(&client, nullptr, SELECT_TIMEOUT));
  EXPECT_FALSE(select.Exceptable(&client));
  EXPECT_STREQ(client.ReceiveLine(count), "");
  EXPECT_EQ(count, -1);
}

// A send larger than the socket holds goes out whole while the peer reads; to a peer that never reads it gives
// up after about a second instead of blocking the link.
TEST_F(SocketTest, LargeSendsWaitForRoomWithinASecond) {
  Listener server;
  UISocketClient client(CStdString("127.0.0.1"), server.Port(), &quit);
  const int peer = server.Accept();
  std::vector<char> bytes(4 * 1024 * 1024);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
  std::vector<char> got;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the client's send fills the socket first
    char buffer[65536];
    while (got.size() < bytes.size()) {
      const ssize_t n = ::recv(peer, buffer, sizeof(buffer), 0);
      if (n <= 0) break;
      got.insert(got.end(), buffer, buffer + n);
    }
  });
  EXPECT_TRUE(client.SendBytes(bytes.data(), static_cast<int>(bytes.size())));
  reader.join();
  EXPECT_TRUE(got == bytes);

  std::vector<char> flood(64 * 1024 * 1024);
  const Clock::time_point start = Clock::now();
  EXPECT_FALSE(client.SendBytes(flood.data(), static_cast<int>(flood.size())));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));  // a second without progress, not blocked for good
}

}  // namespace
