// The calendar's input: range selection with the left button, Shift-clicks and Control-Space that toggle single
// days, the month arrows of the mini form, double clicks, Return and the arrow keys.
#include "appcontrols/calendar/Calandar.h"
#include "ui/controls/UIControlValues.h"

namespace SkyvaneLib {

namespace {

// A strip of the top 20 pixels, x from left up to but not including right: the mini form's month
// arrows.
bool InZone(POINT p, int left, int right) { return p.x >= left && p.x < right && p.y >= 0 && p.y < 20; }

// Month must be 1 to 12. Example: February 2024 gives 29, February 2023 gives 28.
int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && CCalandarUI::IsBisextil(year) ? 29 : kDays[month - 1];
}

}  // namespace

void CCalandarUI::DoEvent(tagTEventUI& event) {
  // With the mouse disabled, mouse events pass to the parent, or to the base control when there is
  // none.
  if (!IsMouseEnabled() && UIIsMouseEvent(event)) {
    if (m_pParent != nullptr)
      m_pParent->DoEvent(event);
    else
      CControlUI::DoEvent(event);
    return;
  }
  RECT rc = ControlRect();
  // Mouse points become relative to the control's top left, the frame the grid rectangles use.
  const POINT p = {event.ptMouse.x - rc.left, event.ptMouse.y - rc.top};
  switch (event.Type) {
    case UIEVENT_SETFOCUS: m_bFocused = true; return;
    case UIEVENT_KILLFOCUS: m_bFocused = false; return;
    case UIEVENT_SETCURSOR: ::SetCursor(::LoadCursor(nullptr, IDC_HAND)); return;
    default: break;
  }
  if (IsEnabled()) {
    switch (event.Type) {
      case UIEVENT_KEYDOWN: OnKeyDown(event.chKey, event.wKeyState); return;
      case UIEVENT_MOUSEMOVE: OnMouseMove(p, rc); return;
      case UIEVENT_BUTTONDOWN: OnLButtonDown(p, rc, event.wKeyState); return;
      case UIEVENT_BUTTONUP:
        // Releasing the button clears both arrows' pressed state before the release is handled.
        m_nPrevState = m_nNextState = 0;
        OnLButtonUp(p, rc, event.wKeyState);
        return;
      case UIEVENT_DBLCLICK: {
        const int w = rc.right - rc.left;
        // A double click on a mini arrow neither picks a cell nor sends dblclick.
        if (m_bMini && (InZone(p, 0, 15) || InZone(p, w - 35, w - 20))) return;
        OnLButtonDblClk(p, rc);
        if (m_pManager != nullptr) m_pManager->SendNotify(this, "dblclick");
        return;
      }
      default: break;
    }
  }
  CControlUI::DoEvent(event);
}

void CCalandarUI::OnLButtonDown(POINT p, RECT& rc, WORD wKeyState) {
  const bool bShift = (wKeyState & MK_SHIFT) != 0;
  const bool bControl = (wKeyState & MK_CONTROL) != 0;
  int row = 0, column = 0;
  // A plain or Control click on a selectable day starts a drag with anchor and focus on it. A
  // Shift-only click is handled on release, which builds the toggle list.
  if (GetGridCellFromPoint(p, row, column, rc) && (!bShift || bControl)) {
    const CCalendarCell& cell = m_aCells[row * COLUMNS + column];
    if (IsSelectable(cell)) {
      m_aToggled.clear();
      m_nListCursor = 0;
      m_nSelecting = 1;
      m_nAnchor = m_nFocus = DateToSeconds(cell.date);
      Invalidate();
    }
    return;
  }
  if (m_bMini) PressArrow(p, rc);
}

void CCalandarUI::PressArrow(POINT p, RECT& rc) {
  const int w = rc.right - rc.left;
  // Moves by whole month lengths from the shown date: from 1 March 2024, back by February's 29
  // days to 1 February, or forward by March's 31 days to 1 April. A click off both arrows still
  // resets m_dtChanged to the shown date.
  m_dtChanged = m_dtShown;
  const int year = m_dtShown.GetYear();
  const int month = m_dtShown.GetMonth();
  if (InZone(p, 0, 15)) {
    m_nPrevState |= ARROW_PRESSED;
    const int days = month == 1 ? DaysInMonth(year - 1, 12) : DaysInMonth(year, month - 1);
    m_dtChanged -= COleDateTimeSpan(days, 0, 0, 0);
  } else if (InZone(p, w - 35, w - 20)) {
    m_nNextState |= ARROW_PRESSED;
    m_dtChanged += COleDateTimeSpan(DaysInMonth(year, month), 0, 0, 0);
  } else {
    return;
  }
  Goto(m_dtChanged, false);
  if (m_pManager != nullptr) m_pManager->SendNotify(this, "calchanged");
}

