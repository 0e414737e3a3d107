// The RTSP back-end at the studio's output: 320 x 240, 24 bits, published at 25 pictures a second into a private
// section, served on 127.0.0.1 to Debian's ffmpeg (RTSP over TCP, decoding to raw frames; separate processes,
// so their work is not counted).
// - latency: from the publication of a changed colour to the first frame of that colour decoded by ffmpeg
//   (p50, p90, max over TESSALY_RTSP_BENCH_CHANGES changes, default 20), H.264 (0) and JPEG (1);
// - cpu: the share of one core taken by the server (encoder, payloader, feeder, RTSP threads) with 1 and 4
//   viewers of a moving picture, over TESSALY_RTSP_BENCH_SECONDS (default 10); the bench's own publisher and
//   frame readers are measured on their threads and left out;
// - floods, over TESSALY_RTSP_BENCH_FLOOD_SECONDS (default 60), against our server (0) and gst-rtsp-server as it
//   comes (1, a program of its own sending a test picture as Motion JPEG) in the same run: sessions that never
//   play, 16 from each of 127.0.0.2 to 127.0.0.9 (one set up anew as soon as one is ended), while an ffmpeg
//   viewer after another asks for a picture (served: one came within 10 s); and connections opened from
//   127.0.0.2 as fast as the server takes them (the newest 200 held, silent), while a raw viewer after another
//   from 127.0.0.3 takes its steps 100 ms apart and plays for a second (closed: the server ended it before); and
//   players that stopped reading, 16 from each of 127.0.0.2 to 127.0.0.5 (one played anew as soon as one is
//   ended), while an ffmpeg viewer after another asks for a picture (served: one came within 10 s);
// - near-silent players, against both servers fed a moving picture (some 265 kB/s of Motion JPEG): 16 from each
//   of 127.0.0.2 to 127.0.0.5 playing over TCP and reading 4 kB every 2 s (0) or every 4 s (1), or playing over
//   UDP to RTP ports where nothing listens, sending no receiver report and a GET_PARAMETER every 20 s (2); each
//   played anew as soon as it is ended; then 20 ffmpeg viewers one after another (served: a picture within 10 s).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_stats.h"
#include "outside/sablewick/support/RtspClient.h"
#include "outside/sablewick/support/TestSection.h"
#include "outside/sablewick/support/TestServer.h"
#include "outside/sablewick/support/Viewer.h"

extern char** environ;

using namespace sablewicktest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kW = 320, kH = 240, kFps = 25;

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// CPU seconds of another running thread of this process.
double CpuOf(std::thread& thread) {
  clockid_t clock;
  timespec t{};
  if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0 || clock_gettime(clock, &t) != 0) return 0;
  return t.tv_sec + t.tv_nsec / 1e9;
}

