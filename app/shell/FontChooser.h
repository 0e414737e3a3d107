// The font dialog of the live picture's overlay text and the colour conversions its sliders work in. Colours
// are Windows colour values: red in bits 0 to 7, green 8 to 15, blue 16 to 23.
#pragma once

#include "plat/gdi.h"

namespace SkyvaneLib {

// Opens the font dialog on `current` and `colour`; the new font (the caller owns it) and the chosen colour, or
// null with the colour unchanged when the user cancels. White is kept as 0xFAFAFA (the overlay's transparent
// key is pure white) and shown as white.
HFONT ChooseTextFont(HWND owner, COLORREF& colour, HFONT current);

// Hue in degrees [0, 360), saturation and lightness in [0, 1].
void RgbToHsl(COLORREF colour, float& hue, float& saturation, float& lightness);
void HslToRgb(COLORREF& colour, float hue, float saturation, float lightness);

}  // namespace SkyvaneLib
