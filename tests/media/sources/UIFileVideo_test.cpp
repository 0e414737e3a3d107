#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "appcontrols/browser/FindFile.h"
#include "media/sources/UIFileVideo.h"
#include "plat/codepage.h"
#include "plat/testing.h"
#include "support/HostileFiles.h"
#include "support/Programs.h"
#include "support/TempDir.h"
#include "support/TraceCapture.h"
#include "videolib/support/MediaFixtures.h"

using namespace SkyvaneLib;

namespace {

// 640x360 at 25 fps for 5 s, each picture showing its index, with a 5.1 sound track.
class FileVideoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir();
    fixtures::MediaSpec media;
    media.path = dir_->File("clip.mkv");
    media.video.present = true;
    media.video.width = 640;
    media.video.height = 360;
    media.video.frames = 125;
    media.audio.present = true;
    media.audio.codec = "ac3";
    media.audio.rate = 48000;
    media.audio.channels = 6;
    media.audio.seconds = 5.0;
    ASSERT_EQ(fixtures::writeMedia(media), "");
    path_ = media.path;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override { plat::testing::UseManualClock(); }
  void TearDown() override { plat::testing::UseRealClock(); }

  // The index of the frame a grab shows, -1 for no picture.
  static int GrabbedFrame(UIFileVideo& source) {
    const unsigned char* bmp = source.sgGrabData();
    if (!bmp) return -1;
    return fixtures::indexFromBottomUpBGRA(bmp + 54, source.GetWidth(), source.GetHeight());
  }

  static testsupport::TempDir* dir_;
  static std::string path_;
};
testsupport::TempDir* FileVideoTest::dir_ = nullptr;
std::string FileVideoTest::path_;

TEST_F(FileVideoTest, OpensWithHeadersAndSoundTrackProperties) {
  UIFileVideo source;
  ASSERT_EQ(source.vcCaptureVideo(path_.data()), 0);
  EXPECT_EQ(source.TypeMedia(), TYPE_MEDIA_VIDEO);
  EXPECT_STREQ(source.GetFileName(), path_.c_str());
  EXPECT_EQ(source.GetWidth(), 640);
  EXPECT_EQ(source.GetHeight(), 360);
  EXPECT_DOUBLE_EQ(source.GetFrameRate(), 25.0);
  const BITMAPINFOHEADER& h = *source.sgGetSampleGrabberInfoHeader();
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, 640);
  EXPECT_EQ(h.biHeight, 360);
  EXPECT_EQ(h.biBitCount, 32);
  EXPECT_EQ(h.biSizeImage, 921600u);
  EXPECT_EQ(source.GetChannelNumber(), 2);  // 5.1 reported as stereo
  EXPECT_EQ(source.GetSampleRate(), 48000);
  EXPECT_EQ(source.GetBitsPerSample(), source.GetBitRate() / 48000);
  EXPECT_TRUE(source.IsVideo());
  EXPECT_TRUE(source.IsAudio());
  EXPECT_EQ(source.DeviceStatusVideo(), WAVE_STATUS_CLOSED);
  EXPECT_EQ(GrabbedFrame(source), 0);  // before it plays, its first picture

  source.PlayVideo();
  const unsigned char* bmp = source.sgGrabData();
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(source.sgGrabDataLength(), 921654u);
  uint32_t sizeField, offset;
  std::memcpy(&sizeField, bmp + 2, 4);
  std::memcpy(&offset, bmp + 10, 4);
  EXPECT_EQ(std::memcmp(bmp, "BM", 2), 0);
  EXPECT_EQ(sizeField, 921654u);
  EXPECT_EQ(offset, 54u);
}

TEST_F(FileVideoTest, PositionFollowsTheClockLessThePausedTime) {
  UIFileVideo source;
  ASSERT_EQ(source.vcCaptureVideo(path_.data()), 0);
  plat::testing::AdvanceClock(1000);  // the position runs from the first play, not from the opening: no skip
  source.PlayVideo();
  EXPECT_EQ(GrabbedFrame(source), 0);
  plat::testing::AdvanceClock(1000);
  EXPECT_EQ(GrabbedFrame(source), 25);
  plat::testing::AdvanceClock(3000);
  source.PauseVideo();  // at 4,000 ms
  EXPECT_EQ(source.DeviceStatusVideo(), WAVE_STATUS_PAUSED);
  EXPECT_EQ(GrabbedFrame(source), -1);
  plat::testing::AdvanceClock(5000);
  source.PauseVideo();  // a second pause keeps the position
  plat::testing::AdvanceClock(5000);
  source.PlayVideo();
  EXPECT_EQ(GrabbedFrame(source), 100);
  plat::testing::AdvanceClock(480);
  EXPECT_EQ(GrabbedFrame(source), 112);  // 4,480 ms
  EXPECT_FALSE(source.IsVideoFileEnd());
}

