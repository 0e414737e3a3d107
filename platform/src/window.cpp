// Window classes and windows: creation, destruction order, longs, properties, relations, show/move/enable,
// coordinates, text and shape.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "gdi_internal.h"
#include "plat/gdi.h"
#include "user_internal.h"

namespace plat {
namespace {

// A window's region goes with the window (or with the region that replaces it).
void ReleaseWindowRegion(HRGN region) {
  // The ownership mark that SetWindowRgn set is cleared before the region goes to DeleteObject. A
  // handle that no longer names a region skips the mark and is still passed on to be deleted.
  if (gdi::Region* r = gdi::GetRegion(region)) r->ownedByWindow = false;
  DeleteObject(region);
}

// Guards the window table, the top-level z-order, both class lists, the atom counter and every
// window record. Functions named ...Locked expect the caller to hold it, and other files reach it
// through UserLock.
std::mutex g_userMutex;
// Never destroyed: any thread may post to a window or invalidate it while the process ends.
HandleTable<Window>& g_windows = *new HandleTable<Window>(HandleKind::Window);
// Z-order of the top-level windows, index 0 frontmost. HitTestLocked, FindWindowA and GetTopWindow
// walk it front to back, and LinkLocked keeps the WS_EX_TOPMOST windows ahead of the rest.
std::vector<HWND>& g_topLevels = *new std::vector<HWND>;  // front first
// Classes registered by the program. FindClassLocked searches them before the built-in ones, so a
// program class can shadow a built-in name when a window is created.
std::vector<std::shared_ptr<WindowClass>> g_classes;  // the program's classes
std::vector<std::shared_ptr<WindowClass>> g_builtin;  // built-in classes
// Each registration, built-in or not, takes the next value, and the value is kept in the record's
// wc.cbSize as the class atom.
ATOM g_nextAtom = 0xC000;
// Set once by GetDesktopWindow; until that runs, GA_PARENT answers null for top-level windows.
HWND g_desktop = nullptr;

// Case-insensitive comparison; a null name matches nothing.
bool SameName(const char* a, const std::string& b) { return a && strcasecmp(a, b.c_str()) == 0; }

// An integer-resource name becomes IntIdKey of its number, so an atom and a string never share a
// key by accident. Null gives an empty key.
std::string ClassKey(LPCSTR name) {
  if (!name) return {};
  if (IS_INTRESOURCE(name)) return IntIdKey(reinterpret_cast<uintptr_t>(name));
  return name;
}

// An integer name is compared with the atom kept in cbSize, and only for records that hold a
// string name. A string name is compared case-insensitively with the stored name.
bool ClassMatches(const WindowClass& c, LPCSTR name) {
  if (!name) return false;
  if (IS_INTRESOURCE(name)) return c.wc.lpszClassName && reinterpret_cast<uintptr_t>(name) == c.wc.cbSize;
  return SameName(name, c.name);
}

// A class matches when it is global, when the caller passes no instance, when it was registered
// without an instance, or when the instances are equal.
bool InstanceMatches(const WindowClass& c, HINSTANCE instance) {
  return (c.wc.style & CS_GLOBALCLASS) || !instance || !c.wc.hInstance || c.wc.hInstance == instance;
}

// Built-in classes ignore the instance; the first match in registration order wins.
std::shared_ptr<WindowClass> FindBuiltinLocked(LPCSTR name) {
  for (auto& c : g_builtin) {
    if (ClassMatches(*c, name)) return c;
  }
  return nullptr;
}

// The first program class that matches both the name and the instance rules above is returned.
std::shared_ptr<WindowClass> FindOwnLocked(HINSTANCE instance, LPCSTR name) {
  for (auto& c : g_classes) {
    if (ClassMatches(*c, name) && InstanceMatches(*c, instance)) return c;
  }
  return nullptr;
}

// A child's siblings are its parent's children list, and every top-level window shares
// g_topLevels. The result is null when a child's parent handle no longer resolves, and callers
// then leave the order alone.
std::vector<HWND>* SiblingsLocked(Window* w) {
  if (w->IsChild()) {
    Window* p = FindWindowLocked(w->parent);
    return p ? &p->children : nullptr;
  }
  return &g_topLevels;
}

// Removes every occurrence of the handle. A window whose sibling list cannot be found is left as
// it is.
void UnlinkLocked(Window* w) {
  if (auto* sib = SiblingsLocked(w)) sib->erase(std::remove(sib->begin(), sib->end(), w->hwnd), sib->end());
}

// Inserts a window among its siblings: at the front (after the topmost ones unless it is topmost itself),
// at the back, or after `after`.
void LinkLocked(Window* w, HWND after) {
  auto* sib = SiblingsLocked(w);
  if (!sib) return;
  // Removed first so the handle appears once, and a window already in the list is moved rather
  // than doubled.
  sib->erase(std::remove(sib->begin(), sib->end(), w->hwnd), sib->end());
  if (after == HWND_BOTTOM) {
    sib->push_back(w->hwnd);
    return;
  }
  // The special handles, and an `after` that is not among the siblings, fall through to the front
  // placement below.
  if (after && after != HWND_TOP && after != HWND_TOPMOST && after != HWND_NOTOPMOST) {
    auto it = std::find(sib->begin(), sib->end(), after);
    if (it != sib->end()) {
      sib->insert(it + 1, w->hwnd);
      return;
    }
  }
  auto pos = sib->begin();
  // Children and topmost windows go to the very front. Any other top-level window skips the run of
  // topmost windows. Example: list [T1 topmost, T2 topmost, A] and a plain B gives [T1, T2, B, A].
  if (!w->IsChild() && !(w->exStyle & WS_EX_TOPMOST)) {
    while (pos != sib->end()) {
      Window* o = FindWindowLocked(*pos);
      // A handle that no longer resolves ends the scan, so B lands before it.
      if (!o || !(o->exStyle & WS_EX_TOPMOST)) break;
      ++pos;
    }
  }
  sib->insert(pos, w->hwnd);
}

// Out-of-range reads give 0. Example: 8 extra bytes, index 5, size 4: 5 + 4 > 8, so the answer is
// 0. The 4-byte form is sign-extended from int32, and memcpy allows unaligned indices.
LONG_PTR ReadExtra(const Window* w, int index, size_t size) {
  if (index < 0 || static_cast<size_t>(index) + size > w->extra.size()) return 0;
  if (size == 4) {
    int32_t v;
    memcpy(&v, w->extra.data() + index, 4);
    return v;
  }
  LONG_PTR v;
  memcpy(&v, w->extra.data() + index, sizeof v);
  return v;
}

// Checks no bounds itself. Both callers in this file check the index against extra.size() before
// they write.
void WriteExtra(Window* w, int index, size_t size, LONG_PTR value) {
  if (size == 4) {
    int32_t v = static_cast<int32_t>(value);
    memcpy(w->extra.data() + index, &v, 4);
  } else {
    memcpy(w->extra.data() + index, &value, sizeof value);
  }
}

// Property names use the class-name keying, so an atom used as a property name is keyed by its
// number.
std::string PropKey(LPCSTR name) { return ClassKey(name); }

// No frame is drawn, so the client area is the whole window rectangle taken from 0,0. Example:
// rect {100,50,740,530} gives {0,0,640,480}. A minimised window reports an empty client area.
RECT ClientRectOf(const Window* w) {
  if (w->style & WS_MINIMIZE) return RECT{0, 0, 0, 0};
  return RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
}

// A surface that cannot take the new size keeps its pixels: drawing and presenting keep to the surface's own.
void ResizeSurfaceLocked(Window* w) {
  // Only top-level windows get a surface when they are created, so this returns at once for
  // children. The surface's own mutex is taken inside the user lock, which sets the lock order.
  if (!w->surface) return;
  const int width = w->rect.right - w->rect.left;
  const int height = w->rect.bottom - w->rect.top;
  std::lock_guard<std::mutex> lock(w->surface->mutex);
  if (w->surface->width != width || w->surface->height != height) w->surface->Resize(width, height);
}

// The largest a top-level window gets, the maximum tracking size of a window without a frame: the screen. Its
// pixels are allocated whole, so a size far beyond that (a skin's 2^31) never reaches them.
SIZE MaxTrackSize() {
  // Clamped to at least 1x1 so an empty screen rectangle cannot give a zero or negative limit.
  const RECT screen = ScreenRectNow();
  return SIZE{std::max<LONG>(screen.right - screen.left, 1), std::max<LONG>(screen.bottom - screen.top, 1)};
}

// Sends WM_DESTROY to a window and then to its children, parents first.
void SendDestroy(HWND hwnd) {
  // The children are copied under the lock and the procedure is called without it, so the
  // procedure may itself call into this layer.
  std::vector<HWND> children;
  {
    std::lock_guard<std::mutex> lock(g_userMutex);
    Window* w = FindWindowLocked(hwnd);
    if (!w) return;
    // With destroying set, a DestroyWindow call made from inside WM_DESTROY returns TRUE at once
    // instead of starting again.
    w->destroying = true;
    children = w->children;
  }
  CallWindowProcedure(hwnd, WM_DESTROY, 0, 0);
  // Recursion depth equals the depth of the child tree. A child already freed is skipped by the
  // lookup in the recursive call.
  for (HWND c : children) SendDestroy(c);
}

// Frees a window after its children, children first, with WM_NCDESTROY as the last message of each.
void FreeWindow(HWND hwnd) {
  // Copied so the recursion below runs without the lock held.
  std::vector<HWND> children;
  std::shared_ptr<Queue> q;
  {
    std::lock_guard<std::mutex> lock(g_userMutex);
    Window* w = FindWindowLocked(hwnd);
    if (!w) return;
    children = w->children;
    // The queue is held by shared_ptr so it stays usable after the window record leaves the table.
    q = w->queue;
  }
  // Children are freed before their parent, each receiving its own WM_NCDESTROY first.
  for (HWND c : children) FreeWindow(c);
  // The window is forgotten by its queue and by input state before its last message. The queue
  // step runs again after removal, which also covers anything queued while WM_NCDESTROY ran.
  ForgetWindowInQueue(*q, hwnd);
  ForgetWindowInInput(hwnd);
  bool topLevel = false;
  {
    std::lock_guard<std::mutex> lock(g_userMutex);
    Window* w = FindWindowLocked(hwnd);
    // Looked up again after each unlocked step, because a procedure may already have freed this
    // window.
    if (!w) return;
    // The class no longer counts the window, so its last window may unregister it from WM_NCDESTROY.
    --w->cls->windows;
    // Only a top-level window that reached the backend (created set after WM_NCCREATE) is
    // destroyed there. A window refused in WM_NCCREATE was never created in the backend.
    topLevel = !w->IsChild() && w->created;
  }
  CallWindowProcedure(hwnd, WM_NCDESTROY, 0, 0);
  std::shared_ptr<Window> gone;
  {
    std::lock_guard<std::mutex> lock(g_userMutex);
    Window* w = FindWindowLocked(hwnd);
    if (!w) return;
    UnlinkLocked(w);
    // Remove hands back the record, so its shape can still be read and released after the lock is
    // dropped.
    gone = g_windows.Remove(HandleValue(hwnd));
  }
  ForgetWindowInQueue(*q, hwnd);
  if (topLevel) CurrentBackend().DestroyTopLevel(hwnd);
  // The region is released outside the user lock.
  if (gone && gone->shape) ReleaseWindowRegion(gone->shape);
}

}  // namespace

std::mutex& UserLock() { return g_userMutex; }
HandleTable<Window>& Windows() { return g_windows; }
std::vector<HWND>& TopLevels() { return g_topLevels; }

// A null handle gives null without a table lookup.
Window* FindWindowLocked(HWND hwnd) { return hwnd ? g_windows.GetRaw(HandleValue(hwnd)) : nullptr; }

// Program classes are searched before built-in ones here, while GetClassInfoExA searches in the
// other order.
std::shared_ptr<WindowClass> FindClassLocked(HINSTANCE instance, const char* name) {
  if (auto c = FindOwnLocked(instance, name)) return c;
  return FindBuiltinLocked(name);
}

// A child's rect is relative to its parent's client area, and a top-level rect is in screen
// coordinates, so the ancestors' offsets are summed. Example: top-level at (100,50) with a child
// at (10,20) gives (110,70). A broken parent link ends the sum early.
POINT ClientOriginOnScreenLocked(const Window* w) {
  POINT pt{w->rect.left, w->rect.top};
  for (const Window* p = w->IsChild() ? FindWindowLocked(w->parent) : nullptr; p;
       p = p->IsChild() ? FindWindowLocked(p->parent) : nullptr) {
    pt.x += p->rect.left;
    pt.y += p->rect.top;
  }
  return pt;
}

// The offset inside the top-level window's surface is the sum of the child rects up to, but not
// including, the top-level window. Example: child at (10,20) and its child at (5,5) gives (15,25).
// A top-level window gives (0,0).
POINT SurfaceOriginLocked(const Window* w) {
  POINT pt{0, 0};
  for (const Window* c = w; c && c->IsChild(); c = FindWindowLocked(c->parent)) {
    pt.x += c->rect.left;
    pt.y += c->rect.top;
  }
  return pt;
}

// Climbs child links to the first non-child. If a parent link is broken, the highest child reached
// is returned. An unknown handle gives null.
HWND TopLevelOfLocked(HWND hwnd) {
  Window* w = FindWindowLocked(hwnd);
  while (w && w->IsChild()) {
    Window* p = FindWindowLocked(w->parent);
    if (!p) break;
    w = p;
  }
  return w ? w->hwnd : nullptr;
}

// Every window up the child chain must have WS_VISIBLE. A top-level window parked under another
// window then takes that window's visibility, checked the same way. A null window gives false.
bool IsVisibleLocked(const Window* w) {
  for (const Window* c = w; c; c = c->IsChild() ? FindWindowLocked(c->parent) : nullptr) {
    if (!(c->style & WS_VISIBLE)) return false;
    if (!c->IsChild() && c->parkedUnder) {
      const Window* p = FindWindowLocked(c->parkedUnder);
      return p && IsVisibleLocked(p);
    }
  }
  return w != nullptr;
}

// Counts the window itself as its own descendant, and follows child links only, so owners and
// parking are not ancestors.
bool IsDescendantLocked(HWND ancestor, HWND hwnd) {
  for (Window* w = FindWindowLocked(hwnd); w; w = w->IsChild() ? FindWindowLocked(w->parent) : nullptr) {
    if (w->hwnd == ancestor) return true;
  }
  return false;
}

// The first visible, non-minimised top-level window under the point wins even when none of its
// children do. Top-level shapes are tested in window-relative coordinates.
HWND HitTestLocked(POINT screen, const std::vector<HWND>& skip) {
  for (HWND top : g_topLevels) {
    Window* w = FindWindowLocked(top);
    if (!w || !IsVisibleLocked(w) || (w->style & WS_MINIMIZE)) continue;
    if (std::find(skip.begin(), skip.end(), top) != skip.end()) continue;
    if (screen.x < w->rect.left || screen.x >= w->rect.right || screen.y < w->rect.top || screen.y >= w->rect.bottom)
      continue;
    if (w->shape && !RegionContainsPoint(w->shape, screen.x - w->rect.left, screen.y - w->rect.top)) continue;
    // Descend into the children under the point: visible, enabled, inside their rectangle and shape.
    HWND found = top;
    POINT local{screen.x - w->rect.left, screen.y - w->rect.top};
    // Each round goes one level deeper. Children are tried in list order, and LinkLocked puts the
    // front child first. A hidden or disabled child is passed over, so the point falls to the
    // window beneath it.
    for (bool deeper = true; deeper;) {
      deeper = false;
      for (HWND ch : w->children) {
        Window* c = FindWindowLocked(ch);
        if (!c || !(c->style & WS_VISIBLE) || (c->style & WS_DISABLED)) continue;
        if (std::find(skip.begin(), skip.end(), ch) != skip.end()) continue;
        if (local.x < c->rect.left || local.x >= c->rect.right || local.y < c->rect.top || local.y >= c->rect.bottom)
          continue;
        if (c->shape && !RegionContainsPoint(c->shape, local.x - c->rect.left, local.y - c->rect.top)) continue;
        found = ch;
        local.x -= c->rect.left;
        local.y -= c->rect.top;
        w = c;
        deeper = true;
        break;
      }
    }
    return found;
  }
  return nullptr;
}

// The procedure is read under the lock and called without it. A null procedure falls to
// DefWindowProcA, and an unknown window answers 0 without a call.
LRESULT CallWindowProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc;
  {
    std::lock_guard<std::mutex> lock(g_userMutex);
    Window* w = FindWindowLocked(hwnd);
    if (!w) return 0;
    proc = w->proc;
  }
  return proc ? proc(hwnd, msg, wParam, lParam) : DefWindowProcA(hwnd, msg, wParam, lParam);
}

