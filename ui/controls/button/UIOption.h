// A button with a selected state: a check box without a group, a radio button in a named group of the window's
// paint manager, where at most one option is selected. A change is reported as "selectchanged".
#pragma once
#include "ui/controls/button/UIButton.h"

namespace SkyvaneLib {

class COptionUI : public CButtonUI {
 public:
  COptionUI();
  // A copy would not be in the group; nothing copies options.
  COptionUI(const COptionUI&) = delete;
  COptionUI& operator=(const COptionUI&) = delete;
  ~COptionUI() override;

  const char* GetClass() const override;
  LPVOID GetInterface(const char* pstrName) override;
  bool Activate() override;
  void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
  void SetEnabled(bool bEnable = true) override;
  void SetAttribute(const char* pstrName, const char* pstrValue) override;
  void PaintStatusImage(HDC hDC) override;
  void PaintText(HDC hDC) override;

  bool IsSelected() const;
  void Selected(bool bSelected);
  const char* GetGroup() const;
  void SetGroup(const char* pStrGroupName);

  const char* GetSelectedImage() const;
  void SetSelectedImage(const char* pStrImage);
  const char* GetForeImage() const;
  void SetForeImage(const char* pStrImage);
  void SetSelectedTextColor(DWORD dwTextColor);
  DWORD GetSelectedTextColor();

 protected:
  // Enters the group of the current manager, leaving the group of any other manager it was entered in.
  void JoinGroup();
  void LeaveGroup();

  bool m_bSelected;
  CStdString m_sGroupName;
  DWORD m_dwSelectedTextColor;
  CStdString m_sSelectedImage;
  CStdString m_sForeImage;
  // The manager whose group holds this option: the builder takes the manager away for a while, and an option
  // deleted meanwhile must still leave its group.
  CPaintManagerUI* m_pGroupManager;
};

}  // namespace SkyvaneLib
