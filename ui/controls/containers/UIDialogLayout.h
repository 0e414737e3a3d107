// Keeps its children where the skin puts them ("pos"), like a dialog template, and moves and stretches chosen
// children by the spare width and height when the layout is larger than the area they cover. The "stretch"
// words of each child, read by the dialog builder, say which ones and how they group.
#pragma once
#include "ui/controls/containers/UIContainer.h"

namespace SkyvaneLib {

// Stretch modes of the children of a dialog layout.
#define UISTRETCH_NEWGROUP 0x00000001
#define UISTRETCH_NEWLINE 0x00000002
#define UISTRETCH_MOVE_X 0x00000004
#define UISTRETCH_MOVE_Y 0x00000008
#define UISTRETCH_SIZE_X 0x00000010
#define UISTRETCH_SIZE_Y 0x00000020

class CDialogLayoutUI : public CContainerUI {
 public:
  CDialogLayoutUI();
  ~CDialogLayoutUI() override;

  const char* GetClass() const override;
  LPVOID GetInterface(const char* pstrName) override;
  void SetPos(RECT rc) override;
  SIZE EstimateSize(SIZE szAvailable) override;

  void SetStretchMode(CControlUI* pControl, UINT uMode);
  RECT RecalcArea();

 protected:
  typedef struct {
    CControlUI* pControl;
    UINT uMode;
    RECT rcItem;
  } STRETCHMODE;

  CStdValArray m_aModes;

 private:
  // How many records after iFirst, up to the next group or line, are stretched (at least 1).
  int CountStretched(int iFirst) const;
  void PlaceRecords(const RECT& rcArea, SIZE szSpare);
};

}  // namespace SkyvaneLib
