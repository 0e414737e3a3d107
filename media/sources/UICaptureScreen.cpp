/*
 * Runs the screen source. vcCaptureVideo sets the area and starts a thread that, while running is
 * set, copies that area into the shared Capture's pixel buffer through GDI, then waits one frame
 * period or until woken. The source and the thread each hold a shared_ptr to Capture, so whichever
 * lets go last frees it. Grabs copy the header and pixels together under the gate's read side into
 * the source's own BMP image. The destructor clears running, wakes the thread and waits up to two
 * seconds for the ended event.
 */
#include "media/sources/UICaptureScreen.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "foundation/CopyMemory.h"
#include "foundation/Thread.h"
#include "foundation/TraceFunc.h"
#include "plat/bmp.h"
#include "plat/debughelp.h"
#include "plat/gdi.h"
#include "plat/kernel.h"
#include "plat/user.h"

namespace SkyvaneLib {
namespace {

// Side of the mouse-following square in pixels, stored as its width and height.
const int kMouseArea = 300;
const int kDefaultFrameRate = 15;
const DWORD kStopWaitMs = 2000;

// The DCs and bitmap of one capture, released on every path.
struct ScreenCopyScope {
  // Declared before memory so it is created first and the destructor, releasing in reverse,
  // deletes it last.
  HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous = nullptr;
  // The previous object goes back into the memory DC first, because a bitmap still selected into a
  // DC cannot be deleted.
  ~ScreenCopyScope() {
    if (previous) SelectObject(memory, previous);
    if (bitmap) DeleteObject(bitmap);
    if (memory) DeleteDC(memory);
    if (screen) DeleteDC(screen);
  }
};

}  // namespace

struct UICaptureScreen::Capture {
  explicit Capture(EEnumTypeScreen m) : mode(m) {}
  ~Capture() {
    gate.fini();
    if (wake) CloseHandle(wake);
  }
  bool CopyScreenToBitmap();
  RECT NextArea();
  // Rounds up: 15 per second gives ceil(66.7) = 67 ms and 30 gives 34 ms; a rate of 0 or less
  // falls back to 15 per second.
  DWORD WaitMs() const {
    const int rate = frameRate.load();
    return static_cast<DWORD>(std::ceil(1000.0 / (rate > 0 ? rate : kDefaultFrameRate)));
  }

