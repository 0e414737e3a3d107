#include "services/http/WebServerInternal.h"
#include "services/http/WebTrace.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>
#include <openssl/err.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "foundation/TraceFunc.h"
#include "plat/codepage.h"

namespace {

struct OptionRow {
  const char* short_name;
  const char* long_name;
  const char* default_value;
};

// Indexed by WebOption.
const OptionRow kOptions[NUM_OPTIONS] = {
    {"C", "cgi_extensions", ".cgi,.pl,.php"},
    {"E", "cgi_environment", nullptr},
    {"G", "put_delete_passwords_file", nullptr},
    {"I", "cgi_interpreter", nullptr},
    {"P", "protect_uri", nullptr},
    {"R", "authentication_domain", "tessaly.local"},
    {"S", "ssi_extensions", ".shtml,.shtm"},
    {"a", "access_log_file", nullptr},
    {"c", "ssl_chain_file", nullptr},
    {"d", "enable_directory_listing", "yes"},
    {"e", "error_log_file", nullptr},
    {"g", "global_passwords_file", nullptr},
    {"i", "index_files", "index.html,index.htm,index.cgi"},
    {"k", "enable_keep_alive", "no"},
    {"l", "access_control_list", nullptr},
    {"M", "max_request_size", "16384"},
    {"m", "extra_mime_types", nullptr},
    {"p", "listening_ports", "8080"},
    {"r", "document_root", "."},
    {"s", "ssl_certificate", nullptr},
    {"t", "num_threads", "10"},
    {"u", "run_as_user", nullptr},
};

std::atomic<int> g_receive_timeout_ms{30000};
std::atomic<int> g_cgi_timeout_ms{30000};

int find_option(const char* name) {
  for (int i = 0; i < NUM_OPTIONS; ++i)
    if (std::strcmp(kOptions[i].short_name, name) == 0) return i;
  for (int i = 0; i < NUM_OPTIONS; ++i)
    if (std::strcmp(kOptions[i].long_name, name) == 0) return i;
  return -1;
}

// Context-level messages go through a connection record with no request and a 0.0.0.0 client.
void ctx_error(WebServerContext* ctx, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void ctx_error(WebServerContext* ctx, const char* fmt, ...) {
  WebConnection fake;
  fake.ctx = ctx;
  char msg[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(msg, sizeof msg, fmt, ap);
  va_end(ap);
  write_error_log(&fake, "%s", msg);
}

std::string ssl_error_text() {
  unsigned long err = ERR_get_error();
  return err == 0 ? std::string() : std::string(ERR_error_string(err, nullptr));
}

void close_all_listening_sockets(WebServerContext* ctx) {
  while (ctx->listening_sockets != nullptr) {
    SocketRecord* sp = ctx->listening_sockets;
    ctx->listening_sockets = sp->next;
    ::close(sp->sock);
    delete sp;
  }
}

bool set_ports_option(WebServerContext* ctx) {
  const char* list = ctx->config[LISTENING_PORTS];
  const char* p = list;
  while (p != nullptr && *p != '\0') {
    const char* comma = std::strchr(p, ',');
    const int len = comma != nullptr ? static_cast<int>(comma - p) : static_cast<int>(std::strlen(p));
    SocketRecord rec;
    rec.lsa.sin_family = AF_INET;
    rec.lsa_len = sizeof rec.lsa;
    unsigned a, b, c, d;
    int port = 0, n = 0;
    bool ok = false;
    if (std::sscanf(p, "%u.%u.%u.%u:%d%n", &a, &b, &c, &d, &port, &n) == 5 && a < 256 && b < 256 && c < 256 &&
        d < 256) {
      rec.lsa.sin_addr.s_addr = htonl((a << 24) | (b << 16) | (c << 8) | d);
      ok = true;
    } else if (std::sscanf(p, "%d%n", &port, &n) == 1) {
      rec.lsa.sin_addr.s_addr = htonl(INADDR_ANY);
      ok = true;
    }
    if (ok && (port < 0 || port > 65535)) ok = false;
    const char after = ok ? p[n] : '\0';
    if (!ok || n > len || (after != 's' && after != 'p' && after != ',' && after != '\0') ||
        ((after == 's' || after == 'p') && n + 1 != len)) {
      ctx_error(ctx, "%s: %.*s: invalid port spec. Expecting list of: %s", "set_ports_option", len, p,
                "[IP_ADDRESS:]PORT[s|p]");
      close_all_listening_sockets(ctx);
      return false;
    }
    rec.lsa.sin_port = htons(static_cast<uint16_t>(port));
    rec.is_ssl = after == 's';
    rec.is_proxy = after == 'p';
    if (rec.is_ssl && ctx->ssl_ctx == nullptr) {
      ctx_error(ctx, "Cannot add SSL socket, is -ssl_cert option set?");
      close_all_listening_sockets(ctx);
      return false;
    }
    int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    if (sock < 0 || ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(sock, reinterpret_cast<sockaddr*>(&rec.lsa), rec.lsa_len) != 0 || ::listen(sock, 20) != 0) {
      const int err = errno;
      if (sock >= 0) ::close(sock);
      ctx_error(ctx, "%s: cannot bind to %.*s: %s", "set_ports_option", len, p, std::strerror(err));
      close_all_listening_sockets(ctx);
      return false;
    }
    // Port 0 asks for an ephemeral port; keep the one the system chose.
    ::getsockname(sock, reinterpret_cast<sockaddr*>(&rec.lsa), &rec.lsa_len);
    SocketRecord* sp = new (std::nothrow) SocketRecord(rec);
    if (sp == nullptr) {
      ::close(sock);
      ctx_error(ctx, "%s: %s", "set_ports_option", std::strerror(ENOMEM));
      close_all_listening_sockets(ctx);
      return false;
    }
    sp->sock = sock;
    sp->next = ctx->listening_sockets;
    ctx->listening_sockets = sp;
    p = comma != nullptr ? comma + 1 : nullptr;
  }
  return true;
}

bool set_ssl_option(WebServerContext* ctx) {
  const char* pem = ctx->config[SSL_CERTIFICATE];
  if (pem == nullptr) return true;
  OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
  SSL_CTX* sctx = SSL_CTX_new(TLS_server_method());
  if (sctx == nullptr) {
    ctx_error(ctx, "SSL_CTX_new error: %s", ssl_error_text().c_str());
    return true;
  }
  // Older protocol versions are refused.
  SSL_CTX_set_min_proto_version(sctx, TLS1_2_VERSION);
  WebRequestInfo zeroed{};
  zeroed.user_data = ctx->user_data;
  ctx->user_callback(WEB_SSL_SETUP, reinterpret_cast<WebConnection*>(sctx), &zeroed);
  const char* failed = nullptr;
  if (SSL_CTX_use_certificate_file(sctx, pem, SSL_FILETYPE_PEM) != 1) failed = pem;
  else if (SSL_CTX_use_PrivateKey_file(sctx, pem, SSL_FILETYPE_PEM) != 1) failed = pem;
  else if (ctx->config[SSL_CHAIN_FILE] != nullptr &&
           SSL_CTX_use_certificate_chain_file(sctx, ctx->config[SSL_CHAIN_FILE]) != 1)
    failed = ctx->config[SSL_CHAIN_FILE];
  if (failed != nullptr) {
    ctx_error(ctx, "%s: cannot open %s: %s", "set_ssl_option", failed, ssl_error_text().c_str());
    SSL_CTX_free(sctx);
    return false;
  }
  ctx->ssl_ctx = sctx;
  // Proxied "CONNECT" peers are checked against the system's trust store.
  SSL_CTX* cctx = SSL_CTX_new(TLS_client_method());
  if (cctx != nullptr) {
    SSL_CTX_set_min_proto_version(cctx, TLS1_2_VERSION);
    SSL_CTX_set_verify(cctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(cctx);
    ctx->client_ssl_ctx = cctx;
  }
  return true;
}

void free_context(WebServerContext* ctx) {
  for (char*& value : ctx->config) {
    std::free(value);
    value = nullptr;
  }
  if (ctx->ssl_ctx != nullptr) SSL_CTX_free(ctx->ssl_ctx);
  if (ctx->client_ssl_ctx != nullptr) SSL_CTX_free(ctx->client_ssl_ctx);
  if (ctx->wake_fd >= 0) ::close(ctx->wake_fd);
  delete ctx;
}

void produce_socket(WebServerContext* ctx, const SocketRecord& sp) {
  std::unique_lock lock(ctx->mutex);
  while (ctx->sq_head - ctx->sq_tail >= WEB_QUEUE_SIZE && ctx->stop_flag.load() == 0) ctx->sq_taken.wait(lock);
  if (ctx->stop_flag.load() != 0) {
    ::close(sp.sock);
    return;
  }
  ctx->queue[ctx->sq_head % WEB_QUEUE_SIZE] = sp;
  ctx->sq_head++;
  web_trace("produce_socket", 4289, "queued socket %d", sp.sock);
  ctx->sq_queued.notify_one();
}

bool consume_socket(WebServerContext* ctx, SocketRecord* sp) {
  std::unique_lock lock(ctx->mutex);
  web_trace("consume_socket", 4204, "going idle");
  while (ctx->sq_head == ctx->sq_tail && ctx->stop_flag.load() == 0) ctx->sq_queued.wait(lock);
  if (ctx->stop_flag.load() != 0) return false;
  *sp = ctx->queue[ctx->sq_tail % WEB_QUEUE_SIZE];
  ctx->sq_tail++;
  web_trace("consume_socket", 4221, "grabbed socket %d, going busy", sp->sock);
  while (ctx->sq_tail > WEB_QUEUE_SIZE) {
    ctx->sq_tail -= WEB_QUEUE_SIZE;
    ctx->sq_head -= WEB_QUEUE_SIZE;
  }
  ctx->busy_sockets.insert(sp->sock);
  ctx->sq_taken.notify_one();
  return true;
}

void accept_new_connection(WebServerContext* ctx, const SocketRecord* listener) {
  SocketRecord accepted;
  accepted.rsa_len = sizeof accepted.rsa;
  int sock = ::accept4(listener->sock, reinterpret_cast<sockaddr*>(&accepted.rsa), &accepted.rsa_len, SOCK_CLOEXEC);
  if (sock < 0) return;
  accepted.sock = sock;
  accepted.lsa = listener->lsa;
  accepted.lsa_len = listener->lsa_len;
  accepted.is_ssl = listener->is_ssl;
  accepted.is_proxy = listener->is_proxy;
  // The listener may be bound to any address: the connection's own local address is the useful one.
  socklen_t llen = sizeof accepted.lsa;
  ::getsockname(sock, reinterpret_cast<sockaddr*>(&accepted.lsa), &llen);
  const uint32_t remote = ntohl(accepted.rsa.sin_addr.s_addr);
  if (ctx->config[ACCESS_CONTROL_LIST] != nullptr && check_acl(ctx, remote) != 1) {
    ctx_error(ctx, "%s: %s is not allowed to connect", "accept_new_connection", dotted(remote).c_str());
    ::close(sock);
    return;
  }
  int on = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  const int ms = ctx->receive_timeout_ms;
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  web_trace("accept_new_connection", 4307, "accepted socket %d", sock);
  produce_socket(ctx, accepted);
}

void master_thread(WebServerContext* ctx) {
  while (ctx->stop_flag.load() == 0) {
    pollfd fds[65];
    const SocketRecord* recs[65];
    int n = 0;
    fds[n] = {ctx->wake_fd, POLLIN, 0};
    recs[n++] = nullptr;
    for (SocketRecord* sp = ctx->listening_sockets; sp != nullptr && n < 65; sp = sp->next) {
      fds[n] = {sp->sock, POLLIN, 0};
      recs[n++] = sp;
    }
    const int ready = ::poll(fds, n, 200);
    if (ready < 0) {
      if (errno != EINTR) ::usleep(1000 * 1000);
      continue;
    }
    for (int i = 1; i < n && ctx->stop_flag.load() == 0; ++i)
      if (fds[i].revents & POLLIN) accept_new_connection(ctx, recs[i]);
  }

  web_trace("master_thread", 4352, "stopping workers");
  close_all_listening_sockets(ctx);
  std::unique_lock lock(ctx->mutex);
  // Workers blocked on a client wake up when its socket is shut down.
  for (int sock : ctx->busy_sockets) ::shutdown(sock, SHUT_RDWR);
  ctx->sq_queued.notify_all();
  ctx->sq_taken.notify_all();
  while (ctx->num_threads > 0) ctx->thread_cond.wait(lock);
  // Sockets still queued are not served.
  for (int i = ctx->sq_tail; i < ctx->sq_head; ++i) ::close(ctx->queue[i % WEB_QUEUE_SIZE].sock);
  ctx->sq_tail = ctx->sq_head = 0;
  lock.unlock();
  ctx->stop_flag.store(2);
  web_trace("master_thread", 4376, "exiting");
}

void worker_thread(WebServerContext* ctx) {
  WebConnection* conn = new (std::nothrow) WebConnection;
  const long size = std::strtol(ctx->config[MAX_REQUEST_SIZE], nullptr, 10);
  if (conn != nullptr && size > 0 && size < INT_MAX) {
    conn->buf_size = static_cast<int>(size);
    conn->buf = static_cast<char*>(std::calloc(1, static_cast<size_t>(size) + 1));
  }
  if (conn != nullptr && conn->buf != nullptr) {
    SocketRecord sp;
    while (ctx->stop_flag.load() == 0 && consume_socket(ctx, &sp)) {
      conn->ctx = ctx;
      conn->birth_time = web_now();
      conn->client = sp;
      conn->request_info.remote_port = ntohs(sp.rsa.sin_port);
      conn->request_info.remote_ip = ntohl(sp.rsa.sin_addr.s_addr);
      conn->request_info.is_ssl = sp.is_ssl;
      bool serve = true;
      if (sp.is_ssl) {
        conn->ssl = SSL_new(ctx->ssl_ctx);
        serve = conn->ssl != nullptr && SSL_set_fd(conn->ssl, sp.sock) == 1 && SSL_accept(conn->ssl) == 1;
      }
      if (serve) process_new_connection(conn);
      if (conn->ssl != nullptr) {
        SSL_free(conn->ssl);
        conn->ssl = nullptr;
      }
      if (conn->peer != nullptr) {
        close_peer(conn->peer);
        conn->peer = nullptr;
      }
      {
        std::lock_guard lock(ctx->mutex);
        ctx->busy_sockets.erase(sp.sock);
      }
      close_socket_gracefully(sp.sock);
      std::free(conn->request_info.remote_user);
      conn->request_info.remote_user = nullptr;
    }
  }
  if (conn != nullptr) {
    std::free(conn->buf);
    delete conn;
  }
  std::lock_guard lock(ctx->mutex);
  ctx->num_threads--;
  ctx->thread_cond.notify_all();
  web_trace("worker_thread", 4273, "exiting");
}

}  // namespace

void web_set_receive_timeout(int milliseconds) { g_receive_timeout_ms.store(milliseconds > 0 ? milliseconds : 1); }
void web_set_cgi_timeout(int milliseconds) { g_cgi_timeout_ms.store(milliseconds > 0 ? milliseconds : 1); }

namespace tessaly_web {

int64_t web_now() { return static_cast<int64_t>(std::time(nullptr)); }

std::string dotted(uint32_t ip) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255, ip & 255);
  return text;
}

std::string escape_log_text(const char* text) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    if (*p < 32 || *p == 127 || *p == '"' || *p == '\\') {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", *p);
      out += hex;
    } else {
      out += static_cast<char>(*p);
    }
  }
  return out;
}

