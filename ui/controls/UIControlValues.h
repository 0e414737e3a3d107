// Small readers and painters the controls share: skin values (rectangles, alignment words; colours and booleans
// are read by ui/core's UIReadColor and UIIsTrue) and image attributes that are tried only once.
#pragma once
#include <cstdlib>
#include <cstring>

#include "ui/controls/UIControlState.h"
#include "ui/core/UIControl.h"

namespace SkyvaneLib {

// Four decimal integers left, top, right, bottom.
inline RECT UIReadRect(const char* pstrValue) {
  int a[4];
  UIReadInts(pstrValue, a, 4);
  return RECT{a[0], a[1], a[2], a[3]};
}

// The horizontal alignment words of list rows and column headers: "left", "center", "right", in this order.
inline UINT UIApplyHorizontalAlign(UINT uStyle, const char* pstrValue) {
  if (strstr(pstrValue, "left") != nullptr) uStyle &= ~(DT_CENTER | DT_RIGHT);
  if (strstr(pstrValue, "center") != nullptr) {
    uStyle &= ~DT_RIGHT;
    uStyle |= DT_CENTER;
  }
  if (strstr(pstrValue, "right") != nullptr) {
    uStyle &= ~DT_CENTER;
    uStyle |= DT_RIGHT;
  }
  return uStyle;
}

inline UINT UISetStyleBit(UINT uStyle, UINT uBit, bool bOn) { return bOn ? (uStyle | uBit) : (uStyle & ~uBit); }

// Draws an image attribute string over the control; one that fails to draw is emptied, so a broken image is
// tried once. False when nothing was drawn.
inline bool UIDrawImageOnce(CControlUI* pControl, HDC hDC, CStdString& sImage, const char* pstrModify = nullptr) {
  if (sImage.IsEmpty()) return false;
  if (pControl->DrawImage(hDC, sImage, pstrModify)) return true;
  sImage.Empty();
  return false;
}

// Stores an image attribute string (null as the empty text) and repaints the control.
inline void UISetImageText(CControlUI* pControl, CStdString& sImage, const char* pStrImage) {
  sImage = pStrImage != nullptr ? pStrImage : "";
  pControl->Invalidate();
}

// Mouse events lie strictly between these two markers.
inline bool UIIsMouseEvent(const tagTEventUI& event) {
  return event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND;
}

// The hot bit of an enabled control follows the mouse entering and leaving; a disabled one ignores both.
// False for other events.
inline bool UIFollowHot(CControlUI* pControl, UINT& uState, const tagTEventUI& event) {
  if (event.Type != UIEVENT_MOUSEENTER && event.Type != UIEVENT_MOUSELEAVE) return false;
  if (!pControl->IsEnabled()) return true;
  if (event.Type == UIEVENT_MOUSEENTER)
    uState |= UISTATE_HOT;
  else
    uState &= ~static_cast<UINT>(UISTATE_HOT);
  pControl->Invalidate();
  return true;
}

// Index of the first of the link rectangles that holds pt, -1 for none.
inline int UILinkAt(const RECT* prcLinks, int nLinks, POINT pt) {
  for (int i = 0; i < nLinks; i++)
    if (UIPtInRect(&prcLinks[i], pt)) return i;
  return -1;
}

// The "dest" modifier of a part of a control, in coordinates relative to the control's top-left corner.
inline CStdString UIDestModifier(const RECT& rcPart, const RECT& rcItem) {
  CStdString s;
  s.Format("dest='%d,%d,%d,%d'", static_cast<int>(rcPart.left - rcItem.left), static_cast<int>(rcPart.top - rcItem.top),
           static_cast<int>(rcPart.right - rcItem.left), static_cast<int>(rcPart.bottom - rcItem.top));
  return s;
}

}  // namespace SkyvaneLib
