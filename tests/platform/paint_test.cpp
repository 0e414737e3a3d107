// Painting: update regions accumulate, BeginPaint clips to them, no WM_PAINT without one, children draw into
// their top-level's surface, and presenting.
#include "user_fixture.h"

namespace {

class PaintTest : public UserTest {};

// Fills its whole client area red in WM_PAINT; the DC's clip decides what really changes.
LRESULT CALLBACK RedProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Every message is logged before it is handled, so tests can count paints and erases.
  SeenLog().push_back({hwnd, msg, wParam, lParam});
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT all;
    GetClientRect(hwnd, &all);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // The fill covers the whole client area, but the DC from BeginPaint is clipped to the update
    // region, so only the invalid pixels turn red.
    FillRect(dc, &all, red);
    DeleteObject(red);
    EndPaint(hwnd, &ps);
    return 0;
  }
  // Returning 1 marks the background as erased.
  if (msg == WM_ERASEBKGND) return 1;
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Ignores WM_PAINT entirely.
LRESULT CALLBACK LazyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  SeenLog().push_back({hwnd, msg, wParam, lParam});
  // Returns without calling BeginPaint, so the procedure never validates its own update region.
  if (msg == WM_PAINT) return 0;
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The class carries only a procedure and a name; the window is always created visible.
HWND Make(const char* cls, WNDPROC proc, DWORD style, int x, int y, int w, int h, HWND parent) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = cls;
  RegisterClassExA(&wc);
  return CreateWindowExA(0, cls, "", style | WS_VISIBLE, x, y, w, h, parent, nullptr, nullptr, nullptr);
}

// The top byte is masked off, so only the RGB bits decide.
bool IsRed(uint32_t px) { return (px & 0xFFFFFF) == 0xFF0000; }

TEST_F(PaintTest, InvalidationAccumulatesAndBeginPaintClipsToTheUpdateRegion) {
  HWND w = Make("RedWnd", RedProc, WS_POPUP, 0, 0, 100, 100, nullptr);
  // Validating removes the region left by creation, so no WM_PAINT is pending before the test
  // begins.
  ValidateRect(w, nullptr);
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));

  const RECT r1{10, 10, 20, 20}, r2{50, 60, 70, 80};
  InvalidateRect(w, &r1, FALSE);
  InvalidateRect(w, &r2, FALSE);
  RECT u;
  // The update rect is the bounding box of both rects: (10,10)-(70,80).
  ASSERT_TRUE(GetUpdateRect(w, &u, FALSE));
  EXPECT_EQ(u.left, 10);
  EXPECT_EQ(u.top, 10);
  EXPECT_EQ(u.right, 70);
  EXPECT_EQ(u.bottom, 80);
  SeenLog().clear();
  Pump();
  EXPECT_EQ(Of(WM_PAINT, w).size(), 1u);  // two invalidations, one paint
  struct Probe {
    int x, y;
    bool red;
  };
  // (30,30) lies inside the bounding box but in neither rect, so the clip follows the region, not
  // its box; (20,20) and (70,80) fall just past the exclusive edges.
  const Probe probes[] = {{10, 10, true}, {19, 19, true}, {55, 65, true}, {69, 79, true},
                          {30, 30, false}, {20, 20, false}, {5, 5, false}, {70, 80, false}};
  for (const Probe& p : probes) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    EXPECT_EQ(IsRed(plat::testing::WindowPixel(w, p.x, p.y)), p.red);
  }
  EXPECT_FALSE(GetUpdateRect(w, &u, FALSE));
  EXPECT_GT(plat::testing::PresentCount(w), 0);
  SeenLog().clear();
  EXPECT_EQ(Pump(), 0);  // nothing invalid: no WM_PAINT
}

TEST_F(PaintTest, NoPaintForHiddenWindowsOrValidatedAreas) {
  HWND w = Make("RedWnd", RedProc, WS_POPUP, 0, 0, 100, 100, nullptr);
  Pump();
  const RECT r{0, 0, 10, 10};
  InvalidateRect(w, &r, FALSE);
  // Validating the same rect empties the region again, so no paint is sent.
  ValidateRect(w, &r);
  SeenLog().clear();
  Pump();
  EXPECT_TRUE(Of(WM_PAINT).empty());
  ShowWindow(w, SW_HIDE);
  InvalidateRect(w, nullptr, FALSE);
  Pump();
  EXPECT_TRUE(Of(WM_PAINT).empty());
  ShowWindow(w, SW_SHOWNA);  // showing paints the whole window
  Pump();
  EXPECT_EQ(Of(WM_PAINT, w).size(), 1u);
}

TEST_F(PaintTest, ChildrenPaintAfterTheParentIntoItsSurface) {
  HWND p = Make("RedWnd", RedProc, WS_POPUP, 0, 0, 100, 100, nullptr);
  // The child covers parent pixels 30–49 across and 40–59 down.
  HWND c = Make("LazyChildWnd", LazyProc, WS_CHILD, 30, 40, 20, 20, p);
  SeenLog().clear();
  InvalidateRect(c, nullptr, FALSE);
  InvalidateRect(p, nullptr, FALSE);
  Pump();
  ASSERT_GE(IndexOf(WM_PAINT, p), 0);
  // The parent paints first, even though the child was invalidated first.
  EXPECT_LT(IndexOf(WM_PAINT, p), IndexOf(WM_PAINT, c));

  // A child's DC draws at its offset in the top-level surface, clipped to the child.
  HDC dc = GetDC(c);
  // The rect reaches far past the child, yet only the child's 20×20 area turns blue.
  RECT all{-50, -50, 200, 200};
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(dc, &all, blue);
  DeleteObject(blue);
  ReleaseDC(c, dc);
  EXPECT_EQ(plat::testing::WindowPixel(p, 30, 40) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(plat::testing::WindowPixel(p, 49, 59) & 0xFFFFFF, 0x0000FFu);
  // (29,40) and (50,60) lie just outside the child, so they stay red from the parent's paint.
  EXPECT_TRUE(IsRed(plat::testing::WindowPixel(p, 29, 40)));
  EXPECT_TRUE(IsRed(plat::testing::WindowPixel(p, 50, 60)));
  EXPECT_EQ(plat::testing::WindowPixel(c, 0, 0) & 0xFFFFFF, 0x0000FFu);
}

TEST_F(PaintTest, AProcedureThatIgnoresPaintIsNotRepaintedForever) {
  HWND w = Make("LazyWnd", LazyProc, WS_POPUP, 0, 0, 50, 50, nullptr);
  SeenLog().clear();
  InvalidateRect(w, nullptr, FALSE);
  Pump();
  // Only one WM_PAINT arrives, although the procedure never calls BeginPaint, so the update region
  // is cleared without it.
  EXPECT_EQ(Of(WM_PAINT, w).size(), 1u);
}

TEST_F(PaintTest, EraseRequestReachesBeginPaint) {
  HWND w = Make("RedWnd", RedProc, WS_POPUP, 0, 0, 50, 50, nullptr);
  Pump();
  SeenLog().clear();
  InvalidateRect(w, nullptr, TRUE);
  Pump();
  // WM_ERASEBKGND comes after WM_PAINT, from within BeginPaint, and only when the invalidation
  // asked for erasing.
  EXPECT_EQ(Sequence({WM_PAINT, WM_ERASEBKGND}, w), (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
  SeenLog().clear();
  InvalidateRect(w, nullptr, FALSE);
  Pump();
  EXPECT_TRUE(Of(WM_ERASEBKGND, w).empty());
}

}  // namespace