// A second built-in class of the same name is refused with 0. The name is copied into the record
// so lpszClassName points at storage the record owns. The menu name is not kept.
ATOM RegisterBuiltinClass(const WNDCLASSEXA& wc) {
  std::lock_guard<std::mutex> lock(g_userMutex);
  if (!wc.lpszClassName || FindBuiltinLocked(wc.lpszClassName)) return 0;
  auto c = std::make_shared<WindowClass>();
  c->name = wc.lpszClassName;
  c->wc = wc;
  c->wc.lpszClassName = c->name.c_str();
  c->wc.lpszMenuName = nullptr;
  c->wc.cbSize = g_nextAtom++;  // the class atom
  c->builtin = true;
  g_builtin.push_back(c);
  return static_cast<ATOM>(c->wc.cbSize);
}

}  // namespace plat

using namespace plat;

// ---- Classes ----

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  // The class name must be a string (integer resources are refused), both extra sizes must be
  // non-negative, and window extras may be at most 40000 bytes.
  if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || wc->cbWndExtra < 0 || wc->cbClsExtra < 0 ||
      wc->cbWndExtra > 40000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> lock(g_userMutex);
  // A duplicate is the same name with exactly the same instance. The same name under another
  // instance registers as a separate class.
  for (auto& c : g_classes) {
    if (SameName(wc->lpszClassName, c->name) && c->wc.hInstance == wc->hInstance) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  auto c = std::make_shared<WindowClass>();
  c->name = wc->lpszClassName;
  c->wc = *wc;
  // Points into the record's own copy of the name, which is not changed afterwards, so the pointer
  // stays valid for the life of the record.
  c->wc.lpszClassName = c->name.c_str();
  c->wc.lpszMenuName = nullptr;
  c->wc.cbSize = g_nextAtom++;  // the class atom
  g_classes.push_back(c);
  return static_cast<ATOM>(c->wc.cbSize);
}

