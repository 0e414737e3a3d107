// An LED-style level meter of several bands drawn into one layer (place 5) of the live picture: lit segments in
// green, yellow and red by range, an optional grid and a falling peak line; each timer step lets levels and peaks
// fall.
#pragma once

#include <vector>

#include "plat/gdi.h"

namespace SkyvaneLib {

class CLayerUI;
class CMultiLayerUI;
class CPaintManagerUI;

// One band: its level, its peak (falloff) level and how many more steps the peak holds. Compared by level.
struct PeakMeterData {
  int level = 0;
  int peak = 0;  // the falloff level
  int hold = 0;  // steps the peak stays where it is

  PeakMeterData() = default;
  PeakMeterData(int value, int falloff, int holdSteps) : level(value), peak(falloff), hold(holdSteps) {}
  bool IsEqual(const PeakMeterData& o) const { return level == o.level; }
  bool IsGreater(const PeakMeterData& o) const { return level > o.level; }
  bool IsLower(const PeakMeterData& o) const { return level < o.level; }
  bool operator==(const PeakMeterData& o) const { return IsEqual(o); }
  bool operator!=(const PeakMeterData& o) const { return !IsEqual(o); }
  bool operator>(const PeakMeterData& o) const { return IsGreater(o); }
  bool operator<(const PeakMeterData& o) const { return IsLower(o); }
  bool operator>=(const PeakMeterData& o) const { return !IsLower(o); }
  bool operator<=(const PeakMeterData& o) const { return !IsGreater(o); }
};
static_assert(sizeof(PeakMeterData) == 12, "three 32-bit values");

class CPeakMeterUI {
 public:
  enum { PMS_HORIZONTAL = 0, PMS_VERTICAL = 1 };  // style bit 0: bands drawn as rows

  CPeakMeterUI();
  virtual ~CPeakMeterUI();
  // The meter owns GDI objects and a layer: it is never copied.
  CPeakMeterUI(const CPeakMeterUI&) = delete;
  CPeakMeterUI& operator=(const CPeakMeterUI&) = delete;

  void InitData(CMultiLayerUI* layers);
  int Close();
  void SetMeterBands(int bands, int segments);
  void SetMeterStyle(int style) { m_iStyle = style; }
  void SetBackgroundColor(COLORREF colour) { m_crBackground = colour; }
  void SetBandsColor(COLORREF normal, COLORREF medium, COLORREF high);
  void SetRangeValue(int low, int medium, int maximum);
  void GetRangeValue(int* low, int* medium, int* maximum) const;
  void SetFalloffDelay(int steps) { m_iFalloffDelay = steps; }
  void SetFalloffEffect(bool on);
  bool GetFalloffEffect() const { return m_bShowFalloff; }
  void ShowGrid(bool show);
  bool IsGridVisible() const { return m_bShowGrid; }
  void SetRectPeak(const RECT& meter);
  bool SetData(const int values[], int start, int count, const RECT& meter, const RECT& reference,
               CPaintManagerUI* manager);
  void Refresh() { PaintPeakMeter(); }
  bool Start();
  bool Stop();
  bool IsStarted() const { return m_iStarted != 0; }
  virtual void DoTimerProcessing(unsigned int id);
  void PaintPeakMeter();

  int GetBandCount() const { return static_cast<int>(m_aBands.size()); }
  const PeakMeterData& GetBand(int i) const { return m_aBands[static_cast<size_t>(i)]; }
  CLayerUI* GetLayer() const { return m_pLayer; }

 protected:
  void Reset();
  void DrawVertBand(HDC dc, RECT& area);
  void DrawHorzBand(HDC dc, RECT& area);

 private:
  struct Indexes {
    int segments;
    int low;
    int medium;
  };
  Indexes SegmentIndexes() const;
  // The colour of segment j of a band with `lit` lit segments; unlit segments answer `unlit`.
  COLORREF SegmentColor(int j, int lit, const Indexes& ix, COLORREF unlit) const;
  HBRUSH SegmentBrush(int j, int lit, const Indexes& ix) const;
  void DrawGridLine(HDC dc, const RECT& segment, bool vertical);
  void DeleteColourObjects();
  void DropLayer();

  CMultiLayerUI* m_pLayers;
  CLayerUI* m_pLayer;
  CPaintManagerUI* m_pManager;
  RECT m_rcMeter;
  RECT m_rcReference;
  int m_iStyle;
  bool m_bShowGrid;
  bool m_bShowFalloff;
  int m_iStarted;
  int m_iLowLimit;
  int m_iMediumLimit;
  int m_iMaxValue;
  int m_iNumBands;
  int m_iNumSegments;
  COLORREF m_crNormal;
  COLORREF m_crMedium;
  COLORREF m_crHigh;
  COLORREF m_crBackground;
  int m_iFalloffDelay;
  HBRUSH m_hBlackBrush;
  HPEN m_hGridPen;
  HBRUSH m_hBrushNormal;
  HBRUSH m_hBrushMedium;
  HBRUSH m_hBrushHigh;
  HBRUSH m_hBrushBackground;
  HGDIOBJ m_hOldPen;
  std::vector<PeakMeterData> m_aBands;
};

}  // namespace SkyvaneLib
