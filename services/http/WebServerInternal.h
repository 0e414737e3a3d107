// Shared by the server's own sources only.
#pragma once

#include "services/http/KeyWords.h"
#include "services/http/WebOwners.h"
#include "services/http/WebServer.h"

#include <netinet/in.h>
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

enum WebOption {
  CGI_EXTENSIONS, CGI_ENVIRONMENT, PUT_DELETE_PASSWORDS_FILE, CGI_INTERPRETER, PROTECT_URI,
  AUTHENTICATION_DOMAIN, SSI_EXTENSIONS, ACCESS_LOG_FILE, SSL_CHAIN_FILE, ENABLE_DIRECTORY_LISTING,
  ERROR_LOG_FILE, GLOBAL_PASSWORDS_FILE, INDEX_FILES, ENABLE_KEEP_ALIVE, ACCESS_CONTROL_LIST, MAX_REQUEST_SIZE,
  EXTRA_MIME_TYPES, LISTENING_PORTS, DOCUMENT_ROOT, SSL_CERTIFICATE, NUM_THREADS, RUN_AS_USER, NUM_OPTIONS
};

struct SocketRecord {
  int sock = -1;
  sockaddr_in lsa{};
  socklen_t lsa_len = 0;
  sockaddr_in rsa{};
  socklen_t rsa_len = 0;
  int is_ssl = 0;
  int is_proxy = 0;
};

using WebClock = std::chrono::steady_clock;

// Time limits, in milliseconds.
struct WebTimeouts {
  int head_ms = 10000;  // a head must be whole this long after its first byte; a body read must progress within it
  int idle_ms = 5000;   // a kept-alive connection with no new request is closed
  int send_ms = 10000;  // a reply that makes no progress is given up
  int cgi_ms = 30000;   // a CGI program or an SSI command may run
};

// What an entry of the reader's epoll set stands for.
struct WebWatch {
  enum Kind { WAKE, LISTENER, CLIENT } kind;
  void* object;
};

struct ListeningSocket {
  SocketRecord rec;
  tessaly_web::UniqueFd fd;
  WebWatch watch{WebWatch::LISTENER, this};
};

// The rest of a reply that the worker could not send without waiting; the reader sends it on.
struct ParkedReply {
  std::string out;  // bytes still to go, in order
  size_t out_off = 0;
  std::deque<std::pair<size_t, bool>> runs;  // out (from out_off) as runs of (length, is body)
  tessaly_web::UniqueFd file;               // then the rest of a file body
  int64_t file_off = 0;
  int64_t file_left = 0;
  int64_t body_sent = 0;      // body bytes that reached the socket, the worker's included
  int64_t progress = 0;       // bytes the reader sent, to tell a slow reader from a stalled one
  bool log = false;           // an access-log line waits for the final byte count
  std::string log_head, log_tail;
  bool keep_alive = false;    // what follows once the reply is out
  bool active() const { return out_off < out.size() || file_left > 0; }
};

// A connected client. The reader owns it while a head arrives, while it idles between requests and while a
// parked reply goes out; a worker owns it while it serves a request.
struct WebClient {
  explicit WebClient(const SocketRecord& record) : rec(record) {}
  ~WebClient();  // frees the SSL handle, then closes the socket (gracefully unless aborted)
  WebClient(const WebClient&) = delete;
  WebClient& operator=(const WebClient&) = delete;

  SocketRecord rec;
  tessaly_web::SslPtr ssl;
  bool handshake_done = true;
  std::vector<char> buf;  // the head being read and whatever the client sent after it
  int len = 0;
  int scanned = 0;          // bytes already searched for the end of the head
  bool head_started = false;
  bool abort_on_close = false;  // a reply stalled: reset the connection rather than leave its bytes queued
  std::atomic<int>* counted = nullptr;  // the server's count of open clients, which this one is part of
  ParkedReply reply;

  // The reader's bookkeeping: while the reader holds a client, the client is on exactly one of its timer lists.
  WebWatch watch{WebWatch::CLIENT, this};
  WebClient* timer_prev = nullptr;
  WebClient* timer_next = nullptr;
  int timer_list = -1;
  WebClock::time_point deadline{};
  bool sending = false;
  bool in_set = false;  // registered in the reader's epoll set
  bool armed = false;   // a worker handed it back already waiting in the epoll set
  bool evicted = false;  // closed for room; only waits to be deleted
};

// The highest nonce count accepted for each of our nonces, so that an authorisation is never taken twice.
class NonceCounts {
 public:
  // True, and remembered, when count is above every count accepted before for this nonce.
  bool Accept(const std::string& nonce, uint64_t count, int64_t stamp, int64_t now);

