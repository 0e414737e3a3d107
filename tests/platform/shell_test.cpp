// The shell: tray icons on the headless tray, web pages and programs started without a shell, the temporary
// folders, and the downloaded installer's signature check.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "plat/shell.h"
#include "plat/testing.h"
#include "plat/user.h"
#include "support/Programs.h"
#include "support/Pump.h"
#include "support/TempDir.h"
#include "user_fixture.h"
#include "vendor/VendorCertificates.h"

namespace {

// Reads the whole file as bytes. A file that cannot be opened yields an empty string, so the
// comparisons below fail on content rather than throwing.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Every tray test starts with the tray present, balloons recorded instead of shown, and one
// top-level window owning the icons. TearDown puts the tray back because a test may end with it
// removed, and later tests could not add icons without it.
class TrayTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    plat::testing::SetTrayPresent(true);
    plat::testing::RecordBalloons(true);
    owner_ = Top(10, 10, 100, 100);
  }
  void TearDown() override {
    plat::testing::RecordBalloons(false);
    plat::testing::SetTrayPresent(true);
    UserTest::TearDown();
  }
  // Builds the V2-sized structure that every tray call here starts from: owner window, icon id,
  // callback message and tip. snprintf cuts a long tip to szTip and always ends it with a null.
  NOTIFYICONDATAA Data(UINT id, const char* tip) {
    NOTIFYICONDATAA d{};
    d.cbSize = NOTIFYICONDATAA_V2_SIZE;
    d.hWnd = owner_;
    d.uID = id;
    d.uFlags = NIF_MESSAGE | NIF_TIP;
    d.uCallbackMessage = WM_APP + 5000;
    std::snprintf(d.szTip, sizeof d.szTip, "%s", tip);
    return d;
  }
  HWND owner_ = nullptr;
};

TEST_F(TrayTest, IconsAreAddedChangedAndRemovedAndTheirMouseReachesTheWindow) {
  // The V2 size ends right after dwInfoFlags, so every field these tests fill, including uVersion
  // and the balloon texts, lies inside the cbSize passed to the tray.
  static_assert(offsetof(NOTIFYICONDATAA, dwInfoFlags) + sizeof(DWORD) == NOTIFYICONDATAA_V2_SIZE);
  NOTIFYICONDATAA d = Data(103, "Tessaly");
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &d));
  EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &d));  // once per window and id
  ASSERT_EQ(plat::testing::TrayIcons().size(), 1u);
  EXPECT_EQ(plat::testing::TrayIcons()[0].tip, "Tessaly");
  std::snprintf(d.szTip, sizeof d.szTip, "Autre");
  EXPECT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &d));
  EXPECT_EQ(plat::testing::TrayIcons()[0].tip, "Autre");
  d.uVersion = NOTIFYICON_VERSION;
  EXPECT_TRUE(Shell_NotifyIconA(NIM_SETVERSION, &d));

  // Only the icon added for owner_ with id 103 answers. The callback arrives through the message
  // queue, so it is seen only after Pump, with the icon id in wParam and the mouse message in
  // lParam. The failed call for id 104 adds nothing to the count of one.
  EXPECT_TRUE(plat::testing::ActOnTrayIcon(owner_, 103, WM_RBUTTONUP));
  EXPECT_FALSE(plat::testing::ActOnTrayIcon(owner_, 104, WM_RBUTTONUP));
  Pump();
  const auto seen = Of(WM_APP + 5000, owner_);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].wParam, 103u);
  EXPECT_EQ(seen[0].lParam, WM_RBUTTONUP);

  EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &d));
  // The second delete fails because the window-and-id pair is already gone from the tray list.
  EXPECT_FALSE(Shell_NotifyIconA(NIM_DELETE, &d));
  EXPECT_TRUE(plat::testing::TrayIcons().empty());
}

// With no tray an add fails and records nothing. When a tray appears, the registered
// TaskbarCreated message reaches owner_ once after Pump, and the same add then succeeds.
TEST_F(TrayTest, NoTrayNoIconAndANewTrayIsAnnouncedToEveryWindow) {
  plat::testing::SetTrayPresent(false);
  NOTIFYICONDATAA d = Data(103, "Tessaly");
  EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &d));
  EXPECT_TRUE(plat::testing::TrayIcons().empty());
  plat::testing::SetTrayPresent(true);
  Pump();
  EXPECT_EQ(Of(RegisterWindowMessageA("TaskbarCreated"), owner_).size(), 1u);
  EXPECT_TRUE(Shell_NotifyIconA(NIM_ADD, &d));
  // The tray going away takes the icons with it.
  plat::testing::SetTrayPresent(false);
  EXPECT_TRUE(plat::testing::TrayIcons().empty());
  EXPECT_FALSE(Shell_NotifyIconA(NIM_DELETE, &d));
}

