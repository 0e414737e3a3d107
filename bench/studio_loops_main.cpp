// Loop points of the running studio, measured from outside the process as a viewer and a listener meet them: the
// program is started and driven through its own windows with X input (the guest's login, the page's buttons found
// in its control map, a file picked in its file dialog), the live section is polled every millisecond and the
// sound is recorded from a PulseAudio null sink's monitor (parec). bench/studio_loops.sh prepares the display, the
// sound server and the clips.
//
//   studio_loops --program FOLDER --video CLIP [--video CLIP ...] [--sound FILE] [--seconds N] [--monitor NAME]
//                [--gone CLIP] [--after-stop N [--expose]]
//
// A clip is 1 s of pictures that brighten frame by frame (one level of the ramp a picture) over a steady tone
// with a beep at its start; the sound file is the tone with its beep. Each clip is played with "Boucle" on in a
// studio of its own: per pass, the distinct pictures (the first pass, the one "Lecture" started, apart) and the
// level of its last one, at each loop point the time the last picture stayed on air before the next pass's first,
// the silences in the sound and the beeps' spacing; then a "Stop" clicked in a
// pass's last 600 ms: from the click to the page's change (its "Lecture" shown) and whether a pass went on air
// after it. The sound file is played looping on the "Sons" page: its silences and beeps' spacing. With --gone, a
// clip listed beside the first and deleted from disk once listed is played by its row's own button while the first
// loops: the longest time without a new picture from the click to 10 s after it, the loads in the trace, the boxes
// open, and whether the page still reaches the clip on air ("Pause" shown, then "Stop"). With --after-stop N, the
// clip (a white first picture, then grey ones with a white flash and a beep at each second) is played N times with
// "Lecture" 0.2 s to 3 s after "Stop": the first picture published after each click, what aired before the clip's
// first picture, and the A/V offsets of each start's first 4 s; with --expose, the main window is also exposed every
// 5 ms for 300 ms after each click (as when a window over it closes), each a paint between the published pictures.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/Programs.h"
#include "support/TempDir.h"
#include "support/X11Windows.h"

using Clock = std::chrono::steady_clock;
using testsupport::ChildProcess;
using testsupport::RunProgram;

namespace {

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(a - b).count(); }
void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

struct Rect {
  long left = 0, top = 0, right = 0, bottom = 0;
  long cx() const { return (left + right) / 2; }
  long cy() const { return (top + bottom) / 2; }
};

// The published pictures: when each new one was first seen, and the ramp's level at the middle of the picture.
struct Publications {
  std::vector<std::pair<Clock::time_point, int>> levels;
};

