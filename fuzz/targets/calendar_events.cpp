// The calendar's events document (a reply of the vendor's service): load it, attach its events to a month and
// paint the month with their names.
#include <cstdint>

#include "appcontrols/calendar/Calandar.h"
#include "foundation/XMLFile.h"
#include "plat/gdi_testing.h"
#include "target.h"

using namespace SkyvaneLib;

FUZZ_DICTIONARY("<evenement>", "</evenement>", "<nom_event>", "</nom_event>", "<date>", "</date>", " date=\"",
                "2011-10-05", "2011-02-30", "-", "<r>", "</r>")

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static CCalandarUI* calendar = new CCalandarUI;
  static plat::testing::MemoryDib* dib = new plat::testing::MemoryDib(350, 380);
  CXMLFile events;
  events.LoadFromStream(data, static_cast<unsigned long>(size));
  calendar->SetEventXml(&events);
  calendar->Goto(COleDateTime(2011, 10, 1, 0, 0, 0), false);
  calendar->SetPos(RECT{0, 0, 350, 380});
  calendar->DoPaint(dib->dc, RECT{0, 0, 350, 380});
  calendar->SetEventXml(nullptr);
  return 0;
}
