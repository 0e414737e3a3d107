#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Mutex.h"
#include "foundation/TraceFunc.h"
#include "plat/kernel.h"
#include "support/FullDisk.h"
#include "support/TempDir.h"

using SkyvaneLib::CStdString;
using SkyvaneLib::UIMutex;
using SkyvaneLib::UITraceFunc;

namespace {

struct Line {
  std::string date, time, thread, text;
};

// Every line of a log; fails the test when a line is not whole or the log does not end with CR LF.
std::vector<Line> LinesOf(const std::string& content) {
  static const std::regex kLine(R"((\d\d/\d\d/\d\d) (\d\d:\d\d:\d\d\.\d{1,3}) (\d+) ([^\r\n]*))");
  EXPECT_EQ(content.find('\0'), std::string::npos) << "a hole in the log";
  std::vector<Line> lines;
  size_t start = 0;
  while (start < content.size()) {
    const size_t end = content.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "unterminated line at " << start;
    if (end == std::string::npos) break;
    const std::string raw = content.substr(start, end - start);
    start = end + 2;
    // No line here is longer; the matcher would run out of stack on megabytes.
    if (raw.size() > 8192) {
      ADD_FAILURE() << "a line of " << raw.size() << " bytes: " << raw.substr(0, 80);
      continue;
    }
    std::smatch m;
    EXPECT_TRUE(std::regex_match(raw, m, kLine)) << raw.substr(0, 200);
    if (m.size() == 5) lines.push_back({m[1], m[2], m[3], m[4]});
  }
  return lines;
}

// The count a note of lines the disk did not take gives, or -1 for another line.
long LostInNote(const std::string& text) {
  static const std::regex kNote(R"(Trace: (\d+) lines lost, the disk did not take them)");
  std::smatch m;
  return std::regex_match(text, m, kNote) ? std::stol(m[1]) : -1;
}

class TraceFile : public ::testing::Test {
 protected:
  void SetUp() override { UITraceFunc::StartTrace_(path_.c_str()); }
  void TearDown() override { UITraceFunc::CloseTrace_(); }

  // Every line of the file; fails the test when a line is not whole or the file does not end with CR LF.
  std::vector<Line> Lines() {
    if (UITraceFunc::IsOpen()) UITraceFunc::Flush_();  // the writer thread may still hold the last lines
    return LinesOf(testsupport::ReadFile(path_));
  }

  // In memory when the machine offers it: the lines are what is tested here, not the disk's sync time.
  testsupport::TempDir dir_{"trace-test", testsupport::TempDir::Where::Memory};
  const std::string path_ = dir_.File("trace.log");
};

TEST_F(TraceFile, EveryWriterWritesOneLineWithDateTimeThreadAndText) {
  const std::string big(600, 'x');
  const std::string cut(497, 'x');
  UITraceFunc::__Trace("plain");
  UITraceFunc::__Trace2("n=%d %s", 5, "five");
  UITraceFunc::__Trace("100% sure %s %d");  // not a format
  UITraceFunc::__Trace2("%s", big.c_str());
  UITraceFunc::__Trace(big.c_str());
  UITraceFunc::TraceLine(big.c_str());  // never cut
  UITraceFunc::TraceLine("Hwnd => ", -3);
  UITraceFunc::TraceLine("Error : ", 4000000000u);
  UITraceFunc::TraceLine("a", CStdString("b"), "c");
  {
    UITraceFunc scope(CStdString("SkyvaneLib::CWindowWnd::Create"));
    UITraceFunc detailed(CStdString("Op"), CStdString("detail"));
  }
  UITraceFunc::TraceAt("SkyvaneLib::UIFileINI::lsStrdup", 42, "lsStrdup => %s", "Erreur");

  const std::vector<std::string> expected = {
      "plain", "n=5 five", "100% sure %s %d", cut, cut, big, "Hwnd => -3", "Error : 4000000000", "abc",
      "Entered SkyvaneLib::CWindowWnd::Create", "Entered Op [detail]", "Leaving Op",
      "Leaving SkyvaneLib::CWindowWnd::Create", "SkyvaneLib::UIFileINI::lsStrdup.42: lsStrdup => Erreur"};
  const std::vector<Line> lines = Lines();
  ASSERT_EQ(lines.size(), expected.size());
  SYSTEMTIME now;
  GetLocalTime(&now);
  char today[16];
  std::snprintf(today, sizeof(today), "%02d/%02d/%02d", now.wDay, now.wMonth, now.wYear % 100);
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].text, expected[i]) << "line " << i;
    EXPECT_EQ(lines[i].thread, std::to_string(GetCurrentThreadId()));
  }
  EXPECT_EQ(lines.back().date, today);  // the test may straddle midnight only at its very first line
}

