/*
 * Moves reply bytes and file bodies from a connection to its client socket, plain or TLS, and
 * reads request bytes back. Header text gathers in conn->pending through conn_printf and leaves
 * with the first conn_push or conn_push_file, with a small body in the same send. In PARK mode,
 * once the socket would block, the connection turns parked. Every later byte, head or body, is
 * then queued in the owner's ParkedReply, with runs telling body from head, and any unsent file
 * tail is kept there too. send_parked later drains that reply without blocking, while WAIT mode
 * polls up to the send time-out through wait_ready.
 */
#include "services/http/WebServerInternal.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>
#include <openssl/err.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace tessaly_web {

namespace {

// The same limit picks the buffered path in conn_push_file, so small files go through conn_push
// and coalesce too.
const int64_t kCoalesce = 16384;    // a body up to this size leaves in one send with its head
const int64_t kFileChunk = 1 << 20;  // most bytes handed to the kernel per sendfile call
// Also bounds each piece send_parked reads from a parked file on TLS.
const int kTlsChunk = 16384;         // file bytes read per TLS record batch

// Parking needs an owner to hold the ParkedReply; without one, a PARK connection falls through to
// waiting as in WAIT mode.
bool parks(const WebConnection* conn) { return conn->send_mode == WebSendMode::PARK && conn->owner != nullptr; }

// What a failed send or receive waits for: POLLIN/POLLOUT, or 0 when it cannot go on.
short blocked_on(WebConnection* conn, int result) {
  // SSL_write may need the socket readable as well as writable, so the reason comes from
  // SSL_get_error.
  if (conn->ssl != nullptr) {
    const int err = SSL_get_error(conn->ssl, result);
    if (err == SSL_ERROR_WANT_READ) return POLLIN;
    if (err == SSL_ERROR_WANT_WRITE) return POLLOUT;
    return 0;
  }
  return errno == EAGAIN || errno == EWOULDBLOCK ? POLLOUT : 0;
}

// The reply made no progress for the send time-out: the connection ends, reset rather than drained.
void give_up_stalled(WebConnection* conn) {
  conn->must_close = true;
  if (conn->owner != nullptr) conn->owner->abort_on_close = true;
}

// Sends as much as the socket takes. In PARK mode it stops at the first wait and sets *blocked; in WAIT mode it
// waits up to the send time-out for each step of progress; in ONCE mode it gives up.
size_t send_some(WebConnection* conn, const char* p, size_t len, bool* blocked) {
  size_t done = 0;
  while (done < len) {
    // Each call is capped at INT_MAX / 2 so the count fits the int that SSL_write takes and that
    // send's result is cast to.
    const size_t want = std::min<size_t>(len - done, INT_MAX / 2);
    int n;
    if (conn->ssl != nullptr) {
      // Clears stale OpenSSL errors so SSL_get_error in blocked_on reads this call's result.
      ERR_clear_error();
      n = SSL_write(conn->ssl, p + done, static_cast<int>(want));
    } else {
      // MSG_NOSIGNAL turns a closed peer into EPIPE instead of SIGPIPE; MSG_DONTWAIT keeps the
      // call from blocking whatever the socket's mode.
      n = static_cast<int>(::send(conn->client.sock, p + done, want, MSG_NOSIGNAL | MSG_DONTWAIT));
      if (n < 0 && errno == EINTR) continue;
    }
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    const short wait_for = blocked_on(conn, n);
    // A hard failure stops with a short count, so the caller sees done < len.
    if (wait_for == 0) break;
    if (parks(conn)) {
      *blocked = true;
      break;
    }
    if (conn->send_mode == WebSendMode::ONCE) break;
    // Each wait gets the full send time-out again, so a slow peer that keeps moving is not cut
    // off; only a step with no progress is.
    if (!wait_ready(conn->ctx, conn->client.sock, wait_for, conn->ctx->timeouts.send_ms)) {
      give_up_stalled(conn);
      break;
    }
  }
  return done;
}

// Queues bytes in the client's parked reply, after whatever waits there already.
void park_bytes(WebConnection* conn, const char* p, size_t len, bool is_body) {
  ParkedReply& reply = conn->owner->reply;
  // The first parked bytes start a fresh reply, and body_sent carries on from what already went
  // directly, so the access-log count stays whole.
  if (!conn->parked) {
    conn->parked = true;
    reply = ParkedReply{};
    reply.body_sent = conn->num_bytes_sent;
  }
  // A zero-length call still marks the connection parked; push_file_sendfile relies on that.
  if (len == 0) return;
  reply.out.append(p, len);
  // Each run records how many queued bytes are head (false) or body (true), for send_parked_bytes
  // to count.
  reply.runs.emplace_back(len, is_body);
}

// Through a buffer: small bodies ride with their head, and TLS needs the bytes in hand. Stops once parked.
void push_file_buffered(WebConnection* conn, int fd, int64_t* offset, int64_t* len) {
  // The buffer is the body size up to kTlsChunk, and at least one byte: a 100-byte body gets 100
  // bytes, a 0-byte body gets 1.
  std::vector<char> piece(static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(*len, 1), kTlsChunk)));
  bool sent_head = false;
  while (*len > 0) {
    const int want = static_cast<int>(std::min<int64_t>(*len, static_cast<int64_t>(piece.size())));
    const ssize_t n = ::pread(fd, piece.data(), static_cast<size_t>(want), *offset);
    if (n <= 0) break;
    const int64_t taken = conn_push(conn, piece.data(), n);
    sent_head = true;
    *offset += n;
    *len -= n;
    // Once parked, conn_push has queued the piece and the rest of the file is left to the reader;
    // a short take means the send failed.
    if (conn->parked || taken != n) return;
  }
  // With nothing read, an empty push still sends the pending head.
  if (!sent_head) conn_push(conn, "", 0);
}

