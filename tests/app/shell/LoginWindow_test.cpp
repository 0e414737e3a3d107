// The login window without the service: what it shows, its keys, its buttons, the vendor's pages and its menu.
#include <string>

#include "app/shell/LoginFrameWnd.h"
#include "app/shell/VendorService.h"
#include "app/shell/support/LoginWindow.h"
#include "app/shell/support/ShellTestKit.h"
#include "ui/controls/combo/UICombo.h"
#include "ui/controls/list/UIListLabelElement.h"

namespace {

using namespace shelltest;

// Before each test the fixture opens the login window and pumps once so that layout and focus
// settle. The window is destroyed before the base fixture's teardown runs.
class LoginWindowTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    login_ = OpenLogin();
    ASSERT_NE(login_, nullptr);
    Pump();
  }
  void TearDown() override {
    login_.reset();
    ShellTest::TearDown();
  }
  CPaintManagerUI& pm() { return login_->PaintManager(); }
  CControlUI* Focused() { return pm().GetFocus(); }
  std::unique_ptr<CLoginFrameWnd> login_;
};

TEST_F(LoginWindowTest, OpensOnTheAccountFieldWithTheProgramsVersionAndBuild) {
  char cls[32];
  GetClassNameA(login_->GetHWND(), cls, sizeof cls);
  EXPECT_STREQ(cls, "UILoginFrame");
  // The window has no system caption; its caption band comes from its own hit testing, as the menu
  // test checks.
  EXPECT_FALSE(GetWindowLongA(login_->GetHWND(), GWL_STYLE) & WS_CAPTION);
  EXPECT_EQ(Focused(), pm().FindControl("accountedit"));
  // Both labels wrap their text in colour markup; the build line also keeps a space before the
  // closing tag.
  EXPECT_EQ(Text(pm(), "version"), "{c #386382}Version : " + std::string(ProgramVersionText().GetData()) + "{/c}");
  EXPECT_EQ(Text(pm(), "build"), "{c #386382}Build : " + std::string(ProgramBuildDate().GetData()) + " {/c}");
  EXPECT_FALSE(Visible(pm(), "flash_process_login"));
  EXPECT_TRUE(Enabled(pm(), "loginBtn"));
}

TEST_F(LoginWindowTest, ReturnMovesToTheEmptyFieldAndEscapeEndsTheProgram) {
  pm().FindControl("pwdedit")->SetFocus();
  // With the account empty, Return sends the focus to the account field, even from the password
  // field.
  Key(VK_RETURN);
  EXPECT_EQ(Focused(), pm().FindControl("accountedit"));
  pm().FindControl("accountedit")->SetText("marie");
  Key(VK_RETURN);
  EXPECT_EQ(Focused(), pm().FindControl("pwdedit"));
  // Return has started no login, and a quit code of -1 means no quit was asked for until Escape
  // sets it to 0.
  EXPECT_FALSE(login_->LoginRunning());
  EXPECT_EQ(Quit(), -1);
  Key(VK_ESCAPE);
  EXPECT_EQ(Quit(), 0);
  EXPECT_FALSE(UserRecord().m_bLogged);
}

TEST_F(LoginWindowTest, CloseAndQuitLeaveWithoutLoggingIn) {
  for (const char* button : {"closebtn", "QuitteBtn"}) {
    // The logged flag and the quit code are set up again on each round, so each button must clear
    // them itself.
    UserRecord().m_bLogged = true;
    QuitCode() = -1;
    Click(pm(), button);
    for (int i = 0; i < 3; ++i) Pump();
    EXPECT_EQ(Quit(), 0) << button;
    EXPECT_FALSE(UserRecord().m_bLogged) << button;
    EXPECT_FALSE(IsWindow(login_->GetHWND())) << button;
    // A fresh window is opened so the next button, and TearDown, have a live window.
    login_ = OpenLogin();
    Pump();
  }
}

TEST_F(LoginWindowTest, TheVendorsPagesOpenInTheBrowser) {
  Click(pm(), "compteBtn");
  Click(pm(), "passeBtn");
  // These are the message numbers the main menu's help and site items post, so the window answers
  // them with the last two pages, in that order.
  SendMessageA(login_->GetHWND(), 4027, 0, 0);
  SendMessageA(login_->GetHWND(), 4028, 0, 0);
  EXPECT_EQ(Opened(), (std::vector<std::string>{"http://127.0.0.1/pro/register.php", "http://127.0.0.1/pro/lostpw.php",
                                                 "http://127.0.0.1/pro/faq.php", "http://127.0.0.1/pro/"}));
}

// Without a vendor host (the example deployment) the vendor's pages have no address: their links are not shown.
TEST_F(LoginWindowTest, WithoutAVendorHostItsPagesAreNotOffered) {
  EXPECT_TRUE(Visible(pm(), "compteBtn"));
  EXPECT_TRUE(Visible(pm(), "passeBtn"));
  // The host is emptied only after the old window is gone, and before the new one opens and
  // decides which links to show.
  login_.reset();
  UserRecord().m_sServer = "";
  login_ = OpenLogin();
  Pump();
  EXPECT_FALSE(Visible(pm(), "compteBtn"));
  EXPECT_FALSE(Visible(pm(), "passeBtn"));
  EXPECT_TRUE(Visible(pm(), "loginBtn"));
}

TEST_F(LoginWindowTest, ChoosingAnAccountInTheListFillsTheField) {
  auto* combo = static_cast<CComboUI*>(pm().FindControl("accountcombo")->GetInterface("Combo"));
  ASSERT_NE(combo, nullptr);
  auto* item = new CListLabelElementUI;
  item->SetText("paul");
  combo->Add(item);
  // Selecting the first item copies its text into the account field after a pump.
  combo->SelectItem(0);
  Pump();
  EXPECT_EQ(Text(pm(), "accountedit"), "paul");
}

TEST_F(LoginWindowTest, TheMenuButtonOpensTheMainMenuBelowItAtTheWindowsRightEdge) {
  Click(pm(), "menubtn");
  HWND menu = Find("MenuSkinWindow");
  ASSERT_NE(menu, nullptr);
  RECT window, r;
  GetWindowRect(login_->GetHWND(), &window);
  GetWindowRect(menu, &r);
  EXPECT_EQ(r.right, window.right);
  // The button's bottom is relative to the window, so adding the window's top gives the screen row
  // just under the button.
  EXPECT_EQ(r.top, window.top + pm().FindControl("menubtn")->GetPos().bottom);
  // Only buttons stay clickable in the caption band.
  const POINT title = ScreenCentre(pm(), "menubtn");
  // The button's centre must stay client area so it gets clicks, while an empty point of the band
  // reports HTCAPTION, so dragging there moves the window.
  EXPECT_EQ(SendMessageA(login_->GetHWND(), WM_NCHITTEST, 0, MAKELPARAM(title.x, title.y)), HTCLIENT);
  EXPECT_EQ(SendMessageA(login_->GetHWND(), WM_NCHITTEST, 0, MAKELPARAM(window.left + 100, window.top + 20)),
            HTCAPTION);
}

}  // namespace
