// The audio file source on files written at test time, played on the null device.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "media/audio/FileAudio.h"
#include "media/audio/support/AudioTestSupport.h"
#include "support/TraceCapture.h"
#include "plat/wave_testing.h"
#include "support/HostileFiles.h"
#include "support/TempDir.h"
#include "videolib/support/MediaFixtures.h"

using namespace SkyvaneLib;
using audiotest::Eventually;
using testsupport::TraceCapture;
namespace wave = plat::wave::testing;

namespace {

class FileAudioTest : public audiotest::NullSound {
 protected:
  // A file of the given sound (and no picture) in the test's folder.
  std::string Sound(const std::string& name, const char* codec, int rate, int channels, double seconds) {
    fixtures::MediaSpec media;
    media.path = dir_.File(name);
    media.audio.present = true;
    media.audio.codec = codec;
    media.audio.rate = rate;
    media.audio.channels = channels;
    media.audio.seconds = seconds;
    EXPECT_EQ(fixtures::writeMedia(media), "");
    return media.path;
  }

  struct Playback {
    std::vector<uint8_t> decoded;  // every block the video library decodes from the file
    std::vector<uint8_t> played;   // what the device played, until a while after the end flag
    size_t playedAtEnd = 0;        // bytes the device had played when the end flag was seen
    size_t start = 0;              // where the file's sound starts in what was played
    uint64_t bufferSize = 0;
  };

  // Opens and plays a file until its end flag rises and two buffers more have played.
  static Playback PlayToTheEnd(UIFileAudio& source, const std::string& path) {
    Playback p;
    p.decoded = fixtures::decodedSound(path);
    wave::TakePlayback();  // what an earlier source played
    if (source.Open() != 0 || source.Play() != 0) {
      ADD_FAILURE() << "cannot play " << path;
      return p;
    }
    p.bufferSize = source.GetBufferSize();
    const auto take = [&] {
      std::vector<uint8_t> more = wave::TakePlayback();
      p.played.insert(p.played.end(), more.begin(), more.end());
    };
    EXPECT_TRUE(Eventually([&] {
      const bool ended = source.IsAudioFileEnd();
      take();
      return ended;
    }));
    p.playedAtEnd = p.played.size();
    EXPECT_TRUE(Eventually([&] {
      take();
      return p.played.size() >= p.playedAtEnd + 2 * p.bufferSize;
    }));
    source.Terminate();
    p.start = fixtures::soundStart(p.played, p.decoded);
    return p;
  }

  // What was played holds the whole decoded sound, silence after it, and the end flag rose only once it had
  // all been played.
  static void ExpectPlayedWhole(const Playback& p) {
    ASSERT_GT(p.decoded.size(), 0u);
    const size_t end = p.start + p.decoded.size();
    ASSERT_GE(p.played.size(), end);
    EXPECT_TRUE(std::equal(p.decoded.begin(), p.decoded.end(), p.played.begin() + p.start))
        << "played differs from decoded at byte "
        << std::mismatch(p.decoded.begin(), p.decoded.end(), p.played.begin() + p.start).first - p.decoded.begin();
    EXPECT_TRUE(std::all_of(p.played.begin() + end, p.played.end(), [](uint8_t b) { return b == 0; }))
        << "sound after the end of the file";
    EXPECT_GE(p.playedAtEnd, end) << "the end flag rose before the sound had been played";
  }

