// What the benchmarks that run in real time report: the process's CPU time, its resident memory and percentiles
// of their samples.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace benchstats {

// User and system time of the whole process so far, in seconds.
inline double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The process's resident memory now, in KB.
inline long ResidentKb() {
  long pages = 0, resident = 0;
  if (FILE* f = fopen("/proc/self/statm", "r")) {
    if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The p-th fraction (0 to 1) of the samples, the largest for 1; 0 without samples.
inline double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

}  // namespace benchstats
