// Windows-1252 ("the ANSI code page") <-> Unicode, used only at Linux boundaries.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// The Unicode code point of one CP1252 byte. The five bytes that code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value, as Windows does.
char32_t Cp1252ToUnicode(unsigned char c);
// The CP1252 byte of a code point, or '?' when the code page has none.
char UnicodeToCp1252(char32_t cp);

std::string Cp1252ToUtf8(std::string_view text);
// Invalid UTF-8 sequences and unmappable characters become '?'.
std::string Utf8ToCp1252(std::string_view text);
std::u16string Cp1252ToUtf16(std::string_view text);
// Unpaired surrogates and unmappable characters become '?'.
std::string Utf16ToCp1252(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace plat
