// The page set-up over the dialog program: the form it shows, how its answer becomes margins in hundredths of a
// millimetre, the answers it refuses (shown as an error, the form asked again, the record untouched on a cancel)
// and its failures.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "plat/commdlg.h"

namespace {

using Args = std::vector<std::string>;

// Turns a u8 literal into std::string, so the expected argv entries can hold accented text.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The RECT equality below is needed for the EXPECT_TRUE checks on margins.
bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class PageSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake dialog program logs each argv and answers from the queue in order; once the queue
    // is empty it returns exit code 1 with no output.
    plat::SetDialogProgram([this](const Args& argv) {
      calls.push_back(argv);
      if (answers.empty()) return plat::DialogAnswer{1, ""};  // the user gives up
      plat::DialogAnswer next = answers.front();
      answers.pop_front();
      return next;
    });
    psd.lStructSize = sizeof psd;
    // Margins are given in hundredths of a millimetre, and PSD_MARGINS makes rtMargin the starting
    // values.
    psd.Flags = PSD_MARGINS | PSD_INHUNDREDTHSOFMILLIMETERS | PSD_ENABLEPAGEPAINTHOOK;
    psd.rtMargin = kStart;
  }
  void TearDown() override { plat::SetDialogProgram(nullptr); }

  static constexpr RECT kStart = {250, 500, 250, 500};
  std::deque<plat::DialogAnswer> answers;
  std::vector<Args> calls;
  PAGESETUPDLGA psd{};
};

TEST_F(PageSetup, TheFormShowsEachMarginAndAnEmptyEntryKeepsIt) {
  // "10" gives left 1000 and "2.5" gives right 250, while the empty top and bottom entries keep
  // 500.
  answers = {{0, "10||2.5|\n"}};
  ASSERT_TRUE(PageSetupDlgA(&psd));
  EXPECT_TRUE(psd.rtMargin == (RECT{1000, 500, 250, 500}));
  // An A4 sheet of 210 by 297 mm, in hundredths of a millimetre.
  EXPECT_EQ(psd.ptPaperSize.x, 21000);
  EXPECT_EQ(psd.ptPaperSize.y, 29700);
  // Each label shows the current margin in millimetres with a decimal comma: a left margin of 250
  // appears as "2,5 mm".
  const std::vector<Args> expected = {{"zenity", "--forms", "--title=Mise en page",
                                       U8(u8"--text=Marges en millimètres (vide : inchangée)"), "--separator=|",
                                       "--add-entry=Gauche (2,5 mm)", "--add-entry=Haut (5 mm)",
                                       "--add-entry=Droite (2,5 mm)", "--add-entry=Bas (5 mm)"}};
  EXPECT_EQ(calls, expected);

  // Without PSD_MARGINS the margins start at one inch.
  psd.Flags = PSD_INHUNDREDTHSOFMILLIMETERS;
  answers = {{0, "|||\n"}};
  calls.clear();
  ASSERT_TRUE(PageSetupDlgA(&psd));
  // 2540 hundredths of a millimetre are one inch, 25.4 mm.
  EXPECT_TRUE(psd.rtMargin == (RECT{2540, 2540, 2540, 2540}));
  // Index 5 is the first --add-entry, the left margin, after the program name and four options.
  EXPECT_EQ(calls[0][5], "--add-entry=Gauche (25,4 mm)");
}

TEST_F(PageSetup, EntriesAreMillimetresRoundedToTheHundredth) {
  struct Case {
    std::string output;
    RECT margins;
  } cases[] = {
      {" 12 |1.|.5|007\n", {1200, 100, 50, 700}},
      {"0,005|0,004|2,345|12.3456\n", {1, 0, 235, 1235}},
      {"0|0|0|0", {0, 0, 0, 0}},                              // no line end
      {"95|138,5|95|138,5\n", {9500, 13850, 9500, 13850}},  // leaves the least printable page: 20 x 20 mm
  };
  for (const Case& c : cases) {
    psd.rtMargin = kStart;
    answers = {{0, c.output}};
    ASSERT_TRUE(PageSetupDlgA(&psd)) << c.output;
    EXPECT_TRUE(psd.rtMargin == c.margins) << c.output << ": " << psd.rtMargin.left << " " << psd.rtMargin.top << " "
                                           << psd.rtMargin.right << " " << psd.rtMargin.bottom;
  }
}

