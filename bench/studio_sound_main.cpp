// The studio's sound as an operator hears it, through the main window's own buttons, workers and message loop (the
// studio as start-up makes it after a login, headless), on the sound device the process is given: the null device
// (TESSALY_SOUND=null, what it plays is recorded) or ALSA's default (the sound recorded from a PulseAudio null
// sink's monitor with parec, --monitor NAME). bench/studio_sound.sh runs every mode on both.
//
//   --mode av FILE        a video whose pictures flash white and whose sound beeps at each second: the onset of
//                         each beep against the publication of its flash (A/V offset), silences inside the sound
//   --mode start FILE     an audio file played with "Lecture": from the click to its first sound
//   --mode loop FILE      an audio file played with "Boucle" on: the silence between the repetitions
//   --mode looptick FILE  a video with sound played with "Boucle" on: the longest message-loop step and the longest
//                         time without a published picture, over the run and at the loop points
//   --mode looppoint FILE a short video played with "Boucle" on whose pictures brighten frame by frame and whose
//                         sound is a steady tone with a beep at its start: at each replay, how long the last picture
//                         stays published, the frames skipped at the new start, the silence in the sound and the
//                         beeps' spacing
//   --mode frozen FILE    a short video with sound played with "Boucle" on, its sound server stopped (kill -STOP of
//                         --pulse-pid) after its first replay: over three loop points, the longest time the live
//                         picture stood still as an outside reader (tessaly-shmread) sees it and the longest time
//                         without a publication, then "Stop" to the page's change; the server is let go at the end
//   --mode quit FILE      the studio's quit as the tray's "Quitter" reaches it (SIGTERM to the studio process),
//                         measured from outside: a process of its own (--mode quitstudio) plays the video with
//                         "Boucle" on, then is told to quit, its sound server running or stopped (kill -STOP of
//                         --pulse-pid) 0.5 s before; from the signal to the process's end, --runs N (5) of each
//   --mode starts FILE    the flashing and beeping video started 20 times with "Lecture" (4 s each, then the
//                         colour bank): the A/V offset over each start's first 4 s, the flashes as tessaly-shmread
//                         sees them, and how much of the clip's sound was lost at its start; --late-ms N suspends
//                         the sink at each start and wakes it N ms later
// --seconds N sets the run's length; STUDIO_SOUND_TRACE=FILE writes the studio's trace log there.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/main/HalvorneFrameWnd.h"
#include "app/main/QuitSignals.h"
#include "app/shell/ShellResources.h"
#include "appcontrols/lists/FriendsUI.h"
#include "foundation/TraceFunc.h"
#include "media/preview/PreviewUI.h"
#include "plat/kernel.h"
#include "plat/shm_testing.h"
#include "plat/user.h"
#include "plat/wave_testing.h"
#include "ui/controls/containers/UITabLayout.h"
#include "ui/core/UIManager.h"

extern char** environ;

namespace SkyvaneLib {
// The window's library rows are filled as its file browser fills them.
struct HalvorneTestAccess {
  static Node* AddMediaItem(CHalvorneFrameWnd& w, int kind, bool folder, const char* name, const char* ext,
                            const char* path, const Metadata& metadata, Node* parent, int index) {
    return w.AddMediaItem(kind, folder, name, ext, path, metadata, parent, index);
  }
};
}  // namespace SkyvaneLib

using namespace SkyvaneLib;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRate = 44100;  // the recording's rate (the monitor's; the null device's when the file has it)

double Ms(Clock::time_point t, Clock::time_point origin) {
  return std::chrono::duration<double, std::milli>(t - origin).count();
}

// Starts a program (argv only; a name without a slash is looked for on PATH) whose standard output comes to the
// read end `out` gets; its pid, or -1 when it did not start.
pid_t SpawnReadingOutput(std::vector<std::string> args, int& out) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int r = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (r != 0) {
    close(fds[0]);
    return -1;
  }
  out = fds[0];
  return pid;
}

// Ends a program started above and reaps it, then waits for the thread that read its output.
void EndReading(pid_t& pid, std::thread& reader) {
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  if (reader.joinable()) reader.join();
}

// What was heard: 16-bit stereo samples and when the count of bytes grew, on the bench's clock.
class Recording {
 public:
  virtual ~Recording() = default;
  virtual bool Start() = 0;
  virtual void Stop() = 0;
  int rate = kRate;
  // Whether the recording runs on without a break (a sink's monitor), or holds only what the devices played.
  bool continuous = false;
  std::mutex lock;
  std::vector<int16_t> samples;                                // interleaved stereo
  std::vector<std::pair<Clock::time_point, size_t>> marks;     // (when, frames so far)
  void Add(const int16_t* data, size_t frames) {
    std::lock_guard<std::mutex> guard(lock);
    samples.insert(samples.end(), data, data + frames * 2);
    marks.emplace_back(Clock::now(), samples.size() / 2);
  }
  // When frame i was heard: the frames came in runs that end at their mark.
  Clock::time_point TimeOf(size_t frame) const {
    auto it = std::lower_bound(marks.begin(), marks.end(), frame + 1,
                               [](const std::pair<Clock::time_point, size_t>& m, size_t f) { return m.second < f; });
    if (it == marks.end()) return marks.empty() ? Clock::time_point() : marks.back().first;
    const double back = static_cast<double>(it->second - frame) / rate;
    return it->first - std::chrono::microseconds(static_cast<long>(back * 1e6));
  }
};

