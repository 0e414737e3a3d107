// A bare web server for the HTTP benchmark: serves a folder until SIGINT or SIGTERM. With an RTSP port it also
// serves a still picture over RTSP from the same process, as the studio does, so that the two servers share the
// process's descriptors.
// Usage: http_server_main <folder> <port> [threads] [rtsp port]
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "outside/sablewick/backend/RtspBackend.h"
#include "outside/sablewick/support/TestSection.h"
#include "services/http/WebServer.h"

namespace {

// The RTSP back-end on 127.0.0.1:port, its loop on a thread of its own, fed a grey picture.
class RtspPeer {
 public:
  explicit RtspPeer(int port) : backend_(Settings(port, section_.Name())) {
    section_.PublishSolid(320, 240, 0x808080);
    if (!backend_.Init() || !backend_.Start()) return;
    loop_ = std::thread([this] { backend_.Loop([this] { return stop_.load(); }); });
  }
  ~RtspPeer() {
    stop_ = true;
    if (loop_.joinable()) loop_.join();
  }
  bool Serving() const { return loop_.joinable(); }

 private:
  static SablewickLib::RtspSettings Settings(int port, const std::string& section) {
    SablewickLib::RtspSettings settings;
    settings.port = port;
    settings.address = "127.0.0.1";
    settings.section = section;
    settings.encoder = SablewickLib::RtspEncoder::Jpeg;
    return settings;
  }
  sablewicktest::TestSection section_;
  SablewickLib::RtspBackend backend_;
  std::atomic<bool> stop_{false};
  std::thread loop_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <folder> <port> [threads] [rtsp port]\n", argv[0]);
    return 2;
  }
  const std::string ports = std::string("127.0.0.1:") + argv[2];
  const char* threads = argc > 3 ? argv[3] : "10";
  const char* options[] = {"document_root", argv[1], "listening_ports", ports.c_str(), "num_threads", threads,
                           "enable_keep_alive", "yes", "enable_directory_listing", "no", nullptr};
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // the server's threads inherit the mask
  std::unique_ptr<RtspPeer> rtsp;
  if (argc > 4) {
    rtsp = std::make_unique<RtspPeer>(std::atoi(argv[4]));
    if (!rtsp->Serving()) {
      std::fprintf(stderr, "RTSP server did not start\n");
      return 1;
    }
  }
  WebServerContext* ctx = web_start(nullptr, nullptr, options);
  if (ctx == nullptr) {
    std::fprintf(stderr, "web_start failed\n");
    return 1;
  }
  std::printf("listening on %s\n", ports.c_str());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&stop, &sig);
  web_shutdown(ctx);
  rtsp.reset();
  return 0;
}
