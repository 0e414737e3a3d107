// The crash reporter in process: the report folder's helpers, the filter chain's installation, the crash log
// and its companion files written twice, the report zip, the mail settings and the report window (headless).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "plat/commdlg.h"
#include "plat/debughelp.h"
#include "plat/testing.h"
#include "services/crash/CrashHandler.h"
#include "services/crash/CrashLog.h"
#include "services/crash/CrashMail.h"
#include "services/crash/ExceptionFrameWnd.h"
#include "services/crash/support/MiniDumpReader.h"
#include "support/Headless.h"
#include "support/TempDir.h"
#include "ui/controls/containers/UIContainer.h"
#include "ui/controls/containers/UITabLayout.h"

using namespace SkyvaneLib;
using testsupport::TempDir;

namespace {

std::vector<std::string> g_boxes;
std::vector<HWND> g_boxOwners;

int RecordBox(HWND owner, const char* text, const char* caption, UINT) {
  g_boxes.push_back(std::string(caption) + ": " + text);
  g_boxOwners.push_back(owner);
  return IDOK;
}

std::string Text(char* owned) {
  std::string s = owned ? owned : "<null>";
  free(owned);
  return s;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class CrashFolderTest : public testsupport::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    SetReportFolder(dir.path().c_str());
    plat::SetDebugOutputFd(-1);
    plat::testing::SetMessageBoxHook(RecordBox);
    g_boxes.clear();
    g_boxOwners.clear();
  }
  void TearDown() override {
    plat::testing::SetMessageBoxHook(nullptr);
    plat::SetDialogProgram(nullptr);
    SetDeploymentPath(nullptr);
    SetReportFolder("");
    plat::SetDebugOutputFd(STDERR_FILENO);
    HeadlessTest::TearDown();
  }
  TempDir dir;
};

TEST_F(CrashFolderTest, WholeFileReadsDropTheLastByte) {
  struct Case {
    const char* name;
    const char* bytes;  // null: no file
    const char* expected;
  };
  const Case cases[] = {{"five", "abcd\n", "abcd"}, {"one", "x", ""}, {"empty", "", "<null>"}, {"missing", nullptr, "<null>"}};
  for (const Case& c : cases) {
    if (c.bytes) dir.Write(c.name, c.bytes);
    EXPECT_EQ(Text(ReadReportFile(c.name)), c.expected) << c.name;
  }
  EXPECT_EQ(Text(ReadWholeFile(nullptr)), "<null>");
  EXPECT_EQ(Text(GetReportPath("crash.log")), dir.path() + "/crash.log");
}

LONG WINAPI Before(PEXCEPTION_POINTERS) { return EXCEPTION_CONTINUE_SEARCH; }
LONG WINAPI Probe(PEXCEPTION_POINTERS) { return EXCEPTION_CONTINUE_SEARCH; }

TEST_F(CrashFolderTest, FiltersAreChainedLogFirstAndRestoredInReverse) {
  SetUnhandledExceptionFilter(Before);
  InstallCrashFilters();
  EXPECT_EQ(SetUnhandledExceptionFilter(Probe), CrashLogFilter);
  SetUnhandledExceptionFilter(CrashLogFilter);
  RestoreCrashFilters();
  EXPECT_EQ(SetUnhandledExceptionFilter(nullptr), Before);
}

__attribute__((noinline)) void CaptureHere(CONTEXT& context) { RtlCaptureContext(&context); }

// One entry of the crash log for a read of address 0 at the given address.
void WriteEntry(uint64_t faultAddress) {
  CONTEXT context;
  CaptureHere(context);
  EXCEPTION_RECORD record{};
  record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
  record.ExceptionAddress = reinterpret_cast<PVOID>(faultAddress);
  record.NumberParameters = 2;
  EXCEPTION_POINTERS pointers{&record, &context};
  ReportFile file(open(ReportFilePath(1), O_WRONLY | O_CREAT | O_APPEND, 0644));
  WriteCrashLog(file, &pointers);
}