// The studio's publishing tick: the current picture into the section every 40 ms; records when a picture was
// first written.
class Publisher {
 public:
  explicit Publisher(TestSection& section) : section_(section) {}
  ~Publisher() { Stop(); }
  void Start() {
    thread_ = std::thread([this] { Run(); });
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // Pictures published in turn, one per tick.
  void Show(std::vector<std::vector<uint8_t>> images) {
    std::lock_guard<std::mutex> hold(lock_);
    images_ = std::move(images);
    firstWritten_ = Clock::time_point{};
  }
  Clock::time_point FirstWritten() {
    std::lock_guard<std::mutex> hold(lock_);
    return firstWritten_;
  }
  double CpuSeconds() { return CpuOf(thread_); }

 private:
  void Run() {
    Clock::time_point next = Clock::now();
    for (size_t tick = 0; !stop_; ++tick) {
      {
        std::lock_guard<std::mutex> hold(lock_);
        if (!images_.empty()) {
          section_.Write(images_[tick % images_.size()]);
          if (firstWritten_ == Clock::time_point{}) firstWritten_ = Clock::now();
        }
      }
      next += std::chrono::milliseconds(1000 / kFps);
      std::this_thread::sleep_until(next);
    }
  }

  TestSection& section_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex lock_;  // guards images_ and firstWritten_
  std::vector<std::vector<uint8_t>> images_;
  Clock::time_point firstWritten_;
};

std::vector<uint8_t> Solid(uint32_t rgb) {
  return TestSection::Image(kW, kH, [rgb](int, int) { return rgb; });
}

// A second of camera-like pictures: gradients, a moving bar and sensor noise.
std::vector<std::vector<uint8_t>> MovingPictures() {
  std::vector<std::vector<uint8_t>> images;
  for (int f = 0; f < kFps; ++f) {
    images.push_back(TestSection::Image(kW, kH, [f](int x, int y) {
      const unsigned noise = (x * 2654435761u ^ y * 40503u ^ f * 97u) >> 27;
      const unsigned r = ((x + f * 8) & 0xFF) ^ noise, g = (y * 255 / (kH - 1)) ^ (noise >> 1);
      const unsigned b = std::abs(x - f * 12) < 16 ? 255 : (((x / 16 + y / 16) & 1) ? 200 : 60);
      return (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
    }));
  }
  return images;
}

// Argument: 0 H.264, 1 JPEG.
void BM_RtspLatency(benchmark::State& state) {
  const SablewickLib::RtspEncoder encoder =
      state.range(0) == 0 ? SablewickLib::RtspEncoder::H264 : SablewickLib::RtspEncoder::Jpeg;
  const int changes = EnvInt("TESSALY_RTSP_BENCH_CHANGES", 20);
  const uint32_t colours[] = {0x20A040, 0xE0D010, 0x2040E0, 0xD02060};
  std::vector<double> ms;
  for (auto _ : state) {
    TestSection section;
    TestServer server(section.Name(), encoder);
    Publisher publisher(section);
    publisher.Show({Solid(colours[0])});
    publisher.Start();
    Viewer viewer(server.Port(), kW, kH, {.lowDelay = true});
    std::vector<uint8_t> frame;
    // Settled on the first colour.
    while (viewer.NextFrame(frame, std::chrono::seconds(20)) && !Near(MeanColour(frame, kW, 0, kH), colours[0])) {
    }
    for (int i = 1; i <= changes; ++i) {
      const uint32_t next = colours[i % 4];
      publisher.Show({Solid(next)});
      bool seen = false;
      while (!seen && viewer.NextFrame(frame, std::chrono::seconds(5))) seen = Near(MeanColour(frame, kW, 0, kH), next);
      if (!seen) {
        state.SkipWithError("a colour change did not reach the viewer");
        break;
      }
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - publisher.FirstWritten()).count());
      // The viewer keeps being read while the picture stays (a viewer that is not read stops reading the
      // network), for a while off the publishing tick's phase.
      const Clock::time_point until = Clock::now() + std::chrono::milliseconds(150 + 37 * (i % 7));
      while (Clock::now() < until && viewer.NextFrame(frame, std::chrono::seconds(5))) {
      }
    }
  }
  state.counters["changes"] = static_cast<double>(ms.size());
  state.counters["p50_ms"] = benchstats::Percentile(ms, 0.5);
  state.counters["p90_ms"] = benchstats::Percentile(ms, 0.9);
  state.counters["max_ms"] = benchstats::Percentile(ms, 1.0);
}
BENCHMARK(BM_RtspLatency)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// A viewer whose frames are read and dropped on a thread of the bench.
struct Watcher {
  std::unique_ptr<Viewer> viewer;
  std::thread reader;
  std::atomic<int> frames{0};
};

