// The reader (the accept thread) and the workers. The reader keeps every client that is not being served in
// one epoll set: while its head arrives, while it idles between kept-alive requests, and while the rest of a
// reply to a slow reader goes out. Only whole heads reach the workers, so no client can hold one by being slow.
#include "services/http/WebServerInternal.h"
#include "services/http/WebTrace.h"
#include "plat/debughelp.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <openssl/err.h>

#include <algorithm>
#include <cerrno>

WebClient::~WebClient() {
  ssl.reset();
  if (counted != nullptr) counted->fetch_sub(1);
  if (rec.sock < 0) return;
  if (abort_on_close) {
    // The kernel would otherwise keep the unsent bytes for a reader that never comes.
    linger off{1, 0};
    ::setsockopt(rec.sock, SOL_SOCKET, SO_LINGER, &off, sizeof off);
    ::close(rec.sock);
    return;
  }
  tessaly_web::close_socket_gracefully(rec.sock);
}

namespace tessaly_web {

namespace {

const int kAcceptBatch = 256;            // connections accepted per wake before the others get a turn
const auto kAcceptPause = std::chrono::milliseconds(100);  // out of descriptors: wait before accepting again
const int kFirstBuffer = 2048;           // a head buffer starts this size and doubles up to max_request_size
// Clients handed back already armed are taken over at the reader's next wake; it wakes at least this often.
const int kAdoptMs = 100;

using Ms = std::chrono::milliseconds;

// What a client held by the reader waits for; each kind has one time limit, so each list is in deadline order.
enum TimerList { HEAD, IDLE, SEND, NUM_TIMER_LISTS };

class Reader {
 public:
  explicit Reader(WebServerContext* ctx) : ctx_(ctx) {
    limits_[HEAD] = Ms(ctx->timeouts.head_ms);
    limits_[IDLE] = Ms(ctx->timeouts.idle_ms);
    limits_[SEND] = Ms(ctx->timeouts.send_ms);
  }
  void Run();

 private:
  void Arm(WebClient* c, uint32_t events);
  void SetTimer(WebClient* c, TimerList list);
  void Unlink(WebClient* c);
  void Close(WebClient* c);
  void Handoff(WebClient* c);
  void AcceptAll(ListeningSocket* listener);
  bool MakeRoom();
  void CloseEvicted();
  void ReadHead(WebClient* c);
  void StartReading(WebClient* c);
  void SendOn(WebClient* c);
  void FinishReply(WebClient* c);
  void AdoptReturned();
  void Expire(WebClock::time_point now);
  void RequestTimeout(WebClient* c);
  void PauseAccepting(bool pause);
  int NextTimeout() const;
  void Stop();

