// The scroll bar's painting: background, buttons, thumb and rail, each by its state's image with the normal
// image and then a plain outline as fallbacks.
#include <cstdio>

#include "ui/controls/UIControlState.h"
#include "ui/controls/scrollbar/UIScrollBar.h"
#include "ui/core/UIRender.h"

namespace SkyvaneLib {

namespace {

// Outline of a part that has no image to show: red 133, green 228, blue 255.
const DWORD kOutlineColor = 0xFF85E4FF;

}  // namespace

void CScrollBarUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  if (!UIIntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;
  PaintBk(hDC);
  PaintButton1(hDC);
  PaintButton2(hDC);
  PaintThumb(hDC);
  PaintRail(hDC);
}

// Draws the state's image, else the normal one; an image that fails is emptied so it is tried once.
bool CScrollBarUI::PaintPart(HDC hDC, PartImages& images, UINT& uState, const RECT* prcDest) {
  if (IsEnabled())
    uState &= ~UISTATE_DISABLED;
  else
    uState |= UISTATE_DISABLED;
  const char* pModify = nullptr;
  if (prcDest != nullptr) {
    char szModify[64];
    snprintf(szModify, sizeof(szModify), "dest='%d,%d,%d,%d'", prcDest->left - m_rcItem.left,
             prcDest->top - m_rcItem.top, prcDest->right - m_rcItem.left, prcDest->bottom - m_rcItem.top);
    m_sImageModify = szModify;
    pModify = m_sImageModify;
  }
  CStdString* pChosen = nullptr;
  if ((uState & UISTATE_DISABLED) != 0)
    pChosen = &images.disabled;
  else if ((uState & UISTATE_PUSHED) != 0)
    pChosen = &images.pushed;
  else if ((uState & UISTATE_HOT) != 0)
    pChosen = &images.hot;
  for (CStdString* pImage : {pChosen, &images.normal}) {
    if (pImage == nullptr || pImage->IsEmpty()) continue;
    if (DrawImage(hDC, *pImage, pModify)) return true;
    pImage->Empty();
  }
  return false;
}

void CScrollBarUI::PaintPartOutline(HDC hDC, const RECT& rc) { CRenderEngine::DrawRect(hDC, rc, 2, kOutlineColor); }

void CScrollBarUI::PaintBk(HDC hDC) { PaintPart(hDC, m_bk, m_uThumbState, nullptr); }

void CScrollBarUI::PaintButton1(HDC hDC) {
  if (!m_bShowButton1) return;
  if (!PaintPart(hDC, m_button1, m_uButton1State, &m_rcButton1)) PaintPartOutline(hDC, m_rcButton1);
}

void CScrollBarUI::PaintButton2(HDC hDC) {
  if (!m_bShowButton2) return;
  if (!PaintPart(hDC, m_button2, m_uButton2State, &m_rcButton2)) PaintPartOutline(hDC, m_rcButton2);
}

namespace {

bool IsZero(const RECT& rc) { return rc.left == 0 && rc.top == 0 && rc.right == 0 && rc.bottom == 0; }

}  // namespace

void CScrollBarUI::PaintThumb(HDC hDC) {
  if (IsZero(m_rcThumb)) return;
  if (!PaintPart(hDC, m_thumb, m_uThumbState, &m_rcThumb)) PaintPartOutline(hDC, m_rcThumb);
}

void CScrollBarUI::PaintRail(HDC hDC) {
  if (IsZero(m_rcThumb)) return;
  // A square of the bar's thickness in the middle of the thumb.
  RECT rc = m_rcThumb;
  if (m_bHorizontal) {
    rc.left = (m_rcThumb.left + m_rcThumb.right) / 2 - m_cyFixed / 2;
    rc.right = rc.left + m_cyFixed;
  } else {
    rc.top = (m_rcThumb.top + m_rcThumb.bottom) / 2 - m_cxFixed / 2;
    rc.bottom = rc.top + m_cxFixed;
  }
  PaintPart(hDC, m_rail, m_uThumbState, &rc);
}

}  // namespace SkyvaneLib