// Grabs at the preview's pace get every frame in file order (decoded ahead of them), and the time the preview shows
// is the time of the frame handed out.
TEST_F(FileVideoTest, GrabsOneFrameApartShowEveryFrameInOrder) {
  UIFileVideo source;
  ASSERT_EQ(source.vcCaptureVideo(path_.data()), 0);
  EXPECT_DOUBLE_EQ(source.GetTime(), 0.0);
  source.PlayVideo();
  for (int frame = 0; frame < 30; ++frame) {
    ASSERT_EQ(GrabbedFrame(source), frame);
    EXPECT_NEAR(source.GetTime(), frame * 0.04, 1e-9);
    EXPECT_EQ(source.sgGrabDataLength(), 921654u);
    plat::testing::AdvanceClock(20);
    ASSERT_EQ(GrabbedFrame(source), frame);  // half a period on: the same frame
    plat::testing::AdvanceClock(20);
  }
  source.Playstop();
  EXPECT_DOUBLE_EQ(source.GetTime(), 0.0);
}

// A clip's first picture is never passed over. Its clock may run from when its sound was heard, before the first
// grab after it: that grab takes the first picture all the same, which stands its own period from then. Taken from
// the opening and while the clock waits for the sound, it had its time on air. A first grab long after the start
// takes the position's picture.
TEST_F(FileVideoTest, TheFirstPictureIsNeverPassedOver) {
  const struct {
    const char* what;
    bool awaitSound;
    bool grabbedBefore;  // from the opening, and while the clock waits
    int heardMs;         // the sound's start heard that long after the play (-1: no sound awaited)
    int firstGrabMs;     // after the play
    int frames[3];       // at the first grab, 20 ms and 40 ms later
  } rows[] = {{"first grabbed 90 ms after its sound was heard", true, false, 10, 100, {0, 0, 3}},
              {"grabbed from its opening and while its sound was awaited", true, true, 10, 100, {2, 2, 3}},
              {"first grabbed 30 ms into the play", false, false, -1, 30, {0, 0, 1}},
              {"first grabbed 1 s into the play", false, false, -1, 1000, {25, 25, 26}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    UIFileVideo source;
    ASSERT_EQ(source.vcCaptureVideo(path_.data()), 0);
    const std::shared_ptr<VideoClock> clock = source.GetClock();
    if (row.awaitSound) clock->AwaitSound();
    if (row.grabbedBefore) {
      EXPECT_EQ(GrabbedFrame(source), 0);
    }
    const DWORD played = GetTickCount();
    source.PlayVideo();
    if (row.grabbedBefore) {
      EXPECT_EQ(GrabbedFrame(source), 0);
    }
    plat::testing::AdvanceClock(row.firstGrabMs);
    if (row.heardMs >= 0) clock->SoundStarts(played + row.heardMs);
    EXPECT_EQ(GrabbedFrame(source), row.frames[0]);
    plat::testing::AdvanceClock(20);
    EXPECT_EQ(GrabbedFrame(source), row.frames[1]);
    plat::testing::AdvanceClock(20);
    EXPECT_EQ(GrabbedFrame(source), row.frames[2]);
  }
}

TEST_F(FileVideoTest, PastTheEndGrabsNothingAndTheEndFlagStays) {
  UIFileVideo source;
  ASSERT_EQ(source.vcCaptureVideo(path_.data()), 0);
  source.PlayVideo();
  plat::testing::AdvanceClock(6000);
  EXPECT_EQ(source.sgGrabData(), nullptr);
  EXPECT_TRUE(source.IsVideoFileEnd());
  EXPECT_EQ(source.sgGrabData(), nullptr);
  EXPECT_TRUE(source.IsVideoFileEnd());
}

// A pass ends when its pictures end (the last one's time plus its period) and its sound ends, whatever the container
// says of its length (a WMV says 92 ms more than its streams): the last picture stands one period, and no longer
// than the sound when that runs on.
TEST(FileVideoEnd, APassLastsAsLongAsItsStreams) {
  plat::testing::UseManualClock();
  testsupport::TempDir dir;
  const struct {
    const char* extension;
    std::vector<std::string> codecs;
    const char* soundSeconds;
    int pictures;  // distinct ones (AVI's constant rate repeats the first in an empty packet)
    int lastMs;    // the last picture's time
    int endMs;     // where the last stream ends
  } clips[] = {
      {"wmv", {"-c:v", "wmv2", "-c:a", "wmav2"}, "0.9", 25, 960, 1000},
      {"avi", {"-c:v", "mpeg4", "-c:a", "libmp3lame"}, "0.9", 25, 1000, 1040},
      {"mp4", {"-c:v", "libx264", "-c:a", "aac"}, "0.9", 25, 960, 1000},
      {"ogg", {"-c:v", "libtheora", "-c:a", "libvorbis"}, "0.9", 25, 960, 1000},
      {"mkv", {"-c:v", "libx264", "-c:a", "flac"}, "0.9", 25, 960, 1000},
      {"mkv", {"-c:v", "libx264", "-c:a", "flac"}, "1.3", 25, 960, 1300},
  };
  for (const auto& clip : clips) {
    SCOPED_TRACE(std::string(clip.extension) + " with " + clip.soundSeconds + " s of sound");
    const std::string path = dir.File(std::string("clip.") + clip.extension);
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc2=size=160x120:rate=25:d=1", "-f", "lavfi", "-i",
                                     std::string("sine=frequency=440:sample_rate=44100:d=") + clip.soundSeconds,
                                     "-ac", "2"};
    args.insert(args.end(), clip.codecs.begin(), clip.codecs.end());
    args.push_back(path);
    ASSERT_EQ(testsupport::RunProgram(args, testsupport::Output::Quiet), 0);

    UIFileVideo source;
    ASSERT_EQ(source.vcCaptureVideo(const_cast<char*>(path.c_str())), 0);
    source.PlayVideo();
    EXPECT_NEAR(source.TimeLeft(), clip.endMs, 25);
    int position = 0, pictures = 0, lastPictureAt = -1;
    double last = -1.0;
    for (; position < 3000; position += 10, plat::testing::AdvanceClock(10)) {
      if (source.sgGrabData() == nullptr) break;
      if (source.GetTime() > last) {
        ++pictures;
        last = source.GetTime();
        lastPictureAt = position;
      }
    }
    EXPECT_TRUE(source.IsVideoFileEnd());
    EXPECT_EQ(pictures, clip.pictures);
    EXPECT_NEAR(last, clip.lastMs / 1000.0, 0.001);
    EXPECT_GE(lastPictureAt, clip.lastMs);
    // The end comes within a step of the streams' end, not at the container's.
    EXPECT_NEAR(position, clip.endMs, 25);
  }
  plat::testing::UseRealClock();
}

