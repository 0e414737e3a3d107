// Starting the crash report's helper program from a signal handler: _Fork runs no fork handlers, so a lock
// that the crashed thread held cannot stop the child.
#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "plat/debughelp.h"

extern char** environ;

namespace plat {

int RunAndWait(const char* program, const char* const argv[]) {
  const pid_t pid = _Fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(program, const_cast<char* const*>(argv), environ);
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace plat