// Sends the gathered head and keeps it in the socket for the first body bytes. False when the connection failed.
bool push_head_first(WebConnection* conn) {
  const int sock = conn->client.sock;
  std::string& head = conn->pending;
  size_t done = 0;
  while (done < head.size()) {
    // MSG_MORE asks the kernel to hold the head back and join it with the first sendfile bytes.
    // Head bytes never count toward num_bytes_sent.
    const ssize_t n = ::send(sock, head.data() + done, head.size() - done, MSG_NOSIGNAL | MSG_MORE | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    if (parks(conn)) {
      // Parking the rest of the head marks the connection parked, so push_file_sendfile does
      // nothing and conn_push_file hands the whole file to the reader.
      park_bytes(conn, head.data() + done, head.size() - done, false);
      break;
    }
    if (!wait_ready(conn->ctx, sock, POLLOUT, conn->ctx->timeouts.send_ms)) {
      give_up_stalled(conn);
      return false;
    }
  }
  head.clear();
  return true;
}

// Plain sockets hand big bodies to the kernel. Stops once parked.
void push_file_sendfile(WebConnection* conn, int fd, int64_t* offset, int64_t* len) {
  const int sock = conn->client.sock;
  while (*len > 0 && !conn->parked) {
    off_t off = static_cast<off_t>(*offset);
    // sendfile advances off, not the file position, and *offset moves by the returned count; each
    // call is capped at kFileChunk.
    const ssize_t n = ::sendfile(sock, fd, &off, static_cast<size_t>(std::min(*len, kFileChunk)));
    if (n > 0) {
      conn->num_bytes_sent += n;
      *offset += n;
      *len -= n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A zero return means the file ended early and is treated as a failure.
    const bool full = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    if (full && parks(conn)) {
      // An empty park only marks the connection parked; the loop then exits and conn_push_file
      // stores what is left of the file.
      park_bytes(conn, "", 0, true);
    } else if (!full) {
      conn->must_close = true;
      return;
    } else if (!wait_ready(conn->ctx, sock, POLLOUT, conn->ctx->timeouts.send_ms)) {
      give_up_stalled(conn);
      return;
    }
  }
}

// Sends the parked bytes without waiting: 1 all out, 0 the socket is full (*events says what to wait for), -1 failed.
int send_parked_bytes(WebClient* client, uint32_t* events) {
  ParkedReply& reply = client->reply;
  // Resumes at out_off, so bytes sent by an earlier call are not sent again.
  while (reply.out_off < reply.out.size()) {
    const size_t left = reply.out.size() - reply.out_off;
    const char* p = reply.out.data() + reply.out_off;
    int n;
    if (client->ssl) {
      ERR_clear_error();
      n = SSL_write(client->ssl.get(), p, static_cast<int>(std::min<size_t>(left, INT_MAX / 2)));
    } else {
      n = static_cast<int>(::send(client->rec.sock, p, left, MSG_NOSIGNAL | MSG_DONTWAIT));
      if (n < 0 && errno == EINTR) continue;
    }
    if (n <= 0) {
      if (client->ssl) {
        const int err = SSL_get_error(client->ssl.get(), n);
        if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) return -1;
        *events = err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
        return 0;
      }
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return -1;
      *events = POLLOUT;
      return 0;
    }
    reply.out_off += static_cast<size_t>(n);
    // progress counts head and body alike, while body_sent below counts body only.
    reply.progress += n;
    // Only body bytes count in the access log.
    size_t counted = static_cast<size_t>(n);
    // With runs (10 head, 50 body) and n = 30, the head run goes, 20 body bytes count, and (30
    // body) is left.
    while (counted > 0 && !reply.runs.empty()) {
      auto& run = reply.runs.front();
      const size_t k = std::min(counted, run.first);
      if (run.second) reply.body_sent += static_cast<int64_t>(k);
      run.first -= k;
      counted -= k;
      if (run.first == 0) reply.runs.pop_front();
    }
  }
  // Emptying out lets send_parked refill it with the next file piece.
  reply.out.clear();
  reply.out_off = 0;
  return 1;
}

}  // namespace