// A NIF_INFO modify on an existing icon records its title and text as one pair. The accented text
// comes back byte for byte.
TEST_F(TrayTest, BalloonsGoToTheNotificationService) {
  NOTIFYICONDATAA d = Data(7, "Tessaly");
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &d));
  d.uFlags = NIF_INFO;
  std::snprintf(d.szInfoTitle, sizeof d.szInfoTitle, "Tessaly");
  std::snprintf(d.szInfo, sizeof d.szInfo, "Diffusion arrêtée");
  EXPECT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &d));
  const auto balloons = plat::testing::RecordedBalloons();
  ASSERT_EQ(balloons.size(), 1u);
  EXPECT_EQ(balloons[0].first, "Tessaly");
  EXPECT_EQ(balloons[0].second, "Diffusion arrêtée");
}

class ShellExecuteTest : public ::testing::Test {
 protected:
  // Recording is switched off here too, so a failed assertion in the middle of a test cannot leave
  // it on for later tests.
  void TearDown() override { plat::testing::RecordShellExecute(false); }
  // ShellExecuteA returns an HINSTANCE that is used as a status: above 32 means success, and 32 or
  // below is an error code such as SE_ERR_NOASSOC.
  static intptr_t Open(const char* target) {
    return reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "open", target, nullptr, nullptr, SW_SHOWNORMAL));
  }
};

TEST_F(ShellExecuteTest, OnlyWebPagesAndPrivateProgramsAreOpened) {
  plat::testing::RecordShellExecute(true);
  EXPECT_GT(Open("http://127.0.0.1:8080/pro/faq.php"), 32);
  EXPECT_EQ(plat::testing::RecordedShellExecutes().size(), 1u);
  // A verb other than open gives SE_ERR_NOASSOC, even for a web page.
  EXPECT_EQ(reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "print", "http://x/", nullptr, nullptr, 1)),
            SE_ERR_NOASSOC);
  // Recording is off before the refusals, so each result comes from the real checks. Other
  // schemes, a URL with a space, an option-like argument, a relative path and a program outside
  // the private folder all return 32 or below.
  plat::testing::RecordShellExecute(false);
  for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "mailto:a@b", "ftp://127.0.0.1/x",
                              "http://127.0.0.1/a b", "-h", "relative/program", "/etc/passwd"})
    EXPECT_LE(Open(refused), 32) << refused;
}

// The script on PATH writes its arguments to a .tmp file and then renames it, so the args file
// appears only when complete and the wait never reads half of it. The URL holds &, ;, | and a
// command substitution. Passed as one argument with no shell, it comes back as exactly one line,
// and no pwned file is made.
TEST_F(ShellExecuteTest, TheBrowserGetsTheUrlAsOneArgument) {
  testsupport::TempDir dir;
  // A stand-in for xdg-open on PATH that writes its arguments, one per line.
  const std::string fake = dir.path() + "/xdg-open";
  const std::string out = dir.path() + "/args";
  {
    std::ofstream f(fake);
    f << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << out << ".tmp\"\nmv \"" << out
      << ".tmp\" \"" << out << "\"\n";
  }
  // The script must be executable for the PATH lookup to pick it.
  chmod(fake.c_str(), 0700);
  const std::string url = "https://127.0.0.1/pro/?a=1&b=$(id>pwned);c|d";
  {
    // The directory is first on PATH only inside this block, around the Open call.
    const testsupport::FirstOnPath stand_in(dir.path());
    EXPECT_GT(Open(url.c_str()), 32);
  }
  // The browser runs as its own process, so the test pumps until its output file exists.
  EXPECT_TRUE(testsupport::PumpUntil([&] { return access(out.c_str(), F_OK) == 0; }));
  EXPECT_EQ(ReadAll(out), url + "\n");
  EXPECT_NE(access((dir.path() + "/pwned").c_str(), F_OK), 0);
}

