/*
 * Table-driven tests of CControlUI on its own: reading attributes and attribute lists, the shared
 * integer-list reader UIReadInts, positioning with and without a paint manager, setters with side
 * effects, event bubbling and notifications, and painting onto an in-memory Surface. The plain
 * functions CountSize and Swallow are hooked onto the OnSize and OnEvent sources to observe or
 * stop them. Paint tests start from a white surface and judge what was drawn by the bounding box
 * of changed pixels.
 */
#include "ui/core/UIControl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/Surface.h"
#include "ui/core/support/UiTestTree.h"

using namespace SkyvaneLib;
using uicore_test::RecordingControl;
using testsupport::Surface;

namespace {

TEST(ControlAttributeTest, SetAttributeTable) {
  struct Case {
    const char* name;
    const char* value;
    std::function<void(CControlUI&)> check;
  };
  const Case cases[] = {
      {"pos", "-10,5,-2,25",
       [](CControlUI& c) {
         // Width 8 is -2 minus -10 and height 20 is 25 minus 5. The x kept is -2, the right value,
         // because left is negative, while y keeps the top value 5.
         EXPECT_EQ(c.GetFixedXY().cx, -2);
         EXPECT_EQ(c.GetFixedXY().cy, 5);
         EXPECT_EQ(c.GetFixedWidth(), 8);
         EXPECT_EQ(c.GetFixedHeight(), 20);
       }},
      // A short list is not read past its end; the missing numbers are 0.
      {"pos", "10,20",
       [](CControlUI& c) {
         EXPECT_EQ(c.GetFixedXY().cx, 10);
         EXPECT_EQ(c.GetFixedXY().cy, 20);
         EXPECT_EQ(c.GetFixedWidth(), 0);  // -10 refused
       }},
      {"padding", "1,2,3,4",
       [](CControlUI& c) {
         RECT p = c.GetPadding();
         // One weighted sum, 1 + 2*10 + 3*100 + 4*1000 = 4321, checks all four sides and their
         // order at once.
         EXPECT_EQ(p.left + p.top * 10 + p.right * 100 + p.bottom * 1000, 4321);
       }},
      {"bkcolor", " #FF112233", [](CControlUI& c) { EXPECT_EQ(c.GetBkColor(), 0xFF112233u); }},
      {"bkcolor1", "FF0000", [](CControlUI& c) { EXPECT_EQ(c.GetBkColor(), 0x00FF0000u); }},
      {"bkcolor3", "#80000001", [](CControlUI& c) { EXPECT_EQ(c.GetBkColor3(), 0x80000001u); }},
      {"bordercolor", " #FF112233", [](CControlUI& c) { EXPECT_EQ(c.GetBorderColor(), 0u); }},
      {"focusbordercolor", "#FF0000FF", [](CControlUI& c) { EXPECT_EQ(c.GetFocusBorderColor(), 0xFF0000FFu); }},
      {"visible", "True", [](CControlUI& c) { EXPECT_FALSE(c.IsVisible()); }},
      {"enabled", "false", [](CControlUI& c) { EXPECT_FALSE(c.IsEnabled()); }},
      {"mouse", "true", [](CControlUI& c) { EXPECT_TRUE(c.IsMouseEnabled()); }},
      {"float", "true", [](CControlUI& c) { EXPECT_TRUE(c.IsFloat()); }},
      {"menu", "true", [](CControlUI& c) { EXPECT_TRUE(c.IsContextMenuUsed()); }},
      {"colorhsl", "true", [](CControlUI& c) { EXPECT_TRUE(c.IsColorHSL()); }},
      {"borderround", "4,6",
       [](CControlUI& c) {
         EXPECT_EQ(c.GetBorderRound().cx, 4);
         EXPECT_EQ(c.GetBorderRound().cy, 6);
       }},
      {"borderround", "4", [](CControlUI& c) { EXPECT_EQ(c.GetBorderRound().cy, 0); }},
      {"relativepos", "10,20,30,40",
       [](CControlUI& c) {
         TRelativePosUI r = c.GetRelativePos();
         EXPECT_TRUE(r.bRelative);
         // 10+20+30+40 = 100 shows that all four numbers were read, without saying which field
         // holds each.
         EXPECT_EQ(r.nMoveXPercent + r.nMoveYPercent + r.nZoomXPercent + r.nZoomYPercent, 100);
       }},
      {"shortcut", "xyz", [](CControlUI& c) { EXPECT_EQ(c.GetShortcut(), 'x'); }},
      {"minwidth", "-1", [](CControlUI& c) { EXPECT_EQ(c.GetMinWidth(), 0); }},
      {"maxheight", "300", [](CControlUI& c) { EXPECT_EQ(c.GetMaxHeight(), 300); }},
      {"width", "0", [](CControlUI& c) { EXPECT_EQ(c.GetFixedWidth(), 0); }},
      {"bordersize", "3", [](CControlUI& c) { EXPECT_EQ(c.GetBorderSize(), 3); }},
      {"name", "ok", [](CControlUI& c) { EXPECT_STREQ(c.GetName(), "ok"); }},
      {"Name", "ok", [](CControlUI& c) { EXPECT_STREQ(c.GetName(), ""); }},
      {"text", "hello", [](CControlUI& c) { EXPECT_STREQ(c.GetText(), "hello"); }},
      {"tooltip", "tip", [](CControlUI& c) { EXPECT_STREQ(c.GetToolTip(), "tip"); }},
      {"userdata", "u", [](CControlUI& c) { EXPECT_STREQ(c.GetUserData(), "u"); }},
  };
  // Each case gets a fresh control, so no attribute carries over to the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    CControlUI control;
    control.SetAttribute(c.name, c.value);
    c.check(control);
  }
}

