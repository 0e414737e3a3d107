/*
 * Serves a server-side-include page. send_ssi_page writes a 200 header with no length, then
 * expand_ssi_file streams the file, copying plain text through conn_push and catching each
 * "<!--#...>" tag. An include tag names a path that must lie inside the document root; that file
 * is either expanded again, when its extension is an SSI one, or copied raw. An exec tag runs a
 * shell command whose output is discarded. Nesting depth is passed as a parameter and starts at 0.
 */
#include "services/http/WebServerInternal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace tessaly_web {

namespace {

// Buffer size for copying and for collecting tags. expand_ssi_file holds kPiece + 1 bytes: plain
// text is flushed when it reaches kPiece, and a tag is cut off before it nears that size, which
// leaves room for its closing '>' and a NUL.
const int kPiece = 512;

void send_plain(WebConnection* conn, const char* data, int len) { conn_push(conn, data, len); }

void expand_ssi_file(WebConnection* conn, const char* path, FILE* fp, int depth);

// True only when the request maps to a non-empty document root and the path lies inside it, so a
// request with no root refuses every include.
bool ssi_target_allowed(WebConnection* conn, const std::string& file) {
  const char* rest = nullptr;
  const std::string root = document_root_for(conn, conn->request_info.uri, &rest);
  return !root.empty() && path_inside(root, file);
}

// tag points just past "include", so it starts with the space before the attribute. Three forms
// are tried in order: virtual= joins the name to the document root, file= takes the name as
// written, and a bare quoted name is relative to the directory of ssi, or "." when ssi has no
// slash. Example: ssi "/www/a/page.shtml" with tag ` "foot.html"` gives "/www/a/foot.html". At
// most 511 characters of the name are read.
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
    // A refused path is logged in the same form as a failed open, using the EACCES text.
    write_error_log(conn, "Cannot open SSI #include: [%s]: fopen(%s): %s", tag, file.c_str(), std::strerror(EACCES));
    return;
  }
  FilePtr fp = open_file(file.c_str(), "rb");
  if (!fp) {
    write_error_log(conn, "Cannot open SSI #include: [%s]: fopen(%s): %s", tag, file.c_str(), std::strerror(errno));
    return;
  }
  // Nested SSI files are expanded one level deeper. Expansion stops once depth would pass 10, so a
  // page that includes itself ends after ten levels with one log line.
  if (match_extension(file.c_str(), conn->ctx->option(SSI_EXTENSIONS))) {
    if (depth + 1 > 10) write_error_log(conn, "SSI #include level is too deep (%s)", file.c_str());
    else expand_ssi_file(conn, file.c_str(), fp.get(), depth + 1);
    return;
  }
  // Other files are copied in kPiece-byte chunks until fread returns 0, at end of file or on a
  // read error.
  char piece[kPiece];
  size_t n;
  while ((n = std::fread(piece, 1, sizeof piece, fp.get())) > 0) send_plain(conn, piece, static_cast<int>(n));
}

// tag starts just past "exec". The command is the first quoted string, read up to 511 characters.
void exec_ssi_command(WebConnection* conn, const char* tag) {
  char cmd[512];
  if (std::sscanf(tag, " \"%511[^\"]\"", cmd) != 1) {
    write_error_log(conn, "Bad SSI #exec: [%s]", tag);
    return;
  }
  // The page's own command, through the shell as the page author wrote it; its output is not sent.
  UniqueFd devnull(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!devnull.valid()) {
    write_error_log(conn, "Cannot SSI #exec: [%s]: %s", cmd, std::strerror(errno));
    return;
  }
  // The child gets a copy of the whole server process environment.
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
  // The text runs as the single argument of /bin/sh -c, so shell syntax in it is interpreted.
  ChildProcess child = start_child({"/bin/sh", "-c", cmd}, env, devnull.get(), devnull.get(), std::string());
  if (!child.valid()) {
    write_error_log(conn, "Cannot SSI #exec: [%s]: %s", cmd, std::strerror(errno));
    return;
  }
  // A command still running at the time-out or the stop is ended with its group.
  const auto deadline = WebClock::now() + std::chrono::milliseconds(conn->ctx->timeouts.cgi_ms);
  while (!child.Finished() && WebClock::now() < deadline && conn->ctx->stop_flag.load() == 0) ::usleep(10 * 1000);
}

// Works as a small state machine. Outside a tag, characters collect in buf and are flushed at
// kPiece bytes or before each '<'. A '<' starts collecting a tag, which ends at the first '>'.
// Example: "<b>" leaves tag mode at '>' with len 3 and is sent unchanged, while <!--#include "x"
// --> goes to include_ssi_file.
void expand_ssi_file(WebConnection* conn, const char* path, FILE* fp, int depth) {
  char buf[kPiece + 1];
  int len = 0;
  bool in_tag = false;
  int ch;
  while ((ch = std::fgetc(fp)) != EOF) {
    if (in_tag && ch == '>') {
      buf[len++] = '>';
      buf[len] = '\0';
      // A finished tag is a directive only when it is at least 6 characters long and starts with
      // "<!--#". Command names are matched by prefix, so buf + 12 and buf + 9 point just past
      // "include" and "exec".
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
      // Once five characters show this is not a directive, collection stops but the buffer is
      // kept, and the rest goes out as ordinary text.
      if (len == 5 && std::memcmp(buf, "<!--#", 5) != 0) {
        in_tag = false;
      } else if (len >= kPiece - 2) {
        write_error_log(conn, "%s: SSI tag is too large", path);
        len = 0;
        buf[len++] = static_cast<char>(ch);
        in_tag = false;
      }
    } else if (ch == '<') {
      // Pending text is flushed first so a tag always starts at buf[0], where the prefix checks
      // look.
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
  // Text left at end of file, including an unclosed tag, is sent as it stands.
  if (len > 0) send_plain(conn, buf, len);
}

}  // namespace

void send_ssi_page(WebConnection* conn, const char* path) {
  FilePtr fp = open_file(path, "rb");
  if (!fp) {
    // A failed open becomes a 500 response before any header has been written.
    send_http_error(conn, 500, "Internal Server Error", "fopen(%s): %s", path, std::strerror(errno));
    return;
  }
  // The page has no length: it ends when the connection closes, and it goes out as it is expanded.
  conn->must_close = true;
  conn->send_mode = WebSendMode::WAIT;
  conn->request_info.status_code = 200;
  conn_printf(conn, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: %s\r\n\r\n", "close");
  // A HEAD request runs none of the page's commands.
  if (!conn->head_only) expand_ssi_file(conn, path, fp.get(), 0);
  conn_push(conn, "", 0);
}

}  // namespace tessaly_web
