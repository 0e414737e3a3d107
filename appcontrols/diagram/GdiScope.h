// Objects selected into a DC for one drawing: the previous objects and background mode come back, and the
// objects created for the drawing are deleted, when the scope ends.
#pragma once

#include <string_view>
#include <vector>

#include "plat/gdi.h"

namespace SkyvaneLib {
namespace diagram {

class CGdiScope {
 public:
  explicit CGdiScope(HDC dc) : m_dc(dc) {}
  ~CGdiScope();
  CGdiScope(const CGdiScope&) = delete;
  CGdiScope& operator=(const CGdiScope&) = delete;

  // Selects a stock object (or one owned elsewhere).
  void Use(HGDIOBJ object);
  // Selects an object created for this drawing; the scope deletes it.
  void Own(HGDIOBJ object);
  void Transparent();

 private:
  HDC m_dc;
  std::vector<HGDIOBJ> m_previous;
  std::vector<HGDIOBJ> m_owned;
  int m_previousBkMode = 0;
};

// The title font of the shapes: "Courier New", 12 units high at the zoom.
HFONT CreateTitleFont(double zoom);

// A title drawn with the DC's font into rect as DrawText formats it, at the cost of what can be shown: nothing is
// laid out when rect is outside the area being painted, and at most kShownTitleChars characters are drawn.
constexpr size_t kShownTitleChars = 32768;
void DrawTitleText(HDC dc, std::string_view title, RECT rect, UINT format);

}  // namespace diagram
}  // namespace SkyvaneLib
