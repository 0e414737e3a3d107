// A progress bar with a thumb that the user drags, clicks to or moves with the wheel. A press reports
// "entervaluechanged"; a value set by a release or the wheel reports "valuechanged".
#pragma once
#include "ui/controls/progress/UIProgress.h"

namespace SkyvaneLib {

class CSliderUI : public CProgressUI {
 public:
  CSliderUI();

  const char* GetClass() const override;
  LPVOID GetInterface(const char* pstrName) override;
  UINT GetControlFlags() const override;
  void SetEnabled(bool bEnable = true) override;
  void DoEvent(tagTEventUI& event) override;
  void SetAttribute(const char* pstrName, const char* pstrValue) override;
  void PaintStatusImage(HDC hDC) override;

  int GetChangeStep() const;
  void SetChangeStep(int step);
  void SetThumbSize(SIZE szXY);
  // The thumb's rectangle in window coordinates, at the stored value.
  RECT GetThumbRect() const;
  const char* GetThumbImage() const;
  void SetThumbImage(const char* pStrImage);
  const char* GetThumbHotImage() const;
  void SetThumbHotImage(const char* pStrImage);
  const char* GetThumbPushedImage() const;
  void SetThumbPushedImage(const char* pStrImage);

 protected:
  // The value a release or a drag at pt stands for.
  int ValueAt(POINT pt) const;

  SIZE m_szThumb;
  UINT m_uButtonState;
  int m_nStep;
  CStdString m_sThumbImage;
  CStdString m_sThumbHotImage;
  CStdString m_sThumbPushedImage;
  CStdString m_sImageModify;
};

}  // namespace SkyvaneLib
