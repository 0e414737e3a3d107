// The scroll bar's properties, images, attributes and the placement of its parts.
#include "ui/controls/scrollbar/UIScrollBar.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ui/controls/UIControlState.h"
#include "ui/controls/containers/UIContainer.h"

namespace SkyvaneLib {

// Starts as a vertical bar with range 100, position 0, line size 8 and both buttons shown. The
// part rectangles stay empty until the first SetPos.
CScrollBarUI::CScrollBarUI()
    : m_bHorizontal(false),
      m_nRange(100),
      m_nScrollPos(0),
      m_nLineSize(8),
      m_pOwner(nullptr),
      m_ptLastMouse{0, 0},
      m_nLastScrollPos(0),
      m_nLastScrollOffset(0),
      m_nScrollRepeatDelay(0),
      m_bShowButton1(true),
      m_rcButton1{0, 0, 0, 0},
      m_uButton1State(0),
      m_bShowButton2(true),
      m_rcButton2{0, 0, 0, 0},
      m_uButton2State(0),
      m_rcThumb{0, 0, 0, 0},
      m_uThumbState(0) {
  // m_cxFixed is inherited from the base control, so it is set in the body; a vertical bar's
  // thickness is its fixed width.
  m_cxFixed = 16;
}

CScrollBarUI::~CScrollBarUI() = default;

const char* CScrollBarUI::GetClass() const { return "ScrollBarUI"; }

LPVOID CScrollBarUI::GetInterface(const char* pstrName) {
  // Answers "ScrollBar" with itself; a null or any other name is passed to the base.
  if (pstrName != nullptr && strcmp(pstrName, "ScrollBar") == 0) return this;
  return CControlUI::GetInterface(pstrName);
}

CContainerUI* CScrollBarUI::GetOwner() const { return m_pOwner; }
void CScrollBarUI::SetOwner(CContainerUI* pOwner) { m_pOwner = pOwner; }

void CScrollBarUI::SetEnabled(bool bEnable) {
  CControlUI::SetEnabled(bEnable);
  // Disabling clears every hot, pushed and captured flag of the three parts, so the bar shows no
  // hover or press and a thumb drag stops being applied.
  if (!IsEnabled()) {
    m_uButton1State = 0;
    m_uButton2State = 0;
    m_uThumbState = 0;
  }
}

void CScrollBarUI::SetFocus() {
  // The bar never holds the focus itself: its container takes it.
  if (m_pOwner != nullptr)
    m_pOwner->SetFocus();
  else if (m_pManager != nullptr)
    m_pManager->SetFocus(this);
}

bool CScrollBarUI::IsHorizontal() const { return m_bHorizontal; }

void CScrollBarUI::SetHorizontal(bool bHorz) {
  if (m_bHorizontal == bHorz) return;
  m_bHorizontal = bHorz;
  // The fixed sizes move to the new axis only when that axis has no size of its own. Example: a
  // default vertical bar (cx 16, cy 0) made horizontal becomes cx 0, cy 16.
  if (m_bHorizontal && m_cyFixed == 0) {
    m_cxFixed = 0;
    m_cyFixed = 16;
  } else if (!m_bHorizontal && m_cxFixed == 0) {
    m_cxFixed = 16;
    m_cyFixed = 0;
  }
  // The owner lays out its bars, so it is asked first; a bar without one asks its parent.
  if (m_pOwner != nullptr)
    m_pOwner->NeedUpdate();
  else
    NeedParentUpdate();
}

int CScrollBarUI::GetScrollRange() const { return m_nRange; }

void CScrollBarUI::SetScrollRange(int nRange) {
  if (m_nRange == nRange) return;
  // A negative range becomes 0, and the position is pulled down into the new range before the
  // parts are placed again in the current rectangle.
  m_nRange = nRange < 0 ? 0 : nRange;
  if (m_nScrollPos > m_nRange) m_nScrollPos = m_nRange;
  SetPos(m_rcItem);
}

int CScrollBarUI::GetScrollPos() const { return m_nScrollPos; }

void CScrollBarUI::SetScrollPos(int nPos) {
  if (m_nScrollPos == nPos) return;
  // Keeps the position within 0..m_nRange (range 100 and 150 give 100). No "scroll" is sent here;
  // the event code does that.
  m_nScrollPos = nPos < 0 ? 0 : nPos;
  if (m_nScrollPos > m_nRange) m_nScrollPos = m_nRange;
  SetPos(m_rcItem);
}

int CScrollBarUI::GetLineSize() const { return m_nLineSize; }
// Only later line steps use the line size, so no layout is redone.
void CScrollBarUI::SetLineSize(int nSize) { m_nLineSize = nSize; }
bool CScrollBarUI::GetShowButton1() const { return m_bShowButton1; }

void CScrollBarUI::SetShowButton1(bool bShow) {
  // A hidden button gives its length to the track, so the parts are placed again.
  m_bShowButton1 = bShow;
  SetPos(m_rcItem);
}

bool CScrollBarUI::GetShowButton2() const { return m_bShowButton2; }

void CScrollBarUI::SetShowButton2(bool bShow) {
  m_bShowButton2 = bShow;
  SetPos(m_rcItem);
}

void CScrollBarUI::SetImage(CStdString& sImage, const char* pStrImage) {
  // A null image clears the part's image; the repaint shows the change.
  sImage = pStrImage != nullptr ? pStrImage : "";
  Invalidate();
}

// Defines the getter and setter of one part's image for one state, with all setters going through
// SetImage.
#define UI_SCROLLBAR_IMAGE(Part, State, member)                                                          \
  const char* CScrollBarUI::Get##Part##State##Image() { return member; }                                \
  void CScrollBarUI::Set##Part##State##Image(const char* pStrImage) { SetImage(member, pStrImage); }
// Expands to the four state pairs of one part.
#define UI_SCROLLBAR_IMAGES(Part, images)               \
  UI_SCROLLBAR_IMAGE(Part, Normal, images.normal)       \
  UI_SCROLLBAR_IMAGE(Part, Hot, images.hot)             \
  UI_SCROLLBAR_IMAGE(Part, Pushed, images.pushed)       \
  UI_SCROLLBAR_IMAGE(Part, Disabled, images.disabled)

// Five parts by four states: the forty accessors declared in the header.
UI_SCROLLBAR_IMAGES(Button1, m_button1)
UI_SCROLLBAR_IMAGES(Button2, m_button2)
UI_SCROLLBAR_IMAGES(Thumb, m_thumb)
UI_SCROLLBAR_IMAGES(Rail, m_rail)
UI_SCROLLBAR_IMAGES(Bk, m_bk)
#undef UI_SCROLLBAR_IMAGES
#undef UI_SCROLLBAR_IMAGE

void CScrollBarUI::SetAttribute(const char* pstrName, const char* pstrValue) {
  // Without a name or value the call does nothing, and nothing is passed on to the base either.
  if (pstrName == nullptr || pstrValue == nullptr) return;
  // "<part><state>image" keys: the five parts by four states.
  static const struct {
    const char* key;
    void (CScrollBarUI::*set)(const char*);
  } kImages[] = {
      {"button1normalimage", &CScrollBarUI::SetButton1NormalImage},
      {"button1hotimage", &CScrollBarUI::SetButton1HotImage},
      {"button1pushedimage", &CScrollBarUI::SetButton1PushedImage},
      {"button1disabledimage", &CScrollBarUI::SetButton1DisabledImage},
      {"button2normalimage", &CScrollBarUI::SetButton2NormalImage},
      {"button2hotimage", &CScrollBarUI::SetButton2HotImage},
      {"button2pushedimage", &CScrollBarUI::SetButton2PushedImage},
      {"button2disabledimage", &CScrollBarUI::SetButton2DisabledImage},
      {"thumbnormalimage", &CScrollBarUI::SetThumbNormalImage},
      {"thumbhotimage", &CScrollBarUI::SetThumbHotImage},
      {"thumbpushedimage", &CScrollBarUI::SetThumbPushedImage},
      {"thumbdisabledimage", &CScrollBarUI::SetThumbDisabledImage},
      {"railnormalimage", &CScrollBarUI::SetRailNormalImage},
      {"railhotimage", &CScrollBarUI::SetRailHotImage},
      {"railpushedimage", &CScrollBarUI::SetRailPushedImage},
      {"raildisabledimage", &CScrollBarUI::SetRailDisabledImage},
      {"bknormalimage", &CScrollBarUI::SetBkNormalImage},
      {"bkhotimage", &CScrollBarUI::SetBkHotImage},
      {"bkpushedimage", &CScrollBarUI::SetBkPushedImage},
      {"bkdisabledimage", &CScrollBarUI::SetBkDisabledImage},
  };
  // The first key that matches sets its image and ends the call; other keys go on to the flags
  // below.
  for (const auto& image : kImages) {
    if (strcmp(pstrName, image.key) == 0) {
      (this->*image.set)(pstrValue);
      return;
    }
  }
  // Only the exact text "true" counts as true; "TRUE" or "1" give false for "hor" and the show
  // flags.
  const bool bTrue = strcmp(pstrValue, "true") == 0;
  if (strcmp(pstrName, "hor") == 0)
    SetHorizontal(bTrue);
  else if (strcmp(pstrName, "linesize") == 0)
    m_nLineSize = UIReadInt(pstrValue);
  else if (strcmp(pstrName, "range") == 0)
    SetScrollRange(UIReadInt(pstrValue));
  else if (strcmp(pstrName, "value") == 0)
    SetScrollPos(UIReadInt(pstrValue));
  else if (strcmp(pstrName, "showbutton1") == 0)
    SetShowButton1(bTrue);
  else if (strcmp(pstrName, "showbutton2") == 0)
    SetShowButton2(bTrue);
  else
    CControlUI::SetAttribute(pstrName, pstrValue);
}

void CScrollBarUI::SetPos(RECT rc) {
  // The base stores the new rectangle in m_rcItem first, because the placement reads it.
  CControlUI::SetPos(rc);
  if (!m_bHorizontal) {
    PlaceParts(m_rcItem, false);
    return;
  }
  // A horizontal bar is the vertical one with the axes exchanged.
  const RECT rcSwapped = {m_rcItem.top, m_rcItem.left, m_rcItem.bottom, m_rcItem.right};
  // The swapped rectangle lets one routine place the parts on both axes; PlaceParts swaps the
  // results back.
  PlaceParts(rcSwapped, true);
}

namespace {

RECT Swap(const RECT& rc, bool bSwap) {
  if (!bSwap) return rc;
  // Exchanging x and y twice returns the original, e.g. {1,2,3,4} becomes {2,1,4,3}.
  return RECT{rc.top, rc.left, rc.bottom, rc.right};
}

}  // namespace

// Places the buttons and the thumb along the y axis of rc; bSwapped means rc has x and y exchanged.
void CScrollBarUI::PlaceParts(const RECT& rc, bool bSwapped) {
  // L is the length along the axis, b the thickness, also used as the length of each square
  // button, and A the track left between the shown buttons.
  const int L = rc.bottom - rc.top;
  const int b = bSwapped ? m_cyFixed : m_cxFixed;
  const int A = L - (m_bShowButton1 ? b : 0) - (m_bShowButton2 ? b : 0);
  // A hidden button becomes an empty rectangle at its end, so b1.bottom and b2.top always bound
  // the track.
  RECT b1 = {rc.left, rc.top, rc.left, rc.top};
  RECT b2 = {rc.left, rc.bottom, rc.left, rc.bottom};
  RECT thumb = {0, 0, 0, 0};
  // There is a track only when it is longer than one button.
  if (b < A) {
    if (m_bShowButton1) b1 = RECT{rc.left, rc.top, rc.left + b, rc.top + b};
    if (m_bShowButton2) b2 = RECT{rc.left, rc.bottom - b, rc.left + b, rc.bottom};
    thumb.left = rc.left;
    thumb.right = rc.left + b;
    // With nothing to scroll, the thumb fills the whole track.
    if (m_nRange <= 0) {
      thumb.top = b1.bottom;
      thumb.bottom = b2.top;
    } else {
      // The thumb shrinks as the range grows, and its travel A - t is shared out by position.
      // Example: L 200, b 16, both buttons give A 168; range 100 gives t = 200*168/300 = 112.
      // Position 50 gives top = 16 + 56*50/100 = 44 and bottom 156. The products are formed in 64
      // bits.
      int t = static_cast<int>(static_cast<int64_t>(L) * A / (static_cast<int64_t>(L) + m_nRange));
      // The thumb is never shorter than the bar's thickness.
      if (t < b) t = b;
      thumb.top = b1.bottom + static_cast<int>(static_cast<int64_t>(A - t) * m_nScrollPos / m_nRange);
      thumb.bottom = thumb.top + t;
      // A thumb past button 2 is moved back whole rather than shortened.
      if (thumb.bottom > b2.top) {
        thumb.bottom = b2.top;
        thumb.top = thumb.bottom - t;
      }
    }
  } else {
    // No room for a track: the buttons share the length and there is no thumb.
    const int c = b < L / 2 ? b : L / 2;
    if (m_bShowButton1) b1 = RECT{rc.left, rc.top, rc.left + b, rc.top + c};
    if (m_bShowButton2) b2 = RECT{rc.left, rc.bottom - c, rc.left + b, rc.bottom};
  }
  // The results return to the real axes; for a vertical bar Swap leaves them as they are.
  m_rcButton1 = Swap(b1, bSwapped);
  m_rcButton2 = Swap(b2, bSwapped);
  m_rcThumb = Swap(thumb, bSwapped);
}

}  // namespace SkyvaneLib