// A clip whose pictures come at uneven times under a nominal rate of 1000 a second (0, 31, 80, 111 ... 960 ms, the
// last packet 1 ms long, the sound 1 s), as a phone or a screen recorder writes it: every picture is shown from its
// own time until the next one's, and the last until the pass ends, whatever the grabs' pace (the preview's ticks,
// slower ones, late ones, ones far enough apart that the decoder seeks) and wherever the pass starts (at Play, or a few ms in as a loop's next pass does).
TEST(FileVideoVariableRate, EachPictureHoldsUntilTheNextAndTheLastUntilThePassEnds) {
  plat::testing::UseManualClock();
  testsupport::TempDir dir;
  const auto timeOf = [](int n) { return 40 * n - 9 * (n % 2); };
  const struct {
    const char* bFrames;
    std::vector<int> steps;  // ms between grabs, in turn
    int from;                // where the pass starts
  } runs[] = {
      {"0", {10}, 0},          {"3", {10}, 0},          {"0", {16, 17}, 0}, {"3", {16, 17}, 7},
      {"0", {10, 10, 90}, 0},  {"3", {40}, 0},          {"0", {23}, 4},       {"3", {10, 10, 10, 300}, 0},
      {"0", {10, 250}, 3},
  };
  for (const auto& run : runs) {
    const std::string name = std::string("Été à vitesse variable, B ") + run.bFrames + ".mp4";
    const std::string path = dir.File(plat::Cp1252ToUtf8(name));  // as the file system names it
    SCOPED_TRACE(path + " grabbed every " + std::to_string(run.steps.front()) + " ms and more from " +
                 std::to_string(run.from) + " ms");
    struct stat made {};
    if (stat(path.c_str(), &made) != 0) {
      // A grey level each picture (24 + 8 n), at 40 n - 9 (n odd) ms on a 1 ms time base.
      ASSERT_EQ(testsupport::RunProgram(
                    {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                     "color=c=black:s=320x180:r=25:d=1,geq=lum='24+8*N':cb=128:cr=128", "-f", "lavfi", "-i",
                     "sine=frequency=440:sample_rate=44100:d=1", "-ac", "2", "-vf",
                     "settb=1/1000,setpts='40*N-9*mod(N,2)'", "-fps_mode", "vfr", "-enc_time_base:v", "1/1000",
                     "-c:v", "libx264", "-bf", run.bFrames, "-pix_fmt", "yuv420p", "-bsf:v",
                     "setts=pts=PTS:dts=DTS:duration=1", "-c:a", "aac", "-video_track_timescale", "1000", path},
                    testsupport::Output::Quiet),
                0);
      std::string probe;
      ASSERT_EQ(testsupport::RunProgramOutput({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                               "stream=r_frame_rate,duration", "-of", "csv=p=0", path},
                                              probe),
                0);
      ASSERT_EQ(probe, "1000/1,0.961000\n");  // the last picture at 960 ms, 1 ms long
    }
    UIFileVideo source;
    ASSERT_EQ(source.vcCaptureVideo(const_cast<char*>(plat::Utf8ToCp1252(path).c_str())), 0);
    if (run.from > 0) source.PlayVideoFrom(run.from);
    else source.PlayVideo();
    std::vector<int> shown;
    int position = run.from;
    for (size_t k = 0; position < 3000; ++k) {
      const unsigned char* bmp = source.sgGrabData();
      if (!bmp) break;
      // The picture that holds the position: the last whose time came.
      int expected = 0;
      while (expected < 24 && timeOf(expected + 1) <= position) ++expected;
      const int at = static_cast<int>(std::lround(source.GetTime() * 1000.0));
      EXPECT_EQ(at, timeOf(expected)) << "grab at " << position << " ms";
      // The image handed out is that picture's: its grey level.
      const unsigned char* centre = bmp + 54 + (90 * 320 + 160) * 4;
      EXPECT_NEAR(centre[1], (24 + 8 * expected - 16) * 255.0 / 219.0, 4) << "grab at " << position << " ms";
      if (shown.empty() || shown.back() != expected) shown.push_back(expected);
      const int step = run.steps[k % run.steps.size()];
      plat::testing::AdvanceClock(static_cast<DWORD>(step));
      position += step;
    }
    EXPECT_TRUE(source.IsVideoFileEnd());
    // Grabs closer than the pictures show each one, the last standing until the pass ends with the sound.
    const int longest = *std::max_element(run.steps.begin(), run.steps.end());
    if (longest <= 31) {
      EXPECT_EQ(shown.size(), 25u);
      EXPECT_EQ(shown.back(), 24);
    }
    EXPECT_GE(position, 1000);
    EXPECT_LT(position, 1000 + longest);
  }
  plat::testing::UseRealClock();
}

