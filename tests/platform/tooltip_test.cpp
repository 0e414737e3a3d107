/*
 * Checks the tooltip control on the headless backend. Each test's SetUp builds an owner popup and
 * a tooltip window owned by it. Info describes one tool that covers the owner's top-left 50 by 20
 * pixels. The tests add or update that tool, show or hide it with TTM_TRACKACTIVATE, and then read
 * its visibility, window width, delay and pixels.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "plat/gdi.h"
#include "plat/testing.h"
#include "plat/user.h"
#include "plat/winconst.h"
#include "support/Headless.h"

namespace {

class Tooltip : public testsupport::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "TooltipOwner";
    RegisterClassExA(&wc);
    owner_ = CreateWindowExA(0, "TooltipOwner", "", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr,
                             nullptr, nullptr);
    tip_ = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner_, nullptr, nullptr, nullptr);
  }
  // The tool's id is the owner's own handle (TTF_IDISHWND), so every TOOLINFO built here names the
  // same tool; lpszText points at the caller's buffer.
  TOOLINFOA Info(char* text) {
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_IDISHWND;
    ti.hwnd = owner_;
    ti.uId = reinterpret_cast<UINT_PTR>(owner_);
    ti.lpszText = text;
    ti.rect = RECT{0, 0, 50, 20};
    return ti;
  }
  int Width() {
    RECT rc{};
    GetWindowRect(tip_, &rc);
    return rc.right - rc.left;
  }
  HWND owner_ = nullptr, tip_ = nullptr;
};

TEST_F(Tooltip, CopiesTextAndShowsOnTrackActivate) {
  ASSERT_TRUE(tip_);
  char text[64];
  std::strcpy(text, "A rather long tool tip text");
  TOOLINFOA ti = Info(text);
  EXPECT_TRUE(SendMessageA(tip_, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
  std::strcpy(text, "X");  // the tooltip kept its own copy
  EXPECT_FALSE(IsWindowVisible(tip_));
  SendMessageA(tip_, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
  EXPECT_TRUE(IsWindowVisible(tip_));
  const int longWidth = Width();

  // A shorter text through TTM_SETTOOLINFO gives a narrower tip when shown again.
  char shorter[] = "Short";
  TOOLINFOA ti2 = Info(shorter);
  SendMessageA(tip_, TTM_SETTOOLINFO, 0, reinterpret_cast<LPARAM>(&ti2));
  SendMessageA(tip_, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti2));
  // Width follows the text: the tip narrows for the shorter text, yet it stays wider than the bare
  // extent of "Short" in the default GUI font.
  EXPECT_LT(Width(), longWidth);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE sz;
  GetTextExtentPoint32A(dc, "Short", 5, &sz);
  DeleteDC(dc);
  EXPECT_GT(Width(), sz.cx);

  // Painted in the info colours.
  plat::testing::PumpPending();
  // Only the low 24 colour bits are compared; the sampled pixel lies inside the tip, 2 pixels in
  // from its right and top edges.
  EXPECT_EQ(plat::testing::WindowPixel(tip_, Width() - 2, 2) & 0xFFFFFF, 0xFFFFE1u);

  SendMessageA(tip_, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&ti2));
  EXPECT_FALSE(IsWindowVisible(tip_));
}

TEST_F(Tooltip, DelayTimesAndUnknownTools) {
  EXPECT_EQ(SendMessageA(tip_, TTM_GETDELAYTIME, TTDT_INITIAL, 0), 500);
  char text[] = "tip";
  TOOLINFOA ti = Info(text);
  // Activating a tool that was never added shows nothing.
  SendMessageA(tip_, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
  EXPECT_FALSE(IsWindowVisible(tip_));
  // Adding with a null TOOLINFO pointer must fail rather than read through it.
  EXPECT_FALSE(SendMessageA(tip_, TTM_ADDTOOL, 0, 0));
  // The tip never takes the mouse.
  EXPECT_EQ(SendMessageA(tip_, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
}

}  // namespace
