// Numbers in XML documents are written and read the same under every locale: a diagram saved by a French
// operator must not say "1,000".
#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>

#include "foundation/XMLFile.h"
#include "support/Programs.h"
#include "support/TempDir.h"

using namespace SkyvaneLib;

namespace {

// Compiles, at test time, a locale whose numbers use a comma and group thousands, and switches to it.
class CommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<testsupport::TempDir>("tessaly-locale");
    const std::string source = dir_->Write("source",
                                           "comment_char %\nescape_char /\nLC_NUMERIC\ndecimal_point \"<U002C>\"\n"
                                           "thousands_sep \"<U002E>\"\ngrouping 3\nEND LC_NUMERIC\n");
    testsupport::RunProgram({"localedef", "-c", "-i", source, "-f", "UTF-8", "--no-archive", dir_->File("xx_XX.UTF-8")},
                            testsupport::Output::Quiet);
    setenv("LOCPATH", dir_->path().c_str(), 1);
    if (!std::setlocale(LC_NUMERIC, "xx_XX.UTF-8")) GTEST_SKIP() << "localedef could not build a test locale";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5");  // the locale really is in force
  }
  void TearDown() override {
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
  }
  std::unique_ptr<testsupport::TempDir> dir_;
};

TEST_F(CommaLocale, NumbersIgnoreTheLocale) {
  CXMLElement e;
  e.Create("Zoom", XML_ATTRIBUTE);
  e.SetValue(1.0);
  EXPECT_STREQ(e.GetValue(), "1.000");
  e.SetValue(1234.5678);
  EXPECT_STREQ(e.GetValue(), "1234.568");
  EXPECT_DOUBLE_EQ(e.GetDoubleValue(), 1234.568);
  e.SetValue(" -0.25");
  EXPECT_DOUBLE_EQ(e.GetDoubleValue(), -0.25);
  e.SetValue(1000);
  EXPECT_STREQ(e.GetValue(), "1000");
  e.SetValue(RECT{1000, -2000, 30000, 4});
  EXPECT_STREQ(e.GetValue(), "1000,-2000,30000,4");
  EXPECT_EQ(e.GetRectValue().right, 30000);
}

TEST(XMLNumbersTest, DoublesReadLikeTheirText) {
  CXMLElement e;
  e.Create("Zoom", XML_ATTRIBUTE);
  struct Case {
    const char* text;
    double value;
  } cases[] = {{"7.9", 7.9}, {"+2.5", 2.5}, {"12.5abc", 12.5}, {"abc", 0.0}, {"", 0.0}, {"-1e2", -100.0}};
  for (const Case& c : cases) {
    e.SetValue(c.text);
    EXPECT_DOUBLE_EQ(e.GetDoubleValue(), c.value) << c.text;
  }
  e.SetValue(0.0005);
  EXPECT_STREQ(e.GetValue(), "0.001");
  e.SetValue(-3.14159);
  EXPECT_STREQ(e.GetValue(), "-3.142");
}

}  // namespace
