// The rows of lists and combo boxes. A row knows its index and owner, keeps its selected flag and hot state,
// paints its background from the owner's shared look and hands the events it does not handle to its owner.
#pragma once
#include "ui/controls/list/UIListRow.h"

namespace SkyvaneLib {

class IListUI;

// The base of the text rows: its DrawItemText is left to them.
class CListElementUI : public CListRowBase<CControlUI> {
 public:
  const char* GetClass() const override;
  LPVOID GetInterface(const char* pstrName) override;
  void DoEvent(tagTEventUI& event) override;
};

// A row that shows its own text; a click selects it and reports "itemclick".
class CListLabelElementUI : public CListElementUI {
 public:
  const char* GetClass() const override;
  LPVOID GetInterface(const char* pstrName) override;
  void DoEvent(tagTEventUI& event) override;
  SIZE EstimateSize(SIZE szAvailable) override;
  void DoPaint(HDC hDC, const RECT& rcPaint) override;
  void DrawItemText(HDC hDC, const RECT& rcItem) override;
};

// A row with one text per column, drawn in the list's column rectangles, from the list's text callback or the
// row's own texts. Marked-up cells may hold links (eight per row); a click on one reports "link".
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
  int LinkAt(POINT pt) const;

  int m_nLinks;
  RECT m_rcLinks[MAX_LINK];
  CStdString m_sLinks[MAX_LINK];
  int m_nHoverLink;
  IListUI* m_pOwnerList;
  CStdPtrArray m_aTexts;  // owned CStdString*, null where a column has none
};

}  // namespace SkyvaneLib
