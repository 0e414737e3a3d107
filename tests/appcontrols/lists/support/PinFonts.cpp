// Row texts are measured in the tests' own pinned fonts.
#include "support/Fonts.h"

namespace {

const bool kFontsPinned = (testsupport::PinTestFonts(), true);

}  // namespace
