// The running program's own file: its path and its folder ("beside the program").
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "plat/codepage.h"
#include "plat/kernel.h"

namespace {

// The program's path in CP1252; empty when /proc/self/exe cannot be read.
std::string ProgramPath() {
  std::string path(4096, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0) return std::string();
    if (static_cast<size_t>(n) < path.size()) {
      path.resize(static_cast<size_t>(n));
      return plat::Utf8ToCp1252(path);
    }
    path.resize(path.size() * 2);  // the link may be longer than the guess: no fixed path limit here
  }
}

}  // namespace

namespace {
// Windows loads programs at this address; any fixed non-null value would do.
const HMODULE kProgramModule = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x400000));
}  // namespace

HMODULE GetModuleHandleA(LPCSTR name) {
  if (name) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return kProgramModule;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR name, DWORD size) {
  if (module != nullptr && module != kProgramModule) {  // only the program itself is known to the layer
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  const std::string path = ProgramPath();
  if (path.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  if (!name || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() >= size) {  // cut and terminated, as Windows does
    std::memcpy(name, path.data(), size - 1);
    name[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(name, path.c_str(), path.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(path.size());
}

namespace plat {

std::string ProgramFolder() {
  const std::string path = ProgramPath();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace plat
