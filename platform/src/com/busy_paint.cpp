// The busy indicator's frames, drawn with the layer's GDI over whatever lies under them (no background).
#include <cmath>
#include <algorithm>
#include <memory>
#include <numbers>
#include <type_traits>

#include "busy_indicator.h"
#include "plat/gdi.h"

namespace plat::com {
namespace {

constexpr COLORREF kHead = RGB(41, 128, 185);
constexpr COLORREF kTail = RGB(214, 228, 240);
constexpr int kSpokes = 12;

using BrushOwner = std::unique_ptr<std::remove_pointer_t<HBRUSH>, decltype(&DeleteObject)>;

BrushOwner Brush(COLORREF colour) { return BrushOwner(CreateSolidBrush(colour), &DeleteObject); }

// kHead at 0, kTail at 1: each channel a + (b - a) * t.
COLORREF Mix(double t) {
  auto channel = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
  return RGB(channel(GetRValue(kHead), GetRValue(kTail)), channel(GetGValue(kHead), GetGValue(kTail)),
             channel(GetBValue(kHead), GetBValue(kTail)));
}

// Twelve dots on a circle, clockwise from the top; the head dot moves one place a frame and the dots behind it
// fade towards the tail colour.
void PaintSpinner(HDC dc, const RECT& rc, unsigned frame) {
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  const int radius = std::min(w, h) / 2;
  const int dot = std::max(1, radius / 6);
  const double orbit = radius - dot - 1;
  if (orbit <= 0) return;
  const double cx = rc.left + w / 2.0, cy = rc.top + h / 2.0;
  const int head = static_cast<int>(frame % kSpokes);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  for (int i = 0; i < kSpokes; ++i) {
    const double angle = 2 * std::numbers::pi * i / kSpokes - std::numbers::pi / 2;
    const int x = static_cast<int>(std::lround(cx + orbit * std::cos(angle)));
    const int y = static_cast<int>(std::lround(cy + orbit * std::sin(angle)));
    const int age = (head - i + kSpokes) % kSpokes;
    BrushOwner brush = Brush(Mix(static_cast<double>(age) / (kSpokes - 1)));
    HGDIOBJ oldBrush = SelectObject(dc, brush.get());
    Ellipse(dc, x - dot, y - dot, x + dot + 1, y + dot + 1);
    SelectObject(dc, oldBrush);
  }
  SelectObject(dc, oldPen);
}

// A framed track with a block a quarter of its width that sweeps from left to right and comes in again.
void PaintBar(HDC dc, const RECT& rc, unsigned frame) {
  const int w = rc.right - rc.left;
  BrushOwner track = Brush(kTail);
  FrameRect(dc, &rc, track.get());
  const int block = std::max(1, w / 4);
  const int step = std::max(2, w / 24);
  const int travel = w + block;
  const int left = rc.left - block + static_cast<int>((static_cast<uint64_t>(frame) * step) % travel);
  RECT rcBlock = {std::max<LONG>(left, rc.left + 1), rc.top + 1, std::min<LONG>(left + block, rc.right - 1),
                  rc.bottom - 1};
  if (rcBlock.right <= rcBlock.left || rcBlock.bottom <= rcBlock.top) return;
  BrushOwner head = Brush(kHead);
  FillRect(dc, &rcBlock, head.get());
}

}  // namespace

void PaintBusyFrame(HDC dc, const RECT& bounds, unsigned frame) {
  const int w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
  if (w <= 0 || h <= 0) return;
  if (w >= 2 * h) PaintBar(dc, bounds, frame);
  else PaintSpinner(dc, bounds, frame);
}

}  // namespace plat::com
