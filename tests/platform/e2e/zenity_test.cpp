// The real dialog program on the test display, answered with xdotool: a file chosen in a folder whose name
// CP1252 spells differently, a dialog dismissed with Escape, and page margins typed into the set-up's form.
// Each finishes within 20 s.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "plat/commdlg.h"
#include "support/Programs.h"
#include "support/TempDir.h"

namespace {

using testsupport::Output;
using testsupport::RunProgram;

const char kTitle[] = "Tessaly zenity test";

bool WaitFor(const std::function<bool()>& done, int tenthsOfSecond) {
  for (int i = 0; i < tenthsOfSecond; i++) {
    if (done()) return true;
    usleep(100000);
  }
  return done();
}

// Runs a dialog on a worker thread, as the studio's actions do, and answers it with the keys given: each entry of
// keys is one xdotool run after the dialog has the focus ("type" takes the rest of its run). A busy display can
// map the dialog before it takes keys, and the keys are lost: answers that may be given twice (`repeatable`) are
// given again while the dialog stays. False when the dialog never showed.
bool AnswerDialog(const char* title, const std::function<void()>& dialog, std::vector<std::vector<std::string>> keys,
                  bool repeatable = false) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    dialog();
    done = true;
  });
  const bool shown = WaitFor(
      [title] { return RunProgram({"xdotool", "search", "--onlyvisible", "--name", title}, Output::Quiet) == 0; }, 100);
  for (std::vector<std::string>& run : keys) run.insert(run.begin(), "xdotool");
  for (int attempt = 0; shown && attempt < (repeatable ? 3 : 1) && !done; ++attempt) {
    RunProgram({"xdotool", "search", "--limit", "1", "--name", title, "windowfocus", "--sync", "%1", "sleep", "0.3"},
               Output::Quiet);
    for (const std::vector<std::string>& run : keys) RunProgram(run, Output::Quiet);
    if (repeatable) WaitFor([&done] { return done.load(); }, 30);
  }
  if (!WaitFor([&done] { return done.load(); }, 100))
    RunProgram({"xdotool", "search", "--name", title, "windowkill"}, Output::Quiet);
  worker.join();
  return shown;
}

// The open dialog, answered.
class ZenityRun {
 public:
  ZenityRun(const std::string& folder, std::vector<std::vector<std::string>> keys) {
    ofn_.lStructSize = sizeof ofn_;
    ofn_.lpstrFile = file_;
    ofn_.nMaxFile = sizeof file_;
    ofn_.lpstrInitialDir = folder.c_str();
    ofn_.lpstrTitle = kTitle;
    ofn_.lpstrFilter = "Image Files (*.png)\0*.png\0\0";
    ofn_.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT;
    shown_ = AnswerDialog(
        kTitle,
        [this] {
          chosen_ = GetOpenFileNameA(&ofn_);
          error_ = CommDlgExtendedError();
        },
        std::move(keys), /*repeatable=*/true);
  }
  bool shown_ = false;
  BOOL chosen_ = FALSE;
  DWORD error_ = 0;
  char file_[4096] = {0};
  OPENFILENAMEA ofn_{};
};

class Zenity : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    if (RunProgram({"sh", "-c", "command -v zenity"}, Output::Quiet) != 0) GTEST_SKIP() << "zenity is not installed";
  }
};

TEST_F(Zenity, AFileChosenWithTheKeyboardComesBackInCp1252) {
  testsupport::TempDir dir("zenity");
  const std::string picked = dir.Write("Vid\xC3\xA9os/pick.png", "png");
  const std::string folder = dir.path() + "/Vid\xE9os";  // CP1252, as the system spells it
  ZenityRun run(folder,
                {{"key", "ctrl+l", "sleep", "0.3", "key", "ctrl+a", "type", "--delay", "10", picked}, {"key", "Return"}});
  ASSERT_TRUE(run.shown_);
  ASSERT_TRUE(run.chosen_) << run.error_;
  EXPECT_STREQ(run.file_, (folder + "/pick.png").c_str());
  EXPECT_EQ(run.ofn_.nFileOffset, folder.size() + 1);
}

TEST_F(Zenity, EscapeIsACancel) {
  testsupport::TempDir dir("zenity");
  ZenityRun run(dir.path(), {{"key", "Escape"}});
  ASSERT_TRUE(run.shown_);
  EXPECT_FALSE(run.chosen_);
  EXPECT_EQ(run.error_, 0u);
}

TEST_F(Zenity, MarginsTypedInThePageSetUpComeBackInHundredthsOfAMillimetre) {
  PAGESETUPDLGA psd{};
  psd.lStructSize = sizeof psd;
  psd.Flags = PSD_MARGINS | PSD_INHUNDREDTHSOFMILLIMETERS;
  psd.rtMargin = RECT{250, 500, 250, 500};
  BOOL chosen = FALSE;
  ASSERT_TRUE(AnswerDialog(
      "Mise en page", [&] { chosen = PageSetupDlgA(&psd); },
      {{"type", "--delay", "10", "12"}, {"key", "Tab", "Tab", "sleep", "0.2"}, {"type", "--delay", "10", "0,5"},
       {"key", "Tab", "Tab", "Tab", "Return"}}));  // Return in an entry does not answer; past Cancel to OK
  ASSERT_TRUE(chosen) << CommDlgExtendedError();
  EXPECT_EQ(psd.rtMargin.left, 1200);
  EXPECT_EQ(psd.rtMargin.top, 500);
  EXPECT_EQ(psd.rtMargin.right, 50);
  EXPECT_EQ(psd.rtMargin.bottom, 500);
}

}  // namespace
