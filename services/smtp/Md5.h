// MD5 message digest (RFC 1321) and HMAC-MD5 (RFC 2104), used by the CRAM-MD5 and DIGEST-MD5 logins;
// OpenSSL computes them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/OpenSslOwners.h"

class MD5 {
 public:
  MD5();
  MD5(const MD5&) = delete;
  MD5& operator=(const MD5&) = delete;

  void update(const void* bytes, size_t length);
  void update(std::string_view text) { update(text.data(), text.size()); }
  void finalize();

  // Both are all zeros / empty (and complain on stderr) until the digest is finalized.
  std::array<uint8_t, 16> raw_digest() const;
  std::string hex_digest() const;  // 32 lower-case hexadecimal characters

 private:
  SkyvaneLib::EvpMdCtxPtr m_context;
  uint8_t m_digest[16] = {};
  bool m_finalized = false;
};

// Lower-case hexadecimal MD5 of a text.
std::string Md5Hex(std::string_view text);
// Lower-case hexadecimal of any bytes.
std::string HexLower(const uint8_t* bytes, size_t length);
// HMAC-MD5 of a message with a key; a key longer than 64 bytes is replaced by its MD5 first.
std::array<uint8_t, 16> HmacMd5(std::string_view key, std::string_view message);