 private:
  struct Seen {
    uint64_t count;
    int64_t stamp;
  };
  std::mutex mutex_;  // guards seen_
  std::unordered_map<std::string, Seen> seen_;
};

struct WebServerContext {
  std::atomic<int> stop_flag{0};  // 0 running, 1 stop asked, 2 reader done
  tessaly_web::SslCtxPtr ssl_ctx;
  tessaly_web::SslCtxPtr client_ssl_ctx;  // proxy "CONNECT" peers; verifies the upstream
  std::optional<std::string> config[NUM_OPTIONS];
  WebCallback user_callback = nullptr;
  void* user_data = nullptr;
  std::vector<std::unique_ptr<ListeningSocket>> listening;  // in the order opened

  std::mutex mutex;  // guards ready and num_threads
  int num_threads = 0;
  std::condition_variable thread_cond;  // a worker exited
  std::deque<std::unique_ptr<WebClient>> ready;       // whole heads waiting for a worker
  std::condition_variable sq_queued;                   // a client is ready (or the server stops)
  std::mutex returned_mutex;                           // guards returned
  std::vector<std::unique_ptr<WebClient>> returned;   // handed back by workers to the reader

  tessaly_web::UniqueFd epoll_fd;  // the reader's set; workers re-arm the clients they hand back
  tessaly_web::UniqueFd wake_fd;   // eventfd: a client handed back needs the reader now, or stop
  tessaly_web::UniqueFd stop_fd;   // eventfd, readable from the stop on: ends every wait for a client
  std::thread master;
  std::vector<std::thread> workers;
  unsigned char nonce_key[32] = {};  // signs digest nonces
  NonceCounts nonce_counts;
  WebTimeouts timeouts;
  // Clients open at once, accepted and not yet closed: past max_clients the oldest waiting one makes room. The
  // cap leaves most of the process's descriptors to the rest of the program, which shares them.
  int max_clients = 0;
  std::atomic<int> clients{0};
  int max_request = 0;
  std::string trace_log_path;

  const char* option(WebOption o) const { return config[o] ? config[o]->c_str() : nullptr; }
};

// How a send that would wait is handled.
enum class WebSendMode {
  PARK,  // the rest waits in the client's parked reply; the reader sends it on
  WAIT,  // wait for the socket, up to the send time-out (streamed replies, proxy peers)
  ONCE,  // give up (the reader's own replies)
};

struct WebConnection {
  std::unique_ptr<WebConnection> peer;  // outgoing connection of a proxied request
  WebRequestInfo request_info{};
  WebServerContext* ctx = nullptr;
  SSL* ssl = nullptr;  // owned by the client record
  SocketRecord client;
  int64_t birth_time = 0;
  int64_t num_bytes_sent = 0;
  int64_t content_len = -1;
  int64_t consumed_content = 0;
  char* buf = nullptr;
  int buf_size = 0;
  int request_len = 0;
  int data_len = 0;

  WebClient* owner = nullptr;           // the client served: its socket, SSL handle and buffer
  std::unique_ptr<WebClient> own;       // a proxy peer's own socket
  std::string pending;                  // head text waiting to go out with the next body bytes
  WebSendMode send_mode = WebSendMode::PARK;
  bool parked = false;                  // part of this reply waits in owner->reply
  bool head_only = false;               // a HEAD request: no body leaves
  bool must_close = false;              // this reply ends the connection whatever the client asked
  int keep_alive = -1;                  // this request's decision once taken: -1 not yet, 0 close, 1 keep
  std::string raw_uri;                  // the URI as the client sent it, for the digest check
  std::string accepted_digest;          // "nonce:count" this request's authorisation used
  std::string remote_user;              // storage behind request_info.remote_user
  KeyWordRequest host_values;           // this request's own copy of the Host-derived keyword values
};

// What the worker does with a client once process_new_connection returns.
enum class WebNext { CLOSE, READER };

