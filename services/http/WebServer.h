// The embedded HTTP/1.1 server that serves the instance's web folder.
#pragma once

#include <cstdint>

struct WebServerContext;
struct WebConnection;

enum WebEvent {
  WEB_REQUEST_BEGIN = 0,  // before each request is handled; the result is ignored
  WEB_ERROR_PAGE = 1,     // before an error reply; non-null: the callback sent the page
  WEB_LOG_LINE = 2,       // before an error line is written; non-null: the line is handled
  WEB_SSL_SETUP = 3,      // once, with the new SSL_CTX passed in place of the connection
};

struct WebHeader {
  char* name;
  char* value;
};

enum { WEB_MAX_HEADERS = 64 };

struct WebRequestInfo {
  void* user_data;
  char* request_method;
  char* uri;
  char* http_version;   // the text after "HTTP/"
  char* query_string;   // after the first "?", or null
  char* remote_user;    // user of an accepted digest authorisation (owned), or null
  char* log_message;    // set only while an error line is offered to the callback
  uint32_t remote_ip;   // host byte order
  int remote_port;
  int status_code;      // -1 until a reply is chosen
  int is_ssl;
  int num_headers;
  WebHeader http_headers[WEB_MAX_HEADERS];
};

typedef void* (*WebCallback)(WebEvent event, WebConnection* conn, const WebRequestInfo* request_info);

// options: name, value, name, value, ..., nullptr. Names are the short or the long option names.
// Returns null when the server cannot start.
WebServerContext* web_start(WebCallback callback, void* user_data, const char** options);
// Stops the threads, closes every socket and frees the context; a null context does nothing.
void web_shutdown(WebServerContext* ctx);

// The request callback the server always installs.
void* HtmlCallback(WebEvent event, WebConnection* conn, const WebRequestInfo* request_info);

// The running value of an option (long name), or null.
const char* web_get_option(const WebServerContext* ctx, const char* name);
// The local port of the index-th listening socket (most recently opened first), or -1.
int web_listening_port(const WebServerContext* ctx, int index);

// Seams for tests and the program, set before web_start, in milliseconds: how long a request head may take
// from its first byte (and a request body may pause), how long a kept-alive connection may idle, how long a
// reply may make no progress, and how long a CGI program may run.
void web_set_receive_timeout(int milliseconds);
void web_set_idle_timeout(int milliseconds);
void web_set_send_timeout(int milliseconds);
void web_set_cgi_timeout(int milliseconds);
