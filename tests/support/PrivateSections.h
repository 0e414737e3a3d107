// The live picture's sections under names of one test only, so that no test touches the real ones.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Section names of this test only ("<name>_pt<pid>_<n>"), removed again when the object goes.
class PrivateSections {
 public:
  PrivateSections();
  ~PrivateSections();
  PrivateSections(const PrivateSections&) = delete;
  PrivateSections& operator=(const PrivateSections&) = delete;
  // The section's current bytes (empty when it does not exist).
  static std::vector<unsigned char> Read(const char* name);
  static std::string PosixName(const char* name);
};

}  // namespace testsupport
