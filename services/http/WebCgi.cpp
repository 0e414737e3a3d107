/*
 * Runs a CGI program for one request and relays its reply. run_cgi_program builds the environment
 * block and opens two pipes. It starts the program in its own process group through spawn_process
 * and start_child, and feeds it a POST body. relay_cgi_output then turns the program's header
 * block into an HTTP status line and headers, and streams the rest until the output ends or the
 * CGI deadline passes. The ChildProcess that is returned owns the process: if it goes out of scope
 * while the program still runs, the whole group is killed and reaped, so every early return also
 * ends the program.
 */
#include "services/http/WebServerInternal.h"
#include "services/http/WebTrace.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tessaly_web {

namespace {

// The bytes read at a time. It is also the most a CGI header block may take.
const int kPiece = 512;
const int kEnvSize = 4096;
const int kEnvMax = 62;

// The CGI environment: at most 62 variables in 4096 bytes, as the block the child receives.
struct CgiEnv {
  WebConnection* conn;
  std::vector<std::string> vars;
  size_t used = 0;

  void add(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    // A variable that does not fit the space left is cut to fit, logged with at most 200
    // characters, and still added. Once 62 are held or under 2 bytes remain, later variables are
    // dropped silently. For example, with 4000 bytes used the space is 96, and a 150-character
    // variable keeps 95. used counts each variable's NUL.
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
  // Refusing "_" stops "X_A" from shadowing "X-A", since both would become HTTP_X_A.
  if (*name == '\0') return false;
  for (const char* p = name; *p != '\0'; ++p)
    if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '-') return false;
  return true;
}

void add_header_variables(WebConnection* conn, CgiEnv* env) {
  WebRequestInfo* ri = &conn->request_info;
  for (int i = 0; i < ri->num_headers; ++i) {
    const char* name = ri->http_headers[i].name;
    // "Proxy:" would become HTTP_PROXY, which many programs take as their outgoing proxy.
    if (!cgi_header_name_ok(name) || strcasecmp(name, "Proxy") == 0) continue;
    std::string upper;
    // For example, "X-Forwarded-For" becomes HTTP_X_FORWARDED_FOR.
    for (const char* p = name; *p != '\0'; ++p)
      upper += *p == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    env->add("HTTP_%s=%s", upper.c_str(), ri->http_headers[i].value);
  }
}

void build_cgi_environment(WebConnection* conn, const char* path, CgiEnv* env) {
  // Variables are added in a fixed order, and add drops whatever no longer fits. So the standard
  // ones come first, request headers next, and CGI_ENVIRONMENT items last, which makes them the
  // first lost when the block is full.
  WebServerContext* ctx = conn->ctx;
  WebRequestInfo* ri = &conn->request_info;
  env->add("SERVER_NAME=%s", ctx->option(AUTHENTICATION_DOMAIN));
  const char* rest = nullptr;
  const std::string root = document_root_for(conn, ri->uri, &rest);
  env->add("SERVER_ROOT=%.*s", static_cast<int>(root.size()), root.c_str());
  env->add("DOCUMENT_ROOT=%.*s", static_cast<int>(root.size()), root.c_str());
  env->add("GATEWAY_INTERFACE=CGI/1.1");
  env->add("SERVER_PROTOCOL=HTTP/1.1");
  env->add("REDIRECT_STATUS=200");
  // This is the port the connection arrived on, read from the listening side's address.
  env->add("SERVER_PORT=%d", ntohs(conn->client.lsa.sin_port));
  env->add("REQUEST_METHOD=%s", ri->request_method);
  env->add("REMOTE_ADDR=%s", dotted(ri->remote_ip).c_str());
  env->add("REMOTE_PORT=%d", ri->remote_port);
  env->add("REQUEST_URI=%s", ri->uri);
  // SCRIPT_NAME is the URI's folder plus the last part of the program path with its slash. For
  // example, uri "/cgi/run.pl" with path "/srv/cgi/run.pl" gives "/cgi/run.pl".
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
  // Only these variables from the server's own environment pass through.
  for (const char* name : {"PATH", "COMSPEC", "SYSTEMROOT", "PERLLIB"})
    if (const char* s = std::getenv(name)) env->add("%s=%s", name, s);
  // authorize fills remote_user once a digest check has passed.
  if (ri->remote_user != nullptr) {
    env->add("REMOTE_USER=%s", ri->remote_user);
    env->add("AUTH_TYPE=Digest");
  }
  add_header_variables(conn, env);
  // Each comma-separated item is added as written, in "NAME=value" form.
  if (const char* list = ctx->option(CGI_ENVIRONMENT)) {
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

// Splits on whitespace with no quoting, so "/usr/bin/env perl -w" gives three words.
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

ChildProcess spawn_process(WebConnection* conn, const std::string& dir, const std::string& prog, const CgiEnv& env,
                           int in_fd, int out_fd) {
  std::string interp;
  // A configured interpreter applies to every program; otherwise the program's "#!" line is used.
  // With neither, interp stays empty and the program itself is executed.
  if (const char* configured = conn->ctx->option(CGI_INTERPRETER)) {
    interp = configured;
  } else if (FilePtr fp = open_file((dir + "/" + prog).c_str(), "r")) {
    char line[260] = "";
    if (std::fgets(line, sizeof line, fp.get()) != nullptr && line[0] == '#' && line[1] == '!') {
      // Trailing whitespace, including the newline, is trimmed. A first line longer than 259
      // characters is cut.
      interp = line + 2;
      while (!interp.empty() && std::isspace(static_cast<unsigned char>(interp.back()))) interp.pop_back();
    }
  }
  // cmdline is used only for the trace and the error log; args are what actually runs.
  const std::string cmdline = interp + (interp.empty() ? "" : " ") + dir + "/" + prog;
  web_trace("spawn_process", 1455, "Running [%s]", cmdline.c_str());
  // execve does no PATH search, so the interpreter's first word must be a path to the file. For
  // example, dir "cgi", prog "a.pl" and "#!/usr/bin/perl" give {"/usr/bin/perl", "./a.pl"}, run
  // inside "cgi".
  std::vector<std::string> args = split_words(interp);
  // The child starts in dir, so a relative folder must not be applied twice.
  args.push_back(!dir.empty() && dir[0] == '/' ? dir + "/" + prog : "./" + prog);
  ChildProcess child = start_child(args, env.vars, in_fd, out_fd, dir);
  if (!child.valid()) write_error_log(conn, "%s: CreateProcess(%s): %d", "spawn_process", cmdline.c_str(), errno);
  return child;
}

// Reads from fd until something arrives, the end, or the deadline (-2). The stop of the server counts as a
// deadline too.
int read_until(WebConnection* conn, int fd, char* buf, int len, WebClock::time_point deadline) {
  // Each wait lasts at most 200 ms, so a stop of the server is noticed within that time. A return
  // of -2 means deadline or stop; otherwise read's result is returned, which is 0 at the end and
  // -1 on error.
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - WebClock::now()).count();
    if (left <= 0 || conn->ctx->stop_flag.load() != 0) return -2;
    if (!wait_ready(conn->ctx, fd, POLLIN, static_cast<int>(left < 200 ? left : 200))) continue;
    const ssize_t n = ::read(fd, buf, static_cast<size_t>(len));
    if (n < 0 && errno == EINTR) continue;
    return static_cast<int>(n);
  }
}

bool make_pipe(UniqueFd* read_end, UniqueFd* write_end) {
  int fds[2];
  // Close-on-exec keeps these ends out of other programs started in the meantime. The child gets
  // its two ends through dup2, which does not copy the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end->reset(fds[0]);
  write_end->reset(fds[1]);
  return true;
}

// Relays the child's header block, then everything else it writes, until its output ends.
void relay_cgi_output(WebConnection* conn, int out_fd, WebClock::time_point deadline) {
  char head[kPiece + 1];
  int got = 0, head_len = 0;
  // Reads until the header block is complete. A block that does not end within 512 bytes, or
  // output that ends first, gives a 500 that shows what arrived.
  while (got < kPiece && head_len == 0) {
    const int n = read_until(conn, out_fd, head + got, kPiece - got, deadline);
    if (n <= 0) break;
    got += n;
    head_len = get_request_len(head, got);
  }
  if (head_len <= 0) {
    send_http_error(conn, 500, "Internal Server Error", "CGI program sent malformed HTTP headers: [%.*s]", got, head);
    return;
  }
  // Parsing works on a NUL-ended copy of just the header block.
  std::vector<char> parse(head, head + head_len);
  parse.push_back('\0');
  WebRequestInfo cgi{};
  char* cursor = parse.data();
  parse_http_headers(&cursor, &cgi);
  int status = 200;
  // "Status: 404 Not Found" gives 404 through atoi, and a missing Status header gives 200. Every
  // header, Status included, is echoed.
  if (const char* s = get_header(&cgi, "Status")) status = std::atoi(s);
  conn->request_info.status_code = status;
  conn_printf(conn, "HTTP/1.1 %d OK\r\n", status);
  for (int i = 0; i < cgi.num_headers; ++i)
    conn_printf(conn, "%s: %s\r\n", cgi.http_headers[i].name, cgi.http_headers[i].value);
  conn_printf(conn, "\r\n");
  // Body bytes that arrived together with the header block are sent first.
  conn_push(conn, head + head_len, got - head_len);
  char piece[kPiece];
  int n;
  // Relaying stops at the end of output, at the deadline or stop, or on a short push.
  while ((n = read_until(conn, out_fd, piece, sizeof piece, deadline)) > 0) {
    if (conn_push(conn, piece, n) != n) break;
  }
}

}  // namespace

