// B5, the live mixer's soak: a headless preview runs its own 10 ms timer on the message loop for a while with a
// 1280x720 video file in the main slot, a 640x480 capture device at 30 frames per second in the inset (FFmpeg's
// lavfi test source), a text, the date and the logo, publishing live, and (with --sound) an audio file playing as
// the soundtrack. Prints the tick durations (p50, p99, max), the late ticks, publications per second, the
// process's CPU share, its resident memory and whether the soundtrack still plays at the end.
#include <dirent.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "foundation/Timer.h"
#include "media/preview/PreviewUI.h"
#include "plat/capture.h"
#include "plat/capture_testing.h"
#include "plat/shm_testing.h"
#include "plat/testing.h"
#include "plat/user.h"
#include "ui/core/UIDlgBuilder.h"
#include "ui_bench_window.h"

using namespace SkyvaneLib;
using Clock = std::chrono::steady_clock;

using benchstats::CpuSeconds;
using benchstats::ResidentKb;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// CPU time of the calling thread: a tick's own work, whatever the machine's other tenants take meanwhile.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// CPU seconds of the message-loop thread (this one) and of every other thread of the process, from /proc.
void ThreadCpuSeconds(double& loop, double& others) {
  loop = others = 0;
  const long tick = sysconf(_SC_CLK_TCK);
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks || tick <= 0) {
    if (tasks) closedir(tasks);
    return;
  }
  while (dirent* e = readdir(tasks)) {
    if (e->d_name[0] == '.') continue;
    FILE* f = fopen(("/proc/self/task/" + std::string(e->d_name) + "/stat").c_str(), "r");
    if (!f) continue;
    char line[1024] = {};
    const bool read = fgets(line, sizeof line, f) != nullptr;
    fclose(f);
    const char* after = read ? strrchr(line, ')') : nullptr;  // the name may hold spaces
    unsigned long user = 0, system = 0;
    if (!after || sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
      continue;
    const double seconds = static_cast<double>(user + system) / tick;
    if (atoi(e->d_name) == getpid()) loop += seconds;
    else others += seconds;
  }
  closedir(tasks);
}

// Stands in the timer table for the preview's own callback, timing each tick it passes on.
class TimedTick : public UITimerCallbackBase {
 public:
  explicit TimedTick(UITimerCallbackBase* inner) : inner_(inner) {}
  void Execute(int id) override {
    const Clock::time_point start = Clock::now();
    const double cpuStart = ThreadCpuMs();
    if (last_ != Clock::time_point()) intervals.push_back(Ms(start - last_));
    last_ = start;
    inner_->Execute(id);
    durations.push_back(Ms(Clock::now() - start));
    cpu.push_back(ThreadCpuMs() - cpuStart);
    const double seconds = std::chrono::duration<double>(start - begin).count();
    if (rssAt5s == 0 && seconds >= 5.0) rssAt5s = ResidentKb();
  }
  std::vector<double> durations, intervals, cpu;
  Clock::time_point begin = Clock::now();
  long rssAt5s = 0;

 private:
  UITimerCallbackBase* inner_;
  Clock::time_point last_;
};