// The server's own helpers live in a namespace of their own so that the program's other libraries never
// meet their names.
namespace tessaly_web {

// I/O and logs (WebIo.cpp)
void write_error_log(WebConnection* conn, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int conn_printf(WebConnection* conn, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Sends what conn_printf gathered, then data (nothing of it for HEAD). Returns how many of data's bytes were
// taken (sent, or parked for the reader); the body bytes sent are added to the connection's count.
int64_t conn_push(WebConnection* conn, const void* data, int64_t len);
// Sends the gathered head and then len bytes of fd from offset: parked like conn_push when the client is slow.
void conn_push_file(WebConnection* conn, UniqueFd file, int64_t offset, int64_t len);
// Reads what the client sends, waiting up to the head time-out; 0 at its end, -1 on failure or time-out.
int conn_pull(WebConnection* conn, void* buf, int len);
// Waits until fd is ready for events; false on time-out or once the server stops.
bool wait_ready(WebServerContext* ctx, int fd, short events, int ms);
void close_socket_gracefully(int sock);
std::string dotted(uint32_t host_order_ip);
std::string escape_log_text(const char* text);
void* call_user(WebConnection* conn, WebEvent event);
void bind_client(WebConnection* conn, WebServerContext* ctx, WebClient* client);

// Reader and workers (WebReader.cpp)
void master_thread(WebServerContext* ctx);
void worker_thread(WebServerContext* ctx);
// Sends on a parked reply without waiting: 1 done, 0 the socket is full (*events says what to wait for), -1 failed.
int send_parked(WebClient* client, uint32_t* events);

// Access list (WebServer.cpp): 1 allowed, 0 refused, -1 a malformed list.
int check_acl(WebServerContext* ctx, uint32_t remote_ip);

// Heads (WebParse.cpp)
int get_request_len(const char* buf, int buflen);
int parse_http_headers(char** buf, WebRequestInfo* ri);
// The request line and headers of a buffer, parsed in place; header_lines receives how many header lines the
// head holds (only the first 64 are kept). False for a request line or a header line that cannot be read.
bool web_parse_request(char* buf, WebRequestInfo* ri, int* header_lines = nullptr);
struct WebFraming {
  int status = 0;  // 0: the head frames its body soundly; otherwise the reply to send, and the connection ends
  const char* reason = nullptr;
  const char* detail = nullptr;
  int64_t content_length = -1;
};
WebFraming check_framing(const WebRequestInfo* ri, int header_lines);
const char* get_header(const WebRequestInfo* ri, const char* name);
bool match_extension(const char* path, const char* ext_list);

// Requests (WebDispatch.cpp)
WebNext process_new_connection(WebConnection* conn);
void send_http_error(WebConnection* conn, int status, const char* reason, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
// The body of the request, to a file, a pipe or a proxy peer (exactly one of them).
bool forward_request_body(WebConnection* conn, FILE* fp, int pipe_fd, WebConnection* peer);
bool should_keep_alive(WebConnection* conn);
// The access-log line of a reply the reader finished, with the body bytes that went out.
void write_parked_access_log(WebServerContext* ctx, const ParkedReply& reply);
const char* connection_word(WebConnection* conn);
std::string document_root_for(WebConnection* conn, const char* uri, const char** rest);
bool path_inside(const std::string& root, const std::string& path);
// In place: "\" becomes "/"; after every "/", further "/", "." segments and ".." are dropped.
void normalize_uri(char* uri);
int64_t web_now();

struct FileStat {
  bool is_directory = false;
  bool is_regular = false;
  int64_t size = 0;
  int64_t mtime = 0;
};

// Digest authorisation (WebAuth.cpp)
std::string make_nonce(const unsigned char* key, int64_t now);
bool check_nonce(const unsigned char* key, const char* nonce, int64_t now);
// st: the path's status, or null when it does not exist.
bool check_authorization(WebConnection* conn, const std::string& path, const FileStat* st);
bool is_authorized_for_put(WebConnection* conn);
void send_authorization_request(WebConnection* conn);

// Files (WebFiles.cpp)
// The file system form of a path, or "" for a name refused as suspicious.
std::string native_path(const std::string& in);
bool web_stat(const std::string& path, FileStat* st);
int64_t parse_date_string(const char* s);
void serve_file(WebConnection* conn, const std::string& path, const FileStat& st);
void list_directory(WebConnection* conn, const std::string& dir);
void store_file(WebConnection* conn, const std::string& path);
void delete_file(WebConnection* conn, const std::string& path);

// CGI, SSI, proxy (WebCgi.cpp, WebSsi.cpp, WebProxy.cpp)
void run_cgi_program(WebConnection* conn, const char* path);
void send_ssi_page(WebConnection* conn, const char* path);
void handle_proxy_request(WebConnection* conn);

// A child process in a group of its own, ended with its group when its owner goes.
class ChildProcess {
 public:
  ChildProcess() = default;
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  ChildProcess(ChildProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
  ChildProcess& operator=(ChildProcess&&) = delete;
  ~ChildProcess();
  bool valid() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // True once the child has ended (it is then reaped).
  bool Finished();

 private:
  pid_t pid_ = -1;
};
// Starts args[0] with the given standard input and output in dir, with nothing else inherited.
ChildProcess start_child(const std::vector<std::string>& args, const std::vector<std::string>& env, int in_fd,
                         int out_fd, const std::string& dir);

}  // namespace tessaly_web

using namespace tessaly_web;
