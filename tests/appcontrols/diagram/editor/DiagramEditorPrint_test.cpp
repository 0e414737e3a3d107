// Printing: the page cut into sheets, the view restored afterwards, and the PDF printer's file.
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

TEST_F(PrintTest, NothingIsPrintedWhenCancelledWithoutRoomOrWithoutMemory) {
  Place(Model(), new CEntityBox, 100, 100);
  editor->Copy();
  editor->Undo();
  cancel = true;
  Print(*editor);
  EXPECT_FALSE(PdfExists());
  EXPECT_TRUE(editor->IsRedo()) << "a cancelled print changes nothing";

  cancel = false;
  RECT wide{11000, 500, 11000, 500};  // more than the sheet's width
  Print(*editor, wide);
  EXPECT_FALSE(PdfExists());

  // A page whose picture cannot be held in memory (36000 pixels across at the printer's scale, 15 sheets) aborts.
  editor->SetVirtualSize({12000, 300});
  editor->SetZoom(2);
  Print(*editor);
  EXPECT_FALSE(PdfExists());
  EXPECT_DOUBLE_EQ(editor->GetZoom(), 2);
  EXPECT_TRUE(dir.path().size() > 0);
  EXPECT_EQ(Leftovers(), 0) << "no temporary file stays behind";
}

}  // namespace
}  // namespace editor_test
