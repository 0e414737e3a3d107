// Base64 (RFC 4648 alphabet, "=" padding, no line breaks) for request signing and mail, and percent-encoding
// (RFC 3986 unreserved set).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace SkyvaneLib {

std::string base64Encode(const unsigned char* bytes, size_t length);
inline std::string base64Encode(std::string_view text) {
    return base64Encode(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}
// Reads up to the first "=" or the first character outside the alphabet (a trailing CR LF ends it);
// a last group of k characters gives k - 1 bytes.
std::string base64Decode(std::string_view text);
// Keeps 0-9 A-Z a-z - . _ ~; every other byte becomes "%" and two upper-case hex digits (a blank is "%20").
std::string percentEncode(const std::string& text);

}  // namespace SkyvaneLib