TEST_F(TraceFile, LinesOutsideAnOpenLogAreLostQuietly) {
  EXPECT_TRUE(UITraceFunc::IsOpen());
  UITraceFunc::CloseTrace_();
  EXPECT_FALSE(UITraceFunc::IsOpen());
  UITraceFunc::__Trace("lost while closed");
  UITraceFunc::CloseTrace_();  // closing twice is harmless
  UITraceFunc::StartTrace_(path_.c_str());  // truncates
  EXPECT_TRUE(UITraceFunc::IsOpen());
  UITraceFunc::__Trace("kept");
  UITraceFunc::Flush_();
  const std::vector<Line> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "kept");

  UITraceFunc::StartTrace_(dir_.File("missing/folder/trace.log").c_str());  // cannot be created
  EXPECT_FALSE(UITraceFunc::IsOpen());
  UITraceFunc::__Trace("lost in a failed file");
  UITraceFunc::CloseTrace_();
}

// The log holds what the vendor's service tells of the user: it is the user's alone, also when an earlier run
// left it readable by others.
TEST_F(TraceFile, TheLogIsReadableByItsOwnerOnly) {
  struct stat st{};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  UITraceFunc::CloseTrace_();
  const std::string earlier = dir_.Write("earlier.log", "an earlier run\r\n", 0644);
  UITraceFunc::StartTrace_(earlier.c_str());
  ASSERT_EQ(stat(earlier.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A link at the log's name (to another file of the user's, or to nothing) is replaced by the log: what it
// names is neither emptied, made private, nor created.
TEST_F(TraceFile, TheLogIsNeverWrittenThroughALink) {
  UITraceFunc::CloseTrace_();
  const std::string other = dir_.Write("other.txt", "the user's own file\n", 0644);
  struct Case {
    const char* name;
    std::string target;
  } cases[] = {{"to a file", other}, {"to nothing", dir_.File("never-there.txt")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path_);
    ASSERT_EQ(symlink(c.target.c_str(), path_.c_str()), 0);
    UITraceFunc::StartTrace_(path_.c_str());
    ASSERT_TRUE(UITraceFunc::IsOpen());
    UITraceFunc::__Trace("in the log");
    UITraceFunc::Flush_();
    UITraceFunc::CloseTrace_();
    struct stat st{};
    ASSERT_EQ(lstat(path_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(testsupport::ReadFile(path_).find("in the log"), std::string::npos);
  }
  struct stat st{};
  ASSERT_EQ(stat(other.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(testsupport::ReadFile(other), "the user's own file\n");
  EXPECT_FALSE(std::filesystem::exists(dir_.File("never-there.txt")));
  UITraceFunc::StartTrace_(path_.c_str());  // the fixture closes what it opened
}

TEST_F(TraceFile, LinesOfManyThreadsNeverInterleave) {
  constexpr int kThreads = 8, kLines = 200;
  std::vector<std::thread> threads;
  std::vector<DWORD> ids(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &ids] {
      ids[t] = GetCurrentThreadId();
      for (int i = 0; i < kLines; ++i) {
        // Long enough that a torn line would show.
        UITraceFunc::__Trace2("thread %d line %d %s", t, i, std::string(100, static_cast<char>('a' + t)).c_str());
      }
    });
  }
  for (auto& th : threads) th.join();

  const std::vector<Line> lines = Lines();
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
  std::map<int, int> nextLine;
  for (const Line& l : lines) {
    int t = -1, i = -1;
    char tail[128] = {};
    ASSERT_EQ(std::sscanf(l.text.c_str(), "thread %d line %d %127s", &t, &i, tail), 3) << l.text;
    ASSERT_GE(t, 0);
    ASSERT_LT(t, kThreads);
    EXPECT_EQ(std::string(tail), std::string(100, static_cast<char>('a' + t)));
    EXPECT_EQ(l.thread, std::to_string(ids[t]));
    EXPECT_EQ(i, nextLine[t]++) << "lines of one thread keep their order";
  }
}

// A disk that stalls: the trace's file writes held at a gate.
std::atomic<bool> g_diskStalled{false};
void StalledDisk() {
  while (g_diskStalled.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Bounded only to tell a stall from a slow machine: whether the condition comes true within 20 s.
template <typename Condition>
bool TrueBeforeAStall(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return condition();
}

// `threads` threads trace `lines` lines "thread <t> line <i><padding>" each while the disk stalls; whether they all
// returned before it answered. Then it answers, and the log is closed with all the writer held written out.
bool AllReturnedWhileTheDiskStalled(int threads, int lines, const std::string& padding) {
  g_diskStalled = true;
  UITraceFunc::SetBeforeWriteForTest(StalledDisk);
  std::atomic<int> done{0};
  std::vector<std::thread> tracers;
  for (int t = 0; t < threads; ++t) {
    tracers.emplace_back([t, lines, &done, &padding] {
      for (int i = 0; i < lines; ++i) UITraceFunc::__Trace2("thread %d line %d%s", t, i, padding.c_str());
      done++;
    });
  }
  const bool returned = TrueBeforeAStall([&] { return done.load() == threads; });
  g_diskStalled = false;
  for (auto& th : tracers) th.join();
  UITraceFunc::SetBeforeWriteForTest(nullptr);
  UITraceFunc::CloseTrace_();
  return returned;
}

// A disk that stalls never holds a thread that traces: eight threads' lines are all taken while nothing reaches the
// file, and all reach it whole once the disk answers.
TEST_F(TraceFile, AStalledDiskNeverHoldsTheThreadsThatTrace) {
  constexpr int kThreads = 8, kLines = 100;
  EXPECT_TRUE(AllReturnedWhileTheDiskStalled(kThreads, kLines, "")) << "a line waited for the disk";
  std::map<int, int> next;
  for (const Line& l : Lines()) {
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(l.text.c_str(), "thread %d line %d", &t, &i), 2) << l.text;
    EXPECT_EQ(i, next[t]++);
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kLines) << "thread " << t;
  UITraceFunc::StartTrace_(path_.c_str());  // the fixture closes what it opened
}

// A disk that stalls while megabytes are traced: a line that finds the ring full is dropped, never waited for.
// Once the disk answers the log holds whole lines, each thread's in order, and a note counts those lost.
TEST_F(TraceFile, ALineThatFindsTheRingFullIsDroppedNotWaitedFor) {
  constexpr int kThreads = 8, kLines = 1500;  // some 5 MB: more than the ring holds
  EXPECT_TRUE(AllReturnedWhileTheDiskStalled(kThreads, kLines, " " + std::string(400, '-')))
      << "a line waited for the disk";
  std::map<int, int> last;
  long kept = 0, lost = 0;
  for (const Line& l : Lines()) {
    if (const long n = LostInNote(l.text); n >= 0) {
      lost += n;
      continue;
    }
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(l.text.c_str(), "thread %d line %d", &t, &i), 2) << l.text;
    EXPECT_GT(i, last.count(t) ? last[t] : -1) << "thread " << t;
    last[t] = i;
    kept++;
  }
  EXPECT_GT(lost, 0);
  EXPECT_GT(kept, 4000);  // the ring's worth
  EXPECT_EQ(kept + lost, kThreads * kLines);
  UITraceFunc::StartTrace_(path_.c_str());  // the fixture closes what it opened
}

// A disk full for a moment (a 512 KiB file system filled, then freed): the lines it refused are lost, and only
// they. The log stays whole lines without a hole (a hole hid all that followed it from the crash window), those
// before and after the moment are all there in order, notes say how many were lost, and a thread that traces while
// the disk is full never waits.
TEST_F(TraceFile, ADiskFullForAMomentLosesOnlyTheLinesItRefused) {
  UITraceFunc::CloseTrace_();
  constexpr int kBefore = 300, kDuring = 5000, kAfter = 300;
  testsupport::TempDir folder("trace-full-disk");
  std::string kind, log;
  bool returnedWhileFull = false;
  // On a thread of its own: the small disk is seen by that thread only and goes with it.
  std::thread([&] {
    testsupport::FullDisk disk(folder.path());
    kind = disk.Kind();
    const std::string path = folder.File("trace.log");
    UITraceFunc::StartTrace_(path.c_str());
    for (int i = 0; i < kBefore; ++i) UITraceFunc::__Trace2("before %d", i);
    UITraceFunc::Flush_();
    disk.Fill(path);
    std::atomic<bool> returned{false};
    std::thread tracer([&] {
      const std::string padding(1000, '=');
      for (int i = 0; i < kDuring; ++i) UITraceFunc::TraceLine("during ", i, " ", padding.c_str());
      returned = true;
    });
    returnedWhileFull = TrueBeforeAStall([&] { return returned.load(); });
    tracer.join();
    UITraceFunc::Flush_();  // every line of the moment has met the full disk
    disk.Free();
    for (int i = 0; i < kAfter; ++i) UITraceFunc::__Trace2("after %d", i);
    UITraceFunc::CloseTrace_();
    log = testsupport::ReadFile(path);
  }).join();
  RecordProperty("disk", kind);
  std::cout << "the full disk: " << kind << "\n";
  EXPECT_TRUE(returnedWhileFull) << "a line waited while the disk was full";

  const std::vector<Line> lines = LinesOf(log);
  size_t at = 0;
  for (int i = 0; i < kBefore; ++i, ++at) {
    ASSERT_LT(at, lines.size());
    ASSERT_EQ(lines[at].text, "before " + std::to_string(i));
  }
  // What the full disk took: some of the moment's lines, whole, and notes of those lost before each.
  long during = 0, lost = 0;
  for (int i, next = 0; at < lines.size() && lines[at].text.rfind("after ", 0) != 0; ++at) {
    if (const long n = LostInNote(lines[at].text); n > 0) {
      lost += n;
      continue;
    }
    ASSERT_EQ(std::sscanf(lines[at].text.c_str(), "during %d", &i), 1) << lines[at].text.substr(0, 100);
    EXPECT_GE(i, next);
    next = i + 1;
    during++;
  }
  EXPECT_GT(lost, 0);
  EXPECT_EQ(during + lost, kDuring);
  ASSERT_GT(at, 0u);
  EXPECT_GE(LostInNote(lines[at - 1].text), 1) << "the lines lost are told before the first line after them";
  for (int i = 0; i < kAfter; ++i, ++at) {
    ASSERT_LT(at, lines.size());
    ASSERT_EQ(lines[at].text, "after " + std::to_string(i));
  }
  EXPECT_EQ(at, lines.size());
  UITraceFunc::StartTrace_(path_.c_str());  // the fixture closes what it opened
}

// Two threads taking the trace lock in turn: each hand-over wakes the waiter at once. A waiter that slept a fixed
// 25 ms between looks needed ten seconds for these 400 hand-overs; the bound tells that from a busy machine.
TEST(TraceLock, AWaiterIsWokenWhenItIsFreed) {
  UIMutex m;
  constexpr int kTurns = 200;
  std::atomic<int> turn{0};
  auto player = [&](int me) {
    for (int i = 0; i < kTurns; ++i) {
      while (turn.load() % 2 != me) std::this_thread::yield();
      m.InterLock();
      turn++;  // the other thread now asks for the lock while this one still holds it
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      m.InterUnLock();
    }
  };
  const auto start = std::chrono::steady_clock::now();
  std::thread a(player, 0), b(player, 1);
  a.join();
  b.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(TraceLock, HolderPassesAgainAndOneUnlockFrees) {
  UIMutex m;
  m.InterLock();
  m.InterLock();  // no count: passes at once
  m.InterUnLock();
  bool taken = false;
  std::thread([&] {
    m.InterLock();  // would wait forever if the lock were still held
    taken = true;
    m.InterUnLock();
  }).join();
  EXPECT_TRUE(taken);
}

TEST(TraceLock, ReleasedWhenTheHoldingThreadsScopeEnds) {
  // A writer that leaves (here: a thread that ends right after a line) never keeps the trace lock.
  std::thread([] { UITraceFunc::__Trace("from a short-lived thread"); }).join();
  bool written = false;
  std::thread([&] {
    UITraceFunc::__Trace("after it");
    written = true;
  }).join();
  EXPECT_TRUE(written);
}

TEST(NamedMutex, SecondInitOfANameFails) {
  const std::string name = "Tessaly-test-" + std::to_string(getpid());
  std::vector<char> n(name.begin(), name.end());
  n.push_back('\0');
  UIMutex first, second, third;
  EXPECT_FALSE(first.InitMutex(nullptr));
  EXPECT_TRUE(first.InitMutex(n.data()));
  EXPECT_FALSE(second.InitMutex(n.data()));
  EXPECT_NE(second.GetIdentifiantMutex(), nullptr);  // the existing mutex's handle is kept
  EXPECT_TRUE(first.ExitMutex());
  EXPECT_FALSE(third.InitMutex(n.data()));  // still held through the second handle
  EXPECT_TRUE(second.ExitMutex());
  EXPECT_TRUE(third.ExitMutex());
  UIMutex fourth;
  EXPECT_TRUE(fourth.InitMutex(n.data()));
  EXPECT_TRUE(fourth.Lock(0));
  EXPECT_TRUE(fourth.Unlock());
  EXPECT_TRUE(fourth.ExitMutex());
  // The guard keeps its lock file; the test's name is of no use to anyone after it.
  EXPECT_EQ(unlink((std::string(plat::LockFolder()) + "/tessaly-mutex-" + name + ".lock").c_str()), 0);
}

TEST(TracePath, ReportFolderBesideTheProgram) {
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(std::string(UITraceFunc::GetTracePath().GetData()),
            (program.parent_path() / "report" / "trace.log").string());
}

TEST(TraceMessages, NamesOrHexadecimal) {
  const std::pair<unsigned, const char*> cases[] = {
      {0x0001, "WM_CREATE"},  {0x0111, "WM_COMMAND"}, {0x02A3, "WM_MOUSELEAVE"}, {0x0046, "WM_WINDOWPOSCHANGING"},
      {0x0400, "0x0400"},     {0x0004, "0x0004"},     {0x12345, "0x12345"},      {0xC0DE, "0xC0DE"},
  };
  for (const auto& [message, name] : cases) EXPECT_STREQ(UITraceFunc::__TraceMsg(message), name);
}

}  // namespace
