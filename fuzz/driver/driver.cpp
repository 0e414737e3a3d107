// The fuzzing driver linked into every target: a coverage-guided mutation loop over the target's
// LLVMFuzzerTestOneInput, and a replay of saved inputs.
//
//   fuzz_<target> fuzz CORPUS_DIR... [--seconds S] [--runs N] [--seed N] [--max-len N] [--timeout S]
//                                    [--memory-mb N] [--crashes DIR] [--keep DIR]
//   fuzz_<target> replay PATH...      (files, or folders whose files are each run once)
//
// An input that makes the sanitizers report, runs past the timeout or takes more heap than the memory ceiling (2 GB
// by default, beyond what the driver held before it) is written to the crashes folder before the process dies,
// named after its kind and a hash of its bytes.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
// The run time's allocator statistics (its header does not come with GCC).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "coverage.h"
#include "mutate.h"
#include "target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

// Sanitizer defaults for every run; the environment may still override them.
extern "C" const char* __asan_default_options() {
  return "handle_abort=1:abort_on_error=1:detect_leaks=0:allocator_may_return_null=0:malloc_limit_mb=2048:"
         "hard_rss_limit_mb=4096:symbolize=1";
}
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:abort_on_error=1:print_stacktrace=1"; }

__attribute__((weak)) std::vector<std::string> fuzzdriver::TargetDictionary() { return {}; }

namespace fuzzdriver {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
  std::vector<std::string> paths;
  double seconds = 0;
  std::uint64_t runs = 0;
  std::uint64_t seed = 0;
  std::size_t maxLength = 0;
  double timeout = 10;
  std::size_t memoryMb = 2048;
  std::string crashes = ".";
  std::string keep;
};

// The input being run, for the death callback and the watchdog.
const std::uint8_t* g_current = nullptr;
std::size_t g_currentSize = 0;
std::string g_crashes = ".";
std::atomic<std::int64_t> g_runStartMs{0};
std::atomic<std::size_t> g_runStartBytes{0};

std::uint64_t Hash(const std::uint8_t* data, std::size_t size) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::size_t i = 0; i < size; i++) h = (h ^ data[i]) * 1099511628211ull;
  return h;
}

std::string SaveAs(const std::string& folder, const char* kind, const std::uint8_t* data, std::size_t size) {
  char name[64];
  std::snprintf(name, sizeof(name), "%s-%016llx", kind, static_cast<unsigned long long>(Hash(data, size)));
  const std::string path = folder + "/" + name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return "";
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return path;
}

void SaveCurrent(const char* kind) {
  if (g_crashes.empty()) return;  // a replayed input is already a file
  const std::string path = SaveAs(g_crashes, kind, g_current, g_currentSize);
  std::fprintf(stderr, "\n==fuzz== %s input (%zu bytes) saved to %s\n", kind, g_currentSize,
               path.empty() ? "(could not write it)" : path.c_str());
}

void OnDeath() { SaveCurrent("crash"); }

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// Heap bytes the program holds now.
std::size_t AllocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// Ends the process when one input runs longer than the timeout, or holds more than memoryMb beyond what the
// driver held when it began: a hang is a finding, and so is a reader whose memory grows with something other than
// its input (with long inputs, --max-len, that shows).
void StartWatchdog(double timeoutSeconds, std::size_t memoryMb) {
  const auto limit = static_cast<std::int64_t>(timeoutSeconds * 1000);
  const std::size_t ceiling = memoryMb << 20;
  std::thread([limit, ceiling, memoryMb] {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const std::int64_t start = g_runStartMs.load();
      if (start == 0) continue;
      if (NowMs() - start > limit) {
        SaveCurrent("timeout");
        std::fprintf(stderr, "==fuzz== one input ran longer than %lld ms\n", static_cast<long long>(limit));
        std::_Exit(70);
      }
      const std::size_t held = AllocatedBytes(), before = g_runStartBytes.load();
      if (held > before && held - before > ceiling) {
        SaveCurrent("memory");
        std::fprintf(stderr, "==fuzz== one input took more than %zu MB of memory\n", memoryMb);
        std::_Exit(71);
      }
    }
  }).detach();
}

// Runs one input from a buffer of exactly its size, so a read one byte past the end is caught.
void RunOne(const Bytes& input) {
  Bytes exact(input);
  exact.shrink_to_fit();
  g_current = exact.data();
  g_currentSize = exact.size();
  g_runStartBytes.store(AllocatedBytes());
  g_runStartMs.store(NowMs());
  LLVMFuzzerTestOneInput(exact.empty() ? reinterpret_cast<const std::uint8_t*>("") : exact.data(), exact.size());
  g_runStartMs.store(0);
  g_current = nullptr;
  g_currentSize = 0;
}

