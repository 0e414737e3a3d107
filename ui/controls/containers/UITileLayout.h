// Arranges the visible children in a grid of equal-width columns, row by row; each row is as high as its
// tallest tile and each tile is centred in its cell. Scrolls vertically.
#pragma once
#include "ui/controls/containers/UIContainer.h"

namespace SkyvaneLib {

class CTileLayoutUI : public CContainerUI {
 public:
  CTileLayoutUI();

  const char* GetClass() const override;
  LPVOID GetInterface(const char* pstrName) override;
  void SetPos(RECT rc) override;
  void SetAttribute(const char* pstrName, const char* pstrValue) override;

  int GetColumns() const;
  void SetColumns(int nCols);

 protected:
  int m_nColumns;

 private:
  // The height of the row that begins with the child at iFirst, measured over its tiles.
  int MeasureRow(int iFirst, int cxCell, int iHalfPadding) const;
};

}  // namespace SkyvaneLib
