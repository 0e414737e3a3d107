// The headless backend: windows live only in memory. The default for unit tests, and what the program uses
// when no display is reachable. It records what it is told so tests can look.
#include <algorithm>
#include <map>
#include <utility>

#include "plat/shell.h"

#include "gdi_internal.h"
#include "plat/testing.h"
#include "user_internal.h"

namespace plat {
namespace {

// Keeps what the core tells it in memory, in one map keyed by HWND under one mutex, because
// ScreenRect, WorkArea and ReadScreen may be called from any thread. The screen, the work area,
// the desktop pixels and the tray's presence are set only through the testing functions below.
class HeadlessBackend : public Backend {
 public:
  const char* Name() const override { return "headless"; }
  void CreateTopLevel(const TopLevelInfo& info) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Assigning a fresh State resets the record, so a reused HWND starts again with zero presents,
    // zero activations and no icons.
    windows_[info.hwnd] = State{};
  }
  void DestroyTopLevel(HWND hwnd) override {
    std::lock_guard<std::mutex> lock(mutex_);
    windows_.erase(hwnd);
  }
  void ShowTopLevel(HWND, bool, bool) override {}
  void MoveTopLevel(HWND, const RECT&) override {}
  void Activate(HWND hwnd) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // operator[] makes a record for an HWND that was never created, so its first activation counts
    // as 1.
    ++windows_[hwnd].activations;
  }
  void Present(HWND hwnd, const RECT&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++windows_[hwnd].presents;
  }
  void SetIcons(HWND hwnd, const std::vector<IconImage>& icons) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = windows_.find(hwnd);
    // Unlike Activate and Present, icons are kept only for windows already created.
    if (it != windows_.end()) it->second.icons = icons;
  }
  RECT ScreenRect() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return screen_;
  }
  RECT WorkArea() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return work_;
  }
  bool ReadScreen(const RECT& area, std::vector<uint32_t>& pixels) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const int w = area.right - area.left, h = area.bottom - area.top;
    if (w <= 0 || h <= 0) return false;
    // The whole area starts as zeros, so pixels off the desktop read as 0 and an empty desktop
    // still gives true.
    pixels.assign(static_cast<size_t>(w) * h, 0);
    // The part of the area on the desktop, row by row; the rest stays 0.
    const int l = std::max<int>(area.left, 0), r = std::min<int>(area.right, desktopW_);
    const int t = std::max<int>(area.top, 0), b = std::min<int>(area.bottom, desktopH_);
    // Example: area {-10,0,10,5} on an 8x5 desktop gives w=20, l=0, r=8; each row copies 8 pixels
    // to columns 10..17, and columns 0..9 and 18..19 stay 0.
    for (int sy = t; sy < b && l < r; ++sy)
      std::copy_n(desktop_.begin() + static_cast<ptrdiff_t>(sy) * desktopW_ + l, r - l,
                  pixels.begin() + static_cast<ptrdiff_t>(sy - area.top) * w + (l - area.left));
    return true;
  }

  void SetScreen(int w, int h) {
    std::lock_guard<std::mutex> lock(mutex_);
    screen_ = RECT{0, 0, w, h};
    // Example: SetScreen(800, 600) gives the work area {0,0,800,560}; a screen 40 pixels high or
    // less keeps its full height.
    work_ = RECT{0, 0, w, h > kPanel ? h - kPanel : h};
  }
  void SetWork(const RECT& r) {
    std::lock_guard<std::mutex> lock(mutex_);
    work_ = r;
  }
  void SetDesktop(int w, int h, const std::vector<uint32_t>& px) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A pixel count other than w*h leaves the previous desktop as it was.
    if (w < 0 || h < 0 || px.size() != static_cast<size_t>(w) * h) return;
    desktopW_ = w;
    desktopH_ = h;
    desktop_ = px;
  }
  int Presents(HWND hwnd) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = windows_.find(hwnd);
    return it == windows_.end() ? 0 : it->second.presents;
  }
  int Activations(HWND hwnd) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = windows_.find(hwnd);
    return it == windows_.end() ? 0 : it->second.activations;
  }
  bool TrayAdd(uintptr_t key, const IconImage&, const std::string&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return trayPresent_;
  }
  // Whether the tray was there before.
  bool SetTray(bool present) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns the old state so that SetTrayPresent can tell a tray appearing from a tray going
    // away.
    return std::exchange(trayPresent_, present);
  }
  std::vector<IconImage> Icons(HWND hwnd) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = windows_.find(hwnd);
    return it == windows_.end() ? std::vector<IconImage>{} : it->second.icons;
  }

 private:
  static constexpr int kPanel = 40;  // a task bar along the bottom edge
  struct State {
    int presents = 0;
    int activations = 0;  // raised and given the display's focus
    std::vector<IconImage> icons;
  };
  mutable std::mutex mutex_;  // guards everything below
  RECT screen_{0, 0, 1920, 1080};
  RECT work_{0, 0, 1920, 1080 - kPanel};
  int desktopW_ = 0, desktopH_ = 0;
  std::vector<uint32_t> desktop_;
  std::map<HWND, State> windows_;
  bool trayPresent_ = true;
};

