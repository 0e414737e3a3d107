// The running studio left idle: the main window as start-up makes it after a login (every service of the run
// started, the eleven pages built), the colour bank chosen with its button, then the window's own message loop
// for a while. Prints the process's share of one core, its resident memory along the run (it should stay flat)
// and the live picture's publications per second. TESSALY_IDLE_SECONDS shortens the run (60 by default).
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "app/main/HalvorneFrameWnd.h"
#include "app/shell/ShellResources.h"
#include "media/preview/PreviewUI.h"
#include "plat/display.h"
#include "plat/kernel.h"
#include "plat/shm_testing.h"
#include "plat/user.h"
#include "ui/core/UIManager.h"

using namespace SkyvaneLib;
using Clock = std::chrono::steady_clock;

using benchstats::CpuSeconds;
using benchstats::ResidentKb;

namespace {

struct Sample {
  double at;
  long rssKb;
  uint64_t published;
};
std::vector<Sample> g_samples;
Clock::time_point g_start;
CPreviewUI* g_preview = nullptr;
int g_seconds = 60;

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
  const double at = std::chrono::duration<double>(Clock::now() - g_start).count();
  g_samples.push_back({at, ResidentKb(), g_preview ? g_preview->GetPublishedCount() : 0});
  if (at >= g_seconds) ::PostQuitMessage(0);
}

}  // namespace

int main() {
  if (const char* s = getenv("TESSALY_IDLE_SECONDS")) g_seconds = std::max(1, atoi(s));
  const bool x11 = plat::UseX11IfReachable();
  // Sections of this run only: a studio running beside keeps its own.
  plat::testing::SetSectionNameSuffix(("_bench" + std::to_string(getpid())).c_str());
  CPaintManagerUI::SetInstance(::GetModuleHandleA(nullptr));
  CPaintManagerUI::SetResourcePath((CPaintManagerUI::GetInstancePath() + "skin/TessalyRes").GetData());
  CHalvorneFrameWnd::SetWebPort("127.0.0.1:0");
  RegisterShellResources();

  const double cpuBefore = CpuSeconds();
  auto* frame = new CHalvorneFrameWnd;
  HWND hwnd = frame->Create(nullptr, "Tessaly", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 572);
  if (!hwnd) return 1;
  frame->CenterWindow();
  frame->ShowWindow(true);
  g_preview = frame->CurrentPreview();
  if (CControlUI* bank = frame->PaintManager().FindControl("app_bankbtn"))
    frame->PaintManager().SendNotify(bank, "click", 0, 0, false);

  g_start = Clock::now();
  const double cpuStart = CpuSeconds();
  const uint64_t publishedStart = g_preview ? g_preview->GetPublishedCount() : 0;
  ::SetTimer(nullptr, 0, 1000, &Tick);
  CPaintManagerUI::MessageLoop();
  const double seconds = std::chrono::duration<double>(Clock::now() - g_start).count();
  const double cpu = CpuSeconds() - cpuStart;
  const uint64_t published = (g_preview ? g_preview->GetPublishedCount() : 0) - publishedStart;

  std::printf("display                 %s\n", x11 ? "X11" : "headless");
  std::printf("start-up CPU            %.2f s (window, pages, services)\n", cpuStart - cpuBefore);
  std::printf("idle run                %.1f s with the colour bank live\n", seconds);
  std::printf("CPU                     %.1f %% of one core\n", 100.0 * cpu / seconds);
  std::printf("publications            %.1f per second\n", published / seconds);
  long first = g_samples.empty() ? 0 : g_samples.front().rssKb, last = g_samples.empty() ? 0 : g_samples.back().rssKb;
  long low = first, high = first;
  for (const Sample& s : g_samples) {
    low = std::min(low, s.rssKb);
    high = std::max(high, s.rssKb);
  }
  std::printf("RSS                     %ld KB after 1 s, %ld KB at the end (%ld .. %ld)\n", first, last, low, high);
  ::DestroyWindow(hwnd);
  if (!frame->MustOutliveShutdown()) delete frame;
  for (const char* name : {CPreviewUI::kSectionWebcam, CPreviewUI::kSectionRtsp})
    shm_unlink(plat::testing::SectionPosixName(name).c_str());
  return 0;
}