void* call_user(WebConnection* conn, WebEvent event) {
  if (conn->ctx == nullptr || conn->ctx->user_callback == nullptr) return nullptr;
  conn->request_info.user_data = conn->ctx->user_data;
  return conn->ctx->user_callback(event, conn, &conn->request_info);
}

void write_error_log(WebConnection* conn, const char* fmt, ...) {
  char msg[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(msg, sizeof msg, fmt, ap);
  va_end(ap);
  conn->request_info.log_message = msg;
  if (call_user(conn, WEB_LOG_LINE) == nullptr && conn->ctx != nullptr && conn->ctx->config[ERROR_LOG_FILE] != nullptr) {
    FILE* fp = std::fopen(conn->ctx->config[ERROR_LOG_FILE], "a");
    if (fp != nullptr) {
      // Every piece that came from a client is escaped so a line stays one line.
      std::fprintf(fp, "[%010lu] [error] [client %s] ", static_cast<unsigned long>(std::time(nullptr)),
                   dotted(conn->request_info.remote_ip).c_str());
      if (conn->request_info.request_method != nullptr)
        std::fprintf(fp, "%s %s: ", escape_log_text(conn->request_info.request_method).c_str(),
                     conn->request_info.uri != nullptr ? escape_log_text(conn->request_info.uri).c_str() : "");
      std::fprintf(fp, "%s\n", escape_log_text(msg).c_str());
      std::fclose(fp);
    }
  }
  conn->request_info.log_message = nullptr;
}

namespace {

int64_t send_all(WebConnection* conn, const char* p, int64_t len) {
  int64_t sent = 0;
  while (sent < len) {
    const int chunk = static_cast<int>(len - sent > (1 << 30) ? (1 << 30) : len - sent);
    int n;
    if (conn->ssl != nullptr) {
      n = SSL_write(conn->ssl, p + sent, chunk);
    } else {
      do n = static_cast<int>(::send(conn->client.sock, p + sent, static_cast<size_t>(chunk), MSG_NOSIGNAL));
      while (n < 0 && errno == EINTR);
    }
    if (n <= 0) break;
    sent += n;
  }
  return sent;
}

}  // namespace

int64_t conn_push(WebConnection* conn, const void* data, int64_t len) {
  const char* bytes = static_cast<const char*>(data);
  if (conn->pending.empty()) return len > 0 ? send_all(conn, bytes, len) : 0;
  // A small body rides in the same segment as its head.
  const int64_t head = static_cast<int64_t>(conn->pending.size());
  if (len > 0 && len <= 16384) {
    conn->pending.append(bytes, static_cast<size_t>(len));
    len = 0;
  }
  const int64_t total = static_cast<int64_t>(conn->pending.size());
  const int64_t sent = send_all(conn, conn->pending.data(), total);
  conn->pending.clear();
  if (sent != total) return sent > head ? sent - head : 0;
  if (len == 0) return total - head;
  return send_all(conn, bytes, len);
}

int conn_pull(WebConnection* conn, void* buf, int len) {
  if (conn->ssl != nullptr) return SSL_read(conn->ssl, buf, len);
  int n;
  do n = static_cast<int>(::recv(conn->client.sock, buf, static_cast<size_t>(len), 0));
  while (n < 0 && errno == EINTR);
  return n;
}

int conn_printf(WebConnection* conn, const char* fmt, ...) {
  char text[512];
  va_list ap;
  va_start(ap, fmt);
  const int len = std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  if (len < 0) {
    write_error_log(conn, "vsnprintf error");
    return 0;
  }
  int send_len = len;
  if (len >= static_cast<int>(sizeof text)) {
    write_error_log(conn, "truncating vsnprintf buffer: [%.*s]", 200, text);
    send_len = static_cast<int>(sizeof text) - 1;
  }
  conn->pending.append(text, static_cast<size_t>(send_len));
  return send_len;
}

void close_socket_gracefully(int sock) {
  ::shutdown(sock, SHUT_WR);
  ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) | O_NONBLOCK);
  char drain[512];
  while (::recv(sock, drain, sizeof drain, 0) > 0) {
  }
  ::close(sock);
}

