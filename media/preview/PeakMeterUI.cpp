/*
 * Draws a level meter of several bands into a layer it creates and adds to a layer list, and lets
 * levels and peaks fall on each timer step. InitData must run first: it sets the defaults and
 * makes the pens and brushes. SetMeterBands, through Reset, builds the band vector. SetData writes
 * levels and raises peaks, and each change repaints through Refresh and PaintPeakMeter.
 * PaintPeakMeter places the meter relative to the reference rectangle, rebuilds the layer when
 * that rectangle moves, and draws rows or columns by the style bit.
 */
#include "media/preview/PeakMeterUI.h"

#include <algorithm>

#include "media/preview/LayerUI.h"
#include "plat/user.h"
#include "plat/winconst.h"

namespace SkyvaneLib {

namespace {

// Place in the layer list where the meter's layer is inserted.
constexpr int kMeterLayerPlace = 5;

// Each component of a colour less `amount`, not below 0.
COLORREF Darker(COLORREF c, int amount) {
  // Example: RGB(240,240,240) less 15 gives 225 per component, and a component of 10 gives 0
  // rather than wrapping.
  const int r = std::max(0, static_cast<int>(GetRValue(c)) - amount);
  const int g = std::max(0, static_cast<int>(GetGValue(c)) - amount);
  const int b = std::max(0, static_cast<int>(GetBValue(c)) - amount);
  return RGB(r, g, b);
}

void FillWith(HDC dc, const RECT& rc, COLORREF colour) {
  // A brush is made and deleted on each call, so nothing is kept between segments.
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &rc, brush);
  DeleteObject(brush);
}

}  // namespace

// Only the black brush exists until InitData runs. The band vector is empty, so nothing draws
// before SetMeterBands.
CPeakMeterUI::CPeakMeterUI()
    : m_pLayers(nullptr),
      m_pLayer(nullptr),
      m_pManager(nullptr),
      m_rcMeter{},
      m_rcReference{},
      m_iStyle(PMS_HORIZONTAL),
      m_bShowGrid(false),
      m_bShowFalloff(true),
      m_iStarted(0),
      m_iLowLimit(60),
      m_iMediumLimit(80),
      m_iMaxValue(100),
      m_iNumBands(8),
      m_iNumSegments(8),
      m_crNormal(RGB(0, 255, 0)),
      m_crMedium(RGB(255, 255, 0)),
      m_crHigh(RGB(255, 0, 0)),
      m_crBackground(GetSysColor(COLOR_BTNFACE)),
      m_iFalloffDelay(10),
      m_hBlackBrush(CreateSolidBrush(RGB(0, 0, 0))),
      m_hGridPen(nullptr),
      m_hBrushNormal(nullptr),
      m_hBrushMedium(nullptr),
      m_hBrushHigh(nullptr),
      m_hBrushBackground(nullptr),
      m_hOldPen(nullptr) {}

CPeakMeterUI::~CPeakMeterUI() {
  m_aBands.clear();
  DeleteColourObjects();
  if (m_hBlackBrush) DeleteObject(m_hBlackBrush);
}

// Each handle is nulled after deletion, so a second call (from InitData, then from the destructor)
// deletes nothing twice.
void CPeakMeterUI::DeleteColourObjects() {
  for (HGDIOBJ obj : {static_cast<HGDIOBJ>(m_hGridPen), static_cast<HGDIOBJ>(m_hBrushNormal),
                      static_cast<HGDIOBJ>(m_hBrushMedium), static_cast<HGDIOBJ>(m_hBrushHigh),
                      static_cast<HGDIOBJ>(m_hBrushBackground)}) {
    if (obj) DeleteObject(obj);
  }
  m_hGridPen = nullptr;
  m_hBrushNormal = m_hBrushMedium = m_hBrushHigh = m_hBrushBackground = nullptr;
}

