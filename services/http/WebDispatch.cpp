#include "services/http/WebServerInternal.h"
#include "services/http/WebTrace.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tessaly_web {

namespace {

const int kPiece = 512;  // request bodies are copied in pieces of this size

bool client_wants_keep_alive(const WebConnection* conn) {
  const char* header = get_header(&conn->request_info, "Connection");
  if (header != nullptr) return strcasecmp(header, "keep-alive") == 0;
  return conn->request_info.http_version != nullptr && std::strcmp(conn->request_info.http_version, "1.1") == 0;
}

// "%XX" becomes its byte; "+" stays. Returns false for a decoded NUL or control byte.
bool url_decode_in_place(char* s) {
  char* out = s;
  bool clean = true;
  for (char* p = s; *p != '\0'; ++p) {
    char c = *p;
    if (c == '%' && std::isxdigit(static_cast<unsigned char>(p[1])) && std::isxdigit(static_cast<unsigned char>(p[2]))) {
      const char hex[3] = {p[1], p[2], 0};
      c = static_cast<char>(std::strtol(hex, nullptr, 16));
      p += 2;
    }
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) clean = false;
    *out++ = c;
  }
  *out = '\0';
  return clean;
}

std::string convert_uri_to_file_name(WebConnection* conn, const char* uri, std::string* root_out) {
  const char* rest = uri;
  const std::string root = document_root_for(conn, uri, &rest);
  std::string path = root + rest;
  std::string collapsed;
  for (size_t i = 0; i < path.size(); ++i) {
    if (i > 0 && path[i] == '/' && collapsed.back() == '/') continue;
    collapsed += path[i];
  }
  web_trace("convert_uri_to_file_name", 1837, "[%s] -> [%s], [%.*s]", uri, collapsed.c_str(),
            static_cast<int>(root.size()), root.c_str());
  *root_out = root;
  return collapsed;
}

// The access-log line, cut around its byte count so that a reply the reader finishes can fill it in.
void access_log_parts(WebConnection* conn, std::string* head, std::string* tail) {
  const WebRequestInfo* ri = &conn->request_info;
  auto text = [](const char* s) { return s != nullptr ? escape_log_text(s) : std::string("-"); };
  const time_t birth = static_cast<time_t>(conn->birth_time);
  std::tm tm{};
  localtime_r(&birth, &tm);
  char date[64];
  std::strftime(date, sizeof date, "%d/%b/%Y:%H:%M:%S %z", &tm);
  *head = dotted(ri->remote_ip) + " - " + text(ri->remote_user) + " [" + date + "] \"" + text(ri->request_method) +
          " " + text(ri->uri) + " HTTP/" + text(ri->http_version) + "\" " + std::to_string(ri->status_code) + " ";
  tail->clear();
  for (const char* name : {"Referer", "User-Agent"}) {
    const char* value = get_header(ri, name);
    *tail += value != nullptr ? " \"" + escape_log_text(value) + "\"" : std::string(" -");
  }
  *tail += '\n';
}

void append_access_log(const char* file, const std::string& line) {
  if (file == nullptr) return;
  if (FilePtr fp = open_file(file, "a")) std::fputs(line.c_str(), fp.get());
}

void write_access_log(WebConnection* conn) {
  const char* file = conn->ctx->option(ACCESS_LOG_FILE);
  if (file == nullptr) return;
  std::string head, tail;
  access_log_parts(conn, &head, &tail);
  if (conn->parked) {
    ParkedReply& reply = conn->owner->reply;
    reply.log = true;
    reply.log_head = std::move(head);
    reply.log_tail = std::move(tail);
    return;
  }
  append_access_log(file, head + std::to_string(conn->num_bytes_sent) + tail);
}

// This request's own copy of the Host-derived values. The address is always the connection's own: the client's
// name is never looked up, since a resolver that does not answer would hold the worker for its whole time-out.
void set_host_values(WebConnection* conn) {
  KeyWordRequest& hv = conn->host_values;
  const std::string ip = dotted(ntohl(conn->client.lsa.sin_addr.s_addr));
  std::string name;
  int port = 0;
  if (!ParseHostHeader(get_header(&conn->request_info, "Host"), &name, &port) || name.empty()) {
    name = ip;
    port = ntohs(conn->client.lsa.sin_port);
  }
  hv.server_ip = ip;
  hv.server_port = std::to_string(port);
  hv.server_host = HtmlEscape(name.data(), name.size());
  hv.loopback_client = (conn->request_info.remote_ip >> 24) == 127;
  web_trace("process_new_connection", 4151, "Host:%s  IP:%s Port:%d", escape_log_text(name.c_str()).c_str(), ip.c_str(),
            port);
}

