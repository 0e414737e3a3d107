// Real crashes in forked children with the whole chain installed: the crash log with the fault's code, the
// module list in address order and a minidump that our reader opens and lldb loads, while the report window's
// stand-in (this program in its crash-report mode) sees every file; then the files are deleted and the child
// ends with status 255.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/TraceFunc.h"
#include "media/sources/PictureReadAhead.h"
#include "plat/debughelp.h"
#include "plat/kernel.h"
#include "services/crash/CrashHandler.h"
#include "services/crash/support/MiniDumpReader.h"
#include "support/FullDisk.h"
#include "support/Programs.h"
#include "support/TempDir.h"

using SkyvaneLib::UITraceFunc;
using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

int* volatile g_null = nullptr;
volatile int g_zero = 0;

volatile bool g_deeper = true;  // always true: keeps the compiler from seeing an endless recursion

__attribute__((noinline)) int Recurse(int depth) {
  volatile char pad[1024];
  pad[0] = static_cast<char>(depth);
  return g_deeper ? Recurse(depth + 1) + pad[0] : 0;
}

DWORD WINAPI OverflowThread(LPVOID) { return static_cast<DWORD>(Recurse(0)); }

// A video whose next picture never ends decoding: the stack overflows on the read-ahead's own thread.
class OverflowingReader : public SkyvaneLib::PictureReader {
 public:
  MireluneLib::ReturnCode Next() override { return static_cast<MireluneLib::ReturnCode>(Recurse(0)); }
  MireluneLib::ReturnCode Seek(int64_t) override { return MireluneLib::OkCode; }
  int64_t Time() override { return 0; }
  int Width() override { return 0; }
  int Height() override { return 0; }
  bool Convert(unsigned char*) override { return false; }
};

enum class Fault { NullRead, DivideByZero, Abort, StackOverflowOnThread, StackOverflowOnReadAhead, SentByParent };

constexpr const char* kWaitingLine = "waiting for a signal";

[[noreturn]] void Crash(Fault fault) {
  switch (fault) {
    case Fault::NullRead: std::exit(*g_null);
    case Fault::DivideByZero: std::exit(7 / g_zero);
    case Fault::Abort: std::abort();
    case Fault::StackOverflowOnThread: {
      HANDLE thread = CreateThread(nullptr, 512 * 1024, OverflowThread, nullptr, 0, nullptr);
      WaitForSingleObject(thread, INFINITE);
      std::exit(1);
    }
    case Fault::StackOverflowOnReadAhead: {
      SkyvaneLib::PictureReadAhead ahead(std::make_shared<OverflowingReader>(), 40, 1000);
      ahead.Start();
      for (;;) pause();
    }
    case Fault::SentByParent:
      UITraceFunc::__Trace(kWaitingLine);
      for (;;) pause();
  }
  std::exit(1);
}

// A moment the report folder's disk is full, from just after the trace's first line: over before the crash, or not.
enum class FullDiskMoment { None, OverBeforeTheCrash, AtTheCrash };

constexpr int kRefusedLines = 100;

