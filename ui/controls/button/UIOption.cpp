/*
 * Adds a selected state to the button and, for named groups, keeps that state exclusive through
 * the paint manager's option-group lists. An option enters its group when it gets a manager with
 * bInit or when its group name changes. It remembers in m_pGroupManager which manager's list holds
 * it, so that a later change or the destructor removes it from that list. Selected changes the
 * state, clears the other members of the group when selecting, and sends "selectchanged"; Activate
 * calls it after each click.
 */
#include "ui/controls/button/UIOption.h"

#include <cstring>

#include "ui/controls/UIControlState.h"
#include "ui/controls/UIControlValues.h"
#include "ui/core/UIRender.h"

namespace SkyvaneLib {

COptionUI::COptionUI() : m_bSelected(false), m_dwSelectedTextColor(0), m_pGroupManager(nullptr) {}

COptionUI::~COptionUI() { LeaveGroup(); }

const char* COptionUI::GetClass() const { return "OptionUI"; }

LPVOID COptionUI::GetInterface(const char* pstrName) {
  if (pstrName != nullptr && strcmp(pstrName, "Option") == 0) return static_cast<COptionUI*>(this);
  return CButtonUI::GetInterface(pstrName);
}

void COptionUI::LeaveGroup() {
  // Leaving does nothing unless a group was joined, and clearing m_pGroupManager makes a second
  // call harmless.
  if (m_pGroupManager != nullptr && !m_sGroupName.IsEmpty()) m_pGroupManager->RemoveOptionGroup(m_sGroupName, this);
  m_pGroupManager = nullptr;
}

void COptionUI::JoinGroup() {
  if (m_pManager == nullptr || m_sGroupName.IsEmpty()) return;
  // Moving to another manager first removes the entry from the old manager's list.
  if (m_pGroupManager != m_pManager) LeaveGroup();
  m_pManager->AddOptionGroup(m_sGroupName, this);
  m_pGroupManager = m_pManager;
}

void COptionUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  CControlUI::SetManager(pManager, pParent, bInit);
  // Only a call with bInit joins the group; a call without it keeps whatever entry the option
  // already has.
  if (bInit) JoinGroup();
}

const char* COptionUI::GetGroup() const { return m_sGroupName; }

void COptionUI::SetGroup(const char* pStrGroupName) {
  // A null name counts as empty. That leaves any group and makes the option an ungrouped check
  // box.
  const char* pName = pStrGroupName != nullptr ? pStrGroupName : "";
  if (m_sGroupName == pName) return;
  LeaveGroup();
  m_sGroupName = pName;
  JoinGroup();
}

bool COptionUI::IsSelected() const { return m_bSelected; }

void COptionUI::Selected(bool bSelected) {
  // The early return on no change ends the recursion below: clearing a peer that is not selected
  // does nothing and sends no notice.
  if (m_bSelected == bSelected) return;
  m_bSelected = bSelected;
  if (m_bSelected)
    m_uButtonState |= UISTATE_SELECTED;
  else
    m_uButtonState &= ~UISTATE_SELECTED;
  if (m_pManager != nullptr) {
    // An ungrouped option reports both selecting and deselecting. A grouped one reports only
    // selecting, so deselected peers stay silent.
    if (m_sGroupName.IsEmpty()) {
      m_pManager->SendNotify(this, "selectchanged");
    } else if (m_bSelected) {
      if (CStdPtrArray* pGroup = m_pManager->GetOptionGroup(m_sGroupName)) {
        for (int i = 0; i < pGroup->GetSize(); i++) {
          auto* pOther = static_cast<CControlUI*>(pGroup->GetAt(i));
          // Group members that are not options give null here and are skipped.
          auto* pOption = static_cast<COptionUI*>(pOther->GetInterface("Option"));
          if (pOption != nullptr && pOption != this) pOption->Selected(false);
        }
      }
      m_pManager->SendNotify(this, "selectchanged");
    }
  }
  Invalidate();
}

bool COptionUI::Activate() {
  if (!CButtonUI::Activate()) return false;
  // In a group a click can only select, like a radio button; alone it toggles. Clicking an option
  // that is already selected in a group changes nothing and sends no notice.
  if (!m_sGroupName.IsEmpty())
    Selected(true);
  else
    Selected(!m_bSelected);
  return true;
}

void COptionUI::SetEnabled(bool bEnable) {
  CControlUI::SetEnabled(bEnable);
  // Disabling keeps only the selected bit, so the option still paints as selected.
  if (!IsEnabled()) m_uButtonState = m_bSelected ? UISTATE_SELECTED : 0;
}

const char* COptionUI::GetSelectedImage() const { return m_sSelectedImage; }
void COptionUI::SetSelectedImage(const char* pStrImage) { UISetImageText(this, m_sSelectedImage, pStrImage); }
const char* COptionUI::GetForeImage() const { return m_sForeImage; }
void COptionUI::SetForeImage(const char* pStrImage) { UISetImageText(this, m_sForeImage, pStrImage); }
void COptionUI::SetSelectedTextColor(DWORD dwTextColor) { m_dwSelectedTextColor = dwTextColor; }

DWORD COptionUI::GetSelectedTextColor() {
  // A zero colour is replaced by the manager's default font colour on first read, and that value
  // is kept.
  if (m_dwSelectedTextColor == 0 && m_pManager != nullptr) m_dwSelectedTextColor = m_pManager->GetDefaultFontColor();
  return m_dwSelectedTextColor;
}

void COptionUI::SetAttribute(const char* pstrName, const char* pstrValue) {
  if (pstrName == nullptr || pstrValue == nullptr) return;
  if (strcmp(pstrName, "group") == 0)
    SetGroup(pstrValue);
  else if (strcmp(pstrName, "selected") == 0)
    Selected(UIIsTrue(pstrValue));
  else if (strcmp(pstrName, "selectedimage") == 0)
    SetSelectedImage(pstrValue);
  else if (strcmp(pstrName, "foreimage") == 0)
    SetForeImage(pstrValue);
  else if (strcmp(pstrName, "selectedtextcolor") == 0)
    SetSelectedTextColor(UIReadColor(pstrValue));
  else
    CButtonUI::SetAttribute(pstrName, pstrValue);
}

void COptionUI::PaintStatusImage(HDC hDC) {
  // An option never shows its pushed image.
  m_uButtonState &= ~UISTATE_PUSHED;
  // When the option is selected and its selected image draws, it replaces the button's state
  // images. The fore image is drawn on top in every state.
  if (!m_bSelected || !UIDrawImageOnce(this, hDC, m_sSelectedImage)) CButtonUI::PaintStatusImage(hDC);
  UIDrawImageOnce(this, hDC, m_sForeImage);
}

void COptionUI::PaintText(HDC hDC) {
  if (!m_bSelected) {
    CButtonUI::PaintText(hDC);
    return;
  }
  // The selected colour stands in for the text colour for this paint only; hot, pushed and focused colours
  // do not apply.
  const DWORD dwOldTextColor = m_dwTextColor;
  // A selected colour of 0 leaves the normal text colour in use.
  if (m_dwSelectedTextColor != 0) m_dwTextColor = m_dwSelectedTextColor;
  TakeDefaultTextColors();
  if (!m_sText.IsEmpty()) DrawOwnText(hDC, IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor, m_uTextStyle);
  // The original colour is restored, so later unselected paints and the label still see it.
  m_dwTextColor = dwOldTextColor;
}

}  // namespace SkyvaneLib
