#include "services/http/KeyWords.h"

#include "services/http/KeyWordIndex.h"
#include "services/http/KeyWordText.h"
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
  tessaly_web::KeyWordIndex index{};  // of keywords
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

struct Entry {
  const std::string* keyword;
  std::string value;
  Kind kind;
};

// The table as this request sees it (one entry per keyword, in the table's order): its own Host-derived values
// in place of the shared ones.
std::vector<Entry> Entries(const KeyWordRequest* request) {
  const std::vector<std::string>& keywords = Tables().keywords;
  const std::vector<std::string>& values = Tables().values;
  std::vector<Entry> entries;
  entries.reserve(keywords.size());
  for (size_t k = 0; k < keywords.size(); ++k) {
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

// What an occurrence of a keyword at `pos` stands for: the text up to `region_end` gives way either to a value
// (`insertion`, never searched again) or, for a block, to the part of its body that is kept, which is page text
// and is searched like the rest of the page.
struct Replacement {
  bool usable = true;
  size_t region_end = 0;
  std::string insertion;
  bool block = false;
  size_t kept_from = 0, kept_to = 0;  // the kept part of a block's body, [kept_from, kept_to) of the text
  size_t grow = 0;  // room an included file adds to the bound
};

// The part of a block's body that stays: "if" part or "else" part; the character right after the keyword or
// "{@else}" is dropped, and so is the one before "{@end}" after an "else" part.
void KeepBody(const tessaly_web::KeyWordText& text, bool on, size_t keyword_end, size_t els, size_t end,
              Replacement& r) {
  r.kept_from = r.kept_to = 0;
  if (els != tessaly_web::KeyWordText::npos && els < end) {
    if (on) {
      r.kept_from = text.Skip(keyword_end, 1);
      r.kept_to = els;
    } else {
      r.kept_from = text.Skip(els, sizeof kElse);
      const size_t last = text.Before(end);
      r.kept_to = last == tessaly_web::KeyWordText::npos ? 0 : last;
    }
  } else if (on) {
    r.kept_from = text.Skip(keyword_end, 1);
    r.kept_to = end;
  }
  if (r.kept_to <= r.kept_from || r.kept_from >= text.size()) r.kept_from = r.kept_to = 0;
}

Replacement Resolve(const Entry& e, const tessaly_web::KeyWordText& text, size_t keyword_end,
                    const KeyWordRequest* request) {
  Replacement r;
  r.region_end = keyword_end;
  if (e.kind == Kind::Plain) {
    r.insertion = e.value;
  } else if (e.kind == Kind::Include) {
    // The trace log goes only to local clients; a file that cannot be read inserts nothing.
    const bool allowed = request == nullptr || request->loopback_client;
    if (allowed && ReadIncluded(e.value, &r.insertion)) r.grow = r.insertion.size();
  } else {
    const size_t end = text.FindEnd(keyword_end);
    if (end == tessaly_web::KeyWordText::npos) {
      r.usable = false;  // an unterminated block stays as written
      return r;
    }
    r.block = true;
    r.region_end = text.Skip(end, sizeof kEnd - 1);
    KeepBody(text, BlockValue(e.value) != 0, keyword_end, text.FindElse(keyword_end), end, r);
  }
  return r;
}

}  // namespace

void SetKeyWordList(const char* list, int length) {
  std::vector<std::string> items = SplitItems(list, length);
  tessaly_web::KeyWordIndex index(items);
  std::unique_lock guard(Tables().lock);
  Tables().keywords = std::move(items);
  Tables().index = std::move(index);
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
  // Keywords whose replacement would have reached the bound are not looked for again.
  tessaly_web::KeyWordIndex::Search search(Tables().index, entries.size());

  // One pass from left to right: a value goes to the output and is never searched again, while a kept block
  // body is page text and is searched like the rest of the page.
  tessaly_web::KeyWordText text(page, static_cast<size_t>(page_length));  // the page text not yet passed
  std::string out;
  out.reserve(text.size());
  size_t pos = text.Alive(0);
  size_t bound = text.size();
  while (pos < text.size()) {
    if (!Tables().index.Starts(text.At(pos))) {
      out += text.At(pos);
      pos = text.Alive(pos + 1);
      continue;
    }
    const tessaly_web::KeyWordIndex::Found found = search.At(text, pos);
    if (found.keyword == tessaly_web::KeyWordIndex::kNone) {
      out += text.At(pos);
      pos = text.Alive(pos + 1);
      continue;
    }
    const Entry& e = entries[found.keyword];
    const size_t keyword_end = found.end;
    Replacement r = Resolve(e, text, keyword_end, request);
    // An occurrence followed by a letter is part of a longer word and stays as written.
    if (!r.usable || (r.region_end < text.size() && IsAsciiLetter(text.At(r.region_end)))) {
      out.append(*e.keyword);
      pos = keyword_end;
      continue;
    }
    bound += r.grow;
    const size_t length = out.size() + text.Count(pos, text.size());
    const size_t inserted = r.block ? text.Count(r.kept_from, r.kept_to) : r.insertion.size();
    if (length - text.Count(pos, r.region_end) + inserted >= bound) {
      search.Skip(found.keyword);
      out.append(*e.keyword);
      pos = keyword_end;
      continue;
    }
    if (!r.block) {
      out += r.insertion;
      pos = r.region_end;
    } else if (r.kept_to > r.kept_from) {
      // The kept part is followed by what comes after the block.
      text.Cut(r.kept_to, r.region_end);
      pos = r.kept_from;
    } else {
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
