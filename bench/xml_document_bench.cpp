// Loading XML documents of growing size: the time per byte stays flat (the scanner is linear), for ordinary
// documents and for the attribute-dense shape that once made it cubic. From files: an 8 MB document (the size of a
// diagram of 16,000 links) and a 300 MB one, far past any diagram, which is refused unread.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/XMLFile.h"

using SkyvaneLib::CXMLFile;

namespace {

std::string Repeat(const std::string& unit, size_t bytes) {
  std::string s;
  while (s.size() < bytes) s += unit;
  return s;
}

void Load(benchmark::State& state, const std::string& doc) {
  for (auto _ : state) {
    CXMLFile file;
    benchmark::DoNotOptimize(file.LoadFromStream(reinterpret_cast<const unsigned char*>(doc.data()), doc.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}

void BM_XmlElements(benchmark::State& state) {
  Load(state, "<r>" + Repeat("<i a=\"1\" b='2'><n>text</n></i>", static_cast<size_t>(state.range(0))) + "</r>");
}

// Attributes written without blanks between them: every "=" looks back over the ones before it.
void BM_XmlDenseAttributes(benchmark::State& state) {
  Load(state, "<?xml " + Repeat("x=\"a\"", static_cast<size_t>(state.range(0))) + "?>");
}

// The process's peak resident memory so far, in MB: run one file benchmark per process to read it.
double PeakMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

// A document of `bytes` in a scratch file: `real` bytes of elements, then zeros (sparse) up to the size.
std::string ScratchFile(size_t real, size_t bytes) {
  char path[] = "/tmp/xml-bench-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) std::abort();
  const std::string doc = "<r>" + Repeat("<i a=\"1\" b='2'><n>text</n></i>\r\n", real) + "</r>\r\n";
  if (write(fd, doc.data(), doc.size()) != static_cast<ssize_t>(doc.size()) ||
      ftruncate(fd, static_cast<off_t>(std::max(bytes, doc.size()))) != 0)
    std::abort();
  close(fd);
  return path;
}

void LoadFile(benchmark::State& state, size_t real, size_t bytes) {
  const std::string path = ScratchFile(real, bytes);
  int result = 0;
  for (auto _ : state) {
    CXMLFile file;
    result = file.LoadFromFile(path.c_str());
  }
  std::remove(path.c_str());
  state.counters["loaded"] = result;
  state.counters["peak_MB"] = PeakMb();
}

void BM_XmlFileOfADiagramsSize(benchmark::State& state) { LoadFile(state, 8 << 20, 0); }
void BM_XmlFileOf300MB(benchmark::State& state) { LoadFile(state, 1 << 20, size_t(300) << 20); }

}  // namespace

BENCHMARK(BM_XmlFileOfADiagramsSize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlFileOf300MB)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_XmlElements)->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlDenseAttributes)->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