void CCalandarUI::OnMouseMove(POINT p, RECT& rc) {
  if (m_nSelecting == 0 || p.y <= HEADER) return;
  int row = 0, column = 0;
  CCalendarCell* cell = GetCell(p, row, column, rc);
  if (cell == nullptr || !IsSelectable(*cell)) return;
  m_aToggled.clear();
  m_nFocus = DateToSeconds(cell->date);
  // Clamps the range, so dragging far away keeps at most m_nCellCount days.
  AdjustSelection();
  Invalidate();
}

void CCalandarUI::OnLButtonUp(POINT p, RECT& rc, WORD wKeyState) {
  const bool bShiftOnly = (wKeyState & MK_SHIFT) != 0 && (wKeyState & MK_CONTROL) == 0;
  int row = 0, column = 0;
  CCalendarCell* cell = GetCell(p, row, column, rc);
  const bool bOnDay = cell != nullptr && IsSelectable(*cell);
  if (bShiftOnly) {
    if (!bOnDay) return;
    const int64_t key = DateToSeconds(cell->date);
    // With a list cursor running, the day is toggled. Otherwise the old focus and the clicked day
    // are both appended, so the first Shift-click lists two days.
    if (m_nListCursor != 0) {
      m_nAnchor = m_nFocus = key;
      Toggle(key);
    } else {
      AppendToggle(m_nFocus);
      m_nAnchor = m_nFocus = key;
      AppendToggle(key);
    }
    // The cursor makes the next Shift-click toggle instead of starting over.
    m_nListCursor = m_nFocus;
    Invalidate();
    return;
  }
  if (m_nSelecting != 0) {
    m_aToggled.clear();
    m_nSelecting = 0;
    // Releasing off a selectable day collapses the drag to the anchor's day.
    m_nFocus = bOnDay ? DateToSeconds(cell->date) : m_nAnchor;
    AdjustSelection();
  }
  m_aToggled.clear();
  m_nListCursor = 0;
  Invalidate();
}

void CCalandarUI::OnLButtonDblClk(POINT p, RECT& rc) {
  int row = 0, column = 0;
  m_pSelectedCell = GetCell(p, row, column, rc);
}

CCalendarCell* CCalandarUI::FocusCell(int& row, int& column) {
  GetLastSelectedGridCell(row, column);
  return &m_aCells[row * COLUMNS + column];
}

bool CCalandarUI::MoveFocus(int row, int column, bool bShift, bool bControl) {
  const CCalendarCell& target = m_aCells[row * COLUMNS + column];
  // An unselectable target leaves the focus and the selection unchanged.
  if (!IsSelectable(target)) return false;
  m_nFocus = DateToSeconds(target.date);
  // Control alone carries the list cursor along with the focus.
  if (bControl && !bShift) m_nListCursor = m_nFocus;
  // With Shift the range grows from the anchor.
  if (!bShift) m_nAnchor = m_nFocus;
  AdjustSelection();
  Invalidate();
  return true;
}

void CCalandarUI::OnKeyDown(char chKey, WORD wKeyState) {
  const bool bShift = (wKeyState & MK_SHIFT) != 0;
  const bool bControl = (wKeyState & MK_CONTROL) != 0;
  int row = 0, column = 0;
  CCalendarCell* focus = FocusCell(row, column);
  const unsigned char key = static_cast<unsigned char>(chKey);
  if (key == VK_RETURN) {
    // Return reports the focus day, or cell 0 when the focus is not in the grid.
    m_pSelectedCell = focus;
    if (m_pManager != nullptr) m_pManager->SendNotify(this, "return");
    return;
  }
  if (key == VK_SPACE) {
    // Only Control+Space without Shift toggles the focus day.
    if (bControl && !bShift && IsSelectable(*focus)) {
      Toggle(DateToSeconds(focus->date));
      Invalidate();
    }
    return;
  }
  if (key != VK_LEFT && key != VK_RIGHT && key != VK_UP && key != VK_DOWN) return;
  if (!IsSelectable(*focus)) return;
  // Shift or a plain arrow ends any toggle list. Control alone keeps the list and, when it is
  // empty, seeds it with the anchor's day.
  if (bShift || !bControl) {
    m_aToggled.clear();
    m_nListCursor = 0;
  } else if (m_aToggled.empty()) {
    AppendToggle(m_nAnchor);
  }
  // The grid does not move: Left on the first cell and Right on the last one stay where they are.
  if (key == VK_LEFT) {
    if (column > 0)
      column--;
    else if (row > 0)
      row--, column = COLUMNS - 1;
  } else if (key == VK_RIGHT) {
    if (column < COLUMNS - 1)
      column++;
    else if (row < ROWS - 1)
      row++, column = 0;
  } else if (key == VK_UP) {
    // Up on the first row and Down on the last row stay where they are.
    if (row > 0) row--;
  } else if (row < ROWS - 1) {
    row++;
  }
  MoveFocus(row, column, bShift, bControl);
}

}  // namespace SkyvaneLib
