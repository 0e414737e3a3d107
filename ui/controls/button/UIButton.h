// The push button: a label that follows the mouse and the keyboard in a small state set, shows an image and a
// text colour per state and reports a completed click as "click". A three-state button keeps its pushed state
// between clicks (a toggle).
#pragma once
#include "ui/controls/label/UILabel.h"

namespace SkyvaneLib {

class CButtonUI : public CLabelUI {
 public:
  CButtonUI();

  const char* GetClass() const override;
  LPVOID GetInterface(const char* pstrName) override;
  UINT GetControlFlags() const override;
  bool Activate() override;
  void SetEnabled(bool bEnable = true) override;
  void DoEvent(tagTEventUI& event) override;
  void SetAttribute(const char* pstrName, const char* pstrValue) override;
  SIZE EstimateSize(SIZE szAvailable) override;
  void PaintStatusImage(HDC hDC) override;
  void PaintText(HDC hDC) override;

  bool IsPushed() const;
  void SetThreeState(bool bThreeState);
  bool GetThreeState() const;

  void SetHotTextColor(DWORD dwColor);
  DWORD GetHotTextColor() const;
  void SetPushedTextColor(DWORD dwColor);
  DWORD GetPushedTextColor() const;
  void SetFocusedTextColor(DWORD dwColor);
  DWORD GetFocusedTextColor() const;

  const char* GetNormalImage() const;
  void SetNormalImage(const char* pStrImage);
  const char* GetHotImage() const;
  void SetHotImage(const char* pStrImage);
  const char* GetPushedImage() const;
  void SetPushedImage(const char* pStrImage);
  const char* GetFocusedImage() const;
  void SetFocusedImage(const char* pStrImage);
  const char* GetDisabledImage() const;
  void SetDisabledImage(const char* pStrImage);

 protected:
  // The focused and disabled bits follow the control before each paint.
  void SyncPaintState();

  UINT m_uButtonState;
  bool m_bThreeState;
  DWORD m_dwHotTextColor;
  DWORD m_dwPushedTextColor;
  DWORD m_dwFocusedTextColor;
  CStdString m_sNormalImage;
  CStdString m_sHotImage;
  CStdString m_sPushedImage;
  CStdString m_sFocusedImage;
  CStdString m_sDisabledImage;
};

}  // namespace SkyvaneLib
