#include "appcontrols/diagram/GdiScope.h"

#include <algorithm>

#include "appcontrols/diagram/DiagramGeometry.h"
#include "ui/core/UIControl.h"

namespace SkyvaneLib {
namespace diagram {

CGdiScope::~CGdiScope() {
  for (auto it = m_previous.rbegin(); it != m_previous.rend(); ++it) SelectObject(m_dc, *it);
  if (m_previousBkMode) SetBkMode(m_dc, m_previousBkMode);
  for (HGDIOBJ object : m_owned) DeleteObject(object);
}

void CGdiScope::Use(HGDIOBJ object) {
  if (HGDIOBJ previous = SelectObject(m_dc, object)) m_previous.push_back(previous);
}

void CGdiScope::Own(HGDIOBJ object) {
  if (!object) return;
  m_owned.push_back(object);
  Use(object);
}

void CGdiScope::Transparent() {
  const int previous = SetBkMode(m_dc, TRANSPARENT);
  if (!m_previousBkMode) m_previousBkMode = previous;
}

HFONT CreateTitleFont(double zoom) {
  return CreateFontA(-Rounded(zoom * 12), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Courier New");
}

// 32768 characters of the title font fill more than a 1280 x 1024 view at zoom 1 (some 13,000 cells): a title
// of a file's megabytes would cost every paint seconds of the window's thread for text no one can see.
void DrawTitleText(HDC dc, std::string_view title, RECT rect, UINT format) {
  if (title.empty()) return;
  RECT clip;
  const int kind = GetClipBox(dc, &clip);
  RECT meets;
  if (!(format & DT_NOCLIP) && (kind == SIMPLEREGION || kind == COMPLEXREGION) && !UIIntersectRect(&meets, &clip, &rect))
    return;
  const size_t shown = std::min(title.size(), kShownTitleChars);
  DrawTextA(dc, title.data(), static_cast<int>(shown), &rect, format);
}

}  // namespace diagram
}  // namespace SkyvaneLib