// Restores every setting to the constructor's defaults and empties the bands, so SetMeterBands
// must follow before anything draws.
void CPeakMeterUI::InitData(CMultiLayerUI* layers) {
  m_pLayers = layers;
  m_iLowLimit = 60;
  m_iMediumLimit = 80;
  m_iMaxValue = 100;
  m_iNumBands = 8;
  m_iNumSegments = 8;
  m_crNormal = RGB(0, 255, 0);
  m_crMedium = RGB(255, 255, 0);
  m_crHigh = RGB(255, 0, 0);
  m_crBackground = GetSysColor(COLOR_BTNFACE);
  m_iFalloffDelay = 10;
  m_bShowFalloff = true;
  m_iStyle = PMS_HORIZONTAL;
  m_bShowGrid = false;
  m_iStarted = 0;
  // Called again, it makes its objects afresh rather than leaking the first ones.
  DeleteColourObjects();
  // The pen and brushes take the colours current at this moment. SetBandsColor and
  // SetBackgroundColor later change only the COLORREF fields, which the horizontal drawer reads;
  // the vertical drawer reads these brushes.
  m_hGridPen = CreatePen(PS_SOLID, 1, Darker(m_crBackground, 15));
  m_hBrushNormal = CreateSolidBrush(m_crNormal);
  m_hBrushMedium = CreateSolidBrush(m_crMedium);
  m_hBrushHigh = CreateSolidBrush(m_crHigh);
  m_hBrushBackground = CreateSolidBrush(m_crBackground);
  m_aBands.clear();
}

int CPeakMeterUI::Close() {
  m_aBands.clear();
  return 1;
}

void CPeakMeterUI::SetMeterBands(int bands, int segments) {
  // Zero or negative counts leave the previous layout and bands untouched.
  if (bands <= 0 || segments <= 0) return;
  m_iNumBands = bands;
  m_iNumSegments = segments;
  Reset();
}

void CPeakMeterUI::Reset() {
  // Every band starts full, with level and peak at the maximum and hold at the falloff delay, so
  // the timer then lowers it.
  m_aBands.assign(static_cast<size_t>(m_iNumBands), PeakMeterData(m_iMaxValue, m_iMaxValue, m_iFalloffDelay));
}

void CPeakMeterUI::SetBandsColor(COLORREF normal, COLORREF medium, COLORREF high) {
  m_crNormal = normal;
  m_crMedium = medium;
  m_crHigh = high;
}

void CPeakMeterUI::SetRangeValue(int low, int medium, int maximum) {
  m_iLowLimit = low;
  m_iMediumLimit = medium;
  m_iMaxValue = maximum;
}

void CPeakMeterUI::GetRangeValue(int* low, int* medium, int* maximum) const {
  if (low) *low = m_iLowLimit;
  if (medium) *medium = m_iMediumLimit;
  if (maximum) *maximum = m_iMaxValue;
}

void CPeakMeterUI::SetFalloffEffect(bool on) {
  // Repaints only on an actual change.
  if (on == m_bShowFalloff) return;
  m_bShowFalloff = on;
  Refresh();
}

void CPeakMeterUI::ShowGrid(bool show) {
  if (show == m_bShowGrid) return;
  m_bShowGrid = show;
  Refresh();
}

void CPeakMeterUI::SetRectPeak(const RECT& meter) {
  // Clears the started flag before the rectangle moves.
  Stop();
  m_rcMeter = meter;
  Refresh();
}

bool CPeakMeterUI::SetData(const int values[], int start, int count, const RECT& meter, const RECT& reference,
                           CPaintManagerUI* manager) {
  // The rectangles and manager are stored even when the input is rejected below.
  m_pManager = manager;
  m_rcReference = reference;
  m_rcMeter = meter;
  if (start < 0 || values == nullptr) return false;
  for (int i = 0; i < count; i++) {
    const size_t band = static_cast<size_t>(start) + static_cast<size_t>(i);
    // Values past the last band are dropped. Example: with 8 bands, start 6 and count 4 write
    // bands 6 and 7 only.
    if (band >= m_aBands.size()) break;
    int v = values[i];
    if (v < 1) v = 0;
    if (v > m_iMaxValue) v = m_iMaxValue;
    PeakMeterData& data = m_aBands[band];
    // Peaks only rise here, and a new peak restarts its hold count. Lower values change the level
    // alone.
    if (v > data.peak) {
      data.peak = v;
      data.hold = m_iFalloffDelay;
    }
    data.level = v;
  }
  Refresh();
  m_iStarted = 1;
  return true;
}

bool CPeakMeterUI::Start() {
  m_iStarted = 1;
  return true;
}

bool CPeakMeterUI::Stop() {
  const bool was = m_iStarted != 0;
  m_iStarted = 0;
  return was;
}

