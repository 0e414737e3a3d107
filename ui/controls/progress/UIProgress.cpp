/*
 * Draws a progress bar as a label whose foreground image covers a share of the control
 * proportional to where the value sits between minimum and maximum. The setters store values as
 * given and only invalidate, and SetAttribute maps fgimage, hor, min, max and value onto them.
 * Each paint first runs ClampRange, which rewrites the stored fields.
 */
#include "ui/controls/progress/UIProgress.h"

#include <climits>
#include <cstring>

#include "ui/controls/UIControlValues.h"

namespace SkyvaneLib {

CProgressUI::CProgressUI() : m_bHorizontal(true), m_nMax(100), m_nMin(0), m_nValue(0) {
  m_uTextStyle = DT_SINGLELINE | DT_CENTER;
  SetFixedHeight(12);
}

const char* CProgressUI::GetClass() const { return "ProgressUI"; }

LPVOID CProgressUI::GetInterface(const char* pstrName) {
  if (pstrName != nullptr && strcmp(pstrName, "Progress") == 0) return static_cast<CProgressUI*>(this);
  return CLabelUI::GetInterface(pstrName);
}

bool CProgressUI::IsHorizontal() const { return m_bHorizontal; }

void CProgressUI::SetHorizontal(bool bHorizontal) {
  if (m_bHorizontal == bHorizontal) return;
  m_bHorizontal = bHorizontal;
  Invalidate();
}

int CProgressUI::GetMinValue() const { return m_nMin; }

void CProgressUI::SetMinValue(int nMin) {
  m_nMin = nMin;
  Invalidate();
}

int CProgressUI::GetMaxValue() const { return m_nMax; }

void CProgressUI::SetMaxValue(int nMax) {
  m_nMax = nMax;
  Invalidate();
}

int CProgressUI::GetValue() const { return m_nValue; }

void CProgressUI::SetValue(int nValue) {
  m_nValue = nValue;
  Invalidate();
}

const char* CProgressUI::GetFgImage() const { return m_sForeImage; }

void CProgressUI::SetFgImage(const char* pStrImage) {
  const char* pImage = pStrImage != nullptr ? pStrImage : "";
  // A null image is treated as the empty text, and setting the same image again causes no repaint.
  if (m_sForeImage == pImage) return;
  m_sForeImage = pImage;
  Invalidate();
}

void CProgressUI::SetAttribute(const char* pstrName, const char* pstrValue) {
  if (pstrName == nullptr || pstrValue == nullptr) return;
  if (strcmp(pstrName, "fgimage") == 0)
    SetFgImage(pstrValue);
  else if (strcmp(pstrName, "hor") == 0)
    SetHorizontal(UIIsTrue(pstrValue));
  else if (strcmp(pstrName, "min") == 0)
    SetMinValue(UIReadInt(pstrValue));
  else if (strcmp(pstrName, "max") == 0)
    SetMaxValue(UIReadInt(pstrValue));
  else if (strcmp(pstrName, "value") == 0)
    SetValue(UIReadInt(pstrValue));
  else
    CLabelUI::SetAttribute(pstrName, pstrValue);
}

void CProgressUI::ClampRange() {
  // An empty or inverted range is widened to one above the minimum: min 5, max 3 gives max 6. At
  // INT_MAX the minimum drops by one so min + 1 cannot overflow. The value is then pulled into
  // [min, max].
  if (m_nMin >= m_nMax) {
    if (m_nMin == INT_MAX) m_nMin--;  // the maximum must stay above it
    m_nMax = m_nMin + 1;
  }
  if (m_nValue > m_nMax) m_nValue = m_nMax;
  if (m_nValue < m_nMin) m_nValue = m_nMin;
}

void CProgressUI::PaintStatusImage(HDC hDC) {
  ClampRange();
  // Products in 64 bits: a wide range times the control's size must not overflow.
  const long long range = static_cast<long long>(m_nMax) - m_nMin;
  const long long w = m_rcItem.right - m_rcItem.left;
  const long long h = m_rcItem.bottom - m_rcItem.top;
  RECT rc = {0, 0, static_cast<LONG>(w), static_cast<LONG>(h)};
  // The range is at least 1 after ClampRange, so the division is safe. Horizontal covers from the
  // left: width 200, range 0..100, value 25 gives right = 200*25/100 = 50. Vertical covers from
  // the bottom: height 80 gives top = (100-25)*80/100 = 60, so rows 60 to 80 are filled.
  if (m_bHorizontal)
    rc.right = static_cast<LONG>(w * (static_cast<long long>(m_nValue) - m_nMin) / range);
  else
    rc.top = static_cast<LONG>((m_nMax - static_cast<long long>(m_nValue)) * h / range);
  if (m_sForeImage.IsEmpty()) return;
  m_sForeImageModify = UIDestModifier(rc, RECT{0, 0, 0, 0});
  UIDrawImageOnce(this, hDC, m_sForeImage, m_sForeImageModify);
}

}  // namespace SkyvaneLib
