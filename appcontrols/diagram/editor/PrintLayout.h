// How a diagram page is cut into printed sheets: the printable area left by the margins, the integer scale
// from screen to printer dots, and the number of tiles along each axis.
#pragma once

#include "plat/wintypes.h"

namespace SkyvaneLib {
namespace diagram {

// The printable area in printer pixels, from margins in hundredths of a millimetre and the printer's size in
// pixels and millimetres; computed in single precision and truncated.
RECT PrintableArea(const RECT& margins, int horzRes, int vertRes, int horzSizeMm, int vertSizeMm);
// Printer dots per screen dot, an integer division (600 over 96 gives 6); an unknown screen (0) counts as 96.
int PrintScale(int printerDpi, int screenDpi);
// Tiles of `tile` pixels that cover `length` (the last one partial); 0 when the tile has no size.
int TileCount(int length, int tile);

}  // namespace diagram
}  // namespace SkyvaneLib