// What the null device plays, taken every millisecond.
class NullRecording : public Recording {
 public:
  bool Start() override {
    plat::wave::testing::RecordPlayback(true);
    plat::wave::testing::TakePlayback();
    thread_ = std::thread([this] {
      while (!stop_) {
        std::vector<uint8_t> more = plat::wave::testing::TakePlayback();
        if (!more.empty()) Add(reinterpret_cast<const int16_t*>(more.data()), more.size() / 4);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    return true;
  }
  void Stop() override {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    plat::wave::testing::RecordPlayback(false);
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A PulseAudio sink's monitor through parec, read as it comes.
class MonitorRecording : public Recording {
 public:
  explicit MonitorRecording(std::string monitor) : monitor_(std::move(monitor)) { continuous = true; }
  bool Start() override {
    pid_ = SpawnReadingOutput({"parec", "--device=" + monitor_, "--raw", "--format=s16le",
                               "--rate=" + std::to_string(kRate), "--channels=2", "--latency-msec=5"},
                              fd_);
    if (pid_ < 0) return false;
    thread_ = std::thread([this] {
      std::vector<char> buffer(65536);
      size_t carry = 0;
      for (;;) {
        const ssize_t n = read(fd_, buffer.data() + carry, buffer.size() - carry);
        if (n <= 0) break;
        const size_t have = carry + static_cast<size_t>(n);
        const size_t frames = have / 4;
        Add(reinterpret_cast<const int16_t*>(buffer.data()), frames);
        carry = have - frames * 4;
        std::memmove(buffer.data(), buffer.data() + frames * 4, carry);
      }
    });
    // The monitor runs once its first bytes come.
    for (int i = 0; i < 3000; i++) {
      {
        std::lock_guard<std::mutex> guard(lock);
        if (!samples.empty()) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  void Stop() override {
    EndReading(pid_, thread_);
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  std::string monitor_;
  pid_t pid_ = -1;
  int fd_ = -1;
  std::thread thread_;
};

// The live section as an outside reader sees it: tessaly-shmread --watch beside this program, each new picture's
// arrival and its mean level.
class SectionWatch {
 public:
  bool Start(const std::string& section) {
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return false;
    std::string reader(self, static_cast<size_t>(n));
    reader = reader.substr(0, reader.rfind('/') + 1) + "tessaly-shmread";
    pid_ = SpawnReadingOutput({reader, "--section", section, "--watch", "--interval", "2"}, fd_);
    if (pid_ < 0) return false;
    thread_ = std::thread([this] {
      FILE* in = fdopen(fd_, "r");
      char line[256];
      while (in && fgets(line, sizeof line, in)) {
        const Clock::time_point at = Clock::now();
        const char* mean = strchr(line, '#');
        if (!mean) continue;
        const unsigned rgb = static_cast<unsigned>(strtoul(mean + 1, nullptr, 16));
        const int level = static_cast<int>(((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF)) / 3;
        std::lock_guard<std::mutex> guard(lock);
        pictures.emplace_back(at, level);
      }
      if (in) fclose(in);
    });
    return true;
  }
  void Stop() { EndReading(pid_, thread_); }
  // The longest time between two new pictures within [from, to].
  double LongestStill(Clock::time_point from, Clock::time_point to) {
    std::lock_guard<std::mutex> guard(lock);
    double longest = 0;
    Clock::time_point last = from;
    for (const auto& p : pictures) {
      if (p.first < from) continue;
      if (p.first > to) break;
      longest = std::max(longest, Ms(p.first, last));
      last = p.first;
    }
    return std::max(longest, Ms(to, last));
  }

  std::mutex lock;
  std::vector<std::pair<Clock::time_point, int>> pictures;

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::thread thread_;
};

// The window, its message loop, the live section and each step's duration.
struct Studio {
  CHalvorneFrameWnd* frame = nullptr;
  HWND hwnd = nullptr;
  CPreviewUI* preview = nullptr;
  const unsigned char* section = nullptr;
  uint64_t published = 0;
  Clock::time_point lastPublication{};
  double longestStepMs = 0, longestQuietMs = 0;
  Clock::time_point longestStepAt{}, longestQuietAt{};
  std::vector<std::pair<Clock::time_point, bool>> pictures;  // (published at, bright)
  std::vector<int> levels;                                    // each published picture's Level()
  struct Step {
    Clock::time_point at;
    double ms;
    UINT message;
  };
  std::vector<Step> steps;  // steps over 20 ms

  bool Open() {
    plat::testing::SetSectionNameSuffix(("_sound" + std::to_string(getpid())).c_str());
    CPaintManagerUI::SetInstance(::GetModuleHandleA(nullptr));
    CPaintManagerUI::SetResourcePath((CPaintManagerUI::GetInstancePath() + "skin/TessalyRes").GetData());
    CHalvorneFrameWnd::SetWebPort("127.0.0.1:0");
    RegisterShellResources();
    frame = new CHalvorneFrameWnd;
    hwnd = frame->Create(nullptr, "Tessaly", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 572);
    if (!hwnd) return false;
    frame->ShowWindow(true);
    preview = frame->CurrentPreview();
    Run(std::chrono::milliseconds(300));
    const std::string name = plat::testing::SectionPosixName(CPreviewUI::kSectionWebcam);
    const int fd = shm_open(name.c_str(), O_RDONLY, 0);
    if (fd < 0) return false;
    void* map = mmap(nullptr, CPreviewUI::kSectionSize, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (map == MAP_FAILED) return false;
    section = static_cast<const unsigned char*>(map);
    return preview != nullptr;
  }
  bool Visible(const char* name) {
    CControlUI* c = frame->PaintManager().FindControl(name);
    return c && c->IsVisible();
  }
  void ResetQuiet() {
    longestQuietMs = longestStepMs = 0;
    lastPublication = Clock::time_point();
  }
  void Close() {
    if (frame == nullptr) return;
    ::DestroyWindow(hwnd);
    if (!frame->MustOutliveShutdown()) delete frame;
    frame = nullptr;
    preview = nullptr;
    for (const char* name : {CPreviewUI::kSectionWebcam, CPreviewUI::kSectionRtsp})
      shm_unlink(plat::testing::SectionPosixName(name).c_str());
  }
  // The published picture's centre: its green level, and whether it is bright.
  int Level() const {
    const int32_t width = *reinterpret_cast<const int32_t*>(section + 18);
    const int32_t height = *reinterpret_cast<const int32_t*>(section + 22);
    const int bits = *reinterpret_cast<const uint16_t*>(section + 28);
    const size_t row = ((static_cast<size_t>(width) * bits / 8) + 3) & ~size_t(3);
    const unsigned char* px = section + 54 + row * (std::abs(height) / 2) + (width / 2) * (bits / 8);
    return px[1];
  }
  bool Bright() const { return Level() > 128; }
  void Click(const char* name) {
    if (CControlUI* c = frame->PaintManager().FindControl(name)) frame->PaintManager().SendNotify(c, "click", 0, 0, false);
    else fprintf(stderr, "studio_sound: no control %s\n", name);
  }
  // One library holding the file, its row selected on its page.
  void AddFile(int kind, const char* list, int page, const std::string& path, double seconds) {
    Metadata metadata;
    metadata.valid = 1;
    metadata.duration = seconds;
    Node* folder = HalvorneTestAccess::AddMediaItem(*frame, kind, true, "bench", "", "", metadata, nullptr, 0);
    HalvorneTestAccess::AddMediaItem(*frame, kind, false, "file", "", path.c_str(), metadata, folder, 0);
    frame->FindAs<CTabLayoutUI>("select_source")->SelectItem(page);
    auto* l = frame->FindAs<CFriendsUI>(list);
    if (!folder->data().child_visible_) l->SetChildVisible(folder, true);
    l->SelectItem(1);
  }
  // The message loop for a while, each step timed.
  void Run(Clock::duration length) {
    const Clock::time_point end = Clock::now() + length;
    // The preview's 10 ms timer keeps messages coming; this one ends the wait for the last of them.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 5, nullptr);
    MSG msg;
    while (Clock::now() < end && ::GetMessageA(&msg, nullptr, 0, 0)) {
      const Clock::time_point start = Clock::now();
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
      const Clock::time_point now = Clock::now();
      const double step = Ms(now, start);
      if (step > 20) steps.push_back({now, step, msg.message});
      if (step > longestStepMs) {
        longestStepMs = step;
        longestStepAt = now;
      }
      if (preview && section && preview->GetPublishedCount() != published) {
        published = preview->GetPublishedCount();
        if (lastPublication != Clock::time_point() && Ms(now, lastPublication) > longestQuietMs) {
          longestQuietMs = Ms(now, lastPublication);
          longestQuietAt = now;
        }
        lastPublication = now;
        levels.push_back(Level());
        pictures.emplace_back(now, levels.back() > 128);
      }
    }
    ::KillTimer(nullptr, timer);
  }
};

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

int Peak(const Recording& r, size_t frame) {
  return std::max(std::abs(static_cast<int>(r.samples[frame * 2])), std::abs(static_cast<int>(r.samples[frame * 2 + 1])));
}

// Frames where the level rises above `level` after at least `quietMs` below it.
std::vector<size_t> Onsets(const Recording& r, int level, double quietMs) {
  std::vector<size_t> onsets;
  const size_t frames = r.samples.size() / 2, quiet = static_cast<size_t>(quietMs * r.rate / 1000);
  size_t lastLoud = 0;
  bool any = false;
  for (size_t f = 0; f < frames; f++) {
    if (Peak(r, f) <= level) continue;
    if (!any || f - lastLoud > quiet) onsets.push_back(f);
    lastLoud = f;
    any = true;
  }
  return onsets;
}

// The first and the last frame from `from` on louder than `level` (first > last when none is).
std::pair<size_t, size_t> SoundSpan(const Recording& r, size_t from, int level) {
  const size_t frames = r.samples.size() / 2;
  size_t first = frames, last = 0;
  for (size_t f = from; f < frames; f++)
    if (Peak(r, f) > level) {
      first = std::min(first, f);
      last = f;
    }
  return {first, last};
}

// Runs of at least `minMs` of exact silence between the first and the last sound: (start frame, length ms).
std::vector<std::pair<size_t, double>> Silences(const Recording& r, double minMs, size_t from, size_t to) {
  std::vector<std::pair<size_t, double>> runs;
  size_t start = 0;
  bool in = false;
  for (size_t f = from; f < to; f++) {
    const bool silent = Peak(r, f) < 8;
    if (silent && !in) {
      start = f;
      in = true;
    } else if (!silent && in) {
      in = false;
      const double ms = (f - start) * 1000.0 / r.rate;
      if (ms >= minMs) runs.emplace_back(start, ms);
    }
  }
  return runs;
}

// A looping clip whose sound server is stopped after its first replay: how long the picture stands still and goes
// unpublished over three loop points, then how long "Stop" takes to show on the page.
int RunFrozen(Studio& studio, SectionWatch& watch, const std::string& file, pid_t pulse, double clipSeconds) {
  if (pulse <= 0) {
    fprintf(stderr, "studio_sound: --mode frozen needs --pulse-pid\n");
    return 2;
  }
  studio.AddFile(6, "list_file_v", 4, file, clipSeconds);
  studio.Run(std::chrono::milliseconds(200));
  studio.Click("loop_v_btn");
  studio.Click("play_v_btn");
  studio.Run(std::chrono::milliseconds(static_cast<int>(clipSeconds * 1000 + 500)));
  kill(pulse, SIGSTOP);
  studio.ResetQuiet();
  const Clock::time_point frozen = Clock::now();
  studio.Run(std::chrono::milliseconds(static_cast<int>(3 * clipSeconds * 1000 + 500)));
  const Clock::time_point end = Clock::now();
  const double still = watch.LongestStill(frozen, end);
  const double quiet = studio.longestQuietMs, step = studio.longestStepMs;
  const Clock::time_point stop = Clock::now();
  studio.Click("stop_v_btn");
  while (!studio.Visible("play_v_btn") && Ms(Clock::now(), stop) < 60000) studio.Run(std::chrono::milliseconds(2));
  const double stopMs = Ms(Clock::now(), stop);
  studio.Run(std::chrono::milliseconds(300));
  // The operator plays again (the device is tried again, and holds the sound thread), then quits.
  studio.Click("play_v_btn");
  studio.Run(std::chrono::milliseconds(300));
  const Clock::time_point quit = Clock::now();
  studio.Close();
  const double quitMs = Ms(Clock::now(), quit);
  kill(pulse, SIGCONT);
  printf("frozen, %s, ALSA default (PulseAudio stopped with SIGSTOP after the first replay)\n",
         file.substr(file.rfind('/') + 1).c_str());
  printf("  over three loop points (%.1f s): longest time the live picture stood still (tessaly-shmread) %.0f ms, "
         "longest time without a publication %.0f ms, longest message-loop step %.0f ms\n",
         Ms(end, frozen) / 1000, still, quiet, step);
  printf("  Stop to the page's change: %.0f ms; the studio's shutdown after a new Lecture: %.0f ms\n", stopMs,
         quitMs);
  return 0;
}

// The studio process of --mode quit: a video with sound loops, "ready" is written once it plays, and the quit
// signal ends the run as the program's does (the main loop, the window's end, the trace closed, the process ended).
int RunQuitStudio(const std::string& file) {
  if (!StartQuitSignals()) return 1;
  if (const char* trace = getenv("STUDIO_SOUND_TRACE")) UITraceFunc::StartTrace_(trace);
  Studio studio;
  if (!studio.Open()) return 1;
  studio.AddFile(6, "list_file_v", 4, file, 20);
  studio.Run(std::chrono::milliseconds(200));
  studio.Click("loop_v_btn");
  studio.Click("play_v_btn");
  studio.Run(std::chrono::milliseconds(2000));
  SetQuitTarget(studio.hwnd, WM_COMMAND, CHalvorneFrameWnd::ID_QUIT);
  printf("ready\n");
  fflush(stdout);
  if (!freopen("/dev/null", "w", stdout)) return 1;  // the reader is gone
  CPaintManagerUI::MessageLoop();
  SetQuitTarget(nullptr, 0, 0);
  studio.Close();
  UITraceFunc::CloseTrace_();
  StopQuitSignals();
  plat::EndProcess(0);
  return 0;
}

// --mode quit: the studio process started `runs` times for each state of the server, quit by SIGTERM.
int RunQuits(const char* self, const std::string& file, pid_t pulse, int runs) {
  for (const bool frozen : {false, true}) {
    if (frozen && pulse <= 0) break;
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
      int out = -1;
      pid_t pid = SpawnReadingOutput({self, "--mode", "quitstudio", "--file", file}, out);
      if (pid < 0) return 1;
      char line[16] = {};
      const ssize_t n = read(out, line, sizeof line - 1);
      close(out);
      if (n <= 0 || strncmp(line, "ready", 5) != 0) {
        fprintf(stderr, "studio_sound: the studio process did not start playing\n");
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return 1;
      }
      if (frozen) {
        kill(pulse, SIGSTOP);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
      }
      const Clock::time_point quit = Clock::now();
      kill(pid, SIGTERM);
      int status = 0;
      waitpid(pid, &status, 0);
      times.push_back(Ms(Clock::now(), quit));
      if (frozen) kill(pulse, SIGCONT);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    std::string list;
    for (double t : times) {
      char one[16];
      snprintf(one, sizeof one, " %.0f", t);
      list += one;
    }
    printf("quit, %s, ALSA default, sound server %s: SIGTERM to the process's end (ms):%s; max %.0f ms\n",
           file.substr(file.rfind('/') + 1).c_str(), frozen ? "stopped (kill -STOP)" : "running", list.c_str(),
           *std::max_element(times.begin(), times.end()));
  }
  return 0;
}

// Runs pactl with these arguments and waits for it.
void Pactl(std::vector<std::string> args) {
  args.insert(args.begin(), "pactl");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "pactl", nullptr, nullptr, argv.data(), environ) == 0) waitpid(pid, nullptr, 0);
}

// The flashing and beeping clip started 20 times: each beep of a start's first 4 s against its flash as the outside
// reader saw it published. With `lateMs`, the sink is suspended at each "Lecture" and resumed that long after, so
// that the device's stream starts that late (as a sink that wakes slowly makes it).
int RunStarts(Studio& studio, SectionWatch& watch, Recording& recording, const std::string& file, int starts,
              int lateMs, const std::string& sink) {
  studio.AddFile(6, "list_file_v", 4, file, 62);
  studio.Run(std::chrono::milliseconds(500));
  std::vector<Clock::time_point> clicks;
  for (int i = 0; i < starts; i++) {
    if (lateMs > 0) Pactl({"suspend-sink", sink, "1"});
    clicks.push_back(Clock::now());
    studio.Click("play_v_btn");
    if (lateMs > 0) {
      studio.Run(std::chrono::milliseconds(lateMs));
      Pactl({"suspend-sink", sink, "0"});
    }
    studio.Run(std::chrono::milliseconds(4200 - lateMs));
    // The colour bank ends the video (the slot then holds no video whose end a position tick could find while the
    // next "Lecture" loads).
    studio.Click("app_bankbtn");
    studio.Run(std::chrono::milliseconds(800));
  }
  recording.Stop();
  watch.Stop();
  const Recording& r = recording;
  const size_t frames = r.samples.size() / 2;
  int loudest = 0;
  for (size_t f = 0; f < frames; f++) loudest = std::max(loudest, Peak(r, f));
  const int beepLevel = loudest * 35 / 100, toneLevel = loudest * 8 / 100;
  const std::vector<size_t> beeps = Onsets(r, beepLevel, 400);
  std::vector<double> all, worstPerStart, firstSounds, lostAtStart;
  int offBeyond100 = 0;
  printf("starts, %s, ALSA default (PulseAudio null sink), %d starts, the sink woken %d ms after each Lecture\n",
         file.substr(file.rfind('/') + 1).c_str(), starts, lateMs);
  for (size_t i = 0; i < clicks.size(); i++) {
    const Clock::time_point from = clicks[i], to = clicks[i] + std::chrono::milliseconds(4000);
    // Each flash's first bright picture after the play (the first picture, shown before the play, aside).
    std::vector<Clock::time_point> flashes;
    {
      std::lock_guard<std::mutex> guard(watch.lock);
      bool bright = true;
      for (const auto& p : watch.pictures) {
        if (p.first < from || p.first > to) continue;
        const bool now = p.second > 128;
        if (now && !bright) flashes.push_back(p.first);
        bright = now;
      }
    }
    double worst = 0;
    std::string list;
    for (const Clock::time_point& f : flashes) {
      double best = 1e9;
      for (size_t b : beeps) {
        const double at = Ms(r.TimeOf(b), f);
        if (std::fabs(at) < std::fabs(best)) best = at;
      }
      if (std::fabs(best) > 500) continue;  // no sound near it (beeps come every second)
      all.push_back(std::fabs(best));
      worst = std::max(worst, std::fabs(best));
      if (std::fabs(best) > 100) offBeyond100++;
      char one[32];
      snprintf(one, sizeof one, " %+.0f", best);
      list += one;
    }
    double first = NAN;
    for (size_t b : beeps) {
      if (r.TimeOf(b) >= from) {
        first = Ms(r.TimeOf(b), from);
        break;
      }
    }
    firstSounds.push_back(first);
    worstPerStart.push_back(worst);
    // The clip's sound lost at its start: the track beeps 100 ms at each second over a tone. The first beep heard
    // cut short lost what it misses; a first beep that comes after the tone lost the second's rest before it.
    double lost = NAN;
    const size_t frames = r.samples.size() / 2;
    size_t heard = frames;
    for (size_t f = 0; f < frames && heard == frames; f++)
      if (r.TimeOf(f) >= from && Peak(r, f) > toneLevel) heard = f;
    for (size_t b : beeps) {
      if (heard == frames || b + r.rate / 200 < heard) continue;
      const double after = (static_cast<double>(b) - static_cast<double>(heard)) * 1000.0 / r.rate;
      if (after > 5) {
        lost = std::max(0.0, 1000 - after);
      } else {
        size_t end = b;
        for (size_t f = b; f < std::min(frames, b + r.rate / 5); f++)
          if (Peak(r, f) > beepLevel) end = f;
        lost = std::max(0.0, 100 - (end - b) * 1000.0 / r.rate);
      }
      break;
    }
    lostAtStart.push_back(lost);
    printf("  start %2zu: first sound %4.0f ms after Play, %3.0f ms of the clip's sound lost; A/V offsets (ms, beep - "
           "flash)%s\n",
           i + 1, first, lost, list.c_str());
  }
  printf("  |A/V offset| over the first 4 s of %d starts: p50 %.0f ms, max %.0f ms; pairs beyond 100 ms: %d of %zu; "
         "first sound p50 %.0f ms, max %.0f ms\n",
         starts, Percentile(all, 0.5), Percentile(all, 1.0), offBeyond100, all.size(), Percentile(firstSounds, 0.5),
         Percentile(firstSounds, 1.0));
  // A start whose sound was not found counts beyond 40 ms, outside the percentiles.
  int lostBeyond40 = 0;
  std::vector<double> found;
  for (double l : lostAtStart) {
    lostBeyond40 += !(l <= 40);
    if (!std::isnan(l)) found.push_back(l);
  }
  printf("  the clip's sound lost at the start: p50 %.0f ms, max %.0f ms; starts beyond 40 ms (or not found): %d of "
         "%zu\n",
         Percentile(found, 0.5), Percentile(found, 1.0), lostBeyond40, lostAtStart.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode, file, monitor;
  int seconds = 0;
  pid_t pulse = -1;
  int lateMs = 0;
  int runs = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!strcmp(argv[i], "--mode")) mode = argv[i + 1];
    if (!strcmp(argv[i], "--file")) file = argv[i + 1];
    if (!strcmp(argv[i], "--monitor")) monitor = argv[i + 1];
    if (!strcmp(argv[i], "--seconds")) seconds = atoi(argv[i + 1]);
    if (!strcmp(argv[i], "--pulse-pid")) pulse = atoi(argv[i + 1]);
    if (!strcmp(argv[i], "--late-ms")) lateMs = atoi(argv[i + 1]);
    if (!strcmp(argv[i], "--runs")) runs = std::max(1, atoi(argv[i + 1]));
  }
  if (mode.empty() || file.empty()) {
    fprintf(stderr, "usage: studio_sound --mode av|start|loop|looptick --file FILE [--seconds N] [--monitor NAME]\n");
    return 2;
  }
  if (mode == "quit") return RunQuits(argv[0], file, pulse, runs);
  if (mode == "quitstudio") return RunQuitStudio(file);
  std::unique_ptr<Recording> recording;
  if (monitor.empty()) {
    plat::wave::testing::UseBackend("null");
    plat::wave::testing::SetNullSpeed(1.0);
    recording = std::make_unique<NullRecording>();
  } else {
    recording = std::make_unique<MonitorRecording>(monitor);
  }
  if (const char* trace = getenv("STUDIO_SOUND_TRACE")) UITraceFunc::StartTrace_(trace);
  Studio studio;
  if (!studio.Open()) {
    fprintf(stderr, "studio_sound: the main window or its live section did not come\n");
    return 1;
  }
  if (!recording->Start()) {
    fprintf(stderr, "studio_sound: nothing recorded\n");
    return 1;
  }
  if (mode == "frozen" || mode == "starts") {
    SectionWatch watch;
    if (!watch.Start(plat::testing::SectionPosixName(CPreviewUI::kSectionWebcam).substr(1))) {
      fprintf(stderr, "studio_sound: tessaly-shmread did not start\n");
      return 1;
    }
    const int result = mode == "frozen" ? RunFrozen(studio, watch, file, pulse, seconds > 0 ? seconds : 2)
                                        : RunStarts(studio, watch, *recording, file, seconds > 0 ? seconds : 20,
                                                    lateMs, monitor.substr(0, monitor.rfind('.')));
    watch.Stop();
    recording->Stop();
    studio.Close();
    // As the program ends: a thread left running past its wait (the sound thread held by a stopped server) keeps
    // what it uses.
    plat::EndProcess(result);
  }
  const char* device = monitor.empty() ? "null device" : "ALSA default (PulseAudio null sink)";
  const bool video = mode == "av" || mode == "looptick" || mode == "looppoint";
  if (seconds <= 0) seconds = mode == "av" ? 62 : mode == "start" ? 3 : 20;
  studio.AddFile(video ? 6 : 11, video ? "list_file_v" : "list_file_a", video ? 4 : 9, file,
                 mode == "looppoint" ? 1 : seconds);
  studio.Run(std::chrono::milliseconds(200));
  if (mode == "loop" || mode == "looptick" || mode == "looppoint") studio.Click(video ? "loop_v_btn" : "loop_a_btn");
  const size_t framesBefore = [&] {
    std::lock_guard<std::mutex> guard(recording->lock);
    return recording->samples.size() / 2;
  }();
  const Clock::time_point click = Clock::now();
  studio.Click(video ? "play_v_btn" : "play_a_btn");
  studio.Run(std::chrono::seconds(seconds));
  studio.Click(video ? "stop_v_btn" : "stop_a_btn");
  studio.Run(std::chrono::milliseconds(500));
  recording->Stop();
  const Recording& r = *recording;
  const size_t frames = r.samples.size() / 2;
  printf("%s, %s, %s\n", mode.c_str(), file.substr(file.rfind('/') + 1).c_str(), device);
  if (mode == "av") {
    // Beeps rise to seven times the background's level (whatever the volume); each flash is one picture at the
    // same second.
    int loudest = 0;
    for (size_t f = 0; f < frames; f++) loudest = std::max(loudest, Peak(r, f));
    std::vector<size_t> beeps = Onsets(r, loudest * 35 / 100, 400);
    std::vector<double> flashes;
    for (size_t i = 0; i < studio.pictures.size(); i++)
      if (studio.pictures[i].second && (i == 0 || !studio.pictures[i - 1].second))
        flashes.push_back(Ms(studio.pictures[i].first, click));
    // The first picture is shown as the file is put in place, before it plays (its position runs from its
    // opening): its pair is given apart.
    std::vector<double> offsets, absolute;
    double firstPair = NAN;
    for (double f : flashes) {
      double best = 1e9;
      for (size_t b : beeps) {
        const double at = Ms(r.TimeOf(b), click);
        if (std::fabs(at - f) < std::fabs(best)) best = at - f;
      }
      if (std::fabs(best) >= 600) continue;
      if (f == flashes.front()) {
        firstPair = best;
        continue;
      }
      offsets.push_back(best);
      absolute.push_back(std::fabs(best));
    }
    size_t first = frames, last = 0;
    for (size_t f = framesBefore; f < frames; f++)
      if (Peak(r, f) > 1000) {
        first = std::min(first, f);
        last = f;
      }
    const auto silences = first < last ? Silences(r, 5, first, last) : std::vector<std::pair<size_t, double>>{};
    double silent = 0;
    for (const auto& s : silences) silent += s.second;
    printf("  flashes %zu, beeps %zu, paired after the first picture %zu\n", flashes.size(), beeps.size(),
           offsets.size());
    printf("  A/V offset (beep onset - flash publication): p50 %+.0f ms, |offset| p50 %.0f ms, max %.0f ms; "
           "the first picture's %+.0f ms, the last %+.0f ms\n",
           Percentile(offsets, 0.5), Percentile(absolute, 0.5), Percentile(absolute, 1.0), firstPair,
           offsets.empty() ? NAN : offsets.back());
    printf("  silences inside the sound (5 ms or more): %zu, %.0f ms in all; underruns %llu\n", silences.size(), silent,
           static_cast<unsigned long long>(plat::wave::testing::Underruns()));
    if (!silences.empty()) {
      printf("  each (length at time after the click):");
      for (const auto& s : silences) printf(" %.0f ms@%.1fs", s.second, Ms(r.TimeOf(s.first), click) / 1000);
      printf("\n");
    }
    // The offset's course: the sound card's clock against the pictures', and what the correction keeps of it.
    if (offsets.size() >= 20) {
      const size_t tenth = offsets.size() / 10;
      const std::vector<double> early(offsets.begin(), offsets.begin() + tenth), late(offsets.end() - tenth, offsets.end());
      printf("  A/V offset p50 over the first tenth %+.0f ms, over the last tenth %+.0f ms\n", Percentile(early, 0.5),
             Percentile(late, 0.5));
    }
  } else if (mode == "start" || mode == "loop") {
    std::vector<size_t> starts = Onsets(r, 300, 150);
    double firstSound = NAN;
    for (size_t s : starts)
      if (s >= framesBefore) {
        firstSound = Ms(r.TimeOf(s), click);
        break;
      }
    printf("  first sound %.0f ms after the click\n", firstSound);
    if (mode == "loop") {
      const auto [first, last] = SoundSpan(r, framesBefore, 2000);
      std::vector<double> gaps;
      for (const auto& s : first < last ? Silences(r, 5, first, last) : std::vector<std::pair<size_t, double>>{})
        gaps.push_back(s.second);
      printf("  repetitions %zu; silences between them:", gaps.size() + 1);
      for (double g : gaps) printf(" %.0f", g);
      printf(" ms; p50 %.0f ms, max %.0f ms\n", Percentile(gaps, 0.5), Percentile(gaps, 1.0));
    }
  } else if (mode == "looppoint") {
    // A replay shows as the picture's level falling back: the last picture stood from its first publication to
    // the new pass's first; the new pass's first level tells the frames it skipped (9 levels a frame from 8).
    std::vector<double> stills, skipped;
    for (size_t i = 1; i < studio.levels.size(); i++) {
      if (studio.levels[i] + 100 > studio.levels[i - 1]) continue;
      size_t first = i - 1;
      while (first > 0 && std::abs(studio.levels[first - 1] - studio.levels[i - 1]) <= 3) first--;
      stills.push_back(Ms(studio.pictures[i].first, studio.pictures[first].first));
      skipped.push_back(std::max(0.0, std::round((studio.levels[i] - 8) / 9.0)));
    }
    // The tone never stops inside a pass: every silence is at a replay. On the null device it is timed on the
    // clock, from a sound to the next: two passes' sounds come from two devices, whose samples follow one another
    // in the recording without the time between them.
    const auto [first, last] = SoundSpan(r, framesBefore, 1000);
    std::vector<double> gaps;
    if (r.continuous) {
      for (const auto& g : first < last ? Silences(r, 5, first, last) : std::vector<std::pair<size_t, double>>{})
        gaps.push_back(g.second);
    }
    for (size_t f = first + 1, loud = first; !r.continuous && f <= last && first < last; f++) {
      if (Peak(r, f) < 8) continue;
      const double ms = Ms(r.TimeOf(f), r.TimeOf(loud));
      if (ms >= 5) gaps.push_back(ms);
      loud = f;
    }
    int loudest = 0;
    for (size_t f = 0; f < frames; f++) loudest = std::max(loudest, Peak(r, f));
    const std::vector<size_t> beeps = Onsets(r, loudest * 60 / 100, 400);
    std::vector<double> spacing;
    for (size_t i = 1; i < beeps.size(); i++) spacing.push_back(Ms(r.TimeOf(beeps[i]), r.TimeOf(beeps[i - 1])));
    printf("  replays %zu; last picture on air at a replay: p50 %.0f ms, max %.0f ms (one frame is 40 ms); "
           "frames skipped at a new start: max %.0f\n",
           stills.size(), Percentile(stills, 0.5), Percentile(stills, 1.0), Percentile(skipped, 1.0));
    printf("  silences in the sound %zu: p50 %.0f ms, max %.0f ms; beep spacing min %.0f ms, max %.0f ms "
           "(the clip is 1000 ms)\n",
           gaps.size(), Percentile(gaps, 0.5), Percentile(gaps, 1.0), Percentile(spacing, 0.0),
           Percentile(spacing, 1.0));
  } else if (mode == "looptick") {
    printf("  longest message-loop step %.0f ms at %.1f s; longest time without a picture %.0f ms at %.1f s\n",
           studio.longestStepMs, Ms(studio.longestStepAt, click) / 1000, studio.longestQuietMs,
           Ms(studio.longestQuietAt, click) / 1000);
    printf("  steps over 20 ms:");
    for (const auto& s : studio.steps) printf(" %.0f@%.1fs(0x%x)", s.ms, Ms(s.at, click) / 1000, s.message);
    printf("\n");
  }
  studio.Close();
  return 0;
}
