// The composition cycle: each timer tick (and each framework paint) takes new frames from the slots' sources,
// refreshes the overlays, draws the layers, publishes on output ticks and shows the picture with its marks.
#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/Time.h"
#include "foundation/TraceFunc.h"
#include "media/preview/PreviewGeometry.h"
#include "media/preview/PreviewUI.h"
#include "media/sources/UICaptureMain.h"
#include "plat/bmp.h"
#include "ui/core/UIRender.h"

namespace SkyvaneLib {

namespace {
// A frame is kept 10 bytes into a 64-byte aligned block, so that its pixels (at byte 54) start a cache line: the
// drawing code reads 32-bit rows in place, and the copy from a source that aligns its pixels the same way moves
// whole lines.
constexpr size_t kFrameLead = 10;
constexpr std::align_val_t kFrameAlign{64};
}  // namespace

void CPreviewUI::TimerSaveNotify(int) {
  if (m_pManager == nullptr) return;
  AdvanceTick();
  DoInternalPaint(m_pManager->GetPaintDC(), m_rcPaintLast, true);
  UpdateFPS();
}

// The counter follows the 10 ms clock, not the ticks delivered: ticks that came late and merged still count, so
// the output keeps its rate on a busy machine. A stall longer than kMaxCatchUp ticks is not made up for.
void CPreviewUI::AdvanceTick() {
  constexpr int kMaxCatchUp = 10;
  const int64_t now = static_cast<int64_t>(GetTickCount());
  m_iTickBefore = m_iTick;
  if (m_iTick == 0) m_llTickOrigin = now;
  const int64_t byClock = (now - m_llTickOrigin) / 10;
  if (byClock > m_iTick + kMaxCatchUp || byClock < m_iTick) {
    m_iTick++;
    m_llTickOrigin = now - static_cast<int64_t>(m_iTick) * 10;
  } else {
    m_iTick = std::max(m_iTick + 1, static_cast<int>(byClock));
  }
}

bool CPreviewUI::TickReached(int every) const { return every > 0 && m_iTick / every > m_iTickBefore / every; }

void CPreviewUI::UpdateFPS() {
  m_iFrames++;
  const float now = UITime::GetFrameTime();
  const float elapsed = now - m_fLastTime;
  if (elapsed > m_fInterval) {
    m_fLastTime = now;
    m_fFPS = static_cast<float>(m_iFrames) / elapsed;
    m_iFrames = 0;
  }
}

void CPreviewUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  m_rcPaintLast = rcPaint;
  m_bRedraw = true;
  m_bPaintNow = true;
  m_rcControl = GetPos();
  DoInternalPaint(hDC, m_rcPaintLast, m_bPaintedOnce);
  m_bPaintedOnce = true;
  CControlUI::DoPaint(hDC, rcPaint);
}

void CPreviewUI::ReleaseMemoryDC() {
  if (m_hMemDC == nullptr) return;
  SelectObject(m_hMemDC, m_hOldPen);
  SelectObject(m_hMemDC, m_hOldBrush);
  SetTextColor(m_hMemDC, m_crOldText);
  SelectObject(m_hMemDC, m_hOldFont);
  SetBkMode(m_hMemDC, m_iOldBkMode);
  SelectObject(m_hMemDC, m_hOldBitmap);
  DeleteObject(m_hMemBitmap);
  DeleteDC(m_hMemDC);
  m_hMemDC = nullptr;
  m_hMemBitmap = nullptr;
}

void CPreviewUI::MakeMemoryDC(HDC hdc, const RECT& r) {
  ReleaseMemoryDC();
  m_hMemDC = CreateCompatibleDC(hdc);
  m_hMemBitmap = CreateCompatibleBitmap(hdc, r.right - r.left, r.bottom - r.top);
  m_hOldBitmap = SelectObject(m_hMemDC, m_hMemBitmap);
  m_iOldBkMode = SetBkMode(m_hMemDC, TRANSPARENT);
  m_hOldFont = SelectObject(m_hMemDC, m_hFontPreview);
  m_crOldText = SetTextColor(m_hMemDC, 0x64FFFF);
  m_hOldBrush = SelectObject(m_hMemDC, GetStockObject(NULL_BRUSH));
  m_hOldPen = SelectObject(m_hMemDC, m_hPenFrame);
}

