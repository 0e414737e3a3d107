// Damaged files whose header claims a block of gigabytes: the claim fails the opening and never becomes memory,
// while real files, the largest pictures the program reads among them, still open.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/HostileFiles.h"
#include "support/Programs.h"
#include "support/TempDir.h"
#include "videolib/Decoder.h"

using namespace MireluneLib;

namespace {

uint32_t claimsLe32(const std::string& bytes, size_t at) {
  return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 | uint32_t(uint8_t(bytes[at + 2])) << 16 |
         uint32_t(uint8_t(bytes[at + 3])) << 24;
}

uint32_t claimsBe32(const std::string& bytes, size_t at) {
  return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
         uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
}

void claimsPutLe32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = char(value >> (8 * i));
}

void claimsPutBe32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = char(value >> (24 - 8 * i));
}

// A WAV or AVI file whose list of text tags claims 2 GB, and its first tag nearly as much; the file ends inside
// that tag, as in the file the fuzzer found. Empty when the file has no such list.
std::string claimsInRiffTags(std::string bytes) {
  for (size_t at = 12; at + 24 <= bytes.size();) {
    const uint32_t size = claimsLe32(bytes, at + 4);
    if (bytes.compare(at, 4, "LIST") == 0 && bytes.compare(at + 8, 4, "INFO") == 0) {
      claimsPutLe32(bytes, at + 4, 0x7FFFFF00);
      claimsPutLe32(bytes, at + 16, 0x7FFFFE00);
      return bytes.substr(0, at + 12 + 8 + 16);
    }
    at += 8 + size + (size & 1);
  }
  return {};
}

// Where the last atom of `path` ({"moov", "trak", ...}) starts in an MP4 file, each found among the children of the
// one before (a meta atom's follow its version and flags); 0 when there is none.
size_t claimsAtom(const std::string& bytes, const std::vector<std::string>& path) {
  size_t from = 0, end = bytes.size();
  for (size_t level = 0; level < path.size(); ++level) {
    size_t at = from;
    for (; at + 8 <= end; at += claimsBe32(bytes, at)) {
      if (claimsBe32(bytes, at) < 8) return 0;
      if (bytes.compare(at + 4, 4, path[level]) == 0) break;
    }
    if (at + 8 > end) return 0;
    if (level + 1 == path.size()) return at;
    end = at + claimsBe32(bytes, at);
    from = at + 8 + (path[level] == "meta" ? 4 : 0);
  }
  return 0;
}

// An MP4 file whose list of tag keys claims 268 million keys (2 GB of their places).
std::string claimsKeys(std::string bytes) {
  const size_t keys = claimsAtom(bytes, {"moov", "udta", "meta", "keys"});
  if (keys == 0) return {};
  claimsPutBe32(bytes, keys + 12, 0x0FFFFFF0);
  return bytes;
}

// An MP4 file whose pictures claim to be 67 million samples of one byte, all in its first chunk: an index of
// gigabytes built from two numbers.
std::string claimsSamples(std::string bytes) {
  const std::vector<std::string> table = {"moov", "trak", "mdia", "minf", "stbl"};
  std::vector<std::string> sizes = table, chunks = table;
  sizes.push_back("stsz");
  chunks.push_back("stsc");
  const size_t stsz = claimsAtom(bytes, sizes), stsc = claimsAtom(bytes, chunks);
  if (stsz == 0 || stsc == 0) return {};
  claimsPutBe32(bytes, stsz + 12, 1);  // every sample one byte: the table of sizes left after it is not read
  claimsPutBe32(bytes, stsz + 16, 0x04000000);
  claimsPutBe32(bytes, stsc + 20, 0x04000000);  // the samples per chunk of the first chunks
  return bytes;
}

