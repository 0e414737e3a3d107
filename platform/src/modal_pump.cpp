// The UI thread's messages handled while it waits for something else: a dialog program's answer, or work that
// would stall the live picture if it ran on the UI thread.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <thread>

#include "plat/debughelp.h"
#include "user_internal.h"

namespace plat {
namespace {

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

}  // namespace

bool PumpUntilReadable(int fd) {
  for (;;) {
    MSG msg;
    // Looked at after each message: a timer that is always due cannot hold the wait.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        return false;
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      if (Readable(fd)) return true;
    }
    if (Readable(fd)) return true;
    WaitMessageOrReadable(fd);
  }
}

void RunBesideMessages(HWND owner, const std::function<void(const std::atomic<bool>& stop)>& work) {
  std::atomic<bool> stop{false};
  const int ended = UIThreadId() == CurrentThreadId() ? eventfd(0, EFD_CLOEXEC) : -1;
  if (ended < 0) {
    work(stop);
    return;
  }
  std::thread worker;
  try {
    worker = std::thread([&] {
      PrepareThreadSignalStack();
      work(stop);
      const uint64_t one = 1;
      while (write(ended, &one, sizeof one) < 0 && errno == EINTR) {
      }
    });
  } catch (const std::system_error&) {
    close(ended);
    work(stop);
    return;
  }
  const bool disableOwner = owner && IsWindowEnabled(owner);
  if (disableOwner) EnableWindow(owner, FALSE);
  if (!PumpUntilReadable(ended)) stop = true;
  worker.join();
  close(ended);
  if (disableOwner && IsWindow(owner)) EnableWindow(owner, TRUE);
}

}  // namespace plat