RECT CPreviewUI::CompositionRect() const {
  const RECT& c = m_rcControl;
  if (c.right <= c.left || c.bottom <= c.top) return RECT{0, 0, m_iWidthOut, m_iHeightOut};
  // The output's proportions, as large as the control holds, centred: the picture is then scaled to the output
  // alike across and down.
  RECT r = FitPicture(c.right - c.left, c.bottom - c.top, m_iWidthOut, m_iHeightOut);
  OffsetRect(&r, c.left, c.top);
  return r;
}

void CPreviewUI::DoInternalPaint(HDC hdc, const RECT&, bool publish) {
  // Before its first paint (its page not shown yet) the control has no place: the picture is composed at the
  // output size all the same, to be published, and shown nowhere (so not at all while not live).
  const bool placed = m_rcControl.right > m_rcControl.left && m_rcControl.bottom > m_rcControl.top;
  if (!placed && !m_bStreamLive) return;
  RECT r = CompositionRect();
  if (r.right <= r.left || r.bottom <= r.top) return;
  ComputeRectSelect(r);
  if (!EqualRect(&r, &m_rcComposed) || m_hMemDC == nullptr) {
    m_rcComposed = r;
    MakeMemoryDC(hdc, r);
    m_bRedraw = true;
  }
  PaintTextBk(m_hMemDC, r);
  PaintDate(m_hMemDC, r);
  PaintLogo(m_hMemDC, r);
  PaintImage(m_hMemDC, r);
  // A picture is composed to be published or to be seen: on output ticks while live, and for the operator's eyes
  // when something changed, at most at the output's rate (or 25 a second) unless a paint or a drag wants it now.
  const int n = TicksPerFrame(m_dFrameRateOut);
  const bool publishTick = publish && m_bStreamLive && TickReached(n);
  const bool shown = placed && IsVisible() && hdc != nullptr;
  const bool dragging = m_bSelectDragging || m_bTextDragging || m_bDateDragging;
  const bool paced = m_iTick - m_iLastCompose >= std::min(n > 0 ? n : 4, 4);
  const bool compose =
      publishTick || (shown && (m_bPaintNow || dragging || (paced && (m_bRedraw || (publish && FrameDue())))));
  m_bPaintNow = false;
  if (!compose) return;
  // While live, only a published picture is on air; a picture composed for the operator's eyes alone is not.
  if ((m_pCaptureArray[0] || m_pCaptureArray[1]) && publish) PaintCaptureVideo(m_hMemDC, publishTick || !m_bStreamLive);
  m_iLastCompose = m_iTick;
  PaintLayer(m_hMemDC, r);
  if (publishTick) Save(m_hMemDC);
  if (shown) {
    // The marks come after the publication: they are never published.
    PaintPrewiewInfo(m_hMemDC, r);
    BitBlt(hdc, r.left, r.top, r.right - r.left, r.bottom - r.top, m_hMemDC, 0, 0, SRCCOPY);
    // What the control shows beside a picture of other proportions.
    const RECT& c = m_rcControl;
    const RECT bars[4] = {{c.left, c.top, c.right, r.top},
                          {c.left, r.bottom, c.right, c.bottom},
                          {c.left, r.top, r.left, r.bottom},
                          {r.right, r.top, c.right, r.bottom}};
    for (const RECT& bar : bars)
      if (bar.right > bar.left && bar.bottom > bar.top) FillRect(hdc, &bar, m_hBrushBlack);
  }
  m_bRedraw = false;
}

// Whether a slot's source has a frame due since the last composition (its rate's ticks, counted as the output's).
bool CPreviewUI::SlotFrameDue(int slot) const {
  UICaptureMain* source = m_pCaptureArray[slot];
  if (source == nullptr) return false;
  const int n = TicksPerFrame(source->GetFrameRate());
  return n > 0 && m_iTick / n > m_iLastCompose / n;
}

