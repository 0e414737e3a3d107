/*
 * Step arithmetic for the page buttons. Each function applies one fixed step to the current value
 * with clamping and returns the result, and no state is kept between calls. The robot functions
 * map button names to command lists, and capability flags to button names, from two fixed tables.
 */
#include "app/main/ClickSteps.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

namespace SkyvaneLib {

// Button names compare without regard to letter case. Example: with x = 95, width = 100 and a
// screen 1920 wide, up_px_btn gives min(105, 1920) = 105 and then min(105, 100) = 100. With width
// 50 and x 45, down_w_btn gives 40, which is raised to 45.
const char* StepCaptureRect(const char* button, CaptureRect& r, int maxWidth, int maxHeight, int& value) {
  if (!button) return nullptr;
  auto is = [button](const char* name) { return strcasecmp(button, name) == 0; };
  if (is("up_px_btn")) {
    r.x = std::min(std::min(r.x + 10, maxWidth), r.width);
    value = r.x;
    return "edit_pos_x";
  }
  if (is("down_px_btn")) {
    value = r.x = std::max(r.x - 10, 0);
    return "edit_pos_x";
  }
  if (is("up_w_btn")) {
    value = r.width = std::min(r.width + 10, maxWidth);
    return "edit_width";
  }
  if (is("down_w_btn")) {
    value = r.width = std::max(std::max(r.width - 10, 0), r.x);
    return "edit_width";
  }
  if (is("up_py_btn")) {
    r.y = std::min(std::min(r.y + 10, maxHeight), r.height);
    value = r.y;
    return "edit_pos_y";
  }
  if (is("down_py_btn")) {
    value = r.y = std::max(r.y - 10, 0);
    return "edit_pos_y";
  }
  if (is("up_h_btn")) {
    value = r.height = std::min(r.height + 10, maxHeight);
    return "edit_height";
  }
  if (is("down_h_btn")) {
    value = r.height = std::max(std::max(r.height - 10, 0), r.y);
    return "edit_height";
  }
  return nullptr;
}

// Example: alpha 128 gives percent 127 * 100 / 255 = 49; a step up makes 54, and the new alpha is
// 46 * 255 / 100 = 117.
BYTE StepTransparency(BYTE alpha, bool up, int& percent) {
  // Whole numbers: the truncations are exact, with no rounding of doubles in between.
  percent = (255 - alpha) * 100 / 255;
  percent = up ? std::min(percent + 5, 100) : std::max(percent - 5, 0);
  return static_cast<BYTE>((100 - percent) * 255 / 100);
}

double StepSlideshowDelay(double seconds, bool up) {
  return up ? std::min(seconds + 1, 30.0) : std::max(seconds - 1, 1.0);
}

COLORREF SwatchColour(DWORD argb) {
  // Drops the alpha byte and swaps the red and blue bytes: 0xFF112233 gives 0x00332211.
  return ((argb & 0xFF) << 16) | (argb & 0xFF00) | ((argb >> 16) & 0xFF);
}

std::vector<int> RobotCommandsOf(const char* name) {
  // Order matters because strstr matches substrings and the first hit wins. A name that contains a
  // shorter pattern must meet its longer one first: cam_arrow-l contains arrow-l, and arrow-ul
  // contains arrow-u.
  static const struct {
    const char* pattern;
    std::vector<int> commands;
  } kPatterns[] = {
      {"cam_arrow-l", {14}}, {"cam_arrow-u", {16}}, {"cam_center", {18}}, {"cam_arrow-d", {17}},
      {"cam_arrow-r", {15}}, {"arrow-l-u", {19}},   {"arrow-l-d", {20}},  {"arrow-ul", {6, 4}},
      {"arrow-ur", {6, 5}},  {"arrow-dl", {7, 4}},  {"arrow-dr", {7, 5}}, {"arrow-l", {4}},
      {"arrow-u", {6}},      {"center", {8}},       {"arrow-d", {7}},     {"arrow-r", {5}},
  };
  if (!name) return {};
  // Example: btn_arrow-ul meets arrow-ul before arrow-u and returns {6, 4}.
  for (const auto& p : kPatterns)
    if (std::strstr(name, p.pattern)) return p.commands;
  return {};
}

namespace {

// Groups in the order of the flags: moves, diagonals, extra, camera, with 5 + 4 + 2 + 5 = 16
// names.
const std::vector<const char*> kRobotGroups[4] = {
    {"arrow-l", "arrow-u", "center", "arrow-d", "arrow-r"},
    {"arrow-ul", "arrow-ur", "arrow-dl", "arrow-dr"},
    {"arrow-l-u", "arrow-l-d"},
    {"cam_arrow-l", "cam_arrow-u", "cam_center", "cam_arrow-d", "cam_arrow-r"},
};

}  // namespace

std::vector<const char*> RobotButtonsOf(uint8_t moves, uint8_t diagonals, uint8_t extra, uint8_t camera) {
  const uint8_t flags[4] = {moves, diagonals, extra, camera};
  std::vector<const char*> buttons;
  for (int g = 0; g < 4; ++g)
    if (flags[g] == 1) buttons.insert(buttons.end(), kRobotGroups[g].begin(), kRobotGroups[g].end());
  return buttons;
}

std::vector<const char*> AllRobotButtons() { return RobotButtonsOf(1, 1, 1, 1); }

}  // namespace SkyvaneLib