  const EEnumTypeScreen mode;
  std::atomic<bool> finished{false};
  std::atomic<bool> running{false};
  std::atomic<int> frameRate{kDefaultFrameRate};
  std::atomic<int> width{0}, height{0};
  // Manual reset: once the destructor sets it, it stays set, so any later wait returns at once.
  HANDLE wake = CreateEventA(nullptr, TRUE, FALSE, nullptr);  // ends the wait between captures
  HANDLE ended = nullptr;  // the source's, set once the thread has let go of this state
  std::mutex areaLock;  // guards captureRect and customRect, set by the UI thread while the thread captures
  RECT captureRect{};
  RECT customRect{};
  UICopyMemory gate;  // guards pixels and info between the capture thread and the grabs
  std::vector<unsigned char> pixels;
  BITMAPINFOHEADER info{};
};

// In mouse mode the square is centred on the cursor: cursor (100, 50) with 300 x 300 gives {-50,
// -100, 250, 200}, which CopyScreenToBitmap then moves onto the screen. Full mode returns the
// rectangle vcCaptureVideo fixed.
RECT UICaptureScreen::Capture::NextArea() {
  std::lock_guard<std::mutex> lock(areaLock);
  if (mode == TYPE_SCREEN_MOUSE) {
    POINT pt{};
    GetCursorPos(&pt);
    const int w = width, h = height;
    captureRect = RECT{pt.x - w / 2, pt.y - h / 2, pt.x + w / 2, pt.y + h / 2};
  } else if (mode == TYPE_SCREEN_CUSTOM) {
    captureRect = customRect;
  }
  return captureRect;
}

bool UICaptureScreen::Capture::CopyScreenToBitmap() {
  // A crashing process's picture stops: its screen is captured no more.
  if (plat::IsCrashing()) return false;
  const RECT area = NextArea();
  // An empty or inverted area, such as a custom rectangle whose right edge is left of its left
  // edge, captures nothing.
  if (area.right <= area.left || area.bottom <= area.top) return false;
  ScreenCopyScope scope;
  if (!scope.screen || !scope.memory) return false;
  LONG l = area.left, t = area.top, r = area.right, b = area.bottom;
  const int sw = GetDeviceCaps(scope.screen, HORZRES), sh = GetDeviceCaps(scope.screen, VERTRES);
  // The mouse square slides along the screen's edges instead of shrinking.
  const bool slide = mode == TYPE_SCREEN_MOUSE;
  // With l = -50 and a 300 square: l = 0, r = 300, so the size holds; at a right edge of 1920, r =
  // 2000 becomes r = 1920, l = 1620.
  if (l < 0) { l = 0; if (slide) r = width; }
  if (t < 0) { t = 0; if (slide) b = height; }
  if (r > sw) { r = sw; if (slide) l = sw - width; }
  if (b > sh) { b = sh; if (slide) t = sh - height; }
  if (r <= l || b <= t) return false;
  // These become what GetWidth and GetHeight report and, in mouse mode, the square's size for the
  // next NextArea.
  width = r - l;
  height = b - t;
  scope.bitmap = CreateCompatibleBitmap(scope.screen, r - l, b - t);
  if (!scope.bitmap) return false;
  scope.previous = SelectObject(scope.memory, scope.bitmap);
  BitBlt(scope.memory, 0, 0, r - l, b - t, scope.screen, l, t, SRCCOPY);
  BITMAP bm{};
  // The bitmap's actual width, height and bits per pixel, not the requested ones, build the DIB
  // header.
  if (!GetObjectA(scope.bitmap, sizeof(bm), &bm)) return false;

  BITMAPINFO bi{};
  bi.bmiHeader = plat::MakeBmpInfoHeader(bm.bmWidth, bm.bmHeight, bm.bmBitsPixel);
  // A refused write skips this frame; the last pixels stay for the grabs.
  if (!gate.beginWrite()) return false;
  bool copied = false;
  try {
    // Reallocated only on a size change, so same-sized frames reuse the buffer.
    if (pixels.size() != bi.bmiHeader.biSizeImage) pixels.assign(bi.bmiHeader.biSizeImage, 0);
    info = bi.bmiHeader;
    // GetDIBits returns the number of scan lines copied; 0 means nothing was written.
    copied = GetDIBits(scope.memory, scope.bitmap, 0, static_cast<UINT>(bm.bmHeight), pixels.data(), &bi,
                       DIB_RGB_COLORS) > 0;
  } catch (const std::bad_alloc&) {
    // An empty buffer makes grabs keep handing out their last image.
    pixels.clear();
  }
  // Reached on every path after beginWrite succeeded, including the allocation failure.
  gate.endWrite();
  return copied;
}

UICaptureScreen::UICaptureScreen(EEnumTypeScreen mode)
    : m_capture(std::make_shared<Capture>(mode)), m_pThread(nullptr), m_hEnded(nullptr), m_infoHeader{} {
  m_capture->gate.init(2);
}

UICaptureScreen::~UICaptureScreen() {
  UITraceFunc trace("UICaptureScreen::~UICaptureScreen");
  if (m_pThread) {
    m_capture->running = false;
    SetEvent(m_capture->wake);
    // The thread is never killed: past the wait it goes on alone with its own reference to the shared state.
    if (WaitForSingleObject(m_hEnded, kStopWaitMs) == WAIT_OBJECT_0)
      UITraceFunc::__Trace("Exit Thread UICaptureScreen ok");
    else {
      UITraceFunc::__Trace("Error Thread UICaptureScreen cmp == 20");
      plat::NoteThreadLeftRunning();
    }
    delete m_pThread;
  }
  if (m_hEnded) CloseHandle(m_hEnded);
}

long UICaptureScreen::vcCaptureVideo(HWND) {
  Capture& c = *m_capture;
  if (c.mode == TYPE_SCREEN_MOUSE) {
    c.width = c.height = kMouseArea;
  } else {
    HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    const int sw = GetDeviceCaps(screen, HORZRES), sh = GetDeviceCaps(screen, VERTRES);
    DeleteDC(screen);
    std::lock_guard<std::mutex> lock(c.areaLock);
    c.customRect = RECT{0, 0, sw, sh};
    if (c.mode == TYPE_SCREEN_FULL) c.captureRect = c.customRect;
    c.width = sw;
    c.height = sh;
  }
  // A second call refreshes the area and size but starts no second thread, and reports 1.
  if (m_pThread) return 1;
  // The same handle lives in the source, which waits on it and closes it, and in the shared state,
  // which the thread signals.
  m_hEnded = c.ended = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // The thread's own reference travels on the heap; the thread moves from it and deletes the
  // holder, while each failure path below deletes it instead.
  auto* shared = new std::shared_ptr<Capture>(m_capture);
  m_pThread = new UIThread();
  if (!m_hEnded || !m_pThread->InitThread(ThreadCaptureScreen, THREAD_PRIORITY_LOWEST, shared, false)) {
    delete m_pThread;  // a thread still at its gate leaves without running
    m_pThread = nullptr;
    delete shared;
    return 1;
  }
  // Set before Run, otherwise the thread could test running first and leave its loop at once.
  c.running = true;
  if (!m_pThread->Run()) {
    c.running = false;
    delete m_pThread;
    m_pThread = nullptr;
    delete shared;
    return 1;
  }
  return 0;
}

DWORD WINAPI UICaptureScreen::ThreadCaptureScreen(LPVOID parameter) {
  std::shared_ptr<Capture> c = std::move(*static_cast<std::shared_ptr<Capture>*>(parameter));
  delete static_cast<std::shared_ptr<Capture>*>(parameter);
  c->finished = false;
  while (c->running) {
    c->CopyScreenToBitmap();
    // Woken early by wake; the result is not checked because the loop's condition decides whether
    // to go on.
    WaitForSingleObject(c->wake, c->WaitMs());
  }
  c->finished = true;
  // Let go first, so that an owner woken by the event releases the state last; a stale event handle (the
  // owner stopped waiting) is refused harmlessly.
  HANDLE ended = c->ended;
  c.reset();
  SetEvent(ended);
  return 0;
}

bool UICaptureScreen::CopyScreenToBitmap() { return m_capture->CopyScreenToBitmap(); }

unsigned char* UICaptureScreen::sgGrabData() {
  Capture& c = *m_capture;
  // Without the read side the image of the previous grab is handed out again.
  if (!c.gate.beginRead()) return m_bmp.empty() ? nullptr : m_bmp.data();
  // Header and pixels are copied together inside the read side, so a size change never tears them apart.
  if (!c.pixels.empty()) {
    try {
      m_bmp.resize(plat::kBmpHeadersSize + c.pixels.size());
      m_infoHeader = c.info;
      plat::WriteBmpHeaders(m_bmp.data(), 14, plat::kBmpHeadersSize, m_infoHeader);
      std::memcpy(m_bmp.data() + plat::kBmpHeadersSize, c.pixels.data(), c.pixels.size());
    } catch (const std::bad_alloc&) {
      // Image and header are cleared together, so the grab returns null and its length is 0.
      m_bmp.clear();
      m_infoHeader = BITMAPINFOHEADER{};
    }
  }
  c.gate.endRead();
  return m_bmp.empty() ? nullptr : m_bmp.data();
}

// Both describe the image of the last grab, not the thread's newest capture.
BITMAPINFOHEADER* UICaptureScreen::sgGetSampleGrabberInfoHeader() { return &m_infoHeader; }
unsigned long UICaptureScreen::sgGrabDataLength() { return static_cast<unsigned long>(m_bmp.size()); }
int UICaptureScreen::GetWidth() { return m_capture->width; }
int UICaptureScreen::GetHeight() { return m_capture->height; }
double UICaptureScreen::GetFrameRate() { return m_capture->frameRate.load(); }
// 29.97 becomes 29; anything below 1, such as 0.5, becomes 0, which WaitMs turns into 15 per
// second.
void UICaptureScreen::SetFrameRate(double rate) { m_capture->frameRate = static_cast<int>(rate); }

// Only custom mode reads this rectangle, on each capture; vcCaptureVideo resets it to the whole
// screen, so values set before it are lost.
void UICaptureScreen::SetCustomRectX(int left) {
  std::lock_guard<std::mutex> lock(m_capture->areaLock);
  m_capture->customRect.left = left;
}
void UICaptureScreen::SetCustomRectY(int top) {
  std::lock_guard<std::mutex> lock(m_capture->areaLock);
  m_capture->customRect.top = top;
}
void UICaptureScreen::SetCustomRectW(int right) {
  std::lock_guard<std::mutex> lock(m_capture->areaLock);
  m_capture->customRect.right = right;
}
void UICaptureScreen::SetCustomRectH(int bottom) {
  std::lock_guard<std::mutex> lock(m_capture->areaLock);
  m_capture->customRect.bottom = bottom;
}

}  // namespace SkyvaneLib