// Copies the fields into the extended form. The small icon stays zero and the menu name is not
// carried over.
ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (!wc) return 0;
  WNDCLASSEXA ex{};
  ex.cbSize = sizeof ex;
  ex.style = wc->style;
  ex.lpfnWndProc = wc->lpfnWndProc;
  ex.cbClsExtra = wc->cbClsExtra;
  ex.cbWndExtra = wc->cbWndExtra;
  ex.hInstance = wc->hInstance;
  ex.hIcon = wc->hIcon;
  ex.hCursor = wc->hCursor;
  ex.hbrBackground = wc->hbrBackground;
  ex.lpszClassName = wc->lpszClassName;
  return RegisterClassExA(&ex);
}

// The instance must equal the one registered, so a null instance finds only classes registered
// with a null instance. Built-in classes are never searched here. The count is raised by
// CreateWindowExA and lowered by FreeWindow.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance) {
  std::lock_guard<std::mutex> lock(g_userMutex);
  for (auto it = g_classes.begin(); it != g_classes.end(); ++it) {
    if (!ClassMatches(**it, className) || (*it)->wc.hInstance != instance) continue;
    if ((*it)->windows > 0) {
      SetLastError(ERROR_CLASS_HAS_WINDOWS);
      return FALSE;
    }
    g_classes.erase(it);  // live references (none) would keep the record alive
    return TRUE;
  }
  SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
  return FALSE;
}

BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR className, LPWNDCLASSEXA out) {
  if (!out) return FALSE;
  std::lock_guard<std::mutex> lock(g_userMutex);
  // Built-in classes win here, unlike in FindClassLocked used when a window is created.
  std::shared_ptr<WindowClass> c = FindBuiltinLocked(className);
  if (!c) c = FindOwnLocked(instance, className);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *out = c->wc;
  // The record keeps the atom in cbSize, so the structure size is put back for the caller, and the
  // atom comes back as the result.
  out->cbSize = sizeof(WNDCLASSEXA);
  return static_cast<BOOL>(c->wc.cbSize);  // the atom
}

// Converts through the extended call; the menu name always comes back null because it is not kept.
BOOL GetClassInfoA(HINSTANCE instance, LPCSTR className, WNDCLASSA* out) {
  WNDCLASSEXA ex;
  BOOL r = GetClassInfoExA(instance, className, &ex);
  if (!r || !out) return r;
  out->style = ex.style;
  out->lpfnWndProc = ex.lpfnWndProc;
  out->cbClsExtra = ex.cbClsExtra;
  out->cbWndExtra = ex.cbWndExtra;
  out->hInstance = ex.hInstance;
  out->hIcon = ex.hIcon;
  out->hCursor = ex.hCursor;
  out->hbrBackground = ex.hbrBackground;
  out->lpszMenuName = nullptr;
  out->lpszClassName = ex.lpszClassName;
  return r;
}

// Copies at most max - 1 bytes and always ends with a 0 byte. Example: class "Edit" and max 3 give
// "Ed" and return 2.
int GetClassNameA(HWND hwnd, LPSTR out, int max) {
  if (!out || max <= 0) return 0;
  std::lock_guard<std::mutex> lock(g_userMutex);
  Window* w = FindWindowLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  const size_t n = std::min<size_t>(w->cls->name.size(), static_cast<size_t>(max - 1));
  memcpy(out, w->cls->name.data(), n);
  out[n] = 0;
  return static_cast<int>(n);
}

