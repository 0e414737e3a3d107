// A skin folder for framework tests: a scratch folder that the paint managers take as their resource path
// (no skin archive) while the object lives.
#pragma once

#include "support/TempDir.h"

namespace testsupport {

class SkinFolder : public TempDir {
 public:
  SkinFolder();
  ~SkinFolder();
};

}  // namespace testsupport
