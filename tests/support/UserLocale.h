// A French-speaking user's locale for tests: French day and month names (UTF-8) and a decimal comma, compiled at
// test time with localedef, as the machine may have no French locale installed.
#pragma once

#include <string>

namespace testsupport {

// The locale's name once compiled.
inline constexpr const char* kFrenchLocale = "fr_XX.UTF-8";

// Compiles the locale into `folder`, which LOCPATH must name before the locale is chosen. False when localedef
// failed.
bool MakeFrenchLocale(const std::string& folder);

}  // namespace testsupport
