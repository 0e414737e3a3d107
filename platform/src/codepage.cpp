/*
 * Converts text between Windows-1252, UTF-8 and UTF-16 by decoding each input into code points and
 * re-encoding them one at a time. The public converters are single loops over the anonymous
 * helpers: NextUtf8 and NextUtf16 decode one code point and advance the index, AppendUtf8 and
 * AppendUtf16 encode one, and Cp1252ToUnicode and UnicodeToCp1252 map single bytes through kHigh.
 * Invalid input comes back from the decoders as 0xFFFF, which the Unicode converters replace with
 * U+FFFD and the code-page converters turn into '?'.
 */
#include "plat/codepage.h"

namespace plat {

namespace {

// 0x80..0x9F of Windows-1252; the rest of the code page equals Latin-1.
const char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The length follows from the code point's range. For example, U+00E9 is below 0x800, so it takes
// two bytes: 0xC0|(0xE9>>6) gives 0xC3, and 0x80|(0xE9&0x3F) gives 0xA9.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    // A code point above the BMP becomes a surrogate pair. For example, U+1F600 minus 0x10000 is
    // 0xF600, whose high ten bits give 0xD83D and low ten bits give 0xDE00.
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

// Decodes one UTF-8 sequence at text[i]; advances i. Returns U+FFFF for an invalid sequence.
char32_t NextUtf8(std::string_view text, size_t& i) {
  const unsigned char c = static_cast<unsigned char>(text[i++]);
  if (c < 0x80) return c;
  int extra;
  char32_t cp;
  if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; }
  else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; }
  else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; }
  else return 0xFFFF;
  for (int k = 0; k < extra; ++k) {
    // A truncated sequence stops at the first byte that is not a continuation byte and does not
    // consume it, so decoding resumes at that byte.
    if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0xFFFF;
    cp = (cp << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
  }
  // Rejects overlong forms. For example, C0 80 decodes to 0, which is below kMin[1] = 0x80.
  // Surrogate values and anything past U+10FFFF are rejected too.
  static const char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFF;
  return cp;
}

char32_t NextUtf16(std::u16string_view text, size_t& i) {
  const char16_t c = text[i++];
  if (c >= 0xD800 && c <= 0xDBFF) {
    if (i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
      return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i++] - 0xDC00);
    }
    // An unpaired high surrogate consumes only itself, so the unit after it is decoded on its own.
    return 0xFFFF;
  }
  if (c >= 0xDC00 && c <= 0xDFFF) return 0xFFFF;
  return c;
}

}  // namespace

char32_t Cp1252ToUnicode(unsigned char c) {
  if (c >= 0x80 && c < 0xA0) return kHigh[c - 0x80];
  return c;
}

char UnicodeToCp1252(char32_t cp) {
  // ASCII and 0xA0..0xFF map to the same byte. Any other code point needs a reverse search of
  // kHigh and becomes '?' when it is not found.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (int k = 0; k < 32; ++k) {
    if (kHigh[k] == cp) return static_cast<char>(0x80 + k);
  }
  return '?';
}

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) AppendUtf8(out, Cp1252ToUnicode(c));
  return out;
}

std::string Utf8ToCp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) out += UnicodeToCp1252(NextUtf8(text, i));
  return out;
}

std::u16string Cp1252ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  // Every kHigh entry fits in one UTF-16 unit, so each byte yields exactly one unit.
  for (unsigned char c : text) out += static_cast<char16_t>(Cp1252ToUnicode(c));
  return out;
}

std::string Utf16ToCp1252(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) out += UnicodeToCp1252(NextUtf16(text, i));
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char32_t cp = NextUtf8(text, i);
    // The U+FFFD replacement keeps the output well formed for any input.
    AppendUtf16(out, cp == 0xFFFF ? U'\uFFFD' : cp);
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char32_t cp = NextUtf16(text, i);
    AppendUtf8(out, cp == 0xFFFF ? U'\uFFFD' : cp);
  }
  return out;
}

}  // namespace plat
