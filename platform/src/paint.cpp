// Update regions and the DCs of windows: invalidation accumulates until BeginPaint, whose DC is clipped to the
// update region; child windows draw into their top-level's surface; EndPaint and ReleaseDC present.
#include <algorithm>

#include "gdi_internal.h"
#include "plat/gdi.h"
#include "user_internal.h"

namespace plat {
namespace {

// Drops the window from its queue's list of windows waiting for WM_PAINT. Callers already hold
// UserLock, so the locks here are always taken as UserLock first, then the queue mutex.
void RemovePaintLocked(Window* w) {
  Queue& q = *w->queue;
  std::lock_guard<std::mutex> lock(q.mutex);
  q.paint.erase(std::remove(q.paint.begin(), q.paint.end(), w->hwnd), q.paint.end());
}

// The returned region holds a copy of region, and the caller deletes it with DeleteObject.
HRGN MakeRgn(pixman_region32_t* region) {
  HRGN h = CreateRectRgn(0, 0, 0, 0);
  if (gdi::Region* r = gdi::GetRegion(h)) pixman_region32_copy(&r->r, region);
  return h;
}

// An empty or inverted rectangle clears the region instead of reaching pixman, whose width and
// height are unsigned, so a negative size would become a huge one.
void IntersectRect(pixman_region32_t* r, const RECT& rc) {
  if (rc.right <= rc.left || rc.bottom <= rc.top) {
    pixman_region32_clear(r);
    return;
  }
  pixman_region32_intersect_rect(r, r, rc.left, rc.top, static_cast<unsigned>(rc.right - rc.left),
                                 static_cast<unsigned>(rc.bottom - rc.top));
}

// An empty rectangle subtracts nothing.
void SubtractRect(pixman_region32_t* r, const RECT& rc) {
  if (rc.right <= rc.left || rc.bottom <= rc.top) return;
  pixman_region32_t s;
  pixman_region32_init_rect(&s, rc.left, rc.top, static_cast<unsigned>(rc.right - rc.left),
                            static_cast<unsigned>(rc.bottom - rc.top));
  pixman_region32_subtract(r, r, &s);
  pixman_region32_fini(&s);
}

RECT Offset(RECT r, POINT o) { return RECT{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y}; }

// The client area is the whole window size, starting at 0,0. It is empty while the window is
// minimised, so a minimised window is neither invalidated nor given any pixels to paint.
RECT ClientOf(const Window* w) {
  if (w->style & WS_MINIMIZE) return RECT{0, 0, 0, 0};
  return RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
}

// Where a window draws: its top-level's surface, the window's offset within that surface, and
// whether the top-level has been created so it can be presented.
struct SurfaceView {
  std::shared_ptr<Surface> surface;
  POINT origin{};
  HWND top = nullptr;
  bool presentable = false;
};

SurfaceView SurfaceOfLocked(const Window* w) {
  SurfaceView v;
  v.top = TopLevelOfLocked(w->hwnd);
  if (Window* t = FindWindowLocked(v.top)) {
    v.surface = t->surface;
    v.presentable = t->created;
  }
  v.origin = SurfaceOriginLocked(w);
  return v;
}

}  // namespace

// Builds the pixels the window may draw on, in surface coordinates. It starts from the window's
// client area and clips it to each ancestor's client area. With WS_CLIPSIBLINGS it removes
// siblings listed earlier in the parent, and with WS_CLIPCHILDREN it removes visible children.
void VisibleRegionLocked(const Window* w, pixman_region32_t* out) {
  const POINT o = SurfaceOriginLocked(w);
  const RECT own = Offset(ClientOf(w), o);
  pixman_region32_clear(out);
  if (own.right <= own.left || own.bottom <= own.top) return;
  pixman_region32_union_rect(out, out, own.left, own.top, static_cast<unsigned>(own.right - own.left),
                             static_cast<unsigned>(own.bottom - own.top));
  // Inside every ancestor's client area; siblings above a WS_CLIPSIBLINGS window cut it.
  for (const Window* c = w; c->IsChild();) {
    const Window* p = FindWindowLocked(c->parent);
    if (!p) break;
    IntersectRect(out, Offset(ClientOf(p), SurfaceOriginLocked(p)));
    if (c->style & WS_CLIPSIBLINGS) {
      const POINT po = SurfaceOriginLocked(p);
      // Siblings listed before c count as above it, and the walk stops at c itself.
      for (HWND s : p->children) {
        if (s == c->hwnd) break;
        const Window* sw = FindWindowLocked(s);
        // A sibling's rect is in its parent's client coordinates; the parent's origin moves it
        // into surface coordinates.
        if (sw && (sw->style & WS_VISIBLE)) SubtractRect(out, Offset(sw->rect, po));
      }
    }
    c = p;
  }
  if (w->style & WS_CLIPCHILDREN) {
    for (HWND ch : w->children) {
      const Window* c = FindWindowLocked(ch);
      if (c && (c->style & WS_VISIBLE)) SubtractRect(out, Offset(c->rect, o));
    }
  }
}

// Clamps rect to the client area, adds it to the update region and queues the window for WM_PAINT.
// Unless WS_CLIPCHILDREN is set, the same area is passed on to visible children. Windows that are
// not visible are skipped entirely.
void InvalidateWindowLocked(Window* w, const RECT* rect, bool erase, bool children) {
  if (!IsVisibleLocked(w)) return;
  const RECT client = ClientOf(w);
  RECT r = client;
  if (rect) {
    r.left = std::max(rect->left, client.left);
    r.top = std::max(rect->top, client.top);
    r.right = std::min(rect->right, client.right);
    r.bottom = std::min(rect->bottom, client.bottom);
  }
  if (r.right <= r.left || r.bottom <= r.top) return;
  pixman_region32_union_rect(&w->update, &w->update, r.left, r.top, static_cast<unsigned>(r.right - r.left),
                             static_cast<unsigned>(r.bottom - r.top));
  if (erase) w->updateErase = true;
  ++w->invalidations;
  AddPaintLocked(w);
  if (!children || (w->style & WS_CLIPCHILDREN)) return;
  for (HWND ch : w->children) {
    Window* c = FindWindowLocked(ch);
    if (!c || !(c->style & WS_VISIBLE)) continue;
    // The area moves into the child's coordinates. With r {0,0,100,100} and a child at
    // {10,20,...}, cr is {-10,-20,90,80}, which the child's own call then clamps to its client
    // area.
    RECT cr{r.left - c->rect.left, r.top - c->rect.top, r.right - c->rect.left, r.bottom - c->rect.top};
    InvalidateWindowLocked(c, &cr, erase, true);
  }
}

}  // namespace plat

