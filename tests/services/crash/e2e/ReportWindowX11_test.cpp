// The report window on the X display: its skin is shown (title band, tabs, buttons) and a real click on its send
// button, with no relay configured, reports "Internal Smtp Error" and leaves the report zip for the handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plat/display.h"
#include "plat/testing.h"
#include "plat/user.h"
#include "services/crash/CrashHandler.h"
#include "services/crash/CrashMail.h"
#include "services/crash/ExceptionFrameWnd.h"
#include "support/Programs.h"
#include "support/Pump.h"
#include "support/TempDir.h"
#include "ui/core/UIControl.h"

using namespace SkyvaneLib;
using testsupport::PumpUntil;
using testsupport::RunProgram;
using testsupport::Shot;
using testsupport::TakeScreenshot;

namespace {

const int kX = 40, kY = 30, kW = 800, kH = 572;
std::vector<std::string> g_boxes;

int RecordBox(HWND, const char* text, const char*, UINT) {
  g_boxes.push_back(text);
  return IDOK;
}

TEST(ReportWindowE2E, SkinIsShownAndTheSendButtonAnswersARealClick) {
  if (!plat::UseX11IfReachable()) GTEST_SKIP() << "no X display";
  testsupport::TempDir report;
  report.Write("trace.log", "trace of the run\r\n");
  report.Write("crash.log", "Exception code: C0000005 ACCESS_VIOLATION\r\n");
  SetReportFolder(report.path().c_str());
  SetDeploymentPath(report.File("no-deployment.ini").c_str());
  plat::testing::SetMessageBoxHook(RecordBox);
  CPaintManagerUI::SetResourcePath(TESSALY_SKIN_DIR);

  CExceptionFrameWnd frame;
  ASSERT_NE(frame.Create(nullptr, "Crash Rapport", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 0, kX, kY, kW, kH),
            nullptr);
  frame.ShowWindow(true, true);
  CControlUI* send = frame.PaintManager().FindControl("btnsend");
  ASSERT_NE(send, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return send->GetPos().right > 0; }));
  const RECT rc = send->GetPos();

  Shot shot;
  ASSERT_TRUE(PumpUntil([&] { return TakeScreenshot(kX, kY, kW, kH, shot) && shot.Pixel(kW / 2, 5) == 0x2F4558; }))
      << std::hex << (shot.rgb.empty() ? 0 : shot.Pixel(kW / 2, 5));
  EXPECT_EQ(shot.Pixel(rc.left + 4, (rc.top + rc.bottom) / 2), 0x2F7D32u);

  ASSERT_EQ(RunProgram({"xdotool", "mousemove", "--sync", std::to_string(kX + (rc.left + rc.right) / 2),
                        std::to_string(kY + (rc.top + rc.bottom) / 2), "click", "1"}),
            0);
  ASSERT_TRUE(PumpUntil([&] { return !g_boxes.empty(); }));
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Internal Smtp Error"});
  EXPECT_FALSE(report.Read("RapportCrash.zip").empty());
  EXPECT_TRUE(IsWindow(frame.GetHWND()));

  DestroyWindow(frame.GetHWND());
  plat::testing::PumpPending();
  plat::testing::SetMessageBoxHook(nullptr);
  SetDeploymentPath(nullptr);
  SetReportFolder("");
}

}  // namespace