// Polls the live section every millisecond; a picture is new when a few sampled pixels change.
class SectionPoller {
 public:
  void Start() {
    thread_ = std::thread([this] { Run(); });
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  Publications Take() {
    std::lock_guard<std::mutex> lock(lock_);
    return seen_;
  }
  // The number of new pictures seen since `from`.
  size_t CountSince(Clock::time_point from) {
    std::lock_guard<std::mutex> lock(lock_);
    size_t n = 0;
    for (const auto& p : seen_.levels) n += p.first >= from ? 1 : 0;
    return n;
  }

 private:
  void Run() {
    uint64_t last = 0;
    while (!stop_) {
      const int fd = shm_open("/vozovovi_shmem", O_RDONLY, 0);
      struct stat st {};
      if (fd < 0 || fstat(fd, &st) != 0 || st.st_size < 54 + 4096) {
        if (fd >= 0) close(fd);
        Pause(5);
        continue;
      }
      const size_t size = static_cast<size_t>(st.st_size);
      void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
      close(fd);
      if (map == MAP_FAILED) {
        Pause(5);
        continue;
      }
      const auto* b = static_cast<const unsigned char*>(map);
      while (!stop_) {
        int width = 0, height = 0;
        int16_t bits = 0;
        std::memcpy(&width, b + 18, 4);
        std::memcpy(&height, b + 22, 4);
        std::memcpy(&bits, b + 28, 2);
        if (b[0] != 'B' || bits != 24 || width <= 0 || height == 0) {
          Pause(1);
          continue;
        }
        const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
        const size_t rows = static_cast<size_t>(height < 0 ? -height : height);
        if (54 + rows * stride > size) break;
        // Five pixels on the middle row and column: the picture's level and its identity.
        uint64_t key = 0;
        int centre = 0;
        for (int k = 1; k <= 5; ++k) {
          const size_t at = 54 + (rows * k / 6) * stride + (static_cast<size_t>(width) * k / 6) * 3;
          key = key * 1000003 + (b[at] | (b[at + 1] << 8) | (b[at + 2] << 16));
          if (k == 3) centre = (b[at] + b[at + 1] + b[at + 2]) / 3;
        }
        if (key != last) {
          last = key;
          std::lock_guard<std::mutex> lock(lock_);
          seen_.levels.emplace_back(Clock::now(), centre);
        }
        Pause(1);
      }
      munmap(map, size);
    }
  }

  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  Publications seen_;
};

// The sink's monitor, recorded with parec: 44.1 kHz stereo 16-bit, in one continuous stream.
class Recorder {
 public:
  bool Start(const std::string& monitor) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      execlp("parec", "parec", "-d", monitor.c_str(), "--format=s16le", "--rate=44100", "--channels=2",
             "--latency-msec=10", "--raw", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    fd_ = fds[0];
    thread_ = std::thread([this] {
      char buffer[8192];
      for (;;) {
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        std::lock_guard<std::mutex> lock(lock_);
        bytes_.insert(bytes_.end(), buffer, buffer + n);
        marks_.emplace_back(Clock::now(), bytes_.size() / 4);
      }
    });
    return pid_ > 0;
  }
  // When frame f (of the samples Stop gives) was heard: the frames came in runs that end at their mark.
  Clock::time_point TimeOf(size_t f) const {
    const auto it =
        std::lower_bound(marks_.begin(), marks_.end(), f + 1,
                         [](const std::pair<Clock::time_point, size_t>& m, size_t n) { return m.second < n; });
    if (it == marks_.end()) return marks_.empty() ? Clock::time_point() : marks_.back().first;
    return it->first - std::chrono::microseconds(static_cast<long>((it->second - f) * 1e6 / 44100));
  }
  std::vector<int16_t> Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
    std::vector<int16_t> samples(bytes_.size() / 2);
    std::memcpy(samples.data(), bytes_.data(), samples.size() * 2);
    return samples;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::thread thread_;
  std::mutex lock_;
  std::vector<char> bytes_;
  std::vector<std::pair<Clock::time_point, size_t>> marks_;  // (when, frames so far)
};

struct SoundFigures {
  std::vector<double> silences;  // ms, each 5 ms or more, between the first and the last sound
  std::vector<double> silenceAt;  // s from the first sound
  std::vector<double> spacing;   // ms between beep onsets
};

constexpr size_t kWindow = 44;  // frames: 1 ms windows

// The loudest sample of each 1 ms window.
std::vector<int> WindowPeaks(const std::vector<int16_t>& s) {
  std::vector<int> peak(s.size() / 2 / kWindow, 0);
  for (size_t w = 0; w < peak.size(); ++w)
    for (size_t i = w * kWindow * 2; i < (w + 1) * kWindow * 2; ++i) peak[w] = std::max(peak[w], std::abs(int(s[i])));
  return peak;
}

// The beep is four times as loud as the tone: the windows of its onsets in [first, last), each after 400 ms
// without it.
std::vector<size_t> BeepOnsets(const std::vector<int>& peak, size_t first, size_t last) {
  std::vector<size_t> onsets;
  long loud = -100000;
  for (size_t w = first; w < last; ++w) {
    if (peak[w] <= 14000) continue;
    if (static_cast<long>(w) - loud > 400) onsets.push_back(w);
    loud = static_cast<long>(w);
  }
  return onsets;
}

SoundFigures Analyse(const std::vector<int16_t>& s) {
  SoundFigures f;
  const std::vector<int> peak = WindowPeaks(s);
  size_t first = 0, last = peak.size();
  while (first < peak.size() && peak[first] < 1500) ++first;
  while (last > first && peak[last - 1] < 1500) --last;
  for (size_t w = first, quiet = 0; w < last; ++w) {
    if (peak[w] < 300) {
      ++quiet;
    } else {
      if (quiet >= 5) {
        f.silences.push_back(static_cast<double>(quiet));
        f.silenceAt.push_back(static_cast<double>(w - quiet - first) / 1000.0);
      }
      quiet = 0;
    }
  }
  const std::vector<size_t> onsets = BeepOnsets(peak, first, last);
  for (size_t i = 1; i < onsets.size(); ++i) f.spacing.push_back(static_cast<double>(onsets[i] - onsets[i - 1]));
  return f;
}

// The running studio, driven as its operator would.
class Studio {
 public:
  Studio(std::string program, std::string run) : program_(std::move(program)), run_(std::move(run)) {}
  ~Studio() { Quit(); }

