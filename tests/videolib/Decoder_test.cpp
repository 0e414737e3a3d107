#include "videolib/Decoder.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/HostileFiles.h"
#include "support/Programs.h"
#include "support/TempDir.h"
#include "videolib/support/CountingDecoder.h"
#include "videolib/support/FixtureLibrary.h"
#include "videolib/support/MediaFixtures.h"

using namespace MireluneLib;
using fixtures::CountingDecoder;
using fixtures::currentIndex;
using fixtures::fixture;

namespace {
// Reaches the decoder's protected steps and clocks.
struct OpenDecoder : Decoder {
  using Decoder::Decoder;
  using Decoder::placeAtNextFrame;
  int64_t audioClock() const { return audioClock_; }
  int32_t audioQueued() const { return audioQueue_->count(); }
  int32_t videoQueued() const { return videoQueue_->count(); }
};

// Audio packets without time stamps: the clock must come from the delivered samples.
struct NoAudioTimeStamps : OpenDecoder {
  using OpenDecoder::OpenDecoder;
  ReturnCode placeAtNextFrame(bool video) override {
    if (!video) {
      while (audioQueue_->count() == 0) {
        ReturnCode r = readNextFrame();
        if (r != OkCode) return r;
      }
      audioQueue_->readNext()->dts = AV_NOPTS_VALUE;
      audioQueue_->readNext()->pts = AV_NOPTS_VALUE;
    }
    return Decoder::placeAtNextFrame(video);
  }
};

// A port of 127.0.0.1 that listens and never accepts: a connection made to it waits in its queue.
struct Listener {
  Listener() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("no loopback listener");
    port = std::to_string(ntohs(address.sin_port));
  }
  ~Listener() { close(fd); }
  bool connected() const {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }
  int fd;
  std::string port;
};

// Runs an open in a child first, so that one that waits is told from one that fails, then here.
ReturnCode OpenWithin(const std::string& name) {
  if (!testsupport::EndsWithin(30, [&] { Decoder(name.c_str()).open(); })) return GenericError;
  return Decoder(name.c_str()).open();
}

}  // namespace

TEST(DecoderOpen, ResultAndStreamsByKindOfFile) {
  struct Case {
    const char* file;
    ReturnCode result;
    bool video, audio;
  } cases[] = {
      {"av.avi", OkCode, true, true},
      {"stereo.wav", OkCode, false, true},
      {"subtitle.srt", VideoStreamMissingError, false, false},
      {"unknown-video.avi", CodecUnsupportedError, false, false},
      {"unknown-audio.avi", OkCode, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Decoder d(fixture(c.file).c_str());
    EXPECT_EQ(d.open(), c.result);
    EXPECT_EQ(d.testOpen(), c.result == OkCode ? OkCode : NotInitializedError);
    EXPECT_EQ(d.isVideoPresent(), c.video);
    EXPECT_EQ(d.isAudioPresent(), c.audio);
  }
}

// Cover art is stored as a one-picture stream marked as an attached picture: such a file is a sound file.
TEST(DecoderOpen, AttachedPictureIsNotTheVideoStream) {
  testsupport::TempDir dir("cover-art");
  for (const char* name : {"cover.mp3", "cover.m4a"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.File(name);
    ASSERT_EQ(testsupport::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                       "sine=frequency=1000:sample_rate=44100", "-f", "lavfi", "-i",
                                       "color=c=red:s=64x64", "-t", "1", "-map", "0:a", "-map", "1:v", "-frames:v",
                                       "1", "-c:v", "mjpeg", "-disposition:v", "attached_pic", path}),
              0);
    Decoder d(path.c_str());
    ASSERT_EQ(d.open(), OkCode);
    EXPECT_FALSE(d.isVideoPresent());
    EXPECT_TRUE(d.isAudioPresent());
    EXPECT_EQ(d.getFrameRate(), -1.0);
    EXPECT_GE(d.getFirstAudioSampleTime(), 0.0);
    EXPECT_EQ(d.nextAudioFrame(true), OkCode);
    EXPECT_GT(d.getAudioSamplesSize(), 0);
  }
}

