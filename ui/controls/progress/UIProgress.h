// A label that shows a value between a minimum and a maximum by drawing its foreground image over the covered
// part, from the left (horizontal) or from the bottom (vertical). Values are stored as given and brought into
// the range when painted.
#pragma once
#include "ui/controls/label/UILabel.h"

namespace SkyvaneLib {

class CProgressUI : public CLabelUI {
 public:
  CProgressUI();

  const char* GetClass() const override;
  LPVOID GetInterface(const char* pstrName) override;
  void SetAttribute(const char* pstrName, const char* pstrValue) override;
  void PaintStatusImage(HDC hDC) override;

  bool IsHorizontal() const;
  void SetHorizontal(bool bHorizontal = true);
  int GetMinValue() const;
  void SetMinValue(int nMin);
  int GetMaxValue() const;
  void SetMaxValue(int nMax);
  int GetValue() const;
  void SetValue(int nValue);
  const char* GetFgImage() const;
  void SetFgImage(const char* pStrImage);

 protected:
  // Brings minimum, maximum and value into shape and stores them back.
  void ClampRange();

  bool m_bHorizontal;
  int m_nMax;
  int m_nMin;
  int m_nValue;
  CStdString m_sForeImage;
  CStdString m_sForeImageModify;
};

}  // namespace SkyvaneLib
