// tessaly-shmread: reads the studio's live picture from a shared-memory section, as the virtual-webcam driver
// (section "vozovovi_shmem") or the RTSP server (section "vozovovi_shmem_rtsp") would, and writes it as a BMP or
// PNG file; --watch prints one line per new picture so a user can see that the studio is live.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ImageFiles.h"
#include "LiveSection.h"

namespace {

const char kUsage[] =
    "usage: tessaly-shmread [--rtsp | --section NAME] [--watch [--count N] [--interval MS]] [OUTPUT.bmp|OUTPUT.png]\n"
    "  Reads the live picture of the studio's shared-memory section (default \"vozovovi_shmem\", the webcam's;\n"
    "  --rtsp: \"vozovovi_shmem_rtsp\") and writes it to OUTPUT (PNG when it ends in .png, else BMP).\n"
    "  --watch: prints \"<n> <width>x<height> mean #RRGGBB\" for each new picture (until N pictures with --count),\n"
    "  rewriting OUTPUT each time when one is given. The section is polled every MS milliseconds (default 10).\n"
    "  Exit status: 0 a picture was read, 2 the section holds no picture yet, 1 any other failure.\n";

// The defaults are the webcam section and a 10 ms poll. An empty output means no file is written.
struct Options {
  std::string section = "vozovovi_shmem";
  std::string output;
  bool watch = false;
  long count = 0;  // 0: no end
  long intervalMs = 10;
};

// Accepts only a whole non-negative decimal, so "10ms", "" and "-1" all fail.
bool ParseNumber(const char* text, long& out) {
  char* end = nullptr;
  const long v = strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < 0) return false;
  out = v;
  return true;
}

// Options apply left to right, so the later of --rtsp and --section wins. The first argument
// without a dash is the output. An unknown option, a missing value or a second output is an error.
// A one-shot read needs an output, because it has nowhere else to write.
bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--rtsp") {
      o.section = "vozovovi_shmem_rtsp";
    } else if (a == "--section" && hasValue) {
      o.section = argv[++i];
    } else if (a == "--watch") {
      o.watch = true;
    } else if (a == "--count" && hasValue) {
      if (!ParseNumber(argv[++i], o.count)) return false;
    } else if (a == "--interval" && hasValue) {
      if (!ParseNumber(argv[++i], o.intervalMs) || o.intervalMs == 0) return false;
    } else if (!a.empty() && a[0] != '-' && o.output.empty()) {
      o.output = a;
    } else {
      return false;
    }
  }
  return o.watch || !o.output.empty();
}

// FNV-1a over what makes a picture: a new one is any other size or pixel.
uint64_t Fingerprint(const shmread::Picture& p) {
  // Width fills the high 32 bits of the seed, so a resize with identical bytes still counts as
  // new. Padding bytes are hashed too.
  uint64_t h = 1469598103934665603ull ^ (static_cast<uint64_t>(p.width) << 32 | static_cast<uint32_t>(p.height));
  for (uint8_t b : p.pixels) h = (h ^ b) * 1099511628211ull;
  return h;
}

void Sleep(long ms) {
  // Example: 1500 ms becomes 1 s and 500000000 ns.
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

// Polls until count pictures have been reported or a write fails. Without --count, it only returns
// on a write failure. Empty and Bad reads are skipped, so a torn picture is simply read again on
// the next poll. Only changes are counted, and a picture that returns after a different one counts
// again.
int Watch(const shmread::LiveSection& section, const Options& o) {
  uint64_t last = 0;
  bool seen = false;
  long pictures = 0;
  for (;;) {
    shmread::Picture picture;
    std::string why;
    const shmread::Parse parse = section.Read(picture, &why);
    if (parse == shmread::Parse::Ok) {
      const uint64_t print = Fingerprint(picture);
      if (!seen || print != last) {
        seen = true;
        last = print;
        pictures++;
        printf("%ld %dx%d mean #%06X\n", pictures, picture.width, picture.height, picture.MeanColour());
        fflush(stdout);
        // The output file is rewritten for each new picture.
        if (!o.output.empty() && !shmread::WritePicture(picture, o.output, &why)) {
          fprintf(stderr, "tessaly-shmread: %s\n", why.c_str());
          return 1;
        }
        if (o.count > 0 && pictures >= o.count) return 0;
      }
    }
    Sleep(o.intervalMs);
  }
}

}  // namespace

// Bad options, an open failure, a Bad read or a write failure all exit 1. Empty exits 2 only in
// one-shot mode, because watch mode keeps polling.
int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) {
    fputs(kUsage, stderr);
    return 1;
  }
  shmread::LiveSection section;
  std::string why;
  if (!section.Open(o.section, &why)) {
    fprintf(stderr, "tessaly-shmread: %s\n", why.c_str());
    return 1;
  }
  if (o.watch) return Watch(section, o);
  shmread::Picture picture;
  switch (section.Read(picture, &why)) {
    case shmread::Parse::Empty:
      fprintf(stderr, "tessaly-shmread: section \"%s\" holds no picture yet\n", o.section.c_str());
      return 2;
    case shmread::Parse::Bad:
      fprintf(stderr, "tessaly-shmread: section \"%s\": %s\n", o.section.c_str(), why.c_str());
      return 1;
    case shmread::Parse::Ok: break;
  }
  if (!shmread::WritePicture(picture, o.output, &why)) {
    fprintf(stderr, "tessaly-shmread: %s\n", why.c_str());
    return 1;
  }
  printf("%dx%d mean #%06X -> %s\n", picture.width, picture.height, picture.MeanColour(), o.output.c_str());
  return 0;
}
