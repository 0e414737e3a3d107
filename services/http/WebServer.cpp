/*
 * Starts and stops the embedded HTTP server. web_start builds a context in this order: timeouts
 * from the seams, options with their defaults, the global passwords check, TLS, listening sockets,
 * an access-list syntax check, two eventfds, the epoll set and a random nonce key. Only after all
 * of that does it start the reader thread and the workers. Any failure before the threads start
 * returns null, and the unique_ptr frees whatever was already built. web_shutdown raises the stop
 * flag, wakes every kind of wait and joins all threads before the context is deleted.
 */
#include "services/http/WebServerInternal.h"
#include "services/http/WebTrace.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <openssl/err.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "foundation/TraceFunc.h"
#include "plat/codepage.h"

namespace {

// One row per option: the short and long names that find_option accepts, and the value set_options
// fills in when the caller gives none. A null default leaves the option unset, so ctx->option
// returns null for it.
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

// Seams set before web_start; each server keeps the values it started with.
std::atomic<int> g_head_ms{WebTimeouts{}.head_ms};
std::atomic<int> g_idle_ms{WebTimeouts{}.idle_ms};
std::atomic<int> g_send_ms{WebTimeouts{}.send_ms};
std::atomic<int> g_cgi_ms{WebTimeouts{}.cgi_ms};

const int kListenBacklog = 1024;  // a burst of connections waits here only until the reader takes it
// Floor of client_cap, and its result when getrlimit fails.
const int kFewestClients = 16;

// A quarter of the descriptors the process may open: a client may hold a file besides its socket while its
// reply goes out, and the rest of the program (the RTSP server, the display, the media) needs the other half.
int client_cap() {
  // Worked numbers: a soft limit of 1024 gives 256 clients, and a limit of 40 gives 10, raised to
  // 16. An unlimited soft limit is clamped to 1<<20, giving 262144, so the int cast cannot
  // overflow.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return kFewestClients;
  const rlim_t limit = std::min<rlim_t>(files.rlim_cur, 1u << 20);
  return std::max(kFewestClients, static_cast<int>(limit / 4));
}

// Short names are searched across all rows before any long name. The index returned is the
// WebOption value, because kOptions is ordered by that enum; -1 means the name is unknown.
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
  // Longer messages are cut to 511 characters.
  std::vsnprintf(msg, sizeof msg, fmt, ap);
  va_end(ap);
  write_error_log(&fake, "%s", msg);
  // Without an error log file the trace is the only place that says why the server did not start.
  web_trace("web_start", 4460, "%s", msg);
}

// Takes only the oldest error on OpenSSL's queue, or "" when the queue is empty. The text is
// copied out at once, because ERR_error_string with a null buffer writes to a shared static one.
std::string ssl_error_text() {
  unsigned long err = ERR_get_error();
  return err == 0 ? std::string() : std::string(ERR_error_string(err, nullptr));
}

