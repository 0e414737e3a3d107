// A video file's sound track played from the decoder of the video file source that shows its pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "media/audio/AudioVideo.h"
#include "media/audio/support/AudioTestSupport.h"
#include "media/sources/UIFileVideo.h"
#include "plat/testing.h"
#include "plat/wave_testing.h"
#include "support/TempDir.h"
#include "videolib/support/MediaFixtures.h"

using namespace SkyvaneLib;
using audiotest::Eventually;
using audiotest::FirstSound;
using audiotest::kNoise;
using audiotest::StereoBytes;
using audiotest::WriteNoiseClip;
namespace wave = plat::wave::testing;

namespace {

class AudioVideoTest : public audiotest::NullSound {
 protected:
  void SetUp() override {
    NullSound::SetUp();
    plat::testing::UseManualClock();
  }
  void TearDown() override {
    plat::testing::UseRealClock();
    NullSound::TearDown();
  }
  testsupport::TempDir dir_;
};

TEST_F(AudioVideoTest, PlaysTheVideoFilesSoundTrack) {
  fixtures::MediaSpec media;  // 2 s of 25 fps pictures with MP2 stereo at 44.1 kHz
  media.path = dir_.File("clip.avi");
  media.video.present = true;
  media.audio.present = true;
  media.audio.seconds = 2.0;
  ASSERT_EQ(fixtures::writeMedia(media), "");

  UIFileVideo video;
  ASSERT_EQ(video.vcCaptureVideo(media.path.data()), 0);
  CAudioVideoUI none;
  EXPECT_EQ(none.InitAudio(-1, 0, nullptr), 1);

  wave::SetNullSpeed(20.0);
  wave::RecordPlayback(true);
  CAudioVideoUI sound;
  ASSERT_EQ(sound.InitAudio(-1, 0, &video), 0);
  EXPECT_EQ(sound.TypeMedia(), TYPE_MEDIA_VIDEO);
  EXPECT_EQ(sound.GetWaveFormat()->nChannels, 2);
  EXPECT_EQ(sound.GetWaveFormat()->nSamplesPerSec, 44100u);
  ASSERT_EQ(sound.Open(), 0);
  EXPECT_EQ(sound.GetBufferSize(), 16384u);  // about 60 ms
  ASSERT_EQ(sound.Play(), 0);
  video.PlayVideo();
  std::vector<uint8_t> played;
  ASSERT_TRUE(audiotest::PlayedUntil(played, [&] {
    return std::any_of(played.begin(), played.end(), [](uint8_t b) { return b != 0; });
  }));
  sound.Playstop();
  EXPECT_EQ(sound.GetDeviceStatus(), WAVE_STATUS_CLOSED);
  EXPECT_EQ(sound.GetTime(), 0.0);
  EXPECT_FALSE(sound.IsAudioFileEnd());
}

// The sound heard is the file's sound at the pictures' position, read from the file by the track itself (no
// picture is grabbed here), whole and without gaps: a track started when the pictures have played 3 s starts 3 s
// in, one whose sound begins 0.5 s after the pictures is preceded by that much silence, and one started a second
// before the end gives its last second, then silence (each as late as the pictures reach the output). The clock
// then stands still: the 16 buffers (about 1.5 s) placed once the device plays are checked against the ffmpeg
// program's decoding.
TEST_F(AudioVideoTest, TheSoundIsTheFilesAtThePicturesPosition) {
  const std::string plain = dir_.File("noise.avi"), late = dir_.File("late.mkv"), reordered = dir_.File("bframes.mov");
  std::vector<std::string> args = kNoise;
  args.insert(args.end(), {"-t", "6", "-ac", "2", "-c:v", "mpeg4", "-c:a", "pcm_s16le", plain});
  ASSERT_TRUE(audiotest::Ffmpeg(args));
  ASSERT_TRUE(audiotest::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x36:rate=25", "-itsoffset", "0.5", "-f",
                                 "lavfi", "-i", "anoisesrc=sample_rate=44100:amplitude=0.5:seed=7", "-t", "4", "-ac",
                                 "2", "-c:v", "mpeg4", "-c:a", "pcm_s16le", late}));
  // H.264 with B-frames: the pictures' decoding times start two frames before their own.
  args = kNoise;
  args.insert(args.end(), {"-t", "3", "-ac", "2", "-c:v", "libx264", "-bf", "2", "-c:a", "pcm_s16le", reordered});
  ASSERT_TRUE(audiotest::Ffmpeg(args));
  const size_t second = 44100 * 4;
  // The sound is heard as late as the pictures reach the output.
  const size_t lag = StereoBytes(CAudioVideoUI::kPictureLagMs);
  const struct {
    const char* what;
    const std::string& path;
    uint32_t playedMs;  // by the pictures when the sound starts
    size_t silence;    // bytes of silence first
    size_t soundFrom;  // then the reference from this byte
  } cases[] = {{"3 s in", plain, 3000, 0, 3 * second - lag},
               {"sound 0.5 s after the pictures", late, 0, second / 2 + lag, 0},
               {"the last second", plain, 5000, 0, 5 * second - lag},
               {"pictures with B-frames", reordered, 0, lag, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> reference = audiotest::FfmpegSound(c.path);
    ASSERT_GT(reference.size(), 0u);
    UIFileVideo video;
    ASSERT_EQ(video.vcCaptureVideo(const_cast<char*>(c.path.c_str())), 0);
    video.PlayVideo();
    plat::testing::AdvanceClock(c.playedMs);
    wave::SetNullSpeed(2.0);
    wave::RecordPlayback(true);
    wave::TakePlayback();
    CAudioVideoUI sound;
    ASSERT_EQ(sound.InitAudio(-1, 0, &video), 0);
    ASSERT_EQ(sound.Open(), 0);
    ASSERT_EQ(sound.Play(), 0);
    const size_t queued = 16 * sound.GetBufferSize();
    std::vector<uint8_t> played;
    ASSERT_TRUE(audiotest::PlayedUntil(played, [&] {
      // However long the silence the device started on (a busy machine plays more of it before the sound).
      return FirstSound(played) + queued <= played.size();
    }));
    sound.Playstop();
    // After the silence the device started on, the 16 buffers placed at once.
    std::vector<uint8_t> expected(c.silence, 0);
    expected.insert(expected.end(), reference.begin() + std::min(c.soundFrom, reference.size()), reference.end());
    expected.resize(std::max(expected.size(), queued), 0);
    const size_t start = FirstSound(played), first = FirstSound(expected);
    ASSERT_GE(start, first);
    ASSERT_LE(start - first + queued, played.size());
    const auto from = played.begin() + (start - first);
    EXPECT_TRUE(std::equal(from, from + queued, expected.begin()))
        << "played differs from the file's sound at byte "
        << std::mismatch(from, from + queued, expected.begin()).first - played.begin();
  }
}

