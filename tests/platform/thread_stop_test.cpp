// The stop of a thread's work: the waits the layer makes for that thread (a sleep, a socket, a dialog program) end
// once its owner asks, long before their own bounds.
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <stop_token>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "plat/commdlg.h"
#include "plat/thread_stop.h"
#include "plat/winsock.h"

namespace {

TEST(ThreadStop, TheWaitsOfAThreadEndWhenItsOwnerAsksItToStop) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  const struct {
    const char* what;
    std::function<bool()> wait;  // a minute at most; true when it ended as stopped
  } waits[] = {
      {"a sleep", [] { return !plat::SleepUnlessStopped(60000); }},
      {"a socket nobody writes to",
       [&pair] {
         plat::SocketPoll polled;
         polled.socket = pair[0];
         return plat::PollSockets(&polled, 1, 60000) == 0 && !polled.readable;
       }},
      {"a dialog nobody answers", [] { return plat::RunDialogProgram({"sleep", "60"}).exitCode == 1; }},
  };
  for (const auto& w : waits) {
    SCOPED_TRACE(w.what);
    for (const bool early : {false, true}) {
      std::stop_source owner;
      std::atomic<bool> waiting{false};
      if (early) owner.request_stop();
      std::packaged_task<bool()> task([&] {
        const plat::ThreadStopScope scope(owner.get_token());
        waiting = true;
        return w.wait();
      });
      std::future<bool> stopped = task.get_future();
      std::thread worker(std::move(task));
      while (!waiting.load()) std::this_thread::yield();
      owner.request_stop();
      // Bounded to tell a wait that ignores the stop (a minute) from a slow one.
      EXPECT_EQ(stopped.wait_for(std::chrono::seconds(30)), std::future_status::ready) << early;
      worker.join();
      EXPECT_TRUE(stopped.get()) << early;
    }
  }
  close(pair[0]);
  close(pair[1]);
}

}  // namespace
