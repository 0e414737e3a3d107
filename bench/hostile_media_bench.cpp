// Hostile media files, timed the way the studio meets them, with the peak resident memory each costs:
// - a 35 KB HEVC video of 16384 x 8192 pictures (beyond the picture cap): its metadata read by the media library,
//   and its opening by the video source, which both refuse it;
// - a motion JPEG video whose 5 pictures of 64 x 48 are followed by 5 of 8192 x 8192 (beyond the cap, past the
//   header that says 64 x 48) and 5 small ones again, every picture read by the decoder that plays it;
// - a 7.8 MB PNG of 64 x 48 pixels carrying 999 zTXt chunks of 8 MB of text each, and a 240 MB one carrying 40
//   sPLT chunks of 6 MB, and a 16.7 MB PNG of 1 x 1 pixel whose picture data inflates to 16 GiB, decoded as every
//   image path decodes pictures.
// The videos are written once with the ffmpeg program (the HEVC one with libx265, about 25 s and 2 GB) and kept
// in the build folder.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "appcontrols/browser/FindFile.h"
#include "media/sources/UIFileVideo.h"
#include "plat/imagedecode.h"
#include "support/HostileFiles.h"
#include "videolib/Decoder.h"

using namespace SkyvaneLib;

namespace {

// Megabytes the peak resident memory rose above what the process held when `peak` was made.
double PeakMb(const testsupport::PeakMemoryGrowth& peak) { return peak.Kb() / 1024.0; }

// A video written once by a shell command into `part` (the ffmpeg program) and kept in the build folder under
// `name`; empty when it cannot be written.
std::string CachedVideo(const std::string& name, std::string (*command)(const std::string& part)) {
  const std::string folder = std::string(TESSALY_BENCH_CACHE);
  std::filesystem::create_directories(folder);
  const std::string file = folder + "/" + name, part = file + ".part";
  if (!std::filesystem::exists(file) &&
      (std::system(command(part).c_str()) != 0 || std::rename(part.c_str(), file.c_str()) != 0))
    return std::string();
  return file;
}

const std::string& OverCapVideo() {
  static const std::string path = CachedVideo("hevc-16384x8192.mp4", [](const std::string& part) {
    return "ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=gray:s=16384x8192:r=25 -frames:v 1 -c:v libx265 "
           "-preset ultrafast -x265-params log-level=error -f mp4 '" + part + "'";
  });
  return path;
}

const std::string& GrownVideo() {
  // Small pictures, big ones, small ones again, as one motion JPEG stream put into AVI as it is.
  static const std::string path = CachedVideo("mjpeg-grown-8192.avi", [](const std::string& part) {
    const std::string pictures = "ffmpeg -nostdin -loglevel error -y -f lavfi -i ";
    const std::string small = part + ".small", big = part + ".big";
    return pictures + "testsrc=size=64x48:rate=25 -frames:v 5 -c:v mjpeg -f mjpeg '" + small + "' && " + pictures +
           "color=c=gray:size=8192x8192:rate=25 -frames:v 5 -c:v mjpeg -f mjpeg '" + big + "' && cat '" + small +
           "' '" + big + "' '" + small + "' | ffmpeg -nostdin -loglevel error -y -f mjpeg -i - -c copy -f avi '" +
           part + "' && rm -f '" + small + "' '" + big + "'";
  });
  return path;
}

// Every picture of the grown video, as the playing decoder reads them.
void BM_GrownVideoDecoder(benchmark::State& state) {
  const std::string& file = GrownVideo();
  if (file.empty()) return state.SkipWithError("cannot write the video");
  const testsupport::PeakMemoryGrowth peak;
  int pictures = 0;
  uint32_t widest = 0;
  for (auto _ : state) {
    MireluneLib::Decoder decoder(file.c_str());
    if (decoder.open() != MireluneLib::OkCode) return state.SkipWithError("the video does not open");
    pictures = 0;
    while (decoder.nextFrame() == MireluneLib::OkCode) {
      ++pictures;
      widest = std::max(widest, decoder.getWidth());
      decoder.getRGBA();
    }
  }
  state.counters["peak_rise_MB"] = PeakMb(peak);
  state.counters["pictures"] = pictures;
  state.counters["widest"] = widest;
}
BENCHMARK(BM_GrownVideoDecoder)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OverCapVideoMetadata(benchmark::State& state) {
  const std::string& file = OverCapVideo();
  if (file.empty()) return state.SkipWithError("cannot write the video");
  const testsupport::PeakMemoryGrowth peak;
  int valid = -1;
  for (auto _ : state) {
    CFindFile browser;
    browser.AddFile(new CStdString(file.c_str()));
    valid = browser.GetInfoMetadata(FILE_VIDEO, 0).valid;
    browser.CloseBroswer();
  }
  state.counters["peak_rise_MB"] = PeakMb(peak);
  state.counters["listed"] = valid;
}
BENCHMARK(BM_OverCapVideoMetadata)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OverCapVideoSource(benchmark::State& state) {
  const std::string& file = OverCapVideo();
  if (file.empty()) return state.SkipWithError("cannot write the video");
  const testsupport::PeakMemoryGrowth peak;
  long opened = -1;
  for (auto _ : state) {
    UIFileVideo source;
    opened = source.vcCaptureVideo(const_cast<char*>(file.c_str()));
  }
  state.counters["peak_rise_MB"] = PeakMb(peak);
  state.counters["refused"] = opened == 1;
}
BENCHMARK(BM_OverCapVideoSource)->Unit(benchmark::kMillisecond)->Iterations(3);

std::vector<std::uint8_t> Chunk(const char* type, const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> c = {static_cast<std::uint8_t>(data.size() >> 24), static_cast<std::uint8_t>(data.size() >> 16),
                                 static_cast<std::uint8_t>(data.size() >> 8), static_cast<std::uint8_t>(data.size())};
  c.insert(c.end(), type, type + 4);
  c.insert(c.end(), data.begin(), data.end());
  const uLong crc = crc32(0, c.data() + 4, static_cast<uInt>(c.size() - 4));
  for (int shift = 24; shift >= 0; shift -= 8) c.push_back(static_cast<std::uint8_t>(crc >> shift));
  return c;
}

// 64 x 48 RGBA, then 999 zTXt chunks of 8,000,000 bytes of text (the most libpng keeps of one), before the pixels.
std::vector<std::uint8_t> TextBombPng() {
  const int width = 64, height = 48;
  std::vector<std::uint8_t> rows;
  for (int y = 0; y < height; y++) {
    rows.push_back(0);
    for (int x = 0; x < width; x++) rows.insert(rows.end(), {std::uint8_t(x * 4), std::uint8_t(y * 5), 128, 255});
  }
  const auto packed = [](const std::vector<std::uint8_t>& raw) {
    std::vector<std::uint8_t> out(compressBound(raw.size()));
    uLongf size = out.size();
    compress2(out.data(), &size, raw.data(), raw.size(), 9);
    out.resize(size);
    return out;
  };
  std::vector<std::uint8_t> text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
  const std::vector<std::uint8_t> body = packed(std::vector<std::uint8_t>(8000000, ' '));
  text.insert(text.end(), body.begin(), body.end());
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto add = [&](const std::vector<std::uint8_t>& c) { png.insert(png.end(), c.begin(), c.end()); };
  add(Chunk("IHDR", {0, 0, 0, width, 0, 0, 0, height, 8, 6, 0, 0, 0}));
  const std::vector<std::uint8_t> ztxt = Chunk("zTXt", text);
  for (int i = 0; i < 999; i++) add(ztxt);
  add(Chunk("IDAT", packed(rows)));
  add(Chunk("IEND", {}));
  return png;
}

// The file decoded as every image path decodes pictures.
void DecodePng(benchmark::State& state, const std::vector<std::uint8_t>& png) {
  const testsupport::PeakMemoryGrowth peak;
  bool decoded = false;
  for (auto _ : state) {
    plat::DecodedImage image;
    decoded = plat::DecodeImage(png.data(), png.size(), image);
  }
  state.counters["file_MB"] = png.size() / 1e6;
  state.counters["peak_rise_MB"] = PeakMb(peak);
  state.counters["decoded"] = decoded;
}

void BM_PngOfTextChunks(benchmark::State& state) { DecodePng(state, TextBombPng()); }
BENCHMARK(BM_PngOfTextChunks)->Unit(benchmark::kMillisecond)->Iterations(1);

// 64 x 48 grey, then 40 sPLT chunks of 600,000 entries of 16-bit samples (6 MB each) before the pixels.
std::vector<std::uint8_t> PalettesPng() {
  const int width = 64, height = 48;
  std::vector<std::uint8_t> rows;
  for (int y = 0; y < height; y++) {
    rows.push_back(0);
    for (int x = 0; x < width; x++) rows.push_back(std::uint8_t(x * 4 + y));
  }
  std::vector<std::uint8_t> packed(compressBound(rows.size()));
  uLongf size = packed.size();
  compress2(packed.data(), &size, rows.data(), rows.size(), 9);
  packed.resize(size);
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto add = [&](const std::vector<std::uint8_t>& c) { png.insert(png.end(), c.begin(), c.end()); };
  add(Chunk("IHDR", {0, 0, 0, width, 0, 0, 0, height, 8, 0, 0, 0, 0}));
  for (int i = 0; i < 40; i++) {
    std::vector<std::uint8_t> palette = {'p', std::uint8_t('A' + i), 0, 16};
    palette.resize(palette.size() + 600000 * 10, std::uint8_t(i));
    add(Chunk("sPLT", palette));
  }
  add(Chunk("IDAT", packed));
  add(Chunk("IEND", {}));
  return png;
}

void BM_PngOfPaletteChunks(benchmark::State& state) { DecodePng(state, PalettesPng()); }
BENCHMARK(BM_PngOfPaletteChunks)->Unit(benchmark::kMillisecond)->Iterations(1);

// 1 x 1 RGBA whose picture data goes on past its one row: a zlib stream of the row and then 16 GiB of zeros, made
// of one deflated MiB of zeros repeated (each flushed whole, so the copies are alike), 16.7 MB on disk.
std::vector<std::uint8_t> DataPastTheLastRowPng() {
  const std::vector<std::uint8_t> row = {0, 10, 20, 30, 255};
  const std::vector<std::uint8_t> zeros(1 << 20, 0);
  constexpr int kCopies = 16384;
  z_stream z{};
  deflateInit(&z, 9);
  // The next deflated block of the stream, holding `in` whole (at most `room` bytes).
  const auto flushed = [&z](const std::vector<std::uint8_t>& in, size_t room) {
    std::vector<std::uint8_t> out(room);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FULL_FLUSH);
    out.resize(out.size() - z.avail_out);
    return out;
  };
  const std::vector<std::uint8_t> head = flushed(row, 1024), copy = flushed(zeros, 65536);
  deflateEnd(&z);
  const auto adler = [](const std::vector<std::uint8_t>& v) {
    return adler32(adler32(0, nullptr, 0), v.data(), static_cast<uInt>(v.size()));
  };
  uLong check = adler(row);
  const uLong zerosCheck = adler(zeros);
  for (int i = 0; i < kCopies; i++) check = adler32_combine(check, zerosCheck, static_cast<z_off_t>(zeros.size()));
  std::vector<std::uint8_t> data = head;
  for (int i = 0; i < kCopies; i++) data.insert(data.end(), copy.begin(), copy.end());
  data.insert(data.end(), {0x03, 0x00});  // the last block, empty
  for (int shift = 24; shift >= 0; shift -= 8) data.push_back(std::uint8_t(check >> shift));
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto add = [&](const std::vector<std::uint8_t>& c) { png.insert(png.end(), c.begin(), c.end()); };
  add(Chunk("IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0}));
  add(Chunk("IDAT", data));
  add(Chunk("IEND", {}));
  return png;
}

void BM_PngOfDataPastTheLastRow(benchmark::State& state) { DecodePng(state, DataPastTheLastRowPng()); }
BENCHMARK(BM_PngOfDataPastTheLastRow)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
