// What the shell windows' tests share: headless windows built from the shipped skins, the component table read,
// shell executions and message boxes recorded, and the user record and settings of a clean run.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/shell/Deployment.h"
#include "app/shell/ShellResources.h"
#include "app/shell/UserRecord.h"
#include "foundation/CheckVersionUI.h"
#include "foundation/XMLFile.h"
#include "plat/shell.h"
#include "plat/testing.h"
#include "support/Fonts.h"
#include "support/Headless.h"
#include "plat/kernel.h"
#include "ui/core/UIControl.h"
#include "ui/core/UIManager.h"

namespace shelltest {

using namespace SkyvaneLib;

class ShellTest : public testsupport::HeadlessTest {
 protected:
  static void SetUpTestSuite() {
    testsupport::PinTestFonts();
    CheckVersionUI::GetVersion();
  }
  static void TearDownTestSuite() { CheckVersionUI::FreeVersion(); }

  void SetUp() override {
    HeadlessTest::SetUp();
    CPaintManagerUI::SetResourcePath(TESSALY_SKIN_FOLDER);
    RegisterShellResources();
    plat::testing::RecordShellExecute(true);
    plat::testing::RecordMessageBoxes(IDOK);
    QuitCode() = -1;
    UserRecord().m_bLogged = false;
    UserRecord().m_sServer = "127.0.0.1";
    UserRecord().m_pXmlLogin->Unload();
    ApplyDeployment(DeploymentSettings{});
  }
  void TearDown() override {
    plat::testing::ResetThreadState();
    plat::testing::RecordShellExecute(false);
    plat::testing::StopRecordingMessageBoxes();
    ApplyDeployment(DeploymentSettings{});
    HeadlessTest::TearDown();
  }

  // Dispatches every ready message as the program's loop does (the windows' pre-message filters first); a quit
  // message is consumed and its code kept for Quit(). Returns the number of messages handled.
  static int Pump() {
    MSG msg;
    int n = 0;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        QuitCode() = static_cast<int>(msg.wParam);
        break;
      }
      ++n;
      if (!CPaintManagerUI::TranslateMessage(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
      }
    }
    return n;
  }
  // The code of the last quit message pumped since the test began; -1 when none came.
  static int& QuitCode() {
    static int code = -1;
    return code;
  }
  static int Quit() {
    Pump();
    return QuitCode();
  }
  // Pumps until `done` holds, in bounded rounds of 10 ms (workers and peers answer on their own time).
  template <typename F>
  static bool PumpUntil(F done, int rounds = 3000) {
    for (int i = 0; i < rounds; ++i) {
      Pump();
      if (done()) return true;
      usleep(10000);
    }
    return false;
  }
  static std::vector<std::string> Opened() {
    std::vector<std::string> out;
    for (const auto& [verb, file] : plat::testing::RecordedShellExecutes()) out.push_back(file);
    return out;
  }
  // The centre of a named control in screen coordinates.
  static POINT ScreenCentre(CPaintManagerUI& pm, const char* name) {
    CControlUI* c = pm.FindControl(name);
    EXPECT_NE(c, nullptr) << name;
    if (!c) return POINT{};
    RECT r = c->GetPos();
    POINT pt{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ::ClientToScreen(pm.GetPaintWindow(), &pt);
    return pt;
  }
  static void Click(CPaintManagerUI& pm, const char* name) {
    const POINT pt = ScreenCentre(pm, name);
    plat::testing::InjectMouseMove(pt.x, pt.y);
    plat::testing::InjectClick(pt.x, pt.y);
    Pump();
    plat::testing::AdvanceClock(1000);  // never a double click
  }
  static void Key(UINT vk) {
    plat::testing::InjectKey(vk, true);
    plat::testing::InjectKey(vk, false);
    Pump();
  }
  static std::string Text(CPaintManagerUI& pm, const char* name) {
    CControlUI* c = pm.FindControl(name);
    return c ? std::string(c->GetText().GetData()) : std::string("<missing " + std::string(name) + ">");
  }
  static bool Visible(CPaintManagerUI& pm, const char* name) {
    CControlUI* c = pm.FindControl(name);
    return c && c->IsVisible();
  }
  static bool Enabled(CPaintManagerUI& pm, const char* name) {
    CControlUI* c = pm.FindControl(name);
    return c && c->IsEnabled();
  }
  // Every class window of the thread named `cls`.
  static HWND Find(const char* cls) { return ::FindWindowA(cls, nullptr); }
};

}  // namespace shelltest