  WebServerContext* ctx_;
  int epoll_ = -1;  // the context's
  WebWatch wake_{WebWatch::WAKE, nullptr};
  // The clients the reader holds, owned through these lists.
  WebClient* first_[NUM_TIMER_LISTS] = {};
  WebClient* last_[NUM_TIMER_LISTS] = {};
  Ms limits_[NUM_TIMER_LISTS];
  bool accept_paused_ = false;
  WebClock::time_point accept_resume_{};
  std::vector<WebClient*> evicted_;  // closed for room, deleted once no event of the batch can name them
};

// Puts the client in the set (or back), waiting for one event. False when it cannot be watched.
bool arm_client(int epoll_fd, WebClient* c, uint32_t events) {
  epoll_event ev{};
  ev.events = events | EPOLLONESHOT;
  ev.data.ptr = &c->watch;
  if (c->in_set) return ::epoll_ctl(epoll_fd, EPOLL_CTL_MOD, c->rec.sock, &ev) == 0;
  c->in_set = ::epoll_ctl(epoll_fd, EPOLL_CTL_ADD, c->rec.sock, &ev) == 0;
  return c->in_set;
}

void Reader::Arm(WebClient* c, uint32_t events) {
  if (!arm_client(epoll_, c, events)) Close(c);
}

void Reader::Unlink(WebClient* c) {
  if (c->timer_list < 0) return;
  (c->timer_prev != nullptr ? c->timer_prev->timer_next : first_[c->timer_list]) = c->timer_next;
  (c->timer_next != nullptr ? c->timer_next->timer_prev : last_[c->timer_list]) = c->timer_prev;
  c->timer_prev = c->timer_next = nullptr;
  c->timer_list = -1;
}

// The client's clock (re)starts now on the given list.
void Reader::SetTimer(WebClient* c, TimerList list) {
  Unlink(c);
  c->deadline = WebClock::now() + limits_[list];
  c->timer_list = list;
  c->timer_prev = last_[list];
  (last_[list] != nullptr ? last_[list]->timer_next : first_[list]) = c;
  last_[list] = c;
}

void Reader::Close(WebClient* c) {
  Unlink(c);
  delete c;  // the record closes its socket
}

// A whole head goes to the workers at once: a client never waits for the reader's other work.
void Reader::Handoff(WebClient* c) {
  Unlink(c);
  std::unique_ptr<WebClient> owned(c);
  // Traced before the queue's lock is taken (and before a worker can have the client): a line is never written
  // while the workers wait for that lock.
  web_trace("produce_socket", 4289, "queued socket %d", c->rec.sock);
  {
    std::lock_guard lock(ctx_->mutex);
    ctx_->ready.push_back(std::move(owned));
  }
  ctx_->sq_queued.notify_one();
}

// At the cap, the client waiting longest for a request goes: first one idle between requests, else one whose
// head has not come whole. With none left, the slowest reader goes: the reply that has waited longest on a full
// socket (each step of progress puts a reply at the end of its list). A client being served is never closed for
// room. An event of the batch being handled may still name it, so it is only set aside here and closed after the
// batch.
bool Reader::MakeRoom() {
  for (TimerList list : {IDLE, HEAD, SEND}) {
    WebClient* c = first_[list];
    if (c == nullptr) continue;
    Unlink(c);
    // The unsent bytes are dropped with the connection, as for a reply that stalled.
    if (list == SEND) c->abort_on_close = true;
    if (c->in_set) ::epoll_ctl(epoll_, EPOLL_CTL_DEL, c->rec.sock, nullptr);
    c->in_set = false;
    c->counted->fetch_sub(1);  // its room is the new client's already
    c->counted = nullptr;
    c->evicted = true;
    evicted_.push_back(c);
    return true;
  }
  return false;
}

void Reader::CloseEvicted() {
  for (WebClient* c : evicted_) delete c;
  evicted_.clear();
}

void Reader::AcceptAll(ListeningSocket* listener) {
  for (int i = 0; i < kAcceptBatch; ++i) {
    if (ctx_->clients.load() >= ctx_->max_clients) {
      // Room is made only for a connection that is there: reaching the cap closes nobody.
      pollfd waiting{listener->fd.get(), POLLIN, 0};
      if (::poll(&waiting, 1, 0) != 1) return;
      // A batch of accepts can last while workers hand clients back: those may be idle ones, the first to go.
      AdoptReturned();
      // Nothing to close for room: the connections wait in the backlog until some end.
      if (ctx_->clients.load() >= ctx_->max_clients && !MakeRoom()) {
        PauseAccepting(true);
        return;
      }
    }
    SocketRecord rec;
    rec.rsa_len = sizeof rec.rsa;
    const int sock = ::accept4(listener->fd.get(), reinterpret_cast<sockaddr*>(&rec.rsa), &rec.rsa_len,
                               SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (sock < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // Out of descriptors: the pending connections stay in the backlog until some close.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) PauseAccepting(true);
      return;
    }
    rec.sock = sock;
    rec.is_ssl = listener->rec.is_ssl;
    rec.is_proxy = listener->rec.is_proxy;
    // A listener bound to any address: the connection's own local address is the useful one.
    rec.lsa = listener->rec.lsa;
    rec.lsa_len = sizeof rec.lsa;
    if (rec.lsa.sin_addr.s_addr == htonl(INADDR_ANY))
      ::getsockname(sock, reinterpret_cast<sockaddr*>(&rec.lsa), &rec.lsa_len);
    auto c = std::make_unique<WebClient>(rec);
    c->counted = &ctx_->clients;
    ctx_->clients.fetch_add(1);
    const uint32_t remote = ntohl(rec.rsa.sin_addr.s_addr);
    if (ctx_->option(ACCESS_CONTROL_LIST) != nullptr && check_acl(ctx_, remote) != 1) {
      WebConnection log;
      log.ctx = ctx_;
      write_error_log(&log, "%s: %s is not allowed to connect", "accept_new_connection", dotted(remote).c_str());
      continue;
    }
    int on = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (rec.is_ssl) {
      c->ssl.reset(SSL_new(ctx_->ssl_ctx.get()));
      if (!c->ssl || SSL_set_fd(c->ssl.get(), sock) != 1) continue;
      SSL_set_accept_state(c->ssl.get());
      c->handshake_done = false;
    }
    web_trace("accept_new_connection", 4307, "accepted socket %d", sock);
    WebClient* raw = c.release();
    SetTimer(raw, HEAD);
    // A client's request often arrives with its connection: read it now rather than after another wait.
    if (rec.is_ssl) Arm(raw, EPOLLIN);
    else ReadHead(raw);
  }
}

// Reads what the client sent so far; a whole head (or one that can never be whole) goes to a worker.
void Reader::ReadHead(WebClient* c) {
  SSL* ssl = c->ssl.get();
  if (ssl != nullptr && !c->handshake_done) {
    ERR_clear_error();
    const int r = SSL_accept(ssl);
    if (r != 1) {
      const int err = SSL_get_error(ssl, r);
      if (err == SSL_ERROR_WANT_READ) Arm(c, EPOLLIN);
      else if (err == SSL_ERROR_WANT_WRITE) Arm(c, EPOLLOUT);
      else Close(c);
      return;
    }
    c->handshake_done = true;
  }
  const int max = ctx_->max_request;
  int found = 0;
  while (found == 0 && c->len < max) {
    if (c->buf.size() < static_cast<size_t>(c->len) + 2 && c->buf.size() < static_cast<size_t>(max) + 1) {
      const size_t grown = std::max<size_t>(kFirstBuffer, c->buf.size() * 2);
      c->buf.resize(std::min<size_t>(grown, static_cast<size_t>(max) + 1));
    }
    const int room = std::min<int>(static_cast<int>(c->buf.size()) - 1, max) - c->len;
    int n;
    if (ssl != nullptr) {
      ERR_clear_error();
      n = SSL_read(ssl, c->buf.data() + c->len, room);
      if (n <= 0) {
        const int err = SSL_get_error(ssl, n);
        if (err == SSL_ERROR_WANT_READ) Arm(c, EPOLLIN);
        else if (err == SSL_ERROR_WANT_WRITE) Arm(c, EPOLLOUT);
        else Close(c);  // the end, or a failure: a partial head gets no reply
        return;
      }
    } else {
      n = static_cast<int>(::recv(c->rec.sock, c->buf.data() + c->len, static_cast<size_t>(room), 0));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        Arm(c, EPOLLIN);
        return;
      }
      if (n <= 0) {
        Close(c);
        return;
      }
    }
    if (!c->head_started) {
      // The head's clock starts with its first byte.
      c->head_started = true;
      SetTimer(c, HEAD);
    }
    c->len += n;
    // Only the new bytes (and the two before them, which may start the empty line) are searched.
    const int from = std::max(0, c->scanned - 2);
    found = get_request_len(c->buf.data() + from, c->len - from);
    c->scanned = c->len;
  }
  Handoff(c);
}

// A client back from a worker, or done with a reply: its next head may already be in its buffer.
void Reader::StartReading(WebClient* c) {
  c->sending = false;
  c->scanned = 0;
  c->head_started = c->len > 0;
  if (c->len > 0) {
    if (get_request_len(c->buf.data(), c->len) != 0 || c->len >= ctx_->max_request) {
      Handoff(c);
      return;
    }
    c->scanned = c->len;
  }
  SetTimer(c, c->head_started ? HEAD : IDLE);
  // Bytes already decrypted inside the TLS layer raise no epoll event.
  if (c->ssl && SSL_has_pending(c->ssl.get())) ReadHead(c);
  else Arm(c, EPOLLIN);
}

void Reader::SendOn(WebClient* c) {
  const int64_t before = c->reply.progress;
  uint32_t wait_for = 0;
  const int r = send_parked(c, &wait_for);
  if (r > 0) {
    FinishReply(c);
    return;
  }
  if (r < 0) {
    Close(c);
    return;
  }
  // The stall clock restarts with every step of progress.
  if (c->reply.progress != before) SetTimer(c, SEND);
  Arm(c, wait_for == POLLIN ? EPOLLIN : EPOLLOUT);
}

void Reader::FinishReply(WebClient* c) {
  write_parked_access_log(ctx_, c->reply);
  const bool keep = c->reply.keep_alive;
  c->reply = ParkedReply{};
  if (keep) StartReading(c);
  else Close(c);
}

void Reader::AdoptReturned() {
  std::vector<std::unique_ptr<WebClient>> back;
  {
    std::lock_guard lock(ctx_->returned_mutex);
    if (ctx_->returned.empty()) return;
    back.swap(ctx_->returned);
  }
  for (std::unique_ptr<WebClient>& owned : back) {
    WebClient* c = owned.release();
    if (c->armed) {
      // Its worker put it back in the set: only its clock is the reader's to start.
      c->armed = false;
      c->sending = c->reply.active();
      c->scanned = c->len;
      c->head_started = c->len > 0;
      SetTimer(c, c->sending ? SEND : c->head_started ? HEAD : IDLE);
    } else if (c->reply.active()) {
      c->sending = true;
      SetTimer(c, SEND);
      SendOn(c);
    } else if (c->reply.log) {
      FinishReply(c);
    } else {
      StartReading(c);
    }
  }
}

// The head did not come whole in time: the client is told so before it is closed.
void Reader::RequestTimeout(WebClient* c) {
  WebConnection conn;
  conn.ctx = ctx_;
  conn.client = c->rec;
  conn.ssl = c->ssl.get();
  conn.send_mode = WebSendMode::ONCE;
  conn.must_close = true;
  conn.request_info.remote_ip = ntohl(c->rec.rsa.sin_addr.s_addr);
  conn.request_info.remote_port = ntohs(c->rec.rsa.sin_port);
  send_http_error(&conn, 408, "Request Timeout", "%s", "");
}

void Reader::Expire(WebClock::time_point now) {
  for (int list = 0; list < NUM_TIMER_LISTS; ++list) {
    while (first_[list] != nullptr && first_[list]->deadline <= now) {
      WebClient* c = first_[list];
      // A silent client or an idle one just goes; one that started a head hears why; a stalled reply is dropped.
      if (list == SEND) c->abort_on_close = true;
      else if (c->head_started && c->handshake_done) RequestTimeout(c);
      Close(c);
    }
  }
  if (accept_paused_ && now >= accept_resume_) PauseAccepting(false);
}

void Reader::PauseAccepting(bool pause) {
  accept_paused_ = pause;
  accept_resume_ = WebClock::now() + kAcceptPause;
  for (const auto& l : ctx_->listening) {
    epoll_event ev{};
    ev.events = pause ? 0u : static_cast<uint32_t>(EPOLLIN);
    ev.data.ptr = &l->watch;
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, l->fd.get(), &ev);
  }
}

int Reader::NextTimeout() const {
  WebClock::time_point next = WebClock::time_point::max();
  for (WebClient* c : first_)
    if (c != nullptr) next = std::min(next, c->deadline);
  if (accept_paused_) next = std::min(next, accept_resume_);
  const auto ms = std::chrono::duration_cast<Ms>(next - WebClock::now()).count() + 1;
  return static_cast<int>(std::clamp<int64_t>(ms, 0, kAdoptMs));
}

void Reader::Stop() {
  web_trace("master_thread", 4352, "stopping workers");
  ctx_->listening.clear();
  for (int list = 0; list < NUM_TIMER_LISTS; ++list)
    while (first_[list] != nullptr) Close(first_[list]);
  std::deque<std::unique_ptr<WebClient>> unserved;
  {
    std::unique_lock lock(ctx_->mutex);
    ctx_->sq_queued.notify_all();
    ctx_->thread_cond.wait(lock, [this] { return ctx_->num_threads <= 0; });
    // Clients still waiting for a worker are not served.
    unserved.swap(ctx_->ready);
  }
  unserved.clear();
  std::vector<std::unique_ptr<WebClient>> returned;
  {
    std::lock_guard lock(ctx_->returned_mutex);
    returned.swap(ctx_->returned);
  }
  returned.clear();
  ctx_->stop_flag.store(2);
  web_trace("master_thread", 4376, "exiting");
}

void Reader::Run() {
  epoll_ = ctx_->epoll_fd.get();
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.ptr = &wake_;
  ::epoll_ctl(epoll_, EPOLL_CTL_ADD, ctx_->wake_fd.get(), &ev);
  for (const auto& l : ctx_->listening) {
    ev.data.ptr = &l->watch;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, l->fd.get(), &ev);
  }
  epoll_event events[256];
  while (ctx_->stop_flag.load() == 0) {
    const int n = ::epoll_wait(epoll_, events, 256, NextTimeout());
    if (n < 0 && errno != EINTR) ::usleep(1000 * 1000);
    // Before the events: one of them may be for a client a worker just handed back.
    AdoptReturned();
    for (int i = 0; i < n && ctx_->stop_flag.load() == 0; ++i) {
      WebWatch* w = static_cast<WebWatch*>(events[i].data.ptr);
      if (w->kind == WebWatch::WAKE) {
        uint64_t count;
        (void)!::read(ctx_->wake_fd.get(), &count, sizeof count);
      } else if (w->kind == WebWatch::LISTENER) {
        AcceptAll(static_cast<ListeningSocket*>(w->object));
      } else {
        WebClient* c = static_cast<WebClient*>(w->object);
        if (c->evicted) continue;
        if (c->sending) SendOn(c);
        else ReadHead(c);
      }
    }
    CloseEvicted();
    Expire(WebClock::now());
  }
  CloseEvicted();
  Stop();
}

