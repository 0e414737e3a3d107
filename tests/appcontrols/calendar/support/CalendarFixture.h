// A calendar filling a 350 x 260 headless window (columns of 50 pixels, rows of 40 below the 20-pixel header), a
// wall clock standing at 2011-10-12 10:00 in the zone the test chooses (UTC unless it says otherwise), and the
// events its mouse and keyboard handlers take, sent straight to it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "appcontrols/calendar/Calandar.h"
#include "ui/controls/containers/UIVerticalLayout.h"
#include "ui/core/support/UiTestTree.h"

namespace calendar_test {

using namespace SkyvaneLib;

inline std::time_t& Now() {
  static std::time_t now = 1318413600;  // 2011-10-12 10:00 UTC
  return now;
}

// Sets TZ for the test's life.
class Zone {
 public:
  explicit Zone(const char* tz) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~Zone() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  Zone(const Zone&) = delete;
  Zone& operator=(const Zone&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};

class CalendarTest : public uicore_test::HeadlessTest {
 protected:
  void SetUp() override {
    uicore_test::HeadlessTest::SetUp();
    Now() = 1318413600;
    plat::SetWallClock([] { return Now(); });
    ASSERT_NE(window.Open(350, 260), nullptr);
    // Inside a page, as the skins have it: a control is initialised when it joins its parent.
    auto* page = new CVerticalLayoutUI;
    ASSERT_TRUE(window.pm.AttachDialog(page));
    calendar = new CCalandarUI;
    calendar->SetName("cal");
    calendar->SetFixedHeight(height);
    for (const auto& [name, value] : attributes) calendar->SetAttribute(name.c_str(), value.c_str());
    ASSERT_TRUE(page->Add(calendar));
    calendar->SetPos(RECT{0, 0, 350, height});
  }
  void TearDown() override {
    plat::SetWallClock(nullptr);
    uicore_test::HeadlessTest::TearDown();
  }

  static COleDateTime Day(int y, int m, int d) { return COleDateTime(y, m, d, 0, 0, 0); }
  int64_t Key(int y, int m, int d) { return calendar->DateToSeconds(Day(y, m, d)); }
  // "2011-09-25" of a cell's date.
  std::string Text(const COleDateTime& date) { return date.Format("%Y-%m-%d"); }
  std::string CellText(int row, int column) { return Text(calendar->GetCellAt(row, column).date); }
  POINT Center(int row, int column) {
    const int header = calendar->IsMini() ? 40 : 20;
    const int h = (height - header) / 6;
    return POINT{column * 50 + 25, header + row * h + h / 2};
  }
  void Send(int type, POINT pt, WORD keys = 0, char key = 0) { uicore_test::SendEvent(calendar, type, pt, keys, key); }
  void Click(POINT pt, WORD keys = 0) {
    Send(UIEVENT_BUTTONDOWN, pt, keys);
    Send(UIEVENT_BUTTONUP, pt, keys);
  }
  void Key(UINT vk, WORD keys = 0) { Send(UIEVENT_KEYDOWN, {0, 0}, keys, static_cast<char>(vk)); }
  std::vector<std::string> Selected() {
    std::vector<int64_t> keys;
    calendar->GetSelectedItems(keys);
    std::vector<std::string> days;
    for (int64_t key : keys) days.push_back(Text(COleDateTime::FromInstant(static_cast<std::time_t>(key))));
    return days;
  }
  std::vector<std::string> Notes() {
    std::vector<std::string> notes;
    for (const tagTNotifyUI& note : window.notifications) {
      const std::string type = note.sType.GetData();
      if (type != "setfocus" && type != "killfocus" && type != "timer") notes.push_back(type);
    }
    window.notifications.clear();
    return notes;
  }

  Zone zone{"UTC"};
  std::vector<std::pair<std::string, std::string>> attributes;
  int height = 260;
  uicore_test::TestWindow window;
  CCalandarUI* calendar = nullptr;  // in the window's root page: the window deletes it
};

}  // namespace calendar_test