  bool Start(const std::string& chosenFile) {
    dpy_ = XOpenDisplay(nullptr);
    if (!dpy_) return false;
    XSelectInput(dpy_, DefaultRootWindow(dpy_), SubstructureNotifyMask);
    RunProgram({"mkdir", "-p", run_ + "/map", run_ + "/xdg", run_ + "/stub"});
    chmod((run_ + "/xdg").c_str(), 0700);
    // The operator's choice in the file dialog: the clip.
    std::ofstream(run_ + "/stub/zenity") << "#!/bin/sh\nprintf '%s\\n' \"$STUDIO_LOOPS_CHOSEN\"\n";
    chmod((run_ + "/stub/zenity").c_str(), 0755);
    const char* path = getenv("PATH");
    if (!process_.Start({program_ + "/Tessaly"},
                        {"XDG_RUNTIME_DIR=" + run_ + "/xdg", "TESSALY_CONTROL_MAP=" + run_ + "/map",
                         "STUDIO_LOOPS_CHOSEN=" + chosenFile, "PATH=" + run_ + "/stub:" + (path ? path : "")}))
      return false;
    const Window login = testsupport::WaitForMapNotify(dpy_, "UILoginFrame", 30000);
    if (!login) return false;
    const std::string id = std::to_string(login);
    Pause(300);
    RunProgram({"xdotool", "windowactivate", "--sync", id}, testsupport::Output::Quiet);
    RunProgram({"xdotool", "windowfocus", "--sync", id}, testsupport::Output::Quiet);
    RunProgram({"xdotool", "type", "--delay", "5", Guest()});
    RunProgram({"xdotool", "key", "Return"});
    RunProgram({"xdotool", "type", "x"});
    RunProgram({"xdotool", "key", "Return"});
    main_ = testsupport::WaitForMapNotify(dpy_, "UIMainFrame", 30000);
    return main_ != 0;
  }

  // Picks the chosen file into a page's library and selects its row: the page's option, its file button, the
  // menu's "file", then the folder's row and the file's row under it.
  bool PickFile(const char* option, const char* button, const char* list) {
    if (!Click(option) || !Click(button)) return false;
    Rect file, listRect;
    if (!WaitControl("MenuSearchFileWindow", "file", file)) return false;
    const std::string menu = WaitWindowOfClass("MenuSearchFileWindow");
    if (menu.empty() || !ClickIn(std::stoul(menu), file)) return false;
    if (!WaitControl("UIMainFrame", list, listRect)) return false;
    std::vector<Rect> rows;
    if (!Rows(listRect, 1, rows) || !ClickIn(main_, rows[0]) || !Rows(listRect, 2, rows)) return false;
    return ClickIn(main_, rows[1]);
  }

  // Clicks the row at `index` (from 0) of a page's list, once the list shows that many.
  bool ClickRow(const char* list, size_t index) {
    Rect listRect;
    std::vector<Rect> rows;
    return WaitControl("UIMainFrame", list, listRect) && Rows(listRect, index + 1, rows) && ClickIn(main_, rows[index]);
  }

  // The visible windows of a class (the boxes are "#32770").
  static size_t WindowsOfClass(const std::string& windowClass) {
    std::string out;
    testsupport::RunProgramOutput({"xdotool", "search", "--onlyvisible", "--class", windowClass}, out);
    return static_cast<size_t>(std::count(out.begin(), out.end(), '\n'));
  }

  // Answers the boxes open with their default button.
  static void AnswerBoxes() {
    std::string out;
    testsupport::RunProgramOutput({"xdotool", "search", "--onlyvisible", "--class", "#32770"}, out);
    std::stringstream ids(out);
    std::string id;
    while (ids >> id) {
      RunProgram({"xdotool", "windowfocus", "--sync", id}, testsupport::Output::Quiet);
      RunProgram({"xdotool", "key", "Return"}, testsupport::Output::Quiet);
    }
  }

  // Lines of the program's trace that hold `text`.
  size_t TraceCount(const std::string& text) const {
    std::ifstream trace(program_ + "/report/trace.log", std::ios::binary);
    std::string line;
    size_t n = 0;
    while (std::getline(trace, line)) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }

  // settle: leaves the studio time to handle the click and paint before the next step.
  bool Click(const std::string& name, bool settle = true) {
    Rect r;
    return WaitControl("UIMainFrame", name, r) && ClickIn(main_, r, settle);
  }

  // The main window's whole area exposed, as when a window over it closes: the studio repaints it.
  void ExposeWindow() {
    XClearArea(dpy_, main_, 0, 0, 0, 0, True);
    XFlush(dpy_);
  }

