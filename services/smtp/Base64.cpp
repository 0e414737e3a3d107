/*
 * Decodes Base64 with its own sextet table and encodes through the foundation library's encoder.
 * Decoding packs 6 bits per character into an accumulator and emits three bytes for every four
 * characters.
 */
#include "services/smtp/Base64.h"

#include "foundation/Base64.h"

#include <cstdint>

namespace {

int Sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string Base64Encode(const void* bytes, size_t length) {
    return SkyvaneLib::base64Encode(static_cast<const unsigned char*>(bytes), length);
}

std::string Base64Decode(std::string_view text) {
    std::string out;
    // Room for three bytes per full group plus the two a partial group can add.
    out.reserve(text.size() / 4 * 3 + 2);
    uint32_t acc = 0;
    int count = 0;
    for (char c : text) {
        int v = Sextet(c);
        // The first "=" or non-alphabet character ends decoding; a single leftover character
        // yields nothing.
        if (v < 0) break;
        acc = acc << 6 | uint32_t(v);
        if (++count == 4) {
            out += char(acc >> 16);
            out += char(acc >> 8);
            out += char(acc);
            acc = 0;
            count = 0;
        }
    }
    // A last group of 2 or 3 characters carries 1 or 2 bytes.
    if (count == 2) {
        // Two characters hold 12 bits, and a shift of 4 keeps the top 8. Three characters hold 18
        // bits, and shifts of 10 and 2 give the two bytes, each truncated to 8 bits.
        out += char(acc >> 4);
    } else if (count == 3) {
        out += char(acc >> 10);
        out += char(acc >> 2);
    }
    return out;
}
