/*
 * Wraps an OpenSSL EVP MD5 context in a one-use object. The constructor starts the digest, update
 * feeds bytes, and finalize stores the 16-byte result in m_digest and sets m_finalized. Only after
 * that do raw_digest and hex_digest return it. A call out of that order prints a line to stderr
 * and does nothing else. HexLower, Md5Hex and HmacMd5 are free helpers; HmacMd5 uses OpenSSL's
 * one-call HMAC.
 */
#include "services/smtp/Md5.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdio>
#include <cstring>
#include <new>

MD5::MD5() : m_context(EVP_MD_CTX_new()) {
  // A context that cannot be created or started is reported as bad_alloc, so a constructed MD5
  // always holds a started context.
  if (!m_context || EVP_DigestInit_ex(m_context.get(), EVP_md5(), nullptr) != 1) throw std::bad_alloc();
}

void MD5::update(const void* bytes, size_t length) {
  if (m_finalized) {
    std::fputs("MD5::update:  Can't update a finalized digest!\n", stderr);
    return;
  }
  // A zero-length update skips the call, so a null pointer with length 0 is never passed on.
  if (length) EVP_DigestUpdate(m_context.get(), bytes, length);
}

void MD5::finalize() {
  if (m_finalized) {
    std::fputs("MD5::finalize:  Already finalized this digest!\n", stderr);
    return;
  }
  unsigned int length = 0;
  EVP_DigestFinal_ex(m_context.get(), m_digest, &length);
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
    // High nibble first: byte 0xA5 gives "a5".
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
  // An empty key or message is passed as a pointer to kNoBytes with length 0, because an empty
  // view's data may be null.
  static const unsigned char kNoBytes[1] = {0};
  std::array<uint8_t, 16> out{};
  unsigned int length = 0;
  HMAC(EVP_md5(), key.empty() ? kNoBytes : reinterpret_cast<const unsigned char*>(key.data()),
       static_cast<int>(key.size()),
       message.empty() ? kNoBytes : reinterpret_cast<const unsigned char*>(message.data()), message.size(), out.data(),
       &length);
  return out;
}
