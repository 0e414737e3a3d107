// Progress bars and sliders: values kept as given and brought into range when painted, the filled part, the
// thumb, values from mouse positions, presses, drags and the wheel.
#include "ui/controls/progress/UIProgress.h"

#include <gtest/gtest.h>

#include "support/Images.h"
#include "support/SkinFolder.h"
#include "support/Surface.h"
#include "ui/controls/progress/UISlider.h"
#include "ui/controls/support/SkinWindow.h"

using namespace SkyvaneLib;
using uicontrols_test::MakeEvent;
using uicontrols_test::Str;
using Seen = std::vector<std::string>;

namespace {

class ProgressTest : public uicontrols_test::SkinWindowTest {};

TEST_F(ProgressTest, ValuesAreStoredAsGivenAndBroughtIntoRangeAtPaint) {
  Build("<Window><VerticalLayout><Progress name=\"p\" /><Progress name=\"q\" min=\"50\" max=\"50\" />"
        "</VerticalLayout></Window>");
  auto* p = Find<CProgressUI>("p", "Progress");
  auto* q = Find<CProgressUI>("q", "Progress");
  // q's min and max are both 50, and by the time Build returns a paint has widened that empty
  // range, so the max reads 51.
  EXPECT_EQ(q->GetMaxValue(), 51);  // painted once already
  p->SetValue(150);
  EXPECT_EQ(p->GetValue(), 150);
  p->SetMinValue(10);
  p->SetMaxValue(20);
  // The setters store the value and the range without clamping. Only the pumped paint pulls 150
  // down to the new max of 20, and later -5 up to the min of 10.
  EXPECT_EQ(p->GetValue(), 150);
  plat::testing::PumpPending();
  EXPECT_EQ(p->GetValue(), 20);
  p->SetValue(-5);
  plat::testing::PumpPending();
  EXPECT_EQ(p->GetValue(), 10);
  // Any value other than the exact "true" sets vertical, so "True" turns off the default
  // horizontal layout that the "h" bar below relies on.
  p->SetAttribute("hor", "True");
  EXPECT_FALSE(p->IsHorizontal());
  p->SetAttribute("hor", "true");
  EXPECT_TRUE(p->IsHorizontal());
}

TEST_F(ProgressTest, TheForegroundCoversTheValuesShareAndABrokenOneIsDropped) {
  testsupport::SkinFolder skin;
  skin.Write("fill.png", testsupport::PngBytes(testsupport::Rgba(4, 4, 0xFF0000FF)));
  Build("<Window bkcolor=\"#FFFFFFFF\"><HorizontalLayout bkcolor=\"#FFFFFFFF\">"
        "<Progress name=\"v\" width=\"20\" height=\"40\" hor=\"false\" value=\"25\" fgimage=\"file='fill.png'\" />"
        "<Progress name=\"h\" width=\"100\" height=\"10\" value=\"30\" fgimage=\"file='fill.png'\" />"
        "<Progress name=\"bad\" width=\"50\" height=\"10\" value=\"50\" fgimage=\"file='missing.png'\" />"
        "<Control /></HorizontalLayout></Window>");
  // Vertical, 25 of 0-100, 40 high: filled from y 30 to 40.
  EXPECT_EQ(Pixel(10, 29), 0xFFFFFFu);
  EXPECT_EQ(Pixel(10, 30), 0xFF0000u);
  EXPECT_EQ(Pixel(10, 39), 0xFF0000u);
  // Horizontal, 30 of 100 pixels.
  EXPECT_EQ(Pixel(20 + 29, 5), 0xFF0000u);
  // "h" starts at x 20, right after v's 20-pixel width. 30 of 0-100 over 100 pixels fills x 20 to
  // 49.
  EXPECT_EQ(Pixel(20 + 30, 5), 0xFFFFFFu);
  // An fgimage whose file cannot be loaded is cleared, so the getter returns an empty string.
  EXPECT_STREQ(Find<CProgressUI>("bad", "Progress")->GetFgImage(), "");
}

TEST_F(ProgressTest, SliderValueFromPosition) {
  struct Case {
    bool horizontal;
    int at;  // x (horizontal) or y (vertical) relative to the slider
    int value;
  };
  // 110 x 110 with a 10 x 10 thumb, range 0-100.
  const Case cases[] = {{true, 55, 50},  {true, 105, 100}, {true, 109, 100}, {true, 5, 0},   {true, 0, 0},
                        {true, 6, 1},    {false, 105, 0},  {false, 5, 100},  {false, 55, 50}, {false, 104, 1}};
  // The 10-pixel thumb keeps its centre between 5 and 105. Across, value = at - 5 clamped to
  // 0-100, so 109 gives 100 and 0 gives 0. Down, the axis is flipped: value = 105 - at, so 104
  // gives 1 and 5 gives 100.
  Build("<Window><HorizontalLayout><Slider name=\"s\" width=\"110\" height=\"110\" /><Control /></HorizontalLayout>"
        "</Window>");
  auto* s = Find<CSliderUI>("s", "Slider");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.at) + (c.horizontal ? " across" : " down"));
    s->SetHorizontal(c.horizontal);
    // The other coordinate stays at 55, the middle of the 110-pixel square.
    const POINT pt = c.horizontal ? POINT{c.at, 55} : POINT{55, c.at};
    // A button-up alone, with no press before it, is enough to set the value from the point.
    tagTEventUI up = MakeEvent(UIEVENT_BUTTONUP, s, pt);
    s->DoEvent(up);
    EXPECT_EQ(s->GetValue(), c.value);
  }
  // Thumb at the value; a range of 0 counts as 1.
  s->SetHorizontal(true);
  s->SetValue(50);
  // Horizontal value 50 puts the thumb's left at 5 + 50 - 5 = 50. Across the other axis it is
  // centred at 50-60.
  EXPECT_EQ(Str(s->GetThumbRect()), "50,50,60,60");
  s->SetHorizontal(false);
  EXPECT_EQ(Str(s->GetThumbRect()), "50,50,60,60");
  s->SetValue(100);
  // Vertical puts the maximum at the top, so value 100 gives top 0.
  EXPECT_EQ(Str(s->GetThumbRect()), "50,0,60,10");
  s->SetMinValue(100);
  // With min and max both 100 the range is taken as 1, so value 100 sits at offset 0, which is the
  // bottom 10 pixels of the 110.
  EXPECT_EQ(Str(s->GetThumbRect()), "50,100,60,110");
}

