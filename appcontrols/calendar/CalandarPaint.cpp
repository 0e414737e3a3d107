// The calendar's painting: background, header (weekday names; in the mini form the month title and the month
// arrows), the day cells with selection, today's band, range limits, event marks and names, and the grid.
// Every pen, brush and font selected is put back, and what was created is deleted.
#include <string>

#include "appcontrols/calendar/Calandar.h"
#include "ui/core/UIRender.h"

namespace SkyvaneLib {

namespace {

// The colours are RGB triples. Cells paint over kBackground in this order: the other-month grey,
// the today band, kSelected, kOutOfRange, then the orange event square.
const COLORREF kBackground = RGB(252, 255, 255);
const COLORREF kGridBlue = RGB(125, 175, 255);
const COLORREF kOtherMonth = RGB(235, 235, 235);
const COLORREF kSelected = RGB(232, 239, 255);
const COLORREF kOutOfRange = RGB(255, 225, 225);
const COLORREF kOrange = RGB(255, 104, 4);
const COLORREF kMiniOtherMonthText = RGB(107, 76, 93);
const COLORREF kMiniWeekday = RGB(197, 156, 173);
const COLORREF kMoreEvents = RGB(170, 170, 170);
const COLORREF kBlack = RGB(0, 0, 0);

// Appended to each arrow's file and source attributes, so that DrawImageString gets one full image
// description.
const char* const kArrowSuffix =
    " corner='0,0,0,0' mask='#FF0000' fade='255' hole='false' xtiled='false' ytiled='false'";

void Fill(HDC hDC, const RECT& rc, COLORREF colour) {
  HBRUSH brush = ::CreateSolidBrush(colour);
  ::FillRect(hDC, &rc, brush);
  ::DeleteObject(brush);
}

// red = x + 180, green = x * 2/3 + 205 (single precision), blue = 255, each to its low 8 bits.
COLORREF BlueOf(int x) {
  // The float product truncates toward zero, so x = 57 gives 38.0 and a green of 243. Callers keep
  // x within 0..63, so neither the red nor the green passes 255 before the mask.
  const int green = static_cast<int>(static_cast<float>(x) * (2.0f / 3.0f) + 205.0f);
  return RGB((x + 180) & 0xFF, green & 0xFF, 255);
}

void DrawText(HDC hDC, const std::string& text, RECT rc, COLORREF colour, UINT format) {
  ::SetTextColor(hDC, colour);
  ::DrawTextA(hDC, text.c_str(), static_cast<int>(text.size()), &rc, format);
}

int TextWidth(HDC hDC, const std::string& text) {
  // Starting from zero means a failed measurement reads as width 0, and such a text is treated as
  // one that fits.
  SIZE size{0, 0};
  ::GetTextExtentPoint32A(hDC, text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx;
}

class SelectedFont {
 public:
  // With a null font nothing is selected and m_hOld stays null, so the destructor restores nothing
  // and the DC keeps its current font.
  SelectedFont(HDC hDC, HFONT font) : m_hDC(hDC), m_hOld(font != nullptr ? ::SelectObject(hDC, font) : nullptr) {}
  ~SelectedFont() {
    if (m_hOld != nullptr) ::SelectObject(m_hDC, m_hOld);
  }
  SelectedFont(const SelectedFont&) = delete;
  SelectedFont& operator=(const SelectedFont&) = delete;

 private:
  HDC m_hDC;
  HGDIOBJ m_hOld;
};

class SelectedPen {
 public:
  SelectedPen(HDC hDC, COLORREF colour)
      : m_hDC(hDC), m_hPen(::CreatePen(PS_SOLID, 1, colour)), m_hOld(::SelectObject(hDC, m_hPen)) {}
  // The old pen goes back before the delete, so the created pen is no longer selected into the DC
  // when it is deleted.
  ~SelectedPen() {
    ::SelectObject(m_hDC, m_hOld);
    ::DeleteObject(m_hPen);
  }
  SelectedPen(const SelectedPen&) = delete;
  SelectedPen& operator=(const SelectedPen&) = delete;

 private:
  HDC m_hDC;
  HPEN m_hPen;
  HGDIOBJ m_hOld;
};

void Line(HDC hDC, int x1, int y1, int x2, int y2) {
  ::MoveToEx(hDC, x1, y1, nullptr);
  ::LineTo(hDC, x2, y2);
}

// Compares the calendar date only: two times on the same day match whatever their hours.
bool SameDay(const COleDateTime& a, const COleDateTime& b) {
  return a.GetYear() == b.GetYear() && a.GetMonth() == b.GetMonth() && a.GetDay() == b.GetDay();
}

}  // namespace

// Scales 0..255 by 24/32 before BlueOf. DrawCell's largest value is 84, which gives (84*24)>>5 =
// 63 and so RGB(243, 247, 255); a value of 0 gives RGB(180, 205, 255).
COLORREF CCalandarUI::GetFadedBlue(BYTE value) { return BlueOf((value * 24) >> 5); }

void CCalandarUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  // m_rcControl is refreshed from the item rectangle on every paint, before any drawing uses it.
  m_rcControl = m_rcItem;
  const RECT rc = m_rcControl;
  Fill(hDC, rc, kBackground);
  // Transparent mode keeps DrawText from painting a box behind the text over the fills drawn below
  // it.
  const int oldMode = ::SetBkMode(hDC, TRANSPARENT);
  DrawHeader(hDC, rc);
  // Cells come after the header and before the grid, so the grid lines lie on top of the cell
  // fills.
  DrawCells(hDC, rc);
  DrawGrid(hDC, rc);
  ::SetBkMode(hDC, oldMode);
  CControlUI::DoPaint(hDC, rcPaint);
}

void CCalandarUI::DrawHeader(HDC hDC, const RECT& rc) {
  if (m_bMini) {
    DrawMiniHeader(hDC, rc);
    return;
  }
  // Row top+19-i gets x = 3*i. Row 19 (i = 0) is BlueOf(0) and row 0 (i = 19) is BlueOf(57), so
  // the band lightens toward the top. The &63 has no effect while i stays below 20.
  for (int i = 0; i < 20; i++) Fill(hDC, RECT{rc.left, rc.top + 19 - i, rc.right, rc.top + 20 - i}, BlueOf(3 * (i & 63)));
  SelectedFont font(hDC, m_hFont);
  // Integer division. Header names stay in COLUMNS*w pixels, and the remainder at the right edge
  // is left empty.
  const int w = (rc.right - rc.left) / COLUMNS;
  std::string names[COLUMNS];
  bool tooWide = false;
  // The weekday of each column is read from the first row's dates.
  for (int c = 0; c < COLUMNS; c++) {
    names[c] = m_aCells[c].date.Format("%A");
    // One name that is too wide makes every column drop to three letters, so all columns use the
    // same form.
    tooWide = tooWide || TextWidth(hDC, names[c]) > w;
  }
  for (int c = 0; c < COLUMNS; c++) {
    const std::string name = tooWide ? names[c].substr(0, 3) : names[c];
    DrawText(hDC, name, RECT{rc.left + c * w, rc.top, rc.left + (c + 1) * w, rc.top + 20}, kBlack,
             DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
}

void CCalandarUI::DrawMiniHeader(HDC hDC, const RECT& rc) {
  // Drawn before SelectedFont, so the month title uses the font the DC already had, not m_hFont.
  DrawText(hDC, m_dtShown.Format("%B %Y"), RECT{rc.left, rc.top, rc.right, rc.top + 20}, kBlack,
           DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  {
    SelectedFont font(hDC, m_hFont);
    const int w = (rc.right - rc.left) / COLUMNS;
    for (int c = 0; c < COLUMNS; c++) {
      DrawText(hDC, m_aCells[c].date.Format("%A").substr(0, 2),
               RECT{rc.left + c * w, rc.top + 20, rc.left + (c + 1) * w, rc.top + 40}, kMiniWeekday,
               DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
  }
  // Without a manager the arrow images are not drawn, but the title and weekday letters already
  // are.
  if (m_pManager == nullptr) return;
  const RECT rcPrevious = {rc.left + 2, rc.top + 5, rc.left + 12, rc.top + 14};
  // The pressed bit of each arrow's state chooses the pushed bitmap. The previous arrow sits 2..12
  // px from the left and the next one 20..30 px from the right.
  std::string previous = (m_nPrevState & ARROW_PRESSED) != 0 ? "file='hsPrevious_pushed.bmp' source='0,0,0,0'"
                                                                : "file='hsPrevious.bmp' source='0,0,0,0'";
  CRenderEngine::DrawImageString(hDC, m_pManager, rcPrevious, rcPrevious, (previous + kArrowSuffix).c_str(), nullptr);
  const RECT rcNext = {rc.right - 30, rc.top + 5, rc.right - 20, rc.top + 14};
  std::string next = (m_nNextState & ARROW_PRESSED) != 0 ? "file='hsNext_pushed.bmp' source='0,0,0,0'"
                                                          : "file='hsNext.bmp' source='0,0,0,0'";
  CRenderEngine::DrawImageString(hDC, m_pManager, rcNext, rcNext, (next + kArrowSuffix).c_str(), nullptr);
}

void CCalandarUI::DrawCells(HDC hDC, const RECT& rc) {
  SelectedFont font(hDC, m_hFont);
  const int header = HeaderHeight();
  const int w = (rc.right - rc.left) / COLUMNS;
  const int h = (rc.bottom - rc.top - header) / ROWS;
  // Read once per paint, so every cell is compared with the same moment.
  const COleDateTime today = COleDateTime::GetCurrentTime();
  for (int r = 0; r < ROWS; r++) {
    for (int c = 0; c < COLUMNS; c++) {
      RECT rcCell = {rc.left + c * w, rc.top + header + r * h, rc.left + (c + 1) * w, rc.top + header + (r + 1) * h};
      if (c == COLUMNS - 1) rcCell.right = rc.right;
      if (r == ROWS - 1) rcCell.bottom = rc.bottom;
      DrawCell(hDC, m_aCells[r * COLUMNS + c], rcCell, today);
    }
  }
}

void CCalandarUI::DrawCell(HDC hDC, CCalendarCell& cell, RECT rcCell, const COleDateTime& today) {
  // Only the month number is compared, not the year.
  const bool bOtherMonth = cell.date.GetMonth() != m_dtShown.GetMonth();
  if (!m_bMini && bOtherMonth) Fill(hDC, rcCell, kOtherMonth);
  const bool bToday = SameDay(cell.date, today);
  if (bToday) {
    for (int k = 0; k < 15; k++) {
      // k = 0 paints row top+14 with the darkest shade, BlueOf(0), and k = 14 paints the top row
      // with BlueOf(63), so the 15-row band lightens upward.
      const int y = rcCell.top + 14 - k;
      Fill(hDC, RECT{rcCell.left, y, rcCell.right, y + 1}, GetFadedBlue(static_cast<BYTE>(6 * k)));
    }
  }
  const int64_t key = DateToSeconds(cell.date);
  const bool bSelected = IsSelected(key);
  // The cursor cell needs both a non-empty m_aToggled and a key equal to m_nListCursor. Its
  // rectangle shrinks by 2 px on the left and top and 1 px on the right and bottom, and every
  // later fill and the text use the smaller rectangle.
  const bool bCursor = bSelected && !m_aToggled.empty() && key == m_nListCursor;
  if (bCursor) rcCell = RECT{rcCell.left + 2, rcCell.top + 2, rcCell.right - 1, rcCell.bottom - 1};
  // On today's cell the selection starts 15 px down, below the band painted above.
  if (bSelected) Fill(hDC, RECT{rcCell.left, rcCell.top + (bToday ? 15 : 0), rcCell.right, rcCell.bottom}, kSelected);
  // After the fill, or the fill would cover it.
  if (bCursor) ::DrawFocusRect(hDC, &rcCell);
  // Both bounds count as out of range: a date equal to m_dtMin or m_dtMax is filled too. The
  // comparison includes the time of day.
  if (cell.date >= m_dtMax || cell.date <= m_dtMin) Fill(hDC, rcCell, kOutOfRange);
  if (cell.bHasEvents) Fill(hDC, RECT{rcCell.left + 3, rcCell.top + 3, rcCell.left + 9, rcCell.top + 9}, kOrange);
  RECT rcText = {rcCell.left + 1, rcCell.top + 1, rcCell.right - 1, rcCell.bottom - 1};
  const std::string text = DayText(hDC, cell, rcText.right - rcText.left);
  // Orange text marks a selected day except today.
  const bool bOrange = bSelected && !bToday;
  if (!m_bMini) {
    DrawText(hDC, text, rcText, bOrange ? kOrange : kBlack, DT_RIGHT | DT_TOP | DT_SINGLELINE);
  } else {
    const COLORREF colour = bOrange ? kOrange : (bOtherMonth ? kMiniOtherMonthText : kBlack);
    DrawText(hDC, text, rcText, colour, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  DrawEventNames(hDC, cell, rcText);
}

std::string CCalandarUI::DayText(HDC hDC, const CCalendarCell& cell, int width) const {
  // The day's number as a number: "1", never the date format's "01".
  std::string text = std::to_string(cell.date.GetDay());
  // In the full form, the first of each month and the first cell of the grid carry the month name.
  // The short month name is used when the full one is wider than the text rectangle.
  if (!m_bMini && (cell.date.GetDay() == 1 || &cell == &m_aCells[0])) {
    const std::string month = cell.date.Format("%B") + " " + text;
    text = TextWidth(hDC, month) > width ? cell.date.Format("%b") + " " + text : month;
  }
  return text;
}

void CCalandarUI::DrawEventNames(HDC hDC, CCalendarCell& cell, const RECT& rc) {
  // Reset on every paint, so the flag reflects only this drawing of the cell.
  cell.bMoreEvents = false;
  // A text rectangle of 14 px or less draws no names and leaves bMoreEvents false.
  if (rc.right - rc.left <= 14) return;
  for (size_t k = 0; k < cell.names.size(); k++) {
    const int n = static_cast<int>(k);
    // Each name has a 15 px slot starting 15 px below the top. The slot index is k, so an empty
    // name still takes its slot.
    const int y = rc.top + 15 + 15 * n;
    if (cell.names[k].IsEmpty()) continue;
    // A name is drawn only while more than 15 px remain below its slot. The first one that fails
    // stops the loop, so no later name is drawn.
    if (rc.bottom - y > 15) {
      // In the mini form the bullet moves down 30 px per name while the text moves down 15 px.
      const int bullet = m_bMini ? rc.top + 36 + 30 * n : rc.top + 21 + 15 * n;
      Fill(hDC, RECT{rc.left + 3, bullet, rc.left + 6, bullet + 3}, kGridBlue);
      RECT rcLine = {rc.left + 9, y, rc.right - 2, rc.bottom};
      ::SetTextColor(hDC, kBlack);
      ::DrawTextA(hDC, cell.names[k].GetData(), -1, &rcLine, 0);
      continue;
    }
    // The first name that does not fit becomes a small down arrow at the bottom right.
    static const int kStrokes[7][2] = {{5, 4}, {5, 3}, {8, 2}, {8, 1}, {8, 2}, {5, 3}, {5, 4}};
    SelectedPen pen(hDC, kMoreEvents);
    // Column i stands i px left of right-2 and runs from bottom-a to bottom-b, taking {a, b} from
    // kStrokes[i]. LineTo leaves out its end point, so {5, 4} paints a single pixel.
    for (int i = 0; i < 7; i++) Line(hDC, rc.right - 2 - i, rc.bottom - kStrokes[i][0], rc.right - 2 - i, rc.bottom - kStrokes[i][1]);
    cell.bMoreEvents = true;
    return;
  }
}

void CCalandarUI::DrawGrid(HDC hDC, const RECT& rc) {
  // The mini form has no grid.
  if (m_bMini) return;
  SelectedPen pen(hDC, kGridBlue);
  const int w = (rc.right - rc.left) / COLUMNS;
  const int h = (rc.bottom - rc.top - HEADER) / ROWS;
  // Vertical lines at each inner column boundary. There is none at the left or right edge.
  for (int k = 1; k < COLUMNS; k++) Line(hDC, rc.left + k * w, rc.top + HEADER, rc.left + k * w, rc.bottom);
  // k = 0 draws the line under the header. There is no line at the bottom edge.
  for (int k = 0; k < ROWS; k++) Line(hDC, rc.left, rc.top + HEADER + k * h, rc.right, rc.top + HEADER + k * h);
}

}  // namespace SkyvaneLib