int check_acl(WebServerContext* ctx, uint32_t remote_ip) {
  const char* list = ctx->config[ACCESS_CONTROL_LIST];
  if (list == nullptr) return 1;
  int allowed = '-';
  const char* p = list;
  while (*p != '\0') {
    const char* comma = std::strchr(p, ',');
    char flag = 0;
    int a, b, c, d, mask = 32, n = 0;
    if (std::sscanf(p, "%c%d.%d.%d.%d%n", &flag, &a, &b, &c, &d, &n) != 5) {
      ctx_error(ctx, "%s: subnet must be [+|-]x.x.x.x[/x]", "check_acl");
      return -1;
    }
    if (flag != '+' && flag != '-') {
      ctx_error(ctx, "%s: flag must be + or -: [%s]", "check_acl", p);
      return -1;
    }
    if (a < 0 || a > 255 || b < 0 || b > 255 || c < 0 || c > 255 || d < 0 || d > 255) {
      ctx_error(ctx, "%s: bad ip address: [%s]", "check_acl", p);
      return -1;
    }
    if (p[n] == '/') {
      int m = 0;
      if (std::sscanf(p + n + 1, "%d", &m) == 1) mask = m;
    }
    if (mask < 0 || mask > 32) {
      ctx_error(ctx, "%s: bad subnet mask: %d [%s]", "check_acl", mask, p);
      return -1;
    }
    const uint32_t subnet = (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(b) << 16) |
                            (static_cast<uint32_t>(c) << 8) | static_cast<uint32_t>(d);
    const uint32_t bits = mask == 0 ? 0u : 0xffffffffu << (32 - mask);
    if (subnet == (remote_ip & bits)) allowed = flag;
    if (comma == nullptr) break;
    p = comma + 1;
  }
  return allowed == '+' ? 1 : 0;
}

}  // namespace tessaly_web

