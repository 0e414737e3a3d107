/*
 * Checks the MD5 and HMAC-MD5 code against known digests, both in one call through Md5Hex and fed
 * byte by byte into an MD5 object that must be finalized before its digest can be read. It also
 * fixes the exact stderr messages and the results that stay unchanged when update, finalize or a
 * digest read come in the wrong order.
 */
#include "services/smtp/Md5.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One input paired with its expected lowercase hex digest.
struct DigestCase {
  std::string input;
  const char* hex;
};

TEST(Md5, Rfc1321Suite) {
  const DigestCase cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    // On failure the input is printed in quotes, so the empty case stays visible.
    EXPECT_EQ(Md5Hex(c.input), c.hex) << '"' << c.input << '"';
    // Fed one byte at a time, the digest must not change (block boundaries crossed piecewise).
    MD5 piecewise;
    // Each update passes a single byte, so every 64-byte block is filled across many calls.
    for (char ch : c.input) piecewise.update(&ch, 1);
    piecewise.finalize();
    EXPECT_EQ(piecewise.hex_digest(), c.hex) << '"' << c.input << '"';
  }
}

TEST(Md5, RawDigestMatchesHex) {
  MD5 md5;
  md5.update("abc");
  md5.finalize();
  auto raw = md5.raw_digest();
  EXPECT_EQ(HexLower(raw.data(), raw.size()), "900150983cd24fb0d6963f7d28e17f72");
}

// Before finalize, hex_digest gives an empty string and raw_digest a zeroed array. After finalize,
// a further update and a second finalize are ignored, so the digest stays that of "abc". Each
// misuse writes one line to stderr, in call order.
TEST(Md5, MisuseIsReportedAndLeavesTheDigest) {
  MD5 open;
  testing::internal::CaptureStderr();
  EXPECT_EQ(open.hex_digest(), "");
  auto raw = open.raw_digest();
  open.update("abc");
  open.finalize();
  open.update("more");
  open.finalize();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "MD5::hex_digest:  Can't get digest if you haven't finalized the digest!\n"
            "MD5::raw_digest:  Can't get digest if you haven't finalized the digest!\n"
            "MD5::update:  Can't update a finalized digest!\n"
            "MD5::finalize:  Already finalized this digest!\n");
  EXPECT_EQ(raw, (std::array<uint8_t, 16>{}));
  EXPECT_EQ(open.hex_digest(), "900150983cd24fb0d6963f7d28e17f72");
}

// Covers a 16-byte key, a short text key, an 80-byte key that exceeds the 64-byte block and must
// be hashed first, and an empty key with an empty message.
TEST(HmacMd5, Rfc2104AndLongKeys) {
  struct Case {
    std::string key, message;
    const char* hex;
  };
  const Case cases[] = {
      {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
      {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
      // Keys over 64 bytes are hashed first (RFC 2202 case 6).
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
      {"", "", "7493cc4ba4cdd600b7597abd4110f6be"},  // an empty password and challenge
  };
  for (const auto& c : cases) {
    // HmacMd5 returns raw bytes; HexLower formats them for comparison.
    auto d = HmacMd5(c.key, c.message);
    EXPECT_EQ(HexLower(d.data(), d.size()), c.hex) << c.message;
  }
}

}  // namespace
