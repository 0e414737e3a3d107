// Debian's own ffmpeg as the peer that decoding benchmarks are measured against, in the same run.
#pragma once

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

// ffmpeg's own measure of its single-threaded decoding loop ("rtime" of -benchmark, decoding to nothing with no
// conversion), which leaves out its start-up; -1 on failure.
inline double ffmpegSeconds(const std::string& file) {
  std::string log = std::filesystem::temp_directory_path() / ("tessaly-bench-ffmpeg-" + std::to_string(getpid()) + ".log");
  if (!run({"ffmpeg", "-nostdin", "-nostats", "-v", "info", "-benchmark", "-threads", "1", "-i", file, "-f", "null", "-"},
           true, log))
    return -1;
  double rtime = -1;
  if (FILE* f = std::fopen(log.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, f))
      if (const char* r = std::strstr(line, "rtime=")) rtime = std::atof(r + 6);
    std::fclose(f);
  }
  std::filesystem::remove(log);
  return rtime;
}

}  // namespace benchpeer
