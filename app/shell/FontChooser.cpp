#include "app/shell/FontChooser.h"

#include <algorithm>

#include "plat/commdlg.h"

namespace SkyvaneLib {

namespace {

constexpr COLORREF kStoredWhite = 0xFAFAFA;
constexpr COLORREF kWhite = 0xFFFFFF;

float Channel(float p, float q, float t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (6 * t < 1) return p + (q - p) * 6 * t;
  if (2 * t < 1) return q;
  if (3 * t < 2) return p + (q - p) * (2.0f / 3 - t) * 6;
  return p;
}

BYTE ToByte(float value) { return static_cast<BYTE>(std::clamp(value * 255, 0.0f, 255.0f)); }

}  // namespace

HFONT ChooseTextFont(HWND owner, COLORREF& colour, HFONT current) {
  LOGFONTA lf{};
  ::GetObjectA(current, sizeof lf, &lf);
  CHOOSEFONTA cf{};
  cf.lStructSize = sizeof cf;
  cf.hwndOwner = owner;
  cf.lpLogFont = &lf;
  cf.Flags = CF_EFFECTS | CF_INITTOLOGFONTSTRUCT | CF_SCREENFONTS;
  cf.rgbColors = colour == kStoredWhite ? kWhite : colour;
  if (!::ChooseFontA(&cf)) return nullptr;
  HFONT font = ::CreateFontIndirectA(&lf);
  if (!font) return nullptr;
  colour = cf.rgbColors == kWhite ? kStoredWhite : cf.rgbColors;
  return font;
}

void RgbToHsl(COLORREF colour, float& hue, float& saturation, float& lightness) {
  const float r = GetRValue(colour) / 255.0f, g = GetGValue(colour) / 255.0f, b = GetBValue(colour) / 255.0f;
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  lightness = (mx + mn) / 2;
  if (mx == mn) {
    hue = saturation = 0;
    return;
  }
  const float d = mx - mn;
  saturation = lightness * 2 <= 1 ? d / (mx + mn) : d / (2 - mx - mn);
  float h;
  if (r == mn) h = 3 - (g - b) / d;
  else if (g != mn) h = 1 - (r - g) / d;
  else h = 5 - (b - r) / d;
  if (h >= 6) h -= 6;
  hue = h * 60;
}

void HslToRgb(COLORREF& colour, float hue, float saturation, float lightness) {
  const float q = lightness * 2 < 1 ? lightness * (1 + saturation) : lightness + saturation - lightness * saturation;
  const float p = 2 * lightness - q;
  const float h = hue / 360;
  colour = RGB(ToByte(Channel(p, q, h + 1.0f / 3)), ToByte(Channel(p, q, h)), ToByte(Channel(p, q, h - 1.0f / 3)));
}

}  // namespace SkyvaneLib
