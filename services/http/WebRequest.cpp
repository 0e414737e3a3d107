/*
 * Answers the requests on one client connection. process_new_connection loops: reset_request, read
 * a whole head into conn->buf, parse it in place, and check its version and Content-Length. It
 * then hands the request to the proxy or to dispatch_request, writes the access log, and goes
 * round again while the connection is kept alive. dispatch_request decodes and tidies the URI,
 * maps it to a file under a document root and keeps the path inside that root. It asks for Digest
 * credentials, checked against password files with HMAC-stamped nonces, then stores, deletes,
 * lists, runs or sends the file. Request fields point into conn->buf and are only good until the
 * next reset_request.
 */
#include "services/http/WebServerInternal.h"
#include "services/http/WebTrace.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdarg>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>

namespace tessaly_web {

namespace {

const int kPiece = 512;          // request bodies are copied in pieces of this size
const int64_t kSmallBody = 16384;  // file bodies up to this size leave in one send with their head
const int64_t kNonceLife = 300;  // seconds a digest nonce stays valid

// An extension, with its dot, and the type sent for paths ending in it, compared without case.
struct MimeRow {
  const char* ext;
  const char* type;
};

const MimeRow kMimeTypes[] = {
    {".html", "text/html"}, {".htm", "text/html"}, {".shtm", "text/html"}, {".shtml", "text/html"},
    {".css", "text/css"}, {".js", "application/x-javascript"}, {".ico", "image/x-icon"}, {".gif", "image/gif"},
    {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".png", "image/png"}, {".svg", "image/svg+xml"},
    {".torrent", "application/x-bittorrent"}, {".wav", "audio/x-wav"}, {".mp3", "audio/x-mp3"},
    {".mid", "audio/mid"}, {".m3u", "audio/x-mpegurl"}, {".ram", "audio/x-pn-realaudio"}, {".xml", "text/xml"},
    {".xslt", "application/xml"}, {".ra", "audio/x-pn-realaudio"}, {".doc", "application/msword"},
    {".exe", "application/octet-stream"}, {".zip", "application/x-zip-compressed"}, {".xls", "application/excel"},
    {".tgz", "application/x-tar-gz"}, {".tar", "application/x-tar"}, {".gz", "application/x-gunzip"},
    {".arj", "application/x-arj-compressed"}, {".rar", "application/x-arj-compressed"}, {".rtf", "application/rtf"},
    {".pdf", "application/pdf"}, {".swf", "application/x-shockwave-flash"}, {".mpg", "video/mpeg"},
    {".mpeg", "video/mpeg"}, {".asf", "video/x-ms-asf"}, {".avi", "video/x-msvideo"}, {".bmp", "image/bmp"},
};

struct FileStat {
  bool is_directory = false;
  int64_t size = 0;
  int64_t mtime = 0;
};

// The path must be strictly longer, so a file named just ".html" matches no ".html" row.
bool ends_with_nocase(const char* path, size_t path_len, const char* ext, size_t ext_len) {
  return path_len > ext_len && strncasecmp(path + path_len - ext_len, ext, ext_len) == 0;
}

// "ext=type" items of EXTRA_MIME_TYPES come first and so override the table: ".foo=text/x" makes
// "a.FOO" text/x. Items without "=" are skipped, and anything unmatched is text/plain.
std::string get_mime_type(WebServerContext* ctx, const char* path) {
  const size_t len = std::strlen(path);
  if (const char* list = ctx->config[EXTRA_MIME_TYPES]) {
    const char* p = list;
    while (*p != '\0') {
      const char* comma = std::strchr(p, ',');
      const size_t item = comma != nullptr ? static_cast<size_t>(comma - p) : std::strlen(p);
      // The search stops at the item's end, so an "=" in a later item is never taken for this one.
      const char* eq = static_cast<const char*>(std::memchr(p, '=', item));
      if (eq != nullptr && ends_with_nocase(path, len, p, static_cast<size_t>(eq - p)))
        return std::string(eq + 1, p + item);
      if (comma == nullptr) break;
      p = comma + 1;
    }
  }
  for (const MimeRow& row : kMimeTypes)
    if (ends_with_nocase(path, len, row.ext, std::strlen(row.ext))) return row.type;
  return "text/plain";
}

// The file system form of a path: runs of "/" reduced, trailing "/" dropped; names ending in a way some file
// systems alias (space, "+", ".", non-ASCII) are refused with an empty path.
std::string native_path(const std::string& in) {
  std::string out;
  out.reserve(in.size());
  // Output is capped at PATH_MAX - 1 characters; longer input is cut there.
  for (size_t i = 0; i < in.size() && out.size() < PATH_MAX - 1; ++i) {
    const char c = in[i] == '\\' ? '/' : in[i];
    // "a//b" becomes "a/b"; any "\" has already been turned into "/".
    if (c == '/' && !out.empty() && out.back() == '/' && out.size() > 0) continue;
    out += c;
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  if (!out.empty()) {
    const unsigned char last = static_cast<unsigned char>(out.back());
    // "a.", "a " and "a+" are refused while "a/." and "a/.." pass; the callers here test for the
    // empty result and treat the path as missing.
    if (last == ' ' || last == '+' || last >= 128 || (last == '.' && out.size() > 1 && out[out.size() - 2] != '.' &&
                                                      out[out.size() - 2] != '/')) {
      std::fprintf(stderr, "Rejecting suspicious path: [%s]\n", out.c_str());
      return std::string();
    }
  }
  return out;
}

// False both for a refused name and for a failed stat.
bool web_stat(const std::string& path, FileStat* st) {
  const std::string native = native_path(path);
  struct stat s;
  if (native.empty() || ::stat(native.c_str(), &s) != 0) return false;
  st->is_directory = S_ISDIR(s.st_mode);
  st->size = s.st_size;
  st->mtime = s.st_mtime;
  return true;
}

// Lowercase hex, 32 characters for MD5, the form Digest responses use.
std::string md5_hex(const std::string& text) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int md_len = 0;
  EVP_Digest(text.data(), text.size(), md, &md_len, EVP_md5(), nullptr);
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < md_len; ++i) {
    out += hex[md[i] >> 4];
    out += hex[md[i] & 15];
  }
  return out;
}

// HMAC-SHA256 of the stamp's decimal text under a key read as exactly 32 bytes, cut to its first
// 16 bytes and written as 32 hex characters.
std::string nonce_mac(const unsigned char* key, int64_t stamp) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld", static_cast<long long>(stamp));
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int md_len = 0;
  HMAC(EVP_sha256(), key, 32, reinterpret_cast<const unsigned char*>(text), std::strlen(text), md, &md_len);
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < 16 && i < md_len; ++i) {
    out += hex[md[i] >> 4];
    out += hex[md[i] & 15];
  }
  return out;
}

// Each has_ flag tells a field sent empty from one not sent at all.
struct DigestHeader {
  std::string user, uri, cnonce, response, qop, nc, nonce;
  bool has_user = false, has_uri = false, has_cnonce = false, has_response = false, has_qop = false, has_nc = false,
       has_nonce = false;
};

