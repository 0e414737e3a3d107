// The arithmetic behind the page buttons: the custom screen area's steps, the overlay text's transparency steps,
// the slideshow delay's steps, a colour swatch's colour and the robot commands a motion button sends.
#pragma once

#include <cstdint>
#include <vector>

#include "plat/wintypes.h"

namespace SkyvaneLib {

// The custom screen area as the settings keep it.
struct CaptureRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// One click of a step button of the area ("up_px_btn", "down_w_btn", ... any letter case): the area moved by
// 10 within 0 and the screen's size, a width or height never below its x or y and an x or y never past its width
// or height. The edit to update and its new value; null (area unchanged) for any other button.
const char* StepCaptureRect(const char* button, CaptureRect& rect, int maxWidth, int maxHeight, int& value);

// One step of 5 % of transparency from `alpha` (0 opaque .. 255): the shown percentage in `percent` (0 .. 100)
// and the new alpha.
BYTE StepTransparency(BYTE alpha, bool up, int& percent);

// The slideshow delay one second up or down, kept between 1 and 30 seconds.
double StepSlideshowDelay(double seconds, bool up);

// A swatch's background (0xAARRGGBB) as a Windows colour value (0x00BBGGRR).
COLORREF SwatchColour(DWORD argb);

// The commands a robot motion button sends, in order: those of the first pattern its name contains (the longer
// patterns are looked at first, so "cam_arrow-l" is the camera's left, never the robot's); empty for none.
std::vector<int> RobotCommandsOf(const char* name);

// The robot's motion buttons that a profile's capability flags enable (a group for each flag equal to 1: moves,
// diagonals, the two extra moves, camera), and all sixteen.
std::vector<const char*> RobotButtonsOf(uint8_t moves, uint8_t diagonals, uint8_t extra, uint8_t camera);
std::vector<const char*> AllRobotButtons();

}  // namespace SkyvaneLib
