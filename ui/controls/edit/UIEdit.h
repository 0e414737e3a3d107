// The one-line text entry field: a label while it is not edited, and a native edit window (CEditWnd) over its
// text area while it has the focus. Every change typed there is copied back at once and announced as
// "textchanged"; Enter announces "return".
#pragma once
#include "ui/controls/label/UILabel.h"

namespace SkyvaneLib {

class CEditWnd;

class CEditUI : public CLabelUI {
  friend class CEditWnd;

 public:
  CEditUI();
  // A copy takes the configuration, never the open native edit.
  CEditUI(const CEditUI& other);
  CEditUI& operator=(const CEditUI& other);
  ~CEditUI() override;

  const char* GetClass() const override;
  LPVOID GetInterface(const char* pstrName) override;
  UINT GetControlFlags() const override;

  void SetEnabled(bool bEnable = true) override;
  void SetText(const char* pstrText) override;
  void SetMaxChar(UINT uMax);
  UINT GetMaxChar() const;
  void SetReadOnly(bool bReadOnly);
  bool IsReadOnly() const;
  void SetPasswordMode(bool bPasswordMode);
  bool IsPasswordMode() const;
  void SetPasswordChar(char cPasswordChar);
  char GetPasswordChar() const;

  const char* GetNormalImage();
  void SetNormalImage(const char* pStrImage);
  const char* GetHotImage();
  void SetHotImage(const char* pStrImage);
  const char* GetFocusedImage();
  void SetFocusedImage(const char* pStrImage);
  const char* GetDisabledImage();
  void SetDisabledImage(const char* pStrImage);
  void SetNativeEditBkColor(DWORD dwBkColor);
  DWORD GetNativeEditBkColor() const;

  void SetPos(RECT rc) override;
  void SetVisible(bool bVisible = true) override;
  void SetInternVisible(bool bVisible = true) override;
  SIZE EstimateSize(SIZE szAvailable) override;
  void DoEvent(tagTEventUI& event) override;
  void SetAttribute(const char* pstrName, const char* pstrValue) override;

  void PaintStatusImage(HDC hDC) override;
  void PaintText(HDC hDC) override;

 protected:
  void CopyConfiguration(const CEditUI& other);
  // Opens the native edit over the text area.
  void OpenNativeEdit();
  // Selects the whole text of the open native edit (0 to 1 when it is empty).
  void SelectAllNative();
  void CloseIfHidden();

  CEditWnd* m_pWindow;
  UINT m_uMaxChar;
  bool m_bReadOnly;
  bool m_bPasswordMode;
  char m_cPasswordChar;
  UINT m_uButtonState;
  CStdString m_sNormalImage;
  CStdString m_sHotImage;
  CStdString m_sFocusedImage;
  CStdString m_sDisabledImage;
  DWORD m_dwEditbkColor;
};

}  // namespace SkyvaneLib
