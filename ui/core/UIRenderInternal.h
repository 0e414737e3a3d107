// Helpers the render engine's sources share: the system's blend and gradient calls (or the engine's own
// blend), 32-bit DIB sections, and colour conversion.
#pragma once

#include "ui/core/UIRender.h"

namespace SkyvaneLib {
namespace render_internal {

typedef BOOL(CALLBACK* LPALPHABLEND)(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION);
typedef BOOL(CALLBACK* LPGRADIENTFILL)(HDC, PTRIVERTEX, ULONG, PVOID, ULONG, ULONG);

FARPROC LookupMsimg(const char* name);
// The system blend, or the engine's own when the system has none.
LPALPHABLEND BlendFunction();
// A 32-bit DIB section of cx x cy (null when either is 0 or less); its bits in *ppBits when asked.
HBITMAP CreateDib32(HDC hDC, int cx, int cy, bool topDown, BYTE** ppBits);

inline COLORREF ToColorRef(DWORD argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

}  // namespace render_internal
}  // namespace SkyvaneLib
