// The caret: one per thread, owned by a window. It is drawn by inverting its rectangle in the owner's top-level
// surface, so drawing it twice takes it away; it blinks on the queue's clock and is taken away while any window
// of its top-level paints, then drawn again.
#include <algorithm>

#include "plat/user.h"
#include "user_internal.h"

namespace plat {
namespace {

constexpr UINT kBlinkMs = 530;

struct Caret {
  HWND hwnd = nullptr;
  int width = 1, height = 1;
  POINT pos{};
  int hidden = 1;         // ShowCaret/HideCaret count: visible at 0; a new caret starts hidden
  bool drawn = false;     // its pixels are inverted now
  int paintDepth = 0;     // paints of its top-level under way: not drawn meanwhile
  int64_t nextBlinkUs = INT64_MAX;
};

thread_local Caret t_caret;

// Inverts the caret's rectangle inside the owner's visible area and presents it.
void Toggle() {
  Caret& c = t_caret;
  std::shared_ptr<Surface> surface;
  HWND top = nullptr;
  pixman_region32_t area;
  pixman_region32_init(&area);
  {
    std::lock_guard<std::mutex> lock(UserLock());
    Window* w = FindWindowLocked(c.hwnd);
    if (w) {
      top = TopLevelOfLocked(c.hwnd);
      Window* t = FindWindowLocked(top);
      surface = t ? t->surface : nullptr;
      const POINT o = SurfaceOriginLocked(w);
      VisibleRegionLocked(w, &area);
      pixman_region32_intersect_rect(&area, &area, c.pos.x + o.x, c.pos.y + o.y, static_cast<unsigned>(c.width),
                                     static_cast<unsigned>(c.height));
    }
  }
  c.drawn = !c.drawn;
  if (surface) {
    std::lock_guard<std::mutex> lock(surface->mutex);
    int n = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(&area, &n);
    for (int i = 0; i < n; ++i) {
      const int x1 = std::max(0, boxes[i].x1), x2 = std::min(surface->width, boxes[i].x2);
      const int y1 = std::max(0, boxes[i].y1), y2 = std::min(surface->height, boxes[i].y2);
      for (int y = y1; y < y2; ++y) {
        uint32_t* row = surface->Row(y);
        for (int x = x1; x < x2; ++x) row[x] ^= 0x00FFFFFF;  // the colour inverted, the alpha kept
      }
    }
  }
  const pixman_box32_t* e = pixman_region32_extents(&area);
  const RECT dirty{e->x1, e->y1, e->x2, e->y2};
  pixman_region32_fini(&area);
  if (top && dirty.right > dirty.left && dirty.bottom > dirty.top) CurrentBackend().Present(top, dirty);
}

bool ShouldShow() { return t_caret.hwnd && t_caret.hidden == 0 && t_caret.paintDepth == 0; }

// Takes the caret away while something changes, then shows it again at the start of its blink.
template <class F>
void Change(F change) {
  Caret& c = t_caret;
  if (c.drawn) Toggle();
  change();
  if (ShouldShow()) {
    Toggle();
    c.nextBlinkUs = NowUs() + static_cast<int64_t>(kBlinkMs) * 1000;
  } else {
    c.nextBlinkUs = INT64_MAX;
  }
}

bool SameTopLevel(HWND a, HWND b) {
  std::lock_guard<std::mutex> lock(UserLock());
  return a && b && TopLevelOfLocked(a) == TopLevelOfLocked(b);
}

}  // namespace

int64_t NextCaretBlinkUs() { return t_caret.nextBlinkUs; }

void CheckCaretBlink() {
  Caret& c = t_caret;
  if (c.nextBlinkUs == INT64_MAX || NowUs() < c.nextBlinkUs) return;
  if (!IsWindow(c.hwnd)) {
    t_caret = Caret{};
    return;
  }
  if (ShouldShow() || c.drawn) Toggle();
  c.nextBlinkUs = NowUs() + static_cast<int64_t>(kBlinkMs) * 1000;
}

void CaretPaintBegins(HWND hwnd) {
  Caret& c = t_caret;
  if (!c.hwnd || !SameTopLevel(c.hwnd, hwnd)) return;
  if (c.drawn) Toggle();
  ++c.paintDepth;
}

void CaretPaintEnds(HWND hwnd) {
  Caret& c = t_caret;
  if (!c.hwnd || c.paintDepth == 0 || !SameTopLevel(c.hwnd, hwnd)) return;
  if (--c.paintDepth == 0 && ShouldShow()) Change([] {});
}

void ForgetCaretOf(HWND hwnd) {
  if (t_caret.hwnd == hwnd) DestroyCaret();
}

}  // namespace plat

using namespace plat;

BOOL CreateCaret(HWND hwnd, HBITMAP, int width, int height) {
  if (!IsWindow(hwnd)) return FALSE;
  DestroyCaret();
  Caret& c = t_caret;
  c.hwnd = hwnd;
  c.width = std::max(1, width);
  c.height = std::max(1, height);
  return TRUE;
}

BOOL DestroyCaret() {
  Caret& c = t_caret;
  if (!c.hwnd) return FALSE;
  if (c.drawn && IsWindow(c.hwnd)) Toggle();
  c = Caret{};
  return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
  Caret& c = t_caret;
  if (!c.hwnd || (hwnd && hwnd != c.hwnd)) return FALSE;
  if (c.hidden > 0) Change([&] { --c.hidden; });
  return TRUE;
}

BOOL HideCaret(HWND hwnd) {
  Caret& c = t_caret;
  if (!c.hwnd || (hwnd && hwnd != c.hwnd)) return FALSE;
  Change([&] { ++c.hidden; });
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  Caret& c = t_caret;
  if (!c.hwnd) return FALSE;
  if (c.pos.x == x && c.pos.y == y) return TRUE;
  Change([&] { c.pos = POINT{x, y}; });
  return TRUE;
}

BOOL GetCaretPos(LPPOINT pt) {
  if (!pt || !t_caret.hwnd) return FALSE;
  *pt = t_caret.pos;
  return TRUE;
}

UINT GetCaretBlinkTime() { return kBlinkMs; }
