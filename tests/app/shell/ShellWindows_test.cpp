// The small windows: the two skin menus (placement, their items' messages, closing on the lost focus), the about
// window (component lines, licence, pages) and the event window.
#include <string>

#include "app/shell/AProposFrameWnd.h"
#include "app/shell/EventFrameWnd.h"
#include "app/shell/MenuWindow.h"
#include "app/shell/support/ShellTestKit.h"
#include "support/SkinFolder.h"
#include "support/TempDir.h"
#include "ui/controls/containers/UITabLayout.h"
#include "ui/core/UIManager.h"

namespace {

using namespace shelltest;

std::vector<std::pair<UINT, LPARAM>>& Posted() {
  static std::vector<std::pair<UINT, LPARAM>> posted;
  return posted;
}

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg >= 4025 && msg <= 4028) Posted().emplace_back(msg, lParam);
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class ShellWindowsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    Posted().clear();
    WNDCLASSA wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = "MenuOwner";
    RegisterClassA(&wc);
    owner_ = CreateWindowExA(0, "MenuOwner", "", WS_POPUP | WS_VISIBLE, 100, 100, 600, 400, nullptr, nullptr, nullptr,
                             nullptr);
  }
  // The paint manager of a window of ours that is open now.
  template <class T>
  static T* Opened(HWND hwnd) {
    return reinterpret_cast<T*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  }
  HWND owner_ = nullptr;
};

TEST(MenuPlacementTest, TheTopRightCornerGoesToTheAnchorsRightEdge) {
  const RECT anchor{100, 240, 500, 600};
  const POINT at = MenuPlacement(anchor, SIZE{120, 90});
  EXPECT_EQ(at.x, 380);
  EXPECT_EQ(at.y, 240);
}

TEST_F(ShellWindowsTest, TheFileMenuOfAPagePostsItsChoiceWithTheListKind) {
  MenuSearchFile* menu = MenuSearchFile::Open(owner_, RECT{100, 150, 500, 450}, 5);
  ASSERT_NE(menu, nullptr);
  HWND hwnd = menu->GetHWND();
  Pump();
  RECT r;
  GetWindowRect(hwnd, &r);
  EXPECT_EQ(r.right, 500);  // at the anchor's right edge, with the skin's size
  EXPECT_EQ(r.top, 150);
  EXPECT_EQ(r.right - r.left, 200);
  EXPECT_EQ(GetFocus(), hwnd);
  Click(menu->PaintManager(), "folder");
  Pump();
  Pump();
  EXPECT_EQ(Posted(), (std::vector<std::pair<UINT, LPARAM>>{{4026, 5}}));
  // Chosen, the menu closes and deletes itself, whether the focus leaves it or not (where no window manager moves
  // it, or the dialog that follows never shows): it does not stay over the page's button it came from.
  EXPECT_FALSE(IsWindow(hwnd));
}

// Unchosen, the menu closes when the focus leaves it: a press on the owner.
TEST_F(ShellWindowsTest, TheFileMenuClosesWhenTheFocusLeavesIt) {
  MenuSearchFile* menu = MenuSearchFile::Open(owner_, RECT{100, 150, 500, 450}, 6);
  ASSERT_NE(menu, nullptr);
  HWND hwnd = menu->GetHWND();
  Pump();
  plat::testing::InjectClick(150, 420);
  Pump();
  Pump();
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_TRUE(Posted().empty());
}

TEST_F(ShellWindowsTest, TheMainMenuOpensTheAboutWindowAndPostsThePages) {
  MenuWindow* menu = MenuWindow::Open(owner_, RECT{100, 150, 700, 450});
  ASSERT_NE(menu, nullptr);
  Pump();
  Click(menu->PaintManager(), "aide");
  Click(menu->PaintManager(), "site");
  EXPECT_EQ(Posted(), (std::vector<std::pair<UINT, LPARAM>>{{4027, 0}, {4028, 0}}));
  Click(menu->PaintManager(), "propos");
  Pump();
  HWND about = Find("AProposWindow");
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(GetWindow(about, GW_OWNER), owner_);  // owned by the menu's owner
  EXPECT_EQ(Find("MenuSkinWindow"), nullptr);        // the menu lost the focus to it and closed
}

