/*
 * Writes a locale source with a decimal comma and French day and month names into a throwaway
 * folder, then compiles it with localedef into the caller's folder.
 */
#include "support/UserLocale.h"

#include <unistd.h>

#include "support/Programs.h"
#include "support/TempDir.h"

namespace testsupport {

namespace {

// Because escape_char is slash, the doubled slashes in d_fmt each stand for one slash in the
// compiled date format.
const char kSource[] =
    "comment_char %\nescape_char /\nLC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"\"\ngrouping -1\n"
    "END LC_NUMERIC\nLC_TIME\n"
    "abday \"dim.\";\"lun.\";\"mar.\";\"mer.\";\"jeu.\";\"ven.\";\"sam.\"\n"
    "day \"dimanche\";\"lundi\";\"mardi\";\"mercredi\";\"jeudi\";\"vendredi\";\"samedi\"\n"
    "abmon \"janv.\";\"f<U00E9>vr.\";\"mars\";\"avr.\";\"mai\";\"juin\";\"juil.\";\"ao<U00FB>t\";\"sept.\";"
    "\"oct.\";\"nov.\";\"d<U00E9>c.\"\n"
    "mon \"janvier\";\"f<U00E9>vrier\";\"mars\";\"avril\";\"mai\";\"juin\";\"juillet\";\"ao<U00FB>t\";"
    "\"septembre\";\"octobre\";\"novembre\";\"d<U00E9>cembre\"\n"
    "d_t_fmt \"%a %d %b %Y %T\"\nd_fmt \"%d//%m//%Y\"\nt_fmt \"%T\"\nam_pm \"\";\"\"\nt_fmt_ampm \"\"\n"
    "END LC_TIME\n";

}  // namespace

bool MakeFrenchLocale(const std::string& folder) {
  TempDir work("locale-source");
  const std::string source = work.Write("source", kSource);
  // With -c, localedef writes its output even when it warns. Success is therefore judged by the
  // LC_TIME file, not the exit code.
  RunProgram({"localedef", "-c", "-i", source, "-f", "UTF-8", "--no-archive", folder + "/" + kFrenchLocale},
             Output::Quiet);
  return access((folder + "/" + kFrenchLocale + "/LC_TIME").c_str(), R_OK) == 0;
}

}  // namespace testsupport
