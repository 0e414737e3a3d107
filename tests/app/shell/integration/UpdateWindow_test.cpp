// The update window against the fake vendor service: the check's outcomes, the watchdog and a late answer,
// the download's size rule, and the installer that runs only with the vendor's signature.
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "app/shell/UpdateFrameWnd.h"
#include "app/shell/support/VendorFixture.h"
#include "plat/shell.h"

namespace {

using namespace shelltest;

// Replaces the window's sleep so the watchdog's waits return at once and it gives up without real
// delay.
void NoSleep(DWORD) {}

// Opens update windows over a plain owner window. window_ and hwnd_ always describe the most
// recently opened one, and tests close it with DestroyWindow before opening another.
class UpdateWindowTest : public VendorTest {
 protected:
  void SetUp() override {
    VendorTest::SetUp();
    // A visible 800 x 600 popup that serves as each update window's owner.
    owner_ = CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr, nullptr,
                             nullptr);
    // Every named component is served at its current version, so an Open with no other setup
    // reports that the program is up to date.
    vendor_->SetComponents(Components(), DownloadLink());
  }
  void TearDown() override {
    // A null function puts back the default sleep, so NoSleep does not carry into a later test.
    CUpdateFrameWnd::SetSleepFunction(nullptr);
    // The test may already have destroyed the window, and IsWindow keeps this from destroying it
    // twice.
    if (window_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
    plat::testing::RemovePrivateTempFolder();  // the downloaded installers
    VendorTest::TearDown();
  }
  void Open() {
    window_ = CUpdateFrameWnd::Open(owner_);
    ASSERT_NE(window_, nullptr);
    hwnd_ = window_->GetHWND();
    Pump();  // laid out by its first paint
  }
  // Pumps until the info label contains `info`. On a timeout the failure shows the label's text,
  // or <closed> when the window is gone, and the caller can stop with ASSERT.
  bool WaitFor(const char* info) {
    const bool seen = PumpUntil([&] { return IsWindow(hwnd_) && Text(pm(), "InfoLbl").find(info) != std::string::npos; });
    if (!seen) ADD_FAILURE() << "InfoLbl: " << (IsWindow(hwnd_) ? Text(pm(), "InfoLbl") : "<closed>");
    return seen;
  }
  CPaintManagerUI& pm() { return window_->PaintManager(); }
  // Drives one download to its end: set the installer, open, wait for the offer, click UpdateBtn,
  // then wait for `outcome`.
  void Download(size_t size, vendor::Installer kind, const char* outcome) {
    vendor_->SetInstaller(kind, size);
    Open();
    ASSERT_TRUE(WaitFor("Une mise à jour du logiciel est disponible."));
    Click(pm(), "UpdateBtn");
    ASSERT_TRUE(WaitFor(outcome));
  }
  HWND owner_ = nullptr;
  CUpdateFrameWnd* window_ = nullptr;
  HWND hwnd_ = nullptr;
};

TEST_F(UpdateWindowTest, EveryComponentCurrentSaysSoAndOneNewerOffersTheUpdate) {
  Open();
  ASSERT_TRUE(WaitFor("Vous disposez déjà de la dernière version logiciel."));
  EXPECT_FALSE(Visible(pm(), "AnnulerBtn"));
  EXPECT_TRUE(Visible(pm(), "QuitterBtn"));
  EXPECT_FALSE(Visible(pm(), "flash_update"));
  // The version check sends the update code, not the one used for logging in.
  EXPECT_EQ(vendor_->Requests().back().Query("code"), vendor_->Options().updateCode);
  Click(pm(), "QuitterBtn");
  Pump();
  EXPECT_FALSE(IsWindow(hwnd_));

  vendor_->SetComponents(Components(0), DownloadLink());
  Open();
  ASSERT_TRUE(WaitFor("Une mise à jour du logiciel est disponible."));
  EXPECT_TRUE(Visible(pm(), "UpdateBtn"));
  EXPECT_FALSE(Visible(pm(), "AnnulerBtn"));
}

// A server's error page is no answer of the service, even one that lists a newer component: no update is offered.
TEST_F(UpdateWindowTest, AnErrorStatusIsAProblemOfCommunicationWhateverItsBody) {
  vendor_->SetComponents(Components(0), DownloadLink());
  // Each status comes with a body listing a newer component, and none of them may offer the
  // update.
  for (int status : {500, 404, 302}) {
    SCOPED_TRACE(status);
    vendor_->SetQueryStatus(status);
    Open();
    ASSERT_TRUE(WaitFor("Problème de communication avec le serveur."));
    EXPECT_FALSE(Visible(pm(), "UpdateBtn"));
    EXPECT_TRUE(Visible(pm(), "QuitterBtn"));
    // Closes this window so that the next Open starts a fresh check.
    DestroyWindow(hwnd_);
  }
  vendor_->SetQueryStatus(200);
  Open();
  ASSERT_TRUE(WaitFor("Une mise à jour du logiciel est disponible."));
}

TEST_F(UpdateWindowTest, WithoutALinkTheDownloadEndsAtOnceInError) {
  // An empty download link, so clicking update must fail without any request reaching the service.
  vendor_->SetComponents(Components(0), "");
  Open();
  ASSERT_TRUE(WaitFor("Une mise à jour du logiciel est disponible."));
  const size_t before = vendor_->Requests().size();
  Click(pm(), "UpdateBtn");
  ASSERT_TRUE(WaitFor("Problème de communication avec le serveur."));
  EXPECT_EQ(vendor_->Requests().size(), before);
  // The window stays closable after the failed download.
  EXPECT_TRUE(Enabled(pm(), "closebtn"));
}

TEST_F(UpdateWindowTest, TheWatchdogGivesUpAndALateAnswerStillShows) {
  CUpdateFrameWnd::SetSleepFunction(&NoSleep);
  // With sleeps skipped and replies held, the watchdog expires first and shows the communication
  // problem.
  vendor_->HoldReplies(true);
  Open();
  ASSERT_TRUE(WaitFor("Problème de communication avec le serveur."));
  // Releasing the held reply lets the late answer replace the watchdog's message.
  vendor_->HoldReplies(false);
  ASSERT_TRUE(WaitFor("Vous disposez déjà de la dernière version logiciel."));
}

TEST_F(UpdateWindowTest, CancellingAndClosingStopTheCheck) {
  vendor_->HoldReplies(true);
  Open();
  // Cancelling while the request is still held shows the cancelled message at once.
  Click(pm(), "AnnulerBtn");
  ASSERT_TRUE(WaitFor("Vous avez annulé l'opération de mise à jour."));
  // The close button then ends the window even though the request is still waiting.
  Click(pm(), "closebtn");
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(hwnd_); }));
  vendor_->HoldReplies(false);
}