bool parse_auth_header(const WebRequestInfo* ri, DigestHeader* ah) {
  const char* auth = get_header(ri, "Authorization");
  // Only the Digest scheme counts; any other scheme makes authorize fail.
  if (auth == nullptr || strncasecmp(auth, "Digest ", 7) != 0) return false;
  std::string rest(auth + 7);
  // The parameters are read from at most 511 characters.
  if (rest.size() > 511) rest.resize(511);
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == ',')) ++i;
    const size_t eq = rest.find('=', i);
    if (eq == std::string::npos) break;
    std::string name = rest.substr(i, eq - i);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    i = eq + 1;
    std::string value;
    // A quoted value runs to the next unescaped quote, with "\" keeping the character after it; an
    // unquoted value ends at a comma or space.
    if (i < rest.size() && rest[i] == '"') {
      ++i;
      while (i < rest.size() && rest[i] != '"') {
        if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
        value += rest[i++];
      }
      ++i;
    } else {
      while (i < rest.size() && rest[i] != ',' && rest[i] != ' ') value += rest[i++];
    }
    // Unknown names are ignored, and a repeated name keeps its last value.
    if (name == "username") ah->user = value, ah->has_user = true;
    else if (name == "cnonce") ah->cnonce = value, ah->has_cnonce = true;
    else if (name == "response") ah->response = value, ah->has_response = true;
    else if (name == "uri") ah->uri = value, ah->has_uri = true;
    else if (name == "qop") ah->qop = value, ah->has_qop = true;
    else if (name == "nc") ah->nc = value, ah->has_nc = true;
    else if (name == "nonce") ah->nonce = value, ah->has_nonce = true;
  }
  // A header with a username counts as parsed even when other fields are missing; check_password
  // tests those.
  return ah->has_user;
}

bool check_password(WebConnection* conn, const std::string& ha1, const DigestHeader& ah) {
  if (!ah.has_nonce || !ah.has_nc || !ah.has_cnonce || !ah.has_qop || !ah.has_response || !ah.has_uri) return false;
  // MD5 in hex is 32 characters; a response of any other length cannot match.
  if (ah.response.size() != 32) return false;
  // The nonce must be one of ours and fresh, and the digest must be for this very request.
  if (!check_nonce(conn->ctx->nonce_key, ah.nonce.c_str(), web_now())) return false;
  // The digest must name the URI as the client sent it, query included and before decoding.
  if (ah.uri != conn->raw_uri) return false;
  const std::string ha2 = md5_hex(std::string(conn->request_info.request_method) + ":" + ah.uri);
  // With qop, the expected response is MD5(HA1:nonce:nc:cnonce:qop:HA2), where HA2 is
  // MD5(method:uri) from the line above.
  const std::string expected = md5_hex(ha1 + ":" + ah.nonce + ":" + ah.nc + ":" + ah.cnonce + ":" + ah.qop + ":" + ha2);
  // The comparison ignores case, so uppercase hex from the client also matches.
  return strcasecmp(expected.c_str(), ah.response.c_str()) == 0;
}

// The user name from the header is stored as remote_user before the password is checked, so the
// access log shows it either way.
bool authorize(WebConnection* conn, FILE* fp) {
  DigestHeader ah;
  if (!parse_auth_header(&conn->request_info, &ah)) return false;
  std::free(conn->request_info.remote_user);
  conn->request_info.remote_user = strdup(ah.user.c_str());
  const char* domain = conn->ctx->config[AUTHENTICATION_DOMAIN];
  char line[256];
  while (std::fgets(line, sizeof line, fp) != nullptr) {
    char user[256], dom[256], ha1[256];
    // Lines have the form user:domain:HA1; lines of any other form are skipped.
    if (std::sscanf(line, "%255[^:]:%255[^:]:%255s", user, dom, ha1) != 3) continue;
    // The first line whose user and domain both match decides; with no AUTHENTICATION_DOMAIN
    // configured, no line matches.
    if (ah.user == user && domain != nullptr && std::strcmp(domain, dom) == 0) return check_password(conn, ha1, ah);
  }
  return false;
}

// Opens the passwords file that applies to the request. Returns false when a configured file cannot be opened:
// such a request is refused, never let through.
bool open_auth_file(WebConnection* conn, const std::string& path, FILE** fp) {
  *fp = nullptr;
  WebServerContext* ctx = conn->ctx;
  // PROTECT_URI items "prefix=file" are tried first; the first whose prefix starts the decoded URI
  // picks the file, so "/admin=admin.pw" covers both "/admin/x" and "/administrator".
  if (const char* list = ctx->config[PROTECT_URI]) {
    const char* p = list;
    while (*p != '\0') {
      const char* comma = std::strchr(p, ',');
      const std::string item = comma != nullptr ? std::string(p, comma) : std::string(p);
      const size_t eq = item.find('=');
      if (eq != std::string::npos && std::strncmp(conn->request_info.uri, item.c_str(), eq) == 0) {
        const std::string file = item.substr(eq + 1);
        *fp = std::fopen(file.c_str(), "r");
        if (*fp == nullptr) {
          write_error_log(conn, "%s: cannot open %s: %s", "check_authorization", file.c_str(), std::strerror(errno));
          return false;
        }
        return true;
      }
      if (comma == nullptr) break;
      p = comma + 1;
    }
  }
  // Next, a configured global passwords file covers every URI.
  if (const char* global = ctx->config[GLOBAL_PASSWORDS_FILE]) {
    *fp = std::fopen(global, "r");
    if (*fp == nullptr) {
      write_error_log(conn, "fopen(%s): %s", global, std::strerror(errno));
      return false;
    }
    return true;
  }
  FileStat st;
  std::string dir = path;
  // Otherwise the .htpasswd of the path's own directory is used, or of its parent when the path is
  // not a directory: "root/a/b.txt" uses "root/a/.htpasswd".
  if (!(web_stat(path, &st) && st.is_directory)) {
    const size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
  }
  const std::string file = native_path(dir + "/.htpasswd");
  // An absent or unreadable .htpasswd leaves *fp null, and the request passes without a password.
  if (!file.empty()) *fp = std::fopen(file.c_str(), "r");
  return true;
}

// True when no passwords file applies or the credentials match it; false when a configured file
// fails to open or the check fails.
bool check_authorization(WebConnection* conn, const std::string& path) {
  FILE* fp = nullptr;
  if (!open_auth_file(conn, path, &fp)) return false;
  if (fp == nullptr) return true;
  const bool ok = authorize(conn, fp);
  std::fclose(fp);
  return ok;
}

// PUT and DELETE need their own passwords file; without one configured and openable, they are
// refused.
bool is_authorized_for_put(WebConnection* conn) {
  const char* file = conn->ctx->config[PUT_DELETE_PASSWORDS_FILE];
  if (file == nullptr) return false;
  FILE* fp = std::fopen(file, "r");
  if (fp == nullptr) return false;
  const bool ok = authorize(conn, fp);
  std::fclose(fp);
  return ok;
}

void send_authorization_request(WebConnection* conn) {
  conn->request_info.status_code = 401;
  // Each 401 carries a fresh nonce, accepted for kNonceLife seconds from now.
  const std::string nonce = make_nonce(conn->ctx->nonce_key, web_now());
  conn_printf(conn,
              "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest qop=\"auth\", realm=\"%s\", nonce=\"%s\"\r\n"
              "Content-Length: 0\r\n\r\n",
              conn->ctx->config[AUTHENTICATION_DOMAIN], nonce.c_str());
  conn_push(conn, "", 0);
}

