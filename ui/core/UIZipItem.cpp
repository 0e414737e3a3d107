/*
 * Reads one named item of a zip archive, or a whole file, into a byte vector and reports the
 * outcome as a ReadResult. ReadZipItem opens the archive through minizip with its CP1252 path
 * converted to UTF-8. It scans the entries in directory order, compares names with an ASCII case
 * fold, and reads only the first match. ReadWholeFile maps the platform reader's codes onto the
 * same results.
 */
#include "ui/core/UIZipItem.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "plat/codepage.h"
#include "plat/kernel.h"

namespace SkyvaneLib {

namespace {

struct UnzipClose {
  void operator()(void* zip) const { unzClose(zip); }
};

// Folds only A to Z, so other bytes must match exactly; a prefix never matches, since both strings
// must end at the same byte.
bool SameNameNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}

}  // namespace

ReadResult ReadZipItem(const char* zipPath, const char* name, size_t maxSize, std::vector<BYTE>& out) {
  out.clear();
  if (!zipPath || !name || std::strlen(name) >= 256) return ReadResult::NotFound;
  std::unique_ptr<void, UnzipClose> owner(unzOpen64(plat::Cp1252ToUtf8(zipPath).c_str()));
  if (!owner) return ReadResult::NotFound;
  unzFile zip = owner.get();
  ReadResult result = ReadResult::NotFound;
  unz_file_info64 info;
  char itemName[256];
  for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
    if (unzGetCurrentFileInfo64(zip, &info, itemName, sizeof(itemName), nullptr, 0, nullptr, 0) != UNZ_OK) break;
    // A name that filled the buffer was cut short by minizip, so it is skipped rather than matched
    // on its prefix.
    if (info.size_filename >= sizeof(itemName)) continue;
    itemName[info.size_filename] = '\0';
    if (!SameNameNoCase(itemName, name)) continue;
    if (info.uncompressed_size == 0) {
      result = ReadResult::Empty;
    } else if (info.uncompressed_size > maxSize) {
      result = ReadResult::TooLarge;
    } else {
      result = ReadResult::ReadFailed;
      if (unzOpenCurrentFile(zip) == UNZ_OK) {
        out.resize(static_cast<size_t>(info.uncompressed_size));
        size_t got = 0;
        while (got < out.size()) {
          // unzReadCurrentFile takes an unsigned count, so reads go in pieces of at most 1 MiB; a
          // 2.5 MiB item takes three reads.
          const unsigned chunk = static_cast<unsigned>(std::min<size_t>(out.size() - got, 1u << 20));
          const int n = unzReadCurrentFile(zip, out.data() + got, chunk);
          if (n <= 0) break;
          got += static_cast<size_t>(n);
        }
        // Closing reports a CRC error once the whole item was read, so Ok needs both the full byte
        // count and a clean close.
        if (unzCloseCurrentFile(zip) == UNZ_OK && got == out.size()) result = ReadResult::Ok;
      }
      if (result != ReadResult::Ok) out.clear();
    }
    break;
  }
  return result;
}

ReadResult ReadWholeFile(const char* path, size_t maxSize, std::vector<BYTE>& out) {
  switch (plat::ReadWholeFile(path, maxSize, out)) {
    case plat::FileRead::Ok: return out.empty() ? ReadResult::Empty : ReadResult::Ok;
    case plat::FileRead::CannotOpen: return ReadResult::NotFound;
    case plat::FileRead::TooLarge: return ReadResult::TooLarge;
    default: return ReadResult::ReadFailed;
  }
}

}  // namespace SkyvaneLib
