// Reading the RTSP section: what the back-end sends, and what it refuses and says once.
#include "outside/sablewick/backend/SectionFeed.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "outside/sablewick/support/TestSection.h"
#include "support/TraceCapture.h"

using SablewickLib::SectionFeed;
using sablewicktest::TestSection;

namespace {

constexpr const char* kFaultLine = "Sablewick: section";

TEST(SectionFeed, TakesSizeDepthAndTheRowsFromByte54) {
  for (int bits : {24, 32}) {
    TestSection section;
    section.Publish(
        322, 3, [](int x, int y) { return static_cast<uint32_t>(y << 16 | x); }, bits);
    SectionFeed feed(section.Name());
    shmread::Picture picture;
    ASSERT_TRUE(feed.Take(picture)) << bits;
    EXPECT_EQ(picture.width, 322);
    EXPECT_EQ(picture.height, 3);
    EXPECT_EQ(picture.bitCount, bits);
    // Rows stay as published: bottom-up, padded to 4 bytes (322 x 3 = 966 -> 968).
    EXPECT_EQ(picture.pixels.size(), picture.Stride() * 3u);
    EXPECT_EQ(picture.Pixel(7, 0), 0x000007u);
    EXPECT_EQ(picture.Pixel(300, 2), 0x02012Cu);
  }
}

TEST(SectionFeed, NothingBeforeTheFirstPictureAndNothingSaid) {
  testsupport::TraceCapture trace;
  TestSection section;
  SectionFeed feed(section.Name());
  shmread::Picture picture;
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(feed.Take(picture));
  EXPECT_EQ(trace.Count(kFaultLine), 0);
}

// Headers that do not describe a picture inside the section: nothing is sent, and it is said once however often
// the feeder asks.
TEST(SectionFeed, BadHeaderSendsNothingAndIsTracedOnce) {
  struct Poke {
    size_t offset;
    uint32_t value;
    int bytes;
  };
  struct Case {
    const char* name;
    std::vector<Poke> pokes;
    const char* why;
  } cases[] = {
      {"signature", {{0, 0x4141, 2}}, "no BMP signature"},
      {"info header size", {{14, 12, 4}}, "unknown info header"},
      {"bit depth", {{28, 8, 2}}, "not 24 or 32 bits"},
      {"compressed", {{30, 1, 4}}, "not an uncompressed picture"},
      {"negative width", {{18, 0xFFFFFFF0u, 4}}, "impossible size"},
      {"zero height", {{22, 0, 4}}, "impossible size"},
      // 8000 x 240 x 3 bytes do not fit in 4 MiB, whatever the image size field says.
      {"larger than the section", {{18, 8000, 4}, {34, 0, 4}}, "picture larger than the section"},
      {"image size below its rows", {{34, 100, 4}}, "image size smaller than its rows"},
  };
  for (const Case& c : cases) {
    testsupport::TraceCapture trace;
    TestSection section;
    section.PublishSolid(320, 240, 0x336699);
    for (const Poke& p : c.pokes) {
      if (p.bytes == 2) section.Poke16(p.offset, static_cast<uint16_t>(p.value));
      else section.Poke32(p.offset, p.value);
    }
    SectionFeed feed(section.Name());
    shmread::Picture picture;
    for (int i = 0; i < 25; ++i) ASSERT_FALSE(feed.Take(picture)) << c.name;
    EXPECT_EQ(trace.Count(kFaultLine), 1) << c.name << "\n" << trace.Text();
    EXPECT_TRUE(trace.Contains(std::string("picture not sent: ") + c.why)) << c.name << "\n" << trace.Text();
  }
}

// A good picture ends a fault: the next one is said again.
TEST(SectionFeed, FaultIsSaidAgainAfterGoodPictures) {
  testsupport::TraceCapture trace;
  TestSection section;
  SectionFeed feed(section.Name());
  shmread::Picture picture;
  section.PublishSolid(320, 240, 0x102030);
  section.Poke16(28, 8);
  EXPECT_FALSE(feed.Take(picture));
  EXPECT_FALSE(feed.Take(picture));
  section.PublishSolid(320, 240, 0x102030);
  EXPECT_TRUE(feed.Take(picture));
  EXPECT_EQ(picture.MeanColour(), 0x102030u);
  section.Poke16(28, 8);
  EXPECT_FALSE(feed.Take(picture));
  EXPECT_EQ(trace.Count(kFaultLine), 2) << trace.Text();
}

// The studio may make its section after viewers came: the feed keeps trying, says so once, and reads it then.
TEST(SectionFeed, SectionMadeLaterIsReadThen) {
  testsupport::TraceCapture trace;
  const std::string name = "vozovovi_shmem_rtsp_st" + std::to_string(getpid()) + "_later";
  SectionFeed feed(name);
  shmread::Picture picture;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(feed.Take(picture));
  EXPECT_EQ(trace.Count("no section"), 1) << trace.Text();

  TestSection section(name);
  EXPECT_FALSE(feed.Take(picture));  // 0xFF: not live yet
  section.PublishSolid(64, 48, 0xABCDEF);
  ASSERT_TRUE(feed.Take(picture));
  EXPECT_EQ(picture.MeanColour(), 0xABCDEFu);
  EXPECT_EQ(trace.Count(kFaultLine), 1);
}

}  // namespace
