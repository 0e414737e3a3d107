// The studio's web server and RTSP server share one process and its descriptors, under a desktop's usual soft
// limit of 1,024: a flood of silent connections to either port leaves both answering.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "outside/sablewick/backend/RtspPipeline.h"
#include "outside/sablewick/support/TestSection.h"
#include "outside/sablewick/support/TestServer.h"
#include "services/http/WebServer.h"
#include "support/TempDir.h"

using namespace sablewicktest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSoftLimit = 1024;
constexpr int kFlood = 1100;
// Far above any answer's time, far below the 10 s a silent connection is kept: a stall, not slowness.
constexpr auto kPrompt = std::chrono::seconds(5);

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// Sends request on a connection of its own and reads until the server closes it or the reply is whole (a head,
// then Content-Length bytes), for at most kPrompt: what came.
std::string Ask(int port, const std::string& request) {
  const auto deadline = Clock::now() + kPrompt;
  auto left = [&] {
    return static_cast<int>(
        std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
  };
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) return "";
  const sockaddr_in a = Loopback(port);
  connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  pollfd p{s, POLLOUT, 0};
  std::string got;
  if (poll(&p, 1, left()) == 1 &&
      send(s, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    while (true) {
      p = {s, POLLIN, 0};
      if (poll(&p, 1, left()) != 1) break;
      char buf[4096];
      const ssize_t n = recv(s, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
      const size_t end = got.find("\r\n\r\n");
      const size_t length = got.find("Content-Length: ");
      if (end != std::string::npos && (length == std::string::npos || length > end ||
                                       got.size() >= end + 4 + std::stoul(got.substr(length + 16)))) {
        break;
      }
    }
  }
  close(s);
  return got;
}

// A process of its own holding count connections to port, made one after another, that each send `sent`
// (perhaps nothing) and then nothing more; its descriptors are not the servers'. The object is made once the
// server has taken them all, or stopped taking them; they close when it goes.
class Flood {
 public:
  Flood(int port, int count, const char* sent) {
    int ready[2], done[2];
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(done, O_CLOEXEC) != 0) return;
    const sockaddr_in a = Loopback(port);
    const size_t length = strlen(sent);
    pid_ = fork();
    if (pid_ == 0) {
      // Only system calls from here on: the parent has threads.
      close(ready[0]);
      close(done[1]);
      rlimit files{};
      getrlimit(RLIMIT_NOFILE, &files);
      files.rlim_cur = files.rlim_max;
      setrlimit(RLIMIT_NOFILE, &files);
      // A connection is the server's once it is connected and, when it sends, its bytes were acknowledged; one
      // that is not within a second means the server takes no more.
      for (int i = 0; i < count; ++i) {
        const int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (s < 0) break;
        connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a);
        pollfd p{s, POLLOUT, 0};
        if (poll(&p, 1, 1000) != 1) break;
        if (length == 0) continue;
        if (send(s, sent, length, MSG_NOSIGNAL) != static_cast<ssize_t>(length)) continue;  // ended for room
        int unacknowledged = 1;
        for (int ms = 0; ms < 1000 && ioctl(s, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0; ++ms)
          usleep(1000);
        if (unacknowledged > 0) break;
      }
      char byte = 1;
      (void)!write(ready[1], &byte, 1);
      (void)!read(done[0], &byte, 1);
      _exit(0);
    }
    close(ready[1]);
    close(done[0]);
    done_ = done[1];
    char byte = 0;
    started_ = pid_ > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
  }
  ~Flood() {
    if (done_ >= 0) close(done_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  bool Started() const { return started_; }

 private:
  pid_t pid_ = -1;
  int done_ = -1;
  bool started_ = false;
};

// Which port the flood goes to, and what each of its connections sends: nothing to the web port; a request line
// that never ends to the RTSP port, whose bytes are acknowledged only once the server's side holds the connection
// (a silent one may look connected to the client while the server never had it).
struct Target {
  bool web;
  const char* sent;
};

class DescriptorFlood : public ::testing::TestWithParam<Target> {
 protected:
  void SetUp() override {
    gst_init(nullptr, nullptr);
    std::string missing;
    if (!SablewickLib::ResolveEncoder(SablewickLib::RtspEncoder::Jpeg, &missing))
      GTEST_SKIP() << "GStreamer element " << missing << " missing";
    getrlimit(RLIMIT_NOFILE, &saved_);
    if (saved_.rlim_max < kFlood + 100) GTEST_SKIP() << "the flood needs " << kFlood + 100 << " descriptors";
    rlimit soft = saved_;
    soft.rlim_cur = kSoftLimit;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &soft), 0);
    limited_ = true;

    section_.PublishSolid(320, 240, 0x3060C0);
    rtsp_ = std::make_unique<TestServer>(section_.Name(), SablewickLib::RtspEncoder::Jpeg);
    ASSERT_TRUE(rtsp_->Serving());
    const std::string root = dir_.MakeDir("www");
    dir_.Write("www/b", "from b");
    const char* options[] = {
        "document_root", root.c_str(), "listening_ports", "127.0.0.1:0", "enable_directory_listing", "no", nullptr};
    web_ = web_start(nullptr, nullptr, options);
    ASSERT_NE(web_, nullptr);
  }
  void TearDown() override {
    web_shutdown(web_);
    rtsp_.reset();
    if (limited_) setrlimit(RLIMIT_NOFILE, &saved_);
  }
  int WebPort() const { return web_listening_port(web_, 0); }
  int RtspPort() const { return rtsp_->Port(); }

  rlimit saved_{};
  bool limited_ = false;
  testsupport::TempDir dir_;
  TestSection section_;
  std::unique_ptr<TestServer> rtsp_;
  WebServerContext* web_ = nullptr;
};

TEST_P(DescriptorFlood, BothServersStillAnswer) {
  Flood flood(GetParam().web ? WebPort() : RtspPort(), kFlood, GetParam().sent);
  ASSERT_TRUE(flood.Started());
  const std::string page = Ask(WebPort(), "GET /b HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(page.rfind("HTTP/1.1 200", 0), 0u) << page;
  EXPECT_NE(page.find("from b"), std::string::npos) << page;
  const std::string url = "rtsp://127.0.0.1:" + std::to_string(RtspPort()) + "/live";
  const std::string sdp =
      Ask(RtspPort(), "DESCRIBE " + url + " RTSP/1.0\r\nCSeq: 1\r\nAccept: application/sdp\r\n\r\n");
  EXPECT_EQ(sdp.rfind("RTSP/1.0 200", 0), 0u) << sdp;
  EXPECT_NE(sdp.find("m=video"), std::string::npos) << sdp;
}

INSTANTIATE_TEST_SUITE_P(Ports, DescriptorFlood,
                         ::testing::Values(Target{true, ""}, Target{false, "OPTIONS * RTSP/1.0\r\n"}),
                         [](const auto& info) { return info.param.web ? "Web" : "Rtsp"; });

}  // namespace
