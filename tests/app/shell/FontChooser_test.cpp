// The overlay text's font dialog and the colour conversions of its sliders.
#include <cmath>
#include <cstring>

#include "app/shell/FontChooser.h"
#include "app/shell/FontChooserDialog.h"
#include "plat/commdlg.h"
#include "app/shell/support/ShellTestKit.h"
#include "ui/controls/button/UIOption.h"
#include "ui/controls/list/UIList.h"

namespace {

using namespace shelltest;

// Each case is checked against hand-computed values; for RGB(64, 32, 16) the largest channel is
// 64/255 ≈ 0.251 and the smallest is 16/255 ≈ 0.063, so lightness is their mean, 0.157. Saturation
// is (0.251 − 0.063)/(0.251 + 0.063) = 0.6 because lightness is below a half. Red is largest, so
// hue is 60·(32 − 16)/(64 − 16) = 20.
TEST(ColourTest, RgbToHslFollowsTheStandardModel) {
  const struct {
    COLORREF rgb;
    float h, s, l;
  } cases[] = {
      {RGB(255, 0, 0), 0, 1, 0.5f},     {RGB(0, 0, 255), 240, 1, 0.5f},  {RGB(0, 255, 0), 120, 1, 0.5f},
      {RGB(128, 128, 128), 0, 0, 0.502f}, {RGB(255, 255, 0), 60, 1, 0.5f}, {RGB(255, 0, 255), 300, 1, 0.5f},
      {RGB(0, 255, 255), 180, 1, 0.5f}, {RGB(255, 128, 0), 30.1f, 1, 0.5f}, {RGB(64, 32, 16), 20, 0.6f, 0.157f},
  };
  for (const auto& c : cases) {
    // Outputs start at -1 so any component the conversion leaves unwritten fails both its near
    // check and the hue range check.
    float h = -1, s = -1, l = -1;
    RgbToHsl(c.rgb, h, s, l);
    EXPECT_NEAR(h, c.h, 0.3f) << std::hex << c.rgb;
    EXPECT_NEAR(s, c.s, 0.01f) << std::hex << c.rgb;
    EXPECT_NEAR(l, c.l, 0.01f) << std::hex << c.rgb;
    // Hue must lie in [0, 360), so pure red has to come back as 0, not 360.
    EXPECT_GE(h, 0.0f);
    EXPECT_LT(h, 360.0f);
  }
}

TEST(ColourTest, HslToRgbAndBack) {
  COLORREF c = 0;
  HslToRgb(c, 120, 1, 0.5f);
  // With full saturation and half lightness, hue 120 gives only the green byte; RGB keeps red in
  // the low byte and blue in the third.
  EXPECT_EQ(c, 0x00FF00u);
  HslToRgb(c, 0, 0, 1);
  EXPECT_EQ(c, 0xFFFFFFu);
  HslToRgb(c, 0, 0, 0);
  EXPECT_EQ(c, 0u);
  // Round trips must land within one step per channel; RGB(30, 30, 31) is almost grey, so it
  // checks that a tiny saturation survives.
  for (COLORREF rgb : {RGB(12, 200, 99), RGB(250, 10, 10), RGB(30, 30, 31), RGB(1, 2, 250)}) {
    float h, s, l;
    RgbToHsl(rgb, h, s, l);
    HslToRgb(c, h, s, l);
    // Shifts 0, 8 and 16 pick out the red, green and blue bytes of each COLORREF.
    for (int shift : {0, 8, 16}) EXPECT_NEAR(static_cast<int>((c >> shift) & 0xFF), static_cast<int>((rgb >> shift) & 0xFF), 1);
  }
}

class ChooseTextFontTest : public ShellTest {
 protected:
  void TearDown() override {
    // The hooks capture test locals by reference, so the hook is cleared before those locals go
    // out of scope.
    plat::SetFontChooser(nullptr);
    ShellTest::TearDown();
  }
};

TEST_F(ChooseTextFontTest, WhiteIsKeptAsTheOverlaysNearWhiteBothWays) {
  COLORREF shown = 0;
  plat::SetFontChooser([&](CHOOSEFONTA& cf) {
    shown = cf.rgbColors;
    EXPECT_EQ(cf.Flags, static_cast<DWORD>(CF_EFFECTS | CF_INITTOLOGFONTSTRUCT | CF_SCREENFONTS));
    EXPECT_STREQ(cf.lpLogFont->lfFaceName, "Arial");  // starts on the current font
    std::strcpy(cf.lpLogFont->lfFaceName, "DejaVu Sans");
    cf.rgbColors = 0xFFFFFF;
    return true;
  });
  HFONT current = CreateFontA(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  // The caller's colour is the overlay's near-white. The chooser must be shown it as pure white,
  // and a white choice must come back unchanged as 0xFAFAFA.
  COLORREF colour = 0xFAFAFA;
  HFONT chosen = ChooseTextFont(nullptr, colour, current);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(shown, 0xFFFFFFu);
  EXPECT_EQ(colour, 0xFAFAFAu);
  LOGFONTA lf{};
  // Reads the LOGFONT back from the returned font, to check that the face typed in the hook was
  // used to build it.
  GetObjectA(chosen, sizeof lf, &lf);
  EXPECT_STREQ(lf.lfFaceName, "DejaVu Sans");
  DeleteObject(chosen);
  // Cancelled: no font, the colour as it was.
  plat::SetFontChooser([](CHOOSEFONTA& cf) {
    cf.rgbColors = 0x123456;
    return false;
  });
  colour = 0x00FF00;
  // A cancelled chooser yields no font and leaves the caller's colour alone, even though the hook
  // wrote another colour.
  EXPECT_EQ(ChooseTextFont(nullptr, colour, current), nullptr);
  EXPECT_EQ(colour, 0x00FF00u);
  DeleteObject(current);
}

TEST_F(ChooseTextFontTest, TheSkinDialogEditsTheFontAndTheColourOnlyWhenOk) {
  LOGFONTA lf{};
  lf.lfHeight = -16;  // 12 points
  std::strcpy(lf.lfFaceName, "dejavu sans");
  CHOOSEFONTA cf{};
  cf.lStructSize = sizeof cf;
  cf.lpLogFont = &lf;
  cf.Flags = CF_EFFECTS | CF_INITTOLOGFONTSTRUCT | CF_SCREENFONTS;
  cf.rgbColors = RGB(255, 255, 255);
  // Both runs share cf and lf, so the cancelled run must leave them untouched for the OK run to
  // start from the same state. The scripted clicks are queued to this thread and run only once
  // Run's message loop starts pumping.
  auto run = [&](const char* button) {
    CFontChooserDialog dialog(cf);
    plat::PostToThread(GetCurrentThreadId(), [&] {
      Pump();  // laid out by its first paint
      CPaintManagerUI& pm = dialog.PaintManager();
      auto* families = static_cast<CListUI*>(pm.FindControl("families")->GetInterface("List"));
      // Opened on the current face, whatever its letter case.
      EXPECT_EQ(families->GetItemAt(families->GetCurSel())->GetText(), "DejaVu Sans");
      // A height of -16 pixels shows as 12 points, assuming 96 dots per inch: 16 × 72 / 96.
      EXPECT_EQ(Text(pm, "size"), "12");
      Click(pm, "bold");
      Click(pm, "colour_9");  // red
      Click(pm, button);
      // The dialog's loop waits in the retrieval that ran this: a message lets it see the window gone.
      PostThreadMessageA(GetCurrentThreadId(), WM_NULL, 0, 0);
    });
    return dialog.Run();
  };
  // Bold and red were clicked before Cancel, yet neither the weight nor the colour changed.
  EXPECT_FALSE(run("cancelbtn"));
  EXPECT_EQ(lf.lfWeight, 0);
  EXPECT_EQ(cf.rgbColors, RGB(255, 255, 255));
  EXPECT_TRUE(run("okbtn"));
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  // The face comes back in the list's own letter case, not the lower case it was given in.
  EXPECT_STREQ(lf.lfFaceName, "DejaVu Sans");
  EXPECT_EQ(lf.lfHeight, -16);
  // iPointSize is in tenths of a point, so 12 points gives 120.
  EXPECT_EQ(cf.iPointSize, 120);
  EXPECT_EQ(cf.rgbColors, RGB(255, 0, 0));
}

}  // namespace