// The values come from the class record that all windows of the class share. An unknown window
// gives 0 without setting an error. Class extra bytes are not served and answer
// ERROR_INVALID_INDEX.
ULONG_PTR GetClassLongPtrA(HWND hwnd, int index) {
  std::lock_guard<std::mutex> lock(g_userMutex);
  Window* w = FindWindowLocked(hwnd);
  if (!w) return 0;
  const WNDCLASSEXA& wc = w->cls->wc;
  switch (index) {
    case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(wc.hCursor);
    case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(wc.hIcon);
    case GCLP_HICONSM: return reinterpret_cast<ULONG_PTR>(wc.hIconSm);
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(wc.hbrBackground);
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(wc.lpfnWndProc);
    case GCLP_HMODULE: return reinterpret_cast<ULONG_PTR>(wc.hInstance);
    case GCL_STYLE: return wc.style;
    case GCL_CBWNDEXTRA: return static_cast<ULONG_PTR>(wc.cbWndExtra);
    case GCL_CBCLSEXTRA: return static_cast<ULONG_PTR>(wc.cbClsExtra);
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

// Only cursor, icons, background and style can be set. The change lands in the shared record and
// so applies to every window of the class. Windows already created keep the procedure they copied
// when they were made.
ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  std::lock_guard<std::mutex> lock(g_userMutex);
  Window* w = FindWindowLocked(hwnd);
  if (!w) return 0;
  WNDCLASSEXA& wc = w->cls->wc;
  ULONG_PTR old = 0;
  switch (index) {
    case GCLP_HCURSOR:
      old = reinterpret_cast<ULONG_PTR>(wc.hCursor);
      wc.hCursor = reinterpret_cast<HCURSOR>(value);
      return old;
    case GCLP_HICON:
      old = reinterpret_cast<ULONG_PTR>(wc.hIcon);
      wc.hIcon = reinterpret_cast<HICON>(value);
      return old;
    case GCLP_HICONSM:
      old = reinterpret_cast<ULONG_PTR>(wc.hIconSm);
      wc.hIconSm = reinterpret_cast<HICON>(value);
      return old;
    case GCLP_HBRBACKGROUND:
      old = reinterpret_cast<ULONG_PTR>(wc.hbrBackground);
      wc.hbrBackground = reinterpret_cast<HBRUSH>(value);
      return old;
    case GCL_STYLE:
      old = wc.style;
      wc.style = static_cast<UINT>(value);
      return old;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

// ---- Creation and destruction ----

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  auto w = std::make_shared<Window>();
  HWND hwnd;
  // Both values are read before the user lock is taken.
  const RECT work = WorkAreaRect();
  const SIZE maxTrack = MaxTrackSize();
  {
    std::lock_guard<std::mutex> lock(g_userMutex);
    std::shared_ptr<WindowClass> cls = FindClassLocked(instance, className);
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    Window* p = nullptr;
    // HWND_MESSAGE counts as no parent, so such a window is made as an ownerless top-level window
    // with its own surface.
    if (parent && parent != HWND_MESSAGE) {
      p = FindWindowLocked(parent);
      if (!p) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
    }
    if ((style & WS_CHILD) && !p) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    // CW_USEDEFAULT in x sets y too, whatever y holds. A child goes to 0,0 and a top-level window
    // to the work area's corner.
    if (x == CW_USEDEFAULT) {
      x = (style & WS_CHILD) ? 0 : work.left;
      y = (style & WS_CHILD) ? 0 : work.top;
    }
    if (width == CW_USEDEFAULT) {
      // Children and popups default to 0x0, and overlapped windows to three quarters of the work
      // area. Example: a 1920x1040 work area gives 1440x780.
      width = (style & (WS_CHILD | WS_POPUP)) ? 0 : (work.right - work.left) * 3 / 4;
      height = (style & (WS_CHILD | WS_POPUP)) ? 0 : (work.bottom - work.top) * 3 / 4;
    }
    width = std::max(width, 0);
    height = std::max(height, 0);
    // Only top-level windows own pixels; children draw at their offset in the top-level surface. A
    // surface that cannot be allocated fails the call before any handle exists.
    if (!(style & WS_CHILD)) {
      width = std::min<int>(width, maxTrack.cx);
      height = std::min<int>(height, maxTrack.cy);
      w->surface = std::make_shared<Surface>();
      if (!w->surface->Resize(width, height)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
      }
    }
    w->cls = cls;
    // The window belongs to the creating thread's queue, and DestroyWindow accepts only that
    // thread.
    w->queue = ThisQueuePtr();
    w->threadId = CurrentThreadId();
    w->proc = cls->wc.lpfnWndProc;
    w->style = style & ~WS_VISIBLE;  // shown after WM_CREATE, as ShowWindow does
    w->exStyle = exStyle;
    if (style & WS_CHILD) {
      w->parent = parent;
    } else if (p) {
      // An overlapped or popup window given a parent is owned by that parent's top-level window
      // rather than by the parent itself.
      HWND root = TopLevelOfLocked(parent);  // owners are top-level windows
      w->owner = root;
    }
    // Parent-client coordinates for a child, screen coordinates for a top-level window.
    w->rect = RECT{x, y, x + width, y + height};
    w->normalRect = w->rect;
    // An integer-resource title is stored as an empty string.
    w->text = windowName && !IS_INTRESOURCE(windowName) ? windowName : "";
    w->instance = instance;
    w->menu = menu;
    // The class's extra bytes start zeroed.
    w->extra.assign(static_cast<size_t>(cls->wc.cbWndExtra), 0);
    // The handle exists before WM_NCCREATE so the procedure can use it during creation.
    hwnd = MakeHandle<HWND>(g_windows.Add(w));
    w->hwnd = hwnd;
    // Raised here and lowered in FreeWindow; UnregisterClassA refuses while the count is above
    // zero.
    ++cls->windows;
    LinkLocked(w.get(), HWND_TOP);
  }
  MarkUIThread(false);

  // WM_NCCREATE and WM_CREATE receive the position and size after the defaults and limits above,
  // and the style as passed, with WS_VISIBLE included.
  CREATESTRUCTA cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cx = width;
  cs.cy = height;
  cs.x = x;
  cs.y = y;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;

  // A refusal in WM_NCCREATE frees the window without WM_DESTROY. Since created is still false,
  // the backend never hears of it.
  if (!CallWindowProcedure(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    FreeWindow(hwnd);
    return nullptr;
  }
  TopLevelInfo info;
  {
    std::lock_guard<std::mutex> lock(g_userMutex);
    // Only a top-level window that survived WM_NCCREATE is marked created and described to the
    // backend. The backend is called with this copy after the lock is released.
    if (!w->IsChild()) {
      w->created = true;
      info.hwnd = hwnd;
      info.owner = w->owner;
      info.style = style;
      info.exStyle = exStyle;
      info.rect = w->rect;
      info.className = w->cls->name;
      info.title = w->text;
      info.surface = w->surface;
    }
  }
  if (info.hwnd) CurrentBackend().CreateTopLevel(info);
  // A -1 from WM_CREATE goes the full destroy path, WM_DESTROY included, because the backend
  // window already exists.
  if (CallWindowProcedure(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  // The procedure may have destroyed the window while handling WM_CREATE.
  if (!IsWindow(hwnd)) return nullptr;
  RECT rc;
  GetClientRect(hwnd, &rc);
  // After creation the procedure gets WM_SIZE with the client size, then WM_MOVE with the
  // defaulted position.
  CallWindowProcedure(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
  CallWindowProcedure(hwnd, WM_MOVE, 0, MAKELPARAM(x, y));
  // Shown last, through ShowWindow: a child without activation, a top-level window with it.
  if (style & WS_VISIBLE) ShowWindow(hwnd, (style & WS_CHILD) ? SW_SHOWNA : SW_SHOW);
  // The procedure may destroy the window while it is being shown.
  return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
  std::vector<HWND> owned;
  {
    std::lock_guard<std::mutex> lock(g_userMutex);
    Window* w = FindWindowLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // Only the thread that created the window may destroy it.
    if (w->threadId != CurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // A second call made during destruction, for example from WM_DESTROY, succeeds without doing
    // anything.
    if (w->destroying) return TRUE;
    // Only top-level windows own others, so only their owned windows are collected.
    if (!w->IsChild()) {
      for (HWND t : g_topLevels) {
        Window* o = FindWindowLocked(t);
        if (o && o->owner == hwnd) owned.push_back(t);
      }
    }
  }
  // Owned windows go first.
  for (HWND o : owned) DestroyWindow(o);
  // Destroying an owned window may already have destroyed this one.
  if (!IsWindow(hwnd)) return TRUE;
  // Hidden first, then capture and focus released with their messages.
  bool wasTop = false;
  {
    std::lock_guard<std::mutex> lock(g_userMutex);
    Window* w = FindWindowLocked(hwnd);
    if (!w) return TRUE;
    // Only a created, visible top-level window is hidden in the backend. WS_VISIBLE is cleared
    // without a WM_SHOWWINDOW message.
    wasTop = !w->IsChild() && w->created && (w->style & WS_VISIBLE);
    w->style &= ~WS_VISIBLE;
  }
  if (wasTop) CurrentBackend().ShowTopLevel(hwnd, false, false);
  // Capture is released when it lies anywhere in this window's subtree, the window itself
  // included.
  HWND capture = GetCapture();
  if (capture) {
    bool inside;
    {
      std::lock_guard<std::mutex> lock(g_userMutex);
      inside = IsDescendantLocked(hwnd, capture);
    }
    if (inside) ReleaseCapture();
  }
  // Focus and activation are read from the calling thread's queue, which is the window's own since
  // only that thread gets here.
  Queue& q = ThisQueue();
  if (q.focus) {
    bool inside;
    {
      std::lock_guard<std::mutex> lock(g_userMutex);
      inside = IsDescendantLocked(hwnd, q.focus);
    }
    if (inside) SetFocus(nullptr);
  }
  HWND activateOwner = nullptr;
  // The owner is remembered only when it is visible, and reactivated below once this window is
  // gone.
  if (q.active == hwnd) {
    std::lock_guard<std::mutex> lock(g_userMutex);
    q.active = nullptr;
    Window* w = FindWindowLocked(hwnd);
    Window* o = w ? FindWindowLocked(w->owner) : nullptr;
    if (o && (o->style & WS_VISIBLE)) activateOwner = o->hwnd;
  }
  // WM_DESTROY goes parents first, then the records are freed children first.
  SendDestroy(hwnd);
  FreeWindow(hwnd);
  // An active owned window that goes hands the activation back to its owner.
  if (activateOwner && IsWindow(activateOwner) && !GetActiveWindow()) ActivateWindow(activateOwner, WA_ACTIVE, false);
  return TRUE;
}

// Checks the table without the user lock.
BOOL IsWindow(HWND hwnd) { return hwnd && g_windows.Valid(HandleValue(hwnd)) ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_userMutex);
  Window* w = FindWindowLocked(hwnd);
  return w && IsVisibleLocked(w) ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_userMutex);
  Window* w = FindWindowLocked(hwnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_userMutex);
  Window* w = FindWindowLocked(hwnd);
  return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_userMutex);
  Window* w = FindWindowLocked(hwnd);
  return w && (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

// A window is not its own child, and hwnd must itself be a child window. Ownership and parking do
// not count.
BOOL IsChild(HWND parent, HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_userMutex);
  if (!FindWindowLocked(parent) || parent == hwnd) return FALSE;
  Window* w = FindWindowLocked(hwnd);
  return w && w->IsChild() && IsDescendantLocked(parent, hwnd) ? TRUE : FALSE;
}

// Unlike CallWindowProcedure, a null procedure answers 0 instead of falling to DefWindowProcA.
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

// ---- Longs and properties ----

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  std::lock_guard<std::mutex> lock(g_userMutex);
  Window* w = FindWindowLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    // A child answers its parent, and a top-level window its owner.
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->IsChild() ? w->parent : w->owner);
    // The menu field also serves as a child's control ID.
    case GWLP_ID: return reinterpret_cast<LONG_PTR>(w->menu);
    // The style goes through LONG, so high bits are sign-extended into the pointer-sized result.
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    case GWLP_USERDATA: return w->userData;
  }
  // Non-negative indices read pointer-sized extra bytes, and the whole slot must fit inside the
  // extra area.
  if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size())
    return ReadExtra(w, index, sizeof(LONG_PTR));
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  // A unique_lock, so the style branch can drop it before calling the backend.
  std::unique_lock<std::mutex> lock(g_userMutex);
  Window* w = FindWindowLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_HWNDPARENT:
      // A child's parent is not changed here; the current one is returned.
      if (w->IsChild()) return reinterpret_cast<LONG_PTR>(w->parent);
      old = reinterpret_cast<LONG_PTR>(w->owner);
      // The new owner is stored without checking that it names a window.
      w->owner = reinterpret_cast<HWND>(value);
      return old;
    case GWLP_ID:
      old = reinterpret_cast<LONG_PTR>(w->menu);
      w->menu = reinterpret_cast<HMENU>(value);
      return old;
    case GWL_STYLE: {
      old = static_cast<LONG>(w->style);
      // The style is stored as given, WS_VISIBLE included, without showing or hiding anything.
      w->style = static_cast<DWORD>(value);
      // The backend hears only of caption changes, and only for created top-level windows.
      if (!w->IsChild() && w->created && ((old ^ value) & WS_CAPTION)) {
        const DWORD style = w->style;
        lock.unlock();  // the backend is never called under the lock
        CurrentBackend().SetStyle(hwnd, style);
      }
      return old;
    }
    case GWL_EXSTYLE:
      old = static_cast<LONG>(w->exStyle);
      // WS_EX_TOPMOST changed here does not move the window in the z-order; SetWindowPos does.
      w->exStyle = static_cast<DWORD>(value);
      return old;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
  }
  if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
    old = ReadExtra(w, index, sizeof(LONG_PTR));
    WriteExtra(w, index, sizeof(LONG_PTR), value);
    return old;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

LONG GetWindowLongA(HWND hwnd, int index) {
  // Non-negative indices read a 4-byte slot, so a slot near the end is allowed where the
  // pointer-sized form refuses it. Example: with 12 extra bytes, index 8 reads here, while
  // GetWindowLongPtrA refuses it because 8 + 8 > 12.
  if (index >= 0) {
    std::lock_guard<std::mutex> lock(g_userMutex);
    Window* w = FindWindowLocked(hwnd);
    if (!w || static_cast<size_t>(index) + 4 > w->extra.size()) {
      SetLastError(w ? ERROR_INVALID_INDEX : ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    return static_cast<LONG>(ReadExtra(w, index, 4));
  }
  // Negative indices go through the pointer-sized call and are truncated to 32 bits.
  return static_cast<LONG>(GetWindowLongPtrA(hwnd, index));
}

LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
  // Writes a 4-byte slot under the same bounds rule, and returns the old value.
  if (index >= 0) {
    std::lock_guard<std::mutex> lock(g_userMutex);
    Window* w = FindWindowLocked(hwnd);
    if (!w || static_cast<size_t>(index) + 4 > w->extra.size()) {
      SetLastError(w ? ERROR_INVALID_INDEX : ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    LONG old = static_cast<LONG>(ReadExtra(w, index, 4));
    WriteExtra(w, index, 4, value);
    return old;
  }
  return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, value));
}

// Names are compared case-insensitively after keying, and an existing name is overwritten.
// Properties are a list searched in order.
BOOL SetPropA(HWND hwnd, LPCSTR name, HANDLE data) {
  if (!name) return FALSE;
  std::lock_guard<std::mutex> lock(g_userMutex);
  Window* w = FindWindowLocked(hwnd);
  if (!w) return FALSE;
  const std::string key = PropKey(name);
  for (auto& [k, v] : w->props) {
    if (strcasecmp(k.c_str(), key.c_str()) == 0) {
      v = data;
      return TRUE;
    }
  }
  w->props.emplace_back(key, data);
  return TRUE;
}

// A missing property and one stored as null both answer null.
HANDLE GetPropA(HWND hwnd, LPCSTR name) {
  if (!name) return nullptr;
  std::lock_guard<std::mutex> lock(g_userMutex);
  Window* w = FindWindowLocked(hwnd);
  if (!w) return nullptr;
  const std::string key = PropKey(name);
  for (auto& [k, v] : w->props) {
    if (strcasecmp(k.c_str(), key.c_str()) == 0) return v;
  }
  return nullptr;
}

// Returns the stored value and removes the first matching entry.
HANDLE RemovePropA(HWND hwnd, LPCSTR name) {
  if (!name) return nullptr;
  std::lock_guard<std::mutex> lock(g_userMutex);
  Window* w = FindWindowLocked(hwnd);
  if (!w) return nullptr;
  const std::string key = PropKey(name);
  for (auto it = w->props.begin(); it != w->props.end(); ++it) {
    if (strcasecmp(it->first.c_str(), key.c_str()) == 0) {
      HANDLE v = it->second;
      w->props.erase(it);
      return v;
    }
  }
  return nullptr;
}

// ---- Relations ----

HWND GetWindow(HWND hwnd, UINT cmd) {
  std::lock_guard<std::mutex> lock(g_userMutex);
  Window* w = FindWindowLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // A child has no owner. GW_CHILD answers the front child in z-order.
  if (cmd == GW_OWNER) return w->IsChild() ? nullptr : w->owner;
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  // Next and previous follow the sibling list, so next means the window behind.
  std::vector<HWND>* sib = SiblingsLocked(w);
  if (!sib || sib->empty()) return nullptr;
  auto it = std::find(sib->begin(), sib->end(), hwnd);
  switch (cmd) {
    case GW_HWNDFIRST: return sib->front();
    case GW_HWNDLAST: return sib->back();
    case GW_HWNDNEXT: return it == sib->end() || it + 1 == sib->end() ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == sib->end() || it == sib->begin() ? nullptr : *(it - 1);
  }
  return nullptr;
}

// A child answers its parent, a parked top-level window the window it is parked under, and a popup
// its owner. Any other window answers null.
HWND GetParent(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_userMutex);
  Window* w = FindWindowLocked(hwnd);
  if (!w) return nullptr;
  if (w->IsChild()) return w->parent;
  if (w->parkedUnder) return w->parkedUnder;
  return (w->style & WS_POPUP) ? w->owner : nullptr;
}

// A top-level window given a parent leaves the display while that parent is hidden (the way a window hides in
// the tray); given no parent again it comes back as its own style says. The old parent is returned.
static HWND ParkTopLevel(HWND hwnd, HWND parent) {
  HWND old;
  bool shown;
  {
    std::lock_guard<std::mutex> lock(g_userMutex);
    Window* w = FindWindowLocked(hwnd);
    // An unknown parent, or the window itself as parent, answers null, the same answer as "no
    // previous parent".
    if (!w || (parent && (!FindWindowLocked(parent) || parent == hwnd))) return nullptr;
    old = w->parkedUnder;
    w->parkedUnder = parent;
    // Decided by the window's own style together with the new parent's visibility.
    shown = IsVisibleLocked(w);
  }
  // The backend is told the display state whether or not it changed.
  CurrentBackend().ShowTopLevel(hwnd, shown, false);
  if (shown) InvalidateRect(hwnd, nullptr, TRUE);
  return old;
}

HWND SetParent(HWND hwnd, HWND parent) {
  {
    std::lock_guard<std::mutex> lock(g_userMutex);
    Window* w = FindWindowLocked(hwnd);
    if (!w) return nullptr;
    if (w->IsChild()) {
      // The new parent must exist and lie outside this window's subtree, itself included, so no
      // cycle can form. A null parent fails, so a child never becomes top-level here.
      Window* p = FindWindowLocked(parent);
      if (!p || IsDescendantLocked(hwnd, parent)) return nullptr;
      HWND old = w->parent;
      // Unlinked before the parent changes, because SiblingsLocked finds the list through
      // w->parent.
      UnlinkLocked(w);
      w->parent = parent;
      // The rect is kept as it was, now relative to the new parent, and the child goes to the
      // front.
      LinkLocked(w, HWND_TOP);
      return old;
    }
    // Parking again under the same window answers it without telling the backend.
    if (w->parkedUnder == parent) return parent;
  }
  return ParkTopLevel(hwnd, parent);
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  std::lock_guard<std::mutex> lock(g_userMutex);
  Window* w = FindWindowLocked(hwnd);
  if (!w) return nullptr;
  switch (flags) {
    // A top-level window answers the desktop handle, which is null until GetDesktopWindow has run.
    case GA_PARENT: return w->IsChild() ? w->parent : g_desktop;
    case GA_ROOT: return TopLevelOfLocked(hwnd);
    // Follows the owner links from the root and stops at the last one that resolves.
    case GA_ROOTOWNER: {
      Window* t = FindWindowLocked(TopLevelOfLocked(hwnd));
      while (t && t->owner) {
        Window* o = FindWindowLocked(t->owner);
        if (!o) break;
        t = o;
      }
      return t ? t->hwnd : nullptr;
    }
  }
  return nullptr;
}

HWND GetDesktopWindow() {
  static std::once_flag once;
  // Made once, on the first call. The record enters the window table but not g_topLevels, so hit
  // tests, FindWindowA and z-order queries never see it.
  std::call_once(once, [] {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "#32769";
    // Registered before the user lock is taken, because RegisterBuiltinClass takes that lock
    // itself.
    RegisterBuiltinClass(wc);
    auto w = std::make_shared<Window>();
    // The rect is the screen at the first call, and the queue and thread are those of the first
    // caller.
    const RECT screen = ScreenRectNow();
    std::lock_guard<std::mutex> lock(g_userMutex);
    w->cls = FindBuiltinLocked("#32769");
    w->queue = ThisQueuePtr();
    w->threadId = CurrentThreadId();
    w->proc = DefWindowProcA;
    w->style = WS_VISIBLE | WS_POPUP;
    w->rect = screen;
    g_desktop = MakeHandle<HWND>(g_windows.Add(w));
    w->hwnd = g_desktop;
    // Counted like any window and never freed.
    ++w->cls->windows;
  });
  return g_desktop;
}

HWND GetTopWindow(HWND hwnd) {
  // A null handle answers the frontmost top-level window; otherwise the window's front child.
  if (!hwnd) {
    std::lock_guard<std::mutex> lock(g_userMutex);
    return g_topLevels.empty() ? nullptr : g_topLevels.front();
  }
  return GetWindow(hwnd, GW_CHILD);
}

HWND WindowFromPoint(POINT screenPt) {
  std::lock_guard<std::mutex> lock(g_userMutex);
  // Nothing is skipped, so the whole visible front-to-back search applies.
  return HitTestLocked(screenPt, {});
}

HWND ChildWindowFromPoint(HWND parent, POINT pt) {
  std::lock_guard<std::mutex> lock(g_userMutex);
  Window* w = FindWindowLocked(parent);
  if (!w) return nullptr;
  // The point is in the parent's client coordinates; a point outside them answers null.
  if (pt.x < 0 || pt.y < 0 || pt.x >= w->rect.right - w->rect.left || pt.y >= w->rect.bottom - w->rect.top)
    return nullptr;
  // One level only and in list order. Unlike HitTestLocked, hidden and disabled children count and
  // shapes are ignored. With no child under the point, the parent itself is answered.
  for (HWND ch : w->children) {
    Window* c = FindWindowLocked(ch);
    if (c && pt.x >= c->rect.left && pt.x < c->rect.right && pt.y >= c->rect.top && pt.y < c->rect.bottom) return ch;
  }
  return parent;
}

HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
  std::lock_guard<std::mutex> lock(g_userMutex);
  // Front to back over top-level windows only. A null criterion matches anything, the class name
  // is compared case-insensitively and the title exactly.
  for (HWND t : g_topLevels) {
    Window* w = FindWindowLocked(t);
    if (!w) continue;
    if (className && !ClassMatches(*w->cls, className)) continue;
    if (windowName && w->text != windowName) continue;
    return t;
  }
  return nullptr;
}