void reset_request(WebConnection* conn) {
  WebRequestInfo* ri = &conn->request_info;
  conn->remote_user.clear();
  ri->remote_user = nullptr;
  ri->request_method = ri->uri = ri->http_version = ri->query_string = nullptr;
  ri->num_headers = 0;
  ri->status_code = -1;
  conn->num_bytes_sent = 0;
  conn->consumed_content = 0;
  conn->content_len = -1;
  conn->request_len = 0;
  conn->must_close = false;
  conn->keep_alive = -1;
  conn->head_only = false;
  conn->send_mode = WebSendMode::PARK;
  conn->raw_uri.clear();
  conn->accepted_digest.clear();
}

// Reads more of a head into the buffer, waiting for the client (only a proxied connection does this: every
// other head is read whole by the reader).
int read_request(WebConnection* conn) {
  std::vector<char>& buf = conn->owner->buf;
  if (buf.size() < static_cast<size_t>(conn->buf_size) + 1) buf.resize(static_cast<size_t>(conn->buf_size) + 1);
  conn->buf = buf.data();
  int request_len = 0;
  web_trace("get_request_len", 1891, "buf: %p, len: %d", static_cast<void*>(conn->buf), conn->data_len);
  while (conn->data_len < conn->buf_size && request_len == 0) {
    const int n = conn_pull(conn, conn->buf + conn->data_len, conn->buf_size - conn->data_len);
    if (n <= 0) break;
    conn->data_len += n;
    web_trace("get_request_len", 1891, "buf: %p, len: %d", static_cast<void*>(conn->buf), conn->data_len);
    request_len = get_request_len(conn->buf, conn->data_len);
  }
  return request_len;
}

// Drops the request just served and its body from the buffer, keeping whatever the client sent after them.
void drop_request(WebConnection* conn) {
  int64_t drop = conn->request_len;
  if (conn->content_len > 0) {
    const int64_t buffered = std::min<int64_t>(conn->data_len - conn->request_len, conn->content_len);
    const bool read_whole = conn->consumed_content == conn->content_len;
    const bool unread_but_here = conn->consumed_content == 0 && buffered == conn->content_len;
    // A body partly on the wire would be taken for the next request.
    if (!read_whole && !unread_but_here) conn->must_close = true;
    drop += buffered;
  }
  const int64_t left = conn->data_len - drop;
  if (left > 0) std::memmove(conn->buf, conn->buf + drop, static_cast<size_t>(left));
  conn->data_len = static_cast<int>(left > 0 ? left : 0);
  conn->request_len = 0;
}

void dispatch_request(WebConnection* conn);

// One whole head in the buffer: parse it, check its framing and serve it.
void serve_request(WebConnection* conn, int request_len) {
  WebRequestInfo* ri = &conn->request_info;
  conn->request_len = request_len;
  conn->buf[request_len - 1] = '\0';
  int header_lines = 0;
  if (!web_parse_request(conn->buf, ri, &header_lines) ||
      (!conn->client.is_proxy && ri->uri[0] != '/' && std::strcmp(ri->uri, "*") != 0)) {
    ri->request_method = ri->uri = ri->http_version = nullptr;
    ri->num_headers = 0;
    conn->must_close = true;
    send_http_error(conn, 400, "Bad Request", "Cannot parse HTTP request: [%.*s]", conn->data_len, conn->buf);
    return;
  }
  conn->head_only = std::strcmp(ri->request_method, "HEAD") == 0;
  if (std::strcmp(ri->http_version, "1.0") != 0 && std::strcmp(ri->http_version, "1.1") != 0) {
    conn->must_close = true;
    send_http_error(conn, 505, "HTTP version not supported", "%s", "");
    write_access_log(conn);
    return;
  }
  const WebFraming framing = check_framing(ri, header_lines);
  if (framing.status != 0) {
    conn->must_close = true;
    if (framing.status == 400)
      send_http_error(conn, 400, framing.reason, "Cannot parse HTTP request: [%s]", framing.detail);
    else
      send_http_error(conn, framing.status, framing.reason, "%s", framing.detail);
    write_access_log(conn);
    return;
  }
  conn->raw_uri = ri->uri;
  set_host_values(conn);
  conn->content_len = framing.content_length;
  conn->birth_time = web_now();
  if (conn->client.is_proxy) handle_proxy_request(conn);
  else dispatch_request(conn);
  write_access_log(conn);
}