std::vector<fs::path> FilesIn(const std::vector<std::string>& paths) {
  std::vector<fs::path> files;
  for (const std::string& p : paths) {
    std::error_code ec;
    if (fs::is_directory(p, ec)) {
      for (const auto& entry : fs::directory_iterator(p, ec))
        if (entry.is_regular_file()) files.push_back(entry.path());
    } else if (fs::is_regular_file(p, ec)) {
      files.push_back(p);
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int Replay(const Options& opt) {
  const auto files = FilesIn(opt.paths);
  for (const auto& file : files) {
    std::fprintf(stderr, "==fuzz== replay %s\n", file.c_str());
    RunOne(ReadFile(file));
  }
  std::fprintf(stderr, "==fuzz== replayed %zu inputs, no finding\n", files.size());
  return 0;
}

void Report(const char* what, std::uint64_t runs, std::size_t corpus, Clock::time_point start) {
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  std::fprintf(stderr, "==fuzz== %-6s runs %llu  edges %zu  corpus %zu  %.0f runs/s  %.0f s\n", what,
               static_cast<unsigned long long>(runs), EdgesSeen(), corpus, elapsed > 0 ? runs / elapsed : 0.0,
               elapsed);
}

int Fuzz(const Options& opt) {
  std::vector<Bytes> corpus;
  std::size_t longest = 0;
  for (const auto& file : FilesIn(opt.paths)) {
    Bytes seed = ReadFile(file);
    longest = std::max(longest, seed.size());
    ResetCoverage();
    RunOne(seed);
    MergeCoverage();
    corpus.push_back(std::move(seed));  // seeds are few and chosen: all stay, coverage or not
  }
  if (corpus.empty()) corpus.push_back(Bytes{});
  const std::size_t maxLength = opt.maxLength ? opt.maxLength : std::max<std::size_t>(4096, longest);
  Mutator mutator(opt.seed ? opt.seed : static_cast<std::uint64_t>(NowMs()), TargetDictionary());
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::duration<double>(opt.seconds > 0 ? opt.seconds : 1e9);
  auto nextReport = start + std::chrono::seconds(10);
  std::uint64_t runs = 0;
  Report("start", runs, corpus.size(), start);
  while ((opt.runs == 0 || runs < opt.runs) && Clock::now() < deadline) {
    Bytes input = corpus[mutator.Below(corpus.size())];
    mutator.Mutate(input, maxLength, corpus);
    ResetCoverage();
    RunOne(input);
    runs++;
    if (MergeCoverage() > 0) {
      if (!opt.keep.empty()) SaveAs(opt.keep, "input", input.data(), input.size());
      corpus.push_back(std::move(input));
    }
    if ((runs & 255) == 0 && Clock::now() >= nextReport) {
      Report("pulse", runs, corpus.size(), start);
      nextReport = Clock::now() + std::chrono::seconds(30);
    }
  }
  Report("done", runs, corpus.size(), start);
  std::fprintf(stderr, "==fuzz== %llu inputs, no finding\n", static_cast<unsigned long long>(runs));
  return 0;
}

bool ParseOptions(int argc, char** argv, Options& opt) {
  for (int i = 2; i < argc; i++) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--seconds" && hasValue) opt.seconds = std::atof(argv[++i]);
    else if (arg == "--runs" && hasValue) opt.runs = std::strtoull(argv[++i], nullptr, 10);
    else if (arg == "--seed" && hasValue) opt.seed = std::strtoull(argv[++i], nullptr, 10);
    else if (arg == "--max-len" && hasValue) opt.maxLength = std::strtoull(argv[++i], nullptr, 10);
    else if (arg == "--timeout" && hasValue) opt.timeout = std::atof(argv[++i]);
    else if (arg == "--memory-mb" && hasValue) opt.memoryMb = std::strtoull(argv[++i], nullptr, 10);
    else if (arg == "--crashes" && hasValue) opt.crashes = argv[++i];
    else if (arg == "--keep" && hasValue) opt.keep = argv[++i];
    else if (arg.rfind("--", 0) == 0) return false;
    else opt.paths.push_back(arg);
  }
  return true;
}

}  // namespace

}  // namespace fuzzdriver

int main(int argc, char** argv) {
  using namespace fuzzdriver;
  Options opt;
  const std::string mode = argc > 1 ? argv[1] : "";
  if ((mode != "fuzz" && mode != "replay") || !ParseOptions(argc, argv, opt)) {
    std::fprintf(stderr,
                 "usage: %s fuzz CORPUS_DIR... [--seconds S] [--runs N] [--seed N] [--max-len N] [--timeout S]\n"
                 "                 [--memory-mb N] [--crashes DIR] [--keep DIR]\n"
                 "       %s replay PATH...\n",
                 argv[0], argv[0]);
    return 2;
  }
  if (mode == "fuzz") {
    g_crashes = opt.crashes;
    std::error_code ec;
    std::filesystem::create_directories(g_crashes, ec);
  } else {
    g_crashes.clear();
  }
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_set_death_callback(OnDeath);
#endif
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  StartWatchdog(opt.timeout, opt.memoryMb);
  return mode == "replay" ? Replay(opt) : Fuzz(opt);
}