HMENU GetMenu(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_userMutex);
  Window* w = FindWindowLocked(hwnd);
  // For children the menu field holds the control ID, so they report no menu.
  return w && !w->IsChild() ? w->menu : nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_userMutex);
  Window* w = FindWindowLocked(hwnd);
  // The ID comes back truncated to int; top-level windows answer 0.
  return w && w->IsChild() ? static_cast<int>(reinterpret_cast<intptr_t>(w->menu)) : 0;
}

HWND GetDlgItem(HWND parent, int id) {
  std::lock_guard<std::mutex> lock(g_userMutex);
  Window* w = FindWindowLocked(parent);
  if (!w) return nullptr;
  // Searches direct children only; the first match in z-order wins.
  for (HWND ch : w->children) {
    Window* c = FindWindowLocked(ch);
    if (c && static_cast<int>(reinterpret_cast<intptr_t>(c->menu)) == id) return ch;
  }
  return nullptr;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  std::lock_guard<std::mutex> lock(g_userMutex);
  Window* w = FindWindowLocked(hwnd);
  if (!w) return 0;
  // The process ID comes from getpid; the thread is the one that created the window.
  if (processId) *processId = static_cast<DWORD>(getpid());
  return w->threadId;
}

// ---- Geometry ----

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  if (!rect) return FALSE;
  std::lock_guard<std::mutex> lock(g_userMutex);
  Window* w = FindWindowLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // With no frame, the window rectangle on screen is the client area placed at its screen origin.
  const POINT o = ClientOriginOnScreenLocked(w);
  *rect = RECT{o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  if (!rect) return FALSE;
  std::lock_guard<std::mutex> lock(g_userMutex);
  Window* w = FindWindowLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = ClientRectOf(w);
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT pt) {
  if (!pt) return FALSE;
  std::lock_guard<std::mutex> lock(g_userMutex);
  Window* w = FindWindowLocked(hwnd);
  if (!w) return FALSE;
  // An unknown window leaves the point unchanged and sets no error.
  const POINT o = ClientOriginOnScreenLocked(w);
  pt->x += o.x;
  pt->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT pt) {
  if (!pt) return FALSE;
  std::lock_guard<std::mutex> lock(g_userMutex);
  Window* w = FindWindowLocked(hwnd);
  if (!w) return FALSE;
  const POINT o = ClientOriginOnScreenLocked(w);
  pt->x -= o.x;
  pt->y -= o.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT count) {
  std::lock_guard<std::mutex> lock(g_userMutex);
  // A null window stands for the screen, with origin 0,0.
  POINT a{0, 0}, b{0, 0};
  if (from) {
    Window* w = FindWindowLocked(from);
    if (!w) return 0;
    a = ClientOriginOnScreenLocked(w);
  }
  if (to) {
    Window* w = FindWindowLocked(to);
    if (!w) return 0;
    b = ClientOriginOnScreenLocked(w);
  }
  // Example: from a child whose origin is (110,70) to its top-level at (100,50): dx 10 and dy 20,
  // added to each point.
  const int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; pts && i < count; ++i) {
    pts[i].x += dx;
    pts[i].y += dy;
  }
  // The offset is packed as two 16-bit values and is returned even when count is 0.
  return MAKELONG(static_cast<WORD>(static_cast<SHORT>(dx)), static_cast<WORD>(static_cast<SHORT>(dy)));
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (!rect) return FALSE;
  // No frame or caption is drawn by the layer; only a menu bar would take room.
  if (menu && !(style & WS_CHILD)) rect->top -= GetSystemMetrics(SM_CYMENU);
  return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