// A picture beyond the cap of every picture the program reads costs seconds and hundreds of megabytes to decode: it
// is refused from its coded size before one is decoded, whether the container's header gives the size or only the
// stream does (its size then stays unknown: the picture that holds it is not decoded); a picture of the cap's size
// opens.
TEST(DecoderOpen, PicturesBeyondTheCapAreRefusedBeforeOneIsDecoded) {
  testsupport::TempDir dir("huge");
  const struct {
    const char* name;
    const char* codec;
    int width, height;
    ReturnCode result;
    bool sizeKnown;
  } cases[] = {
      {"huge.avi", "mjpeg", 4098, 4098, FormatUnsupportedError, true},  // 16,793,604 pixels
      {"huge.m4v", "mpeg4", 4098, 4098, FormatUnsupportedError, false},  // an elementary stream
      {"cap.avi", "mjpeg", 8192, 2048, OkCode, false},                   // 16,777,216 pixels
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::MediaSpec media;
    media.path = dir.File(c.name);
    media.video.present = true;
    media.video.codec = c.codec;
    media.video.width = c.width;
    media.video.height = c.height;
    media.video.frames = 2;
    ASSERT_EQ(fixtures::writeMedia(media), "");
    CountingDecoder d(media.path.c_str());
    EXPECT_EQ(d.open(), c.result);
    uint32_t width = 0, height = 0;
    if (c.result == OkCode) {
      EXPECT_GT(d.decoded, 0);
      EXPECT_FALSE(d.getRefusedPictureSize(width, height));
      EXPECT_EQ(d.getWidth(), uint32_t(c.width));
      continue;
    }
    EXPECT_EQ(d.decoded, 0);
    EXPECT_EQ(d.testOpen(), NotInitializedError);
    ASSERT_EQ(d.getRefusedPictureSize(width, height), c.sizeKnown);
    if (c.sizeKnown) {
      EXPECT_EQ(width, uint32_t(c.width));
      EXPECT_EQ(height, uint32_t(c.height));
    }
  }
}

namespace {
// The largest picture the video decoder produced, whether or not one was handed out.
struct LargestPictureDecoder : Decoder {
  using Decoder::Decoder;
  ReturnCode decodeFrame() override {
    const ReturnCode r = Decoder::decodeFrame();
    if (r == OkCode) {
      ++decoded;
      largest = std::max(largest, uint64_t(decoded_->width) * uint64_t(decoded_->height));
    }
    return r;
  }
  int decoded = 0;
  uint64_t largest = 0;
};
}  // namespace

// A stream may grow past the cap after its header: motion JPEG of small pictures, then one of 4098 x 4098, then small
// ones again. The grown picture is never decoded nor handed out; the small ones after it play on.
TEST(DecoderRead, APictureGrownBeyondTheCapIsNeverDecoded) {
  testsupport::TempDir dir("grown");
  const std::string small = dir.File("small.mjpeg"), big = dir.File("big.mjpeg"), joined = dir.File("grown.mjpeg"),
                    path = dir.File("grown.avi");
  const auto ffmpeg = [](std::vector<std::string> args) {
    args.insert(args.begin(), {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"});
    return testsupport::RunProgram(args);
  };
  ASSERT_EQ(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-frames:v", "5", "-c:v", "mjpeg", "-f",
                    "mjpeg", small}),
            0);
  ASSERT_EQ(ffmpeg({"-f", "lavfi", "-i", "color=c=blue:size=4098x4098", "-frames:v", "1", "-c:v", "mjpeg", "-f",
                    "mjpeg", big}),
            0);
  ASSERT_TRUE(fixtures::concatenate({small, big, small}, joined));
  ASSERT_EQ(ffmpeg({"-f", "mjpeg", "-i", joined, "-c", "copy", path}), 0);  // the header says 64 x 48

  LargestPictureDecoder d(path.c_str());
  ASSERT_EQ(d.open(), OkCode);
  ASSERT_EQ(d.getWidth(), 64u);
  d.decoded = 0;  // the opening decodes the first picture
  int handedOut = 0;
  for (ReturnCode r = d.nextFrame(); r == OkCode; r = d.nextFrame()) {
    ++handedOut;
    EXPECT_LE(uint64_t(d.getWidth()) * d.getHeight(), Decoder::maxPicturePixels);
    ASSERT_NE(d.getRGBA(), nullptr);
  }
  EXPECT_LE(d.largest, Decoder::maxPicturePixels);
  EXPECT_EQ(d.decoded, 10);
  EXPECT_EQ(handedOut, 10);
  EXPECT_EQ(d.getWidth(), 64u);
}

