#include "foundation/Sha1.h"

#include <cstring>

namespace SkyvaneLib {

namespace {

inline uint32_t Rol(uint32_t v, int bits) { return (v << bits) | (v >> (32 - bits)); }

// Clears memory the optimiser may not drop: it held key material or message state.
void Wipe(void* p, size_t n) {
    volatile unsigned char* b = static_cast<volatile unsigned char*>(p);
    while (n--) *b++ = 0;
}

}  // namespace

Sha1Hash::Sha1Hash() {
    std::memset(m_digest, 0, sizeof m_digest);
    Reset();
}

Sha1Hash::~Sha1Hash() {
    Wipe(m_state, sizeof m_state);
    Wipe(m_block, sizeof m_block);
}

void Sha1Hash::Reset() {
    m_state[0] = 0x67452301u;
    m_state[1] = 0xEFCDAB89u;
    m_state[2] = 0x98BADCFEu;
    m_state[3] = 0x10325476u;
    m_state[4] = 0xC3D2E1F0u;
    m_countLow = m_countHigh = 0;
    std::memset(m_block, 0, sizeof m_block);
}

void Sha1Hash::Transform(const unsigned char block[64]) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 | uint32_t(block[4 * i + 2]) << 8 |
               uint32_t(block[4 * i + 3]);
    for (int i = 16; i < 80; ++i) w[i] = Rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3], e = m_state[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        uint32_t t = Rol(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = Rol(b, 30);
        b = a;
        a = t;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    m_state[4] += e;
    Wipe(w, sizeof w);
}

void Sha1Hash::Update(const unsigned char* data, size_t length) {
    if (!data || !length) return;
    size_t used = (m_countLow >> 3) & 63;
    uint64_t bits = (uint64_t(m_countHigh) << 32 | m_countLow) + uint64_t(length) * 8;
    m_countLow = uint32_t(bits);
    m_countHigh = uint32_t(bits >> 32);

    size_t i = 0;
    if (used + length >= 64) {
        i = 64 - used;
        std::memcpy(m_block + used, data, i);
        Transform(m_block);
        for (; i + 63 < length; i += 64) Transform(data + i);
        used = 0;
    }
    std::memcpy(m_block + used, data + i, length - i);
}

void Sha1Hash::Final() {
    unsigned char lengthBytes[8];
    for (int i = 0; i < 4; ++i) {
        lengthBytes[i] = static_cast<unsigned char>(m_countHigh >> (24 - 8 * i));
        lengthBytes[4 + i] = static_cast<unsigned char>(m_countLow >> (24 - 8 * i));
    }
    const unsigned char one = 0x80, zero = 0;
    Update(&one, 1);
    while (((m_countLow >> 3) & 63) != 56) Update(&zero, 1);
    Update(lengthBytes, 8);
    for (int i = 0; i < 20; ++i) m_digest[i] = static_cast<unsigned char>(m_state[i >> 2] >> (24 - 8 * (i & 3)));
    Wipe(m_block, sizeof m_block);
    Wipe(m_state, sizeof m_state);
    m_countLow = m_countHigh = 0;
}

void Sha1Hash::GetHash(unsigned char out[20]) const { std::memcpy(out, m_digest, 20); }

void HmacSha1::HMAC_SHA1(const unsigned char* text, size_t textLength, const unsigned char* key, size_t keyLength,
                         unsigned char digest[20]) {
    unsigned char keyBlock[64] = {};
    if (keyLength > 64) {
        Reset();
        Update(key, keyLength);
        Final();
        GetHash(keyBlock);
    } else if (key && keyLength) {
        std::memcpy(keyBlock, key, keyLength);
    }

    unsigned char pad[64];
    unsigned char inner[20];
    for (int i = 0; i < 64; ++i) pad[i] = keyBlock[i] ^ kInnerPad;
    Reset();
    Update(pad, 64);
    Update(text, textLength);
    Final();
    GetHash(inner);

    for (int i = 0; i < 64; ++i) pad[i] = keyBlock[i] ^ kOuterPad;
    Reset();
    Update(pad, 64);
    Update(inner, 20);
    Final();
    GetHash(digest);

    Wipe(keyBlock, sizeof keyBlock);
    Wipe(pad, sizeof pad);
    Wipe(inner, sizeof inner);
}

}  // namespace SkyvaneLib
