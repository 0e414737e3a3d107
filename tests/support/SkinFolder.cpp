/*
 * Points the paint managers' resource path at this scratch folder with no archive, and clears both
 * again on destruction.
 */
#include "support/SkinFolder.h"

#include "ui/core/UIManager.h"

using SkyvaneLib::CPaintManagerUI;

namespace testsupport {

SkinFolder::SkinFolder() : TempDir("skin") {
  CPaintManagerUI::SetResourcePath(path().c_str());
  CPaintManagerUI::SetResourceZip(nullptr);
}

SkinFolder::~SkinFolder() {
  CPaintManagerUI::SetResourcePath(nullptr);
  CPaintManagerUI::SetResourceZip(nullptr);
}

}  // namespace testsupport
