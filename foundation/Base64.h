// Base64 (RFC 4648 alphabet, "=" padding) and percent-encoding (RFC 3986 unreserved set) for request signing.
#pragma once

#include <cstddef>
#include <string>

namespace SkyvaneLib {

std::string base64Encode(const unsigned char* bytes, size_t length);
// Keeps 0-9 A-Z a-z - . _ ~; every other byte becomes "%" and two upper-case hex digits (a blank is "%20").
std::string percentEncode(const std::string& text);

}  // namespace SkyvaneLib
