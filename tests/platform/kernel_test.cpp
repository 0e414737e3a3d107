/*
 * Runs the plat kernel layer's Windows-style calls on a POSIX host and checks their results and
 * GetLastError values. The calls covered are events and multi-object waits, suspended threads,
 * priority and affinity, mutexes (including named ones seen from forked children), files with
 * CP1252 names, bounded whole-file reads, system times and the module path. Several tests also
 * look at the host side directly, through sched_getaffinity, getpriority, stat of the lock file
 * and thread counts. A test that changes process-wide priority does so in a forked child and
 * reports through its exit status. Named objects get names from UniqueName, which adds the pid and
 * the test name.
 */
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "plat/kernel.h"
#include "support/HostileFiles.h"
#include "support/ProcessCounts.h"
#include "support/TempDir.h"

namespace {

// Dereferences current_test_info, so it must be called from inside a running test. For example,
// base "ev", pid 4321 and test NamesAreSharedInProcessAndForgottenWhenClosed give
// "ev-4321-NamesAreSharedInProcessAndForgottenWhenClosed".
std::string UniqueName(const char* base) {
  return std::string(base) + "-" + std::to_string(getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

TEST(KernelEvents, AutoAndManualReset) {
  struct Case {
    BOOL manual;
    DWORD secondWait;  // after one successful wait
  };
  // An auto-reset event is consumed by the first successful wait, so the second zero-timeout wait
  // times out. A manual-reset event stays signalled.
  const Case cases[] = {{FALSE, WAIT_TIMEOUT}, {TRUE, WAIT_OBJECT_0}};
  for (const Case& c : cases) {
    // The initial state is TRUE, so the first wait succeeds without any SetEvent.
    HANDLE e = CreateEventA(nullptr, c.manual, TRUE, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), c.secondWait) << "manual " << c.manual;
    EXPECT_TRUE(ResetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(e));
    // Returns at once only because SetEvent just signalled the event; if SetEvent had failed, this
    // INFINITE wait would hang.
    EXPECT_EQ(WaitForSingleObject(e, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(e));
  }
}

TEST(KernelEvents, NamesAreSharedInProcessAndForgottenWhenClosed) {
  const std::string name = UniqueName("ev");
  HANDLE a = CreateEventA(nullptr, FALSE, FALSE, name.c_str());
  // Create-or-open reports which of the two happened only through the last error, so it is read
  // straight after each create.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE b = CreateEventA(nullptr, FALSE, TRUE, name.c_str());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  HANDLE c = OpenEventA(EVENT_ALL_ACCESS, FALSE, name.c_str());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);  // the existing event keeps its state
  // The events are auto-reset, so the signal set through a is taken by the wait through c, which
  // shows that all three handles name one object.
  SetEvent(a);
  EXPECT_EQ(WaitForSingleObject(c, 0), WAIT_OBJECT_0);
  CloseHandle(a);
  CloseHandle(b);
  CloseHandle(c);
  // Once the last of the three handles is closed, the name no longer resolves.
  EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(KernelWaits, AnyAndAll) {
  HANDLE e[3];
  for (HANDLE& h : e) h = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  SetEvent(e[2]);
  SetEvent(e[1]);
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 1);  // lowest signalled index wins
  // Wait-all takes nothing while one is missing, then all at once.
  EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, 0), WAIT_TIMEOUT);
  // Takes e[2]'s signal, proving the failed wait-all left it set; the next line sets it again for
  // the blocking wait-all.
  EXPECT_EQ(WaitForSingleObject(e[2], 0), WAIT_OBJECT_0);
  SetEvent(e[2]);
  std::thread setter([&] {
    while (plat::WaitersOn(e[0]) == 0) std::this_thread::yield();
    SetEvent(e[0]);
    SetEvent(e[1]);
  });
  EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, INFINITE), WAIT_OBJECT_0);
  setter.join();
  // All three auto-reset events were consumed together by the one wait-all.
  for (HANDLE h : e) EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
  for (HANDLE h : e) CloseHandle(h);
}