using namespace plat;

// A null hwnd invalidates every top-level window together with its children.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  std::lock_guard<std::mutex> lock(UserLock());
  if (!hwnd) {
    for (HWND t : TopLevels()) {
      if (Window* w = FindWindowLocked(t)) InvalidateWindowLocked(w, nullptr, erase, true);
    }
    return TRUE;
  }
  Window* w = FindWindowLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  InvalidateWindowLocked(w, rect, erase != FALSE, true);
  return TRUE;
}

// Invalidates the region's bounding box, so a region that is not a rectangle marks its whole box.
BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase) {
  if (!region) return InvalidateRect(hwnd, nullptr, erase);
  RECT box;
  if (GetRgnBox(region, &box) == ERROR) return FALSE;
  return InvalidateRect(hwnd, &box, erase);
}

// rect is in client coordinates. Once nothing is left to paint, the pending erase is dropped and
// WM_PAINT is no longer due.
BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  std::lock_guard<std::mutex> lock(UserLock());
  Window* w = FindWindowLocked(hwnd);
  if (!w) return FALSE;
  if (rect) SubtractRect(&w->update, *rect);
  else pixman_region32_clear(&w->update);
  if (!pixman_region32_not_empty(&w->update)) {
    w->updateErase = false;
    RemovePaintLocked(w);
  }
  return TRUE;
}