TEST_F(ProgressTest, APressOffTheThumbStartsNoDragButTheReleaseSetsTheValue) {
  Build("<Window><HorizontalLayout><Slider name=\"s\" width=\"110\" height=\"20\" /><Control /></HorizontalLayout>"
        "</Window>");
  auto* s = Find<CSliderUI>("s", "Slider");
  Notes();
  Press(80, 10);  // the thumb is at 0-10
  Move(90, 10);
  // Moving after a press off the thumb leaves the value alone.
  EXPECT_EQ(s->GetValue(), 0);
  Release(90, 10);
  // Both notes arrive only at the release, enter-value-changed first. The release at x 90 sets 90
  // - 5 = 85.
  EXPECT_EQ(Notes(), (Seen{"s:entervaluechanged", "s:valuechanged"}));
  EXPECT_EQ(s->GetValue(), 85);

  // A press on the thumb drags it.
  Press(s->GetThumbRect().left + 2, 10);
  Move(30, 10);
  // The value follows the pointer rather than the grab offset: x 30 gives 25 even though the press
  // landed 2 pixels into the thumb.
  EXPECT_EQ(s->GetValue(), 25);
  Move(60, 10);
  EXPECT_EQ(s->GetValue(), 55);
  Release(60, 10);
  // The drag's moves send nothing; only the release sends the same pair of notes.
  EXPECT_EQ(Notes(), (Seen{"s:entervaluechanged", "s:valuechanged"}));
}

TEST_F(ProgressTest, TheWheelStepsTheValueEvenPastTheRangeAndWhileDisabled) {
  Build("<Window><HorizontalLayout><Slider name=\"s\" width=\"110\" height=\"20\" value=\"99\" step=\"2\" "
        "enabled=\"false\" /><Control /></HorizontalLayout></Window>");
  auto* s = Find<CSliderUI>("s", "Slider");
  Notes();
  // Each 120 notch adds one step of 2 although the slider is disabled: 99 becomes 101, then 103,
  // past the max of 100.
  Wheel(120, 50, 10);
  Wheel(120, 50, 10);
  EXPECT_EQ(Notes(), (Seen{"s:valuechanged", "s:valuechanged"}));
  plat::testing::PumpPending();
  EXPECT_EQ(s->GetValue(), 100);  // the paint brought it back
  s->SetValue(100);
  // Sent straight to DoEvent, wParam 0 steps up by 2 and wParam 1 steps down. The result is not
  // clamped until a paint.
  tagTEventUI up = MakeEvent(UIEVENT_SCROLLWHEEL, s, POINT{50, 10}, 0);
  s->DoEvent(up);
  EXPECT_EQ(s->GetValue(), 102);
  tagTEventUI down = MakeEvent(UIEVENT_SCROLLWHEEL, s, POINT{50, 10}, 1);
  s->DoEvent(down);
  EXPECT_EQ(s->GetValue(), 100);
  // Disabled: presses do nothing.
  Click(50, 10);
  EXPECT_EQ(Notes(), (Seen{"s:valuechanged", "s:valuechanged"}));
  // Disabled, the slider reports no control flags.
  EXPECT_EQ(s->GetControlFlags(), 0u);
}

TEST_F(ProgressTest, TheThumbShowsItsPushedImageWhileCapturedElseTheNormalOne) {
  testsupport::SkinFolder skin;
  skin.Write("n.png", testsupport::PngBytes(testsupport::Rgba(4, 4, 0x0000FFFF)));
  skin.Write("h.png", testsupport::PngBytes(testsupport::Rgba(4, 4, 0x00FF00FF)));
  Build("<Window><HorizontalLayout bkcolor=\"#FFFFFFFF\"><Slider name=\"s\" width=\"110\" height=\"20\" "
        "thumbimage=\"file='n.png'\" thumbhotimage=\"file='h.png'\" thumbsize=\"10,20\" /><Control />"
        "</HorizontalLayout></Window>");
  // Value 0 puts the 10 x 20 thumb at x 0-10, so pixel 5,10 lies inside it.
  EXPECT_EQ(Pixel(5, 10), 0x0000FFu);
  Move(5, 10);
  // Hovering switches the thumb to the hot image.
  EXPECT_EQ(Pixel(5, 10), 0x00FF00u);
  Press(5, 10);  // captured without a pushed image: the normal thumb, not the hot one
  EXPECT_EQ(Pixel(5, 10), 0x0000FFu);
  Release(5, 10);
  // After the release the pointer is still over the thumb, so the hot image returns.
  EXPECT_EQ(Pixel(5, 10), 0x00FF00u);
}

}  // namespace
