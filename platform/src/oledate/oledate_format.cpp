// Date texts in the C run time's LC_TIME (wide, so the locale's own character set does not matter) turned into
// CP1252, and the one-time choice of the user's locale.
#include <clocale>
#include <cwchar>
#include <mutex>
#include <string>

#include "plat/codepage.h"
#include "plat/oledate.h"

std::string COleDateTime::Format(const char* format) const {
  if (m_status == null) return std::string();
  std::tm parts{};
  if (m_status != valid || !GetAsTm(parts)) return "Invalid DateTime";
  if (format == nullptr || *format == '\0') return std::string();
  std::wstring wideFormat;
  for (const char* p = format; *p != '\0'; ++p)
    wideFormat += static_cast<wchar_t>(plat::Cp1252ToUnicode(static_cast<unsigned char>(*p)));
  std::wstring text(256, L'\0');
  size_t length = 0;
  // 0 means either no room or an empty result: grow a few times, then take it as empty.
  for (int tries = 0; tries < 4; ++tries) {
    length = std::wcsftime(text.data(), text.size(), wideFormat.c_str(), &parts);
    if (length > 0) break;
    text.resize(text.size() * 4);
  }
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) out += plat::UnicodeToCp1252(static_cast<char32_t>(text[i]));
  return out;
}

namespace plat {

void SetUserLocale() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::setlocale(LC_TIME, "");
    std::setlocale(LC_CTYPE, "");
  });
}

}  // namespace plat