// Reports the update region's bounding box in client coordinates, or an empty rect. When asked to
// erase and an erase is pending, it sends WM_ERASEBKGND.
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase) {
  bool sendErase = false;
  BOOL result;
  {
    std::lock_guard<std::mutex> lock(UserLock());
    Window* w = FindWindowLocked(hwnd);
    if (!w) return FALSE;
    result = pixman_region32_not_empty(&w->update) ? TRUE : FALSE;
    if (rect) {
      if (result) {
        const pixman_box32_t* b = pixman_region32_extents(&w->update);
        *rect = RECT{b->x1, b->y1, b->x2, b->y2};
      } else {
        *rect = RECT{0, 0, 0, 0};
      }
    }
    sendErase = result && erase && w->updateErase;
  }
  // Sent after UserLock is released, because the window procedure may call functions here that
  // take the lock, and a std::mutex locked again by its own thread deadlocks.
  if (sendErase) {
    HDC dc = GetDC(hwnd);
    if (SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0)) {
      std::lock_guard<std::mutex> lock(UserLock());
      // The window is looked up again because the handler may have destroyed it. The erase counts
      // as done only when the handler returned nonzero.
      if (Window* w = FindWindowLocked(hwnd)) w->updateErase = false;
    }
    ReleaseDC(hwnd, dc);
  }
  return result;
}

BOOL UpdateWindow(HWND hwnd) {
  bool due;
  {
    std::lock_guard<std::mutex> lock(UserLock());
    Window* w = FindWindowLocked(hwnd);
    if (!w) return FALSE;
    due = pixman_region32_not_empty(&w->update);
  }
  // Paints at once through SendMessageA, and only when something is invalid; BeginPaint is what
  // empties the update region.
  if (due) SendMessageA(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags) {
  RECT box;
  const RECT* area = rect;
  // A region replaces rect by its bounding box, and rect is used when GetRgnBox fails.
  if (region && GetRgnBox(region, &box)) area = &box;
  if (flags & RDW_INVALIDATE) {
    std::lock_guard<std::mutex> lock(UserLock());
    Window* w = FindWindowLocked(hwnd);
    if (!w) return FALSE;
    // RDW_NOCHILDREN keeps the invalidation on this window alone.
    InvalidateWindowLocked(w, area, (flags & RDW_ERASE) != 0, (flags & RDW_NOCHILDREN) == 0);
  }
  if (flags & RDW_VALIDATE) ValidateRect(hwnd, area);
  if (flags & RDW_UPDATENOW) {
    UpdateWindow(hwnd);
    if (flags & RDW_ALLCHILDREN) {
      // Only direct children are updated; grandchildren wait for their own WM_PAINT.
      for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) UpdateWindow(c);
    }
  }
  return TRUE;
}

// Clips the update region to the client and reports its box in rcPaint. It then makes a DC clipped
// to the visible part of the update in surface coordinates, validates the window, and sends
// WM_ERASEBKGND if an erase was pending. The PAINTSTRUCT is zeroed first, so a failed call leaves
// hdc null.
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  if (!ps) return nullptr;
  *ps = PAINTSTRUCT{};
  SurfaceView view;
  pixman_region32_t clip;
  pixman_region32_init(&clip);
  bool erase;
  {
    std::lock_guard<std::mutex> lock(UserLock());
    Window* w = FindWindowLocked(hwnd);
    if (!w) {
      pixman_region32_fini(&clip);
      return nullptr;
    }
    // A window that has shrunk can still hold update area outside its new client area.
    IntersectRect(&w->update, ClientOf(w));
    if (pixman_region32_not_empty(&w->update)) {
      const pixman_box32_t* b = pixman_region32_extents(&w->update);
      ps->rcPaint = RECT{b->x1, b->y1, b->x2, b->y2};
    }
    view = SurfaceOfLocked(w);
    VisibleRegionLocked(w, &clip);
    pixman_region32_t update;
    pixman_region32_init(&update);
    pixman_region32_copy(&update, &w->update);
    // The update region is in client coordinates and the visible region is in surface coordinates,
    // so the update is moved before they are intersected.
    pixman_region32_translate(&update, view.origin.x, view.origin.y);
    pixman_region32_intersect(&clip, &clip, &update);
    pixman_region32_fini(&update);
    erase = w->updateErase;
    // The region is validated: WM_PAINT stops until something is invalidated again.
    pixman_region32_clear(&w->update);
    w->updateErase = false;
    RemovePaintLocked(w);
  }
  HRGN rgn = MakeRgn(&clip);
  pixman_region32_fini(&clip);
  CaretPaintBegins(hwnd);
  HDC dc = view.surface ? CreateSurfaceDC(view.surface, view.origin, rgn) : nullptr;
  DeleteObject(rgn);
  ps->hdc = dc;
  // fErase is TRUE when the handler returned 0, telling the painter the background still needs
  // erasing.
  if (erase && dc) ps->fErase = SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

