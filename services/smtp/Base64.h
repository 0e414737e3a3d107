// Base64 of RFC 4648 (standard alphabet, "=" fill), without line breaks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

std::string Base64Encode(const void* bytes, size_t length);
inline std::string Base64Encode(std::string_view text) { return Base64Encode(text.data(), text.size()); }
// Reads up to the first "=" or the first character outside the alphabet (a trailing CR LF ends it);
// a last group of k characters gives k - 1 bytes.
std::string Base64Decode(std::string_view text);