TEST(DecoderOpen, DurationIsTheContainersTruncatedToMilliseconds) {
  const char* files[] = {"av.avi", "long.avi", "stereo.wav", "surround.ac3", "mpeg1.mpg", "h264.mp4", "mono.wav"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    AVFormatContext* probe = nullptr;
    ASSERT_EQ(avformat_open_input(&probe, fixture(file).c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(probe, nullptr), 0);
    int64_t micro = probe->duration;
    avformat_close_input(&probe);
    ASSERT_NE(micro, AV_NOPTS_VALUE);
    Decoder d(fixture(file).c_str());
    ASSERT_EQ(d.open(), OkCode);
    EXPECT_EQ(d.getDurationMilliseconds(), micro / 1000);
  }
}

TEST(DecoderOpen, WithoutAContainerDurationTheFileIsScanned) {
  Decoder d(fixture("raw.h264").c_str());
  ASSERT_EQ(d.open(), OkCode);
  EXPECT_NEAR(double(d.getDurationMilliseconds()), 49 * 40, 40);  // the clock of the last packet
  ASSERT_EQ(d.nextFrame(), OkCode);
  EXPECT_EQ(currentIndex(d), 0);
  // One picture only: the scan ends on a clock of 0, which is no duration.
  Decoder single(fixture("single.h264").c_str());
  EXPECT_EQ(single.open(), FormatUnsupportedError);
  EXPECT_EQ(single.testOpen(), NotInitializedError);
}

TEST(DecoderOpen, MissingFileAndOverlongNameFailToOpen) {
  Decoder missing(fixtures::scratchFile("absent.avi").c_str());
  EXPECT_EQ(missing.open(), FileOpenError);
  // A name that does not fit must not be cut into another file's name.
  std::string longName = fixture("av.avi") + std::string(1100, '/');
  Decoder overlong(longName.c_str());
  EXPECT_EQ(overlong.open(), FileOpenError);
  EXPECT_LT(std::string(overlong.getFileName()).size(), 1024u);
  EXPECT_EQ(overlong.getWidth(), 0u);
}

// A decoder reads ordinary files only and refuses anything else at once: a FIFO chosen in the file dialog, or a
// device, would hold the worker that opens it until some writer came. A link to an ordinary file still opens.
TEST(DecoderOpen, OnlyOrdinaryFilesOpenAndNothingIsWaitedFor) {
  testsupport::TempDir dir("decoder-files");
  const testsupport::HostileFiles files(dir, ".avi", "RIFF", 1 << 20);
  int unwritten[2];
  ASSERT_EQ(pipe(unwritten), 0);
  const std::string linked = dir.File("linked.avi");
  ASSERT_EQ(symlink(fixture("av.avi").c_str(), linked.c_str()), 0);
  const struct {
    std::string name;
    ReturnCode result;
  } cases[] = {
      {files.fifo, FileOpenError},
      {files.zero, FileOpenError},
      {"/proc/self/fd/" + std::to_string(unwritten[0]), FileOpenError},
      {dir.MakeDir("folder.avi"), FileOpenError},
      {linked, OkCode},
  };
  for (const auto& c : cases) EXPECT_EQ(OpenWithin(c.name), c.result) << c.name;
  close(unwritten[0]);
  close(unwritten[1]);
}

// The studio hands the decoder paths; a name that FFmpeg would read as a protocol is refused at once, with no
// connection made and nothing read.
TEST(DecoderOpen, NamesThatAreNotPathsAreRefusedWithoutAConnection) {
  const Listener listener;
  const std::string& av = fixture("av.avi");
  const std::string names[] = {
      "tcp://127.0.0.1:" + listener.port,
      "http://127.0.0.1:" + listener.port + "/av.avi",
      "concat:" + av + "|" + av,
      "pipe:0",
      "subfile,,start,0,end,0,:" + av,
      "file:" + av,
  };
  for (const std::string& name : names) EXPECT_EQ(OpenWithin(name), FileOpenError) << name;
  EXPECT_FALSE(listener.connected());
}

// Inputs that a file names (a playlist's segments) are read only when they are ordinary local files too; a list of
// files (FFmpeg's concat list) is not read.
TEST(DecoderOpen, InputsAFileNamesStayLocalOrdinaryFiles) {
  testsupport::TempDir dir("decoder-playlists");
  const Listener listener;
  ASSERT_EQ(mkfifo(dir.File("pipe.ts").c_str(), 0600), 0);
  ASSERT_EQ(testsupport::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                     "testsrc2=size=64x48:rate=10", "-t", "1", "-c:v", "mpeg2video", dir.File("a.ts")}),
            0);
  auto playlist = [&](const std::string& name, const std::string& segment) {
    return dir.Write(name, "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:2.0,\n" + segment + "\n#EXT-X-ENDLIST\n");
  };
  const struct {
    std::string name;
    ReturnCode result;
  } cases[] = {
      {playlist("local.m3u8", "a.ts"), OkCode},
      {playlist("remote.m3u8", "http://127.0.0.1:" + listener.port + "/a.ts"), FileOpenError},
      {playlist("pipe.m3u8", "pipe.ts"), FileOpenError},
      {dir.Write("list.avi", "ffconcat version 1.0\nfile pipe.ts\n"), FileOpenError},
  };
  for (const auto& c : cases) EXPECT_EQ(OpenWithin(c.name), c.result) << c.name;
  EXPECT_FALSE(listener.connected());
}