ChildProcess::~ChildProcess() {
  // A negative pid signals the whole group the child heads, which also reaches programs it
  // started. waitpid then reaps it so no zombie remains.
  if (pid_ <= 0 || Finished()) return;
  ::kill(-pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

bool ChildProcess::Finished() {
  int status = 0;
  if (pid_ <= 0) return true;
  // Once the child is reaped, pid_ becomes -1, so the destructor never signals a reused pid.
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
  pid_ = -1;
  return true;
}

ChildProcess start_child(const std::vector<std::string>& args, const std::vector<std::string>& env, int in_fd,
                         int out_fd, const std::string& dir) {
  // argv and envp are built before fork because the child may only make async-signal-safe calls,
  // and those exclude allocation.
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    ::setpgid(0, 0);
    // File descriptors 0 and 1 made by dup2 have no close-on-exec, so they survive execve while
    // close_range removes everything from 3 up. Standard error stays the server's. Any failure
    // exits with 127.
    if (::dup2(in_fd, 0) < 0 || ::dup2(out_fd, 1) < 0) ::_exit(127);
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) ::_exit(127);
    ::close_range(3, ~0U, 0);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  // The parent also sets the group, so the group exists before a kill can target it, whichever
  // process runs first. A failed fork gives -1, which Finished treats as finished.
  if (pid > 0) ::setpgid(pid, pid);
  return ChildProcess(pid);
}

void run_cgi_program(WebConnection* conn, const char* path) {
  // The reply has no length: it ends when the connection closes, and it is relayed as the program writes it.
  conn->must_close = true;
  conn->send_mode = WebSendMode::WAIT;
  CgiEnv env{conn, {}, 0};
  build_cgi_environment(conn, path, &env);
  const char* slash = std::strrchr(path, '/');
  // "/srv/cgi/a.pl" gives dir "/srv/cgi" and prog "a.pl". A path without a slash gives "." and the
  // path itself.
  const std::string dir = slash != nullptr ? std::string(path, slash) : std::string(".");
  const std::string prog = slash != nullptr ? std::string(slash + 1) : std::string(path);

  UniqueFd in_read, in_write, out_read, out_write;
  if (!make_pipe(&in_read, &in_write) || !make_pipe(&out_read, &out_write)) {
    send_http_error(conn, 500, "Internal Server Error", "Cannot create CGI pipe: %s", std::strerror(errno));
    return;
  }
  ChildProcess child = spawn_process(conn, dir, prog, env, in_read.get(), out_write.get());
  // The parent closes its copies of the child's ends; otherwise out_read would never see end of
  // file, because the parent would still hold the write end open.
  in_read.reset();
  out_write.reset();
  if (!child.valid()) return;
  // The deadline is counted from the program's start, so time spent forwarding the body counts
  // against the relay.
  const auto deadline = WebClock::now() + std::chrono::milliseconds(conn->ctx->timeouts.cgi_ms);
  if (std::strcmp(conn->request_info.request_method, "POST") == 0) {
    // Non-blocking, so that a program that never reads its input cannot hold the worker.
    ::fcntl(in_write.get(), F_SETFL, ::fcntl(in_write.get(), F_GETFL) | O_NONBLOCK);
    // On failure, returning destroys the child and kills its group.
    if (!forward_request_body(conn, nullptr, in_write.get(), nullptr)) return;
  }
  // Closing the write end gives the program end of file on its input. Requests other than POST get
  // empty input this way.
  in_write.reset();
  relay_cgi_output(conn, out_read.get(), deadline);
}

}  // namespace tessaly_web
