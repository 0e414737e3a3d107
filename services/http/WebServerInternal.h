// Shared by the server's own sources only.
#pragma once

#include "services/http/KeyWords.h"
#include "services/http/WebServer.h"

#include <netinet/in.h>
#include <openssl/ssl.h>

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

enum WebOption {
  CGI_EXTENSIONS, CGI_ENVIRONMENT, PUT_DELETE_PASSWORDS_FILE, CGI_INTERPRETER, PROTECT_URI,
  AUTHENTICATION_DOMAIN, SSI_EXTENSIONS, ACCESS_LOG_FILE, SSL_CHAIN_FILE, ENABLE_DIRECTORY_LISTING,
  ERROR_LOG_FILE, GLOBAL_PASSWORDS_FILE, INDEX_FILES, ENABLE_KEEP_ALIVE, ACCESS_CONTROL_LIST, MAX_REQUEST_SIZE,
  EXTRA_MIME_TYPES, LISTENING_PORTS, DOCUMENT_ROOT, SSL_CERTIFICATE, NUM_THREADS, RUN_AS_USER, NUM_OPTIONS
};

struct SocketRecord {
  SocketRecord* next = nullptr;
  int sock = -1;
  sockaddr_in lsa{};
  socklen_t lsa_len = 0;
  sockaddr_in rsa{};
  socklen_t rsa_len = 0;
  int is_ssl = 0;
  int is_proxy = 0;
};

enum { WEB_QUEUE_SIZE = 20 };

struct WebServerContext {
  std::atomic<int> stop_flag{0};  // 0 running, 1 stop asked, 2 accept thread done
  SSL_CTX* ssl_ctx = nullptr;
  SSL_CTX* client_ssl_ctx = nullptr;  // proxy "CONNECT" peers; verifies the upstream
  char* config[NUM_OPTIONS] = {};
  WebCallback user_callback = nullptr;
  void* user_data = nullptr;
  SocketRecord* listening_sockets = nullptr;

  std::mutex mutex;  // guards the queue, its counters, the worker count and the busy sockets
  int num_threads = 0;
  std::condition_variable thread_cond;  // a worker exited
  SocketRecord queue[WEB_QUEUE_SIZE];
  int sq_head = 0;
  int sq_tail = 0;
  std::condition_variable sq_queued;  // a socket was queued (or the server stops)
  std::condition_variable sq_taken;   // a slot was freed
  std::set<int> busy_sockets;         // sockets being served, shut down at stop

  int wake_fd = -1;  // eventfd that ends the accept thread's wait at once
  std::thread master;
  std::vector<std::thread> workers;
  unsigned char nonce_key[32] = {};  // signs digest nonces
  int receive_timeout_ms = 30000;
  int cgi_timeout_ms = 30000;
  std::string trace_log_path;
};

struct WebConnection {
  WebConnection* peer = nullptr;  // outgoing connection of a proxied request
  WebRequestInfo request_info{};
  WebServerContext* ctx = nullptr;
  SSL* ssl = nullptr;
  SocketRecord client;
  int64_t birth_time = 0;
  int64_t num_bytes_sent = 0;
  int64_t content_len = -1;
  int64_t consumed_content = 0;
  char* buf = nullptr;
  int buf_size = 0;
  int request_len = 0;
  int data_len = 0;

  std::string pending;       // head text waiting to go out with the next body bytes
  bool must_close = false;   // this reply ends the connection whatever the client asked
  int keep_alive = -1;       // this request's decision once taken: -1 not yet, 0 close, 1 keep
  std::string raw_uri;       // the URI as the client sent it, for the digest check
  KeyWordRequest host_values;  // this request's own copy of the Host-derived keyword values
};

// The server's own helpers live in a namespace of their own so that the program's other libraries never
// meet their names.
namespace tessaly_web {

// Context and I/O (WebServer.cpp)
void write_error_log(WebConnection* conn, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int conn_printf(WebConnection* conn, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Sends what conn_printf queued, then data; returns how many of data's bytes went out.
int64_t conn_push(WebConnection* conn, const void* data, int64_t len);
int conn_pull(WebConnection* conn, void* buf, int len);
int check_acl(WebServerContext* ctx, uint32_t remote_ip);
void close_socket_gracefully(int sock);
std::string dotted(uint32_t host_order_ip);
std::string escape_log_text(const char* text);
void* call_user(WebConnection* conn, WebEvent event);

// Requests (WebRequest.cpp)
void process_new_connection(WebConnection* conn);
void send_http_error(WebConnection* conn, int status, const char* reason, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
const char* get_header(const WebRequestInfo* ri, const char* name);
bool match_extension(const char* path, const char* ext_list);
int get_request_len(const char* buf, int buflen);
int parse_http_headers(char** buf, WebRequestInfo* ri);
bool forward_request_body(WebConnection* conn, FILE* fp, int sock, SSL* ssl);
bool should_keep_alive(WebConnection* conn);
std::string document_root_for(WebConnection* conn, const char* uri, const char** rest);
bool path_inside(const std::string& root, const std::string& path);
int64_t web_now();

// Digest nonces (WebRequest.cpp)
std::string make_nonce(const unsigned char* key, int64_t now);
bool check_nonce(const unsigned char* key, const char* nonce, int64_t now);

// CGI, SSI, proxy (WebCgi.cpp)
void run_cgi_program(WebConnection* conn, const char* path);
void send_ssi_page(WebConnection* conn, const char* path);
void handle_proxy_request(WebConnection* conn);
void close_peer(WebConnection* peer);

// The parsed request line and headers of a buffer; exposed for the parser tests.
bool web_parse_request(char* buf, WebRequestInfo* ri);

}  // namespace tessaly_web

using namespace tessaly_web;