// The child's exit status, -1 when it did not exit, -2 when it still ran after a minute: then it and the helper it
// started (its process group) are killed. With `helper` the child shows its report through that program and has
// no display; with `livePicture` it has the live picture's window open.
// With `stalledLines` the trace's disk never answers the writer, and that many lines wait for it at the crash.
// With a full disk's moment kRefusedLines long lines meet the full disk.
int RunCrashingChild(const std::string& folder, Fault fault, const char* helper = nullptr, bool livePicture = false,
                     int stalledLines = 0, FullDiskMoment full = FullDiskMoment::None) {
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    plat::SetDebugOutputFd(-1);
    if (helper) {
      unsetenv("DISPLAY");
      SetCrashReportProgram(helper);
    }
    SetReportFolder(folder.c_str());
    const std::string trace = folder + "/trace.log";
    std::optional<testsupport::FullDisk> disk;
    if (full != FullDiskMoment::None) {
      disk.emplace(folder);
      dprintf(STDOUT_FILENO, "the full disk: %s\n", disk->Kind());  // not through stdio: its buffer is the parent's
    }
    UITraceFunc::StartTrace_(trace.c_str());
    UITraceFunc::__Trace("before the crash");
    if (disk) {
      UITraceFunc::Flush_();
      disk->Fill(trace);
      const std::string padding(1000, '=');
      for (int i = 0; i < kRefusedLines; ++i) UITraceFunc::TraceLine("refused line ", i, " ", padding.c_str());
      UITraceFunc::Flush_();
      if (full == FullDiskMoment::OverBeforeTheCrash) disk->Free();
    }
    if (stalledLines > 0) {
      UITraceFunc::Flush_();
      UITraceFunc::SetBeforeWriteForTest([] {
        for (;;) pause();
      });
      for (int i = 0; i < stalledLines; ++i) UITraceFunc::__Trace2("waiting line %d", i);
    }
    if (livePicture) SetCrashPreviewScope("CHalvorneFrameWnd::DestroyPreview");
    InstallCrashFilters();
    Crash(fault);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  // Another process's SIGSEGV, once the child's filters are in place.
  bool sent = fault != Fault::SentByParent;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (!sent && ReadFile(folder + "/trace.log").find(kWaitingLine) != std::string::npos)
      sent = kill(pid, SIGSEGV) == 0;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// lldb's output for the dump; the Debian package finds its Python modules only with this path.
std::string LldbThreads(const std::string& dump) {
  const std::string out = dump + ".lldb.txt";
  const std::string command = "PYTHONPATH=/usr/lib/llvm-14/lib/python3.11/dist-packages timeout 60 lldb -b -x --core '" +
                              dump + "' -o 'thread list' > '" + out + "' 2>&1";
  if (std::system(command.c_str()) != 0) return "lldb failed: " + ReadFile(out);
  return ReadFile(out);
}

struct CrashCase {
  Fault fault;
  const char* codeLine;
  const char* detail;  // a further line the crash log holds
};

std::string CaseName(const ::testing::TestParamInfo<CrashCase>& info) {
  static const char* const names[] = {"NullRead", "DivideByZero", "Abort", "StackOverflowOnThread",
                                      "StackOverflowOnReadAhead"};
  return names[static_cast<int>(info.param.fault)];
}

class CrashChildTest : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashChildTest, CrashLogModulesAndDumpReachTheWindowThenGo) {
  const CrashCase& c = GetParam();
  TempDir dir;
  const std::string folder = dir.MakeDir("report");
  ASSERT_EQ(RunCrashingChild(folder, c.fault), 255);
  for (const char* name : kReportFiles) EXPECT_NE(access((folder + "/" + name).c_str(), F_OK), 0) << name;

  const std::string seen = folder + ".seen/";
  const std::string log = ReadFile(seen + "crash.log");
  EXPECT_NE(log.find(c.codeLine), std::string::npos) << log;
  EXPECT_NE(log.find(c.detail), std::string::npos) << log;
  EXPECT_NE(ReadFile(seen + "trace.log").find("Exception -- ?\r\n"), std::string::npos);

  const std::string modules = ReadFile(seen + "module.mdl");
  std::regex base("Image Base: 0x([0-9a-f]{16})");
  uint64_t last = 0;
  int count = 0;
  for (auto it = std::sregex_iterator(modules.begin(), modules.end(), base); it != std::sregex_iterator(); ++it, ++count) {
    const uint64_t value = std::stoull((*it)[1].str(), nullptr, 16);
    EXPECT_GT(value, last);
    last = value;
  }
  EXPECT_GT(count, 3);

  crashtest::MiniDump dump;
  std::string error;
  ASSERT_TRUE(crashtest::ReadMiniDump(ReadFile(seen + "dump.dmp"), dump, error)) << error;
  EXPECT_EQ(dump.threads, std::vector<uint32_t>{dump.exceptionThread});
  EXPECT_EQ(dump.contextRip, dump.exceptionAddress);
  EXPECT_GT(dump.stackSize, 0u);
  EXPECT_EQ(dump.modules.size(), static_cast<size_t>(count));
  for (const auto& module : dump.modules) EXPECT_FALSE(module.buildId.empty()) << module.name;

