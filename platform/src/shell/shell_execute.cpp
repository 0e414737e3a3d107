// ShellExecuteA: web pages open in the user's browser through xdg-open (the URL as one argument, never through a
// shell); a program is started directly only from a place that only its owner may change.
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plat/codepage.h"
#include "plat/debughelp.h"
#include "plat/kernel.h"
#include "plat/shell.h"

extern char** environ;

namespace plat {
namespace {

constexpr uintptr_t kStarted = 42;  // any result above 32 means success

std::mutex g_recordMutex;  // guards the recorder
bool g_record = false;
std::vector<std::pair<std::string, std::string>> g_recorded;

// A URL of the web with nothing in it that a program could read as an option or a second argument.
bool IsWebUrl(const std::string& s) {
  const bool scheme = strncasecmp(s.c_str(), "http://", 7) == 0 || strncasecmp(s.c_str(), "https://", 8) == 0;
  if (!scheme) return false;
  for (unsigned char c : s)
    if (c <= ' ' || c == 0x7F) return false;
  return true;
}

// Only the owner (who is this user) may change it: not writable by group or others.
bool OwnerOnly(const struct stat& st) { return st.st_uid == geteuid() && !(st.st_mode & (S_IWGRP | S_IWOTH)); }

bool IsPrivateProgram(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  struct stat st{}, dir{};
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !OwnerOnly(st) || !(st.st_mode & S_IXUSR))
    return false;
  const std::string folder = path.substr(0, path.rfind('/') + 1);
  return stat(folder.c_str(), &dir) == 0 && S_ISDIR(dir.st_mode) && OwnerOnly(dir);
}

// Starts argv[0] (looked up on PATH when `search`) and reaps it from a helper thread when it ends.
bool Spawn(const std::vector<std::string>& args, bool search) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = search ? posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ)
                        : posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return false;
  std::thread([pid] {
    plat::PrepareThreadSignalStack();
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace

namespace testing {

void RecordShellExecute(bool record) {
  std::lock_guard<std::mutex> lock(g_recordMutex);
  g_record = record;
  g_recorded.clear();
}

std::vector<std::pair<std::string, std::string>> RecordedShellExecutes() {
  std::lock_guard<std::mutex> lock(g_recordMutex);
  return g_recorded;
}

}  // namespace testing
}  // namespace plat

using namespace plat;

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR, LPCSTR, INT) {
  auto result = [](uintptr_t v) { return reinterpret_cast<HINSTANCE>(v); };
  if (verb && strcasecmp(verb, "open") != 0) return result(SE_ERR_NOASSOC);
  if (!file || !*file) return result(SE_ERR_FNF);
  {
    std::lock_guard<std::mutex> lock(g_recordMutex);
    if (g_record) {
      g_recorded.emplace_back(verb ? verb : "", file);
      return result(kStarted);
    }
  }
  const std::string target = Cp1252ToUtf8(file);
  if (IsWebUrl(target)) return result(Spawn({"xdg-open", target}, true) ? kStarted : SE_ERR_NOASSOC);
  if (target.find("://") != std::string::npos || target.find(':') == 0) return result(SE_ERR_NOASSOC);
  if (!IsPrivateProgram(target)) return result(access(target.c_str(), F_OK) == 0 ? SE_ERR_ACCESSDENIED : SE_ERR_FNF);
  return result(Spawn({target}, false) ? kStarted : SE_ERR_ACCESSDENIED);
}
