/*
 * Gives the web server tests a started server and a bare socket client on the loopback address.
 * StartWith flattens name/value options into the null-terminated array that web_start takes,
 * adding an ephemeral loopback port when no port option is given, and TestServer holds the
 * resulting context until Stop or destruction. Requests are built as raw text (Get,
 * DigestAuthorization) and sent over sockets from Connect. Replies are read back either until the
 * server closes (Exchange) or by Content-Length (ReadOneReply), then split by ParseReply into
 * status, lower-cased headers and body; NonceOf takes the nonce from a challenge so a test can
 * answer it.
 */
#include "services/http/support/http_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace httptest {

// Splits a raw reply at the first blank line. Empty input sets closed_without_reply; non-empty
// input without a blank line returns with only raw filled in and status 0.
Reply ParseReply(const std::string& raw) {
  Reply r;
  r.raw = raw;
  const size_t end = raw.find("\r\n\r\n");
  if (raw.empty() || end == std::string::npos) {
    r.closed_without_reply = raw.empty();
    return r;
  }
  const std::string head = raw.substr(0, end);
  r.body = raw.substr(end + 4);
  size_t pos = head.find("\r\n");
  r.status_line = head.substr(0, pos);
  // The code is read from offset 9, just past "HTTP/1.1 ", and atoi stops at the next space, so
  // "HTTP/1.1 404 Not Found" gives 404; only lines longer than 12 characters are read.
  if (r.status_line.size() > 12) r.status = std::atoi(r.status_line.c_str() + 9);
  // pos sits on the CRLF before each header line; for the last line next is npos, so that line
  // runs to the end of head.
  while (pos != std::string::npos && pos < head.size()) {
    const size_t next = head.find("\r\n", pos + 2);
    const std::string line = head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      // Names are lower-cased so lookups such as "content-length" match whatever case the server
      // used; a repeated header keeps its last value.
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      size_t v = colon + 1;
      while (v < line.size() && line[v] == ' ') ++v;
      r.headers[name] = line.substr(v);
    }
    pos = next;
  }
  return r;
}