// ---- Show, move, enable ----

namespace {

// A minimised window takes its shown owned popups aside with it and brings them back when it is restored, as the
// system does: a popup we place ourselves would otherwise stay alone on the screen above the other programs.
void ShowOwnedPopupsWithOwner(HWND owner, bool show) {
  std::vector<HWND> owned;
  {
    std::lock_guard<std::mutex> lock(g_userMutex);
    for (HWND t : g_topLevels) {
      Window* o = FindWindowLocked(t);
      // Only popups owned directly by this window follow it.
      if (!o || o->owner != owner || !(o->style & WS_POPUP)) continue;
      // Showing brings back only popups that were hidden along with the owner. Hiding takes the
      // ones now visible.
      if (show ? o->hiddenWithOwner : (o->style & WS_VISIBLE) != 0) owned.push_back(t);
    }
  }
  for (HWND h : owned) {
    ShowWindow(h, show ? SW_SHOWNA : SW_HIDE);  // an explicit show or hide clears the mark: set after it
    std::lock_guard<std::mutex> lock(g_userMutex);
    // The mark is set after ShowWindow because ShowWindow clears it.
    if (Window* o = FindWindowLocked(h)) o->hiddenWithOwner = !show;
  }
}

}  // namespace

BOOL ShowWindow(HWND hwnd, int cmd) {
  bool wasVisible, visible, activate, topLevel, shown, sizeChanged = false, wasMinimised, minimised;
  DWORD sizeType = SIZE_RESTORED;
  RECT newRect{};
  const RECT work = WorkAreaRect();
  // The four commands that minimise.
  bool minimise = cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE ||
                  cmd == SW_FORCEMINIMIZE;
  // A display that cannot put a window aside keeps it shown and working rather than minimised in name only.
  if (minimise && !(GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD) && !CurrentBackend().CanIconify()) {
    cmd = SW_SHOWNA;
    minimise = false;
  }
  {
    std::lock_guard<std::mutex> lock(g_userMutex);
    Window* w = FindWindowLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    wasVisible = (w->style & WS_VISIBLE) != 0;
    wasMinimised = (w->style & WS_MINIMIZE) != 0;
    // Any explicit show or hide ends the hidden-with-owner state.
    w->hiddenWithOwner = false;
    topLevel = !w->IsChild();
    visible = cmd != SW_HIDE;
    // Only top-level windows, and only the commands that show and activate. SW_SHOWNA and the
    // minimising commands never activate.
    activate = topLevel && (cmd == SW_SHOWNORMAL || cmd == SW_SHOW || cmd == SW_SHOWMAXIMIZED || cmd == SW_RESTORE ||
                            cmd == SW_SHOWDEFAULT);
    const RECT before = w->rect;
    switch (cmd) {
      case SW_MINIMIZE:
      case SW_SHOWMINIMIZED:
      case SW_SHOWMINNOACTIVE:
      case SW_FORCEMINIMIZE:
        // The normal rect is saved only from the normal state, so minimise, then maximise, then
        // restore returns to the first rect.
        if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normalRect = w->rect;
        w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
        sizeType = SIZE_MINIMIZED;
        sizeChanged = true;
        break;
      case SW_SHOWMAXIMIZED:
        if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normalRect = w->rect;
        w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
        // A maximised child fills its parent's client area and a top-level window the work area.
        w->rect = w->IsChild() ? ClientRectOf(FindWindowLocked(w->parent)) : work;
        sizeType = SIZE_MAXIMIZED;
        sizeChanged = true;
        break;
      case SW_RESTORE:
      case SW_SHOWNORMAL:
        // A window in the normal state keeps its rect, so SW_SHOWNORMAL is then a plain show.
        if (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) {
          w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
          w->rect = w->normalRect;
          sizeChanged = true;
        }
        break;
      default: break;
    }
    // Every command other than SW_HIDE leaves the window visible.
    if (visible) w->style |= WS_VISIBLE;
    else w->style &= ~WS_VISIBLE;
    minimised = (w->style & WS_MINIMIZE) != 0;
    (void)before;
    // Minimising keeps the rect, so the surface keeps its size then.
    ResizeSurfaceLocked(w);
    newRect = w->rect;
    // A window parked under a hidden parent stays off the display whatever its own style.
    shown = IsVisibleLocked(w);
  }
  // WM_SHOWWINDOW is sent only on a real change of visibility.
  if (visible != wasVisible) CallWindowProcedure(hwnd, WM_SHOWWINDOW, visible ? TRUE : FALSE, 0);
  // A minimised top-level window is shown first in the backend if needed, then iconified when it
  // is on display.
  if (topLevel && minimise) {
    if (visible != wasVisible) CurrentBackend().ShowTopLevel(hwnd, shown, false);
    if (shown) CurrentBackend().IconifyTopLevel(hwnd);
  } else if (topLevel) {
    // Otherwise the backend gets the new rect before being shown, and activation only when the
    // window is on display.
    if (sizeChanged) CurrentBackend().MoveTopLevel(hwnd, newRect);
    if (visible != wasVisible || sizeChanged) CurrentBackend().ShowTopLevel(hwnd, shown, activate && shown);
  }
  // A minimised window reports a 0x0 client area with SIZE_MINIMIZED.
  if (sizeChanged) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    CallWindowProcedure(hwnd, WM_SIZE, sizeType, MAKELPARAM(rc.right, rc.bottom));
  }
  // Repainted when it becomes visible or changes size.
  if (visible && (!wasVisible || sizeChanged)) InvalidateRect(hwnd, nullptr, TRUE);
  if (!visible && wasVisible) {
    // What lay under a hidden child shows again.
    HWND parent = nullptr;
    RECT r{};
    {
      std::lock_guard<std::mutex> lock(g_userMutex);
      Window* w = FindWindowLocked(hwnd);
      if (w && w->IsChild()) {
        parent = w->parent;
        r = w->rect;
      }
    }
    if (parent) InvalidateRect(parent, &r, TRUE);
    HWND focus = GetFocus();
    if (focus) {
      bool inside;
      {
        std::lock_guard<std::mutex> lock(g_userMutex);
        inside = IsDescendantLocked(hwnd, focus);
      }
      // Focus inside the hidden window moves to its parent, or to nothing for a top-level window.
      if (inside) SetFocus(parent);
    }
  }
  if (topLevel && visible) MarkUIThread(true);
  if (activate && visible) ActivateWindow(hwnd, WA_ACTIVE, false);
  // Owned popups follow when the minimised state changes, either way.
  if (topLevel && minimised != wasMinimised) ShowOwnedPopupsWithOwner(hwnd, !minimised);
  // The answer is the previous visibility, not success.
  return wasVisible ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  bool wasDisabled;
  {
    std::lock_guard<std::mutex> lock(g_userMutex);
    Window* w = FindWindowLocked(hwnd);
    if (!w) return FALSE;
    wasDisabled = (w->style & WS_DISABLED) != 0;
    if (enable) w->style &= ~WS_DISABLED;
    else w->style |= WS_DISABLED;
  }
  // No change sends no message. The answer is the previous disabled state.
  if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
  if (!enable) {
    // Capture is released only when it is this very window, while focus is cleared anywhere in the
    // subtree.
    if (GetCapture() == hwnd) ReleaseCapture();
    HWND focus = GetFocus();
    bool inside = false;
    if (focus) {
      std::lock_guard<std::mutex> lock(g_userMutex);
      inside = IsDescendantLocked(hwnd, focus);
    }
    if (inside) SetFocus(nullptr);
  }
  CallWindowProcedure(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled ? TRUE : FALSE;
}

