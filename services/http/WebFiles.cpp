/*
 * Serves files from disk for the HTTP server: it picks a content type, answers a GET with the
 * whole file or one byte range, lists a directory as a sorted HTML table, and stores or removes
 * files for PUT and DELETE. The file calls in web_stat, serve_file, list_directory, store_file and
 * delete_file first pass the path through native_path, which refuses aliasing names by returning
 * an empty string, and each caller treats that empty string as a failure. HTML pages are read
 * whole and run through ReplaceKeyWords with the request's host values, so their length and any
 * range address the substituted text. For ranges, parse_range picks one range, if_range_holds
 * decides whether it applies, and serve_file turns it into a Content-Range reply.
 */
#include "services/http/WebServerInternal.h"
#include "services/http/WebTrace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace tessaly_web {

namespace {

// One row of the built-in table: an extension with its leading dot, matched without regard to case
// against the end of a path.
struct MimeRow {
  const char* ext;
  const char* type;
};

// Searched only after EXTRA_MIME_TYPES, in order, with the first matching row winning; a path that
// matches no row is sent as text/plain.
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

// The path must be strictly longer than the extension, so a file named just ".html" gets no type
// from its own name.
bool ends_with_nocase(const char* path, size_t path_len, const char* ext, size_t ext_len) {
  return path_len > ext_len && strncasecmp(path + path_len - ext_len, ext, ext_len) == 0;
}

// EXTRA_MIME_TYPES is a comma list of "ext=type" items checked before the table, so they override
// it; for example ".foo=text/x-foo" gives "a.FOO" the type text/x-foo.
std::string get_mime_type(WebServerContext* ctx, const char* path) {
  const size_t len = std::strlen(path);
  if (const char* list = ctx->option(EXTRA_MIME_TYPES)) {
    const char* p = list;
    while (*p != '\0') {
      const char* comma = std::strchr(p, ',');
      // Length of this item, up to its comma or the end of the list.
      const size_t item = comma != nullptr ? static_cast<size_t>(comma - p) : std::strlen(p);
      const char* eq = static_cast<const char*>(std::memchr(p, '=', item));
      // The extension is the text before '=' and the type is the rest of the item; an item with no
      // '=' is skipped.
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

// Shared by http_date for writing and parse_date_string for reading; the index is tm_mon.
const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Indexed by tm_wday, where 0 is Sunday.
const char* const kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// An HTTP date (IMF-fixdate): English names and GMT, whatever the process's locale (the calendar sets LC_TIME for
// the whole process) and time zone, as caches and conditional requests read it.
std::string http_date(int64_t t) {
  const time_t tt = static_cast<time_t>(t);
  std::tm tm{};
  // gmtime_r fails only for a time it cannot represent; the reply then carries the epoch rather
  // than no date at all.
  if (gmtime_r(&tt, &tm) == nullptr) return "Thu, 01 Jan 1970 00:00:00 GMT";
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday], tm.tm_mday,
                kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

// Local time in the process's time zone and locale; used for the Modified column of directory
// listings.
std::string local_date(int64_t t, const char* format) {
  const time_t tt = static_cast<time_t>(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char text[64];
  std::strftime(text, sizeof text, format, &tm);
  return text;
}

// The substituted body of an HTML page; false when the file cannot be read.
bool substitute_page(WebConnection* conn, int fd, std::string* page) {
  // The whole file is held in memory, because substitution works on the complete text.
  std::string raw;
  char piece[4096];
  ssize_t n;
  while ((n = ::read(fd, piece, sizeof piece)) > 0) raw.append(piece, static_cast<size_t>(n));
  // A read error (n < 0) fails the page; n == 0 is the normal end of file.
  if (n < 0) return false;
  int out_len = 0;
  // The malloc'd result is owned by MallocPtr; a null result leaves page empty, so serve_file
  // sends a zero-length body.
  MallocPtr out(ReplaceKeyWords(raw.data(), static_cast<int>(raw.size()), &out_len, &conn->host_values));
  if (out) page->assign(out.get(), static_cast<size_t>(out_len));
  web_trace("send_file_data", 2757, "Detect Key word %d %d", static_cast<int>(raw.size()), out_len);
  return true;
}

// One listed name; st keeps its default values when web_stat fails for the entry, because
// list_directory ignores that result.
struct DirEntry {
  std::string name;
  FileStat st;
};

// Binary units with one decimal: 1536 bytes gives "1.5k" and 1048576 gives "1.0M"; directories
// show a marker instead of a size.
std::string size_text(const FileStat& st) {
  char size[64];
  const double bytes = static_cast<double>(st.size);
  if (st.is_directory) std::snprintf(size, sizeof size, "%s", "[DIRECTORY]");
  else if (st.size < 1024) std::snprintf(size, sizeof size, "%lu", static_cast<unsigned long>(st.size));
  else if (st.size < 1048576) std::snprintf(size, sizeof size, "%.1fk", bytes / 1024.0);
  else if (st.size < 1073741824) std::snprintf(size, sizeof size, "%.1fM", bytes / 1048576.0);
  else std::snprintf(size, sizeof size, "%.1fG", bytes / 1073741824.0);
  return size;
}

// Percent-encodes every byte except letters, digits and the listed punctuation, so a name becomes
// one path segment in an href; "a b" becomes "a%20b". The result is cut to 259 characters.
std::string encode_name(const std::string& name) {
  std::string encoded;
  for (unsigned char c : name) {
    if (std::isalnum(c) || std::strchr("._-$,;~()", c) != nullptr) {
      encoded += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02x", c);
      encoded += hex;
    }
  }
  if (encoded.size() > 259) encoded.resize(259);
  return encoded;
}

// The query's first character chooses the key ('n' name, 'd' modification time, 's' size) and a
// second 'd' reverses the order, so "?sd" puts the largest first. Directories always come first in
// either direction, and an unknown key compares equal, which leaves readdir order.
void sort_entries(std::vector<DirEntry>* entries, const char* query) {
  const char key = query != nullptr && query[0] != '\0' ? query[0] : 'n';
  const bool descending = query != nullptr && query[0] != '\0' && query[1] == 'd';
  std::stable_sort(entries->begin(), entries->end(), [&](const DirEntry& a, const DirEntry& b) {
    if (a.st.is_directory != b.st.is_directory) return a.st.is_directory;
    int cmp = 0;
    if (key == 'n') cmp = std::strcmp(a.name.c_str(), b.name.c_str());
    else if (key == 'd') cmp = a.st.mtime < b.st.mtime ? -1 : a.st.mtime > b.st.mtime ? 1 : 0;
    else if (key == 's') cmp = a.st.size < b.st.size ? -1 : a.st.size > b.st.size ? 1 : 0;
    return descending ? cmp > 0 : cmp < 0;
  });
}

// Creates each missing directory above the last '/' with mode 0755, so a trailing '/' creates the
// whole path. An existing prefix that is not a directory fails the call, while EEXIST from mkdir
// counts as success.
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

// One range of a Range header: "first-[last]" or "-count" (the last count bytes), decimal digits only.
struct ByteRange {
  // None marks text that is not a range.
  enum Form { None, From, Last } form = None;
  int64_t first = 0;   // From
  int64_t last = -1;   // From: -1 up to the end
  int64_t count = 0;   // Last
};

// The digits at p, the value saturated at INT64_MAX; false when there are none.
bool read_digits(const char*& p, int64_t* value) {
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  int64_t v = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
    const int digit = *p - '0';
    v = v > (INT64_MAX - digit) / 10 ? INT64_MAX : v * 10 + digit;
  }
  *value = v;
  return true;
}

// The range at p, p past it; None when it is not of the form.
ByteRange read_range(const char*& p) {
  // For example, "500-" gives From 500 with last -1, "-200" gives Last 200, and "5-3" gives None
  // because last is below first.
  ByteRange range;
  if (*p == '-') {
    // The ++ steps over the '-' before the count.
    if (!read_digits(++p, &range.count)) return {};
    range.form = ByteRange::Last;
  } else {
    if (!read_digits(p, &range.first) || *p++ != '-') return {};
    // A last position is optional, but when digits follow they must not be below first.
    if (std::isdigit(static_cast<unsigned char>(*p)) && (!read_digits(p, &range.last) || range.last < range.first))
      return {};
    range.form = ByteRange::From;
  }
  return range;
}

// For a 100-byte body: "100-" fails, "-0" fails, and "-500" holds and is later clipped to the
// whole body.
bool satisfiable(const ByteRange& range, int64_t size) {
  return range.form == ByteRange::From ? range.first < size : range.count > 0 && size > 0;
}

enum class RangeAsk { Whole, Unsatisfiable, Part };

// What a Range header asks of a body of size bytes: the first of its ranges that the body holds (in *range), none
// of them, or the whole body when the header is not a list of ranges (which is then ignored).
RangeAsk parse_range(const char* header, int64_t size, ByteRange* range) {
  // Only the exact "bytes=" unit is honoured; any other header leaves the body whole.
  if (header == nullptr || std::strncmp(header, "bytes=", 6) != 0) return RangeAsk::Whole;
  const char* p = header + 6;
  bool found = false;
  while (true) {
    while (*p == ' ' || *p == '\t') ++p;
    // Every item must parse, even after one has been found: "bytes=0-9, x" is ignored as a whole.
    const ByteRange one = read_range(p);
    if (one.form == ByteRange::None) return RangeAsk::Whole;
    // Only the first satisfiable range is kept; for 100 bytes, "bytes=500-600,0-9" yields 0-9.
    if (!found && satisfiable(one, size)) {
      *range = one;
      found = true;
    }
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0') break;
    if (*p++ != ',') return RangeAsk::Whole;
  }
  return found ? RangeAsk::Part : RangeAsk::Unsatisfiable;
}

// Whether an If-Range validator names the version about to be sent, so that its Range applies: the same strong
// entity tag, or the same date when that date is past (a file changed twice within its second keeps its date).
bool if_range_holds(const char* validator, const char* etag, int64_t mtime) {
  // No If-Range header means the Range applies unconditionally.
  if (validator == nullptr) return true;
  // A quoted validator must be exactly the tag within quotes; anything else is read as a date.
  if (validator[0] == '"') {
    const size_t n = std::strlen(etag);
    return std::strlen(validator) == n + 2 && std::strncmp(validator + 1, etag, n) == 0 && validator[n + 1] == '"';
  }
  const int64_t date = parse_date_string(validator);
  // The date must equal mtime exactly, and mtime must lie before the current second.
  return date >= 0 && date == mtime && mtime < web_now();
}

}  // namespace

// Runs of "/" reduced, trailing "/" dropped; names ending in a way some file systems alias (space, "+", ".",
// non-ASCII) are refused with an empty path.
std::string native_path(const std::string& in) {
  // Output stops at PATH_MAX - 1 characters; backslashes become '/'.
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size() && out.size() < PATH_MAX - 1; ++i) {
    const char c = in[i] == '\\' ? '/' : in[i];
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  if (!out.empty()) {
    const unsigned char last = static_cast<unsigned char>(out.back());
    // A final '.' is refused unless it follows '.' or '/', so "a." is refused while "a/." and
    // "a/.." pass; space, '+' and any byte of 128 or above are refused outright.
    if (last == ' ' || last == '+' || last >= 128 || (last == '.' && out.size() > 1 && out[out.size() - 2] != '.' &&
                                                      out[out.size() - 2] != '/')) {
      std::fprintf(stderr, "Rejecting suspicious path: [%s]\n", out.c_str());
      return std::string();
    }
  }
  return out;
}

// Uses stat, so symbolic links are followed; a path refused by native_path reports false as if it
// were missing.
bool web_stat(const std::string& path, FileStat* st) {
  const std::string native = native_path(path);
  struct stat s;
  if (native.empty() || ::stat(native.c_str(), &s) != 0) return false;
  st->is_directory = S_ISDIR(s.st_mode);
  st->is_regular = S_ISREG(s.st_mode);
  st->size = s.st_size;
  st->mtime = s.st_mtime;
  return true;
}

// Accepts "day/Mon/year h:m:s", "day Mon year h:m:s", "Wkd, day Mon year h:m:s" and "day-Mon-year
// h:m:s", trying them in that order. The month must match kMonths exactly, the weekday is not
// checked, and -1 means unparsed.
int64_t parse_date_string(const char* s) {
  int day = 0, year = 0, hour = 0, minute = 0, second = 0;
  char month[4] = {};
  if (std::sscanf(s, "%d/%3s/%d %d:%d:%d", &day, month, &year, &hour, &minute, &second) != 6 &&
      std::sscanf(s, "%d %3s %d %d:%d:%d", &day, month, &year, &hour, &minute, &second) != 6 &&
      std::sscanf(s, "%*3s, %d %3s %d %d:%d:%d", &day, month, &year, &hour, &minute, &second) != 6 &&
      std::sscanf(s, "%d-%3s-%d %d:%d:%d", &day, month, &year, &hour, &minute, &second) != 6)
    return -1;
  int mon = -1;
  for (int i = 0; i < 12; ++i)
    if (std::strcmp(month, kMonths[i]) == 0) mon = i;
  if (mon < 0) return -1;
  // Two-digit years are widened: 5 becomes 2005 and 99 becomes 1999; years above 1900 stay as
  // given.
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
  // HTTP dates are in GMT, as the server's own Last-Modified that a client gives back.
  return static_cast<int64_t>(timegm(&tm));
}

// A file typed text/html is substituted in memory; any other file is streamed from its descriptor.
void serve_file(WebConnection* conn, const std::string& path, const FileStat& st) {
  WebRequestInfo* ri = &conn->request_info;
  const std::string native = native_path(path);
  const std::string mime = get_mime_type(conn->ctx, native.c_str());
  UniqueFd fd(native.empty() ? -1 : ::open(native.c_str(), O_RDONLY | O_CLOEXEC));
  std::string page;  // the substituted body of an HTML page
  const bool substitute = mime == "text/html";
  if (!fd.valid() || (substitute && !substitute_page(conn, fd.get(), &page))) {
    send_http_error(conn, 500, "Internal Server Error", "fopen(%s): %s", path.c_str(), std::strerror(errno));
    return;
  }
  // For a substituted page, the size and all range offsets refer to the substituted text, while
  // st.size still feeds the entity tag.
  const int64_t size = substitute ? static_cast<int64_t>(page.size()) : st.size;

  // The low 32 bits of mtime and size in hex, so a size of 1234 contributes "4d2"; a change that
  // keeps both values keeps the tag.
  char etag[64];
  std::snprintf(etag, sizeof etag, "%lx.%lx", static_cast<unsigned long>(static_cast<uint32_t>(st.mtime)),
                static_cast<unsigned long>(static_cast<uint32_t>(st.size)));
  int status = 200;
  const char* reason = "OK";
  int64_t first = 0, len = size;
  char range[128] = "";
  ByteRange asked;
  // A range of another version than the client's would be spliced into its copy: then the whole file goes out.
  const RangeAsk ask = if_range_holds(get_header(ri, "If-Range"), etag, st.mtime)
                           ? parse_range(get_header(ri, "Range"), size, &asked)
                           : RangeAsk::Whole;
  if (ask != RangeAsk::Whole) {
    // Past the end, or none of the last bytes: nothing to send.
    if (ask == RangeAsk::Unsatisfiable) {
      ri->status_code = 416;
      conn_printf(conn,
                  "HTTP/1.1 416 Requested Range Not Satisfiable\r\nContent-Range: bytes */%lld\r\n"
                  "Content-Length: 0\r\nConnection: %s\r\n\r\n",
                  static_cast<long long>(size), connection_word(conn));
      conn_push(conn, "", 0);
      return;
    }
    // A Last range is clipped to the body: with 100 bytes, "-30" starts at 70 and "-500" starts at
    // 0.
    first = asked.form == ByteRange::From ? asked.first : size - std::min(asked.count, size);
    // A From end beyond the body is clipped: "90-200" on 100 bytes sends 90 to 99, so len is 10.
    const int64_t last = asked.form == ByteRange::From && asked.last >= 0 ? std::min(asked.last, size - 1) : size - 1;
    len = last - first + 1;
    status = 206;
    reason = "Partial Content";
    std::snprintf(range, sizeof range, "Content-Range: bytes %lld-%lld/%lld\r\n", static_cast<long long>(first),
                  static_cast<long long>(last), static_cast<long long>(size));
  }
  ri->status_code = status;

  // range is empty for a whole-body reply, so no Content-Range header is sent.
  conn_printf(conn,
              "HTTP/1.1 %d %s\r\nDate: %s\r\nLast-Modified: %s\r\nEtag: \"%s\"\r\nContent-Type: %.*s\r\n"
              "Content-Length: %lld\r\nConnection: %s\r\nAccept-Ranges: bytes\r\n%s\r\n",
              status, reason, http_date(web_now()).c_str(), http_date(st.mtime).c_str(),
              etag, static_cast<int>(mime.size()), mime.c_str(), static_cast<long long>(len), connection_word(conn),
              range);
  // The descriptor moves into conn_push_file, which takes it over from here.
  if (substitute) conn_push(conn, page.data() + first, len);
  else conn_push_file(conn, std::move(fd), first, len);
}

// The reply has no Content-Length, so the body ends when the connection closes; that is why
// must_close is set.
void list_directory(WebConnection* conn, const std::string& dir) {
  WebRequestInfo* ri = &conn->request_info;
  const std::string native = native_path(dir);
  DirPtr d(native.empty() ? nullptr : ::opendir(native.c_str()));
  if (!d) {
    send_http_error(conn, 500, "Cannot open directory", "Error: opendir(%s): %s", dir.c_str(), std::strerror(errno));
    return;
  }
  conn->must_close = true;
  ri->status_code = 200;
  conn_printf(conn, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html; charset=utf-8\r\n\r\n");
  std::vector<DirEntry> entries;
  // ".htpasswd" is hidden from the listing as well as "." and "..".
  while (dirent* e = ::readdir(d.get())) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0 ||
        std::strcmp(e->d_name, ".htpasswd") == 0)
      continue;
    DirEntry entry;
    entry.name = e->d_name;
    web_stat(native + "/" + entry.name, &entry.st);
    entries.push_back(std::move(entry));
  }
  // The directory is closed before any rows are sent.
  d.reset();
  sort_entries(&entries, ri->query_string);

  // Names and the URI come from outside: every piece of them in the page is escaped.
  const std::string uri = HtmlEscape(ri->uri, std::strlen(ri->uri));
  // The header links ask for the opposite order from the current one: after "?nd" they become
  // "?na", "?da" and "?sa".
  const bool descending = ri->query_string != nullptr && ri->query_string[0] != '\0' && ri->query_string[1] == 'd';
  const char sort = descending ? 'a' : 'd';
  auto emit = [&](const char* text) { conn_push(conn, text, static_cast<int64_t>(std::strlen(text))); };
  char line[512];
  std::snprintf(line, sizeof line,
                "<html><head><title>Index of %s</title><style>th {text-align: left;}</style></head><body>"
                "<h1>Index of %s</h1><pre><table cellpadding=\"0\"><tr><th><a href=\"?n%c\">Name</a></th>"
                "<th><a href=\"?d%c\">Modified</a></th><th><a href=\"?s%c\">Size</a></th></tr>"
                "<tr><td colspan=\"3\"><hr></td></tr>",
                uri.c_str(), uri.c_str(), sort, sort, sort);
  emit(line);
  // Links to uri plus "..", which works because dispatch lists only URIs ending in '/'.
  std::snprintf(line, sizeof line, "<tr><td><a href=\"%s%s\">%s</a></td><td>&nbsp;%s</td><td>&nbsp;&nbsp;%s</td></tr>\n",
                uri.c_str(), "..", "Parent directory", "-", "-");
  emit(line);
  for (const DirEntry& e : entries) {
    // Directories get a trailing '/' in the href so that following the link avoids the 301
    // redirect that resolve_directory sends.
    const char* slash = e.st.is_directory ? "/" : "";
    std::snprintf(line, sizeof line,
                  "<tr><td><a href=\"%s%s%s\">%s%s</a></td><td>&nbsp;%s</td><td>&nbsp;&nbsp;%s</td></tr>\n",
                  uri.c_str(), encode_name(e.name).c_str(), slash, HtmlEscape(e.name.data(), e.name.size()).c_str(),
                  slash, local_date(e.st.mtime, "%d-%b-%Y %H:%M").c_str(), size_text(e.st).c_str());
    emit(line);
  }
  emit("</table></body></html>");
}

void store_file(WebConnection* conn, const std::string& path) {
  FileStat st;
  // 201 when the path did not exist before, 200 when it was replaced.
  int status = web_stat(path, &st) ? 200 : 201;
  conn->request_info.status_code = status;
  // Parent directories are created before the body checks, so they remain even when the request is
  // refused.
  if (!put_dir(path)) {
    send_http_error(conn, 500, "Internal Server Error", "put_dir(%s): %s", path.c_str(), std::strerror(errno));
    return;
  }
  // A path ending in '/' only creates directories; no body is read.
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
  // A refused Expect is answered here, before "wb" would truncate the file; forward_request_body
  // sends the 100 Continue for an accepted one.
  const char* expect = get_header(&conn->request_info, "Expect");
  if (expect != nullptr && strcasecmp(expect, "100-continue") != 0) {
    send_http_error(conn, 417, "Expectation Failed", "%s", "");
    return;
  }
  const std::string native = native_path(path);
  FilePtr fp = native.empty() ? FilePtr() : open_file(native.c_str(), "wb");
  if (!fp) {
    send_http_error(conn, 500, "Internal Server Error", "fopen(%s): %s", path.c_str(), std::strerror(errno));
    return;
  }
  long long r1 = 0, r2 = 0;
  const char* range = get_header(&conn->request_info, "Content-Range");
  // Only the "bytes=N-M" form is read; the body is then written starting at offset N of the
  // just-truncated file.
  if (range != nullptr && std::sscanf(range, "bytes=%lld-%lld", &r1, &r2) >= 1 && r1 >= 0) {
    status = 206;
    conn->request_info.status_code = status;
    std::fseek(fp.get(), static_cast<long>(r1), SEEK_SET);
  }
  // On failure, forward_request_body has already sent its own error reply.
  if (forward_request_body(conn, fp.get(), -1, nullptr)) {
    conn->request_info.status_code = status;
    conn_printf(conn, "HTTP/1.1 %d OK\r\nContent-Length: 0\r\n\r\n", status);
    conn_push(conn, "", 0);
  }
}

// Success also goes through send_http_error with status 200, so its plain-text body is built the
// way an error page's body is; remove also deletes an empty directory.
void delete_file(WebConnection* conn, const std::string& path) {
  const std::string native = native_path(path);
  if (!native.empty() && ::remove(native.c_str()) == 0)
    send_http_error(conn, 200, "OK", "%s", "");
  else
    send_http_error(conn, 500, "Internal Server Error", "remove(%s): %s", path.c_str(), std::strerror(errno));
}

}  // namespace tessaly_web
