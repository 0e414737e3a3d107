/*
 * Settings of a preview instance: background colours, text lines, fonts, date/time format and
 * friend lists for two slots. A static counter names each instance by its creation order. Only the
 * instance created while the counter is 0 is set to publish. Each instance owns its two fonts: a
 * copy duplicates them through LOGFONT, and the destructor deletes them. A copy-constructed
 * instance still takes a fresh name and role. Assignment copies the settings but keeps the
 * target's own name and publishing role.
 */
#include "media/preview/PreviewIHM.h"

#include <cstdio>
#include <cstring>

namespace SkyvaneLib {

// Each constructor adds 1 to this counter and the destructor takes 1 away. It decides the name and
// the publishing role of the next instance.
int CPreviewIHM::m_iType = 0;

namespace {

// Indexes 0 to 3 take these names. From index 4 on, TakeInstance writes "Preview-" followed by
// index - 2, so the numbering goes on from Preview-1 to Preview-2.
const char* const kInstanceNames[] = {"Live", "Preview", "Preview-0", "Preview-1"};

// A font of the same face and size as `font`, owned by the caller; null for none.
HFONT DuplicateFont(HFONT font) {
  // GetObjectA reports the bytes it filled. Any other size than a full LOGFONTA gives no font
  // rather than a partial copy.
  if (font == nullptr) return nullptr;
  LOGFONTA lf;
  if (GetObjectA(font, sizeof lf, &lf) != sizeof lf) return nullptr;
  return CreateFontIndirectA(&lf);
}

}  // namespace

HFONT CreatePreviewFont(int height, const char* face) {
  return CreateFontA(height, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, face);
}

CPreviewIHM::CPreviewIHM()
    : m_dwBackgroundColorBank{0x78, 0x78},
      m_bSelectSmallBase(false),
      m_bStreamLive(false),
      m_bVisibleSmallRect(false),
      m_bShowText(false),
      m_iLigneText(1),
      m_hFontText(CreatePreviewFont(24)),
      m_dwColorText(0),
      m_dwBackgroundColorText(0xE9B963),
      m_byTransparencyText(255),
      m_byTransparencyBackgroundText(255),
      m_bShowDate(false),
      m_szDateText{},
      m_hFontDateText(CreatePreviewFont(24)),
      m_dwRgbColorDate(0x96FFFF),
      m_dwBackgroundColorDate(0xE9B963),
      m_eTypeTime(TYPE_TIME_NONE),
      m_eTypeDate(TYPE_DATE_DD_MM_YY),
      m_eTypeDateTimeSize(TYPE_DATETIME_SIZE_LARGE) {
  TakeInstance();
}

// The font handles start as null before CopySettings gives the copy its own duplicates.
// TakeInstance then replaces the copied name and m_bStreamLive.
CPreviewIHM::CPreviewIHM(const CPreviewIHM& other) : m_hFontText(nullptr), m_hFontDateText(nullptr) {
  CopySettings(other);
  TakeInstance();
}

// The old fonts are deleted before CopySettings replaces the handles, so the target does not keep
// two sets of fonts.
CPreviewIHM& CPreviewIHM::operator=(const CPreviewIHM& other) {
  if (this == &other) return *this;
  char name[sizeof m_szName];
  memcpy(name, m_szName, sizeof name);
  const bool live = m_bStreamLive;
  if (m_hFontText) DeleteObject(m_hFontText);
  if (m_hFontDateText) DeleteObject(m_hFontDateText);
  CopySettings(other);
  // The instance keeps its own name and publishing role.
  memcpy(m_szName, name, sizeof name);
  m_bStreamLive = live;
  return *this;
}

CPreviewIHM::~CPreviewIHM() {
  --m_iType;
  if (m_hFontDateText) DeleteObject(m_hFontDateText);
  if (m_hFontText) DeleteObject(m_hFontText);
}

void CPreviewIHM::TakeInstance() {
  const int index = m_iType;
  if (index >= 0 && index < 4) {
    snprintf(m_szName, sizeof m_szName, "%s", kInstanceNames[index]);
  } else {
    snprintf(m_szName, sizeof m_szName, "Preview-%d", index - 2);
  }
  ++m_iType;
  // Only the instance built while the counter was 0 (the one named "Live") publishes.
  m_bStreamLive = m_iType == 1;
}

// m_szName is not copied here. The fonts are duplicated, not shared, so each side may delete its
// own.
void CPreviewIHM::CopySettings(const CPreviewIHM& other) {
  memcpy(m_dwBackgroundColorBank, other.m_dwBackgroundColorBank, sizeof m_dwBackgroundColorBank);
  m_bSelectSmallBase = other.m_bSelectSmallBase;
  m_bStreamLive = other.m_bStreamLive;
  m_bVisibleSmallRect = other.m_bVisibleSmallRect;
  m_bShowText = other.m_bShowText;
  for (int i = 0; i < MAX_LIGNE_TEXT; i++) m_aText[i] = other.m_aText[i];
  m_iLigneText = other.m_iLigneText;
  m_hFontText = DuplicateFont(other.m_hFontText);
  m_dwColorText = other.m_dwColorText;
  m_dwBackgroundColorText = other.m_dwBackgroundColorText;
  m_byTransparencyText = other.m_byTransparencyText;
  m_byTransparencyBackgroundText = other.m_byTransparencyBackgroundText;
  m_bShowDate = other.m_bShowDate;
  memcpy(m_szDateText, other.m_szDateText, sizeof m_szDateText);
  m_hFontDateText = DuplicateFont(other.m_hFontDateText);
  m_dwRgbColorDate = other.m_dwRgbColorDate;
  m_dwBackgroundColorDate = other.m_dwBackgroundColorDate;
  m_eTypeTime = other.m_eTypeTime;
  m_eTypeDate = other.m_eTypeDate;
  m_eTypeDateTimeSize = other.m_eTypeDateTimeSize;
  for (int i = 0; i < 2; i++) {
    m_aFriendListImage[i] = other.m_aFriendListImage[i];
    m_aFriendListVideo[i] = other.m_aFriendListVideo[i];
    m_aFriendListAudio[i] = other.m_aFriendListAudio[i];
  }
}

// The count is clamped to 0..MAX_LIGNE_TEXT: -3 becomes 0, and anything above the maximum becomes
// the maximum.
void CPreviewIHM::_SetLigneText(int count) {
  if (count < 0) count = 0;
  if (count > MAX_LIGNE_TEXT) count = MAX_LIGNE_TEXT;
  m_iLigneText = count;
}

// Any slot other than 0 or 1 is ignored, and the getter returns 0 for it.
void CPreviewIHM::_SetBackgroundColorBank(int slot, DWORD colour) {
  if (slot == 0 || slot == 1) m_dwBackgroundColorBank[slot] = colour;
}

DWORD CPreviewIHM::_GetBackgroundColorBank(int slot) const {
  return slot == 0 || slot == 1 ? m_dwBackgroundColorBank[slot] : 0;
}

void CPreviewIHM::_SetText(int line, CStdString text) {
  if (line >= 0 && line < MAX_LIGNE_TEXT) m_aText[line] = text;
}

CStdString CPreviewIHM::_GetText(int line) const {
  if (line < 0 || line >= MAX_LIGNE_TEXT) return CStdString();
  return m_aText[line];
}

// Returns the address of the member list for SelectedSlot(), so the caller edits this instance's
// list in place.
std::vector<FriendListItemInfo>* CPreviewIHM::_GetFriendListImagePointeur() {
  return &m_aFriendListImage[SelectedSlot()];
}

std::vector<FriendListItemInfo>* CPreviewIHM::_GetFriendListVideoPointeur() {
  return &m_aFriendListVideo[SelectedSlot()];
}

}  // namespace SkyvaneLib
