// The message queue: retrieval order, WM_QUIT, dropped posts, cross-thread posts, sends and tasks.
#include <atomic>
#include <thread>

#include "user_fixture.h"

namespace {

// Adds nothing to UserTest; it only gives these tests their own suite name while reusing the
// fixture's helpers such as Top, Pump, SeenLog and Answers.
class QueueTest : public UserTest {};

// Waits (without a clock) until a thread's queue holds a message sent to it.
void WaitForSentMessage(DWORD threadId) {
  while (plat::testing::PendingSentMessages(threadId) == 0) std::this_thread::yield();
}

TEST_F(QueueTest, RetrievesInWindowsOrderWhateverThePostingOrder) {
  HWND w = Top(10, 10, 100, 100);
  Pump();
  SeenLog().clear();
  // Everything is queued in the reverse of the retrieval order.
  ASSERT_TRUE(SetTimer(w, 5, 100, nullptr));
  // Moves the test clock past the 100 ms period, so the timer is due at once without a real wait.
  plat::testing::AdvanceClock(100);
  InvalidateRect(w, nullptr, FALSE);
  PostQuitMessage(3);
  // The key is injected before the WM_USER post, yet the expected order below returns the post
  // first, because posted messages come ahead of input.
  plat::testing::InjectKey('A', true, U'a');
  PostMessageA(w, WM_USER, 1, 2);
  std::atomic<LRESULT> sentResult{-1};
  const DWORD self = GetCurrentThreadId();
  // Registers 99 as the answer for WM_USER + 9 on w; the final check expects the sender's
  // SendMessageA to have returned this value.
  Answers().push_back({w, WM_USER + 9, 99});
  std::thread sender([&] { sentResult = SendMessageA(w, WM_USER + 9, 0, 0); });
  // Blocks until the send is queued, so the first GetMessageA must serve it instead of racing the
  // sender thread.
  WaitForSentMessage(self);

  struct Expect {
    UINT msg;
    BOOL got;
  };
  // Sent messages are served inside the first retrieval, then come posts, input, quit, paint and
  // finally timers; GetMessageA returns FALSE only for WM_QUIT.
  const Expect order[] = {{WM_USER, TRUE}, {WM_KEYDOWN, TRUE}, {WM_QUIT, FALSE}, {WM_PAINT, TRUE}, {WM_TIMER, TRUE}};
  for (const Expect& e : order) {
    MSG msg;
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), e.got);
    EXPECT_EQ(msg.message, e.msg);
    if (msg.message == WM_QUIT) {
      EXPECT_EQ(msg.wParam, 3u);
    }
    if (msg.message == WM_TIMER) {
      EXPECT_EQ(msg.wParam, 5u);
    }
    // WM_QUIT has no window to go to, so it is not dispatched.
    if (msg.message != WM_QUIT) DispatchMessageA(&msg);
    if (msg.message == WM_USER) {
      // The message sent from the other thread was served before the first retrieval returned.
      ASSERT_FALSE(SeenLog().empty());
      EXPECT_EQ(SeenLog().front().msg, static_cast<UINT>(WM_USER + 9));
    }
  }
  MSG msg;
  // The queue is empty afterwards: the paint is not reported again and no second timer tick is
  // due, because the clock has not moved further.
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  // The join comes after the loop because SendMessageA returns only once the UI thread has served
  // the send.
  sender.join();
  EXPECT_EQ(sentResult.load(), 99);
}

TEST_F(QueueTest, QuitCarriesTheExitCodeAfterPostedMessages) {
  PostThreadMessageA(GetCurrentThreadId(), WM_APP, 7, 0);
  PostQuitMessage(42);
  MSG msg;
  ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP));
  EXPECT_EQ(msg.hwnd, nullptr);
  // The quit request was made after the WM_APP post, and it is reported only after that post has
  // been retrieved.
  EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 42u);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));  // the quit flag is consumed
  // A WM_QUIT posted like any message still ends a GetMessage loop.
  PostThreadMessageA(GetCurrentThreadId(), WM_QUIT, 5, 0);
  EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.wParam, 5u);
}

