#include "services/http/KeyWords.h"
#include "services/http/WebOwners.h"

#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace {

struct KeyWordTables {
  std::shared_mutex lock;  // guards both tables: loads are exclusive, substitutions shared
  std::vector<std::string> keywords;
  std::vector<std::string> values;
};

KeyWordTables& Tables() {
  static KeyWordTables tables;
  return tables;
}

std::vector<std::string> SplitItems(const char* list, int length) {
  std::vector<std::string> items;
  if (list == nullptr || length <= 0) return items;
  int start = 0;
  for (int i = 0; i < length; ++i) {
    if (list[i] == ';') {
      items.emplace_back(list + start, list + i);
      start = i + 1;
    }
  }
  return items;  // a last item without ";" is not taken
}

const char kIpKey[] = "{$servMgr.serverIP}";
const char kPortKey[] = "{$servMgr.serverPort}";
const char kHostKey[] = "{$servMgr.serverHostName}";
const char kElse[] = "{@else}";
const char kEnd[] = "{@end}";

enum class Kind { Plain, Include, Block };

Kind KindOf(const std::string& keyword) {
  if (keyword.find("sys.log.dump") != std::string::npos) return Kind::Include;
  if (keyword.find("@if") != std::string::npos || keyword.find("@loop") != std::string::npos) return Kind::Block;
  return Kind::Plain;
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The included file's bytes, HTML-escaped; false when it cannot be read.
bool ReadIncluded(const std::string& path, std::string* out) {
  tessaly_web::FilePtr f = tessaly_web::open_file(path.c_str(), "rb");
  if (!f) return false;
  std::string raw;
  char piece[4096];
  size_t n;
  while ((n = std::fread(piece, 1, sizeof piece, f.get())) > 0) raw.append(piece, n);
  *out = HtmlEscape(raw.data(), raw.size());
  return true;
}

// A block's value is a decimal integer; text that is not a number counts as 0.
long BlockValue(const std::string& value) { return std::strtol(value.c_str(), nullptr, 10); }

std::string Slice(const std::string& text, size_t from, size_t to) {
  if (to <= from || from >= text.size()) return std::string();
  return text.substr(from, to - from);
}

struct Entry {
  const std::string* keyword;
  std::string value;
  Kind kind;
};

// The table as this request sees it: its own Host-derived values in place of the shared ones.
std::vector<Entry> Entries(const KeyWordRequest* request) {
  const std::vector<std::string>& keywords = Tables().keywords;
  const std::vector<std::string>& values = Tables().values;
  std::vector<Entry> entries;
  for (size_t k = 0; k < keywords.size(); ++k) {
    if (keywords[k].empty()) continue;
    std::string value = k < values.size() ? values[k] : std::string();
    if (request != nullptr) {
      if (keywords[k] == kIpKey) value = request->server_ip;
      else if (keywords[k] == kPortKey) value = request->server_port;
      else if (keywords[k] == kHostKey) value = request->server_host;
    }
    entries.push_back({&keywords[k], std::move(value), KindOf(keywords[k])});
  }
  return entries;
}

struct Replacement {
  bool usable = true;
  size_t region_end = 0;  // the end of the text the occurrence stands for
  std::string insertion;
  size_t grow = 0;        // room an included file adds to the bound
};

Replacement Resolve(const Entry& e, const std::string& text, size_t keyword_end, const KeyWordRequest* request) {
  Replacement r;
  r.region_end = keyword_end;
  if (e.kind == Kind::Plain) {
    r.insertion = e.value;
  } else if (e.kind == Kind::Include) {
    // The trace log goes only to local clients; a file that cannot be read inserts nothing.
    const bool allowed = request == nullptr || request->loopback_client;
    if (allowed && ReadIncluded(e.value, &r.insertion)) r.grow = r.insertion.size();
  } else {
    const size_t end = text.find(kEnd, keyword_end);
    if (end == std::string::npos) {
      r.usable = false;  // an unterminated block stays as written
      return r;
    }
    r.region_end = end + sizeof kEnd - 1;
    const size_t els = text.find(kElse, keyword_end);
    const bool has_else = els != std::string::npos && els < end;
    const bool on = BlockValue(e.value) != 0;
    // The character right after the keyword or "{@else}" is dropped.
    if (has_else) r.insertion = on ? Slice(text, keyword_end + 1, els) : Slice(text, els + sizeof kElse, end - 1);
    else if (on) r.insertion = Slice(text, keyword_end + 1, end);
  }
  return r;
}

}  // namespace

void SetKeyWordList(const char* list, int length) {
  std::vector<std::string> items = SplitItems(list, length);
  std::unique_lock guard(Tables().lock);
  Tables().keywords = std::move(items);
}

void SetKeyWordValues(const char* list, int length) {
  std::vector<std::string> items = SplitItems(list, length);
  std::unique_lock guard(Tables().lock);
  Tables().values = std::move(items);
}

std::string HtmlEscape(const char* text, size_t length) {
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    switch (text[i]) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += text[i];
    }
  }
  return out;
}

char* ReplaceKeyWords(const char* page, int page_length, int* result_length) {
  return ReplaceKeyWords(page, page_length, result_length, nullptr);
}

