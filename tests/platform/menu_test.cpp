// Popup menus: menus from calls and from a menu template, the default item, and TrackPopupMenu's popup window
// driven by injected input (choosing posts WM_COMMAND to the owner; Escape, a press outside and the loss of the
// focus dismiss it).
#include <functional>
#include <string>
#include <vector>

#include "plat/gdi.h"
#include "plat/testing.h"
#include "plat/user.h"
#include "user_fixture.h"

namespace {

// A menu template: "Menu" popup with 40007 Options, separator, 40005 A propos ..., separator, 40006 Quitter.
std::vector<uint8_t> TrayTemplate() {
  // The two lambdas append 16-bit values low byte first; text() writes one 16-bit unit per
  // character and then a zero unit, so "" gives a single zero word, which is how the separators
  // are written.
  std::vector<uint8_t> b;
  auto word = [&](unsigned w) {
    b.push_back(static_cast<uint8_t>(w & 0xFF));
    b.push_back(static_cast<uint8_t>(w >> 8));
  };
  auto text = [&](const char* s) {
    for (; *s; ++s) word(static_cast<unsigned char>(*s));
    word(0);
  };
  // The two leading zero words form the header, so the popup's flags word starts at byte 4 and its
  // text "Menu" takes bytes 6 to 15.
  word(0);
  word(0);
  word(MF_POPUP | MF_END);
  text("Menu");
  word(0), word(40007), text("Options");
  word(0), word(0), text("");
  word(0), word(40005), text("A propos ...");
  word(0), word(0), text("");
  // MF_END on this last item closes the popup's list; without it the loader would look for more
  // items past the end of the bytes.
  word(MF_END), word(40006), text("Quitter");
  return b;
}

class MenuTest : public UserTest {
 protected:
  // Every test loads the template as menu 103, and every test gets a fresh owner window for the
  // WM_COMMAND messages.
  void SetUp() override {
    UserTest::SetUp();
    const std::vector<uint8_t> bytes = TrayTemplate();
    plat::AddResource(nullptr, RT_MENU, MAKEINTRESOURCE(103), bytes.data(), bytes.size());
    owner_ = Top(100, 100, 300, 200);
  }
  void TearDown() override {
    // The hook captures a Track call's locals by reference, so it is cleared before the next test
    // can trigger it.
    plat::testing::SetPopupMenuHook(nullptr);
    plat::RemoveAllResources();
    UserTest::TearDown();
  }
  // Shows the tray menu at (x, y); `act` runs once it is up, with its window.
  BOOL Track(int x, int y, UINT flags, const std::function<void(HWND)>& act) {
    // Track loads its own copy each time, so a default item set in one test never reaches another.
    HMENU menu = LoadMenuA(nullptr, MAKEINTRESOURCE(103));
    HMENU popup = GetSubMenu(menu, 0);
    // The default item is set by command (FALSE), so the bold row is always "Options".
    SetMenuDefaultItem(popup, 40007, FALSE);
    // The hook runs while TrackPopupMenu is still inside its modal loop, so `act` sees the live
    // menu window and can inject input into it.
    plat::testing::SetPopupMenuHook([&](HWND w) {
      shown_ = w;
      act(w);
    });
    // Menus are destroyed only after tracking ends, and destroying the top menu also frees the
    // popup, as the first test checks.
    const BOOL r = TrackPopupMenu(popup, flags, x, y, 0, owner_, nullptr);
    DestroyMenu(menu);
    // The chosen command is posted to the owner rather than sent, so it appears in the log only
    // after this pump.
    Pump();
    return r;
  }
  static POINT Centre(HWND menuWindow, int pos) {
    RECT r{};
    plat::testing::MenuItemRect(menuWindow, pos, &r);
    // For the item rect {10, 20, 110, 40}, the centre comes out as (60, 30).
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  std::vector<WPARAM> Commands() {
    std::vector<WPARAM> out;
    // Only WM_COMMAND messages sent to owner_ count, and only the low word of wParam, which
    // carries the item's id.
    for (const Seen& s : Of(WM_COMMAND, owner_)) out.push_back(LOWORD(s.wParam));
    return out;
  }
  // Dark pixels of one item's row: bold text leaves more ink.
  static int Ink(HWND menuWindow, int pos) {
    RECT r{};
    plat::testing::MenuItemRect(menuWindow, pos, &r);
    RECT wr;
    GetWindowRect(menuWindow, &wr);
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        const uint32_t p = plat::testing::WindowPixel(menuWindow, x - wr.left, y - wr.top);
        // A pixel counts as ink when its three channels add up to less than 300: black (0) counts,
        // but mid grey at 128 each (384) does not.
        n += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 300;
      }
    return n;
  }
  HWND owner_ = nullptr;
  HWND shown_ = nullptr;
};

TEST_F(MenuTest, TemplateGivesThePopupWithItsItemsSeparatorsAndIds) {
  HMENU menu = LoadMenuA(nullptr, MAKEINTRESOURCE(103));
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(GetMenuItemCount(menu), 1);
  HMENU popup = GetSubMenu(menu, 0);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(GetMenuItemID(menu, 0), static_cast<UINT>(-1));  // a sub-menu has no command
  const std::vector<UINT> ids = {40007, 0, 40005, 0, 40006};
  ASSERT_EQ(GetMenuItemCount(popup), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(GetMenuItemID(popup, i), ids[i]) << i;
  EXPECT_TRUE(GetMenuState(popup, 1, MF_BYPOSITION) & MF_SEPARATOR);
  char text[32];
  // 7 is the length of "Quitter" without its terminator.
  EXPECT_EQ(GetMenuStringA(popup, 40006, text, sizeof text, MF_BYCOMMAND), 7);
  EXPECT_STREQ(text, "Quitter");
  // The default item, by command or by position, and cleared with -1.
  EXPECT_EQ(GetMenuDefaultItem(popup, FALSE, 0), static_cast<UINT>(-1));
  EXPECT_TRUE(SetMenuDefaultItem(popup, 40005, FALSE));
  // Position 2 rather than 1, because the separator at position 1 takes a slot too.
  EXPECT_EQ(GetMenuDefaultItem(popup, TRUE, 0), 2u);
  // With TRUE the 0 is a position, so the default becomes the first item, whose command is 40007.
  EXPECT_TRUE(SetMenuDefaultItem(popup, 0, TRUE));
  EXPECT_EQ(GetMenuDefaultItem(popup, FALSE, 0), 40007u);
  // 12345 names no item, so the call fails.
  EXPECT_FALSE(SetMenuDefaultItem(popup, 12345, FALSE));
  EXPECT_TRUE(SetMenuDefaultItem(popup, static_cast<UINT>(-1), FALSE));
  EXPECT_EQ(GetMenuDefaultItem(popup, FALSE, 0), static_cast<UINT>(-1));
  EXPECT_TRUE(DestroyMenu(menu));
  EXPECT_EQ(GetMenuItemCount(popup), -1);  // the sub-menu went with it
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
}

TEST_F(MenuTest, TruncatedOrMissingTemplatesLoadNothing) {
  std::vector<uint8_t> bytes = TrayTemplate();
  // Each length is cut short in a different place: 0 gives nothing, 3 ends inside the header, 9
  // ends inside "Menu", and size-2 leaves out the final zero word of "Quitter".
  for (size_t cut : {size_t{0}, size_t{3}, size_t{9}, bytes.size() - 2}) {
    plat::AddResource(nullptr, RT_MENU, MAKEINTRESOURCE(104), bytes.data(), cut);
    EXPECT_EQ(LoadMenuA(nullptr, MAKEINTRESOURCE(104)), nullptr) << cut;
  }
  EXPECT_EQ(LoadMenuA(nullptr, MAKEINTRESOURCE(999)), nullptr);
}

TEST_F(MenuTest, ClickingAnItemPostsItsCommandToTheOwnerAfterTheMenuIsGone) {
  HWND menuWindow = nullptr;
  EXPECT_TRUE(Track(400, 300, TPM_LEFTBUTTON, [&](HWND w) {
    menuWindow = w;
    char cls[16];
    GetClassNameA(w, cls, sizeof cls);
    EXPECT_STREQ(cls, "#32768");
    EXPECT_EQ(GetWindow(w, GW_OWNER), owner_);
    // The positions run Options 0, separator 1, "A propos ..." 2, separator 3, and Quitter 4.
    const POINT quit = Centre(w, 4);
    // The mouse is moved first, so the item is highlighted before the click lands on it.
    plat::testing::InjectMouseMove(quit.x, quit.y);
    plat::testing::InjectClick(quit.x, quit.y);
  }));
  // The menu window is already destroyed when TrackPopupMenu returns, although the command only
  // arrives afterwards.
  EXPECT_FALSE(IsWindow(menuWindow));
  EXPECT_EQ(Commands(), std::vector<WPARAM>{40006});
}

TEST_F(MenuTest, EscapeAPressOutsideAndASeparatorChooseNothing) {
  const std::vector<std::function<void(HWND)>> dismissals = {
      [](HWND) { plat::testing::InjectKey(VK_ESCAPE, true); },
      [](HWND) { plat::testing::InjectClick(5, 5); },
      [](HWND w) {
        // A click on separator 1 chooses nothing, so Escape follows it to end the tracking; no
        // WM_COMMAND may result.
        const POINT sep = Centre(w, 1);
        plat::testing::InjectMouseMove(sep.x, sep.y);
        plat::testing::InjectClick(sep.x, sep.y);
        plat::testing::InjectKey(VK_ESCAPE, true);
      },
  };
  for (const auto& dismiss : dismissals) {
    EXPECT_TRUE(Track(400, 300, TPM_LEFTBUTTON, dismiss));
    // shown_ is overwritten by the hook on each round, so this checks that round's window.
    EXPECT_FALSE(IsWindow(shown_));
  }
  EXPECT_TRUE(Commands().empty());
}

TEST_F(MenuTest, KeysMoveOverSeparatorsAndReturnChooses) {
  EXPECT_TRUE(Track(400, 300, TPM_LEFTBUTTON, [](HWND) {
    // The expected 40005 shows that tracking starts with no item highlighted: the first Down lands
    // on Options, and the second skips the separator to reach "A propos ...".
    for (UINT vk : {VK_DOWN, VK_DOWN, VK_RETURN}) plat::testing::InjectKey(vk, true);
  }));
  EXPECT_EQ(Commands(), std::vector<WPARAM>{40005});
  // With TPM_RETURNCMD the command comes back and nothing is posted.
  SeenLog().clear();
  // From no highlight, Up wraps to the last item, Quitter (40006).
  EXPECT_EQ(Track(400, 300, TPM_RETURNCMD, [](HWND) { plat::testing::InjectKey(VK_UP, true), plat::testing::InjectKey(VK_RETURN, true); }),
            40006);
  EXPECT_TRUE(Commands().empty());
}

TEST_F(MenuTest, TheDefaultItemIsBoldAndTheMenuStaysInTheWorkArea) {
  int defaultInk = 0, plainInk = 0;
  // Opening at (1900, 1070) puts the menu to the left of and above the point: its right edge stays
  // at 1900, and its bottom is pulled up to 1040.
  Track(1900, 1070, TPM_LEFTBUTTON, [&](HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // Opened at the bottom right corner: flipped up and to the left.
    EXPECT_LE(r.right, work.right);
    EXPECT_LE(r.bottom, work.bottom);
    EXPECT_EQ(r.right, 1900);
    EXPECT_EQ(r.bottom, 1040);
    // The pixels are sampled only after this forced paint.
    UpdateWindow(w);
    defaultInk = Ink(w, 0);
    plat::testing::InjectKey(VK_ESCAPE, true);
  });
  // The same menu without a default item: "Options" in the regular weight.
  HMENU menu = LoadMenuA(nullptr, MAKEINTRESOURCE(103));
  // The same hook is used without a default item; the flags are 0 and the owner is the same.
  plat::testing::SetPopupMenuHook([&](HWND w) {
    UpdateWindow(w);
    plainInk = Ink(w, 0);
    plat::testing::InjectKey(VK_ESCAPE, true);
  });
  TrackPopupMenu(GetSubMenu(menu, 0), 0, 400, 300, 0, owner_, nullptr);
  DestroyMenu(menu);
  // An integer bound: for plain ink of 500, the default row needs more than 550 dark pixels.
  EXPECT_GT(defaultInk, plainInk * 11 / 10);
}

TEST_F(MenuTest, RefusesABadMenuOrOwner) {
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, 1, "Un");
  // A null owner is refused before any window is shown.
  EXPECT_FALSE(TrackPopupMenu(menu, 0, 0, 0, 0, nullptr, nullptr));
  DestroyMenu(menu);
  // The handle was freed just above, so it is refused and the last error is set.
  EXPECT_FALSE(TrackPopupMenu(menu, 0, 0, 0, 0, owner_, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
}

}  // namespace
