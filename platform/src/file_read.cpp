// Whole-file reads with a size limit: images, icons and skin files are read this way.
#include <sys/stat.h>

#include <new>

#include "plat/kernel.h"

namespace plat {

FileRead ReadWholeFile(const char* cp1252Path, size_t maxBytes, std::vector<uint8_t>& bytes) {
  bytes.clear();
  FilePtr file(cp1252Path ? OpenFile(cp1252Path, "rb") : nullptr);
  struct stat info;
  // A folder opens as a stream here, but it is no file to read (Windows refuses to open it at all).
  if (!file || (fstat(fileno(file.get()), &info) == 0 && S_ISDIR(info.st_mode))) return FileRead::CannotOpen;
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return FileRead::Failed;
  const long size = std::ftell(file.get());
  if (size < 0) return FileRead::Failed;
  if (static_cast<unsigned long>(size) > maxBytes) return FileRead::TooLarge;
  if (std::fseek(file.get(), 0, SEEK_SET) != 0) return FileRead::Failed;
  try {
    bytes.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return FileRead::NoMemory;
  }
  if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    bytes.clear();
    return FileRead::Failed;
  }
  return FileRead::Ok;
}

}  // namespace plat
