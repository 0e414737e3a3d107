// The real dialog program on the test display, answered with xdotool: a file chosen in a folder whose name
// CP1252 spells differently, and a dialog dismissed with Escape. Each finishes within 20 s.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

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

// Runs the open dialog on a worker thread, as the studio's actions do, and answers it with the keys given.
class ZenityRun {
 public:
  // Each entry of keys is one xdotool run after the dialog has the focus ("type" takes the rest of its run).
  ZenityRun(const std::string& folder, std::vector<std::vector<std::string>> keys) {
    ofn_.lStructSize = sizeof ofn_;
    ofn_.lpstrFile = file_;
    ofn_.nMaxFile = sizeof file_;
    ofn_.lpstrInitialDir = folder.c_str();
    ofn_.lpstrTitle = kTitle;
    ofn_.lpstrFilter = "Image Files (*.png)\0*.png\0\0";
    ofn_.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT;
    folder_ = folder;
    worker_ = std::thread([this] {
      chosen_ = GetOpenFileNameA(&ofn_);
      error_ = CommDlgExtendedError();
      done_ = true;
    });
    shown_ = WaitFor([] { return RunProgram({"xdotool", "search", "--name", kTitle}, Output::Quiet) == 0; }, 100);
    if (shown_) {
      RunProgram({"xdotool", "search", "--limit", "1", "--name", kTitle, "windowfocus", "--sync", "%1", "sleep", "0.3"},
                 Output::Quiet);
      for (std::vector<std::string>& run : keys) {
        run.insert(run.begin(), "xdotool");
        RunProgram(run, Output::Quiet);
      }
    }
    if (!WaitFor([this] { return done_.load(); }, 100))
      RunProgram({"xdotool", "search", "--name", kTitle, "windowkill"}, Output::Quiet);
    worker_.join();
  }
  bool shown_ = false;
  std::atomic<bool> done_{false};
  BOOL chosen_ = FALSE;
  DWORD error_ = 0;
  char file_[4096] = {0};
  OPENFILENAMEA ofn_{};
  std::string folder_;
  std::thread worker_;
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
  ZenityRun run(folder, {{"key", "ctrl+l", "sleep", "0.3", "type", "--delay", "10", picked}, {"key", "Return"}});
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

}  // namespace
