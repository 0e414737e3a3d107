// The keyword template engine: a keyword table, a value table and a page, split from the input at the first
// two NUL bytes, then the page filled in for a local and for a remote client.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "services/http/KeyWords.h"
#include "target.h"

FUZZ_DICTIONARY("{$", "}", ";", "{@if ", "{@loop ", "{@else}", "{@end}", "{$servMgr.serverIP}",
                "{$servMgr.serverPort}", "{$servMgr.serverHostName}", "{$sys.log.dump}", std::string("\0", 1), "&",
                "<", "\"")

namespace {

// The next part of the input up to a NUL byte (or to the end).
const char* NextPart(const char*& p, const char* end, int& length) {
  const char* start = p;
  const void* nul = std::memchr(p, '\0', static_cast<size_t>(end - p));
  p = nul ? static_cast<const char*>(nul) : end;
  length = static_cast<int>(p - start);
  if (p < end) p++;
  return start;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 20) return 0;
  const char* p = reinterpret_cast<const char*>(data);
  const char* end = p + size;
  int listLength, valuesLength, pageLength;
  const char* list = NextPart(p, end, listLength);
  const char* values = NextPart(p, end, valuesLength);
  const char* page = NextPart(p, end, pageLength);
  SetKeyWordList(list, listLength);
  SetKeyWordValues(values, valuesLength);
  KeyWordRequest request{"127.0.0.1", "8080", "studio", true};
  for (int pass = 0; pass < 2; pass++) {
    int resultLength = 0;
    char* result = ReplaceKeyWords(page, pageLength, &resultLength, &request);
    std::free(result);
    request.loopback_client = false;
  }
  HtmlEscape(page, static_cast<size_t>(pageLength));
  return 0;
}
