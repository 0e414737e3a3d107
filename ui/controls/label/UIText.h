// A multi-line text block whose markup may hold clickable links: it remembers where the last paint laid out up
// to eight link rectangles, shows the hand over them, repaints when the hovered link changes and reports a
// click on one as "link" with the rectangle's index.
#pragma once
#include "ui/controls/label/UILabel.h"

namespace SkyvaneLib {

class CTextUI : public CLabelUI {
 public:
  enum { MAX_LINK = 8 };

  CTextUI();

  const char* GetClass() const override;
  LPVOID GetInterface(const char* pstrName) override;
  UINT GetControlFlags() const override;

  // The target of link rectangle iIndex of the last paint; null outside the recorded links.
  CStdString* GetLinkContent(int iIndex);

  void DoEvent(tagTEventUI& event) override;
  SIZE EstimateSize(SIZE szAvailable) override;
  void PaintText(HDC hDC) override;

 protected:
  int m_nLinks;
  RECT m_rcLinks[MAX_LINK];
  CStdString m_sLinks[MAX_LINK];
  int m_nHoverLink;
};

}  // namespace SkyvaneLib