// Example: with maximum 100 and 8 segments, level falls 12 and peak falls 6 per step. With fewer
// than 2 segments, the falls are 10 and 5.
void CPeakMeterUI::DoTimerProcessing(unsigned int) {
  Refresh();
  const int segments = m_iNumSegments > 0 ? m_iNumSegments : 1;
  const int step = m_iMaxValue / segments;
  const int levelStep = m_iNumSegments < 2 ? m_iMaxValue * 10 / 100 : step;
  const int peakStep = m_iNumSegments < 2 ? 5 : step / 2;
  bool changed = false;
  for (PeakMeterData& band : m_aBands) {
    const PeakMeterData before = band;
    if (band.level > 0) band.level = std::max(0, band.level - levelStep);
    if (band.hold > 0) band.hold--;
    if (band.hold == 0 && band.peak > 0) band.peak = std::max(0, band.peak - peakStep);
    changed = changed || before.level != band.level || before.peak != band.peak || before.hold != band.hold;
  }
  // A pass that changed nothing (all bands at zero) clears the started flag.
  if (!changed) m_iStarted = 0;
}

void CPeakMeterUI::DropLayer() {
  if (m_pLayer == nullptr) return;
  if (m_pLayers) m_pLayers->RemoveAtLayer(m_pLayers->Find(m_pLayer));
  // Puts the layer DC's original pen back before the layer is deleted.
  if (m_hOldPen) SelectObject(m_pLayer->LayerGetDC(), m_hOldPen);
  m_hOldPen = nullptr;
  delete m_pLayer;
  m_pLayer = nullptr;
}

void CPeakMeterUI::PaintPeakMeter() {
  // Without the preview's layer list the meter has nowhere to draw.
  if (m_pLayers == nullptr) return;
  // Meter rectangle relative to the reference. Example: a meter left of 110 and a reference left
  // of 100 give 10.
  const RECT r = {m_rcMeter.left - m_rcReference.left, m_rcMeter.top - m_rcReference.top,
                  m_rcMeter.right - m_rcReference.left, m_rcMeter.bottom - m_rcReference.top};
  if (m_pLayer) {
    const RECT now = m_pLayer->GetRect();
    // A moved or resized meter gets a new layer.
    if (!EqualRect(&now, &r)) DropLayer();
  }
  const bool fresh = m_pLayer == nullptr;
  if (fresh) {
    // An empty rectangle makes no layer and draws nothing.
    if (r.right <= r.left || r.bottom <= r.top) return;
    m_pLayer = new CLayerUI;
    m_pLayer->PrepareLayer(r, false);
    m_pLayer->ApplyTransparentBackGround(m_pManager);
  }
  HDC dc = m_pLayer->LayerGetDC();
  RECT area = {0, 0, r.right - r.left, r.bottom - r.top};
  FillRect(dc, &area, m_hBlackBrush);
  // The grid pen is selected once per layer, and the pen it replaced is kept for DropLayer.
  if (fresh) m_hOldPen = SelectObject(dc, m_hGridPen);
  if (m_iStyle & PMS_VERTICAL) {
    DrawVertBand(dc, area);
  } else {
    DrawHorzBand(dc, area);
  }
  // The layer joins the list only once, after its first drawing.
  if (fresh) m_pLayers->AddLayer(m_pLayer, kMeterLayerPlace);
}

CPeakMeterUI::Indexes CPeakMeterUI::SegmentIndexes() const {
  Indexes ix;
  // Example: 8 segments with limits 60 and 80 of 100 give low 4 and medium 6. Segments 0–3 are
  // normal, 4–5 medium and 6–7 high. With one segment and maximum 100, 10 segments are used.
  ix.segments = m_iNumSegments > 1 ? m_iNumSegments : m_iMaxValue * 10 / 100;
  const int maximum = m_iMaxValue != 0 ? m_iMaxValue : 1;
  ix.low = ix.segments * m_iLowLimit / maximum;
  ix.medium = ix.segments * m_iMediumLimit / maximum;
  return ix;
}

COLORREF CPeakMeterUI::SegmentColor(int j, int lit, const Indexes& ix, COLORREF unlit) const {
  if (j >= lit) return unlit;
  if (j < ix.low) return m_crNormal;
  if (j < ix.medium) return m_crMedium;
  return m_crHigh;
}

HBRUSH CPeakMeterUI::SegmentBrush(int j, int lit, const Indexes& ix) const {
  if (j >= lit) return m_hBrushBackground;
  if (j < ix.low) return m_hBrushNormal;
  if (j < ix.medium) return m_hBrushMedium;
  return m_hBrushHigh;
}

