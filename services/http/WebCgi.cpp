#include "services/http/WebServerInternal.h"
#include "services/http/WebTrace.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <openssl/x509v3.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

extern char** environ;

namespace tessaly_web {

namespace {

const int kPiece = 512;
const int kEnvSize = 4096;
const int kEnvMax = 62;

using Clock = std::chrono::steady_clock;

// The CGI environment: at most 62 variables in 4096 bytes, as the block the child receives.
struct CgiEnv {
  WebConnection* conn;
  std::vector<std::string> vars;
  size_t used = 0;

  void add(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    if (static_cast<int>(vars.size()) >= kEnvMax) return;
    const size_t space = kEnvSize - used;
    if (space < 2) return;
    char text[kEnvSize];
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(text, space, fmt, ap);
    va_end(ap);
    if (n < 0) return;
    if (static_cast<size_t>(n) >= space) write_error_log(conn, "truncating vsnprintf buffer: [%.*s]", 200, text);
    vars.emplace_back(text);
    used += vars.back().size() + 1;
  }
};

// Only names made of letters, digits and "-" become HTTP_ variables.
bool cgi_header_name_ok(const char* name) {
  if (*name == '\0') return false;
  for (const char* p = name; *p != '\0'; ++p)
    if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '-') return false;
  return true;
}

void build_cgi_environment(WebConnection* conn, const char* path, CgiEnv* env) {
  WebServerContext* ctx = conn->ctx;
  WebRequestInfo* ri = &conn->request_info;
  env->add("SERVER_NAME=%s", ctx->config[AUTHENTICATION_DOMAIN]);
  const char* rest = nullptr;
  const std::string root = document_root_for(conn, ri->uri, &rest);
  env->add("SERVER_ROOT=%.*s", static_cast<int>(root.size()), root.c_str());
  env->add("DOCUMENT_ROOT=%.*s", static_cast<int>(root.size()), root.c_str());
  env->add("GATEWAY_INTERFACE=CGI/1.1");
  env->add("SERVER_PROTOCOL=HTTP/1.1");
  env->add("REDIRECT_STATUS=200");
  env->add("SERVER_PORT=%d", ntohs(conn->client.lsa.sin_port));
  env->add("REQUEST_METHOD=%s", ri->request_method);
  env->add("REMOTE_ADDR=%s", dotted(ri->remote_ip).c_str());
  env->add("REMOTE_PORT=%d", ri->remote_port);
  env->add("REQUEST_URI=%s", ri->uri);
  const char* uri_slash = std::strrchr(ri->uri, '/');
  const int uri_dir = uri_slash != nullptr ? static_cast<int>(uri_slash - ri->uri) : 0;
  const char* prog = std::strrchr(path, '/');
  env->add("SCRIPT_NAME=%.*s%s", uri_dir, ri->uri, prog != nullptr ? prog : path);
  env->add("SCRIPT_FILENAME=%s", path);
  env->add("PATH_TRANSLATED=%s", path);
  env->add("HTTPS=%s", ri->is_ssl ? "on" : "off");
  if (const char* s = get_header(ri, "Content-Type")) env->add("CONTENT_TYPE=%s", s);
  if (ri->query_string != nullptr) env->add("QUERY_STRING=%s", ri->query_string);
  if (const char* s = get_header(ri, "Content-Length")) env->add("CONTENT_LENGTH=%s", s);
  for (const char* name : {"PATH", "COMSPEC", "SYSTEMROOT", "PERLLIB"})
    if (const char* s = std::getenv(name)) env->add("%s=%s", name, s);
  if (ri->remote_user != nullptr) {
    env->add("REMOTE_USER=%s", ri->remote_user);
    env->add("AUTH_TYPE=Digest");
  }
  for (int i = 0; i < ri->num_headers; ++i) {
    const char* name = ri->http_headers[i].name;
    // "Proxy:" would become HTTP_PROXY, which many programs take as their outgoing proxy.
    if (!cgi_header_name_ok(name) || strcasecmp(name, "Proxy") == 0) continue;
    std::string upper;
    for (const char* p = name; *p != '\0'; ++p) upper += *p == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    env->add("HTTP_%s=%s", upper.c_str(), ri->http_headers[i].value);
  }
  if (const char* list = ctx->config[CGI_ENVIRONMENT]) {
    const char* p = list;
    while (*p != '\0') {
      const char* comma = std::strchr(p, ',');
      const std::string item = comma != nullptr ? std::string(p, comma) : std::string(p);
      env->add("%s", item.c_str());
      if (comma == nullptr) break;
      p = comma + 1;
    }
  }
}

std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    size_t j = i;
    while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
    if (j > i) words.push_back(text.substr(i, j - i));
    i = j;
  }
  return words;
}