int claimsFfmpeg(std::vector<std::string> args) {
  args.insert(args.begin(), {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"});
  return testsupport::RunProgram(args);
}

}  // namespace

// The fuzzer's WAV of 2 KB whose tags claim 2 GB, and the same claim or a count of the same scale in the other
// containers whose demultiplexers allocate from it: each fails to open, its memory stays far below the claim.
TEST(DecoderClaims, HugeClaimsOfADamagedFileFailWithoutTheirMemory) {
  testsupport::TempDir dir("claims");
  const std::string wav = dir.File("tone.wav"), avi = dir.File("clip.avi"), mp4 = dir.File("clip.mp4");
  ASSERT_EQ(claimsFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=1", "-metadata",
                          "title=Essai", wav}),
            0);
  ASSERT_EQ(claimsFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-f", "lavfi", "-i",
                          "sine=sample_rate=22050:duration=1", "-c:v", "mpeg4", "-c:a", "mp2", "-metadata",
                          "title=Essai", avi}),
            0);
  ASSERT_EQ(claimsFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-c:v", "libx264",
                          "-movflags", "use_metadata_tags", "-metadata", "title=Essai", mp4}),
            0);
  const struct {
    const char* what;
    std::string path;
  } cases[] = {
      {"the fuzzer's WAV", VIDEOLIB_FUZZ_FIXTURES "/video_decoder-wav-list-2gb.wav"},
      {"WAV tags", dir.Write("tags.wav", claimsInRiffTags(testsupport::ReadFile(wav)))},
      {"AVI tags", dir.Write("tags.avi", claimsInRiffTags(testsupport::ReadFile(avi)))},
      {"MP4 tag keys", dir.Write("keys.mp4", claimsKeys(testsupport::ReadFile(mp4)))},
      {"MP4 samples", dir.Write("samples.mp4", claimsSamples(testsupport::ReadFile(mp4)))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GT(testsupport::ReadFile(c.path).size(), 0u);
    // Measured in a child: a claim that became memory costs gigabytes there, not here.
    const long growthKb = testsupport::PeakMemoryGrowthKb([&] { Decoder(c.path.c_str()).open(); });
    ASSERT_GE(growthKb, 0);
    if (growthKb >= 64 * 1024) {
      ADD_FAILURE() << "the opening took " << growthKb / 1024 << " MB";
      continue;
    }
    Decoder d(c.path.c_str());
    EXPECT_TRUE(isError(d.open()));
    EXPECT_EQ(d.testOpen(), NotInitializedError);
  }
}

// The cap on one allocation stays above what real files need: a long WAV with its tags, a 1280 x 720 H.264 clip
// with sound, and a picture of the pixel cap in the widest pixels a decoder makes (16-bit RGBA, 128 MB).
TEST(DecoderClaims, RealFilesUpToTheLargestPictureStillOpen) {
  testsupport::TempDir dir("real");
  const std::string wav = dir.File("long.wav"), mp4 = dir.File("hd.mp4"), mov = dir.File("deep.mov");
  ASSERT_EQ(claimsFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=600", "-metadata",
                          "title=Essai", "-metadata", "artist=Tessaly", wav}),
            0);
  ASSERT_EQ(claimsFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=2", "-f", "lavfi", "-i",
                          "sine=sample_rate=48000:duration=2", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
                          mp4}),
            0);
  ASSERT_EQ(claimsFfmpeg({"-f", "lavfi", "-i", "color=c=blue:size=4096x4096", "-frames:v", "1", "-pix_fmt",
                          "rgba64be", "-c:v", "png", mov}),
            0);
  const struct {
    std::string path;
    uint32_t width, height;
    bool sound;
  } cases[] = {{wav, 0, 0, true}, {mp4, 1280, 720, true}, {mov, 4096, 4096, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Decoder d(c.path.c_str());
    ASSERT_EQ(d.open(), OkCode);
    EXPECT_EQ(d.getWidth(), c.width);
    EXPECT_EQ(d.getHeight(), c.height);
    if (c.width > 0) {
      ASSERT_EQ(d.nextFrame(), OkCode);
      EXPECT_NE(d.getRGBA(), nullptr);
    }
    EXPECT_EQ(d.isAudioPresent(), c.sound);
    if (c.sound) {
      ASSERT_EQ(d.nextAudioFrame(true), OkCode);
      std::free(d.getAudioSamples());
    }
  }
}