// A directory URI without its final "/" is sent there; one with it gets its index file or its listing.
// Returns false when a reply was sent.
bool resolve_directory(WebConnection* conn, const std::string& root, std::string* path, FileStat* st) {
  WebRequestInfo* ri = &conn->request_info;
  WebServerContext* ctx = conn->ctx;
  const size_t ulen = std::strlen(ri->uri);
  if (ulen == 0 || ri->uri[ulen - 1] != '/') {
    ri->status_code = 301;
    conn_printf(conn, "HTTP/1.1 301 Moved Permanently\r\nLocation: %s/\r\nContent-Length: 0\r\n\r\n", ri->uri);
    conn_push(conn, "", 0);
    return false;
  }
  const char* p = ctx->option(INDEX_FILES);
  while (p != nullptr && *p != '\0') {
    const char* comma = std::strchr(p, ',');
    const std::string name = comma != nullptr ? std::string(p, comma) : std::string(p);
    const std::string candidate = *path + "/" + name;
    FileStat cst;
    if (candidate.size() < PATH_MAX && web_stat(candidate, &cst)) {
      if (!path_inside(root, candidate)) {
        send_http_error(conn, 403, "Forbidden", "Access Forbidden");
        return false;
      }
      *path = candidate;
      *st = cst;
      return true;
    }
    p = comma != nullptr ? comma + 1 : nullptr;
  }
  const char* listing = ctx->option(ENABLE_DIRECTORY_LISTING);
  if (listing != nullptr && strcasecmp(listing, "yes") == 0) list_directory(conn, *path);
  else send_http_error(conn, 403, "Directory Listing Denied", "Directory listing denied");
  return false;
}

// PUT and DELETE: the passwords file for them must authorise the request; a name that would then run as a
// program or as a page with commands is never written.
void modify_file(WebConnection* conn, const std::string& path) {
  WebServerContext* ctx = conn->ctx;
  if (!is_authorized_for_put(conn)) {
    send_authorization_request(conn);
    return;
  }
  if (std::strcmp(conn->request_info.request_method, "DELETE") == 0) {
    delete_file(conn, path);
    return;
  }
  const std::string native = native_path(path);
  if (match_extension(native.c_str(), ctx->option(CGI_EXTENSIONS)) ||
      match_extension(native.c_str(), ctx->option(SSI_EXTENSIONS))) {
    send_http_error(conn, 403, "Forbidden", "Access Forbidden");
    return;
  }
  store_file(conn, path);
}

// The file found for the request, by the kind its file system name says.
void serve_path(WebConnection* conn, const std::string& path, const FileStat& st) {
  WebRequestInfo* ri = &conn->request_info;
  WebServerContext* ctx = conn->ctx;
  const std::string native = native_path(path);
  if (match_extension(native.c_str(), ctx->option(CGI_EXTENSIONS))) {
    // A program runs only when it was made executable, never from a file merely dropped in the folder.
    if (::access(native.c_str(), X_OK) != 0)
      send_http_error(conn, 403, "Forbidden", "Access Forbidden");
    else if (std::strcmp(ri->request_method, "GET") == 0 || std::strcmp(ri->request_method, "POST") == 0)
      run_cgi_program(conn, native.c_str());
    else
      send_http_error(conn, 501, "Not Implemented", "Method %s is not implemented", ri->request_method);
    return;
  }
  if (match_extension(native.c_str(), ctx->option(SSI_EXTENSIONS))) {
    send_ssi_page(conn, native.c_str());
    return;
  }
  if (const char* ims = get_header(ri, "If-Modified-Since")) {
    const int64_t since = parse_date_string(ims);
    if (since >= 0 && since >= st.mtime) {
      send_http_error(conn, 304, "Not Modified", "%s", "");
      return;
    }
  }
  serve_file(conn, path, st);
}

