// Events of the host's document in the shown days: groups, records, the name and each child's first date, dates
// that are not days, days outside the grid; the document is read at each rebuild only.
#include <gtest/gtest.h>

#include "appcontrols/calendar/support/CalendarFixture.h"
#include "foundation/XMLFile.h"

using namespace SkyvaneLib;
using calendar_test::CalendarTest;

namespace {

class CalendarEventsTest : public CalendarTest {
 protected:
  void Load(const std::string& xml) {
    ASSERT_EQ(events.LoadFromStream(reinterpret_cast<const unsigned char*>(xml.data()), xml.size()), 1) << xml;
    calendar->SetEventXml(&events);
    calendar->UpdateCells();
  }
  // "day:name,name" for every day of the grid (2011-09-25 to 2011-11-05) with events.
  std::string Marks() {
    std::string s;
    for (int k = 0; k < 42; k++) {
      const CCalendarCell& cell = calendar->GetCellAt(k / 7, k % 7);
      if (!cell.bHasEvents) continue;
      s += (s.empty() ? "" : " ") + cell.date.Format("%m-%d") + ":";
      for (size_t i = 0; i < cell.names.size(); i++) s += (i ? "," : "") + std::string(cell.names[i].GetData());
    }
    return s;
  }
  CXMLFile events;
};

TEST_F(CalendarEventsTest, RecordsAndTheirDates) {
  struct Case {
    const char* xml;
    const char* marks;
  } cases[] = {
      // Each child's first date, the name's own included; a date straight in the record is not read.
      {"<evenement><r><nom_event date=\"2011-10-04\">Concert</nom_event>"
       "<lieu><date>2011-10-05</date><date>2011-10-07</date></lieu><fin date=\"2011-10-06\"></fin>"
       "<date>2011-10-08</date></r></evenement>",
       "10-04:Concert 10-05:Concert 10-06:Concert"},
      // Two groups both count; two events on one day keep their order.
      {"<evenement><a><nom_event>Un</nom_event><x date=\"2011-10-10\"></x></a></evenement>"
       "<evenement><b><nom_event>Deux</nom_event><x date=\"2011-10-10\"></x></b></evenement>",
       "10-10:Un,Deux"},
      // Not days, days outside the grid, records without a name, other groups.
      {"<evenement><a><nom_event>Faux</nom_event><x date=\"2011-02-30\"></x><y date=\"2011-10\"></y>"
       "<z date=\"le 3\"></z><w date=\"2011-12-01\"></w></a><b><x date=\"2011-10-11\"></x></b></evenement>"
       "<autre><c><nom_event>Autre</nom_event><x date=\"2011-10-12\"></x></c></autre>",
       ""},
      {"<evenement><a><nom_event>Bord</nom_event><x date=\"2011-9-25\"></x><y date=\"2011-11-05\"></y>"
       "<z date=\"2011-11-06\"></z></a></evenement>",
       "09-25:Bord 11-05:Bord"},
  };
  for (const Case& c : cases) {
    Load(c.xml);
    EXPECT_EQ(Marks(), c.marks) << c.xml;
  }
}

TEST_F(CalendarEventsTest, TheDocumentIsReadAtEachRebuild) {
  Load("<evenement><a><nom_event>Un</nom_event><x date=\"2011-10-10\"></x></a></evenement>");
  const std::string other = "<evenement><a><nom_event>Deux</nom_event><x date=\"2011-10-11\"></x></a></evenement>";
  events.LoadFromStream(reinterpret_cast<const unsigned char*>(other.data()), other.size());
  EXPECT_EQ(Marks(), "10-10:Un");
  calendar->Clear();
  EXPECT_EQ(Marks(), "10-11:Deux");
  calendar->SetEventXml(nullptr);
  calendar->UpdateCells();
  EXPECT_EQ(Marks(), "");
  CXMLFile empty;
  calendar->SetEventXml(&empty);
  calendar->UpdateCells();
  EXPECT_EQ(Marks(), "");
}

}  // namespace
