// The INI reader: a file of any bytes, read with the profile calls (sections and keys taken from the file
// itself as well as fixed ones), then written to.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "foundation/FileINI.h"
#include "target.h"

using namespace SkyvaneLib;

FUZZ_DICTIONARY("[", "]", "=", "\r\n", "\n", ";", "[Serveur]", "Port=", "-", "0x", "1e308", " ")

namespace {

std::string g_path;

// The first "[...]" header and the first "key=" of the file, as a reader would ask for them.
void NamesIn(const std::string& text, std::string& section, std::string& key) {
  const size_t open = text.find('[');
  const size_t close = open == std::string::npos ? open : text.find(']', open);
  if (close != std::string::npos) section = text.substr(open + 1, close - open - 1);
  const size_t eq = text.find('=', close == std::string::npos ? 0 : close);
  if (eq != std::string::npos) {
    size_t start = text.rfind('\n', eq);
    start = start == std::string::npos ? 0 : start + 1;
    key = text.substr(start, eq - start);
  }
}

}  // namespace

std::string g_dir;

void RemoveScratch() {
  std::remove(g_path.c_str());
  ::rmdir(g_dir.c_str());
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Shared memory when there is some: the target writes and reads a file per input.
  char dir[] = "/dev/shm/tessaly-fuzz-ini-XXXXXX";
  char fallback[] = "/tmp/tessaly-fuzz-ini-XXXXXX";
  const char* made = mkdtemp(dir);
  if (!made) made = mkdtemp(fallback);
  if (!made) return 0;
  g_dir = made;
  g_path = g_dir + "/fuzz.ini";
  std::atexit(RemoveScratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FILE* f = std::fopen(g_path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string section = "Serveur", key = "Port";
  NamesIn(text, section, key);
  UIFileINI ini;
  char out[64];
  const char* path = g_path.c_str();
  ini.FastGetPrivateProfileString(section.c_str(), key.c_str(), "", out, sizeof(out), path);
  ini.FastGetPrivateProfileInt(section.c_str(), key.c_str(), 0, path);
  ini.FastGetPrivateProfileDouble(section.c_str(), key.c_str(), 0, path);
  ini.FastGetPrivateProfileString("Serveur", "Port", "d", out, 4, path);
  ini.FastWritePrivateProfileString(section.c_str(), "Added", "1", path);
  ini.FastWritePrivateProfileString(section.c_str(), key.c_str(), nullptr, path);
  return 0;
}
