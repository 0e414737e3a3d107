// The unhandled-exception filter over signals: codes and addresses of real faults, the ends the filter's answer
// chooses, a fault inside the filter, a stack overflow on a thread of the layer, and the actions put back.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include "plat/debughelp.h"
#include "plat/kernel.h"

namespace {

// Volatile, so the compiler must really load the pointer and cannot fold the dereference away;
// every fault below lands at address zero.
int* volatile g_null = nullptr;
// Volatile for the same reason: the division by zero stays in the code and the processor raises it
// at run time.
volatile int g_zero = 0;

// The faults themselves carry no sanitizer checks: a sanitizer would report them before the processor raises
// them, and the filter would never see a real fault.
#define UNCHECKED_FAULT __attribute__((noinline, no_sanitize("address", "undefined", "thread")))
// A write at address zero: the first test expects info0=1 for a write and info1=0 for the address.
UNCHECKED_FAULT void WriteNull() { *g_null = 1; }
// The same address read, which the first test expects as info0=0.
UNCHECKED_FAULT int ReadNull() { return *g_null; }
UNCHECKED_FAULT int DivideByZero() { return 7 / g_zero; }

// Prints the whole exception record and whether the layer reports itself as crashing, as one line
// on stderr, then answers EXECUTE_HANDLER so the process ends. It writes through write() rather
// than stdio because it runs from a signal handler.
LONG WINAPI PrintAndEnd(PEXCEPTION_POINTERS p) {
  char line[160];
  const int n = plat::SafeFormatF(line, sizeof line, "code=%08X flags=%X params=%u info0=%llu info1=%llx crashing=%d\n",
                                  static_cast<unsigned>(p->ExceptionRecord->ExceptionCode),
                                  static_cast<unsigned>(p->ExceptionRecord->ExceptionFlags),
                                  static_cast<unsigned>(p->ExceptionRecord->NumberParameters),
                                  static_cast<unsigned long long>(p->ExceptionRecord->ExceptionInformation[0]),
                                  static_cast<unsigned long long>(p->ExceptionRecord->ExceptionInformation[1]),
                                  plat::IsCrashing() ? 1 : 0);
  ssize_t ignored = write(STDERR_FILENO, line, static_cast<size_t>(n));
  (void)ignored;
  return EXCEPTION_EXECUTE_HANDLER;
}

// Faults again while the filter runs: the matching test expects exit code 255 and accepts any
// output.
LONG WINAPI FaultsItself(PEXCEPTION_POINTERS) { return ReadNull(); }

// Declines the exception: the matching test expects the process to die by the original SIGSEGV
// rather than exit.
LONG WINAPI LetItGo(PEXCEPTION_POINTERS) { return EXCEPTION_CONTINUE_SEARCH; }

volatile bool g_deeper = true;  // always true: keeps the compiler from seeing an endless recursion

// Each frame holds at least a 512-byte pad, so a 256 KiB stack overflows within about 512 frames
// (256 * 1024 / 512). Adding pad[0] after the call stops it from becoming a tail call.
__attribute__((noinline)) int Recurse(int depth) {
  volatile char pad[512];
  pad[0] = static_cast<char>(depth);
  return g_deeper ? Recurse(depth + 1) + pad[0] : 0;
}

DWORD WINAPI OverflowThread(LPVOID) { return static_cast<DWORD>(Recurse(0)); }

using ExceptionFilterDeathTest = ::testing::Test;

TEST_F(ExceptionFilterDeathTest, RealFaultsReachTheFilterWithTheirCodes) {
  // The threadsafe style re-runs the test binary for each death test instead of forking the
  // current state, which matters because some blocks start threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetUnhandledExceptionFilter(PrintAndEnd);
        WriteNull();
      },
      ::testing::ExitedWithCode(255), "code=C0000005 flags=0 params=2 info0=1 info1=0 crashing=1");
  EXPECT_EXIT(
      {
        SetUnhandledExceptionFilter(PrintAndEnd);
        std::printf("%d", ReadNull());
      },
      ::testing::ExitedWithCode(255), "code=C0000005 flags=0 params=2 info0=0 info1=0");
  EXPECT_EXIT(
      {
        SetUnhandledExceptionFilter(PrintAndEnd);
        std::printf("%d", DivideByZero());
      },
      ::testing::ExitedWithCode(255), "code=C0000094");
  // An abort reaches the filter with the same code as the uncaught exception below.
  EXPECT_EXIT(
      {
        SetUnhandledExceptionFilter(PrintAndEnd);
        std::abort();
      },
      ::testing::ExitedWithCode(255), "code=E0000006");
  EXPECT_EXIT(
      {
        // An exception that nothing catches ends in the terminate handler, which aborts.
        SetUnhandledExceptionFilter(PrintAndEnd);
        std::thread([] { throw 42; }).join();
      },
      ::testing::ExitedWithCode(255), "code=E0000006");
}