// Without a vendor host the vendor's pages ("Aide", "Site internet") have no address and there is no update to
// ask for ("Mise à jour"): their items do nothing.
TEST_F(ShellWindowsTest, WithoutAVendorHostTheMainMenuOffersNoVendorPage) {
  UserRecord().m_sServer = "";
  MenuWindow* menu = MenuWindow::Open(owner_, RECT{100, 150, 700, 450});
  ASSERT_NE(menu, nullptr);
  Pump();
  for (const char* item : {"aide", "site", "update"}) {
    EXPECT_FALSE(Enabled(menu->PaintManager(), item)) << item;
    Click(menu->PaintManager(), item);
  }
  Pump();
  EXPECT_TRUE(Posted().empty());
  EXPECT_EQ(Find("UpdateWindow"), nullptr);
  EXPECT_TRUE(Enabled(menu->PaintManager(), "propos"));
}

TEST_F(ShellWindowsTest, TheAboutWindowListsEveryComponentAndShowsTheLicence) {
  CAProposFrameWnd* about = CAProposFrameWnd::Open(owner_);
  ASSERT_NE(about, nullptr);
  Pump();
  CPaintManagerUI& pm = about->PaintManager();
  const std::string info = Text(pm, "text_info");
  EXPECT_EQ(info, ComponentVersionText().GetData());
  // One line per record, in table order.
  size_t lines = 0, at = 0;
  for (int i = 0; i < CheckVersionUI::GetSizeVersion(); ++i) {
    const std::string name = std::string(CheckVersionUI::GetVersionAt(i)->szName) + " => (Version : ";
    const size_t found = info.find(name, at);
    EXPECT_NE(found, std::string::npos) << name;
    at = found == std::string::npos ? at : found + name.size();
  }
  for (char c : info) lines += c == '\n';
  EXPECT_EQ(lines, static_cast<size_t>(CheckVersionUI::GetSizeVersion()) + 1);
  EXPECT_EQ(info.rfind("Vous utilisez actuellement :\n", 0), 0u);
  EXPECT_NE(Text(pm, "text_licence").find("Tessaly"), std::string::npos);
  // The licence page is shown when its option takes the focus.
  auto* pages = static_cast<CTabLayoutUI*>(pm.FindControl("switch_p")->GetInterface("TabLayout"));
  Click(pm, "licence");
  EXPECT_EQ(pages->GetCurSel(), 1);
  Click(pm, "info");
  EXPECT_EQ(pages->GetCurSel(), 0);
  HWND hwnd = about->GetHWND();
  Click(pm, "btnok");
  Pump();
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(ShellWindowsTest, WithoutALicenceFileTheAboutWindowSaysSo) {
  testsupport::SkinFolder skins;
  skins.Write("apropos.xml", testsupport::ReadFile(std::string(TESSALY_SKIN_FOLDER) + "apropos.xml"));
  CAProposFrameWnd* about = CAProposFrameWnd::Open(owner_);
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(Text(about->PaintManager(), "text_licence"), "Aucune information disponible");
  DestroyWindow(about->GetHWND());
}

TEST_F(ShellWindowsTest, TheEventWindowIsCentredAndClosesByItsButton) {
  CEventFrameWnd* event = CEventFrameWnd::Open(owner_);
  ASSERT_NE(event, nullptr);
  HWND hwnd = event->GetHWND();
  Pump();
  RECT r;
  GetWindowRect(hwnd, &r);
  EXPECT_NEAR((r.left + r.right) / 2, 400, 1);
  EXPECT_NEAR((r.top + r.bottom) / 2, 300, 1);
  Click(event->PaintManager(), "closebtn");
  Pump();
  EXPECT_FALSE(IsWindow(hwnd));
}

}  // namespace
