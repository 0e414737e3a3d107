// The page set-up over the dialog program: a form of the four margins in millimetres. zenity's form entries
// cannot be filled in advance, so each label shows its margin and an empty entry keeps it. A refused answer is
// shown as an error and the form comes back until the user chooses or cancels.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/dialog_text.h"
#include "plat/commdlg.h"

namespace {

// The one printer's A4 paper and Windows' margin without PSD_MARGINS (one inch), in hundredths of a millimetre.
constexpr LONG kPaperWidth = 21000;
constexpr LONG kPaperHeight = 29700;
constexpr LONG kDefaultMargin = 2540;
// The least printable width and height: narrower, a print cuts its picture into thousands of tiny pages.
constexpr LONG kLeastPrintable = 2000;
// Far beyond any paper; an entry above it is read as it, so the page check refuses it without overflow.
constexpr long long kHugeMillimetres = 1000000;

struct Side {
  const char* label;
  const char* name;
  LONG RECT::*margin;
};
const Side kSides[] = {{"Gauche", "gauche", &RECT::left},
                       {"Haut", "haut", &RECT::top},
                       {"Droite", "droite", &RECT::right},
                       {"Bas", "bas", &RECT::bottom}};

BOOL Fail(DWORD error) {
  plat::dialogs::SetDialogError(error);
  return FALSE;
}

// 250 -> "2,5", 500 -> "5", 1234 -> "12,34": as a French user writes millimetres.
std::string Millimetres(LONG hundredths) {
  const char* sign = hundredths < 0 ? "-" : "";
  const long long magnitude = hundredths < 0 ? -static_cast<long long>(hundredths) : hundredths;
  char text[32];
  std::snprintf(text, sizeof text, "%s%lld,%02lld", sign, magnitude / 100, magnitude % 100);
  std::string out = text;
  while (out.back() == '0') out.pop_back();
  if (out.back() == ',') out.pop_back();
  return out;
}

enum class Reading { kKept, kValue, kNotANumber, kNegative };

// A count of millimetres with '.' or ',' before its decimals, rounded to the hundredth.
Reading ReadMillimetres(std::string_view text, LONG& hundredths) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return Reading::kKept;
  const bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  long long whole = 0, fraction = 0;
  int digits = 0, decimals = 0;
  bool separator = false;
  for (char c : text) {
    if (c == '.' || c == ',') {
      if (separator) return Reading::kNotANumber;
      separator = true;
    } else if (c >= '0' && c <= '9') {
      digits++;
      if (!separator) {
        whole = std::min(whole * 10 + (c - '0'), kHugeMillimetres);
      } else if (decimals++ < 3) {
        fraction = fraction * 10 + (c - '0');
      }
    } else {
      return Reading::kNotANumber;
    }
  }
  if (digits == 0) return Reading::kNotANumber;
  if (negative) return Reading::kNegative;
  for (; decimals < 3; decimals++) fraction *= 10;
  hundredths = static_cast<LONG>(whole * 100 + (fraction + 5) / 10);
  return Reading::kValue;
}

std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> parts(1);
  for (char c : line) {
    if (c == separator)
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

// The margins the form's answer chooses, starting from the current ones; false with the error to show.
bool ReadForm(const std::string& output, const RECT& current, RECT& chosen, std::string& error) {
  const std::vector<std::string> lines = plat::dialogs::Lines(output);
  const std::vector<std::string> entries = Split(lines.empty() ? std::string() : lines[0], '|');
  if (entries.size() != std::size(kSides)) {
    error = "Les marges sont des nombres de millimètres.";
    return false;
  }
  chosen = current;
  for (size_t i = 0; i < entries.size(); i++) {
    LONG value = 0;
    switch (ReadMillimetres(entries[i], value)) {
      case Reading::kKept: break;
      case Reading::kValue: chosen.*kSides[i].margin = value; break;
      case Reading::kNotANumber:
        error = std::string("La marge ") + kSides[i].name + " n'est pas un nombre de millimètres.";
        return false;
      case Reading::kNegative:
        error = std::string("La marge ") + kSides[i].name + " ne peut pas être négative.";
        return false;
    }
  }
  if (chosen.left + chosen.right > kPaperWidth - kLeastPrintable) {
    error = "Les marges gauche et droite doivent laisser au moins 20 mm de la largeur de la page (210 mm).";
    return false;
  }
  if (chosen.top + chosen.bottom > kPaperHeight - kLeastPrintable) {
    error = "Les marges haut et bas doivent laisser au moins 20 mm de la hauteur de la page (297 mm).";
    return false;
  }
  return true;
}

std::vector<std::string> FormArguments(const RECT& current) {
  std::vector<std::string> argv = {"zenity", "--forms", "--title=Mise en page",
                                   plat::dialogs::ToDialogText("--text=Marges en millimètres (vide : inchangée)"),
                                   "--separator=|"};
  for (const Side& side : kSides)
    argv.push_back(std::string("--add-entry=") + side.label + " (" + Millimetres(current.*side.margin) + " mm)");
  return argv;
}

}  // namespace

BOOL PageSetupDlgA(LPPAGESETUPDLGA psd) {
  plat::dialogs::SetDialogError(0);
  if (psd == nullptr || psd->lStructSize != sizeof(PAGESETUPDLGA)) return Fail(CDERR_STRUCTSIZE);
  if ((psd->Flags & PSD_INTHOUSANDTHSOFINCHES) != 0) return Fail(CDERR_INITIALIZATION);
  const RECT current = (psd->Flags & PSD_MARGINS) != 0
                           ? psd->rtMargin
                           : RECT{kDefaultMargin, kDefaultMargin, kDefaultMargin, kDefaultMargin};
  for (;;) {
    const plat::DialogAnswer answer = plat::RunDialogProgram(FormArguments(current), psd->hwndOwner);
    if (answer.exitCode == 1) return FALSE;
    if (answer.exitCode != 0) return Fail(CDERR_DIALOGFAILURE);
    RECT chosen{};
    std::string error;
    if (ReadForm(answer.output, current, chosen, error)) {
      psd->rtMargin = chosen;
      psd->ptPaperSize = POINT{kPaperWidth, kPaperHeight};
      return TRUE;
    }
    const plat::DialogAnswer shown = plat::RunDialogProgram(
        {"zenity", "--error", "--no-markup", "--title=Mise en page", "--text=" + plat::dialogs::ToDialogText(error)},
        psd->hwndOwner);
    if (shown.exitCode < 0) return Fail(CDERR_DIALOGFAILURE);
  }
}
