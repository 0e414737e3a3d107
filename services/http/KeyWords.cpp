#include "services/http/KeyWords.h"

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
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::string raw;
  char piece[4096];
  size_t n;
  while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) raw.append(piece, n);
  std::fclose(f);
  *out = HtmlEscape(raw.data(), raw.size());
  return true;
}

// A block's value is a decimal integer; text that is not a number counts as 0.
long BlockValue(const std::string& value) { return std::strtol(value.c_str(), nullptr, 10); }

std::string Slice(const std::string& text, size_t from, size_t to) {
  if (to <= from || from >= text.size()) return std::string();
  return text.substr(from, to - from);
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
  std::string work(page, static_cast<size_t>(page_length));
  size_t bound = work.size();

  std::shared_lock guard(Tables().lock);
  const std::vector<std::string>& keywords = Tables().keywords;
  const std::vector<std::string>& values = Tables().values;
  for (size_t k = 0; k < keywords.size(); ++k) {
    const std::string& keyword = keywords[k];
    if (keyword.empty()) continue;
    std::string value = k < values.size() ? values[k] : std::string();
    if (request != nullptr) {
      if (keyword == kIpKey) value = request->server_ip;
      else if (keyword == kPortKey) value = request->server_port;
      else if (keyword == kHostKey) value = request->server_host;
    }
    const Kind kind = KindOf(keyword);

    size_t pos = work.find(keyword);
    while (pos != std::string::npos) {
      const size_t keyword_end = pos + keyword.size();
      size_t region_end = keyword_end;
      std::string insertion;
      size_t grow = 0;
      bool usable = true;
      if (kind == Kind::Plain) {
        insertion = value;
      } else if (kind == Kind::Include) {
        // The trace log goes only to local clients; a file that cannot be read inserts nothing.
        const bool allowed = request == nullptr || request->loopback_client;
        if (allowed && ReadIncluded(value, &insertion)) grow = insertion.size();
      } else {
        const size_t end = work.find(kEnd, keyword_end);
        if (end == std::string::npos) {
          usable = false;  // an unterminated block stays as written
        } else {
          region_end = end + sizeof kEnd - 1;
          const size_t els = work.find(kElse, keyword_end);
          const bool has_else = els != std::string::npos && els < end;
          const bool on = BlockValue(value) != 0;
          if (has_else) {
            const size_t else_end = els + sizeof kElse - 1;
            insertion = on ? Slice(work, keyword_end + 1, els) : Slice(work, else_end + 1, end - 1);
          } else if (on) {
            insertion = Slice(work, keyword_end + 1, end);
          }
        }
      }

      if (!usable || (region_end < work.size() && IsAsciiLetter(work[region_end]))) {
        pos = work.find(keyword, keyword_end);
        continue;
      }
      bound += grow;
      const size_t region = region_end - pos;
      if (work.size() - region + insertion.size() >= bound) break;
      work.replace(pos, region, insertion);
      pos = work.find(keyword, pos + insertion.size());
    }
  }

  char* result = static_cast<char*>(std::malloc(work.size() + 1));
  if (result == nullptr) {
    *result_length = 0;
    return nullptr;
  }
  std::memcpy(result, work.data(), work.size());
  result[work.size()] = '\0';
  *result_length = static_cast<int>(work.size());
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
