/*
 * Turns a password held in the caller's buffer into its MD5 hex digest in place, wiping the plain
 * text before the digest overwrites it.
 */
#include "app/shell/PasswordDigest.h"

#include <openssl/crypto.h>

#include <cstring>
#include <string>

#include "services/smtp/Md5.h"

namespace SkyvaneLib {

void WipeSecret(void* bytes, unsigned long length) {
  if (bytes && length) OPENSSL_cleanse(bytes, length);
}

bool PasswordDigest(char* buffer) {
  if (!buffer || !*buffer) return false;
  const size_t length = std::strlen(buffer);
  MD5 md5;
  md5.update(buffer, length);
  md5.finalize();
  const std::string digest = md5.hex_digest();
  WipeSecret(buffer, length);
  // The copy writes 33 bytes (32 characters and the terminator) even when the password was
  // shorter.
  std::memcpy(buffer, digest.c_str(), digest.size() + 1);
  return true;
}

}  // namespace SkyvaneLib