TEST_F(CrashFolderTest, CrashLogIsAppendedWhileTheCompanionFilesAreRewritten) {
  plat::TakeSystemSnapshot();
  WriteEntry(reinterpret_cast<uint64_t>(&CaptureHere));
  WriteEntry(0x10);
  const std::string log = dir.Read("crash.log");
  EXPECT_EQ(Count(log, "Unhandled exception: "), 2);
  EXPECT_EQ(Count(log, "Exception code: C0000005 ACCESS_VIOLATION\r\n"), 2);
  EXPECT_EQ(Count(log, "Read from location 0000000000000000 caused an access violation.\r\n"), 2);
  // Outside every module: section 00, offset 00000000 and no path.
  EXPECT_EQ(Count(log, "Fault address:  0000000000000010 00:00000000 \r\n"), 1);
  EXPECT_NE(log.find("CaptureHere"), std::string::npos);
  EXPECT_NE(log.find("Call stack:\r\nAddress\tFrame\r\n"), std::string::npos);
  EXPECT_EQ(log.rfind("\n-------------------\r\n"), log.size() - 22);

  const std::string modules = dir.Read("module.mdl");
  EXPECT_EQ(Count(modules, "Module 1\r\n"), 1);
  std::regex base("Image Base: 0x([0-9a-f]{16})  Image Size: 0x[0-9a-f]{8}\r\n");
  uint64_t last = 0;
  int count = 0;
  for (auto it = std::sregex_iterator(modules.begin(), modules.end(), base); it != std::sregex_iterator(); ++it) {
    const uint64_t value = std::stoull((*it)[1].str(), nullptr, 16);
    EXPECT_GT(value, last);
    last = value;
    ++count;
  }
  EXPECT_GT(count, 3);
  EXPECT_NE(modules.find("   Company:    Skyvane\r\n"), std::string::npos);  // our libraries' version note

  EXPECT_NE(dir.Read("process.proc").find("Process=" + std::to_string(getpid()) + " Parent="), std::string::npos);
  crashtest::MiniDump dump;
  std::string error;
  ASSERT_TRUE(crashtest::ReadMiniDump(dir.Read("dump.dmp"), dump, error)) << error;
  EXPECT_EQ(dump.exceptionCode, EXCEPTION_ACCESS_VIOLATION);
  EXPECT_EQ(dump.exceptionAddress, 0x10u);
  EXPECT_EQ(dump.modules.size(), static_cast<size_t>(count));
}

// What lies at a report file's name before it is written: an older file others could read, a link to another
// file of the user's, or a link to nothing.
enum class AtTheName { OpenFile, LinkToFile, DanglingLink };

struct UsersFile {
  std::string path;
  std::string bytes;
};

// Puts `what` at `at`; a link names a file of the user's in `elsewhere`, which must stay as it was.
UsersFile PutBefore(AtTheName what, const std::string& at, const TempDir& elsewhere, const std::string& name) {
  UsersFile theirs{elsewhere.File(name + " \xC3\xA0 garder"), "the user's own " + name};
  if (what == AtTheName::OpenFile) {
    testsupport::WriteFile(at, "an earlier " + name + "\r\n");
    chmod(at.c_str(), 0644);
    return UsersFile{};
  }
  if (what == AtTheName::LinkToFile) {
    elsewhere.Write(theirs.path.substr(elsewhere.path().size() + 1), theirs.bytes, 0644);
  } else {
    theirs.bytes.clear();
  }
  EXPECT_EQ(symlink(theirs.path.c_str(), at.c_str()), 0) << at;
  return theirs;
}

// The linked file is as it was (or still missing), and the name now holds a file of the user's alone.
void ExpectNotWrittenThrough(const UsersFile& theirs, const std::string& at, const std::string& where) {
  if (!theirs.path.empty()) {
    struct stat target{};
    if (theirs.bytes.empty()) {
      EXPECT_NE(lstat(theirs.path.c_str(), &target), 0) << where << ": the link's target was made";
    } else {
      EXPECT_TRUE(testsupport::ReadFile(theirs.path) == theirs.bytes) << where << ": the linked file was written";
      ASSERT_EQ(stat(theirs.path.c_str(), &target), 0) << where;
      EXPECT_EQ(target.st_mode & 0777, 0644u) << where;
    }
  }
  struct stat st{};
  ASSERT_EQ(lstat(at.c_str(), &st), 0) << where;
  EXPECT_TRUE(S_ISREG(st.st_mode)) << where;
  EXPECT_EQ(st.st_mode & 0777, 0600u) << where;
}