void dispatch_request(WebConnection* conn) {
  WebRequestInfo* ri = &conn->request_info;
  WebServerContext* ctx = conn->ctx;
  if (char* q = std::strchr(ri->uri, '?')) {
    *q = '\0';
    ri->query_string = q + 1;
  }
  if (!url_decode_in_place(ri->uri)) {
    send_http_error(conn, 400, "Bad Request", "Cannot parse HTTP request: [%s]", "control character in URI");
    return;
  }
  // Every check below sees the URI in its one normal form.
  normalize_uri(ri->uri);
  std::string root;
  std::string path = convert_uri_to_file_name(conn, ri->uri, &root);
  call_user(conn, WEB_REQUEST_BEGIN);

  // Nothing outside the root is reached, whatever links lie inside it.
  if (ctx->option(DOCUMENT_ROOT) != nullptr && !path_inside(root, path)) {
    send_http_error(conn, 403, "Forbidden", "Access Forbidden");
    return;
  }
  FileStat st;
  const bool exists = web_stat(path, &st);
  if (!check_authorization(conn, path, exists ? &st : nullptr)) {
    send_authorization_request(conn);
    return;
  }
  if (path.find(".htpasswd") != std::string::npos) {
    send_http_error(conn, 403, "Forbidden", "Access Forbidden");
    return;
  }
  if (ctx->option(DOCUMENT_ROOT) == nullptr) {
    send_http_error(conn, 404, "Not Found", "Not Found");
    return;
  }
  if (std::strcmp(ri->request_method, "PUT") == 0 || std::strcmp(ri->request_method, "DELETE") == 0) {
    modify_file(conn, path);
    return;
  }
  const size_t ulen = std::strlen(ri->uri);
  // A file is no folder: "/name/" names nothing when name is a file.
  if (!exists || (!st.is_directory && ulen > 0 && ri->uri[ulen - 1] == '/')) {
    send_http_error(conn, 404, "Not Found", "%s", "File not found");
    return;
  }
  if (st.is_directory && !resolve_directory(conn, root, &path, &st)) return;
  serve_path(conn, path, st);
}

}  // namespace

void normalize_uri(char* uri) {
  char* out = uri;
  const char* p = uri;
  while (*p != '\0') {
    char c = *p++;
    if (c == '\\') c = '/';
    *out++ = c;
    if (c != '/') continue;
    while (true) {
      if (*p == '/' || *p == '\\') {
        ++p;
      } else if (p[0] == '.' && p[1] == '.') {
        p += 2;  // removed, not resolved
      } else if (p[0] == '.' && (p[1] == '/' || p[1] == '\\' || p[1] == '\0')) {
        ++p;
      } else {
        break;
      }
    }
  }
  *out = '\0';
}

bool should_keep_alive(WebConnection* conn) {
  if (conn->must_close) return false;
  if (conn->keep_alive < 0) {
    const char* option = conn->ctx->option(ENABLE_KEEP_ALIVE);
    conn->keep_alive = option != nullptr && std::strcmp(option, "yes") == 0 && client_wants_keep_alive(conn) ? 1 : 0;
  }
  return conn->keep_alive == 1;
}

const char* connection_word(WebConnection* conn) { return should_keep_alive(conn) ? "keep-alive" : "close"; }

std::string document_root_for(WebConnection* conn, const char* uri, const char** rest) {
  const char* roots = conn->ctx->option(DOCUMENT_ROOT);
  *rest = uri;
  if (roots == nullptr) return std::string();
  const char* comma = std::strchr(roots, ',');
  std::string root = comma != nullptr ? std::string(roots, comma) : std::string(roots);
  while (comma != nullptr) {
    const char* p = comma + 1;
    comma = std::strchr(p, ',');
    const std::string item = comma != nullptr ? std::string(p, comma) : std::string(p);
    const size_t eq = item.find('=');
    if (eq != std::string::npos && eq > 0 && std::strncmp(uri, item.c_str(), eq) == 0) {
      *rest = uri + eq;
      return item.substr(eq + 1);
    }
  }
  return root;
}

