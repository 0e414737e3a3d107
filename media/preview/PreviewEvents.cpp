// Mouse and focus events of the preview: selecting a slot, dragging the inset, the text box, the date box and the
// peak box.
#include "media/preview/PreviewGeometry.h"
#include "media/preview/PreviewUI.h"

namespace SkyvaneLib {

// While the mouse is disabled, mouse events go to the parent, or to the base control when there is
// none. Focus, move, press and release are handled here, and enter or leave is swallowed.
void CPreviewUI::DoEvent(tagTEventUI& event) {
  const bool mouse = event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND;
  if (!IsMouseEnabled() && mouse) {
    if (m_pParent != nullptr) {
      m_pParent->DoEvent(event);
    } else {
      CControlUI::DoEvent(event);
    }
    return;
  }
  switch (event.Type) {
    case UIEVENT_SETFOCUS: m_bFocused = true; return;
    case UIEVENT_KILLFOCUS: m_bFocused = false; return;
    case UIEVENT_MOUSEMOVE: OnMouseMove(event); return;
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE: return;
    case UIEVENT_BUTTONUP:
      // Releasing the button ends all four drags at once, whichever one was active. The dragging
      // test in DoInternalPaint then turns false.
      m_bSelectDragging = m_bTextDragging = m_bDateDragging = m_bPeakDragging = false;
      CControlUI::DoEvent(event);
      return;
    case UIEVENT_BUTTONDOWN: OnButtonDown(event); return;
    case UIEVENT_SETCURSOR: SetCursor(LoadCursor(nullptr, IDC_HAND)); return;
    default: CControlUI::DoEvent(event); return;
  }
}

// Each offset becomes anchor minus pointer, and the anchor was offset plus pointer at the press.
// So the offset equals its pressed value when the pointer has not moved. Trace: offset 0, press at
// x = 100, move to 130 gives offset -30, and the box is placed at minus the offset, 30 pixels
// right.
void CPreviewUI::OnMouseMove(const tagTEventUI& event) {
  const POINT pt = event.ptMouse;
  if (m_bSelectSmallBase && m_bSelectDragging) {
    m_iSelectOffset[0] = m_iDragAnchor[0] - pt.x;
    m_iSelectOffset[1] = m_iDragAnchor[1] - pt.y;
    m_bRedraw = true;
  }
  if (m_bTextDragging) {
    m_iTextOffset[0] = m_iDragAnchor[0] - pt.x;
    m_iTextOffset[1] = m_iDragAnchor[1] - pt.y;
  }
  if (m_bDateDragging) {
    m_iDateOffset[0] = m_iDragAnchor[0] - pt.x;
    m_iDateOffset[1] = m_iDragAnchor[1] - pt.y;
  }
  if (m_bPeakDragging) {
    m_iPeakOffset[0] = m_iDragAnchor[0] - pt.x;
    m_iPeakOffset[1] = m_iDragAnchor[1] - pt.y;
  }
}

// Hit tests run in order: inset, date box, text box, then peak box (only while the inset is
// hidden). The first match wins where boxes overlap. A click elsewhere deselects the inset.
void CPreviewUI::OnButtonDown(const tagTEventUI& event) {
  const POINT pt = event.ptMouse;
  auto anchor = [&](const int offset[2]) {
    m_iDragAnchor[0] = offset[0] + pt.x;
    m_iDragAnchor[1] = offset[1] + pt.y;
  };
  auto notify = [&](const char* type) {
    if (m_pManager) m_pManager->SendNotify(this, type, 0, 0, false);
  };
  if (m_bVisibleSmallRect && PtInRect(&m_rcSelect, pt)) {
    // The selection notice is sent only when the selection actually changes.
    if (!m_bSelectSmallBase) {
      m_bSelectSmallBase = true;
      notify("click_s_pre");
    }
    anchor(m_iSelectOffset);
    m_bSelectDragging = true;
    m_bRedraw = true;
  } else if (m_bShowDate && PtInRect(&m_rcDate, pt)) {
    anchor(m_iDateOffset);
    m_bDateDragging = true;
    notify("click_d_pre");
  } else if (m_bShowText && PtInRect(&m_rcText, pt)) {
    anchor(m_iTextOffset);
    m_bTextDragging = true;
    notify("click_t_pre");
  } else if (!m_bVisibleSmallRect && m_bPeakEnabled && PtInRect(&m_rcPeak, pt)) {
    anchor(m_iPeakOffset);
    m_bPeakDragging = true;
  } else {
    if (m_bSelectSmallBase) {
      m_bSelectSmallBase = false;
      notify("click_pre");
    }
    m_bRedraw = true;
  }
}

// The peak box is 160 by 120. PlaceOverlayBox corrects m_iPeakOffset in place when the box had to
// be moved back inside.
void CPreviewUI::ComputeRectSelectPeak(const RECT& r) {
  if (!m_bPeakEnabled) return;
  m_rcPeak = PlaceOverlayBox(r, 160, 120, m_iPeakOffset[0], m_iPeakOffset[1]);
}

}  // namespace SkyvaneLib