bool wait_ready(WebServerContext* ctx, int fd, short events, int ms) {
  // The deadline is fixed before the loop so retries after EINTR do not stretch the wait; ms of
  // zero or less returns false at once.
  const auto deadline = WebClock::now() + std::chrono::milliseconds(ms);
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - WebClock::now()).count();
    if (left <= 0) return false;
    // stop_fd is polled too, so a server stop ends any wait.
    pollfd p[2] = {{fd, events, 0}, {ctx->stop_fd.get(), POLLIN, 0}};
    const int r = ::poll(p, 2, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (p[1].revents != 0) return false;
    // Errors and hang-ups count as ready: the next call reports them.
    return r > 0;
  }
}

int64_t conn_push(WebConnection* conn, const void* data, int64_t len) {
  // Returns how many of the len body bytes were sent or queued; head_only drops the body but still
  // sends the head.
  if (conn->head_only || len < 0) len = 0;
  const char* bytes = static_cast<const char*>(data);
  std::string& head = conn->pending;
  const size_t head_len = head.size();
  // Once parked, nothing may go out directly or it would overtake queued bytes, so head and body
  // join the queue in order.
  if (conn->parked) {
    park_bytes(conn, head.data(), head_len, false);
    park_bytes(conn, bytes, static_cast<size_t>(len), true);
    head.clear();
    return len;
  }
  int64_t taken = 0;
  if (head_len > 0) {
    // A small body rides in the same segment as its head.
    if (len > 0 && len <= kCoalesce) {
      head.append(bytes, static_cast<size_t>(len));
      taken = len;
    }
    bool blocked = false;
    // Example: a 200-byte head and a 1000-byte body go as 1200 bytes; if 700 leave before
    // blocking, 500 body bytes are counted and 500 parked.
    const size_t sent = send_some(conn, head.data(), head.size(), &blocked);
    const int64_t body_sent = sent > head_len ? static_cast<int64_t>(sent - head_len) : 0;
    conn->num_bytes_sent += body_sent;
    if (blocked) {
      if (sent < head_len) park_bytes(conn, head.data() + sent, head_len - sent, false);
      // body_from skips head bytes already queued, so only the coalesced body is queued as body.
      const size_t body_from = std::max(sent, head_len);
      park_bytes(conn, head.data() + body_from, head.size() - body_from, true);
      park_bytes(conn, bytes + taken, static_cast<size_t>(len - taken), true);
      head.clear();
      return len;
    }
    const bool whole = sent == head.size();
    head.clear();
    // A short send without blocking means failure; only the body bytes that went out are reported.
    if (!whole) return body_sent;
  }
  if (taken == len) return taken;
  bool blocked = false;
  const size_t sent = send_some(conn, bytes + taken, static_cast<size_t>(len - taken), &blocked);
  conn->num_bytes_sent += static_cast<int64_t>(sent);
  if (blocked) {
    park_bytes(conn, bytes + taken + sent, static_cast<size_t>(len - taken) - sent, true);
    return len;
  }
  return taken + static_cast<int64_t>(sent);
}

