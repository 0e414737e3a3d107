// The temporary folder ($TMPDIR, else /tmp) and a private folder of this run inside it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include "plat/codepage.h"
#include "plat/kernel.h"
#include "plat/shell.h"

namespace {

std::mutex g_mutex;  // guards g_folder
// The run's private folder, once made; never destroyed, as the download thread may outlive the run's end.
std::string& g_folder = *new std::string;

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
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_folder.empty()) return g_folder;
  std::string pattern = TempFolderUtf8() + "tessaly-XXXXXX";
  if (!mkdtemp(pattern.data())) return {};  // made with mode 0700
  g_folder = Utf8ToCp1252(pattern) + "/";
  return g_folder;
}

namespace testing {

void RemovePrivateTempFolder() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_folder.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(Cp1252ToUtf8(g_folder), ignored);
  g_folder.clear();
}

}  // namespace testing
}  // namespace plat
