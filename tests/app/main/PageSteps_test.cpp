// The arithmetic of the page buttons and the playback ticks' decisions, without a window.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/main/ClickSteps.h"
#include "app/main/PlaybackSteps.h"

using namespace SkyvaneLib;

namespace {

TEST(CaptureRectSteps, ClampsToZeroTheScreenAndEachOther) {
  const int maxW = 1024, maxH = 768;
  CaptureRect r{0, 0, 1000, 700};
  int value = -1;
  for (int i = 0; i < 3; ++i) EXPECT_STREQ(StepCaptureRect("down_px_btn", r, maxW, maxH, value), "edit_pos_x");
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(value, 0);
  for (int i = 0; i < 5; ++i) StepCaptureRect("UP_W_BTN", r, maxW, maxH, value);  // any letter case
  EXPECT_EQ(r.width, maxW);
  EXPECT_EQ(value, maxW);
  // A width lowered below x comes back to x; an x raised past the width stops at it.
  r = {300, 200, 305, 205};
  EXPECT_STREQ(StepCaptureRect("down_w_btn", r, maxW, maxH, value), "edit_width");
  EXPECT_EQ(r.width, 300);
  EXPECT_STREQ(StepCaptureRect("down_h_btn", r, maxW, maxH, value), "edit_height");
  EXPECT_EQ(r.height, 200);
  r = {295, 195, 300, 200};
  StepCaptureRect("up_px_btn", r, maxW, maxH, value);
  EXPECT_EQ(r.x, 300);
  EXPECT_STREQ(StepCaptureRect("up_py_btn", r, maxW, maxH, value), "edit_pos_y");
  EXPECT_EQ(r.y, 200);
  // Past the screen's height even when the height allows it.
  r = {0, 765, 0, 2000};
  StepCaptureRect("up_py_btn", r, maxW, maxH, value);
  EXPECT_EQ(r.y, maxH);
  StepCaptureRect("up_h_btn", r, maxW, maxH, value);
  EXPECT_EQ(r.height, maxH);
  const CaptureRect before = r;
  EXPECT_EQ(StepCaptureRect("up_x_btn", r, maxW, maxH, value), nullptr);
  EXPECT_EQ(StepCaptureRect(nullptr, r, maxW, maxH, value), nullptr);
  EXPECT_EQ(r.y, before.y);
  EXPECT_EQ(r.height, before.height);
}

TEST(TransparencySteps, FivePerCentWithinZeroAndAHundred) {
  const struct {
    int alpha;
    bool up;
    int percent;
    int newAlpha;
  } cases[] = {
      {255, false, 0, 255},  // fully opaque stays at 0 %
      {255, true, 5, 242},   {242, false, 0, 255},  // 242 reads 5 %
      {0, true, 100, 0},     {0, false, 95, 12},    {128, true, 54, 117},  // 49 % + 5
  };
  for (const auto& c : cases) {
    int percent = -1;
    EXPECT_EQ(StepTransparency(static_cast<BYTE>(c.alpha), c.up, percent), c.newAlpha) << c.alpha << " " << c.up;
    EXPECT_EQ(percent, c.percent) << c.alpha << " " << c.up;
  }
}

TEST(SlideshowDelaySteps, StaysBetweenOneAndThirty) {
  double delay = 5;
  for (int i = 0; i < 40; ++i) delay = StepSlideshowDelay(delay, true);
  EXPECT_EQ(delay, 30);
  for (int i = 0; i < 40; ++i) delay = StepSlideshowDelay(delay, false);
  EXPECT_EQ(delay, 1);
  EXPECT_EQ(StepSlideshowDelay(2.5, true), 3.5);
}

TEST(SwatchColours, RedAndBlueExchangedAlphaDropped) {
  EXPECT_EQ(SwatchColour(0xFF112233), 0x00332211u);
  EXPECT_EQ(SwatchColour(0x80FF0000), 0x000000FFu);
}

TEST(RobotMotion, PatternsGiveTheirCommandsInOrder) {
  const struct {
    const char* name;
    std::vector<int> commands;
  } cases[] = {
      {"arrow-ul", {6, 4}}, {"arrow-ur", {6, 5}},   {"arrow-dl", {7, 4}},   {"arrow-dr", {7, 5}},
      {"cam_arrow-l", {14}}, {"cam_arrow-u", {16}}, {"cam_center", {18}},   {"cam_arrow-d", {17}},
      {"cam_arrow-r", {15}}, {"arrow-l-u", {19}},   {"arrow-l-d", {20}},    {"arrow-l", {4}},
      {"arrow-u", {6}},      {"center", {8}},       {"arrow-d", {7}},       {"arrow-r", {5}},
      {"btn_arrow-dr_2", {7, 5}},  // contained anywhere in the name
      {"ARROW-L", {}},             // with letter case
      {"play_btn", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(RobotCommandsOf(c.name), c.commands) << c.name;
}

TEST(RobotMotion, CapabilityFlagsEnableTheirGroups) {
  auto names = [](std::vector<const char*> v) { return std::vector<std::string>(v.begin(), v.end()); };
  using V = std::vector<std::string>;
  EXPECT_EQ(names(RobotButtonsOf(0, 0, 0, 1)), (V{"cam_arrow-l", "cam_arrow-u", "cam_center", "cam_arrow-d", "cam_arrow-r"}));
  EXPECT_EQ(names(RobotButtonsOf(1, 0, 1, 0)), (V{"arrow-l", "arrow-u", "center", "arrow-d", "arrow-r", "arrow-l-u", "arrow-l-d"}));
  EXPECT_EQ(names(RobotButtonsOf(0, 1, 2, 255)), (V{"arrow-ul", "arrow-ur", "arrow-dl", "arrow-dr"}));  // only 1 counts
  EXPECT_TRUE(RobotButtonsOf(0, 0, 0, 0).empty());
  EXPECT_EQ(AllRobotButtons().size(), 16u);
  // Every button that can be enabled has its commands.
  for (const char* name : AllRobotButtons()) EXPECT_FALSE(RobotCommandsOf(name).empty()) << name;
}

// Audio and video alike; nothing to replay (the list's selection is no file: its row was deleted) stops the file
// as loop off does; a replay is loaded ahead of the end.
TEST(PositionTick, LoopReplaysOnceAndLoopOffStopsAndCloses) {
  const struct {
    bool ended, ending, pending, loop, file;
    bool showDuration, resetElapsed, load, stop, close;
  } cases[] = {
      {false, false, false, true, true, false, false, false, false, false},  // playing
      {true, false, false, true, true, true, false, true, false, false},     // loop: replay, timer runs on
      {false, true, false, true, true, true, false, true, false, false},     // the end near: replay ahead
      {true, true, true, true, true, false, false, false, false, false},     // replay pending: one load only
      {true, false, false, true, false, false, false, false, true, true},    // loop on a folder: stop, close
      {false, true, false, true, false, false, false, false, false, false},  // ... only at the end
      {true, false, false, false, true, true, true, false, true, true},      // loop off: reset, stop, close
      {false, true, false, false, true, false, false, false, false, false},  // ... only at the end
      {true, false, false, false, false, false, false, false, true, true},   // loop off on a folder: stop, close
      {true, false, true, false, true, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    const PositionTickPlan p = PlanPositionTick(c.ended, c.ending, c.pending, c.loop, c.file);
    const std::string at = std::to_string(&c - cases);
    EXPECT_EQ(p.showDuration, c.showDuration) << at;
    EXPECT_EQ(p.resetElapsed, c.resetElapsed) << at;
    EXPECT_EQ(p.load, c.load) << at;
    EXPECT_EQ(p.stop, c.stop) << at;
    EXPECT_EQ(p.closeTimer, c.close) << at;
  }
}

// A list of folder ("F") and file ("f") records with a selection; what the walk did.
class FakeList : public SlideshowList {
 public:
  FakeList(std::string rows, int selection) : rows_(std::move(rows)), selection_(selection) {}
  int Count() override { return static_cast<int>(rows_.size()); }
  int Selection() override { return selection_; }
  bool IsFolder(int index) override { return rows_.at(index) == 'F'; }
  void RevealFolder(int index) override { revealed.push_back(index); }
  void Select(int index, bool expandFolder) override {
    selected.push_back(index);
    selection_ = index;
    expanded = expandFolder;
  }
  std::vector<int> revealed, selected;
  bool expanded = false;

 private:
  std::string rows_;
  int selection_;
};

TEST(Slideshow, CandidatesFromTheNextItemOrAtRandom) {
  {  // the next file
    FakeList list("Fff", 1);
    EXPECT_FALSE(SlideshowStep(list, false, false, 0));
    EXPECT_EQ(list.selected, std::vector<int>{2});
  }
  {  // loop off: stops on the last image
    FakeList list("Fff", 2);
    EXPECT_TRUE(SlideshowStep(list, false, false, 0));
    EXPECT_EQ(list.selected, std::vector<int>{2});
  }
  {  // loop on: from the first item, its folder revealed and passed
    FakeList list("FfFf", 3);
    EXPECT_FALSE(SlideshowStep(list, false, true, 0));
    EXPECT_EQ(list.revealed, std::vector<int>{0});
    EXPECT_EQ(list.selected, std::vector<int>{1});
  }
  {  // five folders: stops without a selection
    FakeList list("FFFFFFf", -1);
    EXPECT_TRUE(SlideshowStep(list, false, true, 0));
    EXPECT_EQ(list.revealed, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(list.selected.empty());
  }
  {  // the fifth candidate selected stops too
    FakeList list("FFFFf", -1);
    EXPECT_TRUE(SlideshowStep(list, false, true, 0));
    EXPECT_EQ(list.selected, std::vector<int>{4});
  }
  {  // one image with shuffle: keeps selecting it
    FakeList list("f", 0);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(SlideshowStep(list, true, false, 12345 + i));
    EXPECT_EQ(list.selected, (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(list.expanded);
  }
  {  // shuffle: random modulo count - 1
    FakeList list("Fffff", 0);
    EXPECT_FALSE(SlideshowStep(list, true, false, 7));
    EXPECT_EQ(list.selected, std::vector<int>{3});
  }
}

}  // namespace
