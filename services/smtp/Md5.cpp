#include "services/smtp/Md5.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Per-round shift amounts and the sine table of RFC 1321.
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

}  // namespace

MD5::MD5() : m_state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void MD5::transform(const uint8_t block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 | uint32_t(block[i * 4 + 2]) << 16 |
               uint32_t(block[i * 4 + 3]) << 24;
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (b & d) | (c & ~d);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        uint32_t next = b + Rotl(a + f + kSine[i] + x[g], kShift[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void MD5::update(const void* bytes, size_t length) {
    if (m_finalized) {
        std::fputs("MD5::update:  Can't update a finalized digest!\n", stderr);
        return;
    }
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    size_t used = size_t(m_bitCount / 8 % 64);
    m_bitCount += uint64_t(length) * 8;
    if (used) {
        size_t take = std::min(length, 64 - used);
        std::memcpy(m_buffer + used, in, take);
        in += take;
        length -= take;
        used += take;
        if (used < 64) return;
        transform(m_buffer);
    }
    for (; length >= 64; in += 64, length -= 64) transform(in);
    if (length) std::memcpy(m_buffer, in, length);
}

void MD5::finalize() {
    if (m_finalized) {
        std::fputs("MD5::finalize:  Already finalized this digest!\n", stderr);
        return;
    }
    uint64_t bits = m_bitCount;
    static const uint8_t kPad[64] = {0x80};
    size_t used = size_t(bits / 8 % 64);
    update(kPad, used < 56 ? 56 - used : 120 - used);
    uint8_t length[8];
    for (int i = 0; i < 8; ++i) length[i] = uint8_t(bits >> (8 * i));
    update(length, 8);
    for (int i = 0; i < 16; ++i) m_digest[i] = uint8_t(m_state[i / 4] >> (8 * (i % 4)));
    m_finalized = true;
}

std::array<uint8_t, 16> MD5::raw_digest() const {
    std::array<uint8_t, 16> out{};
    if (!m_finalized) {
        std::fputs("MD5::raw_digest:  Can't get digest if you haven't finalized the digest!\n", stderr);
        return out;
    }
    std::memcpy(out.data(), m_digest, 16);
    return out;
}

std::string MD5::hex_digest() const {
    if (!m_finalized) {
        std::fputs("MD5::hex_digest:  Can't get digest if you haven't finalized the digest!\n", stderr);
        return {};
    }
    return HexLower(m_digest, 16);
}

std::string HexLower(const uint8_t* bytes, size_t length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

std::string Md5Hex(std::string_view text) {
    MD5 md5;
    md5.update(text);
    md5.finalize();
    return md5.hex_digest();
}

std::array<uint8_t, 16> HmacMd5(std::string_view key, std::string_view message) {
    uint8_t block[64] = {};
    if (key.size() > 64) {
        MD5 shortKey;
        shortKey.update(key);
        shortKey.finalize();
        auto d = shortKey.raw_digest();
        std::memcpy(block, d.data(), d.size());
    } else {
        std::memcpy(block, key.data(), key.size());
    }
    uint8_t ipad[64], opad[64];
    for (int i = 0; i < 64; ++i) {
        ipad[i] = block[i] ^ 0x36;
        opad[i] = block[i] ^ 0x5c;
    }
    MD5 inner;
    inner.update(ipad, 64);
    inner.update(message);
    inner.finalize();
    auto innerDigest = inner.raw_digest();
    MD5 outer;
    outer.update(opad, 64);
    outer.update(innerDigest.data(), innerDigest.size());
    outer.finalize();
    return outer.raw_digest();
}
