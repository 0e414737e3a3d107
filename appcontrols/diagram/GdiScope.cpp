#include "appcontrols/diagram/GdiScope.h"

#include "appcontrols/diagram/DiagramGeometry.h"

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

}  // namespace diagram
}  // namespace SkyvaneLib
