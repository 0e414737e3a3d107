// Helpers for the web server tests: a started server and a raw HTTP client on 127.0.0.1.
#pragma once

#include "services/http/WebServer.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace httptest {

struct Reply {
  int status = 0;
  std::string status_line;
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
  std::string raw;
  bool closed_without_reply = false;
};

Reply ParseReply(const std::string& raw);

// A GET of uri with a Host header, then the extra header lines.
std::string Get(const std::string& uri, const std::string& extra = "");

using Options = std::vector<std::pair<std::string, std::string>>;

class TestServer {
 public:
  // Listens on an ephemeral port of 127.0.0.1 unless the options name the ports.
  explicit TestServer(const Options& options);
  ~TestServer();
  void Stop();
  bool started() const { return ctx_ != nullptr; }
  int port(int index = 0) const { return web_listening_port(ctx_, index); }
  WebServerContext* ctx() const { return ctx_; }

 private:
  WebServerContext* ctx_ = nullptr;
};

WebServerContext* StartWith(const Options& options);

// Connects to 127.0.0.1:port; -1 on failure. Reads time out after a generous guard so a fault cannot hang.
int Connect(int port);
bool SendAll(int sock, const std::string& data);
// count connections to 127.0.0.1:port that each sent the given bytes and wait.
std::vector<int> OpenClients(int port, int count, const std::string& sent);
std::string ReadAll(int sock);
// One request on its own connection (then half-closed), read until the server closes it.
Reply Exchange(int port, const std::string& request);
// Reads exactly one reply (by Content-Length) from a kept-alive connection.
Reply ReadOneReply(int sock);

std::string Md5Hex(const std::string& text);
// The Authorization header value answering a challenge's nonce, with the given nonce count.
std::string DigestAuthorization(const std::string& user, const std::string& realm, const std::string& password,
                                const std::string& method, const std::string& uri, const std::string& nonce,
                                int nc = 1);
std::string NonceOf(const Reply& challenge);

// Milliseconds since some fixed point, for the few tests whose names promise a time bound.
double NowMs();

}  // namespace httptest