// A picture of more pixels than any image the program decodes (a few hundred kilobytes of MJPEG may hold one) is
// refused at the opening, said in the trace, before a picture is decoded or converted.
TEST_F(FileVideoTest, PicturesBeyondTheImageCapAreRefusedAtTheOpening) {
  testsupport::TraceCapture trace;
  fixtures::MediaSpec media;
  media.path = dir_->File("huge.avi");
  media.video.present = true;
  media.video.codec = "mjpeg";
  media.video.width = 4098;  // 16,793,604 pixels: just beyond the cap
  media.video.height = 4098;
  media.video.frames = 1;
  ASSERT_EQ(fixtures::writeMedia(media), "");
  UIFileVideo source;
  EXPECT_EQ(source.vcCaptureVideo(media.path.data()), 1);
  EXPECT_TRUE(trace.HasFailure("SkyvaneLib::UIFileVideo::vcCaptureVideo",
                               "Picture too large: Width=4098 Height=4098"));
  source.PlayVideo();
  EXPECT_EQ(source.sgGrabData(), nullptr);
}

TEST_F(FileVideoTest, FailedOpeningsAnswerOneAndAStoppedSourceGrabsNothing) {
  UIFileVideo none;
  EXPECT_EQ(none.vcCaptureVideo(static_cast<void*>(nullptr)), 1);
  UIFileVideo missing;
  std::string nowhere = dir_->File("absent.avi");
  EXPECT_EQ(missing.vcCaptureVideo(nowhere.data()), 1);
  EXPECT_EQ(missing.sgGrabData(), nullptr);
  // A FIFO chosen in "Ajouter ..." is refused at once, with the decoder's reason in the trace log.
  std::string pipe = dir_->File("pipe.avi");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_TRUE(testsupport::EndsWithin(60, [&] { UIFileVideo().vcCaptureVideo(pipe.data()); }));
  testsupport::TraceCapture trace;
  UIFileVideo fifo;
  EXPECT_EQ(fifo.vcCaptureVideo(pipe.data()), 1);
  trace.Close();
  EXPECT_TRUE(trace.Contains("File open error"));

  UIFileVideo source;
  ASSERT_EQ(source.vcCaptureVideo(path_.data()), 0);
  source.PlayVideo();
  ASSERT_NE(source.sgGrabData(), nullptr);
  source.Playstop();
  EXPECT_EQ(source.DeviceStatusVideo(), WAVE_STATUS_STOPPED);
  source.PlayVideo();
  EXPECT_EQ(source.DeviceStatusVideo(), WAVE_STATUS_STARTED);
  EXPECT_EQ(source.sgGrabData(), nullptr);
  EXPECT_FALSE(source.IsVideo());
}

