/*
 * Wraps the system font dialog for the overlay text and passes the HSL conversions through to the
 * render engine. ChooseTextFont maps the stored near-white to white on the way in and back on the
 * way out, so the dialog never shows 0xFAFAFA.
 */
#include "app/shell/FontChooser.h"

#include "plat/commdlg.h"
#include "ui/core/UIRender.h"

namespace SkyvaneLib {

namespace {

constexpr COLORREF kStoredWhite = 0xFAFAFA;
constexpr COLORREF kWhite = 0xFFFFFF;

}  // namespace

HFONT ChooseTextFont(HWND owner, COLORREF& colour, HFONT current) {
  LOGFONTA lf{};
  ::GetObjectA(current, sizeof lf, &lf);
  CHOOSEFONTA cf{};
  cf.lStructSize = sizeof cf;
  cf.hwndOwner = owner;
  cf.lpLogFont = &lf;
  cf.Flags = CF_EFFECTS | CF_INITTOLOGFONTSTRUCT | CF_SCREENFONTS;
  // For example, a stored 0xFAFAFA opens as 0xFFFFFF, while any other colour opens unchanged.
  cf.rgbColors = colour == kStoredWhite ? kWhite : colour;
  if (!::ChooseFontA(&cf)) return nullptr;
  HFONT font = ::CreateFontIndirectA(&lf);
  // The colour is written back only after the font exists, so a failed creation also leaves it
  // unchanged.
  if (!font) return nullptr;
  colour = cf.rgbColors == kWhite ? kStoredWhite : cf.rgbColors;
  return font;
}

// The render engine's HSL model, whose first channel is a COLORREF's red.
void RgbToHsl(COLORREF colour, float& hue, float& saturation, float& lightness) {
  CRenderEngine::RgbToHsl(colour, hue, saturation, lightness);
}

void HslToRgb(COLORREF& colour, float hue, float saturation, float lightness) {
  colour = CRenderEngine::HslToRgb(hue, saturation, lightness);
}

}  // namespace SkyvaneLib