bool path_inside(const std::string& root, const std::string& path) {
  const std::string r = native_path(root);
  const std::string p = native_path(path);
  if (p.empty()) return true;  // refused later by every file call
  if (!r.empty() && r != "/" && p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/') {
    // Below the root by its text: only a ".." or a symbolic link on the way down could lead elsewhere, and
    // most requests meet neither, so the whole resolution below is rarely needed.
    bool plain = true;
    size_t start = r.size() + 1;
    for (size_t i = start; i <= p.size() && plain; ++i) {
      if (i < p.size() && p[i] != '/') continue;
      if (p.compare(start, i - start, "..") == 0) {
        plain = false;
        break;
      }
      struct stat st;
      if (::lstat(p.substr(0, i).c_str(), &st) != 0) break;  // what does not exist leads nowhere yet
      plain = !S_ISLNK(st.st_mode);
      start = i + 1;
    }
    if (plain) return true;
  }
  char real_root[PATH_MAX];
  if (::realpath(root.c_str(), real_root) == nullptr) return false;
  std::string probe = p;
  char real[PATH_MAX];
  // A path that does not exist yet (PUT) is judged by its nearest existing parent.
  while (::realpath(probe.c_str(), real) == nullptr) {
    const size_t slash = probe.rfind('/');
    if (slash == std::string::npos || slash == 0) return false;
    probe.resize(slash);
  }
  const size_t n = std::strlen(real_root);
  if (std::strcmp(real_root, "/") == 0) return true;
  return std::strncmp(real, real_root, n) == 0 && (real[n] == '\0' || real[n] == '/');
}

bool forward_request_body(WebConnection* conn, FILE* fp, int pipe_fd, WebConnection* peer) {
  if (conn->content_len < 0) {
    send_http_error(conn, 411, "Length Required", "%s", "");
    return false;
  }
  if (const char* expect = get_header(&conn->request_info, "Expect")) {
    if (strcasecmp(expect, "100-continue") != 0) {
      send_http_error(conn, 417, "Expectation Failed", "%s", "");
      return false;
    }
    conn_printf(conn, "HTTP/1.1 100 Continue\r\n\r\n");
    conn_push(conn, "", 0);
  }
  auto push = [&](const char* data, int len) -> bool {
    if (fp != nullptr) return std::fwrite(data, 1, static_cast<size_t>(len), fp) == static_cast<size_t>(len);
    if (peer != nullptr) return conn_push(peer, data, len) == len;
    // A CGI program's input: given up on at the stop or after the CGI time-out without progress.
    int done = 0;
    while (done < len) {
      const ssize_t n = ::write(pipe_fd, data + done, static_cast<size_t>(len - done));
      if (n > 0) {
        done += static_cast<int>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        bool ready = false;
        const auto deadline = WebClock::now() + std::chrono::milliseconds(conn->ctx->timeouts.cgi_ms);
        while (!ready && conn->ctx->stop_flag.load() == 0 && WebClock::now() < deadline)
          ready = wait_ready(conn->ctx, pipe_fd, POLLOUT, 200);
        if (ready) continue;
      }
      return false;
    }
    return true;
  };
  const int64_t buffered = conn->data_len - conn->request_len;
  const int64_t first = std::min<int64_t>(buffered, conn->content_len);
  bool ok = true;
  if (first > 0) {
    ok = push(conn->buf + conn->request_len, static_cast<int>(first));
    if (ok) conn->consumed_content += first;
  }
  char piece[kPiece];
  while (ok && conn->consumed_content < conn->content_len) {
    const int want = static_cast<int>(std::min<int64_t>(kPiece, conn->content_len - conn->consumed_content));
    const int n = conn_pull(conn, piece, want);
    if (n <= 0) break;
    if (!push(piece, n)) break;
    conn->consumed_content += n;
  }
  if (conn->consumed_content == conn->content_len) return true;
  send_http_error(conn, 577, "Internal Server Error", "%s", "");
  return false;
}

void send_http_error(WebConnection* conn, int status, const char* reason, const char* fmt, ...) {
  conn->request_info.status_code = status;
  if (call_user(conn, WEB_ERROR_PAGE) != nullptr) return;
  char body[512];
  int len = 0;
  if (status >= 200 && status != 204 && status != 304) {
    len = std::snprintf(body, sizeof body, "Error %d: %s", status, reason);
    write_error_log(conn, "%s", body);
    body[len++] = '\n';
    va_list ap;
    va_start(ap, fmt);
    const int more = std::vsnprintf(body + len, sizeof body - static_cast<size_t>(len), fmt, ap);
    va_end(ap);
    if (more > 0) len += more;
    if (len >= static_cast<int>(sizeof body)) len = static_cast<int>(sizeof body) - 1;
  }
  body[len] = '\0';
  web_trace("send_http_error", 1075, "[%s]", body);
  conn_printf(conn, "HTTP/1.1 %d %s\r\nContent-Type: text/plain\r\nContent-Length: %d\r\nConnection: %s\r\n\r\n",
              status, reason, len, connection_word(conn));
  conn_push(conn, body, len);
}

