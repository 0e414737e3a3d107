// Loading XML documents of growing size: the time per byte stays flat (the scanner is linear), for ordinary
// documents and for the attribute-dense shape that once made it cubic.
#include <benchmark/benchmark.h>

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

}  // namespace

BENCHMARK(BM_XmlElements)->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlDenseAttributes)->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