// "%XX" becomes its byte; "+" stays. Returns false for a decoded NUL or control byte.
bool url_decode_in_place(char* s) {
  char* out = s;
  bool clean = true;
  for (char* p = s; *p != '\0'; ++p) {
    char c = *p;
    // A "%" not followed by two hex digits stays as it is: "%4g" is kept, while "%41" becomes "A".
    if (c == '%' && std::isxdigit(static_cast<unsigned char>(p[1])) && std::isxdigit(static_cast<unsigned char>(p[2]))) {
      const char hex[3] = {p[1], p[2], 0};
      c = static_cast<char>(std::strtol(hex, nullptr, 16));
      p += 2;
    }
    const unsigned char u = static_cast<unsigned char>(c);
    // "%00" or "%0a" decode to control bytes and make the caller refuse the whole URI.
    if (u < 32 || u == 127) clean = false;
    *out++ = c;
  }
  *out = '\0';
  return clean;
}

// After every separator, further separators and ".." are dropped; "\" is a separator too.
void remove_double_dots_and_double_slashes(char* s) {
  char* out = s;
  const char* p = s;
  while (*p != '\0') {
    const char c = *p++;
    *out++ = c == '\\' ? '/' : c;
    // "/a/../b" becomes "/a/b" and "//x" becomes "/x"; since decoding runs first, "%2e%2e" is
    // dropped too.
    if (c == '/' || c == '\\') {
      while (*p == '/' || *p == '\\' || (p[0] == '.' && p[1] == '.')) p += p[0] == '.' ? 2 : 1;
    }
  }
  *out = '\0';
}

// The file path is the root chosen for the URI followed by the rest of the URI, with doubled
// slashes collapsed; the root is handed back for the containment check.
std::string convert_uri_to_file_name(WebConnection* conn, const char* uri, std::string* root_out) {
  const char* rest = uri;
  const std::string root = document_root_for(conn, uri, &rest);
  std::string path = root + rest;
  std::string collapsed;
  for (size_t i = 0; i < path.size(); ++i) {
    // i > 0 means collapsed already holds path[0], so back() has a character to read.
    if (i > 0 && path[i] == '/' && collapsed.back() == '/') continue;
    collapsed += path[i];
  }
  web_trace("convert_uri_to_file_name", 1837, "[%s] -> [%s], [%.*s]", uri, collapsed.c_str(),
            static_cast<int>(root.size()), root.c_str());
  *root_out = root;
  return collapsed;
}

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// -1 when the date is not understood.
int64_t parse_date_string(const char* s) {
  int day = 0, year = 0, hour = 0, minute = 0, second = 0;
  char month[4] = {};
  // Accepts "day/Mon/year h:m:s", "day Mon year h:m:s", "Wkd, day Mon year h:m:s" and
  // "day-Mon-year h:m:s"; trailing text such as a zone name is ignored.
  if (std::sscanf(s, "%d/%3s/%d %d:%d:%d", &day, month, &year, &hour, &minute, &second) != 6 &&
      std::sscanf(s, "%d %3s %d %d:%d:%d", &day, month, &year, &hour, &minute, &second) != 6 &&
      std::sscanf(s, "%*3s, %d %3s %d %d:%d:%d", &day, month, &year, &hour, &minute, &second) != 6 &&
      std::sscanf(s, "%d-%3s-%d %d:%d:%d", &day, month, &year, &hour, &minute, &second) != 6)
    return -1;
  int mon = -1;
  for (int i = 0; i < 12; ++i)
    if (std::strcmp(month, kMonths[i]) == 0) mon = i;
  // Month names match only in this exact case: "Nov" matches, "nov" does not.
  if (mon < 0) return -1;
  // Two-digit years are widened: a year below 70 gets 2000 added and any other gets 1900, so 5 and
  // 94 land in different centuries.
  if (year > 1900) {
  } else if (year < 70) year += 2000;
  else year += 1900;
  std::tm tm{};
  tm.tm_mday = day;
  tm.tm_mon = mon;
  tm.tm_year = year - 1900;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  // mktime reads the fields as local time, whatever zone the text named.
  return static_cast<int64_t>(std::mktime(&tm));
}

