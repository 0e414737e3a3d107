// A skin window of standard controls on the X display, driven by real input from an outside tool: a button, an
// option group, a list of 50 rows and a slider report to the window in the order they were used, and the
// selected row shows its colour on screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plat/display.h"
#include "plat/testing.h"
#include "support/Programs.h"
#include "support/Pump.h"
#include "ui/controls/list/UIList.h"
#include "ui/controls/progress/UISlider.h"
#include "ui/core/UIDlgBuilder.h"
#include "ui/core/support/UiTestTree.h"

using namespace SkyvaneLib;
using testsupport::PumpUntil;
using testsupport::RunProgram;
using testsupport::Shot;
using testsupport::TakeScreenshot;

namespace {

// Screen position and size of the popup window. X and Y add the position, since the input tool
// takes screen coordinates while control rects are window-relative.
const int kX = 60, kY = 40, kW = 400, kH = 320;
// The skin's itemselectedbkcolor without its alpha byte, as compared with screenshot pixels.
const unsigned kSelected = 0x2060C0;

class ControlsWindow : public uicore_test::TestWindow {
 public:
  const char* GetWindowClassName() const override { return "TessalyControlsE2E"; }
};

std::string Skin() {
  std::string skin =
      "<Window size=\"400,320\"><VerticalLayout bkcolor=\"#FFFFFFFF\">"
      "<HorizontalLayout height=\"30\"><Button name=\"button\" text=\"Go\" width=\"80\" bkcolor=\"#FFDDDDDD\" />"
      "<Option name=\"optA\" group=\"g\" text=\"A\" width=\"60\" selected=\"true\" />"
      "<Option name=\"optB\" group=\"g\" text=\"B\" width=\"60\" /><Control /></HorizontalLayout>"
      "<List name=\"list\" header=\"hidden\" vscrollbar=\"true\" itembkcolor=\"#FFFFFFFF\" "
      "itemselectedbkcolor=\"#FF2060C0\" itemhotbkcolor=\"#FFFFFFFF\">";
  // Fifty rows give the list room to scroll, which the wheel and row-picking steps rely on.
  for (int i = 0; i < 50; i++) skin += "<ListLabelElement text=\"row " + std::to_string(i) + "\" />";
  skin += "</List><Slider name=\"slider\" height=\"20\" thumbsize=\"10,20\" bkcolor=\"#FF888888\" /></VerticalLayout>"
          "</Window>";
  return skin;
}

// Sends the outside tool's commands; the pointer ends where the last one left it.
bool Xdo(std::vector<std::string> args) {
  // The tool's name goes first, and any nonzero exit status counts as failure.
  args.insert(args.begin(), "xdotool");
  return RunProgram(args) == 0;
}

std::string X(int x) { return std::to_string(kX + x); }
std::string Y(int y) { return std::to_string(kY + y); }

TEST(UiControlsE2E, ButtonOptionListAndSliderReportRealInputInOrder) {
  if (!plat::UseX11IfReachable()) GTEST_SKIP() << "no X display";
  ControlsWindow w;
  ASSERT_NE(w.Create(nullptr, "Controls", WS_POPUP | WS_VISIBLE, 0, kX, kY, kW, kH), nullptr);
  CDialogBuilder builder;
  const std::string skin = Skin();
  CControlUI* root = builder.Create(skin.c_str(), nullptr, nullptr, &w.pm);
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(w.pm.AttachDialog(root));
  w.ShowWindow(true, true);
  auto* list = static_cast<CListUI*>(w.pm.FindControl("list")->GetInterface("List"));
  auto* slider = static_cast<CSliderUI*>(w.pm.FindControl("slider")->GetInterface("Slider"));
  // The last row getting a height shows the list has been laid out, so the positions read below
  // are real.
  ASSERT_TRUE(PumpUntil([&] { return list->GetItemAt(49)->GetHeight() > 0; }));
  // Notifications sent while the window opened are left out of every check from here on.
  const size_t seen = w.notifications.size();

  // Centre of the 80-wide button in the 30-high top row.
  ASSERT_TRUE(Xdo({"mousemove", "--sync", X(40), Y(15), "click", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return w.notifications.size() > seen; }));
  ASSERT_TRUE(Xdo({"mousemove", "--sync", X(110 + 30), Y(15), "click", "1"}));
  // Ends when the group's "selectchanged" is the latest notification, which comes after optB's
  // click.
  ASSERT_TRUE(PumpUntil([&] { return w.pm.FindControl("optB") && !w.notifications.empty() &&
                                     w.notifications.back().sType == "selectchanged"; }));

  // A wheel notch over the list scrolls it.
  const RECT rcBody = list->GetList()->GetPos();
  // X button 5 is one wheel step down, sent with the pointer halfway down the list's body.
  ASSERT_TRUE(Xdo({"mousemove", "--sync", X(100), Y((rcBody.top + rcBody.bottom) / 2), "click", "5"}));
  ASSERT_TRUE(PumpUntil([&] { return list->GetScrollPos().cy > 0; }));

  // The fourth row in view is clicked.
  int row = -1;
  // The first row whose top is inside the body is the top one in view, so adding 3 gives the
  // fourth.
  for (int i = 0; i < 50 && row < 0; i++)
    if (list->GetItemAt(i)->GetPos().top >= rcBody.top) row = i + 3;
  ASSERT_GE(row, 3);
  const RECT rcRow = list->GetItemAt(row)->GetPos();
  ASSERT_TRUE(Xdo({"mousemove", "--sync", X(250), Y((rcRow.top + rcRow.bottom) / 2), "click", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return list->GetCurSel() == row; }));

  // The slider's thumb is dragged to the middle.
  const RECT rcThumb = slider->GetThumbRect();
  const RECT rcSlider = slider->GetPos();
  const int yThumb = (rcThumb.top + rcThumb.bottom) / 2;
  // The button is held down until the slider sends "entervaluechanged", so the move that follows
  // is seen as a drag.
  ASSERT_TRUE(Xdo({"mousemove", "--sync", X(rcThumb.left + 5), Y(yThumb), "mousedown", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return !w.notifications.empty() && w.notifications.back().sType == "entervaluechanged"; }));
  ASSERT_TRUE(Xdo({"mousemove", "--sync", X((rcSlider.left + rcSlider.right) / 2), Y(yThumb)}));
  ASSERT_TRUE(Xdo({"mouseup", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return !w.notifications.empty() && w.notifications.back().sType == "valuechanged"; }));
  EXPECT_NEAR(slider->GetValue(), 50, 2);

  std::vector<std::string> order;
  // Only these four types are kept, so other notifications in between do not upset the order
  // check. Each entry is the sender's name and the type.
  for (size_t i = seen; i < w.notifications.size(); i++) {
    const tagTNotifyUI& msg = w.notifications[i];
    for (const char* type : {"click", "selectchanged", "itemselect", "valuechanged"})
      if (msg.sType == type) order.push_back(std::string(msg.pSender->GetName().GetData()) + ":" + type);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"button:click", "optB:click", "optB:selectchanged", "list:itemselect",
                                             "slider:valuechanged"}));

  // On screen, the selected row is painted in its colour where it lies.
  Shot shot;
  const int yRow = (rcRow.top + rcRow.bottom) / 2;
  // The shot covers exactly the window, so row coordinates index it directly. x 3 lies inside the
  // row at the list's left edge, and the check retries until a paint has landed.
  ASSERT_TRUE(PumpUntil([&] { return TakeScreenshot(kX, kY, kW, kH, shot) && shot.Pixel(3, yRow) == kSelected; }))
      << std::hex << (shot.rgb.empty() ? 0 : shot.Pixel(3, yRow));
  // Three pixels above and below the row lie outside it, so the colour must stop at the row's
  // edges.
  EXPECT_NE(shot.Pixel(3, rcRow.top - 3), kSelected);
  EXPECT_NE(shot.Pixel(3, rcRow.bottom + 3), kSelected);
}

}  // namespace