TEST_F(PageSetup, ARefusedAnswerIsShownAndTheFormAskedAgain) {
  struct Case {
    std::string output;
    const char8_t* error;
  } cases[] = {
      {"abc|||\n", u8"La marge gauche n'est pas un nombre de millimètres."},
      {"|1e3||\n", u8"La marge haut n'est pas un nombre de millimètres."},
      {"||2,5,1|\n", u8"La marge droite n'est pas un nombre de millimètres."},
      {"|||.\n", u8"La marge bas n'est pas un nombre de millimètres."},
      {"|-3||\n", u8"La marge haut ne peut pas être négative."},
      {"1|2|3\n", u8"Les marges sont des nombres de millimètres."},
      {"1|2|3|4|5\n", u8"Les marges sont des nombres de millimètres."},  // a '|' typed in an entry
      {"\n", u8"Les marges sont des nombres de millimètres."},
      {"150||60|\n", u8"Les marges gauche et droite doivent laisser au moins 20 mm de la largeur de la page (210 mm)."},
      {"|292,5||4,5\n", u8"Les marges haut et bas doivent laisser au moins 20 mm de la hauteur de la page (297 mm)."},
      {"|||99999999999999999999999\n", u8"Les marges haut et bas doivent laisser au moins 20 mm de la hauteur de la page (297 mm)."},
      // Pages of a few pixels: a print of thousands of sheets.
      {"95,01||95|\n", u8"Les marges gauche et droite doivent laisser au moins 20 mm de la largeur de la page (210 mm)."},
      {"|138,5||138,51\n", u8"Les marges haut et bas doivent laisser au moins 20 mm de la hauteur de la page (297 mm)."},
      {"207,4|291,9||\n", u8"Les marges gauche et droite doivent laisser au moins 20 mm de la largeur de la page (210 mm)."},
  };
  for (const Case& c : cases) {
    calls.clear();
    // The empty answer goes to the error box; the form asked again then finds the queue empty and
    // gets exit code 1, a cancel.
    answers = {{0, c.output}, {0, ""}};  // then the form is cancelled
    EXPECT_FALSE(PageSetupDlgA(&psd)) << c.output;
    // A cancel after a refusal reports no extended error.
    EXPECT_EQ(CommDlgExtendedError(), 0u) << c.output;
    EXPECT_TRUE(psd.rtMargin == kStart) << c.output;
    // The three calls are the form, the error box and the form again.
    ASSERT_EQ(calls.size(), 3u) << c.output;
    EXPECT_EQ(calls[1], (Args{"zenity", "--error", "--no-markup", "--title=Mise en page", "--text=" + U8(c.error)}));
    EXPECT_EQ(calls[2], calls[0]) << "the form comes back as it was";
  }
  // Mended after the error, the answer is taken.
  answers = {{0, "x|||\n"}, {0, ""}, {0, "3|||\n"}};
  EXPECT_TRUE(PageSetupDlgA(&psd));
  EXPECT_EQ(psd.rtMargin.left, 300);
}

TEST_F(PageSetup, FailuresLeaveTheRecordAlone) {
  struct Case {
    std::deque<plat::DialogAnswer> answers;
    DWORD flags;
    DWORD size;
    DWORD error;
  } cases[] = {
      {{{1, ""}}, PSD_MARGINS, sizeof(PAGESETUPDLGA), 0},                    // cancelled
      {{{-1, ""}}, PSD_MARGINS, sizeof(PAGESETUPDLGA), CDERR_DIALOGFAILURE},  // no dialog program
      {{{5, "1|1|1|1\n"}}, PSD_MARGINS, sizeof(PAGESETUPDLGA), CDERR_DIALOGFAILURE},
      {{{0, "x|||\n"}, {-1, ""}}, PSD_MARGINS, sizeof(PAGESETUPDLGA), CDERR_DIALOGFAILURE},  // the error not shown
      {{{0, "1|1|1|1\n"}}, PSD_MARGINS | PSD_INTHOUSANDTHSOFINCHES, sizeof(PAGESETUPDLGA), CDERR_INITIALIZATION},
      {{{0, "1|1|1|1\n"}}, PSD_MARGINS, 120, CDERR_STRUCTSIZE},
  };
  for (const Case& c : cases) {
    answers = c.answers;
    psd.Flags = c.flags;
    // Every case sets Flags and the size itself, so values left over from one case never carry
    // into the next.
    psd.lStructSize = c.size;
    EXPECT_FALSE(PageSetupDlgA(&psd)) << c.error;
    EXPECT_EQ(CommDlgExtendedError(), c.error);
    EXPECT_TRUE(psd.rtMargin == kStart) << c.error;
  }
  // A null record is reported like a bad structure size.
  EXPECT_FALSE(PageSetupDlgA(nullptr));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
}

}  // namespace