std::string local_date(int64_t t, const char* format) {
  const time_t tt = static_cast<time_t>(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char text[64];
  std::strftime(text, sizeof text, format, &tm);
  return text;
}

bool client_wants_keep_alive(const WebConnection* conn) {
  const char* header = get_header(&conn->request_info, "Connection");
  // A Connection header decides alone and must be exactly "keep-alive" in any case; "keep-alive,
  // Upgrade" counts as no.
  if (header != nullptr) return strcasecmp(header, "keep-alive") == 0;
  // Without such a header, HTTP/1.1 means keep-alive and 1.0 means close.
  return conn->request_info.http_version != nullptr && std::strcmp(conn->request_info.http_version, "1.1") == 0;
}

const char* connection_word(WebConnection* conn) { return should_keep_alive(conn) ? "keep-alive" : "close"; }

// Plain sockets hand big bodies to the kernel; small ones and TLS go through a buffer, never the whole file.
void send_file_data(WebConnection* conn, int fd, int64_t len) {
  if (conn->ssl == nullptr && len > kSmallBody) {
    const int sock = conn->client.sock;
    // The head waits in the socket for the first body bytes instead of leaving in a segment of its own.
    size_t done = 0;
    while (done < conn->pending.size()) {
      const ssize_t n = ::send(sock, conn->pending.data() + done, conn->pending.size() - done, MSG_NOSIGNAL | MSG_MORE);
      if (n < 0 && errno == EINTR) continue;
      // If the head cannot be sent, the reply ends with no body.
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
    conn->pending.clear();
    while (len > 0) {
      // At most 1 MiB goes per call; with a null offset, sendfile reads from and advances the
      // descriptor's own position, which serve_file set to the range start.
      const ssize_t n = ::sendfile(sock, fd, nullptr, static_cast<size_t>(std::min<int64_t>(len, 1 << 20)));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      conn->num_bytes_sent += n;
      len -= n;
    }
    return;
  }
  std::vector<char> piece(static_cast<size_t>(std::min<int64_t>(len, kSmallBody)) + 1);
  while (len > 0) {
    const int want = static_cast<int>(std::min<int64_t>(len, kSmallBody));
    const ssize_t n = ::read(fd, piece.data(), static_cast<size_t>(want));
    if (n <= 0) break;
    const int64_t sent = conn_push(conn, piece.data(), n);
    conn->num_bytes_sent += sent;
    if (sent != n) break;
    len -= n;
  }
  conn_push(conn, "", 0);
}

// Sends a file, or one range of it, with its head. HTML files are read whole and passed through
// ReplaceKeyWords with this request's host values, so their Content-Length and ranges refer to the
// substituted text.
void serve_file(WebConnection* conn, const std::string& path, const FileStat& st) {
  WebRequestInfo* ri = &conn->request_info;
  const std::string native = native_path(path);
  const std::string mime = get_mime_type(conn->ctx, native.c_str());
  const int fd = native.empty() ? -1 : ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    send_http_error(conn, 500, "Internal Server Error", "fopen(%s): %s", path.c_str(), std::strerror(errno));
    return;
  }
  int64_t size = st.size;
  std::string page;  // the substituted body of an HTML page
  const bool substitute = mime == "text/html";
  if (substitute) {
    std::string raw;
    char piece[4096];
    ssize_t n;
    while ((n = ::read(fd, piece, sizeof piece)) > 0) raw.append(piece, static_cast<size_t>(n));
    int out_len = 0;
    char* out = ReplaceKeyWords(raw.data(), static_cast<int>(raw.size()), &out_len, &conn->host_values);
    // When ReplaceKeyWords returns null, the page stays empty and a zero-length body is sent.
    if (out != nullptr) page.assign(out, static_cast<size_t>(out_len));
    std::free(out);
    web_trace("send_file_data", 2757, "Detect Key word %d %d", static_cast<int>(raw.size()), out_len);
    size = static_cast<int64_t>(page.size());
  }

  int status = 200;
  const char* reason = "OK";
  // first and len start as the whole body; a valid range narrows them.
  int64_t first = 0, len = size;
  char range[128] = "";
  long long r1 = 0, r2 = 0;
  const char* range_header = get_header(ri, "Range");
  // "bytes=100-" reads one field and "bytes=100-199" reads two; a suffix range such as
  // "bytes=-500" reads r1 as -500 and is ignored.
  const int fields = range_header != nullptr ? std::sscanf(range_header, "bytes=%lld-%lld", &r1, &r2) : 0;
  // A range that cannot be satisfied gets 416; one that makes no sense is ignored and the whole body goes out.
  if (fields >= 1 && r1 >= 0 && !(fields == 2 && r2 < r1)) {
    // A start at or past the end, such as 1000 for a 1000-byte file, gets 416 with the real size.
    if (r1 >= size) {
      ::close(fd);
      ri->status_code = 416;
      conn_printf(conn,
                  "HTTP/1.1 416 Requested Range Not Satisfiable\r\nContent-Range: bytes */%lld\r\n"
                  "Content-Length: 0\r\nConnection: %s\r\n\r\n",
                  static_cast<long long>(size), connection_word(conn));
      conn_push(conn, "", 0);
      return;
    }
    first = r1;
    // A last byte past the end is cut to size - 1: for a 1000-byte file, "bytes=100-5000" sends
    // 900 bytes with "Content-Range: bytes 100-999/1000".
    const int64_t last = fields == 2 ? std::min<int64_t>(r2, size - 1) : size - 1;
    len = last - first + 1;
    status = 206;
    reason = "Partial Content";
    std::snprintf(range, sizeof range, "Content-Range: bytes %lld-%lld/%lld\r\n", static_cast<long long>(first),
                  static_cast<long long>(last), static_cast<long long>(size));
  }
  ri->status_code = status;

  char etag[64];
  // The Etag joins the low 32 bits of mtime and size in hex, so it changes when either changes
  // within those bits.
  std::snprintf(etag, sizeof etag, "%lx.%lx", static_cast<unsigned long>(static_cast<uint32_t>(st.mtime)),
                static_cast<unsigned long>(static_cast<uint32_t>(st.size)));
  const char* date_format = "%a, %d %b %Y %H:%M:%S %Z";
  conn_printf(conn,
              "HTTP/1.1 %d %s\r\nDate: %s\r\nLast-Modified: %s\r\nEtag: \"%s\"\r\nContent-Type: %.*s\r\n"
              "Content-Length: %lld\r\nConnection: %s\r\nAccept-Ranges: bytes\r\n%s\r\n",
              status, reason, local_date(web_now(), date_format).c_str(), local_date(st.mtime, date_format).c_str(),
              etag, static_cast<int>(mime.size()), mime.c_str(), static_cast<long long>(len), connection_word(conn),
              range);
  // HEAD gets the same head, Content-Length included, but no body.
  if (std::strcmp(ri->request_method, "HEAD") == 0) {
    conn_push(conn, "", 0);
  } else if (substitute) {
    conn->num_bytes_sent += conn_push(conn, page.data() + first, len);
  } else {
    // The descriptor's position is moved to the range start for send_file_data.
    if (first > 0) ::lseek(fd, static_cast<off_t>(first), SEEK_SET);
    send_file_data(conn, fd, len);
  }
  ::close(fd);
}

struct DirEntry {
  std::string name;
  FileStat st;
};

// Sends an HTML table of a directory's entries, directories first, sorted by the column the query
// names.
void list_directory(WebConnection* conn, const std::string& dir) {
  WebRequestInfo* ri = &conn->request_info;
  const std::string native = native_path(dir);
  DIR* d = native.empty() ? nullptr : ::opendir(native.c_str());
  if (d == nullptr) {
    send_http_error(conn, 500, "Cannot open directory", "Error: opendir(%s): %s", dir.c_str(), std::strerror(errno));
    return;
  }
  // The page has no Content-Length, so closing the connection is what marks its end.
  conn->must_close = true;
  ri->status_code = 200;
  conn_printf(conn, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html; charset=utf-8\r\n\r\n");
  std::vector<DirEntry> entries;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0 ||
        std::strcmp(e->d_name, ".htpasswd") == 0)
      continue;
    DirEntry entry;
    entry.name = e->d_name;
    // An entry whose stat fails keeps zero size and time and counts as a file.
    web_stat(native + "/" + entry.name, &entry.st);
    entries.push_back(std::move(entry));
  }
  ::closedir(d);

  const char* q = ri->query_string;
  // "?sd" sorts by size descending and "?n" by name ascending; no query means name ascending, and
  // an unknown letter keeps directory order within each group.
  const char key = q != nullptr && q[0] != '\0' ? q[0] : 'n';
  const bool descending = q != nullptr && q[0] != '\0' && q[1] == 'd';
  std::stable_sort(entries.begin(), entries.end(), [&](const DirEntry& a, const DirEntry& b) {
    if (a.st.is_directory != b.st.is_directory) return a.st.is_directory;
    int cmp = 0;
    if (key == 'n') cmp = std::strcmp(a.name.c_str(), b.name.c_str());
    else if (key == 'd') cmp = a.st.mtime < b.st.mtime ? -1 : a.st.mtime > b.st.mtime ? 1 : 0;
    else if (key == 's') cmp = a.st.size < b.st.size ? -1 : a.st.size > b.st.size ? 1 : 0;
    return descending ? cmp > 0 : cmp < 0;
  });

  // Names and the URI come from outside: every piece of them in the page is escaped.
  const std::string uri = HtmlEscape(ri->uri, std::strlen(ri->uri));
  // The column links ask for the opposite order, so clicking a header again flips it.
  const char sort = descending ? 'a' : 'd';
  auto emit = [&](const std::string& text) { conn->num_bytes_sent += conn_push(conn, text.data(), static_cast<int64_t>(text.size())); };
  char line[512];
  std::snprintf(line, sizeof line,
                "<html><head><title>Index of %s</title><style>th {text-align: left;}</style></head><body>"
                "<h1>Index of %s</h1><pre><table cellpadding=\"0\"><tr><th><a href=\"?n%c\">Name</a></th>"
                "<th><a href=\"?d%c\">Modified</a></th><th><a href=\"?s%c\">Size</a></th></tr>"
                "<tr><td colspan=\"3\"><hr></td></tr>",
                uri.c_str(), uri.c_str(), sort, sort, sort);
  emit(line);
  std::snprintf(line, sizeof line, "<tr><td><a href=\"%s%s\">%s</a></td><td>&nbsp;%s</td><td>&nbsp;&nbsp;%s</td></tr>\n",
                uri.c_str(), "..", "Parent directory", "-", "-");
  emit(line);
  for (const DirEntry& e : entries) {
    std::string encoded;
    for (unsigned char c : e.name) {
      // The link is percent-encoded byte by byte, so "a b.txt" becomes "a%20b.txt"; the shown name
      // is HTML-escaped instead.
      if (std::isalnum(c) || std::strchr("._-$,;~()", c) != nullptr) {
        encoded += static_cast<char>(c);
      } else {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02x", c);
        encoded += hex;
      }
    }
    if (encoded.size() > 259) encoded.resize(259);
    char size[64];
    // Sizes below 1024 print as bytes, then in k, M and G with one decimal: 1536 bytes shows as
    // "1.5k".
    if (e.st.is_directory) std::snprintf(size, sizeof size, "%s", "[DIRECTORY]");
    else if (e.st.size < 1024) std::snprintf(size, sizeof size, "%lu", static_cast<unsigned long>(e.st.size));
    else if (e.st.size < 1048576) std::snprintf(size, sizeof size, "%.1fk", static_cast<double>(e.st.size) / 1024.0);
    else if (e.st.size < 1073741824) std::snprintf(size, sizeof size, "%.1fM", static_cast<double>(e.st.size) / 1048576.0);
    else std::snprintf(size, sizeof size, "%.1fG", static_cast<double>(e.st.size) / 1073741824.0);
    const char* slash = e.st.is_directory ? "/" : "";
    std::snprintf(line, sizeof line,
                  "<tr><td><a href=\"%s%s%s\">%s%s</a></td><td>&nbsp;%s</td><td>&nbsp;&nbsp;%s</td></tr>\n",
                  uri.c_str(), encoded.c_str(), slash, HtmlEscape(e.name.data(), e.name.size()).c_str(), slash,
                  local_date(e.st.mtime, "%d-%b-%Y %H:%M").c_str(), size);
    emit(line);
  }
  emit("</table></body></html>");
  conn_push(conn, "", 0);
}

