/*
 * Gives the tests a fixed set of fonts and builds one derived font at test time. AddTallFont finds
 * the file fontconfig picks for "DejaVu Sans", raises two metrics in its OS/2 table, renames the
 * family and registers the written copy with fontconfig's current configuration.
 */
#include "support/Fonts.h"

#include <fontconfig/fontconfig.h>
#include <stdlib.h>

#include <cstdint>
#include <string>

#include "support/TempDir.h"

namespace testsupport {

// The last argument overwrites any value already in the environment.
void PinTestFonts() { setenv("FONTCONFIG_FILE", TESSALY_TEST_FONTS_CONF, 1); }

namespace {

// Substitutions and defaults are applied before matching, as a real lookup does; the answer is
// empty when parsing or matching fails.
std::string FileOfFamily(const char* family) {
  std::string file;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
  if (!pattern) return file;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
    FcChar8* path = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
      file = reinterpret_cast<const char*>(path);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return file;
}

void ReplaceAll(std::string& bytes, const std::string& from, const std::string& to) {
  // Searching resumes after the inserted text, so a `to` that contains `from` is not replaced
  // again.
  for (size_t at = 0; (at = bytes.find(from, at)) != std::string::npos; at += to.size()) bytes.replace(at, from.size(), to);
}

// Each ASCII byte is preceded by a zero byte: "Ab" gives zero, 'A', zero, 'b'.
std::string Utf16Be(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string(1, '\0') + c;
  return out;
}

}  // namespace

bool AddTallFont(const std::string& folder) {
  if (!FcInit()) return false;
  const std::string source = FileOfFamily("DejaVu Sans");
  std::string font = source.empty() ? std::string() : ReadFile(source);
  if (font.size() < 12) return false;
  // The table directory: the OS/2 table's usWinAscent and usWinDescent (at 74 and 76) grow to 7000 and 5000 units.
  const auto u16 = [&](size_t at) { return static_cast<unsigned>(static_cast<uint8_t>(font[at]) << 8 | static_cast<uint8_t>(font[at + 1])); };
  const auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
  bool patched = false;
  // Table records are 16 bytes each from byte 12; the loop stops at the declared count or at the
  // file's end, whichever comes first.
  for (unsigned i = 0, tables = u16(4); i < tables && 12 + 16 * (i + 1) <= font.size(); ++i) {
    const size_t record = 12 + 16 * i;
    if (font.compare(record, 4, "OS/2") != 0) continue;
    const size_t os2 = u32(record + 8);
    if (os2 + 78 > font.size()) return false;
    for (const auto& [at, value] : {std::pair<size_t, unsigned>{74, 7000}, {76, 5000}}) {
      // Big-endian: 7000 is written as 0x1B, then 0x58.
      font[os2 + at] = static_cast<char>(value >> 8);
      font[os2 + at + 1] = static_cast<char>(value & 0xFF);
    }
    patched = true;
  }
  if (!patched) return false;
  // Both names are eleven characters long, so the file keeps its length and every table offset
  // stays valid.
  ReplaceAll(font, "DejaVu Sans", "DejaVu Tall");
  ReplaceAll(font, Utf16Be("DejaVu Sans"), Utf16Be("DejaVu Tall"));
  const std::string path = folder + "/DejaVuTall.ttf";
  return WriteFile(path, font) &&
         FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path.c_str())) == FcTrue;
}

}  // namespace testsupport