// Every video type the file browser offers, as Debian's ffmpeg writes it (1 s of 25 pictures a second with a
// sound track), plays its pictures to the end of the file at the preview's pace.
class OfferedVideoTypes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dir_ = new testsupport::TempDir(); }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override { plat::testing::UseManualClock(); }
  void TearDown() override { plat::testing::UseRealClock(); }
  static testsupport::TempDir* dir_;
};
testsupport::TempDir* OfferedVideoTypes::dir_ = nullptr;

TEST_F(OfferedVideoTypes, EachPlaysToItsEnd) {
  const struct {
    const char* extension;
    std::vector<std::string> codecs;
  } kinds[] = {
      {"mpg", {"-c:v", "mpeg1video", "-c:a", "mp2"}},    {"mpeg", {"-c:v", "mpeg2video", "-c:a", "mp2"}},
      {"avi", {"-c:v", "mpeg4", "-c:a", "libmp3lame"}},  {"asf", {"-c:v", "wmv1", "-c:a", "wmav1"}},
      {"ogg", {"-c:v", "libtheora", "-c:a", "libvorbis"}}, {"mp4", {"-c:v", "libx264", "-c:a", "aac"}},
      {"wmv", {"-c:v", "wmv2", "-c:a", "wmav2"}},
  };
  std::vector<std::string> covered;
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.extension);
    covered.push_back(kind.extension);
    const std::string path = dir_->File(std::string("clip.") + kind.extension);
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc2=size=160x120:rate=25", "-f", "lavfi", "-i",
                                     "sine=frequency=440:sample_rate=44100", "-t", "1", "-ac", "2"};
    args.insert(args.end(), kind.codecs.begin(), kind.codecs.end());
    args.push_back(path);
    ASSERT_EQ(testsupport::RunProgram(args, testsupport::Output::Quiet), 0);

    UIFileVideo source;
    ASSERT_EQ(source.vcCaptureVideo(const_cast<char*>(path.c_str())), 0);
    EXPECT_TRUE(source.IsVideo());
    EXPECT_TRUE(source.IsAudio());
    EXPECT_EQ(source.GetWidth(), 160);
    source.PlayVideo();
    int pictures = 0;
    double last = -1.0;
    for (int step = 0; step < 60 && !source.IsVideoFileEnd(); ++step) {
      if (source.sgGrabData() != nullptr && source.GetTime() > last) {
        ++pictures;
        last = source.GetTime();
      }
      plat::testing::AdvanceClock(40);
    }
    EXPECT_TRUE(source.IsVideoFileEnd());
    EXPECT_GE(pictures, 24);
    EXPECT_NEAR(last, 0.96, 0.041);
  }
  // The browser offers no type this test does not play.
  const std::vector<const char*>& offered = CFindFile::Extensions(FILE_VIDEO);
  EXPECT_EQ(covered, std::vector<std::string>(offered.begin(), offered.end()));
}

}  // namespace