bool CPreviewUI::FrameDue() const { return SlotFrameDue(0) || SlotFrameDue(1); }

void CPreviewUI::ComputeRectSelect(const RECT& r) {
  if (!m_bVisibleSmallRect) return;
  m_rcSelect = ComputeInsetRect(r, m_iSelectOffset[0], m_iSelectOffset[1]);
}

void CPreviewUI::RemoveLayer(CLayerUI*& layer) {
  if (layer == nullptr) return;
  const int place = m_Layers.Find(layer);
  if (place >= 0) m_Layers.RemoveAtLayer(place);
  layer->DestroyLayer();
  delete layer;
  layer = nullptr;
}

void CPreviewUI::PaintCaptureVideo(HDC dc, bool onAir) {
  for (int slot = 0; slot < 2; slot++) {
    if (m_pCaptureArray[slot]) PaintSlot(dc, slot, onAir);
  }
}

void CPreviewUI::PaintSlot(HDC dc, int slot, bool onAir) {
  // Only frames that a composed picture shows are taken: a source faster than the output is not scaled in vain. A
  // clip just put in gives its first picture at once to a picture that goes on air: a clip stands its first picture
  // only its own period from its first grab, which a paint between two published pictures would spend.
  const bool first = m_bFirstPictureDue[slot];
  if (first && !onAir) return;
  m_bFirstPictureDue[slot] = false;
  const bool take = first || SlotFrameDue(slot) || (slot == 1 && m_bSelectDragging);
  if (!take) return;
  // A loop's next pass waiting for this one's end goes in here, and this grab takes its first picture.
  OfferReplay(slot);
  UICaptureMain* source = m_pCaptureArray[slot];
  int length = 0;
  BYTE* frame = GrabFrame(length, slot);
  if (frame == nullptr || length <= 0) return;
  // The info header sits at byte 14 of the image, not aligned for reading in place.
  BITMAPINFO info = {};
  memcpy(&info.bmiHeader, frame + sizeof(BITMAPFILEHEADER), sizeof(BITMAPINFOHEADER));
  const BITMAPINFOHEADER* header = &info.bmiHeader;
  // Placed in the rectangle being composed: the control's, or the output's before the first paint.
  const RECT& composed = m_rcComposed;
  RECT target = slot == 0 ? composed : m_rcSelect;
  OffsetRect(&target, -composed.left, -composed.top);
  // A source that does not know its size yet is placed by the size of the frame it gave.
  int srcW = source->GetWidth(), srcH = source->GetHeight();
  if (srcW <= 0 || srcH <= 0) {
    srcW = header->biWidth;
    srcH = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  }
  RECT place = FitPicture(target.right - target.left, target.bottom - target.top, srcW, srcH);
  if (slot == 1) OffsetRect(&place, m_rcSelect.left - composed.left, m_rcSelect.top - composed.top);
  CLayerUI remembered;
  bool hadLayer = false;
  CLayerUI*& layer = m_pLayerCapture[slot];
  if (layer) {
    const RECT now = layer->GetRect();
    if (!EqualRect(&now, &place) && m_Layers.Find(layer) >= 0) {
      remembered.CopyAdjustments(*layer);
      hadLayer = true;
      RemoveLayer(layer);
    }
  }
  if (layer == nullptr) {
    layer = new (std::nothrow) CLayerUI;
    if (layer) {
      layer->PrepareLayer(place, true);
      if (hadLayer) layer->CopyAdjustments(remembered);
      m_Layers.AddLayer(layer, slot);
    }
  }
  if (layer && layer->LayerGetDC()) {
    HDC layerDC = layer->LayerGetDC();
    const RECT rc = layer->GetRect();
    const int mode = SetStretchBltMode(layerDC, HALFTONE);
    const int rows = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    StretchDIBits(layerDC, 0, 0, rc.right - rc.left, rc.bottom - rc.top, 0, 0, header->biWidth, rows,
                  frame + plat::kBmpHeadersSize, &info, DIB_RGB_COLORS, SRCCOPY);
    SetStretchBltMode(layerDC, mode);
  }
  m_bRedraw = true;
}

