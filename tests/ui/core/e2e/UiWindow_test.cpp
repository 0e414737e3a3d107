// A window built from an inline skin, shown on the X display: a click injected by an outside tool reaches the
// control under the pointer, and a screenshot shows what the manager painted.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plat/display.h"
#include "plat/testing.h"
#include "ui/core/UIDlgBuilder.h"
#include "ui/core/UIRender.h"
#include "ui/core/support/UiTestTree.h"

extern char** environ;

using namespace SkyvaneLib;
using uicore_test::Log;

namespace {

const int kX = 40, kY = 50, kW = 200, kH = 120;

// Paints its text and reports a click on button up, as a button would.
class ProbeControl : public CControlUI {
 public:
  const char* GetClass() const override { return "ProbeUI"; }
  void PaintText(HDC hDC) override {
    RECT rc = m_rcItem;
    CRenderEngine::DrawTextA(hDC, m_pManager, rc, m_sText, 0xFF000000, -1, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  }
  void DoEvent(tagTEventUI& event) override {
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
  Log().push_back(std::string("probe:delegate:") + static_cast<tagTNotifyUI*>(p)->sType.GetData());
  return true;
}

int RunProgram(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

template <typename F>
bool PumpUntil(F done) {
  for (int i = 0; i < 300; ++i) {
    plat::testing::PumpPending();
    if (done()) return true;
    usleep(10000);
  }
  return false;
}

// A binary PPM screenshot: width, height and RGB bytes.
struct Shot {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  unsigned Pixel(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * w + x) * 3;
    return (rgb[i] << 16) | (rgb[i + 1] << 8) | rgb[i + 2];
  }
};

bool ReadPpm(const std::string& path, Shot& shot) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  in >> magic;
  if (magic != "P6") return false;
  int values[3];
  for (int& v : values) {
    in >> std::ws;
    while (in.peek() == '#') {
      std::string comment;
      std::getline(in, comment);
      in >> std::ws;
    }
    in >> v;
  }
  in.get();
  shot.w = values[0];
  shot.h = values[1];
  shot.rgb.resize(static_cast<size_t>(shot.w) * shot.h * 3);
  in.read(reinterpret_cast<char*>(shot.rgb.data()), static_cast<std::streamsize>(shot.rgb.size()));
  return in.good() && values[2] == 255;
}

TEST(UiWindowE2E, SkinWindowPaintsAndTurnsAClickIntoEventsAndANotification) {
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

  const std::string shotPath = "/tmp/uicore_e2e_" + std::to_string(getpid()) + ".ppm";
  Shot shot;
  auto takeShot = [&] {
    const std::string geometry = std::to_string(kW) + "x" + std::to_string(kH) + "+" + std::to_string(kX) + "+" +
                                 std::to_string(kY);
    return RunProgram({"import", "-silent", "-window", "root", "-crop", geometry, "+repage", "-depth", "8", "ppm:" + shotPath}) ==
               0 &&
           ReadPpm(shotPath, shot);
  };
  ASSERT_TRUE(PumpUntil([&] { return takeShot() && shot.Pixel(5, 5) == 0x2040C0; }))
      << "background " << std::hex << (shot.rgb.empty() ? 0 : shot.Pixel(5, 5));
  EXPECT_EQ(shot.Pixel(25, 25), 0xF0F0F0u);
  EXPECT_EQ(shot.Pixel(kW - 5, kH - 5), 0x2040C0u);
  int dark = 0;
  for (int y = 20; y < 100; y++)
    for (int x = 20; x < 180; x++)
      if ((shot.Pixel(x, y) & 0xFF) < 0x60 && ((shot.Pixel(x, y) >> 16) & 0xFF) < 0x60) dark++;
  EXPECT_GT(dark, 20) << "no text painted";
  std::remove(shotPath.c_str());

  // A click injected by an outside tool, over the probe.
  Log().clear();
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", "--sync", std::to_string(kX + 100), std::to_string(kY + 60),
                        "click", "1"}),
            0);
  ASSERT_TRUE(PumpUntil([&] { return cb.probe->events.size() >= 2; }));
  EXPECT_EQ(cb.probe->events[0].Type, UIEVENT_BUTTONDOWN);
  EXPECT_EQ(cb.probe->events[1].Type, UIEVENT_BUTTONUP);
  EXPECT_EQ(cb.probe->events[0].ptMouse.x, 100);
  EXPECT_EQ(cb.probe->events[0].ptMouse.y, 60);
  std::vector<std::string> order;
  for (const auto& line : Log())
    if (line.find("click") != std::string::npos || line.find("event1") != std::string::npos) order.push_back(line);
  EXPECT_EQ(order, (std::vector<std::string>{"probe:event13", "probe:event14", "probe:delegate:click",
                                             "probe:notify:click"}));
}

}  // namespace