  if (access("/usr/bin/lldb", X_OK) != 0) GTEST_SKIP() << "lldb is not installed (scripts/packages.txt lists it)";
  char code[16];
  snprintf(code, sizeof code, "0x%08x", dump.exceptionCode);
  const std::string lldb = LldbThreads(seen + "dump.dmp");
  EXPECT_NE(lldb.find("stop reason = Exception " + std::string(code)), std::string::npos) << lldb;
  char tid[32];
  snprintf(tid, sizeof tid, "tid = 0x%04x", dump.exceptionThread);
  EXPECT_NE(lldb.find(tid), std::string::npos) << lldb;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CrashChildTest,
    ::testing::Values(
        CrashCase{Fault::NullRead, "Exception code: C0000005 ACCESS_VIOLATION\r\n",
                  "Read from location 0000000000000000 caused an access violation.\r\n"},
        CrashCase{Fault::DivideByZero, "Exception code: C0000094 INT_DIVIDE_BY_ZERO\r\n", "Crash"},
        CrashCase{Fault::Abort, "Exception code: E0000006 Aborted\r\n", "abort"},
        CrashCase{Fault::StackOverflowOnThread, "Exception code: C00000FD STACK_OVERFLOW\r\n", "Recurse"},
        CrashCase{Fault::StackOverflowOnReadAhead, "Exception code: C00000FD STACK_OVERFLOW\r\n", "Recurse"}),
    CaseName);