// Starts argv[0] with the given standard input and output in its own process group, in dir, with nothing else
// inherited. Returns the child's pid or -1.
pid_t start_child(const std::vector<std::string>& args, const std::vector<std::string>& env, int in_fd, int out_fd,
                  const std::string& dir) {
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    ::setpgid(0, 0);
    if (::dup2(in_fd, 0) < 0 || ::dup2(out_fd, 1) < 0) ::_exit(127);
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) ::_exit(127);
    ::close_range(3, ~0U, 0);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  if (pid > 0) ::setpgid(pid, pid);
  return pid;
}

// Ends the child's whole group if it still runs and reaps the child.
void end_child(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) == pid) return;
  ::kill(-pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

pid_t spawn_process(WebConnection* conn, const std::string& dir, const std::string& prog, const CgiEnv& env, int in_fd,
                    int out_fd) {
  std::string interp;
  if (const char* configured = conn->ctx->config[CGI_INTERPRETER]) {
    interp = configured;
  } else {
    FILE* fp = std::fopen((dir + "/" + prog).c_str(), "r");
    char line[260] = "";
    if (fp != nullptr) {
      if (std::fgets(line, sizeof line, fp) != nullptr && line[0] == '#' && line[1] == '!') {
        interp = line + 2;
        while (!interp.empty() && std::isspace(static_cast<unsigned char>(interp.back()))) interp.pop_back();
      }
      std::fclose(fp);
    }
  }
  const std::string cmdline = interp + (interp.empty() ? "" : " ") + dir + "/" + prog;
  web_trace("spawn_process", 1455, "Running [%s]", cmdline.c_str());
  std::vector<std::string> args = split_words(interp);
  // The child starts in dir, so a relative folder must not be applied twice.
  args.push_back(!dir.empty() && dir[0] == '/' ? dir + "/" + prog : "./" + prog);
  const pid_t pid = start_child(args, env.vars, in_fd, out_fd, dir);
  if (pid < 0) write_error_log(conn, "%s: CreateProcess(%s): %d", "spawn_process", cmdline.c_str(), errno);
  return pid;
}

// Reads from fd until something arrives, the end, or the deadline (-2). The stop of the server counts as a
// deadline too.
int read_until(WebConnection* conn, int fd, char* buf, int len, Clock::time_point deadline) {
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || conn->ctx->stop_flag.load() != 0) return -2;
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left < 200 ? left : 200));
    if (r < 0 && errno != EINTR) return -1;
    if (r <= 0) continue;
    const ssize_t n = ::read(fd, buf, static_cast<size_t>(len));
    if (n < 0 && errno == EINTR) continue;
    return static_cast<int>(n);
  }
}

void send_plain(WebConnection* conn, const char* data, int len) { conn->num_bytes_sent += conn_push(conn, data, len); }

void expand_ssi_file(WebConnection* conn, const char* path, FILE* fp, int depth);

bool ssi_target_allowed(WebConnection* conn, const std::string& file) {
  const char* rest = nullptr;
  const std::string root = document_root_for(conn, conn->request_info.uri, &rest);
  return !root.empty() && path_inside(root, file);
}