// Frees the DC, then presents rcPaint, moved into the top-level surface, if the top-level has been
// created. A window destroyed meanwhile is not an error.
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  if (ps->hdc) DeleteSurfaceDC(ps->hdc);
  CaretPaintEnds(hwnd);
  SurfaceView view;
  {
    std::lock_guard<std::mutex> lock(UserLock());
    Window* w = FindWindowLocked(hwnd);
    if (!w) return TRUE;
    view = SurfaceOfLocked(w);
  }
  const RECT r = Offset(ps->rcPaint, view.origin);
  if (view.presentable && r.right > r.left && r.bottom > r.top) CurrentBackend().Present(view.top, r);
  return TRUE;
}

// A null hwnd gives an unclipped DC over the desktop surface. Otherwise the DC is clipped only to
// the visible region, not the update region, and it validates nothing.
HDC GetDC(HWND hwnd) {
  if (!hwnd) {
    auto desktop = DesktopSurface();
    return CreateSurfaceDC(desktop, POINT{0, 0}, nullptr);
  }
  SurfaceView view;
  pixman_region32_t clip;
  pixman_region32_init(&clip);
  {
    std::lock_guard<std::mutex> lock(UserLock());
    Window* w = FindWindowLocked(hwnd);
    if (!w) {
      pixman_region32_fini(&clip);
      return nullptr;
    }
    view = SurfaceOfLocked(w);
    VisibleRegionLocked(w, &clip);
  }
  HRGN rgn = MakeRgn(&clip);
  pixman_region32_fini(&clip);
  HDC dc = view.surface ? CreateSurfaceDC(view.surface, view.origin, rgn) : nullptr;
  DeleteObject(rgn);
  if (dc) SetPresentWindow(dc, view.top);
  return dc;
}

// Presents part of a top-level surface, clamped to the surface size. It does nothing for an
// unknown window, one not yet created, or one without a surface.
void plat::PresentSurfaceRect(HWND top, const RECT& rect) {
  bool presentable = false;
  RECT r = rect;
  {
    std::lock_guard<std::mutex> lock(UserLock());
    Window* w = FindWindowLocked(top);
    if (!w || !w->created || !w->surface) return;
    presentable = true;
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, w->surface->width);
    r.bottom = std::min<LONG>(r.bottom, w->surface->height);
  }
  if (presentable && r.right > r.left && r.bottom > r.top) CurrentBackend().Present(top, r);
}

// The same as GetDC, since a window's whole area is client area here, as ClientOf shows.
HDC GetWindowDC(HWND hwnd) { return GetDC(hwnd); }

// Frees the DC, then presents the window's whole client area. Once a DC is given it returns 1,
// even if the window has gone.
int ReleaseDC(HWND hwnd, HDC dc) {
  if (!dc) return 0;
  DeleteSurfaceDC(dc);
  if (!hwnd) return 1;
  SurfaceView view;
  RECT r{};
  {
    std::lock_guard<std::mutex> lock(UserLock());
    Window* w = FindWindowLocked(hwnd);
    if (!w) return 1;
    view = SurfaceOfLocked(w);
    r = Offset(ClientOf(w), view.origin);
  }
  if (view.presentable && r.right > r.left && r.bottom > r.top) CurrentBackend().Present(view.top, r);
  return 1;
}