void CPeakMeterUI::DrawGridLine(HDC dc, const RECT& segment, bool vertical) {
  POINT line[2];
  if (vertical) {
    const int x = (segment.left + segment.right) / 2;
    line[0] = {x, segment.top};
    line[1] = {x, segment.bottom};
  } else {
    const int y = (segment.top + segment.bottom) / 2;
    line[0] = {segment.left, y};
    line[1] = {segment.right, y};
  }
  Polyline(dc, line, 2);
}

void CPeakMeterUI::DrawVertBand(HDC dc, RECT& area) {
  const Indexes ix = SegmentIndexes();
  const int bands = static_cast<int>(m_aBands.size());
  if (bands == 0 || ix.segments <= 0 || m_iMaxValue == 0) return;
  const int height = area.bottom - area.top;
  // Bands are rows. The height's remainder goes above the first row. Example: height 100 and 8
  // bands give rows of 12 starting 4 pixels down.
  const int bandHeight = height / bands;
  const int first = area.top + height % bands;
  const int segWidth = (area.right - area.left) / ix.segments;
  for (int b = 0; b < bands; b++) {
    // Example: a level of 50 of 100 over 8 segments lights 4.
    const int lit = ix.segments * m_aBands[static_cast<size_t>(b)].level / m_iMaxValue;
    for (int j = 0; j < ix.segments; j++) {
      RECT seg = {area.left + j * segWidth, first + b * bandHeight, area.left + (j + 1) * segWidth,
                  first + (b + 1) * bandHeight};
      // One-pixel gaps separate segments and rows when there are several.
      if (ix.segments > 1) seg.left += 1;
      if (bands > 1) {
        seg.top += 1;
        seg.bottom -= 1;
      }
      // Grid lines mark the first segment of the medium range and the last segment.
      if (m_bShowGrid && (j == ix.low || j == ix.segments - 1)) DrawGridLine(dc, seg, true);
      HBRUSH brush = SegmentBrush(j, lit, ix);
      // The brushes are null until InitData, so then nothing is filled.
      if (brush) FillRect(dc, &seg, brush);
    }
  }
}

void CPeakMeterUI::DrawHorzBand(HDC dc, RECT& area) {
  const Indexes ix = SegmentIndexes();
  const int bands = static_cast<int>(m_aBands.size());
  if (bands == 0 || ix.segments <= 0 || m_iMaxValue == 0) return;
  const int bandWidth = (area.right - area.left) / bands;
  // Bands are columns, and segment 0 sits at the bottom.
  const int segHeight = (area.bottom - area.top) / ix.segments;
  // Unlit segments are black, or the grid shade when the grid is shown.
  const COLORREF unlit = m_bShowGrid ? Darker(m_crBackground, 15) : RGB(0, 0, 0);
  for (int b = 0; b < bands; b++) {
    const PeakMeterData& band = m_aBands[static_cast<size_t>(b)];
    const int lit = ix.segments * band.level / m_iMaxValue;
    const int left = area.left + b * bandWidth;
    for (int j = 0; j < ix.segments; j++) {
      RECT seg = {left, area.bottom - (j + 1) * segHeight, left + bandWidth, area.bottom - j * segHeight};
      if (bands > 1) {
        seg.left += 1;
        seg.right -= 1;
      }
      if (ix.segments > 1) seg.top += 1;
      if (m_bShowGrid && (j == ix.low || j == ix.segments - 1)) DrawGridLine(dc, seg, false);
      FillWith(dc, seg, SegmentColor(j, lit, ix, unlit));
    }
    if (m_bShowFalloff) {
      // Example: bottom 100, 8 segments of 12 and a peak of 75 give y = 100 − 96·75/100 = 28.
      const int y = area.bottom - ix.segments * segHeight * band.peak / m_iMaxValue;
      // The peak pen is made, selected and deleted for each band, leaving the DC's selected pen as
      // it was.
      HPEN pen = CreatePen(PS_SOLID, 1, Darker(m_crBackground, 60));
      HGDIOBJ old = SelectObject(dc, pen);
      MoveToEx(dc, left, y, nullptr);
      LineTo(dc, left + bandWidth, y);
      SelectObject(dc, old);
      DeleteObject(pen);
    }
  }
}

}  // namespace SkyvaneLib