  testsupport::TempDir dir_;
};

TEST_F(FileAudioTest, FilesThatCannotPlayFailInitialisation) {
  fixtures::MediaSpec silent;
  silent.path = dir_.File("picture.avi");
  silent.video.present = true;
  silent.video.frames = 5;
  ASSERT_EQ(fixtures::writeMedia(silent), "");
  const std::string missing = dir_.File("missing.wav");
  // One middle C: the media browser offers MIDI files, but the video library reads no MIDI.
  const std::string midi = dir_.Write("note.mid", std::string("MThd\0\0\0\6\0\0\0\1\0\x60"
                                                              "MTrk\0\0\0\x0C\0\x90\x3C\x40\x60\x80\x3C\x40\0\xFF\x2F\0",
                                                              34));
  struct Case {
    const char* what;
    void* path;
  } cases[] = {{"no path", nullptr},
               {"no such file", const_cast<char*>(missing.c_str())},
               {"no sound track", const_cast<char*>(silent.path.c_str())},
               {"MIDI", const_cast<char*>(midi.c_str())}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UIFileAudio source;
    EXPECT_EQ(source.InitAudio(-1, 0, c.path), 1);
  }
  // A FIFO chosen in "Ajouter ..." is refused at once rather than wait for a writer.
  const std::string pipe = dir_.File("pipe.mp3");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const auto open = [&] { UIFileAudio().InitAudio(-1, 0, const_cast<char*>(pipe.c_str())); };
  ASSERT_TRUE(testsupport::EndsWithin(60, open));
  UIFileAudio source;
  EXPECT_EQ(source.InitAudio(-1, 0, const_cast<char*>(pipe.c_str())), 1);
}

// MP2 at 44.1 kHz decodes in blocks of 4,608 bytes; buffers hold about 60 ms (16,384 bytes), so blocks run on
// from one buffer into the next. The file's sound is the first thing the device plays after Play; it plays whole,
// then silence.
TEST_F(FileAudioTest, BlocksRunAcrossBuffersAndTheEndIsSilence) {
  const std::string path = Sound("tone.mp2", "mp2", 44100, 2, 1.0);
  TraceCapture trace;
  wave::SetNullSpeed(50.0);
  wave::RecordPlayback(true);
  UIFileAudio source;
  ASSERT_EQ(source.InitAudio(-1, 0, const_cast<char*>(path.c_str())), 0);
  EXPECT_EQ(source.TypeMedia(), TYPE_MEDIA_AUDIO);
  EXPECT_EQ(source.GetWaveFormat()->nChannels, 2);
  EXPECT_EQ(source.GetWaveFormat()->nAvgBytesPerSec, 176400u);
  EXPECT_TRUE(trace.Has("File Audio info: SampleRate=44100 BitRate=128 Channels=2"));
  EXPECT_FALSE(source.IsAudioFileEnd());
  const Playback p = PlayToTheEnd(source, path);
  EXPECT_EQ(p.bufferSize, 16384u);
  ExpectPlayedWhole(p);
  EXPECT_EQ(p.start, 0u);  // no silence queued ahead of it
  EXPECT_TRUE(trace.Has("Fin"));
  EXPECT_TRUE(trace.HasFailure("SkyvaneLib::UIFileAudio::AudioDataDone", "UIFileAudio::AudioDataDone dwBytes == 0"));
  EXPECT_TRUE(source.IsAudioFileEnd());  // stays set
}

TEST_F(FileAudioTest, SurroundPlaysAsStereo) {
  const std::string path = Sound("surround.ac3", "ac3", 48000, 6, 0.5);
  TraceCapture trace;
  wave::SetNullSpeed(50.0);
  UIFileAudio source;
  ASSERT_EQ(source.InitAudio(-1, 0, const_cast<char*>(path.c_str())), 0);
  EXPECT_TRUE(trace.Contains("File Audio info: SampleRate=48000"));
  EXPECT_TRUE(trace.Contains("Channels=6"));
  const WaveFormat& f = source.GetWaveFormat();
  EXPECT_EQ(f->nChannels, 2);
  EXPECT_EQ(f->nBlockAlign, 4);
  EXPECT_EQ(f->nAvgBytesPerSec, 192000u);
  ASSERT_EQ(source.Open(), 0);
  EXPECT_EQ(source.GetBufferSize(), 16384u);  // about 60 ms of 48 kHz stereo
  source.Terminate();
}

TEST_F(FileAudioTest, SetTimeMovesThePosition) {
  const std::string path = Sound("long.wav", "pcm_s16le", 8000, 1, 31.0);
  wave::SetNullSpeed(50.0);
  UIFileAudio source;
  ASSERT_EQ(source.InitAudio(-1, 0, const_cast<char*>(path.c_str())), 0);
  ASSERT_EQ(source.Open(), 0);
  EXPECT_NEAR(source.GetTime(), 0.0, 0.1);
  // The position lands on a block of the file (256 ms here).
  source.SetTime(30.0);
  EXPECT_NEAR(source.GetTime(), 30.0, 0.3);
  source.SetTime(2.0);  // backwards
  EXPECT_NEAR(source.GetTime(), 2.0, 0.3);
  source.Terminate();
  EXPECT_EQ(source.GetTime(), 0.0);  // no decoder any more
}

TEST_F(FileAudioTest, PauseLetsSixteenBuffersComeBackFirst) {
  const std::string path = Sound("pause.wav", "pcm_s16le", 8000, 1, 20.0);
  wave::SetNullSpeed(50.0);
  UIFileAudio source;
  ASSERT_EQ(source.InitAudio(-1, 0, const_cast<char*>(path.c_str())), 0);
  ASSERT_EQ(source.Open(), 0);
  ASSERT_EQ(source.Play(), 0);
  EXPECT_EQ(source.GetDeviceStatus(), WAVE_STATUS_STARTED);
  EXPECT_EQ(source.Pause(), 0);
  EXPECT_EQ(source.GetDeviceStatus(), WAVE_STATUS_PAUSED);
  const double paused = source.GetTime();
  EXPECT_GT(paused, 0.0);
  EXPECT_EQ(source.Play(), 0);
  EXPECT_EQ(source.GetDeviceStatus(), WAVE_STATUS_STARTED);
  ASSERT_TRUE(Eventually([&] { return source.GetTime() > paused; }));
  source.Playstop();
  EXPECT_EQ(source.GetDeviceStatus(), WAVE_STATUS_CLOSED);
}

// Stopping ends the sound at once: what the device still holds is handed back unplayed, not played out first.
TEST_F(FileAudioTest, StopHandsTheQueuedSoundBackUnplayed) {
  const std::string path = Sound("stop.wav", "pcm_s16le", 44100, 2, 10.0);
  wave::RecordPlayback(true);
  UIFileAudio source;
  ASSERT_EQ(source.InitAudio(-1, 0, const_cast<char*>(path.c_str())), 0);
  ASSERT_EQ(source.Open(), 0);
  ASSERT_EQ(source.Play(), 0);
  ASSERT_TRUE(Eventually([] { return !wave::TakePlayback().empty(); }));
  const uint64_t buffer = source.GetBufferSize();
  source.Terminate();
  EXPECT_EQ(source.GetDeviceStatus(), WAVE_STATUS_CLOSED);
  // At most the buffer that was falling due as the stop came.
  EXPECT_LE(wave::TakePlayback().size(), buffer);
}

// A header whose rate or channel count no device plays is refused before anything is sized from it; the edges of
// what devices play are taken.
TEST_F(FileAudioTest, RatesAndChannelCountsNoDevicePlaysAreRefused) {
  // A RIFF WAVE header of 16-bit PCM with the given rate and channel count, and 4,096 bytes of silence.
  const auto wav = [this](const std::string& name, uint32_t rate, uint16_t channels) {
    std::string b = "RIFF";
    const auto u32 = [&b](uint32_t v) { for (int i = 0; i < 4; i++) b += static_cast<char>((v >> (8 * i)) & 0xFF); };
    const auto u16 = [&b](uint16_t v) { b += static_cast<char>(v & 0xFF); b += static_cast<char>(v >> 8); };
    u32(36 + 4096);
    b += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(static_cast<uint32_t>(static_cast<uint64_t>(rate) * channels * 2));
    u16(static_cast<uint16_t>(channels * 2));
    u16(16);
    b += "data";
    u32(4096);
    b.append(4096, '\0');
    return dir_.Write(name, b);
  };
  const struct {
    uint32_t rate;
    uint16_t channels;
    bool plays;
  } cases[] = {{2000000000, 2, false}, {384001, 2, false}, {7999, 1, false}, {1000, 1, false}, {44100, 9, false},
               {44100, 64, false},     {8000, 1, true},    {384000, 2, true}, {48000, 8, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
    const std::string path = wav("h" + std::to_string(c.rate) + "_" + std::to_string(c.channels) + ".wav", c.rate,
                                 c.channels);
    UIFileAudio source;
    EXPECT_EQ(source.InitAudio(-1, 0, const_cast<char*>(path.c_str())), c.plays ? 0 : 1);
    if (!c.plays) continue;
    ASSERT_EQ(source.Open(), 0);
    EXPECT_LE(source.GetBufferSize(), 131072u);  // about 60 ms of 384 kHz stereo
    source.Terminate();
  }
}

// A device that takes each buffer at once may hand it back before the opener has counted it queued (a loaded
// machine leaves the opener waiting while the device thread runs). Every buffer must still come back into play
// with the file, or the file never ends.
TEST_F(FileAudioTest, BuffersHandedBackWhileOpeningPlayAgain) {
  const std::string path = Sound("short.mp2", "mp2", 44100, 2, 0.5);
  wave::SetNullSpeed(1000.0);
  wave::HoldWritesUntilHandedBack(true);
  UIFileAudio source;
  ASSERT_EQ(source.InitAudio(-1, 0, const_cast<char*>(path.c_str())), 0);
  ASSERT_EQ(source.Open(), 0);
  wave::HoldWritesUntilHandedBack(false);
  ASSERT_EQ(source.Play(), 0);
  EXPECT_TRUE(Eventually([&] { return source.IsAudioFileEnd(); }));
  source.Terminate();
}

// Files as the ffmpeg program writes them, made once for the suite: a 1 kHz tone at 44.1 kHz stereo.
class FfmpegFiles : public FileAudioTest {
 protected:
  static void SetUpTestSuite() {
    files_ = new testsupport::TempDir("ffmpeg-sound");
    const auto make = [](const std::string& name, double seconds, std::vector<std::string> codec, bool cover) {
      std::vector<std::string> args = {"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=44100"};
      if (cover) {
        args.insert(args.end(), {"-f", "lavfi", "-i", "color=c=red:s=64x64", "-map", "0:a", "-map", "1:v",
                                 "-frames:v", "1", "-c:v", "mjpeg", "-disposition:v", "attached_pic"});
      }
      args.insert(args.end(), {"-t", std::to_string(seconds), "-ac", "2"});
      args.insert(args.end(), codec.begin(), codec.end());
      args.push_back(files_->File(name));
      EXPECT_TRUE(audiotest::Ffmpeg(args)) << name;
    };
    make("tone.mp3", 1.0, {"-c:a", "mp3"}, false);  // the encoder's delay is trimmed from the first block
    make("cover.mp3", 1.0, {"-c:a", "mp3"}, true);
    make("cover.m4a", 1.0, {"-c:a", "aac"}, true);
    make("tone.ogg", 1.0, {"-c:a", "libvorbis"}, false);  // blocks of two sizes
    make("tone.wav", 1.0, {}, false);
    make("short.wma", 0.5, {"-c:a", "wmav2"}, false);
    make("tone.flac", 1.0, {"-c:a", "flac"}, false);  // large blocks
    // Each file's sound as the ffmpeg program decodes it, in one run: the reference the played sound must hold.
    std::vector<std::string> read;
    for (const char* name : kNames) read.insert(read.end(), {"-i", files_->File(name)});
    for (size_t i = 0; i < std::size(kNames); ++i)
      read.insert(read.end(), {"-map", std::to_string(i) + ":a", "-f", "s16le", "-ac", "2", Reference(kNames[i])});
    EXPECT_TRUE(audiotest::Ffmpeg(read));
  }
  static std::string Reference(const char* name) { return files_->File(std::string(name) + ".s16"); }
  static constexpr const char* kNames[] = {"tone.mp3", "cover.mp3", "cover.m4a", "tone.ogg",
                                           "tone.wav", "short.wma", "tone.flac"};
  static void TearDownTestSuite() { delete files_; }
  static testsupport::TempDir* files_;
};
testsupport::TempDir* FfmpegFiles::files_ = nullptr;

// Each file plays whole from buffers of about 60 ms, and its end flag rises once its last sound has played.
TEST_F(FfmpegFiles, PlayWholeAndEndOnceTheirLastSoundHasPlayed) {
  wave::SetNullSpeed(8.0);
  wave::RecordPlayback(true);
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    const std::string path = files_->File(name);
    UIFileAudio source;
    ASSERT_EQ(source.InitAudio(-1, 0, const_cast<char*>(path.c_str())), 0);
    const Playback p = PlayToTheEnd(source, path);
    EXPECT_EQ(p.bufferSize, 16384u);  // about 60 ms
    ExpectPlayedWhole(p);
    // Not a sample short of what the ffmpeg program decodes (a WMA decoder keeps its last block until told the
    // file ended).
    const std::string ffmpeg = testsupport::ReadFile(Reference(name));
    const std::vector<uint8_t> reference(ffmpeg.begin(), ffmpeg.end());
    EXPECT_EQ(p.decoded.size() / 4, reference.size() / 4) << "frames";
    EXPECT_TRUE(p.decoded == reference);
  }
}

}  // namespace
