// The framework's text is measured in the faces of two known font packages only: pinned before the first font
// is matched.
#include "support/Fonts.h"

namespace {
[[maybe_unused]] const bool g_fontsPinned = (testsupport::PinTestFonts(), true);
}  // namespace
