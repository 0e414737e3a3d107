// SHA-1 and HMAC-SHA1: the digests under the OAuth request signer, computed by OpenSSL.
#pragma once

#include <cstddef>

#include "foundation/OpenSslOwners.h"

namespace SkyvaneLib {

class Sha1Hash {
public:
    Sha1Hash();
    ~Sha1Hash();
    Sha1Hash(const Sha1Hash&) = delete;
    Sha1Hash& operator=(const Sha1Hash&) = delete;

    void Reset();
    void Update(const unsigned char* data, size_t length);
    // Takes the digest and wipes the working state.
    void Final();
    // The 20-byte digest of the last finished message.
    const unsigned char* GetDigest() const { return m_digest; }
    void GetHash(unsigned char out[20]) const;

private:
    EvpMdCtxPtr m_context;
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