BYTE* CPreviewUI::GrabFrame(int& length, int slot) {
  UICaptureMain* source = m_pCaptureArray[slot];
  try {
    unsigned char* data = source ? source->sgGrabData() : nullptr;
    BITMAPINFOHEADER* header = source ? source->sgGetSampleGrabberInfoHeader() : nullptr;
    // The header is checked against what the source really handed out, never trusted alone.
    const unsigned long bytes = data && header ? GrabImageBytes(header, source->sgGrabDataLength()) : 0;
    if (bytes == 0 || (header->biBitCount != 24 && header->biBitCount != 32)) {
      length = -1;
      return nullptr;
    }
    const int size = static_cast<int>(bytes + plat::kBmpHeadersSize);
    if (m_pFrameBuffer[slot] == nullptr || m_iFrameLength[slot] != size) {
      FreeFrame(slot);
      m_pFrameBuffer[slot] = static_cast<BYTE*>(::operator new[](static_cast<size_t>(size) + kFrameLead, kFrameAlign)) +
                             kFrameLead;
      m_iFrameLength[slot] = size;
    }
    memcpy(m_pFrameBuffer[slot], data, static_cast<size_t>(size));
    // The pixels are read by the checked header, whatever the copied one says.
    memcpy(m_pFrameBuffer[slot] + sizeof(BITMAPFILEHEADER), header, sizeof(BITMAPINFOHEADER));
    length = size;
    return m_pFrameBuffer[slot];
  } catch (...) {
    UITraceFunc::__Trace2("%s.%d: Exception non gérer", "SkyvaneLib::CPreviewUI::GrabFrame", __LINE__);
    length = -1;
    return nullptr;
  }
}

void CPreviewUI::FreeFrame(int slot) {
  if (m_pFrameBuffer[slot]) ::operator delete[](m_pFrameBuffer[slot] - kFrameLead, kFrameAlign);
  m_pFrameBuffer[slot] = nullptr;
  m_iFrameLength[slot] = 0;
}

void CPreviewUI::PaintLayer(HDC dc, RECT& r) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  const RECT all = {0, 0, w, h};
  RECT inset = m_rcSelect;
  OffsetRect(&inset, -r.left, -r.top);
  UICaptureMain* main = m_pCaptureArray[0];
  UICaptureMain* small = m_pCaptureArray[1];
  const bool smallBank = small && small->TypeMedia() == TYPE_MEDIA_BANK;
  if (main == nullptr) {
    FillRect(dc, &all, m_hBrushBank[0]);
    if (smallBank) FillRect(dc, &inset, m_hBrushBank[1]);
  } else {
    FillRect(dc, &all, main->TypeMedia() == TYPE_MEDIA_BANK ? m_hBrushBank[0] : m_hBrushBlack);
  }
  m_Layers.DrawAllLayer(dc, inset, m_hBrushBlack);
  PaintText(dc, r);
  if (main && smallBank) FillRect(dc, &inset, m_hBrushBank[1]);
}

void CPreviewUI::PaintPrewiewInfo(HDC dc, RECT& r) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  RECT all = {0, 0, w, h};
  RECT inset = m_rcSelect;
  OffsetRect(&inset, -r.left, -r.top);
  const bool emptyInset = m_bVisibleSmallRect && m_pCaptureArray[1] == nullptr;
  if (emptyInset) CRenderEngine::DrawColor(dc, inset, static_cast<DWORD>(m_iColorEmptyInset), 125);
  const RECT& frame = m_bSelectSmallBase ? inset : all;
  Rectangle(dc, frame.left, frame.top, frame.right, frame.bottom);
  if (m_pCaptureArray[0] == nullptr) DrawTextA(dc, "1", -1, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (emptyInset) DrawTextA(dc, "2", -1, &inset, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

}  // namespace SkyvaneLib