TEST(KernelWaits, StaleAndForeignHandlesFailCleanly) {
  HANDLE e = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  CloseHandle(e);
  // After the close, the handle value is rejected by every call, including a second CloseHandle.
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_FAILED);
  EXPECT_FALSE(CloseHandle(e));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(SetEvent(nullptr));
  // Passing an event handle where a thread is expected returns (DWORD)-1.
  EXPECT_EQ(ResumeThread(e), static_cast<DWORD>(-1));
}

// Written by the new thread and read by the test thread after waiting, hence the atomics.
struct Probe {
  std::atomic<bool> ran{false};
  std::atomic<DWORD> tid{0};
};

// The distinct exit code 42 lets GetExitCodeThread show that the routine ran to its end.
DWORD WINAPI ProbeRoutine(LPVOID p) {
  auto* probe = static_cast<Probe*>(p);
  probe->tid = GetCurrentThreadId();
  probe->ran = true;
  return 42;
}

TEST(KernelThreads, SuspendedThreadWaitsAtItsGate) {
  Probe probe;
  DWORD id = 0;
  HANDLE t = CreateThread(nullptr, 0, ProbeRoutine, &probe, CREATE_SUSPENDED, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(GetThreadId(t), id);
  // The 20 ms timeout and STILL_ACTIVE show that a suspended thread has neither run nor ended.
  EXPECT_EQ(WaitForSingleObject(t, 20), WAIT_TIMEOUT);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_FALSE(probe.ran);
  // ResumeThread returns the previous suspend count, which is 1 for a thread created suspended.
  EXPECT_EQ(ResumeThread(t), 1u);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(probe.ran);
  EXPECT_EQ(probe.tid, id);
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_TRUE(CloseHandle(t));
}

TEST(KernelThreads, ShutdownWaitsForAllThreadsTogether) {
  Probe probes[3];
  HANDLE threads[3];
  for (int i = 0; i < 3; ++i) {
    threads[i] = CreateThread(nullptr, 0, ProbeRoutine, &probes[i], CREATE_SUSPENDED, nullptr);
    ASSERT_NE(threads[i], nullptr);
  }
  ResumeThread(threads[0]);
  ResumeThread(threads[2]);
  EXPECT_EQ(WaitForSingleObject(threads[0], INFINITE), WAIT_OBJECT_0);
  // threads[1] has not been resumed, so wait-all times out even though threads 0 and 2 are
  // finished.
  EXPECT_EQ(WaitForMultipleObjects(3, threads, TRUE, 0), WAIT_TIMEOUT);  // one still at its gate
  ResumeThread(threads[1]);
  EXPECT_EQ(WaitForMultipleObjects(3, threads, TRUE, INFINITE), WAIT_OBJECT_0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(probes[i].ran);
    CloseHandle(threads[i]);
  }
}

TEST(KernelThreads, ClosingAGatedThreadEndsItWithoutRunning) {
  const int before = testsupport::CountThreads();
  Probe probe;
  HANDLE t = CreateThread(nullptr, 0, ProbeRoutine, &probe, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(CloseHandle(t));
  while (testsupport::CountThreads() > before) std::this_thread::yield();
  EXPECT_FALSE(probe.ran);
}

TEST(KernelThreads, PriorityAndAffinity) {
  Probe probe;
  HANDLE t = CreateThread(nullptr, 0, ProbeRoutine, &probe, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_LOWEST));
  EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_LOWEST);
  // A raise that an unprivileged user may not make still leaves a working thread.
  EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_HIGHEST));

  SYSTEM_INFO info;
  GetSystemInfo(&info);
  ASSERT_GE(info.dwNumberOfProcessors, 1u);
  // Uses the highest-numbered CPU; with 4 processors cpu is 3 and the mask is 0x8.
  const DWORD cpu = info.dwNumberOfProcessors - 1;
  EXPECT_NE(SetThreadAffinityMask(t, DWORD_PTR{1} << cpu), 0u);
  cpu_set_t set;
  // Uses the id from GetThreadId as the host tid, which this check depends on.
  ASSERT_EQ(sched_getaffinity(static_cast<pid_t>(GetThreadId(t)), sizeof(set), &set), 0);
  EXPECT_EQ(CPU_COUNT(&set), 1);
  DWORD_PTR processMask = 0, systemMask = 0;
  EXPECT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask));
  EXPECT_EQ(systemMask, info.dwActiveProcessorMask);
  // Runs only when a bit past the last processor fits in the 64-bit mask. With 4 processors the
  // mask 0x10 names no CPU and is refused.
  if (info.dwNumberOfProcessors < 64) {
    EXPECT_EQ(SetThreadAffinityMask(t, DWORD_PTR{1} << info.dwNumberOfProcessors), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  ResumeThread(t);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
}

// A class moves every thread by its distance from the normal class; run in a child, whose threads it lowers.
TEST(KernelThreads, PriorityClassMovesEveryThread) {
  // Forks so that the raised nice values stay in the child and do not affect later tests.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::atomic<bool> done{false};
    std::atomic<int> tid{0};
    // Publishes its host tid and then idles, so the thread exists when the class is changed.
    std::thread other([&] {
      tid = static_cast<int>(GetCurrentThreadId());
      while (!done) usleep(1000);
    });
    while (tid == 0) usleep(1000);
    const int main = getpriority(PRIO_PROCESS, 0), second = getpriority(PRIO_PROCESS, tid);
    // The idle class is expected to add 10 to each thread's nice value, capped at 19. A nice value
    // of 0 becomes 10, and 15 becomes 19.
    bool ok = SetPriorityClass(GetCurrentProcess(), IDLE_PRIORITY_CLASS) &&
              getpriority(PRIO_PROCESS, 0) == std::min(19, main + 10) &&
              getpriority(PRIO_PROCESS, tid) == std::min(19, second + 10);
    // An unknown class value is refused.
    ok = ok && !SetPriorityClass(GetCurrentProcess(), 0x1234) && GetLastError() == ERROR_INVALID_PARAMETER;
    // Back to normal is a raise: refused to an unprivileged user, and answered TRUE all the same.
    ok = ok && SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
    done = true;
    other.join();
    // _exit ends the child without running gtest's teardown, and the result travels only in the
    // exit status.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(KernelThreads, LastErrorBelongsToEachThread) {
  SetLastError(1234);
  DWORD other = 0;
  std::thread([&] {
    SetLastError(99);
    other = GetLastError();
  }).join();
  EXPECT_EQ(other, 99u);
  EXPECT_EQ(GetLastError(), 1234u);
}

TEST(KernelMutex, OwnershipAndRecursion) {
  HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  // The owner now holds the mutex twice, so it takes two releases to free it.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // the owner passes again
  DWORD otherWait = 0;
  BOOL otherRelease = TRUE;
  std::thread([&] {
    otherWait = WaitForSingleObject(m, 0);
    // A thread that does not own the mutex cannot release it.
    otherRelease = ReleaseMutex(m);
  }).join();
  EXPECT_EQ(otherWait, WAIT_TIMEOUT);
  EXPECT_FALSE(otherRelease);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  // The third release fails because the two acquisitions are already paid back.
  EXPECT_FALSE(ReleaseMutex(m));
  // Once fully released, another thread can take the mutex.
  std::thread([&] { otherWait = WaitForSingleObject(m, 0); }).join();
  EXPECT_EQ(otherWait, WAIT_OBJECT_0);
  CloseHandle(m);
}

// Runs CreateMutexA in a child process: 0 when it took the name, 1 when the name was taken, 2 on failure.
int ChildTakes(const std::string& name) {
  // The child's exit status encodes the outcome. The parent returns 3 when the child did not exit
  // normally.
  const pid_t pid = fork();
  if (pid == 0) {
    HANDLE h = CreateMutexA(nullptr, FALSE, name.c_str());
    _exit(!h ? 2 : GetLastError() == static_cast<DWORD>(ERROR_ALREADY_EXISTS) ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}

TEST(KernelMutex, SingleInstanceGuardAcrossProcesses) {
  const std::string name = UniqueName("Tessaly guard");
  HANDLE first = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE second = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // A separate process sees the name as taken.
  EXPECT_EQ(ChildTakes(name), 1);

  // The lock file is private to the user.
  const std::string lockFile = std::string(plat::LockFolder()) + "/tessaly-mutex-Tessaly%20guard-" +
                               std::to_string(getpid()) + "-SingleInstanceGuardAcrossProcesses.lock";
  struct stat st;
  ASSERT_EQ(stat(lockFile.c_str(), &st), 0) << lockFile;
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  CloseHandle(second);
  EXPECT_EQ(ChildTakes(name), 1);  // still held through the first handle
  CloseHandle(first);
  // A child that takes the name and dies frees it.
  EXPECT_EQ(ChildTakes(name), 0);
  HANDLE again = CreateMutexA(nullptr, FALSE, name.c_str());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  CloseHandle(again);
  unlink(lockFile.c_str());  // the guard keeps its file; the test's name is of no use to anyone after it
}

TEST(KernelFiles, CodePageNamesTruncationAndRoundTrip) {
  testsupport::TempDir scratch("kernel-files");
  const std::string& dir = scratch.path();
  const std::string name = dir + "/\xE9t\xE9.txt";  // "été" in CP1252

  DWORD before = 0, during = 0, after = 0;
  // The handle count rises by one while each file is open and returns to its start after
  // CloseHandle.
  ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &before));
  // The longer text is written first, so reading "second" back shows that CREATE_ALWAYS truncated
  // the file.
  for (const char* text : {"first, longer text", "second"}) {
    HANDLE f = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_FLAG_WRITE_THROUGH, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &during));
    EXPECT_EQ(during, before + 1);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(f, text, static_cast<DWORD>(strlen(text)), &written, nullptr));
    EXPECT_EQ(written, strlen(text));
    EXPECT_TRUE(FlushFileBuffers(f));
    EXPECT_TRUE(CloseHandle(f));
  }
  ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &after));
  EXPECT_EQ(after, before);

  // scratch.Read takes a UTF-8 name, so this passes only if the CP1252 name was converted to UTF-8
  // on disk.
  EXPECT_EQ(scratch.Read(reinterpret_cast<const char*>(u8"\u00e9t\u00e9.txt")), "second");

  HANDLE r = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  char buf[16] = {};
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(r, buf, sizeof(buf), &got, nullptr));
  EXPECT_EQ(std::string(buf, got), "second");
  CloseHandle(r);

  EXPECT_EQ(CreateFileA((dir + "/missing").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(KernelFiles, WholeFileReadsKeepToTheirLimit) {
  testsupport::TempDir scratch("kernel-read");
  // The content includes a NUL and 0xFF to check that the read is byte-exact. The file is then
  // opened by its CP1252 name.
  scratch.Write("\xC3\xA9t\xC3\xA9.bin", std::string("\0ab\xFF", 4));  // "été" in UTF-8 on disk
  scratch.Write("empty", "");
  scratch.MakeDir("folder");
  const std::string cp1252 = scratch.File("\xE9t\xE9.bin");
  struct Case {
    std::string path;
    size_t limit;
    plat::FileRead result;
    size_t size;
  };
  const Case cases[] = {
      {cp1252, 4, plat::FileRead::Ok, 4},
      {cp1252, 3, plat::FileRead::TooLarge, 0},
      {scratch.File("empty"), 0, plat::FileRead::Ok, 0},
      {scratch.File("missing"), 100, plat::FileRead::CannotOpen, 0},
      {scratch.File("folder"), 100, plat::FileRead::CannotOpen, 0},
  };
  for (const Case& c : cases) {
    // Pre-filled with seven bytes, so each case shows that old contents are replaced or cleared.
    std::vector<uint8_t> bytes(7, 1);  // whatever was there goes
    EXPECT_EQ(plat::ReadWholeFile(c.path.c_str(), c.limit, bytes), c.result) << c.path << " " << c.limit;
    EXPECT_EQ(bytes.size(), c.size) << c.path;
  }
  std::vector<uint8_t> bytes;
  ASSERT_EQ(plat::ReadWholeFile(cp1252.c_str(), 4, bytes), plat::FileRead::Ok);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 'a', 'b', 0xFF}));
  // A null path gives CannotOpen and also empties the vector.
  EXPECT_EQ(plat::ReadWholeFile(nullptr, 4, bytes), plat::FileRead::CannotOpen);
  EXPECT_TRUE(bytes.empty());
}