// Creates each missing directory before a "/" with mode 0755, starting the search at index 2; an
// existing non-directory on the way fails. For example, "/www/up/new/f.txt" makes "/www",
// "/www/up" and "/www/up/new" but not the file.
bool put_dir(const std::string& path) {
  for (size_t i = 2; i < path.size(); ++i) {
    if (path[i] != '/') continue;
    const std::string prefix = path.substr(0, i);
    struct stat s;
    if (::stat(prefix.c_str(), &s) == 0) {
      if (!S_ISDIR(s.st_mode)) return false;
      continue;
    }
    if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

void store_file(WebConnection* conn, const std::string& path) {
  FileStat st;
  // 200 for replacing an existing file, 201 for a new one.
  int status = web_stat(path, &st) ? 200 : 201;
  conn->request_info.status_code = status;
  if (!put_dir(path)) {
    send_http_error(conn, 500, "Internal Server Error", "put_dir(%s): %s", path.c_str(), std::strerror(errno));
    return;
  }
  // A path ending in "/" only creates directories.
  if (!path.empty() && path.back() == '/') {
    conn_printf(conn, "HTTP/1.1 %d OK\r\nContent-Length: 0\r\n\r\n", status);
    conn_push(conn, "", 0);
    return;
  }
  // A body that will be refused must not empty the existing file first.
  if (conn->content_len < 0) {
    send_http_error(conn, 411, "Length Required", "%s", "");
    return;
  }
  const char* expect = get_header(&conn->request_info, "Expect");
  if (expect != nullptr && strcasecmp(expect, "100-continue") != 0) {
    send_http_error(conn, 417, "Expectation Failed", "%s", "");
    return;
  }
  const std::string native = native_path(path);
  // "wb" truncates the file as it is opened.
  FILE* fp = native.empty() ? nullptr : std::fopen(native.c_str(), "wb");
  if (fp == nullptr) {
    send_http_error(conn, 500, "Internal Server Error", "fopen(%s): %s", path.c_str(), std::strerror(errno));
    return;
  }
  long long r1 = 0, r2 = 0;
  const char* range = get_header(&conn->request_info, "Content-Range");
  // With "Content-Range: bytes=N-...", writing starts at offset N of the just-opened file and the
  // status becomes 206.
  if (range != nullptr && std::sscanf(range, "bytes=%lld-%lld", &r1, &r2) >= 1 && r1 >= 0) {
    status = 206;
    conn->request_info.status_code = status;
    std::fseek(fp, static_cast<long>(r1), SEEK_SET);
  }
  // forward_request_body sends its own error reply when it fails, so only success is answered
  // here.
  if (forward_request_body(conn, fp, -1, nullptr)) {
    conn->request_info.status_code = status;
    conn_printf(conn, "HTTP/1.1 %d OK\r\nContent-Length: 0\r\n\r\n", status);
    conn_push(conn, "", 0);
  }
  std::fclose(fp);
}

void dispatch_request(WebConnection* conn) {
  WebRequestInfo* ri = &conn->request_info;
  WebServerContext* ctx = conn->ctx;
  // The query is split off before decoding, so an encoded "%3F" stays part of the path.
  if (char* q = std::strchr(ri->uri, '?')) {
    *q = '\0';
    ri->query_string = q + 1;
  }
  if (!url_decode_in_place(ri->uri)) {
    send_http_error(conn, 400, "Bad Request", "Cannot parse HTTP request: [%s]", "control character in URI");
    return;
  }
  remove_double_dots_and_double_slashes(ri->uri);
  std::string root;
  std::string path = convert_uri_to_file_name(conn, ri->uri, &root);
  call_user(conn, WEB_REQUEST_BEGIN);

  // Nothing outside the root is reached, whatever links lie inside it.
  if (ctx->config[DOCUMENT_ROOT] != nullptr && !path_inside(root, path)) {
    send_http_error(conn, 403, "Forbidden", "Access Forbidden");
    return;
  }
  // The passwords check comes before the file checks, so without credentials even a missing file
  // gets 401.
  if (!check_authorization(conn, path)) {
    send_authorization_request(conn);
    return;
  }
  // Any path holding ".htpasswd" anywhere is refused, also as part of a directory name.
  if (path.find(".htpasswd") != std::string::npos) {
    send_http_error(conn, 403, "Forbidden", "Access Forbidden");
    return;
  }
  if (ctx->config[DOCUMENT_ROOT] == nullptr) {
    send_http_error(conn, 404, "Not Found", "Not Found");
    return;
  }
  const bool is_put = std::strcmp(ri->request_method, "PUT") == 0;
  const bool is_delete = std::strcmp(ri->request_method, "DELETE") == 0;
  // PUT and DELETE need PUT_DELETE_PASSWORDS_FILE credentials on top of any passed above.
  if (is_put || is_delete) {
    if (!is_authorized_for_put(conn)) {
      send_authorization_request(conn);
      return;
    }
    if (is_put) {
      store_file(conn, path);
    } else {
      const std::string native = native_path(path);
      // Success is answered through send_http_error, whose body then reads "Error 200: OK".
      if (!native.empty() && ::remove(native.c_str()) == 0)
        send_http_error(conn, 200, "OK", "%s", "");
      else
        send_http_error(conn, 500, "Internal Server Error", "remove(%s): %s", path.c_str(), std::strerror(errno));
    }
    return;
  }
  FileStat st;
  if (!web_stat(path, &st)) {
    send_http_error(conn, 404, "Not Found", "%s", "File not found");
    return;
  }
  if (st.is_directory) {
    const size_t ulen = std::strlen(ri->uri);
    // "/docs" names a directory, so the client is sent to "/docs/" first; relative links in its
    // index then resolve inside it.
    if (ulen == 0 || ri->uri[ulen - 1] != '/') {
      ri->status_code = 301;
      conn_printf(conn, "HTTP/1.1 301 Moved Permanently\r\nLocation: %s/\r\nContent-Length: 0\r\n\r\n", ri->uri);
      conn_push(conn, "", 0);
      return;
    }
    bool found = false;
    const char* p = ctx->config[INDEX_FILES];
    // INDEX_FILES is tried in order, and the first existing name is served.
    while (p != nullptr && *p != '\0' && !found) {
      const char* comma = std::strchr(p, ',');
      const std::string name = comma != nullptr ? std::string(p, comma) : std::string(p);
      const std::string candidate = path + "/" + name;
      FileStat cst;
      if (candidate.size() < PATH_MAX && web_stat(candidate, &cst)) {
        path = candidate;
        st = cst;
        found = true;
      }
      p = comma != nullptr ? comma + 1 : nullptr;
    }
    // The index file may be a link out of the root, so containment is checked again.
    if (found && !path_inside(root, path)) {
      send_http_error(conn, 403, "Forbidden", "Access Forbidden");
      return;
    }
    if (!found) {
      if (ctx->config[ENABLE_DIRECTORY_LISTING] != nullptr && strcasecmp(ctx->config[ENABLE_DIRECTORY_LISTING], "yes") == 0)
        list_directory(conn, path);
      else
        send_http_error(conn, 403, "Directory Listing Denied", "Directory listing denied");
      return;
    }
  }
  // Paths matching CGI_EXTENSIONS are run, not sent, and only for GET and POST.
  if (match_extension(path.c_str(), ctx->config[CGI_EXTENSIONS])) {
    if (std::strcmp(ri->request_method, "GET") == 0 || std::strcmp(ri->request_method, "POST") == 0)
      run_cgi_program(conn, path.c_str());
    else
      send_http_error(conn, 501, "Not Implemented", "Method %s is not implemented", ri->request_method);
    return;
  }
  if (match_extension(path.c_str(), ctx->config[SSI_EXTENSIONS])) {
    send_ssi_page(conn, path.c_str());
    return;
  }
  if (const char* ims = get_header(ri, "If-Modified-Since")) {
    const int64_t since = parse_date_string(ims);
    // 304 when the given time is at or after the file's mtime; an unparsed date is ignored.
    if (since >= 0 && since >= st.mtime) {
      send_http_error(conn, 304, "Not Modified", "%s", "");
      return;
    }
  }
  serve_file(conn, path, st);
}

// Appends one line per request in the combined log layout. The file is opened and closed each
// time, each text field passes through escape_log_text, and a missing value is written as "-".
void write_access_log(WebConnection* conn) {
  const char* file = conn->ctx->config[ACCESS_LOG_FILE];
  if (file == nullptr) return;
  FILE* fp = std::fopen(file, "a");
  if (fp == nullptr) return;
  const WebRequestInfo* ri = &conn->request_info;
  auto text = [](const char* s) { return s != nullptr ? escape_log_text(s) : std::string("-"); };
  std::fprintf(fp, "%s - %s [%s] \"%s %s HTTP/%s\" %d %lld", dotted(ri->remote_ip).c_str(),
               text(ri->remote_user).c_str(), local_date(conn->birth_time, "%d/%b/%Y:%H:%M:%S %z").c_str(),
               text(ri->request_method).c_str(), text(ri->uri).c_str(), text(ri->http_version).c_str(),
               ri->status_code, static_cast<long long>(conn->num_bytes_sent));
  for (const char* name : {"Referer", "User-Agent"}) {
    const char* value = get_header(ri, name);
    if (value != nullptr) std::fprintf(fp, " \"%s\"", escape_log_text(value).c_str());
    else std::fprintf(fp, " -");
  }
  std::fputc('\n', fp);
  std::fclose(fp);
}

// This request's own copy of the Host-derived values; a name that does not resolve gives the local address.
void set_host_values(WebConnection* conn) {
  KeyWordRequest& hv = conn->host_values;
  const uint32_t local_ip = ntohl(conn->client.lsa.sin_addr.s_addr);
  const int local_port = ntohs(conn->client.lsa.sin_port);
  std::string name;
  int port = 0;
  std::string ip;
  // When the Host header parses, its name is resolved to an IPv4 address.
  if (ParseHostHeader(get_header(&conn->request_info, "Host"), &name, &port)) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &res) == 0 && res != nullptr) {
      ip = dotted(ntohl(reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr));
      ::freeaddrinfo(res);
    }
  }
  // A name that does not resolve keeps its name and port but takes the local IP: "Host: nohost:81"
  // gives nohost, 81 and the local address. With no name found, the local IP and port stand in for
  // everything.
  if (ip.empty()) {
    ip = dotted(local_ip);
    if (name.empty()) {
      name = ip;
      port = local_port;
    }
  }
  hv.server_ip = ip;
  hv.server_port = std::to_string(port);
  // The host name is HTML-escaped because it is substituted into pages.
  hv.server_host = HtmlEscape(name.data(), name.size());
  // Any 127.x.x.x client counts as loopback.
  hv.loopback_client = (conn->request_info.remote_ip >> 24) == 127;
  web_trace("process_new_connection", 4151, "Host:%s  IP:%s Port:%d", escape_log_text(name.c_str()).c_str(), ip.c_str(),
            port);
}

