// Numbers at the ends of int, and 2^31 just past them, in the numeric attributes of a skin (sizes, paddings,
// insets, separators, relative placement, thumbs, steps, line sizes, ranges): building, laying out, resizing,
// painting and the controls' own input never overflow (the sanitizer build stops at the first signed overflow),
// and the values that follow input stay where the input took them. A window's size and its fonts' sizes too.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/controls/progress/UISlider.h"
#include "ui/controls/richedit/UIRichEdit.h"
#include "ui/controls/scrollbar/UIScrollBar.h"
#include "ui/controls/support/SkinWindow.h"

namespace {

using namespace SkyvaneLib;

const char* const kExtremes[] = {"2147483647", "-2147483648", "2147483648"};

// Every "%" of the pattern becomes the number.
std::string Fill(const std::string& pattern, const std::string& number) {
  std::string out;
  for (char c : pattern) {
    if (c == '%')
      out += number;
    else
      out += c;
  }
  return out;
}

class SkinNumbersTest : public uicontrols_test::SkinWindowTest {
 protected:
  // Lays the window out at two sizes and back, then presses, drags (letting the repeat timer run) and wheels
  // over the middle of every control and scroll bar part, and types the scrolling keys.
  void Exercise() {
    for (SIZE size : {SIZE{320, 230}, SIZE{300, 200}}) {
      ::SetWindowPos(window_.GetHWND(), nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
      plat::testing::PumpPending();
    }
    std::vector<POINT> points = {{150, 100}};
    CStdPtrArray controls(*window_.pm.FindSubControlsByClass(window_.pm.GetRoot(), "*"));
    for (int i = 0; i < controls.GetSize(); i++) {
      auto* control = static_cast<CControlUI*>(controls[i]);
      std::vector<RECT> parts = {control->GetPos()};
      if (auto* bar = static_cast<CScrollBarUI*>(control->GetInterface("ScrollBar")))
        parts.insert(parts.end(), {bar->GetThumbRect(), bar->GetButton1Rect(), bar->GetButton2Rect()});
      if (auto* slider = static_cast<CSliderUI*>(control->GetInterface("Slider"))) parts.push_back(slider->GetThumbRect());
      for (const RECT& rc : parts) {
        const long long x = (static_cast<long long>(rc.left) + rc.right) / 2;
        const long long y = (static_cast<long long>(rc.top) + rc.bottom) / 2;
        if (x >= 0 && x < 300 && y >= 0 && y < 200) points.push_back(POINT{static_cast<LONG>(x), static_cast<LONG>(y)});
      }
    }
    for (const POINT& pt : points) {
      Move(pt.x, pt.y);
      Press(pt.x, pt.y);
      // To the far corner and back to the near one, with the repeat timer running in between.
      Move(299, 199);
      for (int tick = 0; tick < 7; tick++) {
        plat::testing::AdvanceClock(60);
        plat::testing::PumpPending();
      }
      Move(0, 0);
      Release(0, 0);
      plat::testing::AdvanceClock(1000);
      Wheel(-120, pt.x, pt.y);
      Wheel(120, pt.x, pt.y);
    }
    for (UINT vk : {VK_DOWN, VK_NEXT, VK_END, VK_UP, VK_PRIOR, VK_HOME}) Key(vk);
  }
};

TEST_F(SkinNumbersTest, ExtremeNumbersNeverOverflow) {
  const char* const layouts[] = {
      "VerticalLayout vscrollbar=\"true\" hscrollbar=\"true\"",
      "HorizontalLayout vscrollbar=\"true\" hscrollbar=\"true\"",
      "TileLayout vscrollbar=\"true\"",
      "DialogLayout vscrollbar=\"true\" hscrollbar=\"true\"",
      "TabLayout",
      "Container",
  };
  // On a child among others of each layout.
  const char* const children[] = {
      "width=\"%\"", "height=\"%\"", "minwidth=\"%\"", "minheight=\"%\"", "maxwidth=\"%\"", "maxheight=\"%\"",
      "width=\"%\" height=\"%\" minwidth=\"%\" minheight=\"%\"", "padding=\"%,%,%,%\"", "padding=\"%,0,%,0\"",
      "pos=\"%,%,%,%\"", "pos=\"0,0,%,%\" stretch=\"size_xy\"", "pos=\"%,%,0,0\" stretch=\"move_xy size_xy\"",
      "float=\"true\" pos=\"%,%,%,%\"", "float=\"true\" pos=\"10,10,50,50\" relativepos=\"%,%,%,%\"",
      "bordersize=\"%\"", "borderround=\"%,%\"",
  };
  // On the layout itself.
  const char* const own[] = {
      "inset=\"%,%,%,%\"", "childpadding=\"%\"", "sepheight=\"%\"", "sepwidth=\"%\"", "columns=\"%\"", "selectedid=\"%\"",
  };
  // Controls with numbers of their own.
  const char* const controls[] = {
      "<Slider thumbsize=\"%,%\" />", "<Slider step=\"%\" />", "<Slider hor=\"false\" step=\"%\" thumbsize=\"%,%\" />",
      "<Slider min=\"%\" max=\"100\" value=\"50\" />", "<Slider max=\"%\" value=\"%\" />",
      "<ScrollBar linesize=\"%\" />", "<ScrollBar range=\"%\" value=\"%\" />", "<ScrollBar hor=\"true\" range=\"%\" />",
      "<ScrollBar range=\"%\" linesize=\"%\" value=\"%\" />", "<Label textpadding=\"%,%,%,%\" text=\"label\" />",
      "<Progress min=\"%\" max=\"%\" value=\"%\" />",
  };
  std::vector<std::string> skins;
  for (const char* layout : layouts) {
    const std::string tag = std::string(layout).substr(0, std::string(layout).find(' '));
    for (const char* child : children)
      skins.push_back(std::string("<") + layout + "><Control width=\"40\" height=\"20\" /><Control " + child +
                      " bkcolor=\"#FF808080\" /><Control height=\"30\" /></" + tag + ">");
    for (const char* attributes : own)
      skins.push_back(std::string("<") + layout + " " + attributes +
                      "><Control width=\"40\" height=\"20\" /><Control /><Control height=\"30\" /></" + tag + ">");
  }
  for (const char* control : controls)
    skins.push_back(std::string("<VerticalLayout><Control height=\"20\" />") + control + "</VerticalLayout>");
  for (const std::string& skin : skins) {
    for (const char* number : kExtremes) {
      const std::string filled = Fill(skin, number);
      SCOPED_TRACE(filled);
      ASSERT_NE(Build(("<Window>" + filled + "</Window>").c_str()), nullptr);
      Exercise();
    }
  }
}

// The scroll bar's thumb dragged past its end and its second button at the end of a range of INT_MAX; the
// slider's wheel with steps at both ends of int.
TEST_F(SkinNumbersTest, ValuesThatFollowInputStayInRange) {
  ASSERT_NE(Build("<Window><VerticalLayout><ScrollBar name=\"bar\" range=\"2147483647\" /></VerticalLayout></Window>"),
            nullptr);
  auto* bar = Find<CScrollBarUI>("bar", "ScrollBar");
  ASSERT_NE(bar, nullptr);
  RECT rc = bar->GetThumbRect();
  Press(rc.left + 4, rc.top + 4);
  Move(rc.left + 4, 195);  // past the end of the track
  plat::testing::AdvanceClock(60);
  plat::testing::PumpPending();
  Release(rc.left + 4, 195);
  EXPECT_EQ(bar->GetScrollPos(), INT_MAX);
  rc = bar->GetButton2Rect();
  Click(rc.left + 4, rc.top + 4);
  EXPECT_EQ(bar->GetScrollPos(), INT_MAX);
  rc = bar->GetButton1Rect();
  Click(rc.left + 4, rc.top + 4);
  EXPECT_EQ(bar->GetScrollPos(), INT_MAX - 8);

  const struct {
    const char* step;
    int delta;  // of the wheel
    int value;  // once painting has brought it into the range 0 to 100
  } cases[] = {
      {"2147483647", 120, 100}, {"2147483647", -120, 0}, {"-2147483648", -120, 100}, {"-2147483648", 120, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "step " << c.step << ", wheel " << c.delta);
    ASSERT_NE(Build((std::string("<Window><VerticalLayout><Slider name=\"slider\" value=\"50\" step=\"") + c.step +
                     "\" /></VerticalLayout></Window>")
                        .c_str()),
              nullptr);
    auto* slider = Find<CSliderUI>("slider", "Slider");
    ASSERT_NE(slider, nullptr);
    const RECT rcSlider = slider->GetPos();
    Wheel(c.delta, rcSlider.left + 5, rcSlider.top + 5);
    EXPECT_EQ(slider->GetValue(), c.value);
  }
}

// The window's size and a font's size at the ends of int, and 20000 (1.6 GB of pixels): the window is no larger
// than the screen, the font no larger than the builder takes, and the window paints its label and rich edit in
// that font, the rich edit's heights in twips included.
TEST_F(SkinNumbersTest, WindowAndFontSizesKeepToTheScreenAndToTheLargestFont) {
  const int maxWidth = ::GetSystemMetrics(SM_CXMAXTRACK), maxHeight = ::GetSystemMetrics(SM_CYMAXTRACK);
  for (const char* number : {"2147483647", "-2147483648", "2147483648", "20000"}) {
    SCOPED_TRACE(number);
    uicore_test::TestWindow window;
    ASSERT_NE(window.Open(300, 200), nullptr);
    CDialogBuilder builder;
    const std::string skin = Fill(
        "<Window size=\"%,%\"><Font name=\"DejaVu Sans\" size=\"%\" default=\"true\" /><VerticalLayout>"
        "<Label font=\"0\" text=\"abc\" height=\"40\" /><RichEdit name=\"re\" font=\"0\" text=\"abc\" />"
        "</VerticalLayout></Window>",
        number);
    CControlUI* root = builder.Create(skin.c_str(), nullptr, nullptr, &window.pm);
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(window.pm.AttachDialog(root));
    RECT rc{};
    ::GetWindowRect(window.GetHWND(), &rc);
    EXPECT_LE(rc.right - rc.left, maxWidth);
    EXPECT_LE(rc.bottom - rc.top, maxHeight);
    const int size = window.pm.GetFontInfo(0)->iSize;
    EXPECT_LE(std::abs(size), CDialogBuilder::kMaxFontSize);
    EXPECT_EQ(window.pm.GetDefaultFontInfo()->iSize, size);
    auto* re = static_cast<CRichEditUI*>(window.pm.FindControl("re")->GetInterface("RichEdit"));
    ASSERT_NE(re, nullptr);
    CHARFORMAT2A cf{};
    cf.cbSize = sizeof cf;
    re->GetDefaultCharFormat(cf);
    EXPECT_EQ(cf.yHeight, size * 1440 / 96);
    plat::testing::PumpPending();
    EXPECT_EQ(::GetUpdateRect(window.GetHWND(), nullptr, FALSE), FALSE) << "painted";
  }
}

}  // namespace
