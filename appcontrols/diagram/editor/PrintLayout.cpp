/*
 * Turns printer margins and sizes into the printable rectangle, the screen-to-printer scale and
 * the number of sheets along an axis; the functions are independent and share no state.
 */
#include "appcontrols/diagram/editor/PrintLayout.h"

#include "appcontrols/diagram/editor/EditorMath.h"

namespace SkyvaneLib {
namespace diagram {

namespace {

// margin x resolution / (size x 100), in floats.
int MarginPixels(LONG margin, int res, int sizeMm) {
  if (sizeMm <= 0) return 0;
  // With margin 1000 (10 mm), res 4800 and size 200 mm this gives 1000 × 4800 / 20000 = 240
  // pixels.
  return ToInt(static_cast<float>(margin) * static_cast<float>(res) / static_cast<float>(sizeMm * 100));
}

}  // namespace

RECT PrintableArea(const RECT& margins, int horzRes, int vertRes, int horzSizeMm, int vertSizeMm) {
  return RECT{MarginPixels(margins.left, horzRes, horzSizeMm), MarginPixels(margins.top, vertRes, vertSizeMm),
              horzRes - MarginPixels(margins.right, horzRes, horzSizeMm),
              vertRes - MarginPixels(margins.bottom, vertRes, vertSizeMm)};
}

int PrintScale(int printerDpi, int screenDpi) { return printerDpi / (screenDpi > 0 ? screenDpi : 96); }

int TileCount(int length, int tile) {
  if (tile <= 0 || length <= 0) return 0;
  // Ceiling division in 64 bits, so length + tile - 1 cannot overflow int: length 2500 with tile
  // 1000 gives 3.
  return static_cast<int>((static_cast<int64_t>(length) + tile - 1) / tile);
}

}  // namespace diagram
}  // namespace SkyvaneLib