// Clears the per-request state before each head is read: frees remote_user, drops the pointers
// into buf, and sets content_len and keep_alive back to -1 (unknown). Setting data_len to 0 makes
// the next head start at the beginning of buf.
void reset_request(WebConnection* conn) {
  WebRequestInfo* ri = &conn->request_info;
  std::free(ri->remote_user);
  ri->remote_user = nullptr;
  ri->request_method = ri->uri = ri->http_version = ri->query_string = nullptr;
  ri->num_headers = 0;
  ri->status_code = -1;
  conn->num_bytes_sent = 0;
  conn->consumed_content = 0;
  conn->content_len = -1;
  conn->request_len = 0;
  conn->data_len = 0;
  conn->must_close = false;
  conn->keep_alive = -1;
  conn->raw_uri.clear();
}

// Reads until the head is complete, invalid (-1), the buffer is full or the client stops sending (0).
int read_request(WebConnection* conn) {
  int request_len = 0;
  web_trace("get_request_len", 1891, "buf: %p, len: %d", static_cast<void*>(conn->buf), conn->data_len);
  // Stops once the buffer is full with no head end; the caller answers that with 413.
  while (conn->data_len < conn->buf_size && request_len == 0) {
    const int n = conn_pull(conn, conn->buf + conn->data_len, conn->buf_size - conn->data_len);
    if (n <= 0) break;
    conn->data_len += n;
    web_trace("get_request_len", 1891, "buf: %p, len: %d", static_cast<void*>(conn->buf), conn->data_len);
    // The whole buffer is rescanned after each read.
    request_len = get_request_len(conn->buf, conn->data_len);
  }
  return request_len;
}

