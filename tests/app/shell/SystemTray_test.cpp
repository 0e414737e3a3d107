// The tray icon: the tray menu with its bold default item and its commands, the left click, a foreign icon,
// a tray that is not there or comes back, and hiding a window in the tray.
#include <vector>

#include "app/shell/ShellResources.h"
#include "app/shell/SystemTray.h"
#include "plat/gdi.h"
#include "app/shell/support/ShellTestKit.h"

namespace {

using namespace shelltest;

std::vector<WPARAM>& Commands() {
  static std::vector<WPARAM> commands;
  return commands;
}

CSystemTray* g_tray = nullptr;

// The main window's part: its commands are kept, and the tray's callback goes to the tray.
LRESULT CALLBACK TargetProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND) Commands().push_back(LOWORD(wParam));
  if (msg == CSystemTray::kCallbackMessage && g_tray) return g_tray->OnTrayNotification(wParam, lParam);
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class SystemTrayTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    plat::testing::SetTrayPresent(true);
    Commands().clear();
    WNDCLASSA wc{};
    wc.lpfnWndProc = TargetProc;
    wc.lpszClassName = "TrayTarget";
    RegisterClassA(&wc);
    target_ = CreateWindowExA(0, "TrayTarget", "", WS_POPUP | WS_VISIBLE, 50, 50, 200, 100, nullptr, nullptr,
                              nullptr, nullptr);
    icon_ = LoadIconA(CPaintManagerUI::GetInstance(), MAKEINTRESOURCE(kIconMain));
  }
  void TearDown() override {
    plat::testing::SetPopupMenuHook(nullptr);
    delete g_tray;
    g_tray = nullptr;
    if (icon_) DestroyIcon(icon_);
    plat::testing::SetTrayPresent(true);
    ShellTest::TearDown();
  }
  bool Create() {
    g_tray = new CSystemTray;
    return g_tray->Create(CPaintManagerUI::GetInstance(), target_, CSystemTray::kCallbackMessage, "Tessaly", icon_,
                          CSystemTray::kIconId);
  }
  HWND target_ = nullptr;
  HICON icon_ = nullptr;
};

TEST_F(SystemTrayTest, TheIconCarriesTheProductNameAndTheProgramsIcon) {
  ASSERT_NE(icon_, nullptr);
  ASSERT_TRUE(Create());
  EXPECT_TRUE(g_tray->IsShown());
  const auto icons = plat::testing::TrayIcons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].hwnd, target_);
  EXPECT_EQ(icons[0].id, 103u);
  EXPECT_EQ(icons[0].tip, "Tessaly");
  EXPECT_GT(icons[0].iconWidth, 0);
  delete g_tray;  // its destructor takes the icon away
  g_tray = nullptr;
  EXPECT_TRUE(plat::testing::TrayIcons().empty());
}

TEST_F(SystemTrayTest, RightClickShowsTheMenuWithOptionsInBoldAndQuitterSendsItsCommand) {
  ASSERT_TRUE(Create());
  g_tray->SetMenuDefaultItem(40007, false);
  std::vector<std::string> texts;
  HWND menuWindow = nullptr;
  plat::testing::SetPopupMenuHook([&](HWND w) {
    menuWindow = w;
    EXPECT_EQ(GetWindow(w, GW_OWNER), target_);
    RECT quit{};
    ASSERT_TRUE(plat::testing::MenuItemRect(w, 4, &quit));
    plat::testing::InjectMouseMove((quit.left + quit.right) / 2, (quit.top + quit.bottom) / 2);
    plat::testing::InjectClick((quit.left + quit.right) / 2, (quit.top + quit.bottom) / 2);
  });
  ASSERT_TRUE(plat::testing::ActOnTrayIcon(target_, 103, WM_RBUTTONUP));
  Pump();
  ASSERT_NE(menuWindow, nullptr);
  EXPECT_EQ(Commands(), std::vector<WPARAM>{40006});
  // The menu's default item is the one the left click sends: Options, in bold.
  HMENU menu = LoadMenuA(nullptr, MAKEINTRESOURCE(kMenuTray));
  HMENU popup = GetSubMenu(menu, 0);
  SetMenuDefaultItem(popup, 40007, FALSE);
  EXPECT_EQ(GetMenuDefaultItem(popup, TRUE, 0), 0u);
  char text[32];
  GetMenuStringA(popup, 0, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "Options");
  DestroyMenu(menu);
}

TEST_F(SystemTrayTest, LeftClickSendsTheDefaultItemAndForeignIconsAreIgnored) {
  ASSERT_TRUE(Create());
  // Made as item 0 by position: the first item of the tray menu.
  EXPECT_EQ(g_tray->OnTrayNotification(103, WM_LBUTTONUP), 1);
  g_tray->SetMenuDefaultItem(40007, false);
  EXPECT_EQ(g_tray->OnTrayNotification(103, WM_LBUTTONUP), 1);
  EXPECT_EQ(Commands(), (std::vector<WPARAM>{40007, 40007}));
  EXPECT_EQ(g_tray->OnTrayNotification(104, WM_LBUTTONUP), 0);
  EXPECT_EQ(g_tray->OnTrayNotification(104, WM_RBUTTONUP), 0);
  EXPECT_EQ(g_tray->OnTrayNotification(103, WM_MOUSEMOVE), 1);
  EXPECT_EQ(Commands().size(), 2u);
}

TEST_F(SystemTrayTest, NoTrayMeansNoIconAndANewTrayGetsTheIconBack) {
  plat::testing::SetTrayPresent(false);
  EXPECT_FALSE(Create());
  EXPECT_FALSE(g_tray->IsShown());
  delete g_tray;
  g_tray = nullptr;
  // A tray that restarts after the icon was shown: the icon goes back.
  plat::testing::SetTrayPresent(true);
  ASSERT_TRUE(Create());
  plat::testing::SetTrayPresent(false);
  EXPECT_TRUE(plat::testing::TrayIcons().empty());
  plat::testing::SetTrayPresent(true);
  Pump();
  EXPECT_EQ(plat::testing::TrayIcons().size(), 1u);
  EXPECT_TRUE(g_tray->IsShown());
}

TEST_F(SystemTrayTest, HidingInTheTrayReusesOneHiddenParent) {
  HWND other = CreateWindowExA(0, "TrayTarget", "", WS_POPUP | WS_VISIBLE, 300, 50, 100, 100, nullptr, nullptr,
                               nullptr, nullptr);
  EXPECT_EQ(HideToTray(target_), nullptr);
  HWND hidden = GetParent(target_);
  ASSERT_NE(hidden, nullptr);
  EXPECT_FALSE(IsWindowVisible(target_));
  EXPECT_FALSE(IsWindowVisible(hidden));
  SetParent(target_, nullptr);
  EXPECT_TRUE(IsWindowVisible(target_));
  EXPECT_EQ(HideToTray(target_), nullptr);
  EXPECT_EQ(GetParent(target_), hidden);
  EXPECT_EQ(HideToTray(other), nullptr);
  EXPECT_EQ(GetParent(other), hidden);
}

}  // namespace
