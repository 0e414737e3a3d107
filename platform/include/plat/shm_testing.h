// Test hook of the shared-memory sections: a suffix added to every section name of this process, so tests never
// meet a running studio's sections or each other's. The program itself never sets it.
#pragma once

#include <string>

namespace plat::testing {

void SetSectionNameSuffix(const char* suffix);
// The POSIX name a section name stands for now ("/<name><suffix>"), e.g. to remove a test's sections.
std::string SectionPosixName(const char* name);

}  // namespace plat::testing