bool set_ports_option(WebServerContext* ctx) {
  const char* p = ctx->option(LISTENING_PORTS);
  // On any failure every listening socket opened so far goes with the vector.
  auto fail = [ctx] {
    ctx->listening.clear();
    return false;
  };
  while (p != nullptr && *p != '\0') {
    const char* comma = std::strchr(p, ',');
    const int len = comma != nullptr ? static_cast<int>(comma - p) : static_cast<int>(std::strlen(p));
    SocketRecord rec;
    rec.lsa.sin_family = AF_INET;
    rec.lsa_len = sizeof rec.lsa;
    unsigned a, b, c, d;
    int port = 0, n = 0;
    bool ok = false;
    // A bare port like "8080" matches only one %u here, so this returns 1 and the plain-port form
    // below is tried.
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
    // A suffix must end its entry: "8080sp" fails because n + 1 is not len.
    if (!ok || n > len || (after != 's' && after != 'p' && after != ',' && after != '\0') ||
        ((after == 's' || after == 'p') && n + 1 != len)) {
      ctx_error(ctx, "%s: %.*s: invalid port spec. Expecting list of: %s", "set_ports_option", len, p,
                "[IP_ADDRESS:]PORT[s|p]");
      return fail();
    }
    rec.lsa.sin_port = htons(static_cast<uint16_t>(port));
    rec.is_ssl = after == 's';
    rec.is_proxy = after == 'p';
    // web_start runs set_ssl_option first, so an empty ssl_ctx means no certificate was configured
    // or loading it failed.
    if (rec.is_ssl && !ctx->ssl_ctx) {
      ctx_error(ctx, "Cannot add SSL socket, is -ssl_cert option set?");
      return fail();
    }
    // Non-blocking, so the reader's accept on this socket never waits.
    UniqueFd sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    int on = 1;
    if (!sock.valid() || ::setsockopt(sock.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(sock.get(), reinterpret_cast<sockaddr*>(&rec.lsa), rec.lsa_len) != 0 ||
        ::listen(sock.get(), kListenBacklog) != 0) {
      ctx_error(ctx, "%s: cannot bind to %.*s: %s", "set_ports_option", len, p, std::strerror(errno));
      return fail();
    }
    // Port 0 asks for an ephemeral port; keep the one the system chose.
    ::getsockname(sock.get(), reinterpret_cast<sockaddr*>(&rec.lsa), &rec.lsa_len);
    // The record, and the list's room for it.
    std::unique_ptr<ListeningSocket> listener(new (std::nothrow) ListeningSocket);
    bool kept = listener != nullptr;
    try {
      if (kept) ctx->listening.reserve(ctx->listening.size() + 1);
    } catch (const std::bad_alloc&) {
      kept = false;
    }
    if (!kept) {
      ctx_error(ctx, "%s: %s", "set_ports_option", std::strerror(ENOMEM));
      return fail();
    }
    // rec.sock only copies the descriptor number; listener->fd owns it.
    rec.sock = sock.get();
    listener->rec = rec;
    listener->fd = std::move(sock);
    ctx->listening.push_back(std::move(listener));
    // A trailing comma ends the loop at the empty remainder.
    p = comma != nullptr ? comma + 1 : nullptr;
  }
  return true;
}

bool set_ssl_option(WebServerContext* ctx) {
  const char* pem = ctx->option(SSL_CERTIFICATE);
  // No certificate means no TLS at all; this is still a successful start.
  if (pem == nullptr) return true;
  OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
  SslCtxPtr sctx(SSL_CTX_new(TLS_server_method()));
  if (!sctx) {
    ctx_error(ctx, "SSL_CTX_new error: %s", ssl_error_text().c_str());
    // Start continues without TLS here; any 's' port then fails in set_ports_option.
    return true;
  }
  // Older protocol versions are refused. Sockets never block: a write may stop part-way and be taken up again
  // from another buffer holding the same bytes.
  SSL_CTX_set_min_proto_version(sctx.get(), TLS1_2_VERSION);
  SSL_CTX_set_mode(sctx.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  WebRequestInfo zeroed{};
  zeroed.user_data = ctx->user_data;
  // The callback receives the SSL_CTX in place of a connection, before any certificate is loaded,
  // so it may adjust the context. Its result is ignored.
  ctx->user_callback(WEB_SSL_SETUP, reinterpret_cast<WebConnection*>(sctx.get()), &zeroed);
  const char* chain = ctx->option(SSL_CHAIN_FILE);
  const char* failed = nullptr;
  // One PEM file must hold both the certificate and the private key; the chain file is optional.
  if (SSL_CTX_use_certificate_file(sctx.get(), pem, SSL_FILETYPE_PEM) != 1) failed = pem;
  else if (SSL_CTX_use_PrivateKey_file(sctx.get(), pem, SSL_FILETYPE_PEM) != 1) failed = pem;
  else if (chain != nullptr && SSL_CTX_use_certificate_chain_file(sctx.get(), chain) != 1) failed = chain;
  if (failed != nullptr) {
    ctx_error(ctx, "%s: cannot open %s: %s", "set_ssl_option", failed, ssl_error_text().c_str());
    return false;
  }
  // ssl_ctx is set only after every load succeeded.
  ctx->ssl_ctx = std::move(sctx);
  // Proxied "CONNECT" peers are checked against the system's trust store.
  SslCtxPtr cctx(SSL_CTX_new(TLS_client_method()));
  // The client context is optional: if it cannot be created, client_ssl_ctx stays empty and start
  // is not failed.
  if (cctx) {
    SSL_CTX_set_min_proto_version(cctx.get(), TLS1_2_VERSION);
    SSL_CTX_set_mode(cctx.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_set_verify(cctx.get(), SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(cctx.get());
    ctx->client_ssl_ctx = std::move(cctx);
  }
  return true;
}

// Reads the options in order, then the defaults. False (after its error line) for an unknown name or a null value.
bool set_options(WebServerContext* ctx, const char** options) {
  // With an odd number of entries, options[i + 1] is the terminating null, so the last name is
  // reported as having a NULL value. A repeated name keeps its last value.
  for (int i = 0; options != nullptr && options[i] != nullptr; i += 2) {
    const char* name = options[i];
    const char* value = options[i + 1];
    const int idx = find_option(name);
    if (idx < 0) {
      ctx_error(ctx, "Invalid option: %s", name);
      return false;
    }
    if (value == nullptr) {
      ctx_error(ctx, "%s: option value cannot be NULL", name);
      return false;
    }
    ctx->config[idx] = value;
    web_trace("web_start", 4444, "[%s] -> [%s]", name, value);
  }
  for (int i = 0; i < NUM_OPTIONS; ++i) {
    if (!ctx->config[i] && kOptions[i].default_value != nullptr) {
      ctx->config[i] = kOptions[i].default_value;
      web_trace("web_start", 4454, "Setting default: [%s] -> [%s]", kOptions[i].long_name, kOptions[i].default_value);
    }
  }
  // MAX_REQUEST_SIZE always has its default of "16384", so this is never null. Text that is not a
  // number, zero, a negative value or one too large gives 0.
  const long size = std::strtol(ctx->option(MAX_REQUEST_SIZE), nullptr, 10);
  ctx->max_request = size > 0 && size < INT_MAX ? static_cast<int>(size) : 0;
  return true;
}

// The reader starts first. Each worker is counted under the mutex before its thread exists, and
// the count is taken back if creating the thread throws. A NUM_THREADS that is not a number starts
// no workers.
void start_threads(WebServerContext* ctx) {
  ctx->master = std::thread(master_thread, ctx);
  const long count = std::strtol(ctx->option(NUM_THREADS), nullptr, 10);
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
}

}  // namespace

// Values of zero or less become 1 ms. Only servers started afterwards see the change.
void web_set_receive_timeout(int milliseconds) { g_head_ms.store(milliseconds > 0 ? milliseconds : 1); }
void web_set_idle_timeout(int milliseconds) { g_idle_ms.store(milliseconds > 0 ? milliseconds : 1); }
void web_set_send_timeout(int milliseconds) { g_send_ms.store(milliseconds > 0 ? milliseconds : 1); }
void web_set_cgi_timeout(int milliseconds) { g_cgi_ms.store(milliseconds > 0 ? milliseconds : 1); }

namespace tessaly_web {

int check_acl(WebServerContext* ctx, uint32_t remote_ip) {
  const char* list = ctx->option(ACCESS_CONTROL_LIST);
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
      // A '/' with no number after it keeps the mask at 32.
      if (std::sscanf(p + n + 1, "%d", &m) == 1) mask = m;
    }
    if (mask < 0 || mask > 32) {
      ctx_error(ctx, "%s: bad subnet mask: %d [%s]", "check_acl", mask, p);
      return -1;
    }
    const uint32_t subnet = (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(b) << 16) |
                            (static_cast<uint32_t>(c) << 8) | static_cast<uint32_t>(d);
    // A mask of 0 is handled apart, because shifting a 32-bit value by 32 is undefined.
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
  auto ctx = std::make_unique<WebServerContext>();
  ctx->user_callback = HtmlCallback;
  ctx->user_data = nullptr;
  // The seams are read once here; later changes do not affect this server.
  ctx->timeouts = WebTimeouts{g_head_ms.load(), g_idle_ms.load(), g_send_ms.load(), g_cgi_ms.load()};
  if (!set_options(ctx.get(), options)) return nullptr;
  ctx->max_clients = client_cap();
  const char* global = ctx->option(GLOBAL_PASSWORDS_FILE);
  // A missing global passwords file refuses start without writing any error line.
  if (global != nullptr && ::access(global, F_OK) != 0) return nullptr;
  if (!set_ssl_option(ctx.get()) || !set_ports_option(ctx.get())) return nullptr;
  // Only the list's syntax is checked here; the allow or refuse result for address 0 is ignored.
  if (ctx->option(ACCESS_CONTROL_LIST) != nullptr && check_acl(ctx.get(), 0) == -1) return nullptr;
  ctx->wake_fd.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  ctx->stop_fd.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  ctx->epoll_fd.reset(::epoll_create1(EPOLL_CLOEXEC));
  // Start fails if getrandom returns fewer than 32 bytes.
  if (!ctx->wake_fd.valid() || !ctx->stop_fd.valid() || !ctx->epoll_fd.valid() ||
      ::getrandom(ctx->nonce_key, sizeof ctx->nonce_key, 0) != static_cast<ssize_t>(sizeof ctx->nonce_key))
    return nullptr;

  // Pages may include the program's trace log (opened here with the C library, so by its UTF-8 name).
  ctx->trace_log_path = plat::Cp1252ToUtf8(SkyvaneLib::UITraceFunc::GetTracePath().GetData());

  start_threads(ctx.get());
  LoadDefaultKeyWords(ctx->trace_log_path);
  return ctx.release();
}

// owned deletes the context only when this function returns, which is after every thread has been
// joined.
void web_shutdown(WebServerContext* ctx) {
  if (ctx == nullptr) return;
  std::unique_ptr<WebServerContext> owned(ctx);
  // The flag is set before the wakeups, so a woken thread already sees it.
  ctx->stop_flag.store(1);
  // Every thread may wait for a client, for the reader's events or for work: wake them all.
  const uint64_t one = 1;
  (void)!::write(ctx->stop_fd.get(), &one, sizeof one);
  (void)!::write(ctx->wake_fd.get(), &one, sizeof one);
  {
    // Notifying under the mutex means a worker between checking the queue and waiting cannot miss
    // the stop.
    std::lock_guard lock(ctx->mutex);
    ctx->sq_queued.notify_all();
  }
  // The reader closes the listeners and its clients and waits for the workers; threads are joined, never killed.
  if (ctx->master.joinable()) ctx->master.join();
  for (std::thread& t : ctx->workers)
    if (t.joinable()) t.join();
}

// Short names are accepted too. An option with no value and no default gives null.
const char* web_get_option(const WebServerContext* ctx, const char* name) {
  const int idx = find_option(name);
  return ctx == nullptr || idx < 0 ? nullptr : ctx->option(static_cast<WebOption>(idx));
}

// With "8080,8443s", index 0 gives 8443 and index 1 gives 8080.
int web_listening_port(const WebServerContext* ctx, int index) {
  if (ctx == nullptr || index < 0 || index >= static_cast<int>(ctx->listening.size())) return -1;
  // The most recently opened first.
  return ntohs(ctx->listening[ctx->listening.size() - 1 - static_cast<size_t>(index)]->rec.lsa.sin_port);
}