// The files in a folder.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (const dirent* e = readdir(d))
      if (e->d_name[0] != '.' || (e->d_name[1] && (e->d_name[1] != '.' || e->d_name[2]))) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The report holds the user's trace, memory and processes: its files are the user's alone, also those an earlier
// run left readable by others, and a link at a report file's name is replaced, never written through.
TEST_F(CrashFolderTest, TheReportFilesAreTheUsersAloneAndNeverWrittenThroughALink) {
  plat::TakeSystemSnapshot();
  const char* names[] = {"crash.log", "module.mdl", "process.proc", "dump.dmp"};
  for (AtTheName before : {AtTheName::OpenFile, AtTheName::LinkToFile, AtTheName::DanglingLink}) {
    const std::string where = "before: " + std::to_string(static_cast<int>(before));
    TempDir report("crash-report"), elsewhere("crash-elsewhere");
    SetReportFolder(report.path().c_str());
    std::vector<UsersFile> theirs;
    for (const char* name : names) theirs.push_back(PutBefore(before, report.File(name), elsewhere, name));
    CONTEXT context;
    CaptureHere(context);
    EXCEPTION_RECORD record{};
    record.ExceptionCode = EXCEPTION_INT_DIVIDE_BY_ZERO;
    EXCEPTION_POINTERS pointers{&record, &context};
    // As the crash log's filter opens it (the filter itself goes on to end the process).
    ReportFile file(OpenReportFile(report.File("crash.log").c_str(), O_APPEND));
    WriteCrashLog(file, &pointers);
    file.Close();
    for (size_t i = 0; i < std::size(names); ++i)
      ExpectNotWrittenThrough(theirs[i], report.File(names[i]), where + " " + names[i]);
    const std::string log = report.Read("crash.log");
    EXPECT_EQ(log.rfind("an earlier crash.log\r\n", 0) == 0, before == AtTheName::OpenFile) << where << ": appended";
    EXPECT_NE(log.find("Exception code: C0000094 INT_DIVIDE_BY_ZERO"), std::string::npos) << where;
    EXPECT_NE(report.Read("module.mdl").find("Module 1\r\n"), std::string::npos) << where;
    EXPECT_EQ(FolderNames(report.path()),
              (std::vector<std::string>{"crash.log", "dump.dmp", "module.mdl", "process.proc"}))
        << where << ": nothing else is left";
  }
  SetReportFolder(dir.path().c_str());
}

TEST(CrashLogNames, ExceptionNamesAndSignalDescriptions) {
  EXPECT_STREQ(GetExceptionName(0xC0000094), "INT_DIVIDE_BY_ZERO");
  EXPECT_STREQ(GetExceptionName(0xC00000FD), "STACK_OVERFLOW");
  EXPECT_STREQ(GetExceptionName(0x80000003), "BREAKPOINT");
  EXPECT_STREQ(GetExceptionName(0xE0000006), "Aborted");
  EXPECT_STREQ(GetExceptionName(0x12345678), "");
}

