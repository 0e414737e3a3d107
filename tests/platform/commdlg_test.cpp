// The font dialog seam: ChooseFontA shows the program's dialog (none: cancelled), and the families fontconfig
// lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "plat/commdlg.h"
#include "support/Fonts.h"

namespace {

TEST(CommDlgTest, ChooseFontShowsTheInstalledDialogOrCancels) {
  LOGFONTA lf{};
  CHOOSEFONTA cf{};
  cf.lStructSize = sizeof cf;
  cf.lpLogFont = &lf;
  plat::SetFontChooser(nullptr);
  EXPECT_FALSE(ChooseFontA(&cf));
  plat::SetFontChooser([](CHOOSEFONTA& request) {
    std::strcpy(request.lpLogFont->lfFaceName, "DejaVu Sans");
    request.rgbColors = 0x123456;
    return true;
  });
  EXPECT_TRUE(ChooseFontA(&cf));
  EXPECT_STREQ(lf.lfFaceName, "DejaVu Sans");
  EXPECT_EQ(cf.rgbColors, 0x123456u);
  cf.lStructSize = 20;  // a record the dialog cannot trust
  EXPECT_FALSE(ChooseFontA(&cf));
  plat::SetFontChooser(nullptr);
}

TEST(CommDlgTest, FamiliesAreSortedUniqueAndFitAFaceName) {
  testsupport::PinTestFonts();
  const std::vector<std::string> families = plat::FontFamilies();
  ASSERT_FALSE(families.empty());
  EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
  EXPECT_EQ(std::adjacent_find(families.begin(), families.end()), families.end());
  for (const std::string& f : families) EXPECT_LT(f.size(), static_cast<size_t>(LF_FACESIZE)) << f;
  EXPECT_NE(std::find(families.begin(), families.end(), "DejaVu Sans"), families.end());
}

}  // namespace
