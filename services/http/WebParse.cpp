/*
 * Turns a raw request head into a request line and a header table, working in place.
 * get_request_len finds where the head ends. web_parse_request then cuts the NUL-terminated head
 * into method, URI, version and header pointers, all of which point into the caller's buffer.
 * check_framing judges that table, together with the count of header lines seen, to settle the
 * body's Content-Length or to refuse the request. The buffer must outlive the WebRequestInfo that
 * points into it.
 */
#include "services/http/WebServerInternal.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tessaly_web {

namespace {

// Ends the line at *p by writing NUL over its "\n", moves *p past it (or onto the final NUL) and
// drops one trailing "\r": "Host: a\r\nX" gives "Host: a" with *p left at "X".
char* next_line(char** p) {
  char* line = *p;
  char* nl = std::strchr(line, '\n');
  if (nl != nullptr) {
    *nl = '\0';
    *p = nl + 1;
  } else {
    *p = line + std::strlen(line);
  }
  const size_t len = std::strlen(line);
  if (len > 0 && line[len - 1] == '\r') line[len - 1] = '\0';
  return line;
}

// Reads header lines up to the first empty one, keeping the first 64. A strict reader refuses a line without a
// name and a colon, so that no header can hide from the framing checks.
bool read_header_lines(char** buf, WebRequestInfo* ri, bool strict, int* lines) {
  ri->num_headers = 0;
  int seen = 0;
  bool ok = true;
  while (**buf != '\0') {
    char* line = next_line(buf);
    if (line[0] == '\0') break;
    char* colon = std::strchr(line, ':');
    // A line with no name or no colon ends the read; a lenient reader treats it as the head's end
    // and still succeeds.
    if (colon == nullptr || colon == line) {
      ok = !strict;
      break;
    }
    *colon = '\0';
    // Only spaces after the colon are skipped; tabs and trailing blanks stay in the value.
    char* value = colon + 1;
    while (*value == ' ') ++value;
    // Every header line is counted but only the first WEB_MAX_HEADERS are kept, so 70 lines with a
    // maximum of 64 give 64 entries and *lines of 70.
    if (seen++ < WEB_MAX_HEADERS) {
      ri->http_headers[ri->num_headers].name = line;
      ri->http_headers[ri->num_headers].value = value;
      ri->num_headers++;
    }
  }
  if (lines != nullptr) *lines = seen;
  return ok;
}

// A Content-Length value: decimal digits, then nothing but blanks.
bool read_length(const char* text, int64_t* value) {
  // A leading digit is required, so strtoll never gets to accept a sign or leading blanks such as
  // "-5" or " 5".
  if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  // ERANGE here means the digits overflow a long long.
  if (errno != 0) return false;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != '\0') return false;
  *value = v;
  return true;
}

WebFraming refuse(int status, const char* reason, const char* detail) {
  WebFraming f;
  f.status = status;
  f.reason = reason;
  f.detail = detail;
  return f;
}

}  // namespace

// Returns the head's length through its empty line, -1 at any control byte other than CR, LF and
// tab (NUL included), or 0 while the end is not in the buffer yet: "GET / HTTP/1.0\n\n" gives 16,
// and CRLF line ends count the same way.
int get_request_len(const char* buf, int buflen) {
  for (int i = 0; i < buflen; ++i) {
    const unsigned char c = static_cast<unsigned char>(buf[i]);
    if ((c < 32 && c != '\r' && c != '\n' && c != '\t') || c == 127) return -1;
    if (c == '\n' && i + 1 < buflen) {
      if (buf[i + 1] == '\n') return i + 2;
      if (buf[i + 1] == '\r' && i + 2 < buflen && buf[i + 2] == '\n') return i + 3;
    }
  }
  return 0;
}

int parse_http_headers(char** buf, WebRequestInfo* ri) {
  read_header_lines(buf, ri, false, nullptr);
  return ri->num_headers;
}

bool web_parse_request(char* buf, WebRequestInfo* ri, int* header_lines) {
  if (header_lines != nullptr) *header_lines = 0;
  while (*buf == ' ' || *buf == '\t' || *buf == '\r' || *buf == '\n') ++buf;
  char* p = buf;
  char* line = next_line(&p);
  char* method = line;
  char* sp = std::strchr(method, ' ');
  if (sp == nullptr) return false;
  *sp++ = '\0';
  while (*sp == ' ') ++sp;
  char* uri = sp;
  sp = std::strchr(uri, ' ');
  if (sp == nullptr) return false;
  *sp++ = '\0';
  while (*sp == ' ') ++sp;
  char* version = sp;
  static const char* const kMethods[] = {"GET", "POST", "HEAD", "CONNECT", "PUT", "DELETE"};
  bool known = false;
  for (const char* m : kMethods) known = known || std::strcmp(m, method) == 0;
  if (!known || std::strncmp(version, "HTTP/", 5) != 0) return false;
  ri->request_method = method;
  ri->uri = uri;
  ri->http_version = version + 5;
  // Header lines are read strictly here, and their count is reported for check_framing.
  return read_header_lines(&p, ri, true, header_lines);
}

WebFraming check_framing(const WebRequestInfo* ri, int header_lines) {
  // A header past the kept ones could change how the body is framed: refuse rather than ignore it.
  if (header_lines > WEB_MAX_HEADERS) return refuse(431, "Request Header Fields Too Large", "");
  // A header name holding a blank, as in "Content-Length : 5", is refused outright, since with the
  // blank it would match none of the framing names below.
  for (int i = 0; i < ri->num_headers; ++i)
    if (std::strpbrk(ri->http_headers[i].name, " \t") != nullptr)
      return refuse(400, "Bad Request", "blank in a header name");
  WebFraming f;
  for (int i = 0; i < ri->num_headers; ++i) {
    const WebHeader& h = ri->http_headers[i];
    // Only Content-Length frames a body here; a chunked body would otherwise be read as the next request.
    if (strcasecmp(h.name, "Transfer-Encoding") == 0)
      return refuse(501, "Not Implemented", "Transfer-Encoding is not implemented");
    if (strcasecmp(h.name, "Content-Length") != 0) continue;
    int64_t v = -1;
    if (!read_length(h.value, &v)) return refuse(400, "Bad Request", "bad Content-Length");
    // A repeated Content-Length must agree: "5" twice passes, but "5" and "6" get 400.
    if (f.content_length >= 0 && f.content_length != v) return refuse(400, "Bad Request", "conflicting Content-Length");
    f.content_length = v;
  }
  return f;
}

const char* get_header(const WebRequestInfo* ri, const char* name) {
  for (int i = 0; i < ri->num_headers; ++i)
    if (strcasecmp(name, ri->http_headers[i].name) == 0) return ri->http_headers[i].value;
  return nullptr;
}

// An empty item, as in ".cgi,,", matches every path; otherwise a path must be longer than the
// extension to match it.
bool match_extension(const char* path, const char* ext_list) {
  if (path == nullptr || ext_list == nullptr) return false;
  const size_t path_len = std::strlen(path);
  const char* p = ext_list;
  while (true) {
    const char* comma = std::strchr(p, ',');
    const size_t len = comma != nullptr ? static_cast<size_t>(comma - p) : std::strlen(p);
    if (len == 0 || (path_len > len && strncasecmp(path + path_len - len, p, len) == 0)) return true;
    if (comma == nullptr) return false;
    p = comma + 1;
  }
}

}  // namespace tessaly_web
