// A bare web server for the HTTP benchmark: serves a folder until SIGINT or SIGTERM.
// Usage: http_server_main <folder> <port> [threads]
#include <signal.h>

#include <cstdio>
#include <string>

#include "services/http/WebServer.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <folder> <port> [threads]\n", argv[0]);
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
  return 0;
}