// A SIGSEGV that another process sends names no address: the crash log says who sent it.
TEST(CrashSentByAnotherProcess, TheLogNamesTheSenderInsteadOfALocation) {
  TempDir dir;
  const std::string folder = dir.MakeDir("report");
  ASSERT_EQ(RunCrashingChild(folder, Fault::SentByParent), 255);
  const std::string log = ReadFile(folder + ".seen/crash.log");
  EXPECT_NE(log.find("Exception code: C0000005 ACCESS_VIOLATION\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Signal sent by process " + std::to_string(getpid()) + ".\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find(" location "), std::string::npos) << log;
}

// With the live picture's window open the handler traces the scope in which the picture and its sources stop, with
// the handler's own writes, before "Exception -- ?"; without that window there is no such scope.
TEST(CrashWithTheLivePicture, TheScopeThatStopsItIsTracedBeforeTheException) {
  for (const bool open : {true, false}) {
    SCOPED_TRACE(open ? "the live picture's window open" : "no such window");
    TempDir dir;
    const std::string folder = dir.MakeDir("report");
    ASSERT_EQ(RunCrashingChild(folder, Fault::NullRead, nullptr, open), 255);
    const std::string trace = ReadFile(folder + ".seen/trace.log");
    const size_t entered = trace.find(" Entered CHalvorneFrameWnd::DestroyPreview\r\n");
    const size_t leaving = trace.find(" Leaving CHalvorneFrameWnd::DestroyPreview\r\n");
    const size_t exception = trace.find(" Exception -- ?\r\n");
    ASSERT_NE(exception, std::string::npos) << trace;
    if (open) {
      ASSERT_NE(entered, std::string::npos) << trace;
      EXPECT_LT(entered, leaving);
      EXPECT_LT(leaving, exception);
    } else {
      EXPECT_EQ(entered, std::string::npos) << trace;
      EXPECT_EQ(leaving, std::string::npos) << trace;
    }
  }
}

// The lines the trace's writer had not written when the crash came (its disk stalled) reach the file, in order,
// before the handler's own.
TEST(CrashWithAStalledTraceDisk, EveryLineTakenBeforeTheCrashIsInTheTrace) {
  TempDir dir;
  const std::string folder = dir.MakeDir("report");
  constexpr int kLines = 300;
  ASSERT_EQ(RunCrashingChild(folder, Fault::NullRead, nullptr, true, kLines), 255);
  const std::string trace = ReadFile(folder + ".seen/trace.log");
  size_t at = trace.find(" before the crash\r\n");
  ASSERT_NE(at, std::string::npos) << trace;
  for (int i = 0; i < kLines; ++i) {
    const size_t next = trace.find(" waiting line " + std::to_string(i) + "\r\n", at);
    ASSERT_NE(next, std::string::npos) << "line " << i << " lost";
    at = next;
  }
  const size_t entered = trace.find(" Entered CHalvorneFrameWnd::DestroyPreview\r\n", at);
  ASSERT_NE(entered, std::string::npos) << trace.substr(at);
  EXPECT_NE(trace.find(" Exception -- ?\r\n", entered), std::string::npos);
}

// A full disk before the crash (its lines lost, then the disk freed), or at the crash: the trace stays whole lines
// without a hole, and what the handler writes (the lines the writer still held, then its own) follows the last
// line the file took. The crash window's Trace tab, which reads the file as one text, shows it to the end: a hole
// stopped it there.
TEST(CrashAfterAFullTraceDisk, TheHandlersLinesFollowTheLastWholeLineWithoutAHole) {
  static const std::regex kLine(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d\.\d{1,3} \d+ [^\r\n]*)");
  constexpr int kLines = 50;
  for (const FullDiskMoment moment : {FullDiskMoment::OverBeforeTheCrash, FullDiskMoment::AtTheCrash}) {
    const bool over = moment == FullDiskMoment::OverBeforeTheCrash;
    SCOPED_TRACE(over ? "the disk freed before the crash" : "the disk full at the crash");
    TempDir dir;
    const std::string folder = dir.MakeDir("report");
    ASSERT_EQ(RunCrashingChild(folder, Fault::NullRead, nullptr, true, kLines, moment), 255);
    const std::string seen = folder + ".seen/trace.log";
    const std::string trace = ReadFile(seen);
    ASSERT_EQ(trace.find('\0'), std::string::npos) << "a hole in the trace";
    std::vector<std::string> texts;
    for (size_t at = 0; at < trace.size();) {
      const size_t end = trace.find("\r\n", at);
      ASSERT_NE(end, std::string::npos) << "a torn last line: " << trace.substr(at, 100);
      const std::string line = trace.substr(at, end - at);
      ASSERT_LT(line.size(), 2000u);
      ASSERT_TRUE(std::regex_match(line, kLine)) << line.substr(0, 100);
      texts.push_back(line.substr(line.find(' ', line.find(' ', line.find(' ') + 1) + 1) + 1));
      at = end + 2;
    }
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "before the crash");
    // What the full disk took of the refused lines: some, whole and in order, and before each line after a loss a
    // note of the lines lost (how the writer's rounds met the disk decides how many notes).
    static const std::regex kNote(R"(Trace: (\d+) lines lost, the disk did not take them)");
    size_t at = 1;
    long refusedKept = 0, refusedLost = 0;
    for (int next = 0; at < texts.size(); ++at) {
      std::smatch note;
      if (std::regex_match(texts[at], note, kNote)) {
        refusedLost += std::stol(note[1]);
        continue;
      }
      int i = 0;
      if (std::sscanf(texts[at].c_str(), "refused line %d", &i) != 1) break;
      EXPECT_GE(i, next);
      next = i + 1;
      refusedKept++;
    }
    if (!over) continue;  // what more the full disk took, it took in whole lines
    EXPECT_GT(refusedLost, 0);
    EXPECT_EQ(refusedKept + refusedLost, kRefusedLines);
    for (int i = 0; i < kLines; ++i, ++at) {
      ASSERT_LT(at, texts.size());
      ASSERT_EQ(texts[at], "waiting line " + std::to_string(i));
    }
    const std::vector<std::string> handlers = {"Entered CHalvorneFrameWnd::DestroyPreview",
                                               "Leaving CHalvorneFrameWnd::DestroyPreview", "Exception -- ?"};
    EXPECT_EQ(std::vector<std::string>(texts.begin() + static_cast<long>(at), texts.end()), handlers);
    char* shown = ReadWholeFile(seen.c_str());
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(std::strstr(shown, " Exception -- ?\r"), nullptr) << "the Trace tab's text stops before the end";
    free(shown);
  }
}

// Without a display no report window can show: the studio's helper ends at once, the crashed program goes on to
// its end, and the report files stay, saying why, as the only record of the crash.
TEST(CrashWithoutDisplay, TheHelperEndsAtOnceAndTheReportFilesStay) {
  const std::string studio = std::string(TESSALY_BIN_FOLDER) + "Tessaly";
  TempDir dir;
  const std::string folder = dir.MakeDir("report");
  testsupport::ChildProcess helper;
  ASSERT_TRUE(helper.Start({studio, kCrashReportArgument, folder}, {"DISPLAY="}));
  const int status = helper.Wait(30000);
  EXPECT_NE(status, -2) << "the helper waits for a display that never comes";
  EXPECT_NE(status, 0);

  ASSERT_EQ(RunCrashingChild(folder, Fault::NullRead, studio.c_str()), 255);
  for (int i = 0; i < kZippedReportFiles; ++i)
    EXPECT_EQ(access((folder + "/" + kReportFiles[i]).c_str(), F_OK), 0) << kReportFiles[i];
  const std::string log = ReadFile(folder + "/crash.log");
  EXPECT_NE(log.find("Exception code: C0000005 ACCESS_VIOLATION\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("the report files are kept"), std::string::npos) << log;
}

}  // namespace
