// An action that memory fails midway ends as an action ends: its busy animation is counted down, so it does not
// stay on screen for the rest of the run.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/main/support/MainWindowFixture.h"
#include "plat/commdlg.h"
#include "plat/testing.h"
#include "support/FailingAllocations.h"
#include "support/Images.h"
#include "support/TempDir.h"
#include "ui/core/UIControl.h"

using namespace SkyvaneLib;
using testsupport::g_allocationFailed;
using testsupport::t_allocationsBeforeFailure;

namespace {

using BusyAnimationTest = testsupport::MainWindowTest;

// "Ajouter ..." of the images: the dialog answers two pictures; an allocation of the action's worker fails, at
// each place in turn, after the dialog. Whatever place fails, the image animation ends hidden and its count at 0.
TEST_F(BusyAnimationTest, AnActionThatThrowsCountsItsAnimationDown) {
  testsupport::TempDir dir("busy");
  const std::vector<unsigned char> png = testsupport::PngBytes(testsupport::Rgba(64, 36, 0x2040C0FF));
  const std::string first = dir.Write("\xC3\xA9t\xC3\xA9.png", std::string(png.begin(), png.end()));
  const std::string second = dir.Write("ch\xC3\xA2teau.png", std::string(png.begin(), png.end()));
  long failAfter = 0;
  plat::SetDialogProgram([&](const std::vector<std::string>&) {
    // On the action's worker: its allocations from the dialog's answer on.
    t_allocationsBeforeFailure = failAfter;
    return plat::DialogAnswer{0, first + "\n" + second + "\n"};
  });
  plat::testing::RecordMessageBoxes(IDOK);
  Open();
  int thrown = 0;
  for (; failAfter < 200000; ++failAfter) {
    g_allocationFailed = false;
    frame_->ProcessThread(FIND_FILE, 0, 5);
    ASSERT_TRUE(testsupport::WorkersEnded(*frame_));
    plat::testing::PumpPending();
    EXPECT_EQ(HalvorneTestAccess::BusyImages(*frame_), 0) << "allocation " << failAfter;
    EXPECT_FALSE(Control("flash_process_image")->IsVisible()) << "allocation " << failAfter;
    if (!g_allocationFailed) break;
    ++thrown;
  }
  plat::testing::StopRecordingMessageBoxes();
  plat::SetDialogProgram(nullptr);
  EXPECT_GT(thrown, 10);
}

}  // namespace
