// Debian's own ffmpeg as the peer that decoding benchmarks are measured against, in the same run.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace benchpeer {

// Runs a program with its arguments (no shell), its output going to `output` (or nowhere when quiet); true when it
// exits with 0.
inline bool run(const std::vector<std::string>& args, bool quiet, const std::string& output = "") {
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (quiet || !output.empty()) {
      if (FILE* sink = std::fopen(output.empty() ? "/dev/null" : output.c_str(), "w")) {
        dup2(fileno(sink), 1);
        dup2(fileno(sink), 2);
      }
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct FfmpegTimes {
  double wall = -1;  // "rtime"
  double cpu = -1;   // "utime" + "stime"
};

// ffmpeg's own measure of its single-threaded decoding loop (-benchmark, decoding to nothing with no conversion),
// which leaves out its start-up; negative on failure.
inline FfmpegTimes ffmpegTimes(const std::string& file) {
  std::string log = std::filesystem::temp_directory_path() / ("tessaly-bench-ffmpeg-" + std::to_string(getpid()) + ".log");
  if (!run({"ffmpeg", "-nostdin", "-nostats", "-v", "info", "-benchmark", "-threads", "1", "-i", file, "-f", "null", "-"},
           true, log))
    return {};
  FfmpegTimes times;
  if (FILE* f = std::fopen(log.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
      const char* u = std::strstr(line, "utime=");
      const char* s = std::strstr(line, "stime=");
      const char* r = std::strstr(line, "rtime=");
      if (u && s && r) {
        times.wall = std::atof(r + 6);
        times.cpu = std::atof(u + 6) + std::atof(s + 6);
      }
    }
    std::fclose(f);
  }
  std::filesystem::remove(log);
  return times;
}

// The wall-clock time of ffmpegTimes; -1 on failure.
inline double ffmpegSeconds(const std::string& file) { return ffmpegTimes(file).wall; }

// User and system CPU seconds of this process so far: on a busy shared machine a fairer measure than the wall
// clock, as long as the measured work runs on one thread.
inline double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace benchpeer