  // Whether the main window's map shows the control now.
  bool Shows(const std::string& name) { return !Places("UIMainFrame", name).empty(); }

  void Quit() {
    if (process_.pid() > 0) {
      kill(process_.pid(), SIGTERM);
      process_.Wait(10000);
    }
    if (dpy_) XCloseDisplay(dpy_);
    dpy_ = nullptr;
  }

 private:
  std::string Guest() const {
    std::ifstream ini(program_ + "/deployment.ini");
    std::string line;
    while (std::getline(ini, line)) {
      if (line.rfind("GuestAccount=", 0) == 0) {
        std::string v = line.substr(13);
        while (!v.empty() && (v.back() == '\r' || v.back() == ' ')) v.pop_back();
        return v;
      }
    }
    return "invite";
  }

  static std::string WaitWindowOfClass(const std::string& windowClass) {
    for (int i = 0; i < 100; ++i) {
      std::string out;
      testsupport::RunProgramOutput({"xdotool", "search", "--onlyvisible", "--class", windowClass}, out);
      if (!out.empty()) return out.substr(0, out.find('\n'));
      Pause(100);
    }
    return std::string();
  }

  std::vector<Rect> Places(const std::string& windowClass, const std::string& name) const {
    std::ifstream file(run_ + "/map/" + windowClass + ".map");
    std::stringstream text;
    text << file.rdbuf();
    std::vector<Rect> out;
    std::string n;
    Rect r;
    while (text >> n >> r.left >> r.top >> r.right >> r.bottom)
      if (n == name) out.push_back(r);
    return out;
  }

  bool WaitControl(const std::string& windowClass, const std::string& name, Rect& r) const {
    for (int i = 0; i < 200; ++i) {
      const std::vector<Rect> places = Places(windowClass, name);
      if (!places.empty()) {
        r = places.front();
        return true;
      }
      Pause(50);
    }
    std::fprintf(stderr, "no visible control %s\n", name.c_str());
    return false;
  }

  bool Rows(const Rect& list, size_t count, std::vector<Rect>& rows) const {
    for (int i = 0; i < 200; ++i) {
      rows.clear();
      for (const Rect& r : Places("UIMainFrame", "nickname"))
        if (r.top >= list.top && r.bottom <= list.bottom) rows.push_back(r);
      if (rows.size() >= count) return true;
      Pause(50);
    }
    return false;
  }

  bool ClickIn(Window window, const Rect& r, bool settle = true) {
    XWindowAttributes attrs{};
    if (!XGetWindowAttributes(dpy_, window, &attrs)) return false;
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(dpy_, window, DefaultRootWindow(dpy_), 0, 0, &x, &y, &child);
    const bool ok = RunProgram({"xdotool", "mousemove", std::to_string(x + r.cx()), std::to_string(y + r.cy()),
                                "click", "1"}) == 0;
    if (settle) Pause(150);
    return ok;
  }

