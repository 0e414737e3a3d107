// The print dialog of the PDF printer: a save dialog (zenity, started with an argument vector, never a shell)
// that names the PDF file.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "plat/wintypes.h"

namespace plat {

bool ChoosePdfFile(HWND, std::string& path) {
  int out[2];
  if (pipe(out) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) {
    close(out[0]);
    close(out[1]);
    return false;
  }
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    const char* argv[] = {"zenity",          "--file-selection", "--save", "--confirm-overwrite",
                          "--title=Imprimer", "--file-filter=PDF | *.pdf", nullptr};
    execvp(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  path = text;
  return !path.empty();
}

}  // namespace plat
