// The diagram page set-up: the dialog opens on the print margins and a choice replaces them for the rest of the
// run; its paint hook outlines the margins with a dash-dot highlight pen and leaves the DC's pen as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main/HalvorneFrameWnd.h"
#include "plat/commdlg.h"
#include "plat/gdi.h"
#include "plat/user.h"

using namespace SkyvaneLib;

namespace {

TEST(PageSetupDiagram, AChoiceBecomesThePrintMarginsAndACancelKeepsThem) {
  const RECT start = DiagramPrintMargins();
  std::vector<std::vector<std::string>> calls;
  plat::DialogAnswer answer{0, "10||0,5|\n"};
  plat::SetDialogProgram([&](const std::vector<std::string>& argv) {
    calls.push_back(argv);
    return answer;
  });
  DiagramPrintMargins() = RECT{250, 500, 250, 500};
  PageSetupDiagram(nullptr);
  const RECT chosen = DiagramPrintMargins();
  answer = {1, ""};
  PageSetupDiagram(nullptr);
  const RECT kept = DiagramPrintMargins();
  plat::SetDialogProgram(nullptr);
  DiagramPrintMargins() = start;

  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0][5], "--add-entry=Gauche (2,5 mm)");
  EXPECT_EQ(calls[1][5], "--add-entry=Gauche (10 mm)");  // the next set-up starts from the choice
  for (const RECT& r : {chosen, kept}) {
    EXPECT_EQ(r.left, 1000);
    EXPECT_EQ(r.top, 500);
    EXPECT_EQ(r.right, 50);
    EXPECT_EQ(r.bottom, 500);
  }
}

TEST(PagePaintHook, OutlinesTheMarginRectangleOnlyAndPutsThePenBack) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP page = CreateCompatibleBitmap(dc, 40, 40);
  HGDIOBJ oldBitmap = SelectObject(dc, page);
  HGDIOBJ pen = GetStockObject(BLACK_PEN);
  SelectObject(dc, pen);
  PatBlt(dc, 0, 0, 40, 40, WHITENESS);
  RECT margins = {4, 4, 36, 30};
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  auto drawn = [&] {
    int n = 0;
    for (int y = 0; y < 40; y++)
      for (int x = 0; x < 40; x++) n += GetPixel(dc, x, y) != RGB(255, 255, 255);
    return n;
  };

  for (UINT other : {UINT(WM_PSD_FULLPAGERECT), UINT(WM_PSD_MINMARGINRECT), UINT(WM_PSD_GREEKTEXTRECT), UINT(WM_PAINT)})
    EXPECT_EQ(PagePaintHook(nullptr, other, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(&margins)), 0u);
  EXPECT_EQ(drawn(), 0);

  EXPECT_EQ(PagePaintHook(nullptr, WM_PSD_MARGINRECT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(&margins)),
            1u);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
  int onTop = 0, onLeft = 0;
  for (int x = 4; x < 36; x++) onTop += GetPixel(dc, x, 4) == highlight;
  for (int y = 4; y < 30; y++) onLeft += GetPixel(dc, 4, y) == highlight;
  // Dash-dot: most of each side, with gaps.
  EXPECT_GT(onTop, 16);
  EXPECT_LT(onTop, 32);
  EXPECT_GT(onLeft, 13);
  EXPECT_LT(onLeft, 26);
  EXPECT_EQ(GetPixel(dc, 20, 17), RGB(255, 255, 255));  // inside
  EXPECT_EQ(GetPixel(dc, 37, 31), RGB(255, 255, 255));  // outside

  SelectObject(dc, oldBitmap);
  DeleteObject(page);
  DeleteDC(dc);
}

}  // namespace