std::vector<std::pair<std::string, std::string>> ZipEntries(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> entries;
  unzFile zip = unzOpen64(path.c_str());
  if (!zip) return entries;
  for (int r = unzGoToFirstFile(zip); r == UNZ_OK; r = unzGoToNextFile(zip)) {
    char name[256];
    unz_file_info64 info;
    unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
    std::string bytes(info.uncompressed_size, '\0');
    unzOpenCurrentFile(zip);
    unzReadCurrentFile(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
    unzCloseCurrentFile(zip);
    entries.emplace_back(name, bytes);
  }
  unzClose(zip);
  return entries;
}

TEST_F(CrashFolderTest, TheZipHoldsTheFiveFilesInOrderUnderTheirNames) {
  const char* order[] = {"trace.log", "crash.log", "module.mdl", "process.proc", "dump.dmp"};
  for (const char* name : order) dir.Write(name, std::string("content of ") + name);
  const std::string zip = dir.File("RapportCrash.zip");
  ASSERT_TRUE(ZipReport(zip.c_str()));
  const auto entries = ZipEntries(zip);
  ASSERT_EQ(entries.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(entries[i].first, order[i]);
    EXPECT_EQ(entries[i].second, std::string("content of ") + order[i]);
  }
  EXPECT_FALSE(ZipReport("/nonexistent-folder/RapportCrash.zip"));
}

TEST_F(CrashFolderTest, MailSettingsRefuseAPasswordOthersMayRead) {
  const std::string ini =
      "[CrashMail]\nRelay=127.0.0.1\nPort=2465\nSecurity=STARTTLS\nLogin=me\nPassword=pw\nSender=s@x.test\n"
      "Recipient=r@x.test\n";
  CrashMailSettings settings;
  EXPECT_FALSE(LoadCrashMailSettings(dir.Write("open.ini", ini, 0644).c_str(), settings));
  EXPECT_TRUE(settings.password.empty());
  ASSERT_TRUE(LoadCrashMailSettings(dir.Write("private.ini", ini, 0600).c_str(), settings));
  EXPECT_EQ(settings.port, 2465);
  EXPECT_EQ(settings.security, SECURITY_STARTTLS);
  EXPECT_EQ(settings.password, "pw");
  EXPECT_TRUE(LoadCrashMailSettings(dir.Write("nopass.ini", "[CrashMail]\nRelay=r\nSender=s\nRecipient=t\n", 0644).c_str(),
                                    settings));
  EXPECT_EQ(settings.port, 465);
  EXPECT_EQ(settings.security, SECURITY_SSL);
  EXPECT_FALSE(LoadCrashMailSettings(dir.Write("norelay.ini", "[CrashMail]\nSender=s\nRecipient=t\n").c_str(), settings));
  // A port is a whole number from 1 to 65535, not whatever a 32-bit wrap of it gives.
  for (const char* port : {"4294969761", "2465x", "0"})
    EXPECT_FALSE(LoadCrashMailSettings(
        dir.Write("port.ini", std::string("[CrashMail]\nRelay=r\nSender=s\nRecipient=t\nPort=") + port + "\n").c_str(),
        settings))
        << port;
  EXPECT_FALSE(LoadCrashMailSettings(dir.File("none.ini").c_str(), settings));
}

// Where the report goes and which relay is trusted are decided by the file and the authorities it names: neither
// may be one that others can change, as at start-up.
TEST_F(CrashFolderTest, MailSettingsRefuseFilesOthersMayChange) {
  const std::string mail = "[CrashMail]\nRelay=127.0.0.1\nSender=s@x.test\nRecipient=r@x.test\nCAFile=";
  const struct {
    mode_t ini, ca;
    bool loaded;
  } cases[] = {{0600, 0644, true}, {0666, 0644, false}, {0620, 0644, false}, {0600, 0666, false}, {0600, 0664, false}};
  for (const auto& c : cases) {
    const std::string ca = dir.Write("relay.pem", "authority", static_cast<int>(c.ca));
    CrashMailSettings settings;
    EXPECT_EQ(LoadCrashMailSettings(dir.Write("mail.ini", mail + ca + "\n", static_cast<int>(c.ini)).c_str(), settings),
              c.loaded)
        << std::oct << c.ini << " " << c.ca;
  }
}

// The report window on the headless display, its controls clicked with injected input.
class ReportWindowTest : public CrashFolderTest {
 protected:
  void SetUp() override {
    CrashFolderTest::SetUp();
    CPaintManagerUI::SetResourcePath(TESSALY_SKIN_DIR);
    dir.Write("trace.log", "first trace line\r\n");
    ASSERT_NE(frame.Create(nullptr, "Crash Rapport", WS_POPUP | WS_VISIBLE, 0, 0, 0, 800, 572), nullptr);
    plat::testing::PumpPending();
  }
  void TearDown() override {
    if (IsWindow(frame.GetHWND())) DestroyWindow(frame.GetHWND());
    plat::testing::PumpPending();
    CrashFolderTest::TearDown();
  }
  void Click(const char* name) {
    CControlUI* control = frame.PaintManager().FindControl(name);
    ASSERT_NE(control, nullptr) << name;
    const RECT rc = control->GetPos();
    plat::testing::InjectClick((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    plat::testing::PumpPending(&quit);
  }
  std::string TextOf(const char* name) { return frame.PaintManager().FindControl(name)->GetText().GetData(); }
  int CurrentTab() {
    return static_cast<CTabLayoutUI*>(frame.PaintManager().FindControl("switch1")->GetInterface("TabLayout"))->GetCurSel();
  }

  CExceptionFrameWnd frame;
  int quit = -1;
};

TEST_F(ReportWindowTest, TabsShowTheReportFilesOrSayThereIsNone) {
  EXPECT_EQ(TextOf("text_trace"), "first trace line\r");
  dir.Write("crash.log", "the crash\r\n");
  Click("crash");
  EXPECT_EQ(CurrentTab(), 1);
  EXPECT_EQ(TextOf("text_crash"), "the crash\r");
  Click("modules");
  EXPECT_EQ(CurrentTab(), 2);
  EXPECT_EQ(TextOf("text_modules"), kNoInformation);
  Click("processus");
  EXPECT_EQ(CurrentTab(), 3);
  EXPECT_TRUE(g_boxes.empty());
}

// Every box the window shows is its own: the window takes no click while one waits.
TEST_F(ReportWindowTest, SendWithoutARelayAndSaveIntoAMissingFolderSayWhatFailed) {
  SetDeploymentPath(dir.File("no-deployment.ini").c_str());
  Click("btnsend");
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Tessaly: Internal Smtp Error"});
  EXPECT_GT(dir.Read("RapportCrash.zip").size(), 0u);  // the zip stays for the handler to delete
  for (const char* button : {"btnsend", "btnsave"})
    EXPECT_TRUE(frame.PaintManager().FindControl(button)->IsEnabled()) << button << " is back once the send ended";

  g_boxes.clear();
  std::vector<std::vector<std::string>> asked;
  plat::DialogAnswer answer{1, ""};
  plat::SetDialogProgram([&](const std::vector<std::string>& argv) {
    asked.push_back(argv);
    return answer;
  });
  Click("btnsave");
  EXPECT_TRUE(g_boxes.empty());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0][1], "--file-selection");
  EXPECT_NE(std::find(asked[0].begin(), asked[0].end(), "--directory"), asked[0].end());
  EXPECT_NE(std::find(asked[0].begin(), asked[0].end(), "--title=S\xC3\xA9lectioner un r\xC3\xA9pertoire ..."),
            asked[0].end());
  answer = {0, "/nonexistent-folder\n"};
  Click("btnsave");
  EXPECT_EQ(g_boxes, (std::vector<std::string>{"Tessaly: Internal Zip Error", "Tessaly: Internal Save Error"}));
  EXPECT_EQ(g_boxOwners, std::vector<HWND>(3, frame.GetHWND()));
  EXPECT_TRUE(IsWindow(frame.GetHWND()));
  EXPECT_EQ(quit, -1);
}

// The zip holds what the report files hold: it is the user's alone, sent or saved, made under a name of its own
// and put in place, so that an older zip others could read, or a link to another file of the user's, at its name
// is replaced, never written through.
TEST_F(ReportWindowTest, TheZipIsTheUsersAloneAndNeverWrittenThroughALink) {
  for (const char* name : {"crash.log", "module.mdl", "process.proc", "dump.dmp"}) dir.Write(name, name, 0600);
  SetDeploymentPath(dir.File("no-deployment.ini").c_str());
  for (AtTheName before : {AtTheName::OpenFile, AtTheName::LinkToFile, AtTheName::DanglingLink}) {
    const std::string where = "before: " + std::to_string(static_cast<int>(before));
    TempDir saved("crash-saved"), elsewhere("crash-elsewhere");
    const std::string folder = saved.MakeDir("Rapports \xC3\xA9t\xC3\xA9");
    unlink(dir.File("RapportCrash.zip").c_str());
    const UsersFile sentOver = PutBefore(before, dir.File("RapportCrash.zip"), elsewhere, "sent");
    const UsersFile savedOver = PutBefore(before, folder + "/RapportCrash.zip", elsewhere, "saved");
    plat::SetDialogProgram([&](const std::vector<std::string>&) { return plat::DialogAnswer{0, folder + "\n"}; });
    g_boxes.clear();
    Click("btnsend");
    Click("btnsave");
    EXPECT_EQ(g_boxes, std::vector<std::string>{"Tessaly: Internal Smtp Error"}) << where;
    for (const auto& [theirs, zip] : {std::pair{sentOver, dir.File("RapportCrash.zip")},
                                      std::pair{savedOver, folder + "/RapportCrash.zip"}}) {
      ExpectNotWrittenThrough(theirs, zip, where + " " + zip);
      EXPECT_EQ(ZipEntries(zip).size(), 5u) << where << " " << zip;
    }
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"RapportCrash.zip"}) << where << ": nothing else is left";
  }
}

