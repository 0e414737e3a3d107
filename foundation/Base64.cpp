/*
 * Turns bytes into base64 text and back, and percent-encodes text. Encoding packs three bytes into
 * a 24-bit value and emits four 6-bit alphabet characters, padding a short tail with "=". Decoding
 * folds each character's six bits into an accumulator and writes three bytes per four characters.
 * It stops at the first character outside the alphabet and keeps a partial last group.
 */
#include "foundation/Base64.h"

#include <cstdint>

namespace SkyvaneLib {

std::string base64Encode(const unsigned char* bytes, size_t length) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    if (!bytes) return out;
    // Every started group of three bytes takes four characters, so the size is exact.
    out.reserve((length + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < length; i += 3) {
        unsigned v = unsigned(bytes[i]) << 16 | unsigned(bytes[i + 1]) << 8 | bytes[i + 2];
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // A tail of one or two bytes. "Ma" gives v = 0x4D6100, whose sextets 19, 22 and 4 give "TWE"
    // and then "=".
    if (i < length) {
        unsigned v = unsigned(bytes[i]) << 16;
        if (i + 1 < length) v |= unsigned(bytes[i + 1]) << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < length ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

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

std::string base64Decode(std::string_view text) {
    std::string out;
    // Three bytes per full group, plus room for the up to two bytes of a partial last group.
    out.reserve(text.size() / 4 * 3 + 2);
    uint32_t acc = 0;
    int count = 0;
    for (char c : text) {
        int v = Sextet(c);
        // "=" padding, CR, LF and any other byte ends the decode, so anything after it is ignored.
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
        out += char(acc >> 4);
    } else if (count == 3) {
        // "TWE" gives acc = 79236: acc >> 10 = 77 'M', and acc >> 2 = 19809, whose low 8 bits are
        // 97 'a'. A lone leftover character holds only 6 bits and adds nothing.
        out += char(acc >> 10);
        out += char(acc >> 2);
    }
    return out;
}

std::string percentEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
                    c == '.' || c == '_' || c == '~';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // Byte 0xC3 becomes "%C3": 0xC3 >> 4 = 12 selects 'C', and 0xC3 & 15 = 3 selects '3'.
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace SkyvaneLib
