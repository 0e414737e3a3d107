/*
 * Computes SHA-1 through an OpenSSL digest context that each Sha1Hash owns, and builds HMAC-SHA1
 * on top by reusing that one context for the key hash and the inner and outer passes. A message
 * goes Reset, then Update any number of times, then Final, then GetHash; Final leaves the context
 * ready for the next message.
 */
#include "foundation/Sha1.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <new>

namespace SkyvaneLib {

Sha1Hash::Sha1Hash() : m_context(EVP_MD_CTX_new()) {
    // EVP_MD_CTX_new returns null when memory runs out, and throwing here means no object exists
    // without a context.
    if (!m_context) throw std::bad_alloc();
    std::memset(m_digest, 0, sizeof m_digest);
    Reset();
}

Sha1Hash::~Sha1Hash() = default;

void Sha1Hash::Reset() { EVP_DigestInit_ex(m_context.get(), EVP_sha1(), nullptr); }

void Sha1Hash::Update(const unsigned char* data, size_t length) {
    // Null or empty input adds nothing to the hash.
    if (!data || !length) return;
    EVP_DigestUpdate(m_context.get(), data, length);
}

void Sha1Hash::Final() {
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context.get(), m_digest, &length);
    EVP_MD_CTX_reset(m_context.get());  // clears the message state
    // EVP_MD_CTX_reset drops the SHA-1 setup as well, so Reset runs again to make the next Update
    // valid.
    Reset();
}

void Sha1Hash::GetHash(unsigned char out[20]) const { std::memcpy(out, m_digest, 20); }

// RFC 2104 on top of the SHA-1 above.
void HmacSha1::HMAC_SHA1(const unsigned char* text, size_t textLength, const unsigned char* key, size_t keyLength,
                         unsigned char digest[20]) {
    // Keys longer than the 64-byte block are hashed down to 20 bytes with the rest left zero;
    // shorter keys are copied and zero-padded.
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
    // This Reset discards anything fed to this object before the call.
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

    // OPENSSL_cleanse wipes the key-derived bytes in a way the optimizer does not remove.
    OPENSSL_cleanse(keyBlock, sizeof keyBlock);
    OPENSSL_cleanse(pad, sizeof pad);
    OPENSSL_cleanse(inner, sizeof inner);
}

}  // namespace SkyvaneLib