WebServerContext* web_start(WebCallback callback, void* user_data, const char** options) {
  (void)callback;
  (void)user_data;
  ::signal(SIGPIPE, SIG_IGN);
  WebServerContext* ctx = new (std::nothrow) WebServerContext;
  if (ctx == nullptr) return nullptr;
  ctx->user_callback = HtmlCallback;
  ctx->user_data = nullptr;
  ctx->receive_timeout_ms = g_receive_timeout_ms.load();
  ctx->cgi_timeout_ms = g_cgi_timeout_ms.load();

  for (int i = 0; options != nullptr && options[i] != nullptr; i += 2) {
    const char* name = options[i];
    const char* value = options[i + 1];
    const int idx = find_option(name);
    if (idx < 0) {
      ctx_error(ctx, "Invalid option: %s", name);
      free_context(ctx);
      return nullptr;
    }
    if (value == nullptr) {
      ctx_error(ctx, "%s: option value cannot be NULL", name);
      free_context(ctx);
      return nullptr;
    }
    std::free(ctx->config[idx]);
    ctx->config[idx] = strdup(value);
    web_trace("web_start", 4444, "[%s] -> [%s]", name, value);
  }
  for (int i = 0; i < NUM_OPTIONS; ++i) {
    if (ctx->config[i] == nullptr && kOptions[i].default_value != nullptr) {
      ctx->config[i] = strdup(kOptions[i].default_value);
      web_trace("web_start", 4454, "Setting default: [%s] -> [%s]", kOptions[i].long_name, kOptions[i].default_value);
    }
  }
  if (ctx->config[GLOBAL_PASSWORDS_FILE] != nullptr && ::access(ctx->config[GLOBAL_PASSWORDS_FILE], F_OK) != 0) {
    free_context(ctx);
    return nullptr;
  }
  if (!set_ssl_option(ctx) || !set_ports_option(ctx)) {
    free_context(ctx);
    return nullptr;
  }
  if (ctx->config[ACCESS_CONTROL_LIST] != nullptr && check_acl(ctx, 0) == -1) {
    close_all_listening_sockets(ctx);
    free_context(ctx);
    return nullptr;
  }
  ctx->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (::getrandom(ctx->nonce_key, sizeof ctx->nonce_key, 0) != static_cast<ssize_t>(sizeof ctx->nonce_key) ||
      ctx->wake_fd < 0) {
    close_all_listening_sockets(ctx);
    free_context(ctx);
    return nullptr;
  }

  // Pages may include the program's trace log (opened here with the C library, so by its UTF-8 name).
  ctx->trace_log_path = plat::Cp1252ToUtf8(SkyvaneLib::UITraceFunc::GetTracePath().GetData());

  ctx->master = std::thread(master_thread, ctx);
  const long count = std::strtol(ctx->config[NUM_THREADS], nullptr, 10);
  for (long i = 0; i < count; ++i) {
    try {
      {
        std::lock_guard lock(ctx->mutex);
        ctx->num_threads++;
      }
      ctx->workers.emplace_back(worker_thread, ctx);
    } catch (const std::system_error& e) {
      std::lock_guard lock(ctx->mutex);
      ctx->num_threads--;
      ctx_error(ctx, "Cannot start worker thread: %d", e.code().value());
    }
  }
  LoadDefaultKeyWords(ctx->trace_log_path);
  return ctx;
}

