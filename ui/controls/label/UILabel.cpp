/*
 * Implements the label. Its settings are stored by setters or parsed from attributes, its size is
 * estimated from the default font, and it paints one line inside the text rectangle in the enabled
 * or disabled colour. Subclasses reuse TextRect, TakeDefaultTextColors and DrawOwnText for their
 * own painting.
 */
#include "ui/controls/label/UILabel.h"

#include <cstring>

#include "ui/controls/UIControlValues.h"
#include "ui/core/UIRender.h"

namespace SkyvaneLib {

// Text is centred vertically by default; a font index of -1 and colours of 0 are the "not set"
// values.
CLabelUI::CLabelUI()
    : m_dwTextColor(0),
      m_dwDisabledTextColor(0),
      m_iFont(-1),
      m_uTextStyle(DT_VCENTER),
      m_rcTextPadding{0, 0, 0, 0},
      m_bShowHtml(false) {}

const char* CLabelUI::GetClass() const { return "LabelUI"; }

LPVOID CLabelUI::GetInterface(const char* pstrName) {
  if (pstrName != nullptr && strcmp(pstrName, "Label") == 0) return static_cast<CLabelUI*>(this);
  return CControlUI::GetInterface(pstrName);
}

void CLabelUI::SetTextStyle(UINT uStyle) {
  m_uTextStyle = uStyle;
  Invalidate();
}

UINT CLabelUI::GetTextStyle() const { return m_uTextStyle; }
// The colour setters do not repaint, unlike the style and padding setters.
void CLabelUI::SetTextColor(DWORD dwTextColor) { m_dwTextColor = dwTextColor; }
DWORD CLabelUI::GetTextColor() const { return m_dwTextColor; }
void CLabelUI::SetDisabledTextColor(DWORD dwTextColor) { m_dwDisabledTextColor = dwTextColor; }
DWORD CLabelUI::GetDisabledTextColor() const { return m_dwDisabledTextColor; }
void CLabelUI::SetFont(int index) { m_iFont = index; }
int CLabelUI::GetFont() const { return m_iFont; }
RECT CLabelUI::GetTextPadding() const { return m_rcTextPadding; }

void CLabelUI::SetTextPadding(RECT rc) {
  m_rcTextPadding = rc;
  Invalidate();
}

bool CLabelUI::IsShowHtml() const { return m_bShowHtml; }

void CLabelUI::SetShowHtml(bool bShowHtml) {
  if (m_bShowHtml == bShowHtml) return;
  m_bShowHtml = bShowHtml;
  Invalidate();
}

int CLabelUI::DefaultFontHeight() const {
  if (m_pManager == nullptr) return 0;
  return m_pManager->GetDefaultFontInfo()->tm.tmHeight;
}

SIZE CLabelUI::EstimateSize(SIZE) {
  if (m_cyFixed != 0 || m_pManager == nullptr) return SIZE{m_cxFixed, m_cyFixed};
  // With no fixed height, the height is the default font's height plus 4 (16 gives 20); the width
  // stays the fixed width, which is 0 if unset.
  return SIZE{m_cxFixed, DefaultFontHeight() + 4};
}

void CLabelUI::DoEvent(tagTEventUI& event) {
  switch (event.Type) {
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
      // Hovering changes nothing on a label, and focus events only set the flag.
      return;
    case UIEVENT_SETFOCUS:
      m_bFocused = true;
      return;
    case UIEVENT_KILLFOCUS:
      m_bFocused = false;
      return;
    default:
      CControlUI::DoEvent(event);
  }
}

namespace {

// The align words, looked for in this order; "top" and "bottom" also clear DT_RIGHT.
UINT ApplyAlignWords(UINT uStyle, const char* v) {
  // Each word is looked for with strstr anywhere in the value, so one value can apply several
  // words in this order. For example, "center bottom" applied to DT_VCENTER gives DT_CENTER |
  // DT_BOTTOM, with DT_VCENTER cleared.
  if (strstr(v, "left") != nullptr) uStyle &= ~(DT_CENTER | DT_RIGHT | DT_BOTTOM);
  if (strstr(v, "center") != nullptr) uStyle = (uStyle & ~(DT_RIGHT | DT_BOTTOM)) | DT_CENTER;
  if (strstr(v, "right") != nullptr) uStyle = (uStyle & ~(DT_CENTER | DT_BOTTOM)) | DT_RIGHT;
  if (strstr(v, "top") != nullptr) uStyle &= ~(DT_RIGHT | DT_VCENTER | DT_BOTTOM);
  if (strstr(v, "bottom") != nullptr) uStyle = (uStyle & ~(DT_RIGHT | DT_VCENTER)) | DT_BOTTOM;
  return uStyle;
}

}  // namespace

void CLabelUI::SetAttribute(const char* pstrName, const char* pstrValue) {
  if (pstrName == nullptr || pstrValue == nullptr) return;
  if (strcmp(pstrName, "align") == 0) {
    // The align attribute writes m_uTextStyle directly, without the repaint that SetTextStyle
    // makes.
    m_uTextStyle = ApplyAlignWords(m_uTextStyle, pstrValue);
  } else if (strcmp(pstrName, "endellipsis") == 0) {
    m_uTextStyle = UISetStyleBit(m_uTextStyle, DT_END_ELLIPSIS, UIIsTrue(pstrValue));
  } else if (strcmp(pstrName, "font") == 0) {
    SetFont(atoi(pstrValue));
  } else if (strcmp(pstrName, "textcolor") == 0) {
    SetTextColor(UIReadColor(pstrValue));
  } else if (strcmp(pstrName, "disabledtextcolor") == 0) {
    SetDisabledTextColor(UIReadColor(pstrValue));
  } else if (strcmp(pstrName, "textpadding") == 0) {
    SetTextPadding(UIReadRect(pstrValue));
  } else if (strcmp(pstrName, "showhtml") == 0) {
    SetShowHtml(UIIsTrue(pstrValue));
  } else {
    CControlUI::SetAttribute(pstrName, pstrValue);
  }
}

void CLabelUI::TakeDefaultTextColors() {
  if (m_pManager == nullptr) return;
  // Only 0 counts as unset, so a colour deliberately set to 0 is also replaced.
  if (m_dwTextColor == 0) m_dwTextColor = m_pManager->GetDefaultFontColor();
  if (m_dwDisabledTextColor == 0) m_dwDisabledTextColor = m_pManager->GetDefaultDisabledColor();
}

RECT CLabelUI::TextRect() const {
  return RECT{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
              m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
}

void CLabelUI::DrawOwnText(HDC hDC, DWORD dwColor, UINT uStyle) {
  RECT rc = TextRect();
  if (m_bShowHtml) {
    // Link rectangles are not collected here; nLinks is only a throwaway argument.
    int nLinks = 0;
    CRenderEngine::DrawHtmlText(hDC, m_pManager, rc, m_sText, dwColor, nullptr, nullptr, nLinks, uStyle);
  } else {
    CRenderEngine::DrawTextA(hDC, m_pManager, rc, m_sText, dwColor, m_iFont, uStyle);
  }
}

void CLabelUI::PaintText(HDC hDC) {
  TakeDefaultTextColors();
  if (m_sText.IsEmpty()) return;
  // DT_SINGLELINE is added to whatever style is set, so a label always paints one line; empty text
  // paints nothing but still takes the default colours.
  DrawOwnText(hDC, IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor, m_uTextStyle | DT_SINGLELINE);
}

}  // namespace SkyvaneLib
