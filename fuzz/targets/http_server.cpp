// The web server on loopback: each input is what one client sends on a fresh connection to a server that
// serves a small folder (a page with keywords, a text file); the reply is read until the server closes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <openssl/crypto.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "services/http/WebServer.h"
#include "target.h"

FUZZ_DICTIONARY("GET ", "POST ", "HEAD ", "PUT ", "DELETE ", "CONNECT ", "OPTIONS ", " HTTP/1.1\r\n",
                " HTTP/1.0\r\n", "\r\n", "\r\n\r\n", "Host: ", "Content-Length: ", "Connection: keep-alive\r\n",
                "Authorization: Digest username=\"a\", realm=\"r\", nonce=\"", "Range: bytes=", "If-Modified-Since: ",
                "/index.html", "/notes.txt", "/sub/", "/../", "%2e%2e%2f", "?a=1", "/cgi-bin/x.cgi", "*")

namespace {

WebServerContext* g_server = nullptr;
int g_port = -1;
std::string g_root;

void StopServer() {
  web_shutdown(g_server);
  std::error_code ec;
  std::filesystem::remove_all(g_root, ec);
}

void MakeFolder() {
  char dir[] = "/tmp/tessaly-fuzz-http-XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  g_root = dir;
  std::filesystem::create_directories(g_root + "/sub");
  std::ofstream(g_root + "/index.html") << "<html>{$servMgr.serverIP}:{$servMgr.serverPort} {$servMgr.serverHostName}"
                                           "</html>";
  std::ofstream(g_root + "/notes.txt") << "0123456789abcdefghijklmnopqrstuvwxyz";
  std::ofstream(g_root + "/sub/page.shtml") << "<!--#include file=\"../notes.txt\" -->";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // OpenSSL loads its configuration on first use; done here on the main thread, what that keeps is released at
  // exit instead of staying with the first worker that signs a nonce.
  OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
  MakeFolder();
  // A client that stops sending costs a short wait, not the default half minute.
  web_set_receive_timeout(100);
  const char* options[] = {"listening_ports", "127.0.0.1:0", "document_root", g_root.c_str(),
                           "enable_directory_listing", "yes", "num_threads", "4", nullptr};
  g_server = web_start(nullptr, nullptr, options);
  if (!g_server) {
    std::fprintf(stderr, "the web server did not start\n");
    std::abort();
  }
  g_port = web_listening_port(g_server, 0);
  std::atexit(StopServer);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return 0;
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(static_cast<uint16_t>(g_port));
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval guard{2, 0};
  ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof(guard));
  ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &guard, sizeof(guard));
  if (::connect(sock, reinterpret_cast<sockaddr*>(&sin), sizeof(sin)) == 0) {
    for (size_t sent = 0; sent < size;) {
      const ssize_t n = ::send(sock, data + sent, size - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    ::shutdown(sock, SHUT_WR);
    char reply[4096];
    while (::recv(sock, reply, sizeof(reply), 0) > 0) {
    }
  }
  ::close(sock);
  return 0;
}
