// Printing: the page cut into sheets, the view restored afterwards, and the PDF printer's file.
#include <sys/resource.h>

#include <csignal>

#include <gtest/gtest.h>

#include <string>

#include "appcontrols/diagram/editor/PrintLayout.h"
#include "appcontrols/diagram/editor/support/EditorFixture.h"
#include "appcontrols/diagram/editor/support/PrintFixture.h"
#include "support/TempDir.h"

namespace editor_test {
namespace {

using namespace SkyvaneLib::diagram;

TEST(PrintLayout, AreaScaleAndTiles) {
  // The default margins (2.5 mm left and right, 5 mm top and bottom) on the A4 300 dpi printer.
  const RECT area = PrintableArea(RECT{250, 500, 250, 500}, 2480, 3508, 210, 297);
  EXPECT_EQ(area.left, 29);
  EXPECT_EQ(area.top, 59);
  EXPECT_EQ(area.right, 2451);
  EXPECT_EQ(area.bottom, 3449);
  struct Scale {
    int printer, screen, scale;
  } scales[] = {{600, 96, 6}, {300, 96, 3}, {300, 0, 3}, {300, 120, 2}, {72, 96, 0}};
  for (const Scale& s : scales) EXPECT_EQ(PrintScale(s.printer, s.screen), s.scale) << s.printer << "/" << s.screen;
  // A 16-inch page at 600 dpi is 9216 pixels: three sheets of 4500.
  EXPECT_EQ(TileCount(1536 * PrintScale(600, 96), 4500), 3);
  EXPECT_EQ(TileCount(9000, 4500), 2);
  EXPECT_EQ(TileCount(0, 4500), 0);
  EXPECT_EQ(TileCount(100, 0), 0);
}

class PrintTest : public EditorTest, public PrintFixture {};

TEST_F(PrintTest, PrintingLeavesTheViewAsItWasAndEmptiesTheRedoHistory) {
  editor->SetVirtualSize({600, 300});  // one sheet
  Place(Model(), new CEntityBox, 100, 100, true);
  Place(Model(), new CEntityBox, 400, 100);
  editor->Copy();
  editor->Undo();  // something to redo
  ASSERT_TRUE(editor->IsRedo());
  editor->SetZoom(1.5);
  editor->SetModified(false);
  Print(*editor);
  EXPECT_EQ(Pdf().rfind("%PDF-", 0), 0u);
  EXPECT_DOUBLE_EQ(editor->GetZoom(), 1.5);
  EXPECT_TRUE(Model().GetAt(0)->IsSelected());
  EXPECT_FALSE(Model().GetAt(1)->IsSelected());
  EXPECT_FALSE(editor->IsRedo());
  EXPECT_FALSE(editor->IsModified());
  EXPECT_EQ(editor->GetBackgroundColor(), 0xE6FAFAu);
}

// A print that does not happen changes nothing in the view, and leaves nothing in the folder; unless the user
// cancelled, a box says why. What the page and the margins make is refused before the file name is asked for.
TEST_F(PrintTest, APrintThatDoesNotHappenSaysWhyAndLeavesNothing) {
  Place(Model(), new CEntityBox, 100, 100);
  editor->Copy();
  editor->Undo();
  editor->SetZoom(2);
  const struct Case {
    const char* what;
    RECT margins;
    SIZE page;
    bool cancel;
    rlim_t fileSize;   // a cap on the size of the files written (0: none)
    bool drawn;        // the page was drawn: the redo history is gone
    int asked;         // times the file name is asked for
    const char* says;  // in the box; null: no box
  } cases[] = {
      {"cancelled", {250, 500, 250, 500}, {600, 300}, true, 0, false, 1, nullptr},
      {"margins wider than the sheet", {11000, 500, 11000, 500}, {600, 300}, false, 0, false, 0, "marges"},
      // 36000 dots across at the printer's scale, 15 sheets: wider than a bitmap is made.
      {"picture over the cap", {250, 500, 250, 500}, {12000, 300}, false, 0, false, 0, "36000 x 900 points"},
      {"a sheet that cannot be written", {250, 500, 250, 500}, {600, 300}, false, 64, true, 1, "page 1 sur 1"},
  };
  for (const Case& c : cases) {
    editor->SetVirtualSize(c.page);
    cancel = c.cancel;
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    sighandler_t signalBefore = signal(SIGXFSZ, SIG_IGN);
    if (c.fileSize) {
      rlimit capped = before;
      capped.rlim_cur = c.fileSize;
      setrlimit(RLIMIT_FSIZE, &capped);
    }
    Print(*editor, c.margins);
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, signalBefore);
    EXPECT_EQ(asked, c.asked) << c.what;
    EXPECT_FALSE(PdfExists()) << c.what;
    EXPECT_EQ(Leftovers(), 0) << c.what << ": no temporary file stays behind";
    EXPECT_DOUBLE_EQ(editor->GetZoom(), 2) << c.what;
    EXPECT_EQ(editor->IsRedo(), !c.drawn) << c.what << ": the history is as it was";
    if (!c.says) {
      EXPECT_TRUE(boxes.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u) << c.what;
    EXPECT_EQ(boxes[0].caption, "Imprimer") << c.what;
    EXPECT_NE(boxes[0].text.find(c.says), std::string::npos) << c.what << ": " << boxes[0].text;
  }
}

}  // namespace
}  // namespace editor_test