std::mutex g_backendMutex;  // guards g_backend
// Never destroyed: a thread left running past its owner's wait (a screen capture) may still read the screen while
// the process ends.
std::unique_ptr<Backend>& g_backend = *new std::unique_ptr<Backend>;

// Null whenever another backend, such as the X11 one, is current.
HeadlessBackend* Headless() { return dynamic_cast<HeadlessBackend*>(&CurrentBackend()); }

}  // namespace

std::unique_ptr<Backend> MakeHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }

Backend& CurrentBackend() {
  std::lock_guard<std::mutex> lock(g_backendMutex);
  // The headless backend is made on first use, under the lock, so two threads asking at once share
  // one instance.
  if (!g_backend) g_backend = MakeHeadlessBackend();
  return *g_backend;
}

std::unique_ptr<Backend> InstallBackend(std::unique_ptr<Backend> backend) {
  std::lock_guard<std::mutex> lock(g_backendMutex);
  // The caller receives ownership of the previous backend, which may be null if none was made yet.
  std::swap(g_backend, backend);
  return backend;
}

void ClearWorkAreaOverride();

namespace testing {

void UseHeadless() {
  // Installs a backend only when the current one is not headless, so counters and settings already
  // recorded survive repeated calls.
  if (!Headless()) InstallBackend(MakeHeadlessBackend());
}

void SetScreenSize(int width, int height) {
  UseHeadless();
  Headless()->SetScreen(width, height);
  // The qualified name reaches the namespace-level function, not this testing one.
  plat::SetScreenSize(width, height);  // what the screen DC reports
}

void SetWorkArea(const RECT& area) {
  UseHeadless();
  ClearWorkAreaOverride();
  Headless()->SetWork(area);
}

void SetDesktopPixels(int width, int height, const std::vector<uint32_t>& pixels) {
  UseHeadless();
  Headless()->SetDesktop(width, height, pixels);
}

// The query functions never install a backend: they return 0 or nothing under any other backend.
int PresentCount(HWND hwnd) {
  HeadlessBackend* h = Headless();
  return h ? h->Presents(hwnd) : 0;
}

int ActivationCount(HWND hwnd) {
  HeadlessBackend* h = Headless();
  return h ? h->Activations(hwnd) : 0;
}

std::vector<std::pair<int, int>> PresentedIconSizes(HWND hwnd, std::vector<std::vector<uint32_t>>* pixels) {
  HeadlessBackend* h = Headless();
  std::vector<std::pair<int, int>> sizes;
  // The icon sizes and, when asked for, their pixels come out in the same order, index by index.
  if (pixels) pixels->clear();
  for (const IconImage& icon : h ? h->Icons(hwnd) : std::vector<IconImage>{}) {
    sizes.emplace_back(icon.width, icon.height);
    if (pixels) pixels->push_back(icon.argb);
  }
  return sizes;
}

void SetTrayPresent(bool present) {
  UseHeadless();
  const bool was = Headless()->SetTray(present);
  // Events fire only on a change, so setting the same state twice sends nothing.
  if (was && !present) TrayEvents::IconsLost();
  if (!was && present) TrayEvents::TrayAppeared();
}

}  // namespace testing
}  // namespace plat