// The temp path ends in a slash. The private folder is the same string on every call and has mode
// 0700.
TEST_F(ShellExecuteTest, APrivateProgramRunsAndOneOthersMayChangeDoesNot) {
  char tmp[MAX_PATH];
  ASSERT_GT(GetTempPathA(sizeof tmp, tmp), 0u);
  EXPECT_EQ(tmp[std::strlen(tmp) - 1], '/');
  const std::string folder = plat::PrivateTempFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(plat::PrivateTempFolder(), folder);  // one per run
  struct stat st{};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  const std::string program = folder + "shell_test_program";
  const std::string mark = folder + "shell_test_ran";
  // A mark left over from an earlier run would satisfy the wait before the program had run.
  unlink(mark.c_str());
  {
    std::ofstream f(program);
    f << "#!/bin/sh\ntouch \"" << mark << "\"\n";
  }
  chmod(program.c_str(), 0722);  // others may write it: refused
  // Group and others may write the file, so it is refused with SE_ERR_ACCESSDENIED. Mode 0700 then
  // lets it run, and its touch of the mark shows that it did.
  EXPECT_EQ(Open(program.c_str()), SE_ERR_ACCESSDENIED);
  chmod(program.c_str(), 0700);
  EXPECT_GT(Open(program.c_str()), 32);
  EXPECT_TRUE(testsupport::PumpUntil([&] { return access(mark.c_str(), F_OK) == 0; }));
  // Removes the folder, so the next run creates a fresh one.
  plat::testing::RemovePrivateTempFolder();
}

// There are two code-signing identities, but only the signer's certificate is written to cert_, so
// anything signed by stranger_ must fail. Check writes the package with mode 0600 and deletes any
// earlier output first, because verification refuses to write over an existing file. It then
// verifies into package.run.
class InstallerSignatureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    signer_ = vendor::MakeIdentity("Vendor", nullptr, vendor::Role::CodeSigning, nullptr);
    stranger_ = vendor::MakeIdentity("Stranger", nullptr, vendor::Role::CodeSigning, nullptr);
    cert_ = dir_.path() + "/vendor.pem";
    vendor::WriteFileMode(cert_, vendor::CertificatePem(signer_), 0644);
  }
  bool Check(const std::string& package, std::string* why = nullptr) {
    const std::string in = dir_.path() + "/package.exe", out = dir_.path() + "/package.run";
    unlink(out.c_str());
    vendor::WriteFileMode(in, package, 0600);
    return plat::VerifySignedInstaller(in.c_str(), cert_.c_str(), out.c_str(), why);
  }
  testsupport::TempDir dir_;
  vendor::Identity signer_, stranger_;
  std::string cert_;
  const std::string program_ = "#!/bin/sh\necho install\n";
};

// A good package produces exactly the program bytes with mode 0700. Each refused case must return
// false, fill why, and leave no output file behind.
TEST_F(InstallerSignatureTest, OnlyTheVendorsSignedProgramIsWrittenOutForItsOwnerToRun) {
  ASSERT_TRUE(Check(vendor::SignedPackage(signer_, program_)));
  const std::string out = dir_.path() + "/package.run";
  EXPECT_EQ(ReadAll(out), program_);
  struct stat st{};
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  std::string tampered = vendor::SignedPackage(signer_, program_);
  // Changes one byte at the first occurrence of "install" after signing, so the signed content no
  // longer matches.
  tampered[tampered.find("install")] = 'X';
  const struct {
    const char* what;
    std::string package;
  } refused[] = {
      {"another signer", vendor::SignedPackage(stranger_, program_)},
      {"unsigned", program_ + std::string(20000, '\n')},
      {"changed after signing", tampered},
      {"empty", ""},
  };
  for (const auto& r : refused) {
    std::string why;
    EXPECT_FALSE(Check(r.package, &why)) << r.what;
    EXPECT_FALSE(why.empty()) << r.what;
    EXPECT_NE(access(out.c_str(), F_OK), 0) << r.what;
  }
}

// An existing output file makes verification fail and keeps its content. An empty certificate path
// and a missing certificate file fail as well.
TEST_F(InstallerSignatureTest, NeverWritesOverAFileOrWithoutACertificate) {
  const std::string in = dir_.path() + "/package.exe", out = dir_.path() + "/package.run";
  vendor::WriteFileMode(in, vendor::SignedPackage(signer_, program_), 0600);
  vendor::WriteFileMode(out, "already here", 0600);
  EXPECT_FALSE(plat::VerifySignedInstaller(in.c_str(), cert_.c_str(), out.c_str(), nullptr));
  EXPECT_EQ(ReadAll(out), "already here");
  unlink(out.c_str());
  EXPECT_FALSE(plat::VerifySignedInstaller(in.c_str(), "", out.c_str(), nullptr));
  EXPECT_FALSE(plat::VerifySignedInstaller(in.c_str(), (dir_.path() + "/none.pem").c_str(), out.c_str(), nullptr));
}

}  // namespace
