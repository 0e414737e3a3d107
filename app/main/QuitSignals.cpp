#include "app/main/QuitSignals.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "foundation/TraceFunc.h"
#include "plat/debughelp.h"
#include "plat/kernel.h"
#include "plat/user.h"

using SkyvaneLib::UITraceFunc;

namespace {

struct Target {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
};

std::mutex g_lock;  // guards g_target, g_uiThread, g_watcher and the two descriptors
Target g_target;
DWORD g_uiThread = 0;  // the thread that started the watcher: the run's UI thread
std::thread g_watcher;
int g_signalFd = -1;
int g_stopFd = -1;
std::atomic<bool> g_requested{false};

void Deliver() {
  Target target;
  DWORD uiThread;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    target = g_target;
    uiThread = g_uiThread;
  }
  if (target.hwnd) {
    ::PostMessageA(target.hwnd, target.message, target.wParam, 0);
  } else if (uiThread) {
    // No window to close yet (a start-up message box may be open): its loop ends on the quit.
    ::PostThreadMessageA(uiThread, WM_QUIT, 0, 0);
  }
}

void Watch(int signalFd, int stopFd) {
  plat::PrepareThreadSignalStack();
  pollfd fds[2] = {{signalFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;
    signalfd_siginfo info;
    if (fds[0].revents && read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      UITraceFunc::__Trace2("Signal %u : arret demande", info.ssi_signo);
      g_requested = true;
      Deliver();
    }
  }
}

}  // namespace

bool StartQuitSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return false;
  const int signalFd = signalfd(-1, &set, SFD_CLOEXEC);
  const int stopFd = eventfd(0, EFD_CLOEXEC);
  if (signalFd < 0 || stopFd < 0) {
    if (signalFd >= 0) close(signalFd);
    if (stopFd >= 0) close(stopFd);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    return false;
  }
  // The thread's message queue exists from now on, so a quit posted before its first window is kept.
  MSG msg;
  ::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
  {
    std::lock_guard<std::mutex> lock(g_lock);
    g_uiThread = ::GetCurrentThreadId();
    g_signalFd = signalFd;
    g_stopFd = stopFd;
    g_watcher = std::thread(Watch, signalFd, stopFd);
  }
  // A run can also end through exit() from elsewhere (a library's): the watcher is joined before the static
  // thread object goes, which would otherwise abort the end.
  static const bool stopAtExit = std::atexit(StopQuitSignals) == 0;
  (void)stopAtExit;
  return true;
}

void StopQuitSignals() {
  std::thread watcher;
  int signalFd, stopFd;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    watcher = std::move(g_watcher);
    signalFd = g_signalFd;
    stopFd = g_stopFd;
    g_signalFd = g_stopFd = -1;
  }
  if (!watcher.joinable()) return;
  const uint64_t one = 1;
  if (write(stopFd, &one, sizeof one) < 0) {
    // The descriptor is ours and open: a failed write would leave the watcher running, so it is detached.
    watcher.detach();
    return;
  }
  watcher.join();
  close(signalFd);
  close(stopFd);
}

void SetQuitTarget(HWND hwnd, UINT message, WPARAM wParam) {
  {
    std::lock_guard<std::mutex> lock(g_lock);
    g_target = Target{hwnd, message, wParam};
  }
  if (hwnd && g_requested.load()) Deliver();
}

bool QuitRequested() { return g_requested.load(); }