char* ReplaceKeyWords(const char* page, int page_length, int* result_length, const KeyWordRequest* request) {
  if (page_length < 0) page_length = 0;
  std::shared_lock guard(Tables().lock);
  const std::vector<Entry> entries = Entries(request);
  bool starts[256] = {};
  for (const Entry& e : entries) starts[static_cast<unsigned char>(e.keyword->front())] = true;

  // One pass from left to right: a value goes to the output and is never searched again, while a kept block
  // body is page text and is searched like the rest of the page.
  std::string out;
  out.reserve(static_cast<size_t>(page_length));
  std::string rest(page, static_cast<size_t>(page_length));  // the page text not yet passed
  size_t pos = 0;
  size_t bound = rest.size();
  std::vector<bool> done(entries.size(), false);  // keywords whose replacement would have reached the bound
  while (pos < rest.size()) {
    size_t at = pos;
    while (at < rest.size() && !starts[static_cast<unsigned char>(rest[at])]) ++at;
    out.append(rest, pos, at - pos);
    pos = at;
    if (pos >= rest.size()) break;
    size_t k = 0;
    while (k < entries.size() && (done[k] || rest.compare(pos, entries[k].keyword->size(), *entries[k].keyword) != 0)) ++k;
    if (k == entries.size()) {
      out += rest[pos++];
      continue;
    }
    const Entry& e = entries[k];
    const size_t keyword_end = pos + e.keyword->size();
    Replacement r = Resolve(e, rest, keyword_end, request);
    // An occurrence followed by a letter is part of a longer word and stays as written.
    if (!r.usable || (r.region_end < rest.size() && IsAsciiLetter(rest[r.region_end]))) {
      out.append(*e.keyword);
      pos = keyword_end;
      continue;
    }
    bound += r.grow;
    const size_t length = out.size() + (rest.size() - pos);
    if (length - (r.region_end - pos) + r.insertion.size() >= bound) {
      done[k] = true;
      out.append(*e.keyword);
      pos = keyword_end;
      continue;
    }
    if (e.kind == Kind::Block) {
      rest.replace(pos, r.region_end - pos, r.insertion);
    } else {
      out += r.insertion;
      pos = r.region_end;
    }
  }

  char* result = static_cast<char*>(std::malloc(out.size() + 1));
  if (result == nullptr) {
    *result_length = 0;
    return nullptr;
  }
  std::memcpy(result, out.data(), out.size());
  result[out.size()] = '\0';
  *result_length = static_cast<int>(out.size());
  return result;
}

void LoadDefaultKeyWords(const std::string& trace_log_path) {
  static const char kKeyWords[] =
      "{$servMgr.refreshHTML};{$servMgr.version};{$servMgr.serverIP};{$servMgr.serverPort};"
      "{$servMgr.serverHostName};{$servMgr.uptime};{$stats.totalInPerSec};{$stats.totalOutPerSec};"
      "{$stats.totalPerSec};{$stats.wanInPerSec};{$stats.wanOutPerSec};{$stats.wanTotalPerSec};"
      "{$servMgr.rootMsg};{$servMgr.numDirect};{$servMgr.numIncoming};{$servMgr.serverPort1};"
      "{$servMgr.serverPort2};{$servMgr.numActive1};{$servMgr.numActive2};{$servMgr.maxRelays};"
      "{$servMgr.maxDirect};{$loop.servent0.type};{$loop.servent0.status};{$loop.servent0.uptime};"
      "{$loop.servent0.address};{$loop.servent0.agent};{$loop.servent0.bitrate};{$loop.servent1.type};"
      "{$loop.servent1.status};{$loop.servent1.uptime};{$loop.servent1.address};{$loop.servent1.agent};"
      "{$loop.servent1.bitrate};{@if servMgr.disabled};{@if servMgr.upgradeURL};{@loop servMgr.numServents};"
      "{@if loop.indexEven0};{@if loop.indexEven1};{$sys.log.dumpHTML};";
  std::string values =
      "60;1.0.0.1;127.0.0.1;8080;127.0.0.1;18/10/2011 14:57:00;0;0;0;0;0;0;Hello Word;0;0;0;0;0;0;0;0;"
      "0;CONNECT;0;127.0.0.1;127.0.0.1;0 kb/s;0;DISCONNECT;0;127.0.0.1;127.0.0.1;0 kb/s;1;1;1;1;0;";
  values += trace_log_path;
  values += ';';
  SetKeyWordList(kKeyWords, static_cast<int>(sizeof kKeyWords - 1));
  SetKeyWordValues(values.data(), static_cast<int>(values.size()));
}

bool ParseHostHeader(const char* host, std::string* name, int* port) {
  if (host == nullptr) return false;
  char buf[1025];
  int p = 0;
  if (std::sscanf(host, "%1024[^:]:%d", buf, &p) == 2) {
    *name = buf;
    *port = p;
    return true;
  }
  if (std::sscanf(host, "%1024[^/]", buf) == 1) {
    *name = buf;
    *port = 80;
    return true;
  }
  return false;
}