// Only the closing blank line is appended after extra, so each line in extra must already end with
// CRLF.
std::string Get(const std::string& uri, const std::string& extra) {
  return "GET " + uri + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

WebServerContext* StartWith(const Options& options) {
  std::vector<const char*> flat;
  bool has_ports = false;
  for (const auto& [name, value] : options) {
    flat.push_back(name.c_str());
    flat.push_back(value.c_str());
    has_ports = has_ports || name == "listening_ports" || name == "p";
  }
  static const char kPorts[] = "listening_ports";
  static const char kLoopback[] = "127.0.0.1:0";
  if (!has_ports) {
    flat.push_back(kPorts);
    flat.push_back(kLoopback);
  }
  // The trailing null ends the name/value list for web_start.
  flat.push_back(nullptr);
  return web_start(nullptr, nullptr, flat.data());
}

TestServer::TestServer(const Options& options) : ctx_(StartWith(options)) {}
TestServer::~TestServer() { Stop(); }
// Clearing ctx_ makes started() false; the destructor calls Stop again, and web_shutdown then
// receives null.
void TestServer::Stop() {
  web_shutdown(ctx_);
  ctx_ = nullptr;
}

int Connect(int port) {
  const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return -1;
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(static_cast<uint16_t>(port));
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A 60-second receive timeout makes recv in ReadAll and ReadOneReply return -1 instead of
  // blocking without end.
  timeval guard{60, 0};
  ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
  if (::connect(sock, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) {
    ::close(sock);
    return -1;
  }
  return sock;
}

// Loops because send may take only part of the data; MSG_NOSIGNAL turns a write to a closed peer
// into an error return instead of SIGPIPE. Returns false on the first zero or negative result.
bool SendAll(int sock, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::send(sock, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Failed connections are skipped and send failures are ignored, so the result may hold fewer than
// count sockets; the caller closes them.
std::vector<int> OpenClients(int port, int count, const std::string& sent) {
  std::vector<int> socks;
  for (int i = 0; i < count; ++i) {
    const int sock = Connect(port);
    if (sock < 0) continue;
    if (!sent.empty()) SendAll(sock, sent);
    socks.push_back(sock);
  }
  return socks;
}

// Stops when the peer closes, on an error, or when the receive timeout set in Connect expires.
std::string ReadAll(int sock) {
  std::string out;
  char buf[8192];
  ssize_t n;
  while ((n = ::recv(sock, buf, sizeof buf, 0)) > 0) out.append(buf, static_cast<size_t>(n));
  return out;
}

// A failed connect gives a default Reply: status 0 with closed_without_reply false, unlike a
// server that closes without answering.
Reply Exchange(int port, const std::string& request) {
  const int sock = Connect(port);
  if (sock < 0) return Reply{};
  SendAll(sock, request);
  ::shutdown(sock, SHUT_WR);  // the client is done: a server waiting for more sees the end at once
  Reply r = ParseReply(ReadAll(sock));
  ::close(sock);
  return r;
}

// The head is read one byte at a time so no byte of a following reply on the same connection is
// consumed. Without a content-length header the body is taken as empty.
Reply ReadOneReply(int sock) {
  std::string raw;
  char c;
  while (raw.find("\r\n\r\n") == std::string::npos && ::recv(sock, &c, 1, 0) == 1) raw += c;
  Reply head = ParseReply(raw);
  const auto it = head.headers.find("content-length");
  size_t want = it != head.headers.end() ? static_cast<size_t>(std::atoll(it->second.c_str())) : 0;
  std::string body;
  char buf[4096];
  while (body.size() < want) {
    // The read is capped at the bytes still wanted, so the next reply stays in the socket.
    const ssize_t n = ::recv(sock, buf, std::min(sizeof buf, want - body.size()), 0);
    if (n <= 0) break;
    body.append(buf, static_cast<size_t>(n));
  }
  return ParseReply(raw + body);
}

// Returns the digest as lowercase hex, two characters per byte.
std::string Md5Hex(const std::string& text) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), md, &len, EVP_md5(), nullptr);
  std::string out;
  char hex[3];
  for (unsigned i = 0; i < len; ++i) {
    std::snprintf(hex, sizeof hex, "%02x", md[i]);
    out += hex;
  }
  return out;
}

// Builds an HTTP Digest answer with qop=auth: HA1 is MD5 of user:realm:password, HA2 is MD5 of
// method:uri, and the response hashes ha1:nonce:nc:cnonce:auth:ha2 with the fixed client nonce
// "abcdef". nc is written as eight hex digits, so 1 gives "00000001" and 255 gives "000000ff".
std::string DigestAuthorization(const std::string& user, const std::string& realm, const std::string& password,
                                const std::string& method, const std::string& uri, const std::string& nonce, int nc) {
  char count[16];
  std::snprintf(count, sizeof count, "%08x", static_cast<unsigned>(nc));
  const std::string ha1 = Md5Hex(user + ":" + realm + ":" + password);
  const std::string ha2 = Md5Hex(method + ":" + uri);
  const std::string response = Md5Hex(ha1 + ":" + nonce + ":" + count + ":abcdef:auth:" + ha2);
  return "Digest username=\"" + user + "\", realm=\"" + realm + "\", nonce=\"" + nonce + "\", uri=\"" + uri +
         "\", qop=auth, nc=" + count + ", cnonce=\"abcdef\", response=\"" + response + "\"";
}

// steady_clock keeps differences between two readings unaffected by wall-clock changes.
double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Returns the text between nonce=" and the next quote, or an empty string when the header or
// parameter is missing; 7 is the length of nonce=".
std::string NonceOf(const Reply& challenge) {
  const auto it = challenge.headers.find("www-authenticate");
  if (it == challenge.headers.end()) return std::string();
  const size_t start = it->second.find("nonce=\"");
  if (start == std::string::npos) return std::string();
  const size_t end = it->second.find('"', start + 7);
  return it->second.substr(start + 7, end - start - 7);
}

}  // namespace httptest