namespace plat {

// Applies a new position; `fromHost` when the window manager moved the window (the backend already knows).
BOOL SetWindowPosImpl(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags, bool fromHost) {
  WINDOWPOS wp{};
  bool topLevel;
  {
    std::lock_guard<std::mutex> lock(g_userMutex);
    Window* w = FindWindowLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    topLevel = !w->IsChild();
    wp.hwnd = hwnd;
    wp.hwndInsertAfter = insertAfter;
    // SWP_NOMOVE and SWP_NOSIZE take the current values; negative sizes become 0.
    wp.x = (flags & SWP_NOMOVE) ? w->rect.left : x;
    wp.y = (flags & SWP_NOMOVE) ? w->rect.top : y;
    wp.cx = (flags & SWP_NOSIZE) ? w->rect.right - w->rect.left : std::max(cx, 0);
    wp.cy = (flags & SWP_NOSIZE) ? w->rect.bottom - w->rect.top : std::max(cy, 0);
    wp.flags = flags;
  }
  // Sent without the lock, so the procedure may rewrite wp before it is applied.
  if (!(flags & SWP_NOSENDCHANGING)) CallWindowProcedure(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
  // The screen limit is applied after WM_WINDOWPOSCHANGING, so the procedure cannot push a
  // top-level window past it.
  if (topLevel) {
    const SIZE maxTrack = MaxTrackSize();
    wp.cx = std::min<int>(wp.cx, maxTrack.cx);
    wp.cy = std::min<int>(wp.cy, maxTrack.cy);
  }
  RECT oldRect{}, newRect{};
  HWND parent = nullptr;
  bool moved, sized;
  bool showNow = false, hideNow = false;
  {
    std::lock_guard<std::mutex> lock(g_userMutex);
    Window* w = FindWindowLocked(hwnd);
    // The procedure may have destroyed the window during WM_WINDOWPOSCHANGING.
    if (!w) return FALSE;
    oldRect = w->rect;
    newRect = RECT{wp.x, wp.y, wp.x + std::max(wp.cx, 0), wp.y + std::max(wp.cy, 0)};
    // A size whose pixels cannot be had is refused; the window stays as it was.
    if (w->surface) {
      std::lock_guard<std::mutex> pixels(w->surface->mutex);
      const int width = newRect.right - newRect.left, height = newRect.bottom - newRect.top;
      if ((w->surface->width != width || w->surface->height != height) && !w->surface->Resize(width, height)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
      }
    }
    w->rect = newRect;
    // The normal rect follows only while the window is neither minimised nor maximised.
    if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normalRect = w->rect;
    moved = oldRect.left != newRect.left || oldRect.top != newRect.top;
    sized = oldRect.right - oldRect.left != newRect.right - newRect.left ||
            oldRect.bottom - oldRect.top != newRect.bottom - newRect.top;
    // The flags may have been changed by the procedure, but the position in the z-order comes from
    // the argument. The topmost mark is set before linking so LinkLocked places the window at the
    // very front. With HWND_NOTOPMOST it goes just behind the remaining topmost windows.
    if (!(wp.flags & SWP_NOZORDER)) {
      if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
      if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
      LinkLocked(w, insertAfter);
    }
    // The show and hide flags send no WM_SHOWWINDOW. With both flags set, the window is shown and
    // then hidden.
    if ((wp.flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE)) {
      w->style |= WS_VISIBLE;
      showNow = IsVisibleLocked(w);  // a parked window stays off the display
    }
    if ((wp.flags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE)) {
      w->style &= ~WS_VISIBLE;
      hideNow = true;
    }
    ResizeSurfaceLocked(w);
    if (w->IsChild()) parent = w->parent;
  }
  // A move that came from the window manager is not sent back to it.
  if (topLevel && !fromHost && (moved || sized)) CurrentBackend().MoveTopLevel(hwnd, newRect);
  if (topLevel && (showNow || hideNow)) CurrentBackend().ShowTopLevel(hwnd, showNow, !(wp.flags & SWP_NOACTIVATE));
  // The window repaints itself when sized or shown. The parent erases the old area when the child
  // moved, resized or hid, and repaints the new area without erasing when the child moved or
  // appeared.
  if (!(wp.flags & SWP_NOREDRAW)) {
    if (sized || showNow) InvalidateRect(hwnd, nullptr, TRUE);
    if (parent && (moved || sized || hideNow)) InvalidateRect(parent, &oldRect, TRUE);
    if (parent && (moved || showNow)) InvalidateRect(parent, &newRect, FALSE);
  }
  // Also sent for a z-order request with no change in geometry. The message carries the final
  // rect, with SWP_NOMOVE or SWP_NOSIZE added for what did not change.
  if (moved || sized || showNow || hideNow || !(wp.flags & SWP_NOZORDER)) {
    WINDOWPOS done = wp;
    done.x = newRect.left;
    done.y = newRect.top;
    done.cx = newRect.right - newRect.left;
    done.cy = newRect.bottom - newRect.top;
    if (!moved) done.flags |= SWP_NOMOVE;
    if (!sized) done.flags |= SWP_NOSIZE;
    CallWindowProcedure(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&done));
  }
  // A visible top-level window is activated unless SWP_NOACTIVATE is set or the move came from the
  // window manager.
  if (topLevel && !fromHost && !(wp.flags & SWP_NOACTIVATE) && IsWindowVisible(hwnd))
    ActivateWindow(hwnd, WA_ACTIVE, false);
  return TRUE;
}

}  // namespace plat

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  return SetWindowPosImpl(hwnd, insertAfter, x, y, cx, cy, flags, false);
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  // Never changes the z-order or activates; repaint FALSE also skips every invalidation.
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// SWP_NOACTIVATE is not passed, so a visible top-level window is also activated.
BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