void include_ssi_file(WebConnection* conn, const char* ssi, const char* tag, int depth) {
  char name[512];
  std::string file;
  const char* rest = nullptr;
  const std::string root = document_root_for(conn, conn->request_info.uri, &rest);
  if (std::sscanf(tag, " virtual=\"%511[^\"]\"", name) == 1) {
    file = root + "/" + name;
  } else if (std::sscanf(tag, " file=\"%511[^\"]\"", name) == 1) {
    file = name;
  } else if (std::sscanf(tag, " \"%511[^\"]\"", name) == 1) {
    const char* slash = std::strrchr(ssi, '/');
    file = (slash != nullptr ? std::string(ssi, slash) : std::string(".")) + "/" + name;
  } else {
    write_error_log(conn, "Bad SSI #include: [%s]", tag);
    return;
  }
  // Includes never leave the document root.
  if (!ssi_target_allowed(conn, file)) {
    write_error_log(conn, "Cannot open SSI #include: [%s]: fopen(%s): %s", tag, file.c_str(), std::strerror(EACCES));
    return;
  }
  FILE* fp = std::fopen(file.c_str(), "rb");
  if (fp == nullptr) {
    write_error_log(conn, "Cannot open SSI #include: [%s]: fopen(%s): %s", tag, file.c_str(), std::strerror(errno));
    return;
  }
  if (match_extension(file.c_str(), conn->ctx->config[SSI_EXTENSIONS])) {
    if (depth + 1 > 10) write_error_log(conn, "SSI #include level is too deep (%s)", file.c_str());
    else expand_ssi_file(conn, file.c_str(), fp, depth + 1);
  } else {
    char piece[kPiece];
    size_t n;
    while ((n = std::fread(piece, 1, sizeof piece, fp)) > 0) send_plain(conn, piece, static_cast<int>(n));
  }
  std::fclose(fp);
}

void exec_ssi_command(WebConnection* conn, const char* tag) {
  char cmd[512];
  if (std::sscanf(tag, " \"%511[^\"]\"", cmd) != 1) {
    write_error_log(conn, "Bad SSI #exec: [%s]", tag);
    return;
  }
  // The page's own command, through the shell as the page author wrote it; its output is not sent.
  const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devnull < 0) {
    write_error_log(conn, "Cannot SSI #exec: [%s]: %s", cmd, std::strerror(errno));
    return;
  }
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
  const pid_t pid = start_child({"/bin/sh", "-c", cmd}, env, devnull, devnull, std::string());
  ::close(devnull);
  if (pid < 0) {
    write_error_log(conn, "Cannot SSI #exec: [%s]: %s", cmd, std::strerror(errno));
    return;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(conn->ctx->cgi_timeout_ms);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline || conn->ctx->stop_flag.load() != 0) {
      end_child(pid);
      return;
    }
    ::usleep(10 * 1000);
  }
}

void expand_ssi_file(WebConnection* conn, const char* path, FILE* fp, int depth) {
  char buf[kPiece + 1];
  int len = 0;
  bool in_tag = false;
  int ch;
  while ((ch = std::fgetc(fp)) != EOF) {
    if (in_tag && ch == '>') {
      buf[len++] = '>';
      buf[len] = '\0';
      if (len < 6 || std::memcmp(buf, "<!--#", 5) != 0) {
        send_plain(conn, buf, len);
      } else if (std::strncmp(buf + 5, "include", 7) == 0) {
        include_ssi_file(conn, path, buf + 12, depth);
      } else if (std::strncmp(buf + 5, "exec", 4) == 0) {
        exec_ssi_command(conn, buf + 9);
      } else {
        write_error_log(conn, "%s: unknown SSI command: \"%s\"", path, buf);
      }
      len = 0;
      in_tag = false;
    } else if (in_tag) {
      buf[len++] = static_cast<char>(ch);
      if (len == 5 && std::memcmp(buf, "<!--#", 5) != 0) {
        in_tag = false;
      } else if (len >= kPiece - 2) {
        write_error_log(conn, "%s: SSI tag is too large", path);
        len = 0;
        buf[len++] = static_cast<char>(ch);
        in_tag = false;
      }
    } else if (ch == '<') {
      if (len > 0) send_plain(conn, buf, len);
      len = 0;
      buf[len++] = '<';
      in_tag = true;
    } else {
      buf[len++] = static_cast<char>(ch);
      if (len == kPiece) {
        send_plain(conn, buf, len);
        len = 0;
      }
    }
  }
  if (len > 0) send_plain(conn, buf, len);
}

