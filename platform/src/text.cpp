// Text on fontconfig and FreeType.
#include "gdi_internal.h"

namespace plat::gdi {
struct FontFace {};
HFONT DefaultFont() {
  static HFONT f = [] {
    auto font = std::make_shared<Font>();
    font->lf.lfHeight = -11;
    return AddFont(font);
  }();
  return f;
}
}  // namespace plat::gdi
