// The tray icon in a real tray (trayer, over XEmbed) on the test display: a right click made by xdotool opens the
// tray menu with its items, and a click on "Quitter" sends its command to the main window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/ShellResources.h"
#include "app/shell/SystemTray.h"
#include "plat/display.h"
#include "plat/testing.h"
#include "plat/user.h"
#include "support/Programs.h"
#include "support/Pump.h"
#include "support/X11Windows.h"
#include "ui/core/UIManager.h"

using namespace SkyvaneLib;
using testsupport::RunProgram;

namespace {

std::vector<WPARAM> g_commands;
CSystemTray* g_tray = nullptr;

// The main window's part: it keeps its commands and hands the icon's callback to the tray.
LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND) g_commands.push_back(LOWORD(wParam));
  if (msg == CSystemTray::kCallbackMessage && g_tray) return g_tray->OnTrayNotification(wParam, lParam);
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST(TrayE2E, ARightClickOnTheIconOpensTheMenuAndQuitterSendsItsCommand) {
  if (!plat::UseX11IfReachable()) GTEST_SKIP() << "no X display";
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  testsupport::ChildProcess tray;
  ASSERT_TRUE(tray.Start({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
                          "--transparent", "false", "--expand", "true"}));
  const Atom selection = XInternAtom(dpy, "_NET_SYSTEM_TRAY_S0", False);
  ASSERT_TRUE(testsupport::PumpUntil([&] { return XGetSelectionOwner(dpy, selection) != 0; }));

  CPaintManagerUI::SetResourcePath(TESSALY_SKIN_FOLDER);
  RegisterShellResources();
  WNDCLASSA wc{};
  wc.lpfnWndProc = MainProc;
  wc.lpszClassName = "TrayE2EMain";
  RegisterClassA(&wc);
  HWND main = CreateWindowExA(0, "TrayE2EMain", "Tessaly", WS_POPUP | WS_VISIBLE, 100, 200, 300, 200, nullptr,
                              nullptr, nullptr, nullptr);
  HICON icon = LoadIconA(CPaintManagerUI::GetInstance(), MAKEINTRESOURCE(kIconMain));
  ASSERT_NE(icon, nullptr);
  g_tray = new CSystemTray;
  ASSERT_TRUE(g_tray->Create(CPaintManagerUI::GetInstance(), main, CSystemTray::kCallbackMessage, "Tessaly", icon,
                             CSystemTray::kIconId));
  g_tray->SetMenuDefaultItem(40007, false);

  // Docked: our icon window is shown inside the tray.
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(testsupport::PumpUntil(
      [&] { return testsupport::FindViewable(dpy, DefaultRootWindow(dpy), "tessaly-tray", x, y, w, h) != 0 && w > 0; }, 1000));

  // The menu's loop runs while a thread of the test waits for it on the screen and then clicks "Quitter".
  bool shownWithItems = false, drawn = false;
  std::thread user;
  plat::testing::SetPopupMenuHook([&](HWND menu) {
    RECT options{}, quit{};
    shownWithItems = IsWindowVisible(menu) && plat::testing::MenuItemRect(menu, 0, &options) &&
                     plat::testing::MenuItemRect(menu, 4, &quit) && options.top < quit.top;
    user = std::thread([quit, &drawn] {
      testsupport::Shot shot;
      for (int i = 0; i < 300 && !drawn; ++i) {
        const unsigned corner = testsupport::TakeScreenshot(quit.left, quit.top, quit.right - quit.left,
                                                            quit.bottom - quit.top, shot)
                                    ? shot.Pixel(shot.w - 3, 2)
                                    : 0;
        drawn = corner == 0xF9F9F9 || corner == 0x0078D7;  // the menu's face, or its hot item
        if (!drawn) usleep(10000);
      }
      RunProgram({"xdotool", "mousemove", std::to_string((quit.left + quit.right) / 2),
                  std::to_string((quit.top + quit.bottom) / 2), "click", "1"});
    });
  });
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", std::to_string(x + w / 2), std::to_string(y + h / 2), "click", "3"}),
            0);
  EXPECT_TRUE(testsupport::PumpUntil([&] { return !g_commands.empty(); }));
  if (user.joinable()) user.join();
  EXPECT_TRUE(shownWithItems);
  EXPECT_TRUE(drawn);
  EXPECT_EQ(g_commands, std::vector<WPARAM>{40006});

  plat::testing::SetPopupMenuHook(nullptr);
  delete g_tray;
  g_tray = nullptr;
  DestroyIcon(icon);
  DestroyWindow(main);
  plat::testing::PumpPending();
  XCloseDisplay(dpy);
}

}  // namespace
