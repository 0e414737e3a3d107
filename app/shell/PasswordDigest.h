// The password as the vendor's service receives it: its MD5 digest, never the password itself.
#pragma once

namespace SkyvaneLib {

// Replaces the password held in `buffer` (which has room for at least 33 bytes) by the lower-case hexadecimal
// MD5 digest of its bytes (32 characters and the terminator); every byte the password took is wiped first.
// False, with the buffer unchanged, for a null or empty text.
bool PasswordDigest(char* buffer);

// Wipes `length` bytes so that no copy of a secret stays in memory.
void WipeSecret(void* bytes, unsigned long length);

}  // namespace SkyvaneLib