void web_shutdown(WebServerContext* ctx) {
  if (ctx == nullptr) return;
  ctx->stop_flag.store(1);
  const uint64_t one = 1;
  (void)!::write(ctx->wake_fd, &one, sizeof one);
  {
    // The accept thread may wait for a free queue slot and every worker for its client: wake them all.
    std::lock_guard lock(ctx->mutex);
    for (int sock : ctx->busy_sockets) ::shutdown(sock, SHUT_RDWR);
    ctx->sq_taken.notify_all();
    ctx->sq_queued.notify_all();
  }
  // The accept thread frees the listeners and waits for the workers; threads are joined, never killed.
  if (ctx->master.joinable()) ctx->master.join();
  for (std::thread& t : ctx->workers)
    if (t.joinable()) t.join();
  free_context(ctx);
}

const char* web_get_option(const WebServerContext* ctx, const char* name) {
  const int idx = find_option(name);
  return ctx == nullptr || idx < 0 ? nullptr : ctx->config[idx];
}

int web_listening_port(const WebServerContext* ctx, int index) {
  if (ctx == nullptr) return -1;
  const SocketRecord* sp = ctx->listening_sockets;
  for (int i = 0; sp != nullptr && i < index; ++i) sp = sp->next;
  return sp == nullptr ? -1 : ntohs(sp->lsa.sin_port);
}
