/*
 * Checks the control map written when the TESSALY_CONTROL_MAP environment variable names a folder.
 * After a layout, the window's file in that folder holds one "name left top right bottom" line for
 * each visible named control, children before their container. Every later layout rewrites the
 * file.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "plat/testing.h"
#include "support/TempDir.h"
#include "ui/core/support/UiTestTree.h"

using namespace SkyvaneLib;
using uicore_test::RecordingControl;
using uicore_test::TestContainer;
using uicore_test::TestWindow;

namespace {

class ControlMapTest : public uicore_test::HeadlessTest {
 protected:
  // Unsetting the variable keeps later tests from writing maps of their own.
  void TearDown() override {
    unsetenv("TESSALY_CONTROL_MAP");
    uicore_test::HeadlessTest::TearDown();
  }
};

// Named visible controls only, where the last layout put them; rewritten when the layout changes.
TEST_F(ControlMapTest, EveryLayoutRewritesTheVisibleNamedControlsOfTheWindow) {
  testsupport::TempDir folder("map");
  setenv("TESSALY_CONTROL_MAP", folder.path().c_str(), 1);
  TestWindow w;
  ASSERT_NE(w.Open(200, 100), nullptr);
  auto* root = new TestContainer("root");
  auto* button = new RecordingControl("play");
  button->SetFixedXY(SIZE{10, 20});
  button->SetFixedWidth(30);
  button->SetFixedHeight(12);
  root->Add(button);
  root->Add(new RecordingControl(""));
  auto* hidden = new TestContainer("hidden_box");
  hidden->Add(new RecordingControl("inside_hidden"));
  hidden->SetVisible(false);
  root->Add(hidden);
  w.pm.AttachDialog(root);
  plat::testing::PumpPending();
  // play is at 10,20 with size 30x12, so its right and bottom are 40 and 32. The unnamed control
  // is left out, and so is the hidden box with everything inside it.
  EXPECT_EQ(folder.Read("UiTestWindow.map"), "play 10 20 40 32\nroot 0 0 200 100\n");

  // Showing the box forces a new layout, which adds the box and its child to the map.
  hidden->SetVisible(true);
  plat::testing::PumpPending();
  EXPECT_EQ(folder.Read("UiTestWindow.map"),
            "play 10 20 40 32\ninside_hidden 0 0 200 100\nhidden_box 0 0 200 100\nroot 0 0 200 100\n");
}

}  // namespace
