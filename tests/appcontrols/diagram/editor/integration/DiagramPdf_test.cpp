// A printed diagram read back by poppler's tools: one PDF page per tile with its page number as text, the job
// name as the title, and the shapes where the page puts them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appcontrols/diagram/editor/support/EditorFixture.h"
#include "appcontrols/diagram/editor/support/PrintFixture.h"
#include "support/Programs.h"

namespace editor_test {
namespace {

using testsupport::Output;
using testsupport::RunProgram;

class PdfTest : public EditorTest, public PrintFixture {};

std::vector<std::string> SplitPages(const std::string& text) {
  std::vector<std::string> pages;
  size_t start = 0;
  for (size_t ff; (ff = text.find('\f', start)) != std::string::npos; start = ff + 1)
    pages.push_back(text.substr(start, ff - start));
  return pages;
}

TEST_F(PdfTest, EachTileIsAPageWithItsNumberAndTheShapesAreWhereThePageHasThem) {
  // 1536 units at 300 / 96 = 3 printer dots each: 4608 dots, two sheets across and two down.
  CDiagramEntity* box = Place(Model(), new CEntityBox, 100, 100);
  box->SetBodyColor(RGB(255, 0, 0));
  editor->SetFileName("Flux du matin");
  Print(*editor);
  ASSERT_TRUE(PdfExists());

  const std::string text = dir.File("diagram.txt");
  ASSERT_EQ(RunProgram({"pdftotext", "-layout", pdfPath, text}, Output::Quiet), 0);
  const std::vector<std::string> pages = SplitPages(testsupport::ReadFile(text));
  ASSERT_EQ(pages.size(), 4u);
  for (int k = 1; k <= 4; ++k)
    EXPECT_NE(pages[k - 1].find("Page:" + std::to_string(k) + " sur 4"), std::string::npos) << pages[k - 1];

  EXPECT_NE(Pdf().find("/Title (Flux du matin)"), std::string::npos) << "the job name is the title";

  // Page 1 at 75 dpi (a quarter of the printer's): the box, 300 to 684 dots across and 300 to 492 down in the
  // picture, lies on the sheet after the margins (29, 59).
  ASSERT_EQ(RunProgram({"pdftoppm", "-r", "75", "-f", "1", "-l", "1", "-singlefile", pdfPath, dir.File("page")},
                       Output::Quiet),
            0);
  testsupport::Shot shot;
  ASSERT_TRUE(testsupport::ReadPpm(dir.File("page.ppm"), shot));
  EXPECT_NEAR(shot.w, 620, 1);  // A4 at 75 dpi
  EXPECT_NEAR(shot.h, 877, 1);
  EXPECT_EQ(shot.Pixel((29 + 400) / 4, (59 + 450) / 4), 0xFF0000u) << "inside the box";
  EXPECT_EQ(shot.Pixel((29 + 250) / 4, (59 + 450) / 4), 0xFFFFFFu) << "left of it";
  EXPECT_EQ(shot.Pixel((29 + 400) / 4, (59 + 250) / 4), 0xFFFFFFu) << "above it";
}

}  // namespace
}  // namespace editor_test