// A device whose stream is slow to start (a sound server's first buffers come back late) hears the sound with its
// pictures all the same: it is given silence until it plays, and the sound is placed from the moment it does. The
// pictures run on meanwhile (0, 300 or 900 ms): the device plays at most its first buffer of silence, then the
// file's sound at the pictures' position, exactly (as late as the pictures reach the output). So too for a device
// opened ahead of its play (a loop's next pass), whose silence played out before: the sound starts with the play,
// without a reset.
TEST_F(AudioVideoTest, TheSoundIsPlacedWhenALateDeviceStarts) {
  const std::string path = dir_.File("noise.avi");
  ASSERT_TRUE(WriteNoiseClip(path));
  const std::vector<uint8_t> reference = audiotest::FfmpegSound(path);
  ASSERT_GT(reference.size(), 0u);
  const size_t lag = StereoBytes(CAudioVideoUI::kPictureLagMs);
  const struct {
    const char* what;
    uint32_t lateMs;  // the pictures' run before the device starts
    bool openedAhead;
  } cases[] = {{"a device that starts at once", 0, false},
               {"one that starts 300 ms late", 300, false},
               {"one that starts 900 ms late", 900, false},
               {"one opened ahead, its silence played out", 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UIFileVideo video;
    ASSERT_EQ(video.vcCaptureVideo(const_cast<char*>(path.c_str())), 0);
    video.PlayVideo();
    wave::SetNullSpeed(2.0);
    wave::RecordPlayback(true);
    wave::TakePlayback();
    wave::HoldStarts(!c.openedAhead);
    CAudioVideoUI sound;
    ASSERT_EQ(sound.InitAudio(-1, 0, &video), 0);
    ASSERT_EQ(sound.Open(), 0);
    if (c.openedAhead) {
      // All 16 buffers of silence (10 ms each) come back before the play.
      size_t silence = 0;
      ASSERT_TRUE(Eventually([&] { return (silence += wave::TakePlayback().size()) >= 16 * 1764; }));
      // It holds nothing to drop: its play resets nothing (a reset restarts a sound server's stream, a gap heard
      // at every loop point).
      wave::FailNext("waveOutReset", MMSYSERR_ERROR);
    }
    ASSERT_EQ(sound.Play(), 0);
    wave::ClearFailures();
    plat::testing::AdvanceClock(c.lateMs);
    wave::HoldStarts(false);
    const size_t buffer = sound.GetBufferSize();
    std::vector<uint8_t> played;
    ASSERT_TRUE(audiotest::PlayedUntil(played, [&] {
      return played.size() >= 17 * buffer;
    }));
    sound.Playstop();
    const size_t pictures = static_cast<size_t>(c.lateMs) * 44100 / 1000 * 4;
    std::vector<uint8_t> expected(lag > pictures ? lag - pictures : 0, 0);
    expected.insert(expected.end(), reference.begin() + (pictures > lag ? pictures - lag : 0), reference.end());
    ASSERT_GE(FirstSound(played), FirstSound(expected));
    const size_t lead = FirstSound(played) - FirstSound(expected);
    EXPECT_LE(lead, buffer) << "silence before the sound";
    const size_t compared = 15 * buffer;
    ASSERT_GE(played.size(), lead + compared);
    EXPECT_TRUE(std::equal(played.begin() + lead, played.begin() + lead + compared, expected.begin()))
        << "played differs from the file's sound at the pictures' position at byte "
        << std::mismatch(played.begin() + lead, played.begin() + lead + compared, expected.begin()).first -
               played.begin();
  }
}

// A device that refuses the reset which would drop its leading silence keeps that silence: the file's sound
// follows it, at the pictures' position, rather than the clip playing on silent.
TEST_F(AudioVideoTest, ARefusedResetLetsTheSoundFollowTheSilenceTheDeviceHolds) {
  const std::string path = dir_.File("noise.avi");
  ASSERT_TRUE(WriteNoiseClip(path));
  const std::vector<uint8_t> reference = audiotest::FfmpegSound(path);
  ASSERT_GT(reference.size(), 0u);
  UIFileVideo video;
  ASSERT_EQ(video.vcCaptureVideo(const_cast<char*>(path.c_str())), 0);
  video.PlayVideo();
  wave::SetNullSpeed(2.0);
  wave::RecordPlayback(true);
  wave::TakePlayback();
  wave::HoldStarts(true);
  CAudioVideoUI sound;
  ASSERT_EQ(sound.InitAudio(-1, 0, &video), 0);
  ASSERT_EQ(sound.Open(), 0);
  ASSERT_EQ(sound.Play(), 0);
  wave::FailNext("waveOutReset", MMSYSERR_ERROR);
  plat::testing::AdvanceClock(300);
  wave::HoldStarts(false);
  const size_t compared = 4 * sound.GetBufferSize();
  std::vector<uint8_t> played;
  ASSERT_TRUE(audiotest::PlayedUntil(played, [&] {
    return FirstSound(played) + compared <= played.size();
  })) << "the clip plays on silent";
  sound.Playstop();
  wave::ClearFailures();
  const auto from = played.begin() + static_cast<std::ptrdiff_t>(FirstSound(played));
  const auto at = std::search(reference.begin(), reference.end(), from, from + compared);
  ASSERT_NE(at, reference.end()) << "what plays is not the file's sound, continuous";
  // Not the track's start: its place is where the pictures are (300 ms on) once the silence held is heard.
  EXPECT_GE(static_cast<size_t>(at - reference.begin()), StereoBytes(300) - StereoBytes(CAudioVideoUI::kPictureLagMs));
}

// A sound track whose header claims a rate no device plays is refused before anything is sized from it; the
// pictures play all the same.
TEST_F(AudioVideoTest, ATrackNoDevicePlaysIsRefused) {
  const std::string path = dir_.File("claims.avi");
  ASSERT_TRUE(audiotest::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x36:rate=25", "-f", "lavfi", "-i",
                                 "sine=sample_rate=44100", "-t", "1", "-ac", "2", "-c:v", "mpeg4", "-c:a", "pcm_s16le",
                                 path}));
  // The sound stream's format record (after "auds", its "strf" chunk) now claims 2,000,000,000 Hz.
  std::string file = testsupport::ReadFile(path);
  const size_t format = file.find("strf", file.find("auds")) + 8;
  ASSERT_LT(format + 16, file.size());
  const auto put = [&file](size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) file[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put(format + 4, 2000000000u);
  put(format + 8, 2000000000u * 4u);
  ASSERT_TRUE(testsupport::WriteFile(path, file));
  UIFileVideo video;
  ASSERT_EQ(video.vcCaptureVideo(const_cast<char*>(path.c_str())), 0);
  ASSERT_TRUE(video.IsAudio());
  CAudioVideoUI sound;
  EXPECT_EQ(sound.InitAudio(-1, 0, &video), 1);
}