void BM_RtspCpu(benchmark::State& state) {
  const int viewers = static_cast<int>(state.range(0));
  const int seconds = EnvInt("TESSALY_RTSP_BENCH_SECONDS", 10);
  double share = 0, fps = 0;
  for (auto _ : state) {
    TestSection section;
    TestServer server(section.Name());
    Publisher publisher(section);
    publisher.Show(MovingPictures());
    publisher.Start();
    std::vector<std::unique_ptr<Watcher>> watchers;
    std::atomic<bool> done{false};
    for (int i = 0; i < viewers; ++i) {
      auto w = std::make_unique<Watcher>();
      w->viewer = std::make_unique<Viewer>(server.Port(), kW, kH);
      Watcher* self = w.get();
      w->reader = std::thread([self, &done] {
        std::vector<uint8_t> frame;
        while (!done && self->viewer->NextFrame(frame, std::chrono::seconds(20))) ++self->frames;
      });
      watchers.push_back(std::move(w));
    }
    for (auto& w : watchers) {
      while (w->frames == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));  // past the viewers' start
    // The bench's own threads (publisher, frame readers) over the same span are left out.
    auto ownCpu = [&] {
      double own = publisher.CpuSeconds();
      for (auto& w : watchers) own += CpuOf(w->reader);
      return own;
    };
    int framesBefore = 0;
    for (auto& w : watchers) framesBefore += w->frames;
    const double ownBefore = ownCpu();
    const double cpuBefore = benchstats::CpuSeconds();
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double cpu = benchstats::CpuSeconds() - cpuBefore;
    const double own = ownCpu() - ownBefore;
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    int framesAfter = 0;
    for (auto& w : watchers) framesAfter += w->frames;
    done = true;
    server.Stop();
    publisher.Stop();
    for (auto& w : watchers) w->reader.join();
    share = 100.0 * (cpu - own) / wall;
    fps = (framesAfter - framesBefore) / wall / viewers;
  }
  state.counters["viewers"] = viewers;
  state.counters["cpu_pct_of_core"] = share;
  state.counters["fps_per_viewer"] = fps;
}
BENCHMARK(BM_RtspCpu)->Arg(1)->Arg(4)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// The server a flood goes to: ours, in this process and fed a still picture, or gst-rtsp-server as it comes, in a
// process of its own (ended by its own id).
class FloodTarget {
 public:
  // Ours fed a still picture, or the moving pictures of the studio's camera (as the stock server's test picture).
  explicit FloodTarget(bool stock, bool moving = false) : publisher_(section_) {
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    if (!stock) {
      section_.PublishSolid(kW, kH, 0x808080);
      if (moving) {
        publisher_.Show(MovingPictures());
        publisher_.Start();
      }
      ours_ = std::make_unique<TestServer>(section_.Name(), SablewickLib::RtspEncoder::Jpeg);
      port_ = ours_->Serving() ? ours_->Port() : 0;
      return;
    }
    port_ = FreePort();
    std::string program = TESSALY_STOCK_RTSP_SERVER, port = std::to_string(port_);
    char* argv[] = {program.data(), port.data(), nullptr};
    if (posix_spawn(&stock_, program.c_str(), nullptr, nullptr, argv, environ) != 0) stock_ = -1;
    // Listening once a connection is taken.
    for (int i = 0; i < 100 && stock_ > 0; ++i) {
      RtspClient probe(port_, "127.0.0.1");
      if (probe.Connected()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    port_ = 0;
  }
  ~FloodTarget() {
    if (stock_ > 0) {
      kill(stock_, SIGTERM);
      waitpid(stock_, nullptr, 0);
    }
  }
  int Port() const { return port_; }

 private:
  static int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
    close(s);
    return ntohs(a.sin_port);
  }

  TestSection section_;
  Publisher publisher_;
  std::unique_ptr<TestServer> ours_;
  pid_t stock_ = -1;
  int port_ = 0;
};

// Threads that run body(stop) until stopped, joined when the object goes.
class Flooders {
 public:
  ~Flooders() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }
  void Add(std::function<void(const std::atomic<bool>&)> body) {
    threads_.emplace_back([this, body = std::move(body)] { body(stop_); });
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

std::string Host(int n) { return "127.0.0." + std::to_string(n); }

// Against the server of the benchmark's argument (0 ours, 1 gst-rtsp-server as it comes): starts the flood,
// lets it take the places, then tries one viewer after another for the flood's seconds. Counts the viewers
// tried and those that fared well.
// With `viewers`, that many viewers whatever the time they take, against a moving picture, the flood let take the
// places for `settle` seconds first.
void UnderFlood(benchmark::State& state, const std::function<void(Flooders&, int port)>& flood,
                const std::function<bool(int port)>& viewer, int* tried, int* well, int viewers = 0,
                int settle = 2) {
  const int seconds = EnvInt("TESSALY_RTSP_BENCH_FLOOD_SECONDS", 60);
  for (auto _ : state) {
    FloodTarget target(state.range(0) == 1, viewers > 0);
    if (target.Port() == 0) {
      state.SkipWithError("the server did not start");
      break;
    }
    Flooders flooders;
    flood(flooders, target.Port());
    std::this_thread::sleep_for(std::chrono::seconds(settle));
    const Clock::time_point until = Clock::now() + std::chrono::seconds(seconds);
    while (viewers > 0 ? *tried < viewers : Clock::now() < until) {
      ++*tried;
      if (viewer(target.Port())) ++*well;
    }
  }
}

// An ffmpeg viewer that asks for a picture: served when one came within 10 s.
bool ViewerServed(int port) {
  Viewer viewer(port, kW, kH, {.frames = 1, .timeoutSeconds = 5});
  std::vector<uint8_t> frame;
  const bool served = viewer.NextFrame(frame, std::chrono::seconds(10));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  return served;
}

// 16 sessions from each host of [firstHost, lastHost] held, one made anew as soon as one is ended: each set up
// (over TCP), then played when `play`, and never read (a receive buffer of receiveBuffer bytes when not 0).
void HoldSessions(Flooders& flooders, int port, int firstHost, int lastHost, bool play, int receiveBuffer,
                  std::atomic<int>& made) {
  for (int host = firstHost; host <= lastHost; ++host) {
    flooders.Add([&made, port, host, play, receiveBuffer](const std::atomic<bool>& stop) {
      std::deque<std::unique_ptr<RtspClient>> held;
      while (!stop) {
        std::erase_if(held, [](const auto& c) { return c->Ended(std::chrono::milliseconds(0)); });
        if (held.size() < 16) {
          auto client = std::make_unique<RtspClient>(port, Host(host), receiveBuffer);
          if (client->Describe() && client->Setup() && (!play || client->Play())) {
            held.push_back(std::move(client));
            ++made;
            continue;
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
  }
}

// Viewers one after another while HoldSessions holds its sessions from 127.0.0.2 up to lastHost.
void ViewersAmongHeldSessions(benchmark::State& state, int lastHost, bool play, int receiveBuffer,
                              const char* madeCounter) {
  int tried = 0, served = 0;
  std::atomic<int> made{0};
  auto flood = [&](Flooders& flooders, int port) {
    HoldSessions(flooders, port, 2, lastHost, play, receiveBuffer, made);
  };
  UnderFlood(state, flood, &ViewerServed, &tried, &served);
  state.counters["viewers_tried"] = tried;
  state.counters["viewers_served"] = served;
  state.counters[madeCounter] = made.load();
}

void BM_RtspSetupFlood(benchmark::State& state) { ViewersAmongHeldSessions(state, 9, false, 0, "flood_sessions"); }
BENCHMARK(BM_RtspSetupFlood)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// Players that stopped reading: 16 from each of 127.0.0.2 to 127.0.0.5 set up over TCP, play and never read
// again (a receive buffer of 4 KB), one played anew as soon as one is ended, while an ffmpeg viewer after another
// asks for a picture.
void BM_RtspStalledPlayers(benchmark::State& state) { ViewersAmongHeldSessions(state, 5, true, 4096, "flood_players"); }
BENCHMARK(BM_RtspStalledPlayers)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// 16 players from each of 127.0.0.2 to 127.0.0.5, one made anew as soon as one is ended, each tended every
// `period` by `tend` (false: it is done with).
void HoldPlayers(Flooders& flooders, int port, const std::function<bool(RtspClient&)>& make,
                 const std::function<bool(RtspClient&)>& tend, std::chrono::milliseconds period, std::atomic<int>& made) {
  for (int host = 2; host <= 5; ++host) {
    flooders.Add([&made, port, host, make, tend, period](const std::atomic<bool>& stop) {
      std::deque<std::unique_ptr<RtspClient>> held;
      Clock::time_point next = Clock::now() + period;
      while (!stop) {
        std::erase_if(held, [](const auto& c) { return c->Ended(std::chrono::milliseconds(0)); });
        if (Clock::now() >= next) {
          std::erase_if(held, [&](const auto& c) { return !tend(*c); });
          next += period;
        }
        if (held.size() < 16) {
          auto client = std::make_unique<RtspClient>(port, Host(host), 4096);
          if (make(*client)) {
            held.push_back(std::move(client));
            ++made;
            continue;
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
  }
}

// Argument 0: ours, 1: the stock server; second: 0 TCP reading 4 kB every 2 s, 1 every 4 s, 2 UDP with closed
// ports and GET_PARAMETER every 20 s.
void BM_RtspNearSilentPlayers(benchmark::State& state) {
  int tried = 0, served = 0;
  std::atomic<int> made{0};
  const int kind = static_cast<int>(state.range(1));
  auto flood = [&](Flooders& flooders, int port) {
    if (kind == 2) {
      HoldPlayers(
          flooders, port, [](RtspClient& c) { return c.Describe() && c.SetupUdp(false) && c.Play(); },
          [](RtspClient& c) { return c.GetParameter(); }, std::chrono::seconds(20), made);
    } else {
      HoldPlayers(
          flooders, port, [](RtspClient& c) { return c.Describe() && c.Setup() && c.Play(); },
          [](RtspClient& c) {
            c.Drain(4096);
            return true;
          },
          std::chrono::seconds(kind == 0 ? 2 : 4), made);
    }
  };
  // The players hold every place, past the time-out of a session over UDP.
  UnderFlood(state, flood, &ViewerServed, &tried, &served, 20, kind == 2 ? 90 : 10);
  state.counters["viewers_tried"] = tried;
  state.counters["viewers_served"] = served;
  state.counters["flood_players"] = made.load();
}
BENCHMARK(BM_RtspNearSilentPlayers)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

void BM_RtspConnectFlood(benchmark::State& state) {
  int tried = 0, kept = 0;
  std::atomic<int> connections{0};
  auto flood = [&connections](Flooders& flooders, int port) {
    flooders.Add([&connections, port](const std::atomic<bool>& stop) {
      std::deque<int> held;
      sockaddr_in from{}, to{};
      from.sin_family = to.sin_family = AF_INET;
      inet_pton(AF_INET, "127.0.0.2", &from.sin_addr);
      to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      to.sin_port = htons(static_cast<uint16_t>(port));
      while (!stop) {
        const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(s, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on);
        if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
            connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
          if (s >= 0) close(s);
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          continue;
        }
        ++connections;
        held.push_back(s);
        if (held.size() > 200) {
          // Reset rather than closed: no port of 127.0.0.2 waits out a close.
          linger reset{1, 0};
          setsockopt(held.front(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
          close(held.front());
          held.pop_front();
        }
      }
      for (int s : held) close(s);
    });
  };
  auto viewer = [](int port) {
    const auto step = std::chrono::milliseconds(100);
    RtspClient viewer(port, Host(3));
    bool ok = viewer.Options();
    std::this_thread::sleep_for(step);
    ok = ok && viewer.Describe();
    std::this_thread::sleep_for(step);
    ok = ok && viewer.Setup();
    std::this_thread::sleep_for(step);
    return ok && viewer.Play() && !viewer.Ended(std::chrono::seconds(1));
  };
  UnderFlood(state, flood, viewer, &tried, &kept);
  state.counters["viewers_tried"] = tried;
  state.counters["viewers_closed"] = tried - kept;
  state.counters["flood_connections"] = connections.load();
}
BENCHMARK(BM_RtspConnectFlood)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