TEST_F(QueueTest, PeekWithoutRemoveLeavesTheMessageAndFiltersApply) {
  HWND a = Top(0, 0, 50, 50);
  HWND b = Top(60, 0, 50, 50);
  Pump();
  PostMessageA(a, WM_USER, 0, 0);
  PostMessageA(b, WM_USER + 1, 0, 0);
  MSG msg;
  // The window filter skips a's earlier post, and PM_NOREMOVE leaves b's message queued for the
  // next peek.
  ASSERT_TRUE(PeekMessageA(&msg, b, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.hwnd, b);
  // A message-range filter alone picks b's message out from behind a's.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER + 1, WM_USER + 1, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, a);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(QueueTest, PostsToDestroyedWindowsAreDropped) {
  HWND w = Top(0, 0, 50, 50);
  Pump();
  PostMessageA(w, WM_USER, 0, 0);
  DestroyWindow(w);
  MSG msg;
  // Destroying the window also removed the post already queued for it.
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PostMessageA(w, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(QueueTest, PostOrInvalidateFromAnotherThreadWakesGetMessage) {
  HWND w = Top(0, 0, 50, 50);
  Pump();
  struct Case {
    const char* name;
    std::function<void()> fromWorker;
    UINT expected;
  };
  // Each case is posted from a worker, so it covers both a GetMessageA that is already blocked and
  // one that finds the message queued.
  const Case cases[] = {
      {"post", [w] { PostMessageA(w, WM_USER + 3, 0, 0); }, WM_USER + 3},
      {"invalidate", [w] { InvalidateRect(w, nullptr, FALSE); }, WM_PAINT},
      {"thread message", [tid = GetCurrentThreadId()] { PostThreadMessageA(tid, WM_APP + 1, 0, 0); }, WM_APP + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::thread worker(c.fromWorker);
    MSG msg;
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, c.expected);
    // Dispatching matters for the paint case: otherwise the still-invalid window could report
    // WM_PAINT again in the next case.
    DispatchMessageA(&msg);
    worker.join();
  }
}

TEST_F(QueueTest, WorkerTaskRunsOnTheUIThreadInOrderWithPosts) {
  HWND w = Top(0, 0, 50, 50);
  Pump();
  SeenLog().clear();
  const DWORD ui = GetCurrentThreadId();
  EXPECT_EQ(plat::UIThreadId(), ui);
  std::atomic<DWORD> ranOn{0};
  std::thread worker([&] {
    PostMessageA(w, WM_USER, 0, 0);
    EXPECT_TRUE(plat::PostToUIThread([&] {
      ranOn = GetCurrentThreadId();
      PostMessageA(w, WM_USER + 1, 0, 0);
    }));
  });
  // The join makes sure both the post and the task are queued before Pump runs them.
  worker.join();
  Pump();
  EXPECT_EQ(ranOn.load(), ui);
  // The task's own post lands after the worker's earlier WM_USER, so both the task and the posts
  // keep their order.
  EXPECT_EQ(Sequence({WM_USER, WM_USER + 1}, w), (std::vector<UINT>{WM_USER, WM_USER + 1}));
  // An unknown thread id is refused with false instead of queuing the task.
  EXPECT_FALSE(plat::PostToThread(0x7FFFFFF0u, [] {}));
}

// A window owned by a worker thread that answers on that thread.
LRESULT CALLBACK WorkerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Replies with the id of the thread that runs it, which lets the caller check where the send was
  // handled.
  if (msg == WM_USER + 20) return static_cast<LRESULT>(GetCurrentThreadId());
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST_F(QueueTest, CrossThreadSendRunsOnTheOwnerWhileTheCallerServesItsOwnSends) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WorkerProc;
  wc.lpszClassName = "QueueWorkerWnd";
  RegisterClassExA(&wc);

  // These are static because Proc::Main is a plain function and cannot capture locals.
  static std::atomic<HWND> workerWnd{nullptr};
  static std::atomic<DWORD> answeredOn{0};
  static std::atomic<DWORD> handledOn{0};
  struct Proc {
    static LRESULT CALLBACK Main(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
      if (msg == WM_USER + 10) {
        handledOn = GetCurrentThreadId();
        // Sends back into the waiting thread: it must serve this while it waits for us.
        answeredOn = static_cast<DWORD>(SendMessageA(workerWnd, WM_USER + 20, 0, 0));
        // With wParam 21 the reply is 42, the value checked at the end.
        return static_cast<LRESULT>(wParam * 2);
      }
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
  };
  wc.lpfnWndProc = Proc::Main;
  wc.lpszClassName = "QueueMainWnd";
  RegisterClassExA(&wc);
  HWND main = CreateWindowExA(0, "QueueMainWnd", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(main);

  std::atomic<LRESULT> result{0};
  std::atomic<DWORD> workerId{0};
  std::thread worker([&] {
    workerId = GetCurrentThreadId();
    workerWnd = CreateWindowExA(0, "QueueWorkerWnd", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // The worker blocks here while the main thread's GetMessageA loop serves the send; Main then
    // sends back to workerWnd, which the worker has to serve while it is still waiting.
    result = SendMessageA(main, WM_USER + 10, 21, 0);
    // This post ends the main loop only after the nested sends have both returned.
    PostMessageA(main, WM_USER + 11, 0, 0);
    DestroyWindow(workerWnd);
  });
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) && msg.message != WM_USER + 11) DispatchMessageA(&msg);
  worker.join();
  EXPECT_EQ(result.load(), 42);
  EXPECT_EQ(handledOn.load(), GetCurrentThreadId());
  EXPECT_EQ(answeredOn.load(), workerId.load());
}

TEST_F(QueueTest, ConcurrentPostsAndInvalidationsAreAllDelivered) {
  HWND w = Top(0, 0, 50, 50);
  Pump();
  SeenLog().clear();
  constexpr int kThreads = 4, kPosts = 500;
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([w, t] {
      for (int i = 0; i < kPosts; ++i) {
        PostMessageA(w, WM_USER, static_cast<WPARAM>(t), i);
        // The invalidations produce paints that are mixed in with the posts but are not counted.
        if (i % 50 == 0) InvalidateRect(w, nullptr, FALSE);
        EXPECT_TRUE(IsWindow(w));
      }
    });
  }
  std::vector<int> next(kThreads, 0);
  int received = 0;
  MSG msg;
  // Checking the count first stops the loop from calling GetMessageA again, and blocking, after
  // the last post.
  while (received < kThreads * kPosts && GetMessageA(&msg, nullptr, 0, 0)) {
    if (msg.message == WM_USER) {
      // Each thread's posts arrive in the order it made them.
      EXPECT_EQ(msg.lParam, next[msg.wParam]++);
      ++received;
    }
    DispatchMessageA(&msg);
  }
  for (auto& t : workers) t.join();
  EXPECT_EQ(received, kThreads * kPosts);
}

TEST_F(QueueTest, SendToAStaleHandleFailsCleanly) {
  HWND w = Top(0, 0, 10, 10);
  DestroyWindow(w);
  EXPECT_EQ(SendMessageA(w, WM_USER, 0, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  MSG msg{};
  msg.hwnd = w;
  msg.message = WM_USER;
  // A MSG naming the destroyed window is dispatched to nothing and yields 0.
  EXPECT_EQ(DispatchMessageA(&msg), 0);
}

}  // namespace