// Each list holds name="value" pairs separated by one blank; the table records what the name, text
// and tooltip end up as.
TEST(ControlAttributeTest, ApplyAttributeListTable) {
  struct Case {
    const char* list;
    const char* name;
    const char* text;
    const char* tooltip;
  };
  // The last case shows that an '=' inside quotes belongs to the value, and that the order of
  // names does not matter.
  const Case cases[] = {
      {"name=\"a\" text=\"b\" tooltip=\"c\"", "a", "b", "c"},
      // Two blanks: the second becomes part of the next name, which the base ignores.
      {"name=\"a\"  text=\"b\" tooltip=\"c\"", "a", "", "c"},
      // A fault ends the list, keeping what was applied.
      {"name=\"a\" text=b tooltip=\"c\"", "a", "", ""},
      {"name=\"a\",text=\"b\"", "a", "", ""},
      {"name=\"a", "", "", ""},
      {"name", "", "", ""},
      {"", "", "", ""},
      {"text=\"x=y\" name=\"n\"", "n", "x=y", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    CControlUI control;
    // The same control comes back for every list, including empty and faulty ones.
    EXPECT_EQ(control.ApplyAttributeList(c.list), &control);
    EXPECT_STREQ(control.GetName(), c.name);
    EXPECT_STREQ(control.GetText(), c.text);
    EXPECT_STREQ(control.GetToolTip(), c.tooltip);
  }
}

// Every comma list of the skins (pos, padding, dest, source, corner, inset, ...) is read by one reader.
TEST(ControlAttributeTest, IntegerListsSkipOneCharacterAfterEachNumber) {
  struct Case {
    const char* value;
    int expected[4];
  };
  const Case cases[] = {
      {"10,20,30,40", {10, 20, 30, 40}},
      {"1 2 3 4", {1, 2, 3, 4}},              // any separator
      {"10,20", {10, 20, 0, 0}},              // missing numbers are 0, nothing past the end is read
      {"5,", {5, 0, 0, 0}},
      {"10,,30,40", {10, 0, 30, 40}},         // an empty place is 0 and its separator is still skipped
      {"x10,20,30,40", {0, 10, 20, 30}},      // not a number: 0, then one character is skipped
      {"-4,+6,7,8,9", {-4, 6, 7, 8}},         // extra numbers are left alone
      {"", {0, 0, 0, 0}},
      {nullptr, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "null");
    // The slots start at -1, so every expected 0 proves the reader wrote a zero rather than
    // leaving a slot alone.
    int v[4] = {-1, -1, -1, -1};
    UIReadInts(c.value, v, 4);
    EXPECT_THAT(v, ::testing::ElementsAreArray(c.expected));
  }
  // Through an attribute: the padding list.
  CControlUI control;
  // The empty place gives top 0, and right still reads 30 because the separator was skipped.
  control.SetAttribute("padding", "10,,30,40");
  EXPECT_EQ(control.GetPadding().top, 0);
  EXPECT_EQ(control.GetPadding().right, 30);
}

int g_sizeCalls = 0;
// Returns true so that a run of the OnSize source does not stop here.
bool CountSize(void*) {
  g_sizeCalls++;
  return true;
}

TEST(ControlGeometryTest, SetPosWithAndWithoutManager) {
  CControlUI alone;
  alone.OnSize += CountSize;
  g_sizeCalls = 0;
  alone.SetPos(RECT{10, 10, 5, 30});  // right left of left: width 0
  EXPECT_EQ(alone.GetPos().right, 10);
  EXPECT_EQ(alone.GetWidth(), 0);
  // Without a manager, SetPos fires no OnSize and leaves the update flag set.
  EXPECT_EQ(g_sizeCalls, 0);
  EXPECT_TRUE(alone.IsUpdateNeeded());

  CPaintManagerUI pm;
  CControlUI parent;
  parent.SetPos(RECT{100, 100, 300, 300});
  CControlUI managed;
  managed.OnSize += CountSize;
  // With a manager and a parent, the SetPos below fires OnSize once and clears the update flag.
  managed.SetManager(&pm, &parent, false);
  managed.SetFloat(true);
  managed.SetFixedXY(SIZE{-5, 7});
  managed.SetPos(RECT{120, 110, 280, 140});
  EXPECT_EQ(g_sizeCalls, 1);
  EXPECT_FALSE(managed.IsUpdateNeeded());
  // A float control keeps its distance from the edges it is anchored to.
  EXPECT_EQ(managed.GetFixedXY().cx, 280 - 300);
  EXPECT_EQ(managed.GetFixedXY().cy, 110 - 100);
}

TEST(ControlStateTest, SettersThatDoMoreThanStore) {
  CControlUI c;
  // A negative minimum width is stored as 0.
  c.SetMinWidth(-1);
  EXPECT_EQ(c.GetMinWidth(), 0);
  c.SetFixedWidth(0);
  EXPECT_EQ(c.GetFixedWidth(), 0);
  tagTEventUI focus = {};
  focus.Type = UIEVENT_SETFOCUS;
  c.Event(focus);
  EXPECT_TRUE(c.IsFocused());
  // Hiding the control drops the focus that the focus event gave it.
  c.SetVisible(false);
  EXPECT_FALSE(c.IsFocused());
  EXPECT_EQ(c.GetInterface("Control"), &c);
  // Interface names are matched case-sensitively, so "control" finds nothing.
  EXPECT_EQ(c.GetInterface("control"), nullptr);
  EXPECT_STREQ(c.GetClass(), "ControlUI");
}

// Returning false stops the OnEvent run and, with it, the control's own handling.
bool Swallow(void*) { return false; }

TEST(ControlEventTest, UnhandledEventsBubbleWithTheSenderUnchanged) {
  RecordingControl parent("parent");
  RecordingControl child("child");
  // The parent is set without a manager, so bubbling needs no window.
  child.SetManager(nullptr, &parent, false);
  tagTEventUI wheel = {};
  wheel.Type = UIEVENT_SCROLLWHEEL;
  wheel.pSender = &child;
  child.Event(wheel);
  ASSERT_EQ(parent.events.size(), 1u);
  EXPECT_EQ(parent.events[0].pSender, &child);
  EXPECT_EQ(parent.events[0].Type, UIEVENT_SCROLLWHEEL);

  // A false from an OnEvent delegate keeps the event from the control and so from its parent.
  child.OnEvent += Swallow;
  child.Event(wheel);
  EXPECT_EQ(child.events.size(), 1u);
  EXPECT_EQ(parent.events.size(), 1u);
  // The parent's own delegates do not run for a bubbled event.
  parent.OnEvent += Swallow;
  child.OnEvent -= Swallow;
  child.Event(wheel);
  // The parent logged the bubbled event even with a false-returning delegate on its own OnEvent.
  EXPECT_EQ(parent.events.size(), 2u);
}

TEST(ControlEventTest, ContextMenuBecomesMenuOnlyWhenUsed) {
  uicore_test::TestWindow w;
  CPaintManagerUI& pm = w.pm;
  RecordingControl parent("parent");
  CControlUI control;
  control.SetName("c");
  // The test window registers itself as notifier, so notifications collect in w.notifications.
  pm.AddNotifier(&w);
  control.SetManager(&pm, &parent, false);
  tagTEventUI menu = {};
  menu.Type = UIEVENT_CONTEXTMENU;
  menu.wParam = 3;
  // With the context menu unused, the event goes to the parent and nothing is sent.
  control.Event(menu);
  EXPECT_TRUE(w.notifications.empty());
  EXPECT_EQ(parent.events.size(), 1u);
  control.SetContextMenuUsed(true);
  // Once used, the control sends a "menu" notification carrying the event's wParam and no longer
  // passes the event to the parent.
  control.Event(menu);
  ASSERT_EQ(w.notifications.size(), 1u);
  EXPECT_STREQ(w.notifications[0].sType, "menu");
  EXPECT_EQ(w.notifications[0].wParam, 3u);
  EXPECT_EQ(parent.events.size(), 1u);
  tagTEventUI timer = {};
  timer.Type = UIEVENT_TIMER;
  timer.wParam = 42;
  // A timer event becomes a "timer" notification with the timer's wParam.
  control.Event(timer);
  ASSERT_EQ(w.notifications.size(), 2u);
  EXPECT_STREQ(w.notifications[1].sType, "timer");
  EXPECT_EQ(w.notifications[1].wParam, 42u);
  control.SetManager(nullptr, nullptr, false);
}

// The item is 10,10-50,50 and the paint rectangle is 0,0-30,30. An opaque fill covers only their
// overlap, 10,10-30,30; a translucent one covers the whole item even beyond the paint rectangle;
// colour 0 draws nothing.
TEST(ControlPaintTest, BackgroundFillAreaOpaqueVersusTranslucent) {
  struct Case {
    DWORD color;
    RECT expect;
  };
  const RECT item = {10, 10, 50, 50};
  const RECT paint = {0, 0, 30, 30};
  const Case cases[] = {
      {0xFF0000FF, {10, 10, 30, 30}},  // opaque: only the paint rectangle
      {0x800000FF, {10, 10, 50, 50}},  // translucent: the whole item rectangle
      {0x00000000, {0, 0, 0, 0}},      // none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.color);
    Surface s(64, 64, 0xFFFFFFFF);
    CControlUI control;
    // Border size 0 means only the background can change pixels.
    control.SetBorderSize(0);
    control.SetBkColor(c.color);
    control.SetPos(item);
    control.DoPaint(s.dc(), paint);
    // Changed gives the bounding box of pixels that are no longer white; an empty box means
    // nothing was painted.
    RECT changed = s.Changed(0xFFFFFF);
    EXPECT_EQ(changed.left, c.expect.left);
    EXPECT_EQ(changed.top, c.expect.top);
    EXPECT_EQ(changed.right, c.expect.right);
    EXPECT_EQ(changed.bottom, c.expect.bottom);
  }
}

TEST(ControlPaintTest, ThreeColourGradientSplitsAtMidHeight) {
  Surface s(20, 40, 0xFFFFFFFF);
  CControlUI control;
  control.SetBorderSize(0);
  control.SetBkColor(0xFFFF0000);
  control.SetBkColor2(0xFF00FF00);
  control.SetBkColor3(0xFF0000FF);
  // Height 21 halves to 10, so rows 0 to 9 blend from colour 1 to colour 2 and rows 10 to 20 blend
  // from colour 2 to colour 3.
  control.SetPos(RECT{0, 0, 20, 21});  // mid-height 10
  control.DoPaint(s.dc(), RECT{0, 0, 20, 40});
  EXPECT_EQ(s.Rgb(5, 0), 0xFF0000u);
  EXPECT_EQ(s.Rgb(5, 10), 0x00FF00u);  // the lower half starts from colour 2
  // Row 9, the last row of the upper half, is already mostly green.
  EXPECT_GT(s.Rgb(5, 9) & 0xFF00, 0x8000u);
  EXPECT_GT(s.Rgb(5, 20) & 0xFF, 0x80u);  // ends near colour 3
  EXPECT_EQ(s.Rgb(5, 21), 0xFFFFFFu);     // nothing below the item
}

TEST(ControlPaintTest, NothingOutsideThePaintRectangleAndBorders) {
  struct Case {
    const char* name;
    RECT paint;
    int borderSize;
    DWORD borderColor;
    SIZE round;
    bool expectPainted;
  };
  const Case cases[] = {
      {"no overlap paints nothing, not even the border", {60, 60, 64, 64}, 1, 0xFF000000, {0, 0}, false},
      {"border size 1 without colours: no square border", {0, 0, 64, 64}, 1, 0, {0, 0}, false},
      {"rounded border is drawn even in colour 0", {0, 0, 64, 64}, 1, 0, {6, 6}, true},
      {"square border with a colour", {0, 0, 64, 64}, 1, 0xFF000000, {0, 0}, true},
      {"border size 0", {0, 0, 64, 64}, 0, 0xFF000000, {0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface s(64, 64, 0xFFFFFFFF);
    CControlUI control;
    control.SetBorderSize(c.borderSize);
    control.SetBorderColor(c.borderColor);
    control.SetBorderRound(c.round);
    control.SetPos(RECT{10, 10, 50, 50});
    control.DoPaint(s.dc(), c.paint);
    RECT changed = s.Changed(0xFFFFFF);
    // Painted means Changed returned a non-empty box.
    EXPECT_EQ(changed.right > changed.left, c.expectPainted);
  }
}

TEST(ControlPaintTest, AdjustColorIsIdentityAtNeutralValues) {
  CControlUI control;
  control.SetColorHSL(true);
  // With HSL on and its adjustment values left at their defaults, the colour comes back unchanged.
  EXPECT_EQ(control.GetAdjustColor(0xFF123456), 0xFF123456u);
}

TEST(ControlPaintTest, InvalidateInsideAScrolledOutParentDoesNothing) {
  plat::testing::UseHeadless();
  uicore_test::TestWindow w;
  ASSERT_NE(w.Open(200, 100), nullptr);
  ::ValidateRect(w.GetHWND(), nullptr);
  CControlUI parent;
  parent.SetPos(RECT{0, 0, 50, 50});
  CControlUI child;
  child.SetManager(&w.pm, &parent, false);
  // The child lies at x 100 to 150, outside its parent's 0 to 50, so its Invalidate has no visible
  // area to mark.
  child.SetPos(RECT{100, 0, 150, 50});  // outside the parent
  ::ValidateRect(w.GetHWND(), nullptr);
  child.Invalidate();
  RECT rc;
  EXPECT_FALSE(::GetUpdateRect(w.GetHWND(), &rc, FALSE));
  child.SetPos(RECT{10, 0, 20, 50});
  ::ValidateRect(w.GetHWND(), nullptr);
  child.Invalidate();
  EXPECT_TRUE(::GetUpdateRect(w.GetHWND(), &rc, FALSE));
  child.SetManager(nullptr, nullptr, false);
}

}  // namespace