bool parse_url(const char* url, std::string* host, int* port, int* taken) {
  char h[1025];
  int n = 0;
  *port = 80;
  if (std::sscanf(url, "%*[htps]://%1024[^:]:%d%n", h, port, &n) == 2 || std::sscanf(url, "%1024[^:]:%d%n", h, port, &n) == 2) {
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

WebConnection* web_connect(WebConnection* conn, const std::string& host, int port, bool use_ssl) {
  WebServerContext* ctx = conn->ctx;
  if (use_ssl && ctx->client_ssl_ctx == nullptr) {
    write_error_log(conn, "%s: SSL is not initialized", "web_connect");
    return nullptr;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &res);
  if (rc != 0 || res == nullptr) {
    write_error_log(conn, "%s: gethostbyname(%s): %s", "web_connect", host.c_str(), gai_strerror(rc));
    return nullptr;
  }
  sockaddr_in sin = *reinterpret_cast<sockaddr_in*>(res->ai_addr);
  ::freeaddrinfo(res);
  sin.sin_port = htons(static_cast<uint16_t>(port));
  const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) {
    write_error_log(conn, "%s: socket: %s", "web_connect", std::strerror(errno));
    return nullptr;
  }
  if (::connect(sock, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) {
    write_error_log(conn, "%s: connect(%s:%d): %s", "web_connect", host.c_str(), port, std::strerror(errno));
    ::close(sock);
    return nullptr;
  }
  const int ms = ctx->receive_timeout_ms;
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  WebConnection* peer = new (std::nothrow) WebConnection;
  if (peer == nullptr) {
    write_error_log(conn, "%s: calloc: %s", "web_connect", std::strerror(ENOMEM));
    ::close(sock);
    return nullptr;
  }
  peer->ctx = ctx;
  peer->client.sock = sock;
  peer->client.rsa = sin;
  if (use_ssl) {
    // The upstream must prove it is the host asked for.
    peer->ssl = SSL_new(ctx->client_ssl_ctx);
    bool ok = peer->ssl != nullptr && SSL_set_fd(peer->ssl, sock) == 1 &&
              SSL_set_tlsext_host_name(peer->ssl, host.c_str()) == 1 && SSL_set1_host(peer->ssl, host.c_str()) == 1 &&
              SSL_connect(peer->ssl) == 1;
    if (!ok) {
      close_peer(peer);
      return nullptr;
    }
  }
  return peer;
}

}  // namespace

void close_peer(WebConnection* peer) {
  if (peer == nullptr) return;
  if (peer->ssl != nullptr) SSL_free(peer->ssl);
  if (peer->client.sock >= 0) close_socket_gracefully(peer->client.sock);
  delete peer;
}

void run_cgi_program(WebConnection* conn, const char* path) {
  WebRequestInfo* ri = &conn->request_info;
  // The reply has no length: it ends when the connection closes.
  conn->must_close = true;
  CgiEnv env{conn, {}, 0};
  build_cgi_environment(conn, path, &env);
  const char* slash = std::strrchr(path, '/');
  const std::string dir = slash != nullptr ? std::string(path, slash) : std::string(".");
  const std::string prog = slash != nullptr ? std::string(slash + 1) : std::string(path);

  int in_pipe[2], out_pipe[2];
  if (::pipe2(in_pipe, O_CLOEXEC) != 0) {
    send_http_error(conn, 500, "Internal Server Error", "Cannot create CGI pipe: %s", std::strerror(errno));
    return;
  }
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
    send_http_error(conn, 500, "Internal Server Error", "Cannot create CGI pipe: %s", std::strerror(errno));
    ::close(in_pipe[0]);
    ::close(in_pipe[1]);
    return;
  }
  const pid_t pid = spawn_process(conn, dir, prog, env, in_pipe[0], out_pipe[1]);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  if (pid < 0) {
    ::close(in_pipe[1]);
    ::close(out_pipe[0]);
    return;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(conn->ctx->cgi_timeout_ms);

  if (std::strcmp(ri->request_method, "POST") == 0) {
    // Non-blocking, so that a program that never reads its input cannot hold the worker.
    ::fcntl(in_pipe[1], F_SETFL, ::fcntl(in_pipe[1], F_GETFL) | O_NONBLOCK);
    const bool ok = forward_request_body(conn, nullptr, in_pipe[1], nullptr);
    ::close(in_pipe[1]);
    if (!ok) {
      ::close(out_pipe[0]);
      end_child(pid);
      return;
    }
  } else {
    ::close(in_pipe[1]);
  }

  // The child's header block, read with the same end-of-head rule as a request.
  char head[kPiece + 1];
  int got = 0, head_len = 0;
  while (got < kPiece && head_len == 0) {
    const int n = read_until(conn, out_pipe[0], head + got, kPiece - got, deadline);
    if (n <= 0) break;
    got += n;
    head_len = get_request_len(head, got);
  }
  if (head_len <= 0) {
    send_http_error(conn, 500, "Internal Server Error", "CGI program sent malformed HTTP headers: [%.*s]", got, head);
    ::close(out_pipe[0]);
    end_child(pid);
    return;
  }
  head[got] = '\0';
  std::string block(head, static_cast<size_t>(head_len));
  std::vector<char> parse(block.begin(), block.end());
  parse.push_back('\0');
  WebRequestInfo cgi{};
  char* cursor = parse.data();
  parse_http_headers(&cursor, &cgi);
  int status = 200;
  if (const char* s = get_header(&cgi, "Status")) status = std::atoi(s);
  ri->status_code = status;
  conn_printf(conn, "HTTP/1.1 %d OK\r\n", status);
  for (int i = 0; i < cgi.num_headers; ++i)
    conn_printf(conn, "%s: %s\r\n", cgi.http_headers[i].name, cgi.http_headers[i].value);
  conn_printf(conn, "\r\n");
  send_plain(conn, head + head_len, got - head_len);
  char piece[kPiece];
  int n;
  while ((n = read_until(conn, out_pipe[0], piece, sizeof piece, deadline)) > 0) {
    const int64_t sent = conn_push(conn, piece, n);
    conn->num_bytes_sent += sent;
    if (sent != n) break;
  }
  ::close(out_pipe[0]);
  end_child(pid);
}

void send_ssi_page(WebConnection* conn, const char* path) {
  FILE* fp = std::fopen(path, "rb");
  if (fp == nullptr) {
    send_http_error(conn, 500, "Internal Server Error", "fopen(%s): %s", path, std::strerror(errno));
    return;
  }
  // The page has no length: it ends when the connection closes.
  conn->must_close = true;
  conn->request_info.status_code = 200;
  conn_printf(conn, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: %s\r\n\r\n", "close");
  expand_ssi_file(conn, path, fp, 0);
  conn_push(conn, "", 0);
  std::fclose(fp);
}

void handle_proxy_request(WebConnection* conn) {
  WebRequestInfo* ri = &conn->request_info;
  web_trace("handle_proxy_request", 4049, "URL: %s", ri->uri);
  if (ri->uri[0] == '/') return;
  std::string host;
  int port = 80, taken = 0;
  if (!parse_url(ri->uri, &host, &port, &taken)) return;
  const bool is_connect = std::strcmp(ri->request_method, "CONNECT") == 0;
  if (conn->peer == nullptr) {
    conn->peer = web_connect(conn, host, port, is_connect);
    if (conn->peer == nullptr) return;
  }
  WebConnection* peer = conn->peer;
  conn_printf(peer, "%s %s HTTP/%s\r\n", ri->request_method, ri->uri + taken, ri->http_version);
  for (int i = 0; i < ri->num_headers; ++i)
    conn_printf(peer, "%s: %s\r\n", ri->http_headers[i].name, ri->http_headers[i].value);
  conn_printf(peer, "\r\n");
  conn_push(peer, "", 0);
  bool ok = true;
  if (std::strcmp(ri->request_method, "POST") == 0)
    ok = forward_request_body(conn, nullptr, peer->client.sock, peer->ssl);
  if (ok) {
    char piece[kPiece];
    while (true) {
      const int n = conn_pull(peer, piece, sizeof piece);
      if (n <= 0) break;
      const int64_t sent = conn_push(conn, piece, n);
      conn->num_bytes_sent += sent;
      if (sent != n) break;
    }
  }
  if (!is_connect) {
    close_peer(peer);
    conn->peer = nullptr;
  }
}

}  // namespace tessaly_web