// Ends the line at "\n", drops one "\r", and leaves *p at the next line or at the final NUL.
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

}  // namespace

// The nonce is "<seconds>-<MAC>", so no server-side store is needed: check_nonce recomputes the
// MAC from the stamp.
std::string make_nonce(const unsigned char* key, int64_t now) {
  return std::to_string(static_cast<long long>(now)) + "-" + nonce_mac(key, now);
}

bool check_nonce(const unsigned char* key, const char* nonce, int64_t now) {
  char* end = nullptr;
  errno = 0;
  const long long stamp = std::strtoll(nonce, &end, 10);
  // The text before "-" must parse as a number.
  if (errno != 0 || end == nonce || *end != '-') return false;
  const std::string mac = nonce_mac(key, stamp);
  // CRYPTO_memcmp compares in constant time.
  if (std::strlen(end + 1) != mac.size() || CRYPTO_memcmp(mac.data(), end + 1, mac.size()) != 0) return false;
  // A nonce is valid from its stamp until kNonceLife seconds later: one stamped 301 seconds ago
  // fails, as does one stamped in the future.
  return stamp <= now && now - stamp <= kNonceLife;
}

// Returns the first match in any case, searching only kept headers; nullptr when absent.
const char* get_header(const WebRequestInfo* ri, const char* name) {
  for (int i = 0; i < ri->num_headers; ++i)
    if (strcasecmp(name, ri->http_headers[i].name) == 0) return ri->http_headers[i].value;
  return nullptr;
}

// An empty item matches every path, so ".cgi,," matches all.
bool match_extension(const char* path, const char* ext_list) {
  if (path == nullptr || ext_list == nullptr) return false;
  const size_t path_len = std::strlen(path);
  const char* p = ext_list;
  while (true) {
    const char* comma = std::strchr(p, ',');
    const size_t len = comma != nullptr ? static_cast<size_t>(comma - p) : std::strlen(p);
    if (len == 0 || ends_with_nocase(path, path_len, p, len)) return true;
    if (comma == nullptr) return false;
    p = comma + 1;
  }
}

// Head length through its empty line, -1 at a control byte, or 0 while incomplete.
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

// Reads headers until an empty or colon-less line; lines past WEB_MAX_HEADERS are dropped without
// notice.
int parse_http_headers(char** buf, WebRequestInfo* ri) {
  ri->num_headers = 0;
  int seen = 0;
  while (**buf != '\0') {
    char* line = next_line(buf);
    char* colon = std::strchr(line, ':');
    if (line[0] == '\0' || colon == nullptr || colon == line) break;
    *colon = '\0';
    char* value = colon + 1;
    while (*value == ' ') ++value;
    if (seen++ < WEB_MAX_HEADERS) {
      ri->http_headers[ri->num_headers].name = line;
      ri->http_headers[ri->num_headers].value = value;
      ri->num_headers++;
    }
  }
  return ri->num_headers;
}

// Parses the request line and headers in place; the return tells only whether the request line was
// good.
bool web_parse_request(char* buf, WebRequestInfo* ri) {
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
  parse_http_headers(&p, ri);
  return true;
}

// The decision is made once per request and cached in keep_alive (-1 unknown, 0 no, 1 yes), so the
// reply's Connection header and the loop in process_new_connection agree; must_close overrides it
// at any time.
bool should_keep_alive(WebConnection* conn) {
  if (conn->must_close) return false;
  if (conn->keep_alive < 0) {
    const char* option = conn->ctx->config[ENABLE_KEEP_ALIVE];
    bool keep = option != nullptr && std::strcmp(option, "yes") == 0 && client_wants_keep_alive(conn);
    if (keep) {
      // An idle kept-alive client must not hold a worker while accepted sockets wait for one.
      std::lock_guard lock(conn->ctx->mutex);
      // The connection is kept only when sq_head equals sq_tail at this moment.
      keep = conn->ctx->sq_head == conn->ctx->sq_tail;
    }
    conn->keep_alive = keep ? 1 : 0;
  }
  return conn->keep_alive == 1;
}

// DOCUMENT_ROOT reads "root,prefix=dir,...": the first item is the default root, and the first
// later item whose prefix starts the URI wins, with *rest set past that prefix. With
// "/www,/img=/pics", "/img/a.png" maps to root "/pics" and rest "/a.png".
std::string document_root_for(WebConnection* conn, const char* uri, const char** rest) {
  const char* roots = conn->ctx->config[DOCUMENT_ROOT];
  *rest = uri;
  if (roots == nullptr) return std::string();
  const char* comma = std::strchr(roots, ',');
  std::string root = comma != nullptr ? std::string(roots, comma) : std::string(roots);
  while (comma != nullptr) {
    const char* p = comma + 1;
    comma = std::strchr(p, ',');
    const std::string item = comma != nullptr ? std::string(p, comma) : std::string(p);
    const size_t eq = item.find('=');
    // This is a plain string prefix, so "/img" also takes "/imgx"; an item starting with "=" is
    // skipped.
    if (eq != std::string::npos && eq > 0 && std::strncmp(uri, item.c_str(), eq) == 0) {
      *rest = uri + eq;
      return item.substr(eq + 1);
    }
  }
  return root;
}

// True when the path, with links resolved, lies inside the resolved root.
bool path_inside(const std::string& root, const std::string& path) {
  char real_root[PATH_MAX];
  if (::realpath(root.c_str(), real_root) == nullptr) return false;
  std::string probe = native_path(path);
  if (probe.empty()) return true;  // refused later by every file call
  char real[PATH_MAX];
  // A path that does not exist yet (PUT) is judged by its nearest existing parent.
  while (::realpath(probe.c_str(), real) == nullptr) {
    const size_t slash = probe.rfind('/');
    // Reaching the top, or a relative path with no existing part, counts as outside.
    if (slash == std::string::npos || slash == 0) return false;
    probe.resize(slash);
  }
  const size_t n = std::strlen(real_root);
  if (std::strcmp(real_root, "/") == 0) return true;
  // The byte after the root must end the path or be "/", so "/www" does not contain "/www2/x".
  return std::strncmp(real, real_root, n) == 0 && (real[n] == '\0' || real[n] == '/');
}