// ---- Text, shape, layering ----

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  if (!IsWindow(hwnd)) return FALSE;
  // Goes through WM_SETTEXT so the procedure sees and stores the text. Null becomes an empty
  // string, and the result follows the message's answer.
  return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowTextA(HWND hwnd, LPSTR out, int max) {
  if (!out || max <= 0) return 0;
  // The buffer starts empty, so every early return leaves an empty string.
  out[0] = 0;
  DWORD owner = 0;
  {
    std::lock_guard<std::mutex> lock(g_userMutex);
    Window* w = FindWindowLocked(hwnd);
    if (!w) return 0;
    owner = w->threadId;
    if (owner != CurrentThreadId()) {
      // Another thread's window: its stored text, without waiting for that thread.
      const size_t n = std::min<size_t>(w->text.size(), static_cast<size_t>(max - 1));
      memcpy(out, w->text.data(), n);
      out[n] = 0;
      return static_cast<int>(n);
    }
  }
  // On the owning thread the procedure answers through WM_GETTEXT with the buffer's size.
  return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(max), reinterpret_cast<LPARAM>(out)));
}

int GetWindowTextLengthA(HWND hwnd) {
  if (!IsWindow(hwnd)) return 0;
  // Answered by the procedure through WM_GETTEXTLENGTH; an unknown window gives 0.
  return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
  HRGN old = nullptr;
  bool topLevel;
  {
    std::lock_guard<std::mutex> lock(g_userMutex);
    Window* w = FindWindowLocked(hwnd);
    if (!w) return 0;
    old = w->shape;
    w->shape = region;
    topLevel = !w->IsChild() && w->created;
  }
  // The window now owns the region. A null region removes the shape.
  if (gdi::Region* r = region ? gdi::GetRegion(region) : nullptr) r->ownedByWindow = true;
  // The previous region is released unless the same handle is set again.
  if (old && old != region) ReleaseWindowRegion(old);
  // Only created top-level windows pass the shape to the backend; child shapes serve hit testing
  // here.
  if (topLevel) CurrentBackend().SetShape(hwnd, region);
  if (redraw) InvalidateRect(hwnd, nullptr, TRUE);
  return 1;
}

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags) {
  {
    std::lock_guard<std::mutex> lock(g_userMutex);
    Window* w = FindWindowLocked(hwnd);
    if (!w) return FALSE;
    // Only the alpha part is acted on; a colour key alone is accepted and changes nothing.
    if (!(flags & LWA_ALPHA)) return TRUE;
    w->alpha = alpha;
  }
  CurrentBackend().SetOpacity(hwnd, alpha);
  return TRUE;
}
