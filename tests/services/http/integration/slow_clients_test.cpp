// Clients that are slow, silent, idle or all at once: none of them may keep others from being served. A client
// that held a worker would hold it until one of the server's time limits ended it: a request answered while all
// of them are still connected did not wait for them, however slow the machine.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "services/http/WebServerInternal.h"
#include "services/http/support/http_test_support.h"
#include "support/TempDir.h"

namespace {

using httptest::Exchange;
using httptest::NowMs;
using httptest::Reply;
using testsupport::TempDir;
using httptest::TestServer;

const char kGet[] = "GET /b HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
// Limits no test comes near: no client is let go while the probes run.
const int kLong = 120000;
// The limit a test waits for, and how long the wait for its effect may take on a busy machine.
const int kStallMs = 5000;
const int kEndWaitMs = 60000;

class SlowClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.MakeDir("www");
    dir_.Write("www/b", "from b");
  }
  httptest::Options Base() const { return {{"document_root", root_}, {"enable_directory_listing", "no"}}; }
  void TearDown() override {
    const WebTimeouts defaults;
    web_set_receive_timeout(defaults.head_ms);
    web_set_idle_timeout(defaults.idle_ms);
    web_set_send_timeout(defaults.send_ms);
  }
  // One whole request on a connection of its own.
  static void Probe(int port) {
    Reply r = Exchange(port, kGet);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "from b");
  }
  // None of them was ended by the server so far.
  static void ExpectAllConnected(const std::vector<int>& socks) {
    for (size_t i = 0; i < socks.size(); ++i) EXPECT_FALSE(EndedWithin(socks[i], 0)) << "client " << i << " was let go";
  }
  static void CloseAll(const std::vector<int>& socks) {
    for (int sock : socks) ::close(sock);
  }
  // A client with a small receive buffer that asks for uri and reads nothing yet.
  static int AskWithoutReading(int port, const std::string& uri) {
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    ::setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(static_cast<uint16_t>(port));
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval guard{kEndWaitMs / 1000, 0};
    ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    if (::connect(sock, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 ||
        !httptest::SendAll(sock, "GET " + uri + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")) {
      ::close(sock);
      return -1;
    }
    return sock;
  }
  // A server started under a limit of 256 descriptors: it holds at most 64 clients.
  static std::unique_ptr<TestServer> StartCapped(const httptest::Options& opts) {
    rlimit saved{};
    ::getrlimit(RLIMIT_NOFILE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = 256;
    if (::setrlimit(RLIMIT_NOFILE, &limited) != 0) return nullptr;
    auto server = std::make_unique<TestServer>(opts);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    return server;
  }
  // Waits up to ms for the server to end the connection: true when it did (nothing read from it).
  static bool EndedWithin(int sock, int ms) {
    pollfd p{sock, POLLRDHUP, 0};
    return ::poll(&p, 1, ms) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
  }
  TempDir dir_;
  std::string root_;
};

TEST_F(SlowClientTest, SilentSocketsDoNotDelayARequest) {
  web_set_receive_timeout(kLong);
  web_set_idle_timeout(kLong);
  TestServer server(Base());
  ASSERT_TRUE(server.started());
  const std::vector<int> silent = httptest::OpenClients(server.port(), 10, "");
  Probe(server.port());
  ExpectAllConnected(silent);
  CloseAll(silent);
}

TEST_F(SlowClientTest, SlowHeadersDoNotDelayRequests) {
  web_set_receive_timeout(kLong);
  TestServer server(Base());
  ASSERT_TRUE(server.started());
  const std::vector<int> slow = httptest::OpenClients(server.port(), 200, "");
  std::atomic<bool> done{false};
  // Each slow client sends one more byte of its head every 100 ms while the probes run.
  std::thread drip([&] {
    const std::string head = "GET /b HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
    for (size_t i = 0; !done.load(); ++i) {
      for (int sock : slow) ::send(sock, &head[i % head.size()], 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  for (int i = 0; i < 100; ++i) {
    Probe(server.port());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  done = true;
  drip.join();
  ExpectAllConnected(slow);
  CloseAll(slow);
}

TEST_F(SlowClientTest, ClientsThatNeverReadHoldNoWorkerAndAreEnded) {
  dir_.Write("www/big.bin", "");
  ASSERT_EQ(::truncate((root_ + "/big.bin").c_str(), 64 << 20), 0);
  web_set_send_timeout(kStallMs);
  TestServer server(Base());
  ASSERT_TRUE(server.started());
  std::vector<int> stuck;
  const double asked = NowMs();
  for (int i = 0; i < 10; ++i) {
    const int sock = AskWithoutReading(server.port(), "/big.bin");
    ASSERT_GE(sock, 0);
    stuck.push_back(sock);
  }
  for (int i = 0; i < 5; ++i) Probe(server.port());
  ExpectAllConnected(stuck);
  // Ended once their replies made no progress for the stall time, not before.
  for (int sock : stuck) {
    EXPECT_TRUE(EndedWithin(sock, kEndWaitMs));
    EXPECT_GE(NowMs() - asked, kStallMs);
  }
  CloseAll(stuck);
}

TEST_F(SlowClientTest, IdleKeptAliveConnectionsHoldNoWorkerAndAreClosed) {
  httptest::Options opts = Base();
  opts.push_back({"enable_keep_alive", "yes"});
  web_set_idle_timeout(kStallMs);
  TestServer server(opts);
  ASSERT_TRUE(server.started());
  const std::vector<int> idle = httptest::OpenClients(server.port(), 10, "");
  // A connection's idle time starts when its reply has gone, which is after its request was sent: measured
  // from the sending, no delay of this thread (reading the other replies) can make it look closed early.
  std::vector<double> asked;
  for (int sock : idle) {
    asked.push_back(NowMs());
    ASSERT_TRUE(httptest::SendAll(sock, kGet));
    EXPECT_EQ(httptest::ReadOneReply(sock).headers["connection"], "keep-alive");
  }
  Probe(server.port());
  ExpectAllConnected(idle);
  for (size_t i = 0; i < idle.size(); ++i) {
    EXPECT_TRUE(EndedWithin(idle[i], kEndWaitMs));
    EXPECT_GE(NowMs() - asked[i], kStallMs) << "connection " << i << " closed before its idle time";
  }
  CloseAll(idle);
}

// The server keeps a quarter of the process's descriptors for its clients (64 of 256 here). Past that, each new
// connection closes the one waiting longest for a request: first one idle between requests, then the silent
// ones in the order they came. A reply still going out is never closed for room.
TEST_F(SlowClientTest, ConnectionsBeyondTheCapCloseTheOldestWaitingOnes) {
  dir_.Write("www/big.bin", "");
  ASSERT_EQ(::truncate((root_ + "/big.bin").c_str(), 64 << 20), 0);
  httptest::Options opts = Base();
  opts.push_back({"enable_keep_alive", "yes"});
  // One worker: a request it answers after the idle client's shows that one handed back, idle.
  opts.push_back({"num_threads", "1"});
  // No time limit ends a connection during the test: only the room.
  web_set_idle_timeout(kLong);
  web_set_receive_timeout(kLong);
  const std::unique_ptr<TestServer> capped = StartCapped(opts);
  ASSERT_TRUE(capped && capped->started());
  TestServer& server = *capped;

  const int idle = httptest::Connect(server.port());
  ASSERT_TRUE(httptest::SendAll(idle, kGet));
  EXPECT_EQ(httptest::ReadOneReply(idle).headers["connection"], "keep-alive");
  // Its reply is out before its worker is done with it.
  Probe(server.port());
  const int reading = AskWithoutReading(server.port(), "/big.bin");
  ASSERT_GE(reading, 0);
  std::vector<int> silent;
  for (int i = 0; i < 100; ++i) silent.push_back(httptest::Connect(server.port()));

  Probe(server.port());
  EXPECT_TRUE(EndedWithin(idle, kEndWaitMs));
  EXPECT_TRUE(EndedWithin(silent.front(), kEndWaitMs));
  EXPECT_FALSE(EndedWithin(silent.back(), 0));
  EXPECT_FALSE(EndedWithin(reading, 0));
  CloseAll(silent);
  ::close(idle);
  ::close(reading);
}

// The last place taken closes nobody: room is made only for a connection that comes.
TEST_F(SlowClientTest, TakingTheLastPlaceClosesNobody) {
  httptest::Options opts = Base();
  opts.push_back({"enable_keep_alive", "yes"});
  web_set_idle_timeout(kLong);
  const std::unique_ptr<TestServer> server = StartCapped(opts);
  ASSERT_TRUE(server && server->started());
  std::vector<int> idle;
  for (int i = 0; i < 64; ++i) {
    idle.push_back(httptest::Connect(server->port()));
    ASSERT_TRUE(httptest::SendAll(idle.back(), kGet));
    ASSERT_EQ(httptest::ReadOneReply(idle.back()).status, 200) << "client " << i;
  }
  // A second request of the last one is read after the reader is done with its connection.
  ASSERT_TRUE(httptest::SendAll(idle.back(), kGet));
  ASSERT_EQ(httptest::ReadOneReply(idle.back()).status, 200);
  ExpectAllConnected(idle);
  CloseAll(idle);
}

// With every place taken by replies going out to clients that do not read, a new client takes the place of the
// reply that has waited longest on a full socket, not of one that still moves.
TEST_F(SlowClientTest, AtTheCapTheSlowestReaderGivesWayToANewClient) {
  dir_.Write("www/big.bin", "");
  ASSERT_EQ(::truncate((root_ + "/big.bin").c_str(), 64 << 20), 0);
  web_set_send_timeout(kLong);  // no reply is given up for stalling during the test: only the room
  const std::unique_ptr<TestServer> server = StartCapped(Base());
  ASSERT_TRUE(server && server->started());
  std::vector<int> slow;
  for (int i = 0; i < 64; ++i) {
    const int sock = AskWithoutReading(server->port(), "/big.bin");
    ASSERT_GE(sock, 0);
    pollfd p{sock, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, kEndWaitMs), 1) << "reply " << i << " did not start";
    slow.push_back(sock);
  }
  // The first one reads on, beyond what the socket buffers between it and the server hold: its reply moved
  // after the others' stopped.
  int64_t read = 0;
  char buf[65536];
  while (read < (16 << 20)) {
    const ssize_t n = ::recv(slow.front(), buf, sizeof buf, 0);
    ASSERT_GT(n, 0) << strerror(errno);
    read += n;
  }

  Probe(server->port());
  std::vector<size_t> ended;
  for (int waited = 0; ended.empty() && waited < kEndWaitMs; waited += 100) {
    for (size_t i = 0; i < slow.size(); ++i)
      if (EndedWithin(slow[i], 0)) ended.push_back(i);
    if (ended.empty()) ::usleep(100 * 1000);
  }
  ASSERT_EQ(ended.size(), 1u) << (ended.empty() ? -1 : static_cast<int>(ended.front()));
  EXPECT_NE(ended.front(), 0u) << "the reader that moved was ended";
  CloseAll(slow);
}

TEST_F(SlowClientTest, BurstOfAThousandConnectionsIsAnsweredWhole) {
  const int kClients = 1000;
  // The client and the server ends of every connection live in this process, and the server keeps at most a
  // quarter of the process's descriptors for its clients.
  const rlim_t needed = 4 * kClients;
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < needed) {
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, needed);
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  if (files.rlim_cur < needed) GTEST_SKIP() << "needs " << needed << " descriptors";
  TestServer server(Base());
  ASSERT_TRUE(server.started());
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(static_cast<uint16_t>(server.port()));
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  struct Client {
    int sock = -1;
    bool sent = false;
    std::string got;
    bool done = false;
  };
  std::vector<Client> clients;
  const double start = NowMs();
  for (int i = 0; i < kClients; ++i) {
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_GE(sock, 0);
    ::connect(sock, reinterpret_cast<sockaddr*>(&sin), sizeof sin);  // in progress
    Client c;
    c.sock = sock;
    clients.push_back(std::move(c));
  }
  int answered = 0;
  while (answered < kClients && NowMs() - start < kEndWaitMs) {
    std::vector<pollfd> fds;
    std::vector<Client*> who;
    for (Client& c : clients) {
      if (c.done) continue;
      fds.push_back({c.sock, static_cast<short>(c.sent ? POLLIN : POLLOUT), 0});
      who.push_back(&c);
    }
    if (fds.empty()) break;
    if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
    for (size_t i = 0; i < fds.size(); ++i) {
      Client& c = *who[i];
      if (fds[i].revents == 0) continue;
      if (!c.sent) {
        c.sent = ::send(c.sock, kGet, sizeof kGet - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof kGet - 1);
        if (!c.sent) c.done = true;  // refused: counted as not answered
        continue;
      }
      char buf[1024];
      const ssize_t n = ::recv(c.sock, buf, sizeof buf, 0);
      if (n > 0) {
        c.got.append(buf, static_cast<size_t>(n));
        continue;
      }
      c.done = true;
      Reply r = httptest::ParseReply(c.got);
      if (r.status == 200 && r.body == "from b") ++answered;
    }
  }
  EXPECT_EQ(answered, kClients) << "within " << kEndWaitMs / 1000 << " s";
  for (Client& c : clients) ::close(c.sock);
}

}  // namespace