  const std::string program_, run_;
  Display* dpy_ = nullptr;
  Window main_ = 0;
  ChildProcess process_;
};

// The passes of a looping ramp clip, as published: a pass starts where the level falls back. The first pass is the
// one "Lecture" started (`play`, the click): from the picture on air then when it is the ramp's first, else from
// the first one published after the click.
void ReportPictures(const Publications& p, Clock::time_point play) {
  const auto distinctIn = [&p](size_t from, size_t to) {
    int pictures = 1;
    for (size_t k = from + 1; k < to; ++k) pictures += std::abs(p.levels[k].second - p.levels[k - 1].second) > 2 ? 1 : 0;
    return pictures;
  };
  std::vector<size_t> loops;
  for (size_t i = 1; i < p.levels.size(); ++i)
    if (p.levels[i].second + 60 <= p.levels[i - 1].second) loops.push_back(i);
  std::vector<double> stills, distinct, lastLevels;
  for (size_t n = 0; n < loops.size(); ++n) {
    const size_t i = loops[n], passStart = n > 0 ? loops[n - 1] : 0;
    // The old pass's last picture: from its first publication (neighbouring levels within 2 are one picture).
    size_t first = i - 1;
    while (first > passStart && std::abs(p.levels[first - 1].second - p.levels[i - 1].second) <= 2) --first;
    lastLevels.push_back(p.levels[i - 1].second);
    if (n > 0) {
      stills.push_back(Ms(p.levels[i].first, p.levels[first].first));
      distinct.push_back(distinctIn(passStart, i));
    }
  }
  if (!loops.empty()) {
    size_t start = 0;
    while (start < loops[0] && p.levels[start].first < play) ++start;
    if (start > 0 && std::abs(p.levels[start - 1].second - p.levels[loops[0]].second) <= 2) --start;
    if (start < loops[0])
      std::printf("  the first pass (\"Lecture\"): %d distinct pictures, its last at level %d\n",
                  distinctIn(start, loops[0]), p.levels[loops[0] - 1].second);
  }
  std::printf("  passes %zu; distinct pictures per pass: min %.0f, p50 %.0f, max %.0f (the clip has 25)\n",
              distinct.size(), Percentile(distinct, 0), Percentile(distinct, 0.5), Percentile(distinct, 1));
  std::printf("    each:");
  for (double d : distinct) std::printf(" %.0f", d);
  std::printf("\n");
  int top = 0;
  for (const auto& level : p.levels) top = std::max(top, level.second);
  const size_t reaching = static_cast<size_t>(
      std::count_if(lastLevels.begin(), lastLevels.end(), [top](double l) { return l >= top - 2; }));
  std::printf("  the last picture's level at the loop points: min %.0f, max %.0f, %zu of %zu at the highest level "
              "published (%d; the ramp's last is about 233)\n",
              Percentile(lastLevels, 0), Percentile(lastLevels, 1), reaching, lastLevels.size(), top);
  std::printf("  last picture on air at a loop point: p50 %.0f ms, max %.0f ms over %zu loop points\n",
              Percentile(stills, 0.5), Percentile(stills, 1), stills.size());
  std::printf("    each:");
  for (double s : stills) std::printf(" %.0f", s);
  std::printf("\n");
}

void ReportSound(const char* what, const std::vector<int16_t>& samples) {
  const SoundFigures f = Analyse(samples);
  double total = 0;
  for (double s : f.silences) total += s;
  std::printf("  %s: silences (5 ms or more) %zu, p50 %.0f ms, max %.0f ms, %.0f ms in all; beep spacing min %.0f "
              "ms, p50 %.0f ms, max %.0f ms over %zu loops\n",
              what, f.silences.size(), Percentile(f.silences, 0.5), Percentile(f.silences, 1), total,
              Percentile(f.spacing, 0), Percentile(f.spacing, 0.5), Percentile(f.spacing, 1), f.spacing.size());
  // The long ones, where they fell.
  for (size_t i = 0; i < f.silences.size(); ++i)
    if (f.silences[i] >= 20) std::printf("    %.0f ms at %.2f s\n", f.silences[i], f.silenceAt[i]);
}

void Load() {
  std::ifstream l("/proc/loadavg");
  double a = 0, b = 0, c = 0;
  l >> a >> b >> c;
  std::printf("  load average %.2f %.2f %.2f\n", a, b, c);
}

struct StopFigures {
  double toPage = NAN;     // ms from the click to the page's "Lecture" shown (its map rewritten)
  size_t passesAfter = 0;  // passes that began on air after the click
};

// Waits for a pass to begin on air, clicks "Stop" `into` ms after its first picture, and watches the page and the
// live picture.
StopFigures StopInAPass(Studio& studio, SectionPoller& poller, int into) {
  StopFigures f;
  Clock::time_point passStart{};
  for (int tries = 0; tries < 200 && passStart == Clock::time_point{}; ++tries) {
    const Publications p = poller.Take();
    for (size_t i = p.levels.size(); i-- > 1;) {
      if (p.levels[i].second + 60 <= p.levels[i - 1].second && Ms(Clock::now(), p.levels[i].first) < into - 20) {
        passStart = p.levels[i].first;
        break;
      }
    }
    if (passStart == Clock::time_point{}) Pause(5);
  }
  if (passStart == Clock::time_point{}) return f;
  std::this_thread::sleep_until(passStart + std::chrono::milliseconds(into));
  const Clock::time_point click = Clock::now();
  studio.Click("stop_v_btn", false);
  for (int i = 0; i < 3000 && std::isnan(f.toPage); ++i) {
    if (studio.Shows("play_v_btn") && !studio.Shows("pause_v_btn")) f.toPage = Ms(Clock::now(), click);
    Pause(1);
  }
  Pause(1500);
  // A pass that went on air after the stop shows as the level falling back.
  const Publications q = poller.Take();
  for (size_t i = 1; i < q.levels.size(); ++i)
    f.passesAfter += q.levels[i].first > click && q.levels[i].second + 60 <= q.levels[i - 1].second ? 1 : 0;
  return f;
}

// The page a file is picked into (its option, file button and list), what its file is and how its heading ends.
struct Page {
  const char* option;
  const char* button;
  const char* list;
  const char* what;
  const char* heading;
};
constexpr Page kVideos{"option_4", "sel_file_v_btn", "list_file_v", "clip", ""};
constexpr Page kSounds{"option_9", "sel_file_a_btn", "list_file_a", "sound", " (Sons)"};

// Runs `play` in a studio of its own (its own run folder) once it came up with `file` picked into the page's
// library and selected; 1 when it did not come up.
int WithStudio(const std::string& program, const std::string& file, const Page& page,
               const std::function<int(Studio&)>& play) {
  testsupport::TempDir run("studio-loops");
  Studio studio(program, run.path());
  const std::string first = file.substr(0, file.find('\n'));  // the files chosen, one a line
  std::printf("%s%s\n", first.substr(first.rfind('/') + 1).c_str(), page.heading);
  if (!studio.Start(file) || !studio.PickFile(page.option, page.button, page.list)) {
    std::fprintf(stderr, "  the studio did not come up with the %s\n", page.what);
    return 1;
  }
  return play(studio);
}

int PlayVideo(Studio& studio, int seconds, const std::string& monitor) {
  SectionPoller poller;
  Recorder recorder;
  poller.Start();
  const bool recording = !monitor.empty() && recorder.Start(monitor);
  studio.Click("loop_v_btn");
  const Clock::time_point play = Clock::now();
  studio.Click("play_v_btn");
  Pause(seconds * 1000);
  const Publications loops = poller.Take();
  const std::vector<int16_t> sound = recording ? recorder.Stop() : std::vector<int16_t>{};
  // A stop clicked in the last 600 ms of a pass (650 ms after its first picture, the clip lasting 1 s), then, for
  // comparison, one clicked early in a pass (200 ms in).
  const StopFigures late = StopInAPass(studio, poller, 650);
  studio.Click("play_v_btn");
  Pause(2500);
  const StopFigures early = StopInAPass(studio, poller, 200);
  poller.Stop();
  studio.Quit();
  ReportPictures(loops, play);
  if (recording) ReportSound("the clip's sound", sound);
  std::printf("  Stop 650 ms into a pass: the page's \"Lecture\" %.0f ms after the click, passes on air after it %zu; "
              "200 ms into a pass: %.0f ms, %zu\n",
              late.toPage, late.passesAfter, early.toPage, early.passesAfter);
  Load();
  return 0;
}

// The clip loops; the second row's file was deleted from disk; its row is selected and its own play button clicked.
int FailedPlay(Studio& studio, const std::string& gone) {
  if (std::remove(gone.c_str()) != 0) {
    std::fprintf(stderr, "  could not delete %s\n", gone.c_str());
    return 1;
  }
  SectionPoller poller;
  poller.Start();
  studio.Click("loop_v_btn");
  studio.Click("play_v_btn");
  Pause(3000);
  if (!studio.ClickRow(kVideos.list, 2)) {
    std::fprintf(stderr, "  no row for the deleted clip\n");
    return 1;
  }
  const size_t loadsBefore = studio.TraceCount("Entered LOAD_VIDEO");
  const Clock::time_point click = Clock::now();
  if (!studio.Click("play_item", false)) return 1;
  Pause(10000);
  const Clock::time_point end = click + std::chrono::seconds(10);
  const size_t loads = studio.TraceCount("Entered LOAD_VIDEO") - loadsBefore;
  const size_t failures = studio.TraceCount("Error UIFileVideo::vcCaptureVideo");
  const size_t boxes = Studio::WindowsOfClass("#32770");
  const bool pauseShown = studio.Shows("pause_v_btn");
  const Publications p = poller.Take();
  // The longest time without a new picture, from the click to 10 s after it.
  double longest = 0, longestAt = 0;
  Clock::time_point last = click;
  size_t pictures = 0, passes = 0;
  for (size_t i = 0; i < p.levels.size(); ++i) {
    const Clock::time_point at = p.levels[i].first;
    if (at <= click || at > end) continue;
    ++pictures;
    if (i > 0 && p.levels[i].second + 60 <= p.levels[i - 1].second) ++passes;
    if (Ms(at, last) > longest) {
      longest = Ms(at, last);
      longestAt = Ms(last, click);
    }
    last = at;
  }
  if (Ms(end, last) > longest) {
    longest = Ms(end, last);
    longestAt = Ms(last, click);
  }
  Studio::AnswerBoxes();
  Pause(500);
  const size_t boxesLeft = Studio::WindowsOfClass("#32770");
  // The page reaches the clip on air: "Stop" stops it.
  studio.Click("stop_v_btn");
  bool stopped = false;
  for (int i = 0; i < 4000 && !stopped; ++i) {
    stopped = studio.Shows("play_v_btn") && !studio.Shows("pause_v_btn");
    Pause(1);
  }
  poller.Stop();
  studio.Quit();
  std::printf("  a deleted clip's row played while the clip loops: longest without a new picture %.0f ms (from %.0f ms) "
              "over the 10 s after the click (%zu new pictures, %zu loop points); LOAD_VIDEO %zu, open failures %zu, boxes open %zu (%zu "
              "once answered); \"Pause\" shown %s, \"Stop\" reached the clip %s\n",
              longest, longestAt, pictures, passes, loads, failures, boxes, boxesLeft, pauseShown ? "yes" : "no",
              stopped ? "yes" : "no");
  Load();
  return 0;
}

// "Lecture" after "Stop", `starts` times, each clicked 0.2 s to 3 s after its stop (spread evenly). The clip's first
// picture is white; the others are grey, a ramp through each second, but for a white flash at each second with a
// beep in its sound. Per start: the picture on air at the click, the first new picture published after it, what aired
// before the clip's first picture (black: the logo alone; grey: it was passed over), and the A/V offsets (beep -
// flash) over the start's first 4 s.
int PlaysAfterStop(Studio& studio, int starts, const std::string& monitor, bool expose) {
  SectionPoller poller;
  Recorder recorder;
  poller.Start();
  const bool recording = !monitor.empty() && recorder.Start(monitor);
  studio.Click("play_v_btn");
  Pause(2000);
  std::vector<Clock::time_point> clicks;
  std::vector<double> gaps;
  for (int i = 0; i < starts; ++i) {
    const Clock::time_point stop = Clock::now();
    studio.Click("stop_v_btn", false);
    std::this_thread::sleep_until(stop + std::chrono::milliseconds(200 + 2800 * i / std::max(1, starts - 1)));
    for (int k = 0; k < 2000 && !studio.Shows("play_v_btn"); ++k) Pause(1);
    clicks.push_back(Clock::now());
    gaps.push_back(Ms(clicks.back(), stop));
    studio.Click("play_v_btn", false);
    for (int k = 0; expose && k < 60; ++k) {
      studio.ExposeWindow();
      Pause(5);
    }
    // "Stop" comes half a second past a flash, so the picture left on air is grey: the next start's white first
    // picture is then seen as new.
    Pause(expose ? 4200 : 4500);
  }
  studio.Click("stop_v_btn");
  const Publications p = poller.Take();
  poller.Stop();
  const std::vector<int16_t> sound = recording ? recorder.Stop() : std::vector<int16_t>{};
  const size_t loads = studio.TraceCount("Entered LOAD_VIDEO");
  studio.Quit();
  std::vector<Clock::time_point> beeps;
  const std::vector<int> peaks = WindowPeaks(sound);
  for (size_t w : BeepOnsets(peaks, 0, peaks.size())) beeps.push_back(recorder.TimeOf(w * kWindow));
  const auto white = [](int level) { return level >= 200; };
  const auto black = [](int level) { return level < 40; };
  std::vector<double> firstAt, offsets;
  int firstIsWhite = 0, blackBefore = 0, passedOver = 0, missing = 0;
  double blackMost = 0;
  for (size_t i = 0; i < clicks.size(); ++i) {
    const Clock::time_point click = clicks[i], end = click + std::chrono::milliseconds(4000);
    int onAir = -1;
    std::vector<std::pair<Clock::time_point, int>> after;
    for (const auto& l : p.levels) {
      if (l.first < click) onAir = l.second;
      else if (l.first < end) after.push_back(l);
    }
    // The clip's first picture: the first white one, unless grey ones came before it (then it is a flash).
    size_t first = after.size();
    for (size_t k = 0; k < after.size() && first == after.size(); ++k)
      if (white(after[k].second)) first = k;
    // Black on air before it: each black picture until the next picture.
    bool greyBefore = false;
    double blackMs = 0;
    for (size_t k = 0; k < first; ++k) {
      greyBefore = greyBefore || !black(after[k].second);
      if (black(after[k].second)) blackMs += Ms(k + 1 < after.size() ? after[k + 1].first : end, after[k].first);
    }
    const bool found = first < after.size() && !greyBefore;
    missing += first == after.size() ? 1 : 0;
    passedOver += first < after.size() && greyBefore ? 1 : 0;
    firstIsWhite += !after.empty() && white(after[0].second) ? 1 : 0;
    blackBefore += blackMs > 0 ? 1 : 0;
    blackMost = std::max(blackMost, blackMs);
    if (found) firstAt.push_back(Ms(after[first].first, click));
    std::string list;
    for (size_t k = first + 1; k < after.size(); ++k) {
      if (!white(after[k].second) || white(after[k - 1].second)) continue;
      double best = 1e9;
      for (const Clock::time_point& b : beeps)
        if (std::fabs(Ms(b, after[k].first)) < std::fabs(best)) best = Ms(b, after[k].first);
      if (std::fabs(best) > 500) continue;  // no beep near it (they come every second)
      offsets.push_back(std::fabs(best));
      char one[16];
      std::snprintf(one, sizeof one, " %+.0f", best);
      list += one;
    }
    std::string firstText = first < after.size() ? "passed over" : "missing";
    if (found) firstText = "at " + std::to_string(static_cast<int>(firstAt.back())) + " ms";
    std::printf(
        "  start %2zu, %4.0f ms after Stop: on air at the click %3d; first new picture %4.0f ms after it, "
        "level %3d; the clip's first picture %s, black before it %3.0f ms; A/V offsets (ms, beep - flash)%s\n",
        i + 1, gaps[i], onAir, after.empty() ? NAN : Ms(after[0].first, click), after.empty() ? -1 : after[0].second,
        firstText.c_str(), blackMs, list.c_str());
  }
  std::printf(
      "  %zu starts: the first new picture published is the clip's first (white) in %d; black (the logo "
      "alone) before the first picture in %d (longest %.0f ms); first picture passed over in %d, missing in %d\n",
      clicks.size(), firstIsWhite, blackBefore, blackMost, passedOver, missing);
  std::printf(
      "  the first picture after the click: p50 %.0f ms, max %.0f ms; |A/V offset| over the first 4 s: p50 "
      "%.0f ms, max %.0f ms (%zu flashes); LOAD_VIDEO in the trace %zu\n",
      Percentile(firstAt, 0.5), Percentile(firstAt, 1), Percentile(offsets, 0.5), Percentile(offsets, 1),
      offsets.size(), loads);
  Load();
  return 0;
}

int PlaySound(Studio& studio, int seconds, const std::string& monitor) {
  Recorder recorder;
  if (monitor.empty() || !recorder.Start(monitor)) {
    std::fprintf(stderr, "  no monitor to record\n");
    return 1;
  }
  studio.Click("loop_a_btn");
  studio.Click("play_a_btn");
  Pause(seconds * 1000);
  studio.Click("stop_a_btn");
  Pause(300);
  const std::vector<int16_t> sound = recorder.Stop();
  studio.Quit();
  ReportSound("the file's sound", sound);
  Load();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Each clip's figures as they come: a run broken off later keeps them.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string program = "build/bench/bin", monitor, sound, gone;
  std::vector<std::string> videos;
  int seconds = 22, afterStop = 0;
  bool expose = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--expose") {
      expose = true;
      continue;
    }
    if (i + 1 >= argc) break;
    const std::string v = argv[++i];
    if (a == "--program") program = v;
    else if (a == "--video") videos.push_back(v);
    else if (a == "--sound") sound = v;
    else if (a == "--seconds") seconds = std::max(3, atoi(v.c_str()));
    else if (a == "--monitor") monitor = v;
    else if (a == "--gone") gone = v;
    else if (a == "--after-stop") afterStop = std::max(1, atoi(v.c_str()));
  }
  if (videos.empty() && sound.empty()) {
    std::fprintf(stderr, "usage: studio_loops --program FOLDER --video CLIP... [--sound FILE] [--seconds N] "
                         "[--monitor NAME]\n");
    return 2;
  }
  int failures = 0;
  if (!gone.empty()) {
    // Both listed (one heading, the clip's row then the deleted clip's), the clip's row selected.
    for (const std::string& v : videos)
      failures += WithStudio(program, v + "\n" + gone, kVideos, [&](Studio& studio) { return FailedPlay(studio, gone); });
    return failures == 0 ? 0 : 1;
  }
  if (afterStop > 0) {
    for (const std::string& v : videos)
      failures +=
          WithStudio(program, v, kVideos, [&](Studio& studio) { return PlaysAfterStop(studio, afterStop, monitor, expose); });
    return failures == 0 ? 0 : 1;
  }
  for (const std::string& v : videos)
    failures += WithStudio(program, v, kVideos, [&](Studio& studio) { return PlayVideo(studio, seconds, monitor); });
  if (!sound.empty())
    failures +=
        WithStudio(program, sound, kSounds, [&](Studio& studio) { return PlaySound(studio, seconds, monitor); });
  return failures == 0 ? 0 : 1;
}