TEST(DecoderOpen, PropertiesOfAnOpenFile) {
  Decoder d(fixture("av.avi").c_str());
  EXPECT_EQ(d.getFrameRate(), -1.0);  // not open yet
  ASSERT_EQ(d.open(), OkCode);
  EXPECT_EQ(d.getWidth(), 160u);
  EXPECT_EQ(d.getHeight(), 120u);
  EXPECT_DOUBLE_EQ(d.getFrameRate(), 25.0);
  // The container's duration, which covers the last padded audio frame too.
  EXPECT_GE(d.getDurationMilliseconds(), 2000);
  EXPECT_LT(d.getDurationMilliseconds(), 2100);
  EXPECT_DOUBLE_EQ(d.getDurationSeconds(), d.getDurationMilliseconds() / 1000.0);
  EXPECT_EQ(d.getAudioSampleRate(), 44100u);
  EXPECT_EQ(d.getAudioChannelNumber(), 2u);
  EXPECT_EQ(d.getAudioBitRate(), 128u);  // the fixture's mp2 rate
  EXPECT_GT(d.getBitRate(), 0);
  EXPECT_NE(d.getVideoCodec(), nullptr);
  EXPECT_GE(d.getFirstFrameTime(), 0.0);
  // A second open leaves the open file as it is.
  ASSERT_EQ(d.nextFrame(), OkCode);
  ASSERT_EQ(d.nextFrame(), OkCode);
  EXPECT_EQ(d.open(), AlreadyInitializedError);
  EXPECT_EQ(currentIndex(d), 1);
  EXPECT_EQ(d.close(), OkCode);
  EXPECT_EQ(d.close(), NotInitializedError);
  EXPECT_EQ(d.getWidth(), 0u);
  EXPECT_EQ(d.getRGBA(), nullptr);
}