void CALLBACK Quit(HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(0); }

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 30, outWidth = 320, outHeight = 240;
  std::string video, sound;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (strcmp(argv[i], "--seconds") == 0) seconds = atoi(argv[i + 1]);
    if (strcmp(argv[i], "--output") == 0 && sscanf(argv[i + 1], "%dx%d", &outWidth, &outHeight) != 2) outWidth = 0;
    if (strcmp(argv[i], "--video") == 0) video = argv[i + 1];
    if (strcmp(argv[i], "--sound") == 0) sound = argv[i + 1];
  }
  if (video.empty() || seconds <= 0 || outWidth <= 0 || outHeight <= 0) {
    fprintf(stderr, "usage: preview_soak --video FILE [--sound AUDIO_FILE] [--seconds N] [--output WxH]\n");
    return 1;
  }
  plat::testing::UseHeadless();
  plat::testing::SetSectionNameSuffix(("_soak" + std::to_string(getpid())).c_str());
  CPaintManagerUI::SetResourcePath(TESSALY_SKIN_FOLDER);
  plat::testing::AddLavfiCaptureDevice("soak camera", "testsrc2=size=640x480:rate=30,realtime");
  int camera = -1;
  const auto devices = plat::EnumVideoCaptureDevices();
  for (size_t i = 0; i < devices.size(); i++)
    if (devices[i].friendlyName == "soak camera") camera = static_cast<int>(i);

  UiBenchWindow window;
  window.Create(nullptr, "soak", WS_POPUP | WS_VISIBLE, 0, 0, 0, 400, 300);
  CDialogBuilder builder;
  window.pm.AttachDialog(builder.Create("<Window size=\"400,300\"><Container><Preview name=\"p\" /></Container></Window>",
                                        nullptr, nullptr, &window.pm));
  plat::testing::PumpPending();
  auto* preview = static_cast<CPreviewUI*>(window.pm.FindControl("p")->GetInterface("Preview"));
  preview->SetWidthOut(outWidth);
  preview->SetHeightOut(outHeight);
  if (!preview->ActivateMedia(TYPE_MEDIA_VIDEO, 0, video.data(), 0, 0)) {
    fprintf(stderr, "preview_soak: cannot open %s\n", video.c_str());
    return 1;
  }
  preview->PlayVideo();
  preview->SetVisibleSmallRect(true);
  if (!preview->ActivateMedia(TYPE_MEDIA_HARDWARE, camera, nullptr, 0, 0)) {
    fprintf(stderr, "preview_soak: the lavfi capture device does not start\n");
    return 1;
  }
  if (!sound.empty()) {
    // The add answers false when a mixer is missing; the sound plays all the same.
    preview->ActivateMedia(TYPE_MEDIA_AUDIO, 0, sound.data(), 0, 0);
    if (preview->GetCaptureAudio(TYPE_MEDIA_AUDIO) == nullptr) {
      fprintf(stderr, "preview_soak: cannot open the soundtrack %s\n", sound.c_str());
      return 1;
    }
    preview->PlayAudio(TYPE_MEDIA_AUDIO);
  }
  preview->SetText(0, "Soak : 30 s en direct");
  preview->SetText(1, "1280x720 + 640x480");
  preview->SetLigneText(2);
  preview->SetShowText(true);
  preview->SetTypeDate(TYPE_DATE_DD_MM_YYYY);
  preview->SetTypeTime(TYPE_TIME_24H);
  preview->SetShowDate(true);

  // The preview's timer is the only one in the table.
  UITimerCallbackBase* original = nullptr;
  int entry = -1;
  for (int i = 0; i < UITimer::kMaxTimers && entry < 0; i++)
    if (UITimer::enumTimer[i].callback) entry = i;
  if (entry < 0) {
    fprintf(stderr, "preview_soak: the preview's timer is not running\n");
    return 1;
  }
  original = UITimer::enumTimer[entry].callback;
  TimedTick timed(original);
  UITimer::enumTimer[entry].callback = &timed;

  const uint64_t published = preview->GetPublishedCount();
  const double cpu = CpuSeconds();
  double loopCpu = 0, othersCpu = 0;
  ThreadCpuSeconds(loopCpu, othersCpu);
  const Clock::time_point start = Clock::now();
  timed.begin = start;
  SetTimer(nullptr, 0, static_cast<UINT>(seconds) * 1000, Quit);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpuShare = (CpuSeconds() - cpu) / wall * 100.0;
  double loopEnd = 0, othersEnd = 0;
  ThreadCpuSeconds(loopEnd, othersEnd);
  const long rssEnd = ResidentKb();
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  UITimer::enumTimer[entry].callback = original;
  const uint64_t pictures = preview->GetPublishedCount() - published;
  const bool soundPlays = !sound.empty() && !preview->IsAudioFileEnd(TYPE_MEDIA_AUDIO);
  const double soundAt = sound.empty() ? 0.0 : preview->GetTimeAudio(TYPE_MEDIA_AUDIO);
  preview->DestroyPreviewUI();
  ::DestroyWindow(window.GetHWND());
  delete window.pm.GetRoot();
  for (const char* name : {CPreviewUI::kSectionWebcam, CPreviewUI::kSectionRtsp})
    shm_unlink(plat::testing::SectionPosixName(name).c_str());

  // The ticks that did work (a grab, a composition or a publication); the others only count.
  std::vector<double> busy, busyCpu;
  for (size_t i = 0; i < timed.durations.size(); i++)
    if (timed.durations[i] > 0.1) {
      busy.push_back(timed.durations[i]);
      busyCpu.push_back(timed.cpu[i]);
    }
  size_t late = 0;
  for (double i : timed.intervals) late += i > 15.0;
  printf("B5 soak: %d s at %dx%d, %zu ticks (%.1f per second)\n", seconds, outWidth, outHeight,
         timed.durations.size(), timed.durations.size() / wall);
  printf("  tick p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", Percentile(timed.durations, 0.5),
         Percentile(timed.durations, 0.99), Percentile(timed.durations, 1.0));
  printf("  working ticks %zu: p50 %.2f ms, p99 %.2f ms\n", busy.size(), Percentile(busy, 0.5), Percentile(busy, 0.99));
  printf("  tick CPU time (the tick's own work): all p99 %.2f ms; working ticks p50 %.2f ms, p99 %.2f ms\n",
         Percentile(timed.cpu, 0.99), Percentile(busyCpu, 0.5), Percentile(busyCpu, 0.99));
  printf("  late ticks (more than 15 ms after the previous one): %zu of %zu (%.2f %%)\n", late,
         timed.intervals.size(), timed.intervals.empty() ? 0.0 : 100.0 * late / timed.intervals.size());
  printf("  publications %.2f per second\n", pictures / wall);
  printf("  CPU %.1f %% of one core (whole process): message-loop thread %.1f %%, other threads %.1f %%\n", cpuShare,
         (loopEnd - loopCpu) / wall * 100.0, (othersEnd - othersCpu) / wall * 100.0);
  printf("  RSS %ld kB at 5 s, %ld kB at the end, peak %ld kB\n", timed.rssAt5s, rssEnd, u.ru_maxrss);
  if (!sound.empty())
    printf("  soundtrack: %s at the end, its position %.1f s\n", soundPlays ? "playing" : "ended", soundAt);
  return 0;
}
