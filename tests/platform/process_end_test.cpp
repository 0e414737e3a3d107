// The end of the process: the calls any thread may make stay valid while the process ends, and the end spares
// a thread left running past its owner's wait the exit handlers and static destruction.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "plat/kernel.h"
#include "plat/testing.h"
#include "plat/user.h"
#include "support/EndWhileBusy.h"

namespace {

using testsupport::ExpectCleanEndWhileBusy;

TEST(ProcessEnd, ExitHandlersRunUnlessAThreadWasLeftRunning) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto withHandler = [](bool leftRunning, int code) {
    std::atexit([] { std::fputs("exit handler ran\n", stderr); });
    if (leftRunning) plat::NoteThreadLeftRunning();
    plat::EndProcess(code);
  };
  EXPECT_EXIT(withHandler(false, 3), ::testing::ExitedWithCode(3), "exit handler ran");
  EXPECT_EXIT(withHandler(true, 4), ::testing::ExitedWithCode(4), ::testing::Not(::testing::HasSubstr("exit handler")));
}

// A worker that posts to a window and to a thread and invalidates the window, as workers report their results.
TEST(ProcessEnd, PostsFromAnotherThreadWhileTheProcessEnds) {
  ExpectCleanEndWhileBusy([] {
    plat::testing::UseHeadless();
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ProcessEndWnd";
    RegisterClassExA(&wc);
    const HWND hwnd =
        CreateWindowExA(0, "ProcessEndWnd", "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    testsupport::RequireInRun(hwnd != nullptr, "the window exists");
    const DWORD owner = GetCurrentThreadId();
    static std::atomic<bool> busy{false};
    std::thread([hwnd, owner] {
      for (;;) {
        PostMessageA(hwnd, WM_USER, 0, 0);
        plat::PostToThread(owner, [] {});
        InvalidateRect(hwnd, nullptr, FALSE);
        busy = true;
        std::this_thread::yield();
      }
    }).detach();
    while (!busy) std::this_thread::yield();
  });
}

}  // namespace
