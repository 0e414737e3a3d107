// The look the list's rows share, and the list's skin attributes.
#include <cstring>

#include "ui/controls/UIControlValues.h"
#include "ui/controls/list/UIList.h"
#include "ui/controls/list/UIListHeader.h"

namespace SkyvaneLib {

// Colours only change the drawing, so they repaint without a relayout; font, text style and
// padding change sizes and so call NeedUpdate instead.
void CListUI::SetColor(DWORD& dwMember, DWORD dwColor) {
  dwMember = dwColor;
  Invalidate();
}

// Rows measure themselves with this font index, so a relayout is requested.
void CListUI::SetItemFont(int index) {
  m_ListInfo.nFont = index;
  NeedUpdate();
}

void CListUI::SetItemTextStyle(UINT uStyle) {
  m_ListInfo.uTextStyle = uStyle;
  NeedUpdate();
}

RECT CListUI::GetItemTextPadding() const { return m_ListInfo.rcTextPadding; }

void CListUI::SetItemTextPadding(RECT rc) {
  m_ListInfo.rcTextPadding = rc;
  NeedUpdate();
}

DWORD CListUI::GetItemTextColor() const { return m_ListInfo.dwTextColor; }
void CListUI::SetItemTextColor(DWORD dwTextColor) { SetColor(m_ListInfo.dwTextColor, dwTextColor); }
DWORD CListUI::GetItemBkColor() const { return m_ListInfo.dwBkColor; }
void CListUI::SetItemBkColor(DWORD dwBkColor) { SetColor(m_ListInfo.dwBkColor, dwBkColor); }
const char* CListUI::GetItemBkImage() const { return m_ListInfo.sBkImage; }
void CListUI::SetItemBkImage(const char* pStrImage) { UISetImageText(this, m_ListInfo.sBkImage, pStrImage); }
bool CListUI::IsAlternateBk() const { return m_ListInfo.bAlternateBk; }

// Only flags the look and repaints.
void CListUI::SetAlternateBk(bool bAlternateBk) {
  m_ListInfo.bAlternateBk = bAlternateBk;
  Invalidate();
}

DWORD CListUI::GetSelectedItemTextColor() const { return m_ListInfo.dwSelectedTextColor; }
void CListUI::SetSelectedItemTextColor(DWORD dwTextColor) { SetColor(m_ListInfo.dwSelectedTextColor, dwTextColor); }
DWORD CListUI::GetSelectedItemBkColor() const { return m_ListInfo.dwSelectedBkColor; }
void CListUI::SetSelectedItemBkColor(DWORD dwBkColor) { SetColor(m_ListInfo.dwSelectedBkColor, dwBkColor); }
const char* CListUI::GetSelectedItemImage() const { return m_ListInfo.sSelectedImage; }
void CListUI::SetSelectedItemImage(const char* pStrImage) { UISetImageText(this, m_ListInfo.sSelectedImage, pStrImage); }
DWORD CListUI::GetHotItemTextColor() const { return m_ListInfo.dwHotTextColor; }
void CListUI::SetHotItemTextColor(DWORD dwTextColor) { SetColor(m_ListInfo.dwHotTextColor, dwTextColor); }
DWORD CListUI::GetHotItemBkColor() const { return m_ListInfo.dwHotBkColor; }
void CListUI::SetHotItemBkColor(DWORD dwBkColor) { SetColor(m_ListInfo.dwHotBkColor, dwBkColor); }
const char* CListUI::GetHotItemImage() const { return m_ListInfo.sHotImage; }
void CListUI::SetHotItemImage(const char* pStrImage) { UISetImageText(this, m_ListInfo.sHotImage, pStrImage); }
DWORD CListUI::GetDisabledItemTextColor() const { return m_ListInfo.dwDisabledTextColor; }
void CListUI::SetDisabledItemTextColor(DWORD dwTextColor) { SetColor(m_ListInfo.dwDisabledTextColor, dwTextColor); }
DWORD CListUI::GetDisabledItemBkColor() const { return m_ListInfo.dwDisabledBkColor; }
void CListUI::SetDisabledItemBkColor(DWORD dwBkColor) { SetColor(m_ListInfo.dwDisabledBkColor, dwBkColor); }
const char* CListUI::GetDisabledItemImage() const { return m_ListInfo.sDisabledImage; }
void CListUI::SetDisabledItemImage(const char* pStrImage) { UISetImageText(this, m_ListInfo.sDisabledImage, pStrImage); }
DWORD CListUI::GetItemLineColor() const { return m_ListInfo.dwLineColor; }
void CListUI::SetItemLineColor(DWORD dwLineColor) { SetColor(m_ListInfo.dwLineColor, dwLineColor); }
bool CListUI::IsItemShowHtml() const { return m_ListInfo.bShowHtml; }

// Setting the value already held returns early, with no relayout.
void CListUI::SetItemShowHtml(bool bShowHtml) {
  if (m_ListInfo.bShowHtml == bShowHtml) return;
  m_ListInfo.bShowHtml = bShowHtml;
  NeedUpdate();
}

bool CListUI::GetScrollSelect() const { return m_bScrollSelect; }
// With this on, the wheel moves the selection rather than scrolling (see DoEvent).
void CListUI::SetScrollSelect(bool bScrollSelect) { m_bScrollSelect = bScrollSelect; }
// Only records the flag; no repaint or relayout follows.
void CListUI::SetMultiExpanding(bool bMultiExpandable) { m_ListInfo.bMultiExpandable = bMultiExpandable; }

void CListUI::SetAttribute(const char* pstrName, const char* pstrValue) {
  // A null name or value is ignored.
  if (pstrName == nullptr || pstrValue == nullptr) return;
  const char* n = pstrName;
  const char* v = pstrValue;
  // Names are matched exactly and with case by strcmp; the first match wins.
  if (strcmp(n, "header") == 0) {
    // Any value other than "hidden" shows the header.
    m_pHeader->SetVisible(strcmp(v, "hidden") != 0);
  } else if (strcmp(n, "headerbkimage") == 0) {
    m_pHeader->SetBkImage(v);
  } else if (strcmp(n, "scrollselect") == 0) {
    SetScrollSelect(UIIsTrue(v));
  } else if (strcmp(n, "multiexpanding") == 0) {
    SetMultiExpanding(UIIsTrue(v));
  } else if (strcmp(n, "itemfont") == 0) {
    // Written straight into the look, unlike SetItemFont, so no relayout is requested; atoi gives
    // 0 for text that is not a number.
    m_ListInfo.nFont = atoi(v);
  } else if (strcmp(n, "itemalign") == 0) {
    // Only the horizontal alignment bits change; the other style bits are kept.
    m_ListInfo.uTextStyle = UIApplyHorizontalAlign(m_ListInfo.uTextStyle, v);
  } else if (strcmp(n, "itemendellipsis") == 0) {
    // Sets or clears DT_END_ELLIPSIS alone, keeping the rest of the style.
    m_ListInfo.uTextStyle = UISetStyleBit(m_ListInfo.uTextStyle, DT_END_ELLIPSIS, UIIsTrue(v));
  } else if (strcmp(n, "itemtextpadding") == 0) {
    // Goes through the setter, so a relayout follows.
    SetItemTextPadding(UIReadRect(v));
  } else if (strcmp(n, "itemtextcolor") == 0) {
    SetItemTextColor(UIReadColor(v));
  } else if (strcmp(n, "itembkcolor") == 0) {
    SetItemBkColor(UIReadColor(v));
  } else if (strcmp(n, "itembkimage") == 0) {
    SetItemBkImage(v);
  } else if (strcmp(n, "itemaltbk") == 0) {
    SetAlternateBk(UIIsTrue(v));
  } else if (strcmp(n, "itemselectedtextcolor") == 0) {
    SetSelectedItemTextColor(UIReadColor(v));
  } else if (strcmp(n, "itemselectedbkcolor") == 0) {
    SetSelectedItemBkColor(UIReadColor(v));
  } else if (strcmp(n, "itemselectedimage") == 0) {
    SetSelectedItemImage(v);
  } else if (strcmp(n, "itemhottextcolor") == 0) {
    SetHotItemTextColor(UIReadColor(v));
  } else if (strcmp(n, "itemhotbkcolor") == 0) {
    SetHotItemBkColor(UIReadColor(v));
  } else if (strcmp(n, "itemhotimage") == 0) {
    SetHotItemImage(v);
  } else if (strcmp(n, "itemdisabledtextcolor") == 0) {
    SetDisabledItemTextColor(UIReadColor(v));
  } else if (strcmp(n, "itemdisabledbkcolor") == 0) {
    SetDisabledItemBkColor(UIReadColor(v));
  } else if (strcmp(n, "itemdisabledimage") == 0) {
    SetDisabledItemImage(v);
  } else if (strcmp(n, "itemlinecolor") == 0) {
    SetItemLineColor(UIReadColor(v));
  } else if (strcmp(n, "itemshowhtml") == 0) {
    SetItemShowHtml(UIIsTrue(v));
  } else {
    // Any other name is handled as a vertical layout attribute.
    CVerticalLayoutUI::SetAttribute(n, v);
  }
}

}  // namespace SkyvaneLib
