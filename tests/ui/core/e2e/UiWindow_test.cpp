// A window built from an inline skin, shown on the X display: a click injected by an outside tool reaches the
// control under the pointer, and a screenshot shows what the manager painted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plat/display.h"
#include "plat/testing.h"
#include "support/Programs.h"
#include "support/Pump.h"
#include "ui/core/UIDlgBuilder.h"
#include "ui/core/UIRender.h"
#include "ui/core/support/UiTestTree.h"

using namespace SkyvaneLib;
using testsupport::PumpUntil;
using testsupport::RunProgram;
using testsupport::Shot;
using testsupport::TakeScreenshot;
using uicore_test::Log;

namespace {

// The window's screen position and size. The screenshot covers the same area, so its pixel
// coordinates are window-relative.
const int kX = 40, kY = 50, kW = 200, kH = 120;

// Paints its text and reports a click on button up, as a button would.
class ProbeControl : public CControlUI {
 public:
  const char* GetClass() const override { return "ProbeUI"; }
  void PaintText(HDC hDC) override {
    // The text is centred in the control's own rectangle.
    RECT rc = m_rcItem;
    CRenderEngine::DrawTextA(hDC, m_pManager, rc, m_sText, 0xFF000000, -1, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  }
  void DoEvent(tagTEventUI& event) override {
    // Button down and up are logged with their numeric type and recorded. Button up also sends
    // "click"; every other event goes to the base class.
    if (event.Type == UIEVENT_BUTTONDOWN || event.Type == UIEVENT_BUTTONUP) {
      Log().push_back("probe:event" + std::to_string(event.Type));
      events.push_back(event);
      if (event.Type == UIEVENT_BUTTONUP) m_pManager->SendNotify(this, "click");
      return;
    }
    CControlUI::DoEvent(event);
  }
  std::vector<tagTEventUI> events;
};

class ProbeCallback : public IDialogBuilderCallback {
 public:
  CControlUI* CreateControl(const char* pstrClass) override {
    // The callback keeps the probe it created so the test can reach it after building.
    if (strcmp(pstrClass, "Probe") == 0) return probe = new ProbeControl;
    return nullptr;
  }
  ProbeControl* probe = nullptr;
};

class SkinWindow : public uicore_test::TestWindow {
 public:
  const char* GetWindowClassName() const override { return "TessalyUiCoreE2E"; }
};

bool LogClickDelegate(void* p) {
  // Logs the notification type to show the delegate's place in the order.
  Log().push_back(std::string("probe:delegate:") + static_cast<tagTNotifyUI*>(p)->sType.GetData());
  return true;
}

TEST(UiWindowE2E, SkinWindowPaintsAndTurnsAClickIntoEventsAndANotification) {
  // The test needs a real X display for the outside tool and the screenshot.
  if (!plat::UseX11IfReachable()) GTEST_SKIP() << "no X display";

  SkinWindow w;
  ASSERT_NE(w.Create(nullptr, "Skin", WS_POPUP | WS_VISIBLE, 0, kX, kY, kW, kH), nullptr);
  ProbeCallback cb;
  CDialogBuilder builder;
  CControlUI* root = builder.Create(
      "<Window size=\"200,120\"><Container bkcolor=\"#FF2040C0\">"
      "<Probe name=\"probe\" float=\"true\" pos=\"20,20,180,100\" bkcolor=\"#FFF0F0F0\" text=\"HELLO WORLD\" /></Container></Window>",
      nullptr, &cb, &w.pm);
  ASSERT_NE(root, nullptr);
  ASSERT_NE(cb.probe, nullptr);
  cb.probe->OnNotify += LogClickDelegate;
  ASSERT_TRUE(w.pm.AttachDialog(root));
  w.ShowWindow(true, true);

  Shot shot;
  // Polls until the container colour shows at (5,5), meaning the window is mapped and painted. The
  // failure message reads a pixel only when a shot exists.
  ASSERT_TRUE(PumpUntil([&] { return TakeScreenshot(kX, kY, kW, kH, shot) && shot.Pixel(5, 5) == 0x2040C0; }))
      << "background " << std::hex << (shot.rgb.empty() ? 0 : shot.Pixel(5, 5));
  // (25,25) lies inside the probe's 20..180 × 20..100 area, so it shows the probe's light
  // background.
  EXPECT_EQ(shot.Pixel(25, 25), 0xF0F0F0u);
  EXPECT_EQ(shot.Pixel(kW - 5, kH - 5), 0x2040C0u);
  int dark = 0;
  for (int y = 20; y < 100; y++)
    for (int x = 20; x < 180; x++)
      if ((shot.Pixel(x, y) & 0xFF) < 0x60 && ((shot.Pixel(x, y) >> 16) & 0xFF) < 0x60) dark++;
  EXPECT_GT(dark, 20) << "no text painted";

  // A click injected by an outside tool, over the probe.
  Log().clear();
  // Screen point (kX + 100, kY + 60) is window point (100,60), inside the probe's 20..180 ×
  // 20..100 area.
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", "--sync", std::to_string(kX + 100), std::to_string(kY + 60),
                        "click", "1"}),
            0);
  // The test waits for both button events, because delivery happens through the message pump.
  ASSERT_TRUE(PumpUntil([&] { return cb.probe->events.size() >= 2; }));
  EXPECT_EQ(cb.probe->events[0].Type, UIEVENT_BUTTONDOWN);
  EXPECT_EQ(cb.probe->events[1].Type, UIEVENT_BUTTONUP);
  // Mouse coordinates arrive window-relative: 100,60.
  EXPECT_EQ(cb.probe->events[0].ptMouse.x, 100);
  EXPECT_EQ(cb.probe->events[0].ptMouse.y, 60);
  std::vector<std::string> order;
  // The log is filtered to event and click lines, so other log traffic cannot break the expected
  // order.
  for (const auto& line : Log())
    if (line.find("click") != std::string::npos || line.find("event1") != std::string::npos) order.push_back(line);
  EXPECT_EQ(order, (std::vector<std::string>{"probe:event13", "probe:event14", "probe:delegate:click",
                                             "probe:notify:click"}));
}

}  // namespace
