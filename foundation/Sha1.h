// SHA-1 and HMAC-SHA1: the digests under the OAuth request signer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace SkyvaneLib {

class Sha1Hash {
public:
    Sha1Hash();
    ~Sha1Hash();

    void Reset();
    void Update(const unsigned char* data, size_t length);
    // Pads, takes the digest and wipes the working state.
    void Final();
    // The 20-byte digest of the last finished message.
    const unsigned char* GetDigest() const { return m_digest; }
    void GetHash(unsigned char out[20]) const;

private:
    void Transform(const unsigned char block[64]);

    uint32_t m_state[5];
    uint32_t m_countLow;   // message length in bits
    uint32_t m_countHigh;
    unsigned char m_block[64];
    unsigned char m_digest[20];
};

class HmacSha1 : public Sha1Hash {
public:
    HmacSha1() = default;
    // Any message length: the message is hashed as it streams in, never copied.
    void HMAC_SHA1(const unsigned char* text, size_t textLength, const unsigned char* key, size_t keyLength,
                   unsigned char digest[20]);

private:
    static constexpr unsigned char kInnerPad = 0x36;
    static constexpr unsigned char kOuterPad = 0x5C;
};

}  // namespace SkyvaneLib