void conn_push_file(WebConnection* conn, UniqueFd file, int64_t offset, int64_t len) {
  if (conn->head_only) len = 0;
  // A parked connection goes buffered so file bytes queue behind what is parked; TLS cannot use
  // sendfile.
  const bool buffered = len <= kCoalesce || conn->ssl != nullptr || conn->parked;
  if (buffered) push_file_buffered(conn, file.get(), &offset, &len);
  else if (push_head_first(conn)) push_file_sendfile(conn, file.get(), &offset, &len);
  // What the socket would not take yet goes out from the reader.
  if (conn->parked && len > 0) {
    // The reply takes over the descriptor; otherwise the file closes when this call returns.
    ParkedReply& reply = conn->owner->reply;
    reply.file = std::move(file);
    reply.file_off = offset;
    reply.file_left = len;
  }
}

int send_parked(WebClient* client, uint32_t* events) {
  ParkedReply& reply = client->reply;
  while (true) {
    // Queued bytes always go before the next file piece, so order is kept.
    const int r = send_parked_bytes(client, events);
    if (r <= 0) return r;
    if (reply.file_left <= 0) return 1;
    if (client->ssl) {
      // TLS: the next piece of the file becomes bytes to send.
      std::vector<char> piece(static_cast<size_t>(std::min<int64_t>(reply.file_left, kTlsChunk)));
      const ssize_t n = ::pread(reply.file.get(), piece.data(), piece.size(), reply.file_off);
      // A file that reads short of file_left ends the reply as failed.
      if (n <= 0) return -1;
      reply.out.assign(piece.data(), static_cast<size_t>(n));
      reply.runs.emplace_back(static_cast<size_t>(n), true);
      reply.file_off += n;
      reply.file_left -= n;
      continue;
    }
    off_t off = static_cast<off_t>(reply.file_off);
    const ssize_t n =
        ::sendfile(client->rec.sock, reply.file.get(), &off, static_cast<size_t>(std::min(reply.file_left, kFileChunk)));
    if (n > 0) {
      reply.file_off += n;
      reply.file_left -= n;
      // sendfile bytes come straight from the file, so they count as body here without runs.
      reply.body_sent += n;
      reply.progress += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      *events = POLLOUT;
      return 0;
    }
    return -1;  // the file shrank, or the socket failed
  }
}

int conn_pull(WebConnection* conn, void* buf, int len) {
  while (true) {
    int n;
    if (conn->ssl != nullptr) {
      ERR_clear_error();
      n = SSL_read(conn->ssl, buf, len);
      if (n > 0) return n;
      const int err = SSL_get_error(conn->ssl, n);
      // A clean TLS close reads as 0, like recv's end of stream on a plain socket.
      if (err == SSL_ERROR_ZERO_RETURN) return 0;
      if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) return -1;
      // Waits use the head time-out; a time-out or a stop returns -1.
      if (!wait_ready(conn->ctx, conn->client.sock, err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, conn->ctx->timeouts.head_ms))
        return -1;
      continue;
    }
    n = static_cast<int>(::recv(conn->client.sock, buf, static_cast<size_t>(len), MSG_DONTWAIT));
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    if (!wait_ready(conn->ctx, conn->client.sock, POLLIN, conn->ctx->timeouts.head_ms)) return -1;
  }
}