TEST(DecoderOpen, AudioOnlyFileAnswersNeutralPictureProperties) {
  Decoder d(fixture("stereo.wav").c_str());
  ASSERT_EQ(d.open(), OkCode);
  EXPECT_EQ(d.getFrameRate(), -1.0);
  EXPECT_EQ(d.getWidth(), 0u);
  EXPECT_EQ(d.getHeight(), 0u);
  EXPECT_EQ(d.getSampleFormat(), AV_SAMPLE_FMT_NONE);
  EXPECT_GE(d.getFirstAudioSampleTime(), 0.0);
  EXPECT_EQ(d.getDurationMilliseconds(), 3000);
  EXPECT_EQ(d.getLuminance(), nullptr);
  EXPECT_EQ(d.nextFrame(), VideoPacketBufferEmptyError);
}

TEST(DecoderRead, FirstPictureAfterOpenIsFrameZeroThenFortyMillisecondSteps) {
  const char* files[] = {"av.avi", "mjpeg.avi", "mpeg1.mpg", "ffv1.mkv", "h264.mp4"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    Decoder d(fixture(file).c_str());
    ASSERT_EQ(d.open(), OkCode);
    EXPECT_EQ(d.getFrameTime(), 0.0 - d.getFirstFrameTime());
    for (int i = 0; i < 12; ++i) {
      ASSERT_EQ(d.nextFrame(), OkCode) << i;
      EXPECT_EQ(currentIndex(d), i);
      EXPECT_NEAR(d.getFrameTime(), 0.04 * i, 1e-9);
    }
  }
}

TEST(DecoderRead, EndOfFileKeepsTheLastPicture) {
  const char* files[] = {"mjpeg.avi", "h264.mp4", "truncated.avi"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    Decoder d(fixture(file).c_str());
    ASSERT_EQ(d.open(), OkCode);
    int last = -1;
    ReturnCode r;
    while ((r = d.nextFrame()) == OkCode) {
      int index = currentIndex(d);
      EXPECT_EQ(index, last + 1);
      last = index;
    }
    EXPECT_EQ(r, VideoEndError);
    if (std::string(file) != "truncated.avi") {
      EXPECT_EQ(last, 19);
    }
    EXPECT_GT(last, 0);
    EXPECT_EQ(currentIndex(d), last);
    ASSERT_NE(d.getRGBA(), nullptr);
    EXPECT_EQ(fixtures::indexFromBottomUpBGRA(d.getRGBA(), int(d.getWidth()), int(d.getHeight())), last);
    EXPECT_EQ(d.nextFrame(), VideoEndError);
  }
}

