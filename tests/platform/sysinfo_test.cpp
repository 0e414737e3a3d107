// System facts and the in-memory resource table.
#include <cstring>

#include "user_fixture.h"

namespace {

// Uses the window fixture unchanged, for Top and the message helpers.
class SysInfoTest : public UserTest {};

// SM_CYMAXIMIZED follows the work area, not the screen: 1000 - 30 = 970. A point far off the only
// monitor gives null under MONITOR_DEFAULTTONULL. The screen is set back to 1920 by 1080 at the
// end, so later tests see that size.
TEST_F(SysInfoTest, ScreenWorkAreaMetricsAndMonitor) {
  plat::testing::SetScreenSize(1280, 1024);
  const RECT work{0, 30, 1280, 1000};
  plat::testing::SetWorkArea(work);
  RECT got{};
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &got, 0));
  EXPECT_EQ(got.top, 30);
  EXPECT_EQ(got.bottom, 1000);
  const struct {
    int index;
    int value;
  } metrics[] = {{SM_CXSCREEN, 1280}, {SM_CYSCREEN, 1024}, {SM_CXICON, 32},     {SM_CYSMICON, 16},
                 {SM_CXDOUBLECLK, 4}, {SM_CMONITORS, 1},   {SM_CYMAXIMIZED, 970}};
  for (const auto& m : metrics) EXPECT_EQ(GetSystemMetrics(m.index), m.value) << m.index;
  HWND w = Top(10, 10, 50, 50);
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  ASSERT_TRUE(GetMonitorInfoA(MonitorFromWindow(w, MONITOR_DEFAULTTOPRIMARY), &mi));
  EXPECT_EQ(mi.rcMonitor.right, 1280);
  EXPECT_EQ(mi.rcWork.top, 30);
  EXPECT_EQ(mi.dwFlags, static_cast<DWORD>(MONITORINFOF_PRIMARY));
  EXPECT_EQ(MonitorFromPoint(POINT{5000, 5000}, MONITOR_DEFAULTTONULL), nullptr);
  plat::testing::SetScreenSize(1920, 1080);
}

TEST_F(SysInfoTest, TheScreenDcReadsTheSyntheticDesktop) {
  plat::testing::SetScreenSize(64, 32);
  std::vector<uint32_t> px(64 * 32, 0);
  px[5 * 64 + 7] = 0x00123456;  // BGRA: red 0x12, green 0x34, blue 0x56
  plat::testing::SetDesktopPixels(64, 32, px);
  HDC dc = GetDC(nullptr);
  ASSERT_TRUE(dc);
  // Index 5 * 64 + 7 is row 5, column 7, which GetPixel reads back as a COLORREF. Its right-hand
  // neighbour stays black.
  EXPECT_EQ(GetPixel(dc, 7, 5), RGB(0x12, 0x34, 0x56));
  EXPECT_EQ(GetPixel(dc, 8, 5), RGB(0, 0, 0));
  ReleaseDC(nullptr, dc);
  plat::testing::SetScreenSize(1920, 1080);
}

TEST_F(SysInfoTest, ResourcesAreFoundByModuleTypeAndName) {
  HMODULE mod = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x7000));
  const char skin[] = "<Window/>";
  const char icon[] = {1, 2, 3, 4};
  plat::AddResource(mod, "ZIPRES", MAKEINTRESOURCE(101), skin, sizeof skin);
  // Registered under the null module, which is the program's own. The lookups for mod fall back to
  // it.
  plat::AddResource(nullptr, RT_GROUP_ICON, MAKEINTRESOURCE(110), icon, sizeof icon);
  plat::AddResource(mod, RT_RCDATA, "Menu.Xml", "x", 1);
  EXPECT_TRUE(IS_INTRESOURCE(MAKEINTRESOURCE(101)));
  EXPECT_FALSE(IS_INTRESOURCE("ZIPRES"));
  struct Case {
    HMODULE module;
    LPCSTR name;
    LPCSTR type;
    DWORD size;  // 0: not found
  };
  const Case cases[] = {
      {mod, MAKEINTRESOURCE(101), "zipres", sizeof skin},   // type names without case
      {mod, "#101", "ZIPRES", sizeof skin},                 // "#n" is the integer id
      {mod, MAKEINTRESOURCE(110), RT_GROUP_ICON, 4},        // the program's resources as a fallback
      {mod, "MENU.XML", RT_RCDATA, 1},
      {nullptr, MAKEINTRESOURCE(101), "ZIPRES", 0},         // another module's resource
      {mod, MAKEINTRESOURCE(102), "ZIPRES", 0},
      {mod, "#99999999999999999999999", "ZIPRES", 0},      // too long for an id: a plain name, no overflow
  };
  // A size of 0 means the lookup must fail. Otherwise the resource must report its registered
  // size, load and lock.
  for (const Case& c : cases) {
    HRSRC r = FindResourceA(c.module, c.name, c.type);
    if (!c.size) {
      EXPECT_EQ(r, nullptr);
      continue;
    }
    ASSERT_TRUE(r);
    EXPECT_EQ(SizeofResource(c.module, r), c.size);
    HGLOBAL g = LoadResource(c.module, r);
    ASSERT_TRUE(g);
    ASSERT_TRUE(LockResource(g));
  }
  HRSRC r = FindResourceA(mod, MAKEINTRESOURCE(101), "ZIPRES");
  EXPECT_EQ(memcmp(LockResource(LoadResource(mod, r)), skin, sizeof skin), 0);
  EXPECT_EQ(LockResource(nullptr), nullptr);
  // A window handle passed as a resource handle is rejected.
  EXPECT_EQ(LoadResource(mod, reinterpret_cast<HRSRC>(HWND(Top(0, 0, 1, 1)))), nullptr);  // not a resource
  // Empties the table, so later tests start with no resources.
  plat::RemoveAllResources();
  EXPECT_EQ(FindResourceA(mod, MAKEINTRESOURCE(101), "ZIPRES"), nullptr);
}

}  // namespace
