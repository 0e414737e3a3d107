#include "support/Fonts.h"

#include <stdlib.h>

namespace testsupport {

void PinTestFonts() { setenv("FONTCONFIG_FILE", TESSALY_TEST_FONTS_CONF, 1); }

}  // namespace testsupport