int conn_printf(WebConnection* conn, const char* fmt, ...) {
  char text[512];
  va_list ap;
  va_start(ap, fmt);
  // Text is only appended to pending here; it goes out with the next conn_push or conn_push_file.
  const int len = std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  if (len < 0) {
    write_error_log(conn, "vsnprintf error");
    return 0;
  }
  int send_len = len;
  // vsnprintf reports the full length even when cut: a 600-byte result keeps 511 bytes, and the
  // log shows only the first 200.
  if (len >= static_cast<int>(sizeof text)) {
    write_error_log(conn, "truncating vsnprintf buffer: [%.*s]", 200, text);
    send_len = static_cast<int>(sizeof text) - 1;
  }
  conn->pending.append(text, static_cast<size_t>(send_len));
  return send_len;
}

void close_socket_gracefully(int sock) {
  ::shutdown(sock, SHUT_WR);
  char drain[512];
  // Drains only what already arrived, never waiting.
  while (::recv(sock, drain, sizeof drain, MSG_DONTWAIT) > 0) {
  }
  ::close(sock);
}

void bind_client(WebConnection* conn, WebServerContext* ctx, WebClient* client) {
  conn->ctx = ctx;
  conn->owner = client;
  // The connection borrows the client's TLS session and buffer, so the client must outlive it.
  conn->client = client->rec;
  conn->ssl = client->ssl.get();
  conn->birth_time = web_now();
  conn->buf_size = ctx->max_request;
  conn->buf = client->buf.data();
  conn->data_len = client->len;
  conn->request_info.remote_port = ntohs(client->rec.rsa.sin_port);
  conn->request_info.remote_ip = ntohl(client->rec.rsa.sin_addr.s_addr);
  conn->request_info.is_ssl = client->rec.is_ssl;
}

int64_t web_now() { return static_cast<int64_t>(std::time(nullptr)); }

std::string dotted(uint32_t ip) {
  char text[16];
  // ip is in host order, highest byte first: 0x7F000001 prints 127.0.0.1. Sixteen bytes fit the
  // longest form plus its terminator.
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255, ip & 255);
  return text;
}

std::string escape_log_text(const char* text) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    // A newline becomes \x0a; bytes above 127 pass through unchanged.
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
  // Returns nullptr when there is no context or callback, which callers read as not handled.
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
  // log_message points at this stack buffer only while the callback runs and is cleared before
  // return, so it never dangles.
  conn->request_info.log_message = msg;
  const char* file = conn->ctx != nullptr ? conn->ctx->option(ERROR_LOG_FILE) : nullptr;
  // A non-null answer means the callback took the line, so the file is not written.
  if (call_user(conn, WEB_LOG_LINE) == nullptr && file != nullptr) {
    if (FilePtr fp = open_file(file, "a")) {
      // Every piece that came from a client is escaped so a line stays one line.
      std::fprintf(fp.get(), "[%010lu] [error] [client %s] ", static_cast<unsigned long>(std::time(nullptr)),
                   dotted(conn->request_info.remote_ip).c_str());
      if (conn->request_info.request_method != nullptr)
        std::fprintf(fp.get(), "%s %s: ", escape_log_text(conn->request_info.request_method).c_str(),
                     conn->request_info.uri != nullptr ? escape_log_text(conn->request_info.uri).c_str() : "");
      std::fprintf(fp.get(), "%s\n", escape_log_text(msg).c_str());
    }
  }
  conn->request_info.log_message = nullptr;
}

}  // namespace tessaly_web