TEST(DecoderAudio, DeliveredChannelsAndSamples) {
  struct Case {
    const char* file;
    int deliveredChannels;
    int samplesPerBlock;  // 0: any
    int hz[2];            // the tone of each delivered channel; 0 for a down-mix of several
  } cases[] = {{"mono.wav", 1, 0, {440, 0}},
               {"stereo.wav", 2, 0, {440, 880}},
               {"surround.ac3", 2, 1536, {0, 0}},
               {"av.avi", 2, 1152, {440, 880}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Decoder d(fixture(c.file).c_str());
    ASSERT_EQ(d.open(), OkCode);
    EXPECT_EQ(d.getAudioSamples(), nullptr);  // nothing decoded yet
    ASSERT_EQ(d.nextAudioFrame(true), OkCode);
    int16_t* samples = d.getAudioSamples();
    ASSERT_NE(samples, nullptr);
    int bytes = d.getAudioSamplesSize();
    ASSERT_GT(bytes, 0);
    ASSERT_EQ(bytes % (2 * c.deliveredChannels), 0);
    int frames = bytes / 2 / c.deliveredChannels;
    if (c.samplesPerBlock) {
      EXPECT_EQ(frames, c.samplesPerBlock);
    }
    // Every delivered channel carries its own tone, in its own place: the frequency shows from the swings between
    // the two halves of the wave (with a margin, and timed from the first swing, so that a codec's quiet start
    // counts for nothing).
    for (int ch = 0; ch < c.deliveredChannels; ++ch) {
      int peak = 0, swings = 0, half = 0, first = -1, last = -1;
      for (int i = 0; i < frames; ++i) {
        int sample = samples[i * c.deliveredChannels + ch];
        peak = std::max(peak, std::abs(sample));
        int now = sample > 1000 ? 1 : sample < -1000 ? -1 : half;
        if (half && now != half) {
          ++swings;
          if (first < 0) first = i;
          last = i;
        }
        half = now;
      }
      EXPECT_GT(peak, 1000) << "channel " << ch;
      if (c.hz[ch]) {
        ASSERT_GE(swings, 6) << "channel " << ch;
        double hz = (swings - 1) / 2.0 * d.getAudioSampleRate() / (last - first);
        EXPECT_NEAR(hz, c.hz[ch], c.hz[ch] * 0.05) << "channel " << ch;
      }
    }
    std::free(samples);
  }
}

// The last block's byte count is kept by a reopening: after open (which reads the file twice) and after the
// first seek of a video file (which may reopen it).
TEST(DecoderAudio, LastBlockSizeSurvivesReopening) {
  Decoder sound(fixture("stereo.wav").c_str());
  ASSERT_EQ(sound.open(), OkCode);
  EXPECT_EQ(sound.getAudioSamples(), nullptr);
  EXPECT_GT(sound.getAudioSamplesSize(), 0);
  Decoder clip(fixture("av.avi").c_str());
  ASSERT_EQ(clip.open(), OkCode);
  ASSERT_EQ(clip.nextFrame(), OkCode);
  ASSERT_EQ(clip.setFrameByTime(0.0), OkCode);
  EXPECT_EQ(clip.getAudioSamplesSize(), 1152 * 4);
}

TEST(DecoderAudio, ClockWithoutTimeStampsFollowsDeliveredSamples) {
  // 5.1 AC-3 at 48 kHz: 1536 samples a block, 32 ms, whatever the stream's channel count.
  NoAudioTimeStamps d(fixture("surround.ac3").c_str());
  ASSERT_EQ(d.open(), OkCode);
  ASSERT_EQ(d.nextAudioFrame(true), OkCode);
  int64_t start = d.audioClock();
  ASSERT_EQ(d.nextAudioFrame(true), OkCode);
  ASSERT_EQ(d.nextAudioFrame(true), OkCode);
  EXPECT_EQ(d.audioClock() - start, 64);
}

TEST(DecoderAudio, UnplacedReadUsesOnlyQueuedPackets) {
  OpenDecoder d(fixture("av.avi").c_str());
  ASSERT_EQ(d.open(), OkCode);
  EXPECT_EQ(d.nextAudioFrame(false), VideoPacketBufferEmptyError);
  EXPECT_EQ(d.audioQueued(), 0);
  EXPECT_EQ(d.videoQueued(), 0);
  ASSERT_EQ(d.nextFrame(), OkCode);
  EXPECT_EQ(currentIndex(d), 0);
}

TEST(DecoderAudio, SoundThreadAndPictureThreadShareOneDecoder) {
  Decoder d(fixture("av.avi").c_str());
  ASSERT_EQ(d.open(), OkCode);
  std::thread sound([&] {
    for (int i = 0; i < 300; ++i) {
      d.nextAudioFrame(i % 2 == 0);
      if (int16_t* s = d.getAudioSamples()) {
        volatile int16_t first = s[0];
        (void)first;
        std::free(s);
      }
    }
  });
  for (int i = 0; i < 30; ++i) {
    int target = i * 7 % 45;
    ASSERT_EQ(d.setFrameByTime(int64_t(target * 40)), OkCode) << target;
    uint8_t* picture = d.getRGBA();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(fixtures::indexFromBottomUpBGRA(picture, 160, 120), target);
  }
  sound.join();
  ASSERT_EQ(d.setFrameByTime(int64_t(400)), OkCode);
  EXPECT_EQ(currentIndex(d), 10);
}

namespace {
// A video's sound as the studio plays it: the pictures are read through the file, and the track decodes only the
// packets their reading queued, until none is left.
std::vector<uint8_t> trackSound(const std::string& path) {
  Decoder d(path.c_str());
  std::vector<uint8_t> all;
  if (d.open() != OkCode) return all;
  const auto take = [&] {
    ReturnCode r;
    while ((r = d.nextAudioFrame(false)) == OkCode) {
      int16_t* samples = d.getAudioSamples();
      const uint8_t* bytes = reinterpret_cast<const uint8_t*>(samples);
      if (samples) all.insert(all.end(), bytes, bytes + d.getAudioSamplesSize());
      std::free(samples);
    }
    return r;
  };
  for (int picture = 0; picture < 1000 && d.nextFrame() == OkCode; ++picture) take();
  take();
  return all;
}
}  // namespace

// Every sound type the file browser offers, and the sound of every video type it offers, as Debian's ffmpeg writes
// them: the decoder delivers the whole sound as the ffmpeg program decodes it, sample for sample, whether the file
// is read for its sound (an audio file) or through its pictures (a video's track).
TEST(DecoderAudio, TheWholeSoundOfEveryOfferedTypeAsTheFfmpegProgramDecodesIt) {
  testsupport::TempDir dir;
  const struct {
    const char* extension;
    std::vector<std::string> codecs;
  } kinds[] = {
      {"wav", {"-c:a", "pcm_s16le"}},
      {"mp3", {"-c:a", "libmp3lame"}},
      {"wma", {"-c:a", "wmav2"}},
      {"mpg", {"-c:v", "mpeg1video", "-c:a", "mp2"}},
      {"mpeg", {"-c:v", "mpeg2video", "-c:a", "mp2"}},
      {"avi", {"-c:v", "mpeg4", "-c:a", "libmp3lame"}},
      {"asf", {"-c:v", "wmv1", "-c:a", "wmav1"}},
      {"ogg", {"-c:v", "libtheora", "-c:a", "libvorbis"}},
      {"mp4", {"-c:v", "libx264", "-c:a", "aac"}},
      {"wmv", {"-c:v", "wmv2", "-c:a", "wmav2"}},
  };
  // One run of the program writes every file, one more decodes them all: each run costs its start.
  std::vector<std::string> write = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                    "testsrc2=size=64x48:rate=25", "-f", "lavfi", "-i",
                                    "sine=frequency=440:sample_rate=44100"};
  std::vector<std::string> read = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
  std::vector<std::string> reads;
  for (const auto& kind : kinds) {
    const std::string path = dir.File(std::string("clip.") + kind.extension);
    if (kind.codecs.size() > 2) write.insert(write.end(), {"-map", "0:v"});
    write.insert(write.end(), {"-map", "1:a", "-t", "1", "-ac", "2"});
    write.insert(write.end(), kind.codecs.begin(), kind.codecs.end());
    write.push_back(path);
    read.insert(read.end(), {"-i", path});
    reads.push_back(path + ".s16");
  }
  ASSERT_EQ(testsupport::RunProgram(write, testsupport::Output::Quiet), 0);
  for (size_t i = 0; i < reads.size(); ++i)
    read.insert(read.end(), {"-map", std::to_string(i) + ":a", "-f", "s16le", "-ac", "2", reads[i]});
  ASSERT_EQ(testsupport::RunProgram(read, testsupport::Output::Quiet), 0);

  for (size_t i = 0; i < std::size(kinds); ++i) {
    SCOPED_TRACE(kinds[i].extension);
    const std::string path = dir.File(std::string("clip.") + kinds[i].extension);
    const std::string ffmpeg = testsupport::ReadFile(reads[i]);
    const std::vector<uint8_t> reference(ffmpeg.begin(), ffmpeg.end());
    ASSERT_GT(reference.size(), 44100u * 4 * 9 / 10);

    const std::vector<uint8_t> sound = fixtures::decodedSound(path);
    EXPECT_EQ(sound.size() / 4, reference.size() / 4) << "frames of the file's sound";
    EXPECT_TRUE(sound == reference);
    if (kinds[i].codecs.size() > 2) {
      const std::vector<uint8_t> track = trackSound(path);
      EXPECT_EQ(track.size() / 4, reference.size() / 4) << "frames of the video's track";
      EXPECT_TRUE(track == reference);
    }
  }
}