// A FIFO would hold the reader until some writer came, a device never ends, and a huge file is refused from
// its size alone.
TEST(KernelFiles, WholeFileReadsTakeOnlyOrdinaryFilesWithinTheirLimit) {
  testsupport::TempDir scratch("kernel-hostile");
  const testsupport::HostileFiles files(scratch, ".bin", "head");
  const struct {
    std::string path;
    plat::FileRead result;
  } cases[] = {
      {files.fifo, plat::FileRead::CannotOpen},
      {files.zero, plat::FileRead::CannotOpen},
      {files.huge, plat::FileRead::TooLarge},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes;
    auto read = [&] { plat::ReadWholeFile(c.path.c_str(), size_t(1) << 20, bytes); };
    // Runs under a 60-second bound first, so a read that blocks fails here instead of hanging the
    // suite. The next line repeats the read to check its result.
    ASSERT_TRUE(testsupport::EndsWithin(60, read)) << c.path;
    EXPECT_EQ(plat::ReadWholeFile(c.path.c_str(), size_t(1) << 20, bytes), c.result) << c.path;
    EXPECT_TRUE(bytes.empty());
  }
}

TEST(KernelTimes, SystemAndProcessTimes) {
  FILETIME idle, kernel, user, creation, exit, pk, pu;
  ASSERT_TRUE(GetSystemTimes(&idle, &kernel, &user));
  // Joins the two 32-bit halves into one value.
  auto v = [](const FILETIME& f) { return (uint64_t{f.dwHighDateTime} << 32) | f.dwLowDateTime; };
  EXPECT_GE(v(kernel), v(idle));  // kernel time includes idle time
  EXPECT_GT(v(kernel) + v(user), 0u);
  ASSERT_TRUE(GetProcessTimes(GetCurrentProcess(), &creation, &exit, &pk, &pu));
  // A thread handle is refused where a process handle is required.
  EXPECT_FALSE(GetProcessTimes(GetCurrentThread(), &creation, &exit, &pk, &pu));
  LARGE_INTEGER f, a, b;
  EXPECT_TRUE(QueryPerformanceFrequency(&f));
  // The frequency is 1e9, so counter ticks are nanoseconds.
  EXPECT_EQ(f.QuadPart, 1000000000LL);
  QueryPerformanceCounter(&a);
  QueryPerformanceCounter(&b);
  EXPECT_GE(b.QuadPart, a.QuadPart);
}

TEST(KernelModule, ProgramPathAndFolder) {
  char path[4096];
  // The returned length excludes the terminator, so it is used to size the string.
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  ASSERT_GT(n, 0u);
  const std::string full(path, n);
  EXPECT_EQ(full.substr(full.rfind('/') + 1), "platform_unit_tests");
  // The folder keeps its trailing slash.
  EXPECT_EQ(plat::ProgramFolder(), full.substr(0, full.rfind('/') + 1));

  // Too small a buffer: cut, terminated, and said so.
  char small[8];
  SetLastError(0);
  // The result equals the buffer size: 7 characters plus the terminator.
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), static_cast<DWORD>(sizeof small));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::string(small), full.substr(0, sizeof small - 1));

  // Only the program itself is known, by a null handle or by its own.
  HMODULE program = GetModuleHandleA(nullptr);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(std::string(path, GetModuleFileNameA(program, path, sizeof path)), full);
  EXPECT_EQ(GetModuleHandleA("libother.so"), nullptr);
  // A handle value other than the program's own is not found.
  EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(1), path, sizeof path), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

}  // namespace
