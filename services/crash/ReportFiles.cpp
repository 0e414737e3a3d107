// The report folder's small helpers: paths, whole-file reads and the folder chooser.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plat/codepage.h"
#include "plat/kernel.h"
#include "services/crash/CrashHandler.h"

namespace {

std::atomic<FolderChooser> g_chooser{nullptr};

// The folder dialog through zenity (argv, never a shell); the chosen folder in CP1252, empty when cancelled.
std::string AskFolder() {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::string();
  const std::string title = plat::Cp1252ToUtf8("Sélectioner un répertoire ...");
  const std::string titleArg = "--title=" + title;
  const pid_t pid = fork();
  if (pid < 0) {
    close(out[0]);
    close(out[1]);
    return std::string();
  }
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    const char* argv[] = {"zenity", "--file-selection", "--directory", titleArg.c_str(), nullptr};
    execvp(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::string();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return plat::Utf8ToCp1252(text);
}

}  // namespace

char* GetReportPath(const char* name) {
  const std::string path = std::string(GetReportFolder()) + (name ? name : "");
  return strdup(path.c_str());
}

char* ReadWholeFile(const char* path) {
  std::vector<uint8_t> bytes;
  if (plat::ReadWholeFile(path, SIZE_MAX, bytes) != plat::FileRead::Ok || bytes.empty()) return nullptr;
  // The text is the file's first size - 1 bytes: the last byte makes room for the terminator.
  char* text = static_cast<char*>(malloc(bytes.size()));
  if (!text) return nullptr;
  std::memcpy(text, bytes.data(), bytes.size() - 1);
  text[bytes.size() - 1] = '\0';
  return text;
}

char* ReadReportFile(const char* name) {
  char* path = GetReportPath(name);
  char* text = ReadWholeFile(path);
  free(path);
  return text;
}

char* ChooseFolder() {
  if (FolderChooser chooser = g_chooser.load()) return chooser();
  const std::string folder = AskFolder();
  return folder.empty() ? nullptr : strdup(folder.c_str());
}

void SetFolderChooser(FolderChooser chooser) { g_chooser.store(chooser); }
