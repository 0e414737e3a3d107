/*
 * Checks the SHA-1 hash and HMAC-SHA1 classes against known digests. Sha1Hash takes the message
 * through Update in pieces, is closed with Final and is read through GetDigest. Reset must return
 * it to a fresh message. HmacSha1 signs a message with a key into a 20-byte buffer, and long
 * messages are compared against OpenSSL's HMAC.
 */
#include "foundation/Sha1.h"

#include <gtest/gtest.h>
#include <openssl/hmac.h>

#include <string>
#include <vector>

using namespace SkyvaneLib;

namespace {

// Writes each byte as two lowercase hex digits, high nibble first, so 0xA9 becomes "a9".
std::string Hex(const unsigned char* d, size_t n) {
    static const char k[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += k[d[i] >> 4];
        s += k[d[i] & 15];
    }
    return s;
}

std::string Sha1Hex(const std::string& message, size_t pieceSize) {
    Sha1Hash h;
    // The last piece is whatever remains. For 1000000 bytes in pieces of 63, 15873 * 63 = 999999,
    // so the final piece is 1 byte.
    for (size_t i = 0; i < message.size(); i += pieceSize)
        h.Update(reinterpret_cast<const unsigned char*>(message.data()) + i, std::min(pieceSize, message.size() - i));
    h.Final();
    return Hex(h.GetDigest(), 20);
}

std::string HmacHex(const std::string& key, const std::string& message) {
    unsigned char digest[20];
    HmacSha1 hmac;
    hmac.HMAC_SHA1(reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                   reinterpret_cast<const unsigned char*>(key.data()), key.size(), digest);
    return Hex(digest, 20);
}

}  // namespace

TEST(Sha1Hash, FipsVectorsWholeAndInPieces) {
    struct Case {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& c : cases) {
        // The piece sizes cover one byte at a time, splits one short of the 64-byte block, exact
        // blocks, and the whole message in one call, since 1000001 exceeds every message.
        for (size_t piece : {size_t(1), size_t(63), size_t(64), size_t(1000001)}) {
            // Skips feeding the million-byte message one byte at a time. It is still hashed in the
            // other three piece sizes.
            if (piece == 1 && c.message.size() > 1000) continue;
            EXPECT_EQ(Sha1Hex(c.message, piece), c.digest) << c.message.size() << " bytes in pieces of " << piece;
        }
    }
}

TEST(Sha1Hash, ResetStartsAFreshMessage) {
    Sha1Hash h;
    h.Update(reinterpret_cast<const unsigned char*>("garbage"), 7);
    // Reset must drop the seven bytes already taken in, so the digest equals the digest of "abc"
    // alone.
    h.Reset();
    h.Update(reinterpret_cast<const unsigned char*>("abc"), 3);
    h.Final();
    EXPECT_EQ(Hex(h.GetDigest(), 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(HmacSha1, Rfc2202Vectors) {
    std::string key4;
    for (int i = 1; i <= 25; ++i) key4 += static_cast<char>(i);
    struct Case {
        std::string key, message;
        const char* digest;
    } cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {key4, std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
        {"", "", "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d"},  // no key at all
    };
    // The 80-byte keys are longer than the 64-byte block and must be hashed before use. The last
    // case signs an empty message with an empty key.
    for (const auto& c : cases) EXPECT_EQ(HmacHex(c.key, c.message), c.digest) << c.message;
}

TEST(HmacSha1, MessagesBeyondFourKilobytesAreSignedWhole) {
    // A message longer than the old 4032-byte working buffer must still be signed over all of its bytes.
    for (size_t size : {size_t(4032), size_t(4033), size_t(100000)}) {
        std::string message(size, 'm');
        // A distinct final byte means that a digest over anything less than the whole message
        // would not match.
        message.back() = 'z';
        unsigned char expected[20];
        unsigned int len = 0;
        HMAC(EVP_sha1(), "key", 3, reinterpret_cast<const unsigned char*>(message.data()), message.size(), expected,
             &len);
        EXPECT_EQ(HmacHex("key", message), Hex(expected, 20)) << size;
    }
}
