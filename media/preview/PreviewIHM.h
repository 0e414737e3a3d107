// The operator's settings of one live preview: selected slot, inset, live publishing, the text and date overlays,
// the colour of each colour-bank slot and the media lists the main window shows for the preview. The preview
// control derives from it and reads the fields while it composes.
#pragma once

#include <vector>

#include "appcontrols/lists/MediaItem.h"
#include "foundation/DateTime.h"
#include "foundation/StdString.h"
#include "plat/gdi.h"

namespace SkyvaneLib {

// Height of the date font: 12, 16 or 24 pixels.
enum EEnumTypeDataTimeSize : int {  // any other value is stored and changes nothing
  TYPE_DATETIME_SIZE_SMALL = 0,
  TYPE_DATETIME_SIZE_MEDIUM = 1,
  TYPE_DATETIME_SIZE_LARGE = 2,
};

class CPreviewIHM {
 public:
  enum { MAX_LIGNE_TEXT = 100, MAX_DATE_TEXT = 100 };

  CPreviewIHM();
  // A copy is one more live preview and owns fonts of its own (the same faces).
  CPreviewIHM(const CPreviewIHM& other);
  CPreviewIHM& operator=(const CPreviewIHM& other);
  virtual ~CPreviewIHM();

  void _SetSelectSmallBase(bool select) { m_bSelectSmallBase = select; }
  bool _GetSelectSmallBase() const { return m_bSelectSmallBase; }
  void _ToggleStreamLive() { m_bStreamLive = !m_bStreamLive; }
  bool _GetStreamLive() const { return m_bStreamLive; }
  void _SetVisibleSmallRect(bool visible) { m_bVisibleSmallRect = visible; }
  bool _GetVisibleSmallRect() const { return m_bVisibleSmallRect; }
  void _SetShowText(bool show) { m_bShowText = show; }
  bool _GetShowText() const { return m_bShowText; }
  void _SetShowDate(bool show) { m_bShowDate = show; }
  bool _GetShowDate() const { return m_bShowDate; }
  void _SetBackgroundColorText(DWORD colour) { m_dwBackgroundColorText = colour; }
  DWORD _GetBackgroundColorText() const { return m_dwBackgroundColorText; }
  void _SetTransparencyText(BYTE alpha) { m_byTransparencyText = alpha; }
  BYTE _GetTransparencyText() const { return m_byTransparencyText; }
  void _SetTransparencyBackgroundText(BYTE alpha) { m_byTransparencyBackgroundText = alpha; }
  BYTE _GetTransparencyBackgroundText() const { return m_byTransparencyBackgroundText; }
  void _SetColorText(DWORD colour) { m_dwColorText = colour; }
  DWORD _GetColorText() const { return m_dwColorText; }
  void _SetFontText(HFONT font) { m_hFontText = font; }
  HFONT _GetFontText() const { return m_hFontText; }
  // The number of lines drawn, kept within 0 to 100 (there are 100 lines).
  void _SetLigneText(int count);
  int _GetLigneText() const { return m_iLigneText; }
  void _SetFontDateText(HFONT font) { m_hFontDateText = font; }
  HFONT _GetFontDateText() const { return m_hFontDateText; }
  // Slots 0 (main) and 1 (inset); another slot is ignored (and answers 0).
  void _SetBackgroundColorBank(int slot, DWORD colour);
  DWORD _GetBackgroundColorBank(int slot) const;
  void _SetBackgroundColorDate(DWORD colour) { m_dwBackgroundColorDate = colour; }
  DWORD _GetBackgroundColorDate() const { return m_dwBackgroundColorDate; }
  void _SetRgbColorDate(DWORD colour) { m_dwRgbColorDate = colour; }
  DWORD _GetRgbColorDate() const { return m_dwRgbColorDate; }
  void _SetTypeTime(EEnumTypeTime type) { m_eTypeTime = type; }
  EEnumTypeTime _GetTypeTime() const { return m_eTypeTime; }
  void _SetTypeDate(EEnumTypeDate type) { m_eTypeDate = type; }
  EEnumTypeDate _GetTypeDate() const { return m_eTypeDate; }
  void _SetTypeDateTimeSize(EEnumTypeDataTimeSize size) { m_eTypeDateTimeSize = size; }
  EEnumTypeDataTimeSize _GetTypeDateTimeSize() const { return m_eTypeDateTimeSize; }

  // Lines 0 to 99; another line is ignored (and reads as empty).
  void _SetText(int line, CStdString text);
  CStdString _GetText(int line) const;
  char* _GetDateTextPointeur() { return m_szDateText; }
  // The image and video lists of the selected slot; the first audio list whatever the slot.
  std::vector<FriendListItemInfo>* _GetFriendListImagePointeur();
  std::vector<FriendListItemInfo>* _GetFriendListVideoPointeur();
  // The video list of a slot (0 the big picture, 1 the small one).
  std::vector<FriendListItemInfo>* _GetFriendListVideoPointeur(int slot) { return &m_aFriendListVideo[slot == 1 ? 1 : 0]; }
  std::vector<FriendListItemInfo>* _GetFriendListAudioPointeur() { return &m_aFriendListAudio[0]; }

  const char* GetInstanceName() const { return m_szName; }

  // Live instances; the first one alive publishes.
  static int m_iType;

 protected:
  int SelectedSlot() const { return m_bSelectSmallBase ? 1 : 0; }

  char m_szName[40];
  DWORD m_dwBackgroundColorBank[2];
  bool m_bSelectSmallBase;
  bool m_bStreamLive;
  bool m_bVisibleSmallRect;
  bool m_bShowText;
  CStdString m_aText[MAX_LIGNE_TEXT];
  int m_iLigneText;
  HFONT m_hFontText;
  DWORD m_dwColorText;
  DWORD m_dwBackgroundColorText;
  BYTE m_byTransparencyText;
  BYTE m_byTransparencyBackgroundText;
  bool m_bShowDate;
  char m_szDateText[MAX_DATE_TEXT];
  HFONT m_hFontDateText;
  DWORD m_dwRgbColorDate;
  DWORD m_dwBackgroundColorDate;
  EEnumTypeTime m_eTypeTime;
  EEnumTypeDate m_eTypeDate;
  EEnumTypeDataTimeSize m_eTypeDateTimeSize;
  std::vector<FriendListItemInfo> m_aFriendListImage[2];
  std::vector<FriendListItemInfo> m_aFriendListVideo[2];
  std::vector<FriendListItemInfo> m_aFriendListAudio[2];

 private:
  void TakeInstance();
  void CopySettings(const CPreviewIHM& other);
};

// The overlay font of the settings and the preview: bold Times New Roman of `height` pixels.
HFONT CreatePreviewFont(int height, const char* face = "Times New Roman");

}  // namespace SkyvaneLib