// The lines are written outside the queue's lock, so that neither the reader nor another worker waits for them.
bool consume_socket(WebServerContext* ctx, std::unique_ptr<WebClient>* client) {
  web_trace("consume_socket", 4204, "going idle");
  {
    std::unique_lock lock(ctx->mutex);
    ctx->sq_queued.wait(lock, [ctx] { return !ctx->ready.empty() || ctx->stop_flag.load() != 0; });
    if (ctx->stop_flag.load() != 0) return false;
    *client = std::move(ctx->ready.front());
    ctx->ready.pop_front();
  }
  web_trace("consume_socket", 4221, "grabbed socket %d, going busy", (*client)->rec.sock);
  return true;
}

// A served client goes back to the reader, or is closed. A plain one goes back already waiting in the epoll set
// for its next head or for room for its reply, so that the reader only wakes when there is something to do. It
// is armed under the lock: the reader takes it over (under the same lock) before it handles any of its events.
void release_client(WebServerContext* ctx, std::unique_ptr<WebClient> client, WebNext next) {
  if (next != WebNext::READER || ctx->stop_flag.load() != 0) return;  // the client closes as it goes
  WebClient* c = client.get();
  bool wake = false;
  {
    std::lock_guard lock(ctx->returned_mutex);
    c->armed = !c->ssl && arm_client(ctx->epoll_fd.get(), c, c->reply.active() ? EPOLLOUT : EPOLLIN);
    wake = !c->armed;
    ctx->returned.push_back(std::move(client));
  }
  if (wake) {
    const uint64_t one = 1;
    (void)!::write(ctx->wake_fd.get(), &one, sizeof one);
  }
}

}  // namespace

void master_thread(WebServerContext* ctx) {
  plat::PrepareThreadSignalStack();  // a crash on this thread, even a stack overflow, reaches the crash report
  Reader reader(ctx);
  reader.Run();
}

void worker_thread(WebServerContext* ctx) {
  plat::PrepareThreadSignalStack();
  std::unique_ptr<WebClient> client;
  while (ctx->max_request > 0 && ctx->stop_flag.load() == 0 && consume_socket(ctx, &client)) {
    WebConnection conn;
    bind_client(&conn, ctx, client.get());
    const WebNext next = process_new_connection(&conn);
    conn.peer.reset();
    client->len = conn.data_len;
    release_client(ctx, std::move(client), next);
  }
  std::lock_guard lock(ctx->mutex);
  ctx->num_threads--;
  ctx->thread_cond.notify_all();
  web_trace("worker_thread", 4273, "exiting");
}

}  // namespace tessaly_web
