// The calendar object: defaults, attributes, the grid built around a date, day keys, cells and the selection.
#include "appcontrols/calendar/Calandar.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "foundation/TraceFunc.h"

namespace SkyvaneLib {

namespace {

// OLE dates count days from 30 December 1899; 25569 of them reach 1 January 1970, where the day
// keys start.
constexpr double kDaysFrom1899To1970 = 25569.0;
constexpr double kHalfSecond = 1.0 / 172800.0;

// Days to whole seconds: half a second away from zero, then truncated.
int64_t DaysToSeconds(double days) {
  // Example: 1.5 days gives (1.5 + 1/172800) × 86400 = 129600.5, truncated to 129600; -1.5 days
  // gives -129600.5, truncated toward zero to -129600.
  return static_cast<int64_t>((days + (days >= 0 ? kHalfSecond : -kHalfSecond)) * 86400.0);
}

// An invalid date keeps its own status rather than the one a new date built from its parts would
// get.
COleDateTime DayOf(const COleDateTime& date) {
  COleDateTime day(date.GetYear(), date.GetMonth(), date.GetDay(), 0, 0, 0);
  if (date.GetStatus() != COleDateTime::valid) day.SetStatus(date.GetStatus());
  return day;
}

}  // namespace

// Selectable days lie strictly between m_dtMin and m_dtMax, so from 1 January 2000 to 31 December
// 2035. m_nCellCount also caps the selected range and the toggle list.
CCalandarUI::CCalandarUI()
    : m_hFont(nullptr),
      m_nCellCount(CELL_COUNT),
      m_dtMax(2036, 1, 1, 0, 0, 0),
      m_dtMin(1999, 12, 31, 0, 0, 0),
      m_nSelecting(0),
      m_nAnchor(0),
      m_nFocus(0),
      m_nListCursor(0),
      m_nFirstWeekday(1),
      m_pSelectedCell(nullptr),
      m_bMini(false),
      m_rcControl{0, 0, 0, 0},
      m_nPrevState(0),
      m_nNextState(0),
      m_pXmlEvents(nullptr),
      m_nServerPort(443) {
  UITraceFunc trace("CCalandarUI::CCalandarUI");
  m_hFont = ::CreateFontA(15, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Times New Roman");
  // Day and month names follow the user's locale; numbers are left alone (start-up has normally done this).
  plat::SetUserLocale();
}

CCalandarUI::~CCalandarUI() {
  UITraceFunc trace("CCalandarUI::~CCalandarUI");
  UITraceFunc::__Trace("Désallocation CCalandarUI");
  if (m_hFont != nullptr) ::DeleteObject(m_hFont);
}

const char* CCalandarUI::GetClass() const { return "CalandarUI"; }

LPVOID CCalandarUI::GetInterface(const char* pstrName) {
  if (pstrName != nullptr && (strcmp(pstrName, "Calandar") == 0 || strcmp(pstrName, "Control") == 0)) return this;
  return nullptr;
}

UINT CCalandarUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR : 0; }

bool CCalandarUI::Activate() {
  if (!CControlUI::Activate()) return false;
  if (m_pManager != nullptr) m_pManager->SendNotify(this, "click");
  return true;
}

void CCalandarUI::DoInit() { Clear(); }

void CCalandarUI::SetAttribute(const char* pstrName, const char* pstrValue) {
  // Only "true" sets the mini form; any other value leaves it unchanged, and "mini" never reaches
  // the base control.
  if (strcmp(pstrName, "mini") == 0) {
    if (strcmp(pstrValue, "true") == 0) m_bMini = true;
    return;
  }
  CControlUI::SetAttribute(pstrName, pstrValue);
}

bool CCalandarUI::IsBisextil(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int64_t CCalandarUI::DateToSeconds(const COleDateTime& date) const {
  // The local date's own start: mktime moves a local time that does not exist (clocks put forward) on by the
  // change. Reading the date as UTC and shifting it by the offset found at that UTC instant was an hour off on
  // days whose change falls between the local and the UTC midnight.
  std::tm local{};
  if (date.GetAsTm(local)) {
    // A value of -1 lets mktime decide whether daylight saving applies on that date.
    local.tm_isdst = -1;
    const std::time_t start = std::mktime(&local);
    if (start != static_cast<std::time_t>(-1)) return start;
  }
  // When GetAsTm or mktime fails, the key is the date read as UTC. For example, OLE 25570.0 is 1
  // day after 1970, so the key is 86400.
  return DaysToSeconds(plat::OleDateToDays(date.m_dt) - kDaysFrom1899To1970);
}

COleDateTime CCalandarUI::DateOfKey(int64_t key) const {
  return DayOf(COleDateTime::FromInstant(static_cast<std::time_t>(key)));
}

bool CCalandarUI::IsSelectable(const CCalendarCell& cell) const {
  // Both bounds are exclusive; an invalid cell or maximum is never selectable.
  return cell.date.GetStatus() == COleDateTime::valid && m_dtMax.GetStatus() == COleDateTime::valid &&
         cell.date < m_dtMax && cell.date > m_dtMin;
}

void CCalandarUI::Goto(const COleDateTime& date, bool reselect) {
  // An invalid or out-of-bounds date leaves the grid and the selection unchanged, though the
  // control still repaints.
  if (date.GetStatus() == COleDateTime::valid && m_dtMax.GetStatus() == COleDateTime::valid && date > m_dtMin &&
      date < m_dtMax) {
    m_dtShown = date;
    if (m_nFirstWeekday < 1 || m_nFirstWeekday > 7) m_nFirstWeekday = 1;
    const COleDateTime day = DayOf(date);
    // Counts the cells before the date in its week. Example: weekday 4 with weeks starting on 2
    // gives (3 - 1 + 7) % 7 = 2, so the grid starts two days earlier; the + 7 keeps the result
    // non-negative.
    const int offset = ((day.GetDayOfWeek() - 1) - (m_nFirstWeekday - 1) + 7) % 7;
    const COleDateTime start = day - COleDateTimeSpan(offset, 0, 0, 0);
    for (int k = 0; k < CELL_COUNT; k++) {
      CCalendarCell& cell = m_aCells[k];
      cell.date = start + COleDateTimeSpan(k, 0, 0, 0);
      cell.date.SetStatus(day.GetStatus());
      cell.names.clear();
      cell.bMoreEvents = false;
      cell.bHasEvents = false;
    }
    // Events attach only after every cell was cleared, so no names survive from the previous grid.
    AttachEvents();
    if (reselect) {
      m_aToggled.clear();
      m_nListCursor = 0;
      // Dropping the toggle list makes the range, here the single day, the selection.
      m_nAnchor = m_nFocus = DateToSeconds(day);
    }
  }
  Invalidate();
}

void CCalandarUI::UpdateCells() { Goto(m_dtShown, false); }

void CCalandarUI::Clear() {
  m_pSelectedCell = nullptr;
  const COleDateTime today = COleDateTime::GetCurrentTime();
  COleDateTime first(today.GetYear(), today.GetMonth(), 1, 0, 0, 0);
  if (first > m_dtMax)
    first = m_dtMax;
  else if (first < m_dtMin)
    first = m_dtMin;
  Goto(first, false);
  m_dtChanged = first;
  // Today becomes the selection even when clamping moved the grid away from its month.
  m_nAnchor = m_nFocus = DateToSeconds(DayOf(today));
}

void CCalandarUI::AdjustSelection() {
  const COleDateTime anchor = DateOfKey(m_nAnchor);
  const COleDateTime focus = DateOfKey(m_nFocus);
  // lround absorbs an hour gained or lost to a clock change. Example, 42 cells: anchor 1 January
  // and focus 1 March 2023 give 59, so 60 days > 42. The anchor then moves to 41 days before the
  // focus, 19 January.
  const double span = std::fabs((focus - anchor).GetTotalDays());
  const int days = static_cast<int>(std::lround(span)) + 1;
  if (days <= m_nCellCount) return;
  const COleDateTimeSpan back(m_nCellCount - 1, 0, 0, 0);
  m_nAnchor = DateToSeconds(m_nAnchor < m_nFocus ? focus - back : focus + back);
}

CCalendarCell* CCalandarUI::GetCell(int64_t key) {
  for (CCalendarCell& cell : m_aCells) {
    if (DateToSeconds(cell.date) == key) return &cell;
  }
  return nullptr;
}

bool CCalandarUI::GetGridCellFromPoint(POINT p, int& row, int& column, RECT& rc) const {
  const int w = (rc.right - rc.left) / COLUMNS;
  const int h = (rc.bottom - rc.top - HeaderHeight()) / ROWS;
  // A zero cell size would divide by zero below; points at or above the header line hit no cell.
  if (p.y <= HEADER || h == 0 || w == 0) return false;
  row = (p.y - HeaderHeight()) / h;
  column = p.x / w;
  return row >= 0 && row < ROWS && column >= 0 && column < COLUMNS;
}

CCalendarCell* CCalandarUI::GetCell(POINT p, int& row, int& column, RECT& rc) {
  return GetGridCellFromPoint(p, row, column, rc) ? &m_aCells[row * COLUMNS + column] : nullptr;
}

bool CCalandarUI::GetRectFromCell(int row, int column, RECT& out, RECT& rc) const {
  // The unsigned casts turn a negative row or column into a huge value, so one test rejects both
  // ends.
  if (static_cast<unsigned>(row) > ROWS - 1 || static_cast<unsigned>(column) > COLUMNS - 1) return false;
  const int w = (rc.right - rc.left) / COLUMNS;
  const int h = (rc.bottom - rc.top - HeaderHeight()) / ROWS;
  out = RECT{column * w, HeaderHeight() + row * h, column * w + w, HeaderHeight() + row * h + h};
  return true;
}

void CCalandarUI::GetLastSelectedGridCell(int& row, int& column) {
  row = column = 0;
  for (int k = 0; k < CELL_COUNT; k++) {
    if (DateToSeconds(m_aCells[k].date) == m_nFocus) {
      row = k / COLUMNS;
      column = k % COLUMNS;
      return;
    }
  }
}

int CCalandarUI::GetSelectedItems(std::vector<int64_t>& out) {
  // A non-empty toggle list replaces the range. Out is only appended to, so the count includes
  // what it already held.
  if (!m_aToggled.empty()) {
    out.insert(out.end(), m_aToggled.begin(), m_aToggled.end());
  } else if (m_nAnchor != 0 && m_nFocus != 0) {
    // One key per day, counted by dates: a day is not always 86400 seconds long.
    const COleDateTime last = DateOfKey(std::max(m_nAnchor, m_nFocus));
    // Example: anchor 3 March and focus 1 March yield the keys of 1, 2 and 3 March.
    for (COleDateTime day = DateOfKey(std::min(m_nAnchor, m_nFocus)); day <= last;
         day += COleDateTimeSpan(1, 0, 0, 0)) {
      out.push_back(DateToSeconds(day));
    }
  }
  return static_cast<int>(out.size());
}

CCalendarCell* CCalandarUI::GetSelectCell() { return m_pSelectedCell; }
COleDateTime CCalandarUI::GetOleDateChanged() const { return m_dtChanged; }

bool CCalandarUI::IsSelected(int64_t key) const {
  if (!m_aToggled.empty()) return std::find(m_aToggled.begin(), m_aToggled.end(), key) != m_aToggled.end();
  return key >= std::min(m_nAnchor, m_nFocus) && key <= std::max(m_nAnchor, m_nFocus);
}

void CCalandarUI::AppendToggle(int64_t key) {
  // Caps the list at m_nCellCount days; unlike Toggle, it does not check whether the key is
  // already there.
  if (static_cast<int>(m_aToggled.size()) < m_nCellCount) m_aToggled.push_back(key);
}

void CCalandarUI::Toggle(int64_t key) {
  auto it = std::find(m_aToggled.begin(), m_aToggled.end(), key);
  if (it != m_aToggled.end())
    m_aToggled.erase(it);
  else
    AppendToggle(key);
}

RECT CCalandarUI::ControlRect() const {
  return UIIsRectEmpty(&m_rcControl) ? m_rcItem : m_rcControl;
}

}  // namespace SkyvaneLib
