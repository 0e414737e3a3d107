// The month calendar: a grid of 6 weeks x 7 days whose cells list the names of their events, a day or range
// selection, a toggle list of single days, keyboard navigation, and a small ("mini") form with month arrows.
// Its events come from the host's XML document; SetEvent posts an event message to the vendor's service, on the
// thread of a worker: it waits for the network.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/StdString.h"
#include "plat/oledate.h"
#include "ui/controls/containers/UIContainer.h"

namespace SkyvaneLib {

class CSslConnection;
class CXMLFile;

struct CCalendarCell {
  COleDateTime date;                // the day at midnight
  std::vector<CStdString> names;    // names of the day's events
  bool bMoreEvents = false;         // the last paint could not show every name
  bool bHasEvents = false;
};

class CCalandarUI : public CContainerUI {
 public:
  enum { CELL_COUNT = 42, ROWS = 6, COLUMNS = 7, HEADER = 20, MINI_HEADER = 40, ARROW_PRESSED = 0x10 };

  CCalandarUI();
  ~CCalandarUI() override;
  // A copy would share the font.
  CCalandarUI(const CCalandarUI&) = delete;
  CCalandarUI& operator=(const CCalandarUI&) = delete;

  const char* GetClass() const override;
  // "Calandar" and "Control" only: the calendar offers no container interface.
  LPVOID GetInterface(const char* pstrName) override;
  UINT GetControlFlags() const override;
  bool Activate() override;
  void DoInit() override;
  void DoEvent(tagTEventUI& event) override;
  void SetAttribute(const char* pstrName, const char* pstrValue) override;
  void DoPaint(HDC hDC, const RECT& rcPaint) override;

  // Shows the current month and selects today.
  void Clear();
  // Rebuilds the grid around the weeks of date; with reselect, the date becomes the selection.
  void Goto(const COleDateTime& date, bool reselect);
  void UpdateCells();
  static bool IsBisextil(int year);
  // The day key: the second (since 1970, UTC) at which the local date starts, later by the change when a
  // daylight-saving change makes its midnight not exist; two cells are the same day when their keys are equal.
  int64_t DateToSeconds(const COleDateTime& date) const;

  CCalendarCell* GetCell(int64_t key);
  CCalendarCell* GetCell(POINT p, int& row, int& column, RECT& rc);
  bool GetGridCellFromPoint(POINT p, int& row, int& column, RECT& rc) const;
  bool GetRectFromCell(int row, int column, RECT& out, RECT& rc) const;
  void GetLastSelectedGridCell(int& row, int& column);
  // Appends the selected day keys to out; returns out's size.
  int GetSelectedItems(std::vector<int64_t>& out);
  CCalendarCell* GetSelectCell();
  COleDateTime GetOleDateChanged() const;

  // The events document (owned by the host; null = no events) and the event service.
  void SetEventXml(CXMLFile* pDocument);
  void SetServerDiffusion(CStdString& server);
  // The service's HTTPS port: 443 unless the host sets the deployment's.
  void SetServerPort(int port);
  // Where the event message goes: read on the UI thread, for the worker that posts it.
  struct EventTarget {
    CStdString server;
    int port = 443;
  };
  EventTarget GetEventTarget() const;
  // Posts the event message to target through connection, on the calling thread, which waits until the service
  // has answered or the connection failed or was cancelled: never the UI thread. True when the service took the
  // event (a 2xx answer whose "etat" is 1; the reply traced); false, traced, otherwise.
  static bool SetEvent(const EventTarget& target, CSslConnection& connection);

  void DrawHeader(HDC hDC, const RECT& rc);
  void DrawCells(HDC hDC, const RECT& rc);
  void DrawGrid(HDC hDC, const RECT& rc);
  static COLORREF GetFadedBlue(BYTE value);
  // What a cell shows in a text box `width` pixels wide on hDC (the calendar font selected): its day of the month,
  // and in the full form, on the first of a month and in the grid's first cell, the month's name before it (its
  // short name when the long one is wider than the box).
  std::string DayText(HDC hDC, const CCalendarCell& cell, int width) const;

  // The model, for the host and the tests.
  bool IsMini() const { return m_bMini; }
  COleDateTime GetShownDate() const { return m_dtShown; }
  const CCalendarCell& GetCellAt(int row, int column) const { return m_aCells[row * COLUMNS + column]; }
  int GetFirstWeekday() const { return m_nFirstWeekday; }
  void SetFirstWeekday(int weekday) { m_nFirstWeekday = weekday; }
  int64_t GetAnchor() const { return m_nAnchor; }
  int64_t GetFocusKey() const { return m_nFocus; }
  int64_t GetListCursor() const { return m_nListCursor; }
  const std::vector<int64_t>& GetToggleList() const { return m_aToggled; }
  bool IsSelecting() const { return m_nSelecting != 0; }
  HFONT GetFont() const { return m_hFont; }

 protected:
  void OnKeyDown(char chKey, WORD wKeyState);
  void OnMouseMove(POINT p, RECT& rc);
  void OnLButtonDown(POINT p, RECT& rc, WORD wKeyState);
  void OnLButtonUp(POINT p, RECT& rc, WORD wKeyState);
  void OnLButtonDblClk(POINT p, RECT& rc);
  // Keeps the range from anchor to focus within CELL_COUNT days.
  void AdjustSelection();

 private:
  int HeaderHeight() const { return m_bMini ? MINI_HEADER : HEADER; }
  bool IsSelectable(const CCalendarCell& cell) const;
  bool IsSelected(int64_t key) const;
  COleDateTime DateOfKey(int64_t key) const;
  void Toggle(int64_t key);
  void AppendToggle(int64_t key);
  CCalendarCell* FocusCell(int& row, int& column);
  bool MoveFocus(int row, int column, bool bShift, bool bControl);
  void PressArrow(POINT p, RECT& rc);
  void AttachEvents();
  void DrawMiniHeader(HDC hDC, const RECT& rc);
  void DrawCell(HDC hDC, CCalendarCell& cell, RECT rcCell, const COleDateTime& today);
  void DrawEventNames(HDC hDC, CCalendarCell& cell, const RECT& rcText);
  RECT ControlRect() const;

  HFONT m_hFont;
  CCalendarCell m_aCells[CELL_COUNT];
  int m_nCellCount;
  COleDateTime m_dtMax;
  COleDateTime m_dtMin;
  COleDateTime m_dtShown;
  int m_nSelecting;
  int64_t m_nAnchor;
  int64_t m_nFocus;
  int64_t m_nListCursor;
  std::vector<int64_t> m_aToggled;
  int m_nFirstWeekday;
  CCalendarCell* m_pSelectedCell;
  COleDateTime m_dtChanged;
  bool m_bMini;
  RECT m_rcControl;
  int m_nPrevState;
  int m_nNextState;
  CXMLFile* m_pXmlEvents;  // not owned
  CStdString m_sServer;
  int m_nServerPort;
};

}  // namespace SkyvaneLib
