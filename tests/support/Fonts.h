// Text tests measure the faces of two known font packages only.
#pragma once

namespace testsupport {

// Points fontconfig at the tests' own configuration (DejaVu and Liberation, with the skins' face names
// aliased). Call before the first font is matched; later calls change nothing.
void PinTestFonts();

}  // namespace testsupport