TEST_F(UpdateWindowTest, AnInstallerOfTenThousandBytesIsAnErrorOneByteMoreIsComplete) {
  vendor_->SetComponents(Components(0), DownloadLink());
  // 10000 bytes is refused and 10001 is accepted, so an installer must be strictly larger than
  // 10000 bytes.
  Download(10000, vendor::Installer::Signed, "Problème de communication avec le serveur.");
  DestroyWindow(hwnd_);
  Download(10001, vendor::Installer::Signed, "Téléchargement du logiciel terminé.");
  EXPECT_TRUE(Visible(pm(), "InstallBtn"));
  EXPECT_TRUE(Enabled(pm(), "closebtn"));
  const std::string path = window_->InstallerPath().GetData();
  // The installer is saved under the private temp folder.
  EXPECT_EQ(path.rfind(plat::PrivateTempFolder(), 0), 0u);
  // Its name is six numeric fields of 4, 2, 2, 2, 2 and 2 digits joined by underscores, ending in
  // .exe.
  EXPECT_TRUE(std::regex_search(path, std::regex("/\\d{4}_\\d{2}_\\d{2}_\\d{2}_\\d{2}_\\d{2}\\.exe$"))) << path;
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 10001);
  // Only the owner may read and write it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  DestroyWindow(hwnd_);
  // A missing installer also ends in the communication problem.
  Download(20000, vendor::Installer::Missing, "Problème de communication avec le serveur.");
}

TEST_F(UpdateWindowTest, OnlyTheVendorsSignedInstallerRunsAndThenTheProgramEnds) {
  vendor_->SetComponents(Components(0), DownloadLink());
  // A wrong signer and no signature both download fully. The refusal comes only at InstallBtn, and
  // nothing is executed.
  for (vendor::Installer refused : {vendor::Installer::WrongSigner, vendor::Installer::Unsigned}) {
    Download(20000, refused, "Téléchargement du logiciel terminé.");
    Click(pm(), "InstallBtn");
    EXPECT_NE(Text(pm(), "InfoLbl").find("Problème de communication avec le serveur."), std::string::npos);
    EXPECT_TRUE(Opened().empty());
    unlink(window_->InstallerPath().GetData());  // the next download may come within the same second
    DestroyWindow(hwnd_);
  }
  // The signed installer's payload is a script that exits with 0.
  vendor_->SetInstallerProgram("#!/bin/sh\nexit 0\n");
  Download(20000, vendor::Installer::Signed, "Téléchargement du logiciel terminé.");
  const std::string installer = window_->InstallerPath().GetData();
  Click(pm(), "InstallBtn");
  // Running the installer ends the program with quit code 0.
  EXPECT_EQ(Quit(), 0);
  // The executed file is the installer path with its last four characters, .exe, replaced by .run,
  // e.g. a.exe becomes a.run.
  const std::string program = installer.substr(0, installer.size() - 4) + ".run";
  EXPECT_EQ(Opened(), std::vector<std::string>{program});
  // That file starts with the served script.
  EXPECT_EQ(testsupport::ReadFile(program).rfind("#!/bin/sh\nexit 0\n", 0), 0u);
}

}  // namespace
