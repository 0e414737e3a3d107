/*
 * Relays a request made on a proxy listener to the host named in its absolute URI.
 * handle_proxy_request takes the host and port from the URI and gets a peer connection from
 * web_connect; the peer is kept on conn->peer across requests only for CONNECT. It writes the
 * request line with scheme and host cut off, plus every kept header, and forwards a POST body. It
 * then copies the reply to the client in 512-byte pieces until the peer ends or the client takes
 * less than a piece.
 */
#include "services/http/WebServerInternal.h"
#include "services/http/WebTrace.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tessaly_web {

namespace {

const int kPiece = 512;

bool parse_url(const char* url, std::string* host, int* port, int* taken) {
  char h[1025];
  int n = 0;
  *port = 80;
  if (std::sscanf(url, "%*[htps]://%1024[^:]:%d%n", h, port, &n) == 2 ||
      std::sscanf(url, "%1024[^:]:%d%n", h, port, &n) == 2) {
  } else if (std::sscanf(url, "%*[htps]://%1024[^/]%n", h, &n) == 1 || std::sscanf(url, "%1024[^/]%n", h, &n) == 1) {
    *port = 80;
  } else {
    n = 0;
  }
  *taken = n;
  if (n == 0) return false;
  *host = h;
  web_trace("parse_url", 4039, "Host:%s, port:%d", h, *port);
  return true;
}

// Resolves the host to its first IPv4 address and connects blocking. For use_ssl it runs a TLS
// handshake that sends the name as SNI and checks the certificate against it. The returned
// connection owns its WebClient and socket through peer->own.
std::unique_ptr<WebConnection> web_connect(WebConnection* conn, const std::string& host, int port, bool use_ssl) {
  WebServerContext* ctx = conn->ctx;
  if (use_ssl && !ctx->client_ssl_ctx) {
    write_error_log(conn, "%s: SSL is not initialized", "web_connect");
    return nullptr;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
  AddrInfoPtr res(found);
  if (rc != 0 || !res) {
    write_error_log(conn, "%s: gethostbyname(%s): %s", "web_connect", host.c_str(), gai_strerror(rc));
    return nullptr;
  }
  SocketRecord rec;
  rec.rsa = *reinterpret_cast<sockaddr_in*>(res->ai_addr);
  rec.rsa.sin_port = htons(static_cast<uint16_t>(port));
  // UniqueFd closes the socket on every early return; the socket passes to the record only once
  // connect succeeds.
  UniqueFd sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!sock.valid()) {
    write_error_log(conn, "%s: socket: %s", "web_connect", std::strerror(errno));
    return nullptr;
  }
  if (::connect(sock.get(), reinterpret_cast<sockaddr*>(&rec.rsa), sizeof rec.rsa) != 0) {
    write_error_log(conn, "%s: connect(%s:%d): %s", "web_connect", host.c_str(), port, std::strerror(errno));
    return nullptr;
  }
  auto peer = std::make_unique<WebConnection>();
  peer->ctx = ctx;
  peer->send_mode = WebSendMode::WAIT;
  rec.sock = sock.release();
  peer->own = std::make_unique<WebClient>(rec);
  peer->owner = peer->own.get();
  peer->client = rec;
  if (use_ssl) {
    // The upstream must prove it is the host asked for.
    WebClient* own = peer->own.get();
    own->ssl.reset(SSL_new(ctx->client_ssl_ctx.get()));
    SSL* ssl = own->ssl.get();
    const bool ok = ssl != nullptr && SSL_set_fd(ssl, rec.sock) == 1 &&
                    SSL_set_tlsext_host_name(ssl, host.c_str()) == 1 && SSL_set1_host(ssl, host.c_str()) == 1 &&
                    SSL_connect(ssl) == 1;
    // Returning here drops peer, together with the WebClient it owns and that client's socket.
    if (!ok) return nullptr;
    peer->ssl = ssl;
  }
  // From here on it is read and written like a client, with time-outs.
  ::fcntl(rec.sock, F_SETFL, ::fcntl(rec.sock, F_GETFL) | O_NONBLOCK);
  return peer;
}

}  // namespace

void handle_proxy_request(WebConnection* conn) {
  WebRequestInfo* ri = &conn->request_info;
  web_trace("handle_proxy_request", 4049, "URL: %s", ri->uri);
  conn->send_mode = WebSendMode::WAIT;
  // An origin-form URI such as "/x" has no host to forward to, so nothing is sent.
  if (ri->uri[0] == '/') return;
  std::string host;
  int port = 80, taken = 0;
  if (!parse_url(ri->uri, &host, &port, &taken)) return;
  const bool is_connect = std::strcmp(ri->request_method, "CONNECT") == 0;
  if (!conn->peer) {
    // A CONNECT request makes the upstream connection TLS.
    conn->peer = web_connect(conn, host, port, is_connect);
    if (!conn->peer) return;
  }
  WebConnection* peer = conn->peer.get();
  conn_printf(peer, "%s %s HTTP/%s\r\n", ri->request_method, ri->uri + taken, ri->http_version);
  for (int i = 0; i < ri->num_headers; ++i)
    conn_printf(peer, "%s: %s\r\n", ri->http_headers[i].name, ri->http_headers[i].value);
  conn_printf(peer, "\r\n");
  conn_push(peer, "", 0);
  bool ok = true;
  if (std::strcmp(ri->request_method, "POST") == 0) ok = forward_request_body(conn, nullptr, -1, peer);
  if (ok) {
    char piece[kPiece];
    while (true) {
      const int n = conn_pull(peer, piece, sizeof piece);
      if (n <= 0) break;
      if (conn_push(conn, piece, n) != n) break;
    }
  }
  // Every other method gets a fresh upstream connection per request.
  if (!is_connect) conn->peer.reset();
}

}  // namespace tessaly_web