void write_parked_access_log(WebServerContext* ctx, const ParkedReply& reply) {
  if (reply.log) append_access_log(ctx->option(ACCESS_LOG_FILE), reply.log_head + std::to_string(reply.body_sent) + reply.log_tail);
}

// A client that keeps its connection usually sends its next request as soon as it has the reply: the worker
// waits this long for it, so that the request skips the way through the reader and back to a worker. Far below
// anything a slow client could hold a worker by.
const auto kNextHeadWait = std::chrono::microseconds(250);

// Requests served that way in a row at most, before the client goes back to the reader's turn.
const int kNextHeadsInARow = 64;

// Whether another client's head waits for a worker.
bool others_wait(WebServerContext* ctx) {
  std::lock_guard lock(ctx->mutex);
  return !ctx->ready.empty();
}

// Reads the next head of a plain kept-alive client if it comes within kNextHeadWait and no other client waits for a
// worker: its length once whole in the buffer, 0 otherwise (what came stays in the buffer for the reader).
int next_head_soon(WebConnection* conn) {
  if (conn->ssl != nullptr || conn->peer != nullptr || conn->owner == nullptr || others_wait(conn->ctx)) return 0;
  std::vector<char>& buf = conn->owner->buf;
  const int room = std::min<int>(static_cast<int>(buf.size()) - 1, conn->buf_size) - conn->data_len;
  if (room <= 0) return 0;
  pollfd p{conn->client.sock, POLLIN, 0};
  const timespec wait{0, std::chrono::duration_cast<std::chrono::nanoseconds>(kNextHeadWait).count()};
  if (::ppoll(&p, 1, &wait, nullptr) != 1 || (p.revents & POLLIN) == 0) return 0;
  const ssize_t n = ::recv(conn->client.sock, conn->buf + conn->data_len, static_cast<size_t>(room), MSG_DONTWAIT);
  if (n <= 0) return 0;
  conn->data_len += static_cast<int>(n);
  return get_request_len(conn->buf, conn->data_len);
}

WebNext process_new_connection(WebConnection* conn) {
  // A reply left to the reader decides what follows once it is out.
  auto leave = [conn](bool keep) {
    if (conn->parked) {
      conn->owner->reply.keep_alive = keep && conn->ctx->stop_flag.load() == 0;
      return WebNext::READER;
    }
    return keep ? WebNext::READER : WebNext::CLOSE;
  };
  bool served = false;
  int soon = 0;  // heads taken by next_head_soon in a row
  while (true) {
    reset_request(conn);
    int request_len = get_request_len(conn->buf, conn->data_len);
    if (request_len == 0 && served && soon < kNextHeadsInARow) {
      request_len = next_head_soon(conn);
      soon = request_len != 0 ? soon + 1 : kNextHeadsInARow;
    }
    if (request_len == 0 && conn->data_len < conn->buf_size) {
      // The rest of the next head is the reader's to wait for.
      if (conn->peer == nullptr) return served ? WebNext::READER : WebNext::CLOSE;
      request_len = read_request(conn);
    }
    if (request_len == 0 && conn->data_len >= conn->buf_size) {
      conn->must_close = true;
      send_http_error(conn, 413, "Request Too Large", "%s", "");
      return leave(false);
    }
    if (request_len < 0) {
      conn->must_close = true;
      send_http_error(conn, 400, "Bad Request", "Cannot parse HTTP request: [%s]", "control character in request");
      return leave(false);
    }
    if (request_len == 0) return WebNext::CLOSE;
    served = true;
    serve_request(conn, request_len);
    drop_request(conn);
    const bool keep = conn->peer != nullptr || should_keep_alive(conn);
    if (conn->parked || !keep || conn->ctx->stop_flag.load() != 0) return leave(keep);
  }
}

}  // namespace tessaly_web