// Copies exactly content_len body bytes from the client to a file, or else to a socket or pipe
// (sock), or through TLS (ssl).
bool forward_request_body(WebConnection* conn, FILE* fp, int sock, SSL* ssl) {
  if (conn->content_len < 0) {
    send_http_error(conn, 411, "Length Required", "%s", "");
    return false;
  }
  if (const char* expect = get_header(&conn->request_info, "Expect")) {
    if (strcasecmp(expect, "100-continue") != 0) {
      send_http_error(conn, 417, "Expectation Failed", "%s", "");
      return false;
    }
    const char cont[] = "HTTP/1.1 100 Continue\r\n\r\n";
    // The interim 100 Continue goes out before any body byte is read.
    conn_push(conn, cont, sizeof cont - 1);
  }
  auto push = [&](const char* data, int len) -> bool {
    if (fp != nullptr) return std::fwrite(data, 1, static_cast<size_t>(len), fp) == static_cast<size_t>(len);
    // A socket or a pipe; a non-blocking one (a CGI program's input) is given up on at the stop or after the
    // CGI time-out without progress.
    int done = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(conn->ctx->cgi_timeout_ms);
    while (done < len) {
      const int n = ssl != nullptr ? SSL_write(ssl, data + done, len - done)
                                   : static_cast<int>(::write(sock, data + done, static_cast<size_t>(len - done)));
      // A full non-blocking pipe is waited on with poll, up to 200 ms at a time.
      if (n < 0 && ssl == nullptr && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (conn->ctx->stop_flag.load() != 0 || std::chrono::steady_clock::now() >= deadline) return false;
        pollfd p{sock, POLLOUT, 0};
        ::poll(&p, 1, 200);
        continue;
      }
      if (n < 0 && ssl == nullptr && errno == EINTR) continue;
      if (n <= 0) return false;
      done += n;
      // Each write that makes progress restarts the cgi_timeout_ms wait.
      deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(conn->ctx->cgi_timeout_ms);
    }
    return true;
  };
  // Body bytes that arrived with the head are used first: with data_len 600, request_len 400 and
  // content_len 150, all 150 come from buf and nothing more is read.
  const int64_t buffered = conn->data_len - conn->request_len;
  const int64_t first = std::min<int64_t>(buffered, conn->content_len);
  bool ok = true;
  if (first > 0) {
    ok = push(conn->buf + conn->request_len, static_cast<int>(first));
    if (ok) conn->consumed_content += first;
  }
  char piece[kPiece];
  // The rest is pulled in pieces of at most kPiece bytes.
  while (ok && conn->consumed_content < conn->content_len) {
    const int want = static_cast<int>(std::min<int64_t>(kPiece, conn->content_len - conn->consumed_content));
    const int n = conn_pull(conn, piece, want);
    if (n <= 0) break;
    if (!push(piece, n)) break;
    conn->consumed_content += n;
  }
  // Success needs every byte; a short read or a failed write is answered with status 577.
  if (conn->consumed_content == conn->content_len) return true;
  send_http_error(conn, 577, "Internal Server Error", "%s", "");
  return false;
}

// Records the status; when call_user returns non-null for WEB_ERROR_PAGE, nothing more is sent
// here.
void send_http_error(WebConnection* conn, int status, const char* reason, const char* fmt, ...) {
  conn->request_info.status_code = status;
  if (call_user(conn, WEB_ERROR_PAGE) != nullptr) return;
  char body[512];
  int len = 0;
  // 1xx, 204 and 304 answers carry no body, and their Content-Length is 0.
  if (status >= 200 && status != 204 && status != 304) {
    len = std::snprintf(body, sizeof body, "Error %d: %s", status, reason);
    write_error_log(conn, "%s", body);
    // A 400 gives "Error 400: Bad Request", then a newline and the formatted detail; only the
    // first line goes to the error log.
    body[len++] = '\n';
    va_list ap;
    va_start(ap, fmt);
    const int more = std::vsnprintf(body + len, sizeof body - static_cast<size_t>(len), fmt, ap);
    va_end(ap);
    if (more > 0) len += more;
    // vsnprintf returns the untruncated length, so len is cut back to the 511 bytes the buffer
    // holds.
    if (len >= static_cast<int>(sizeof body)) len = static_cast<int>(sizeof body) - 1;
  }
  body[len] = '\0';
  web_trace("send_http_error", 1075, "[%s]", body);
  conn_printf(conn, "HTTP/1.1 %d %s\r\nContent-Type: text/plain\r\nContent-Length: %d\r\nConnection: %s\r\n\r\n",
              status, reason, len, connection_word(conn));
  conn->num_bytes_sent += conn_push(conn, body, len);
}

void process_new_connection(WebConnection* conn) {
  WebRequestInfo* ri = &conn->request_info;
  do {
    reset_request(conn);
    const int request_len = read_request(conn);
    // The buffer filled without a head end: the reply is 413, and the connection then closes.
    if (request_len == 0 && conn->data_len >= conn->buf_size) {
      conn->must_close = true;
      send_http_error(conn, 413, "Request Too Large", "%s", "");
      return;
    }
    if (request_len < 0) {
      conn->must_close = true;
      send_http_error(conn, 400, "Bad Request", "Cannot parse HTTP request: [%s]", "control character in request");
      return;
    }
    // No whole head arrived, for example because the client closed; nothing is sent.
    if (request_len == 0) return;
    conn->request_len = request_len;
    // The head's final "\n" becomes NUL, so parsing stops at the head's end.
    conn->buf[request_len - 1] = '\0';
    if (!web_parse_request(conn->buf, ri) ||
        (!conn->client.is_proxy && ri->uri[0] != '/' && std::strcmp(ri->uri, "*") != 0)) {
      // Drops the pointers a failed parse may have left set.
      ri->request_method = ri->uri = ri->http_version = nullptr;
      ri->num_headers = 0;
      conn->must_close = true;
      send_http_error(conn, 400, "Bad Request", "Cannot parse HTTP request: [%.*s]", conn->data_len, conn->buf);
    } else if (std::strcmp(ri->http_version, "1.0") != 0 && std::strcmp(ri->http_version, "1.1") != 0) {
      conn->must_close = true;
      send_http_error(conn, 505, "HTTP version not supported", "%s", "");
      // 505 answers are logged; the parse failure above is not.
      write_access_log(conn);
    } else {
      conn->raw_uri = ri->uri;
      set_host_values(conn);
      const char* cl = get_header(ri, "Content-Length");
      if (cl != nullptr) {
        char* end = nullptr;
        errno = 0;
        const long long v = std::strtoll(cl, &end, 10);
        // Only a non-negative number with nothing after it passes: "12 " and "1e3" get 400.
        if (errno != 0 || end == cl || *end != '\0' || v < 0) {
          conn->must_close = true;
          send_http_error(conn, 400, "Bad Request", "Cannot parse HTTP request: [%s]", "bad Content-Length");
          write_access_log(conn);
          return;
        }
        conn->content_len = v;
      }
      // birth_time is the request's start, written to the access log.
      conn->birth_time = web_now();
      if (conn->client.is_proxy) handle_proxy_request(conn);
      else dispatch_request(conn);
      write_access_log(conn);
      // A body left unread would be taken for the next request.
      if (conn->content_len > 0 && conn->consumed_content < conn->content_len) conn->must_close = true;
    }
    // While a peer is held after CONNECT, the loop goes on without the keep-alive check.
    if (conn->peer != nullptr) continue;
    if (!should_keep_alive(conn)) return;
  } while (conn->ctx->stop_flag.load() == 0);
}

}  // namespace tessaly_web
