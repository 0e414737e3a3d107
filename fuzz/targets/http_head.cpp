// The HTTP head parser: where the head ends, then the request line and headers, then the Host header as the
// keyword engine reads it.
#include <cstdint>
#include <string>
#include <vector>

#include "services/http/KeyWords.h"
#include "services/http/WebServerInternal.h"
#include "target.h"

FUZZ_DICTIONARY("GET ", "POST ", "HEAD ", "PUT ", "DELETE ", "CONNECT ", " HTTP/1.1\r\n", " HTTP/1.0\r\n", "\r\n",
                "\r\n\r\n", "Host: ", "Content-Length: ", "Connection: keep-alive", "Authorization: Digest ",
                "Range: bytes=", "Transfer-Encoding: chunked", ":", "?", "%2e%2e/", "[::1]:8080")

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 20) return 0;
  const char* text = reinterpret_cast<const char*>(data);
  const int length = tessaly_web::get_request_len(text, static_cast<int>(size));
  if (length <= 0) return 0;
  std::vector<char> head(text, text + length);
  head.push_back('\0');
  WebRequestInfo ri{};
  if (!tessaly_web::web_parse_request(head.data(), &ri)) return 0;
  const char* host = tessaly_web::get_header(&ri, "Host");
  if (host) {
    std::string name;
    int port = 0;
    ParseHostHeader(host, &name, &port);
  }
  tessaly_web::get_header(&ri, "Content-Length");
  return 0;
}
