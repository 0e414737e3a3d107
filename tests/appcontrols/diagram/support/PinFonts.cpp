// The shapes draw their titles: every diagram test runs on the tests' own pinned fonts.
#include "support/Fonts.h"

namespace {

const bool kFontsPinned = (testsupport::PinTestFonts(), true);

}  // namespace
