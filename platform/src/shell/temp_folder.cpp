// The temporary folder ($TMPDIR, else /tmp) and a private folder of this run inside it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "plat/codepage.h"
#include "plat/kernel.h"
#include "plat/shell.h"

namespace {

std::string TempFolderUtf8() {
  const char* env = std::getenv("TMPDIR");
  std::string folder = env && *env == '/' ? env : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

DWORD GetTempPathA(DWORD size, LPSTR out) {
  const std::string folder = plat::Utf8ToCp1252(TempFolderUtf8());
  const DWORD needed = static_cast<DWORD>(folder.size());
  if (!out || size <= needed) return needed + 1;
  std::memcpy(out, folder.c_str(), folder.size() + 1);
  return needed;
}

namespace plat {

std::string PrivateTempFolder() {
  static std::mutex mutex;  // guards folder
  static std::string folder;
  std::lock_guard<std::mutex> lock(mutex);
  if (!folder.empty()) return folder;
  std::string pattern = TempFolderUtf8() + "tessaly-XXXXXX";
  if (!mkdtemp(pattern.data())) return {};  // made with mode 0700
  folder = Utf8ToCp1252(pattern) + "/";
  return folder;
}

}  // namespace plat
