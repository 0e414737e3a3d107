// One column header of a list: a text with state images and a separator band at one edge that the user drags
// to change the column's width; a click on it reports "headerclick".
#pragma once
#include "ui/core/UIControl.h"

namespace SkyvaneLib {

class CListHeaderItemUI : public CControlUI {
 public:
  CListHeaderItemUI();

  const char* GetClass() const override;
  LPVOID GetInterface(const char* pstrName) override;
  UINT GetControlFlags() const override;
  void SetEnabled(bool bEnable = true) override;
  void DoEvent(tagTEventUI& event) override;
  void SetAttribute(const char* pstrName, const char* pstrValue) override;
  SIZE EstimateSize(SIZE szAvailable) override;
  void PaintStatusImage(HDC hDC) override;
  void PaintText(HDC hDC) override;

  bool IsDragable() const;
  void SetDragable(bool bDragable);
  int GetSepWidth() const;
  void SetSepWidth(int iWidth);
  UINT GetTextStyle() const;
  void SetTextStyle(UINT uStyle);
  DWORD GetTextColor() const;
  void SetTextColor(DWORD dwTextColor);
  RECT GetTextPadding() const;
  void SetTextPadding(RECT rc);
  void SetFont(int index);
  bool IsShowHtml() const;
  void SetShowHtml(bool bShowHtml = true);
  const char* GetNormalImage() const;
  void SetNormalImage(const char* pStrImage);
  const char* GetHotImage() const;
  void SetHotImage(const char* pStrImage);
  const char* GetPushedImage() const;
  void SetPushedImage(const char* pStrImage);
  const char* GetFocusedImage() const;
  void SetFocusedImage(const char* pStrImage);
  const char* GetSepImage() const;
  void SetSepImage(const char* pStrImage);

  // The separator band: at the right edge for a positive width, at the left edge for a negative one.
  RECT GetThumbRect() const;

 protected:
  // One drag step to the mouse x: accepted only while the column stays wider than its minimum width.
  void DragTo(POINT pt);

  POINT m_ptLastMouse;
  bool m_bDragable;
  UINT m_uButtonState;
  int m_iSepWidth;
  DWORD m_dwTextColor;
  int m_iFont;
  UINT m_uTextStyle;
  bool m_bShowHtml;
  RECT m_rcTextPadding;
  CStdString m_sNormalImage;
  CStdString m_sHotImage;
  CStdString m_sPushedImage;
  CStdString m_sFocusedImage;
  CStdString m_sSepImage;
  CStdString m_sSepImageModify;
};

}  // namespace SkyvaneLib
