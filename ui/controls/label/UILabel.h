// One line of text, plain or marked up, inside the control less a text padding, in a colour that follows the
// enabled state. The base of the button, the option, the text block, the progress bar and the edit box.
#pragma once
#include "ui/core/UIControl.h"

namespace SkyvaneLib {

class CLabelUI : public CControlUI {
 public:
  CLabelUI();

  const char* GetClass() const override;
  LPVOID GetInterface(const char* pstrName) override;

  void SetTextStyle(UINT uStyle);
  UINT GetTextStyle() const;
  void SetTextColor(DWORD dwTextColor);
  DWORD GetTextColor() const;
  void SetDisabledTextColor(DWORD dwTextColor);
  DWORD GetDisabledTextColor() const;
  void SetFont(int index);
  int GetFont() const;
  RECT GetTextPadding() const;
  void SetTextPadding(RECT rc);
  bool IsShowHtml() const;
  void SetShowHtml(bool bShowHtml = true);

  SIZE EstimateSize(SIZE szAvailable) override;
  void DoEvent(tagTEventUI& event) override;
  void SetAttribute(const char* pstrName, const char* pstrValue) override;
  void PaintText(HDC hDC) override;

 protected:
  // Colours left at 0 take the window's defaults at the first paint and keep them.
  void TakeDefaultTextColors();
  // The item rectangle less the text padding.
  RECT TextRect() const;
  // Draws the text (markup or plain with the control's font) in the text rectangle.
  void DrawOwnText(HDC hDC, DWORD dwColor, UINT uStyle);
  // The default font's height, or 0 without a manager.
  int DefaultFontHeight() const;

  DWORD m_dwTextColor;
  DWORD m_dwDisabledTextColor;
  int m_iFont;
  UINT m_uTextStyle;
  RECT m_rcTextPadding;
  bool m_bShowHtml;
};

}  // namespace SkyvaneLib
