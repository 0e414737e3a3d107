// A list row with one text per column, drawn in the list's column rectangles, from the list's text callback or
// the row's own texts. Marked-up cells may hold links (eight per row); a click on one reports "link".
#pragma once
#include "ui/controls/list/UIListLabelElement.h"

namespace SkyvaneLib {

class CListTextElementUI : public CListLabelElementUI {
 public:
  enum { MAX_LINK = 8 };

  CListTextElementUI();
  ~CListTextElementUI() override;

  const char* GetClass() const override;
  LPVOID GetInterface(const char* pstrName) override;
  UINT GetControlFlags() const override;
  void DoEvent(tagTEventUI& event) override;
  SIZE EstimateSize(SIZE szAvailable) override;
  void SetOwner(CControlUI* pOwner) override;
  void DrawItemText(HDC hDC, const RECT& rcItem) override;

  using CListLabelElementUI::GetText;
  using CListLabelElementUI::SetText;
  // The row's own text of a column; null when it has none.
  const char* GetText(int iIndex) const;
  void SetText(int iIndex, const char* pstrText);
  // The text of link iIndex recorded at the last paint; null outside the recorded links.
  CStdString* GetLinkContent(int iIndex);

 protected:
  int m_nLinks;
  RECT m_rcLinks[MAX_LINK];
  CStdString m_sLinks[MAX_LINK];
  int m_nHoverLink;
  IListUI* m_pOwnerList;
  CStdPtrArray m_aTexts;  // owned CStdString*, null where a column has none
};

}  // namespace SkyvaneLib