TEST_F(ReportWindowTest, TheCloseButtonEndsTheLoop) {
  Click("closebtn");
  plat::testing::PumpPending(&quit);
  EXPECT_EQ(quit, 0);
  EXPECT_FALSE(IsWindow(frame.GetHWND()));
}

// A report opens on its end, where the crash is: one a minute after start (some 200 lines) shown whole, one
// taller than its text control may grow (about 10,000 pixels) cut from its start by whole lines, the fewest that
// must go. Shown so when the window opens and on a tab.
TEST_F(CrashFolderTest, AReportOpensOnItsLastLines) {
  CPaintManagerUI::SetResourcePath(TESSALY_SKIN_DIR);
  const struct {
    int traceLines, crashLines;
    bool cut;
  } cases[] = {{202, 258, false}, {3307, 2000, true}};
  for (const auto& c : cases) {
    std::string trace, crash;
    for (int i = 1; i <= c.traceLines; ++i)
      trace += "12:00:00 [" + std::to_string(i) + "] Entered CHalvorneFrameWnd::OnTimer\r\n";
    for (int i = 1; i <= c.crashLines; ++i) crash += "Module " + std::to_string(i) + "\r\n";
    trace += "the last trace line\r\n";
    crash += "the last crash line\r\n";
    dir.Write("trace.log", trace);
    dir.Write("crash.log", crash);
    CExceptionFrameWnd frame;
    ASSERT_NE(frame.Create(nullptr, "Crash Rapport", WS_POPUP | WS_VISIBLE, 0, 0, 0, 800, 572), nullptr);
    plat::testing::PumpPending();
    CControlUI* tab = frame.PaintManager().FindControl("crash");
    ASSERT_NE(tab, nullptr);
    const RECT at = tab->GetPos();
    plat::testing::InjectClick((at.left + at.right) / 2, (at.top + at.bottom) / 2);
    plat::testing::PumpPending();
    for (const auto& [name, whole] : {std::pair{"text_trace", trace}, std::pair{"text_crash", crash}}) {
      const std::string where = std::string(name) + (c.cut ? " (cut)" : " (whole)");
      CControlUI* text = frame.PaintManager().FindControl(name);
      ASSERT_NE(text, nullptr) << where;
      const std::string shown = text->GetText().GetData();
      // The file's end in whole lines (the reader drops the file's last byte).
      const std::string read = whole.substr(0, whole.size() - 1);
      ASSERT_LE(shown.size(), read.size()) << where;
      const size_t from = read.size() - shown.size();
      EXPECT_EQ(read.substr(from), shown) << where;
      EXPECT_TRUE(from == 0 || read[from - 1] == '\n') << where;
      if (c.cut) {
        EXPECT_GT(from, 0u) << where;
        EXPECT_GT(std::count(shown.begin(), shown.end(), '\n'), 500) << where;  // as much as fits, not a few lines
      } else {
        EXPECT_EQ(from, 0u) << where;
      }
      // All of it is drawn: the control's height holds the whole text.
      const RECT pos = text->GetPos();
      EXPECT_LE(text->EstimateSize(SIZE{pos.right - pos.left, 0}).cy, pos.bottom - pos.top) << where;
      // It opens on its end: the part shown is the last.
      auto* box = static_cast<CContainerUI*>(text->GetParent()->GetInterface("Container"));
      ASSERT_NE(box, nullptr) << where;
      EXPECT_GT(box->GetScrollRange().cy, 0) << where;
      EXPECT_EQ(box->GetScrollPos().cy, box->GetScrollRange().cy) << where;
    }
  }
}

// The object owns its window and its controls: one left open goes with it (LeakSanitizer sees the controls).
TEST_F(CrashFolderTest, TheReportWindowGoesWithItsObject) {
  CPaintManagerUI::SetResourcePath(TESSALY_SKIN_DIR);
  HWND hwnd = nullptr;
  {
    CExceptionFrameWnd frame;
    hwnd = frame.Create(nullptr, "Crash Rapport", WS_POPUP | WS_VISIBLE, 0, 0, 0, 800, 572);
    ASSERT_NE(hwnd, nullptr);
    plat::testing::PumpPending();
  }
  EXPECT_FALSE(IsWindow(hwnd));
  int quit = -1;
  plat::testing::PumpPending(&quit);
  EXPECT_EQ(quit, 0);
}

}  // namespace
