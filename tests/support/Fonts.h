// Text tests measure the faces of two known font packages only.
#pragma once

#include <string>

namespace testsupport {

// Points fontconfig at the tests' own configuration (DejaVu and Liberation, with the skins' face names
// aliased). Call before the first font is matched; later calls change nothing.
void PinTestFonts();

// Writes into `folder` a copy of DejaVu Sans named "DejaVu Tall" whose Windows cell (usWinAscent + usWinDescent)
// is nearly six ems, as a math font's is, and adds it to the fonts in use. False when it cannot.
bool AddTallFont(const std::string& folder);

}  // namespace testsupport