// Vorbis decodes in blocks of two sizes, some larger than a buffer: the track plays without a byte lost, blocks
// running on from one buffer into the next.
TEST_F(AudioVideoTest, VorbisTrackPlaysWithoutLoss) {
  const std::string path = dir_.File("clip.ogg");
  ASSERT_TRUE(audiotest::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-f", "lavfi", "-i",
                                 "sine=frequency=1000:sample_rate=44100", "-t", "1", "-ac", "2", "-c:v", "libtheora",
                                 "-c:a", "libvorbis", path}));
  UIFileVideo video;
  ASSERT_EQ(video.vcCaptureVideo(const_cast<char*>(path.c_str())), 0);
  video.PlayVideo();

  wave::SetNullSpeed(8.0);
  wave::RecordPlayback(true);
  CAudioVideoUI sound;
  ASSERT_EQ(sound.InitAudio(-1, 0, &video), 0);
  ASSERT_EQ(sound.Open(), 0);
  ASSERT_EQ(sound.Play(), 0);
  const std::vector<uint8_t> decoded = audiotest::FfmpegSound(path);
  const size_t checked = 44100 * 4 * 8 / 10;  // the first 0.8 s
  ASSERT_GT(decoded.size(), checked);
  // The silence the device started on comes first: as much as that, on a busy machine, beyond what is compared.
  std::vector<uint8_t> played;
  ASSERT_TRUE(
      audiotest::PlayedUntil(played, [&] { return played.size() >= fixtures::soundStart(played, decoded) + checked; }));
  sound.Playstop();
  const size_t start = fixtures::soundStart(played, decoded);
  ASSERT_GE(played.size(), start + checked);
  EXPECT_TRUE(std::equal(decoded.begin(), decoded.begin() + checked, played.begin() + start))
      << "played differs from decoded at byte "
      << std::mismatch(decoded.begin(), decoded.begin() + checked, played.begin() + start).first - decoded.begin();
}

}  // namespace