// A fault signal that a process sends (kill) is no fault at an address: the record names the sender instead.
volatile pid_t g_sender = 0;

// Compares the first parameter with the sender's pid instead of printing the pid, so the expected
// text does not depend on which pid the child got.
LONG WINAPI PrintSender(PEXCEPTION_POINTERS p) {
  const EXCEPTION_RECORD& r = *p->ExceptionRecord;
  char line[160];
  const int n = plat::SafeFormatF(line, sizeof line, "code=%08X flags=%X params=%u sender=%s\n",
                                  static_cast<unsigned>(r.ExceptionCode), static_cast<unsigned>(r.ExceptionFlags),
                                  static_cast<unsigned>(r.NumberParameters),
                                  r.ExceptionInformation[0] == static_cast<ULONG_PTR>(g_sender) ? "yes" : "no");
  ssize_t ignored = write(STDERR_FILENO, line, static_cast<size_t>(n));
  (void)ignored;
  return EXCEPTION_EXECUTE_HANDLER;
}

TEST_F(ExceptionFilterDeathTest, ASignalSentByAnotherProcessNamesItsSender) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child blocks on the pipe until the parent has stored g_sender, so the comparison in
  // PrintSender cannot see 0. pause() keeps the parent alive until the signal arrives.
  EXPECT_EXIT(
      {
        SetUnhandledExceptionFilter(PrintSender);
        int go[2];
        if (pipe(go) != 0) _exit(2);
        const pid_t sender = fork();
        if (sender == 0) {
          char c;
          if (read(go[0], &c, 1) == 1) kill(getppid(), SIGSEGV);
          // _exit skips atexit handlers and test teardown in the forked child.
          _exit(0);
        }
        g_sender = sender;
        if (write(go[1], "x", 1) != 1) _exit(2);
        for (;;) pause();
      },
      ::testing::ExitedWithCode(255), "code=C0000005 flags=10000000 params=1 sender=yes");
}

// The overflow happens on a thread made by CreateThread with a 256 KiB stack, yet it still reaches
// the filter.
TEST_F(ExceptionFilterDeathTest, StackOverflowOnALayerThreadIsReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetUnhandledExceptionFilter(PrintAndEnd);
        HANDLE thread = CreateThread(nullptr, 256 * 1024, OverflowThread, nullptr, 0, nullptr);
        WaitForSingleObject(thread, INFINITE);
      },
      ::testing::ExitedWithCode(255), "code=C00000FD");
}

TEST_F(ExceptionFilterDeathTest, AFaultInsideTheFilterEndsTheProcessAndAnUnhandledOneKeepsItsSignal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetUnhandledExceptionFilter(FaultsItself);
        WriteNull();
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(
      {
        SetUnhandledExceptionFilter(LetItGo);
        WriteNull();
      },
      ::testing::KilledBySignal(SIGSEGV), "");
}

// A recognisable marker handler, used to see whether the earlier SIGFPE action was replaced and
// then put back.
void Before(int) {}

TEST(ExceptionFilter, SettingNullPutsThePreviousActionsBack) {
  struct sigaction mine{};
  mine.sa_handler = Before;
  sigemptyset(&mine.sa_mask);
  struct sigaction saved{};
  ASSERT_EQ(sigaction(SIGFPE, &mine, &saved), 0);
  // The first filter returns null, since none was set, and takes over SIGFPE from Before.
  EXPECT_EQ(SetUnhandledExceptionFilter(LetItGo), nullptr);
  struct sigaction now{};
  sigaction(SIGFPE, nullptr, &now);
  EXPECT_NE(now.sa_handler, Before);
  EXPECT_EQ(SetUnhandledExceptionFilter(PrintAndEnd), LetItGo);
  // Clearing the filter returns the last one and restores the action saved when the first filter
  // was set.
  EXPECT_EQ(SetUnhandledExceptionFilter(nullptr), PrintAndEnd);
  sigaction(SIGFPE, nullptr, &now);
  EXPECT_EQ(now.sa_handler, Before);
  // Puts back whatever SIGFPE action the test runner had before this test.
  sigaction(SIGFPE, &saved, nullptr);
}

}  // namespace
