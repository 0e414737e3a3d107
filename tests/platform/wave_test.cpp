// The wave and mixer functions on the null back-end, where the Windows rules the sources rely on live.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "plat/kernel.h"
#include "plat/mmsystem.h"
#include "plat/wave_testing.h"

namespace wave = plat::wave::testing;

namespace {

WAVEFORMATEX Stereo16(DWORD rate) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = 2;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = 16;
  f.nBlockAlign = 4;
  f.nAvgBytesPerSec = rate * 4;
  return f;
}

// What reaches a device's callback, and a hook run inside it.
struct Callbacks {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<UINT> messages;
  std::function<void(HWAVEOUT, UINT, WAVEHDR*)> hook;

  static void CALLBACK Proc(HWAVEOUT device, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
    auto* self = reinterpret_cast<Callbacks*>(instance);
    if (self->hook) self->hook(device, message, reinterpret_cast<WAVEHDR*>(param1));
    std::lock_guard<std::mutex> lock(self->mutex);
    self->messages.push_back(message);
    self->changed.notify_all();
  }
  bool WaitFor(UINT message, size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] {
      return static_cast<size_t>(std::count(messages.begin(), messages.end(), message)) >= count;
    });
  }
};

class WaveFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    wave::UseBackend("null");
    wave::SetNullSpeed(20.0);
    wave::ResetUnderruns();
  }
  void TearDown() override { wave::SetNullSpeed(1.0); }

  HWAVEOUT Open(Callbacks& callbacks, DWORD rate = 8000) {
    HWAVEOUT device = nullptr;
    const WAVEFORMATEX format = Stereo16(rate);
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(&Callbacks::Proc),
                          reinterpret_cast<DWORD_PTR>(&callbacks), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    return device;
  }
  static WAVEHDR Header(std::vector<char>& data) {
    WAVEHDR h{};
    h.lpData = data.data();
    h.dwBufferLength = static_cast<DWORD>(data.size());
    return h;
  }
};

TEST_F(WaveFunctions, OpeningChecksTheFormatAndAQueryOpensNothing) {
  EXPECT_STREQ(plat::wave::BackendName(), "null");
  WAVEFORMATEX format = Stereo16(22050);
  EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &format, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
  format.nBlockAlign = 3;
  EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &format, 0, 0, WAVE_FORMAT_QUERY), WAVERR_BADFORMAT);
  format = Stereo16(22050);
  format.wFormatTag = 0x55;  // MP3
  HWAVEOUT device = nullptr;
  EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
  format = Stereo16(22050);
  EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_WINDOW), MMSYSERR_NOTSUPPORTED);
  EXPECT_EQ(waveOutOpen(&device, 1, &format, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
  ASSERT_EQ(waveOutOpen(&device, 0, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(device), MMSYSERR_INVALHANDLE);  // a closed handle stays dead
  EXPECT_EQ(waveOutReset(device), MMSYSERR_INVALHANDLE);
}

// A device closes only empty; a reset empties it through the callback; the close message comes before the close
// returns; the callback cannot close its own device.
TEST_F(WaveFunctions, ClosingRules) {
  wave::SetNullSpeed(0);
  Callbacks callbacks;
  std::atomic<MMRESULT> closedInside{MMSYSERR_NOERROR};
  callbacks.hook = [&](HWAVEOUT device, UINT message, WAVEHDR*) {
    if (message == WOM_DONE) closedInside = waveOutClose(device);
  };
  HWAVEOUT device = Open(callbacks);
  std::vector<char> data(400);
  WAVEHDR header = Header(data);
  EXPECT_EQ(waveOutWrite(device, &header, sizeof header), WAVERR_UNPREPARED);
  ASSERT_EQ(waveOutPrepareHeader(device, &header, sizeof header), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(device, &header, sizeof header), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutWrite(device, &header, sizeof header), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutClose(device), WAVERR_STILLPLAYING);
  ASSERT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
  EXPECT_EQ(closedInside.load(), MMSYSERR_HANDLEBUSY);
  EXPECT_EQ(header.dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
  ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
  std::lock_guard<std::mutex> lock(callbacks.mutex);
  EXPECT_EQ(callbacks.messages, (std::vector<UINT>{WOM_OPEN, WOM_DONE, WOM_CLOSE}));
}

// A device whose sound stops answering (a sound server stopped) holds a caller for a bounded time only: the call
// answers busy, every later call on it at once, and its handle stays; it calls no one back meanwhile.
TEST_F(WaveFunctions, ADeviceThatDoesNotAnswerIsLeftBehind) {
  // What the device's thread may still use once it answers again is kept for the rest of the run.
  static Callbacks callbacks;
  static std::vector<char> data(32000), more(400);
  static WAVEHDR header = Header(data), second = Header(more);
  HWAVEOUT device = Open(callbacks);
  ASSERT_EQ(waveOutPrepareHeader(device, &header, sizeof header), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutPrepareHeader(device, &second, sizeof second), MMSYSERR_NOERROR);
  wave::HoldDevices(true);
  ASSERT_EQ(waveOutWrite(device, &header, sizeof header), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutReset(device), MMSYSERR_HANDLEBUSY);
  MMTIME time{};
  time.wType = TIME_BYTES;
  EXPECT_EQ(waveOutGetPosition(device, &time, sizeof time), MMSYSERR_HANDLEBUSY);
  EXPECT_EQ(waveOutPause(device), MMSYSERR_HANDLEBUSY);
  EXPECT_EQ(waveOutWrite(device, &second, sizeof second), MMSYSERR_HANDLEBUSY);
  EXPECT_EQ(waveOutClose(device), MMSYSERR_HANDLEBUSY);
  EXPECT_EQ(waveOutClose(device), MMSYSERR_HANDLEBUSY);  // the handle stays, left behind
  {
    std::lock_guard<std::mutex> lock(callbacks.mutex);
    EXPECT_EQ(callbacks.messages, std::vector<UINT>{WOM_OPEN});
  }
  wave::HoldDevices(false);
}

// An open that a stopped sound server holds gives up after a bounded time: it answers busy and leaves its thread
// to end on its own (noted, as every thread left past its wait); once the server answers again, devices open.
TEST_F(WaveFunctions, AnOpenThatDoesNotAnswerGivesUp) {
  const WAVEFORMATEX format = Stereo16(8000);
  const auto open = [format](bool input) {
    MMRESULT r;
    if (input) {
      HWAVEIN device = nullptr;
      r = waveInOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
      if (r == MMSYSERR_NOERROR) waveInClose(device);
    } else {
      HWAVEOUT device = nullptr;
      r = waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
      if (r == MMSYSERR_NOERROR) waveOutClose(device);
    }
    return r;
  };
  for (bool input : {false, true}) {
    SCOPED_TRACE(input ? "wave-in" : "wave-out");
    wave::HoldDevices(true);
    auto answer = std::make_shared<std::atomic<int>>(-1);
    std::thread([answer, open, input] { answer->store(static_cast<int>(open(input))); }).detach();
    // Bounded to tell a stall from slowness.
    for (int i = 0; i < 10000 && answer->load() < 0; i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(answer->load(), static_cast<int>(MMSYSERR_HANDLEBUSY));
    EXPECT_TRUE(plat::ThreadLeftRunning());
    wave::HoldDevices(false);
    EXPECT_EQ(open(input), MMSYSERR_NOERROR);
  }
}

TEST_F(WaveFunctions, PositionAndUnderruns) {
  Callbacks callbacks;
  HWAVEOUT device = Open(callbacks);
  std::vector<char> first(3200), second(3200);  // 100 ms each at 8 kHz stereo
  WAVEHDR a = Header(first), b = Header(second);
  ASSERT_EQ(waveOutPrepareHeader(device, &a, sizeof a), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutPrepareHeader(device, &b, sizeof b), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(device, &a, sizeof a), MMSYSERR_NOERROR);
  ASSERT_TRUE(callbacks.WaitFor(WOM_DONE, 1));
  // The device ran dry before the next buffer came: one underrun.
  ASSERT_EQ(waveOutWrite(device, &b, sizeof b), MMSYSERR_NOERROR);
  ASSERT_TRUE(callbacks.WaitFor(WOM_DONE, 2));
  EXPECT_EQ(wave::Underruns(), 1u);
  struct Case {
    UINT type;
    UINT answered;
    DWORD value;
  } cases[] = {{TIME_BYTES, TIME_BYTES, 6400}, {TIME_SAMPLES, TIME_SAMPLES, 1600}, {TIME_MS, TIME_MS, 200},
               {0x0008 /* SMPTE */, TIME_BYTES, 6400}};
  for (const Case& c : cases) {
    MMTIME time{};
    time.wType = c.type;
    ASSERT_EQ(waveOutGetPosition(device, &time, sizeof time), MMSYSERR_NOERROR);
    EXPECT_EQ(time.wType, c.answered);
    EXPECT_EQ(time.u.cb, c.value) << c.type;
  }
  EXPECT_EQ(waveOutSetVolume(device, 0xFFFFFFFF), MMSYSERR_NOTSUPPORTED);
  EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

// A device whose sound goes while it plays (a sound server gone) hands back what was queued and refuses what is
// written from then on, as a removed device answers; it still closes. A device opened afterwards plays.
TEST_F(WaveFunctions, ADeviceLostWhileItPlaysHandsBackItsBuffersAndRefusesMore) {
  Callbacks callbacks;
  HWAVEOUT device = Open(callbacks);
  std::vector<char> first(320000), second(320000), more(400);  // 10 s each at 8 kHz stereo, 20 times faster
  WAVEHDR a = Header(first), b = Header(second), c = Header(more);
  for (WAVEHDR* h : {&a, &b, &c}) ASSERT_EQ(waveOutPrepareHeader(device, h, sizeof *h), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(device, &a, sizeof a), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(device, &b, sizeof b), MMSYSERR_NOERROR);
  wave::BreakOutputs();
  ASSERT_TRUE(callbacks.WaitFor(WOM_DONE, 2));
  for (WAVEHDR* h : {&a, &b}) EXPECT_EQ(h->dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
  EXPECT_EQ(waveOutWrite(device, &c, sizeof c), MMSYSERR_NODRIVER);
  EXPECT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);

  Callbacks after;
  device = Open(after);
  ASSERT_EQ(waveOutWrite(device, &c, sizeof c), MMSYSERR_NOERROR);
  ASSERT_TRUE(after.WaitFor(WOM_DONE, 1));
  EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

TEST_F(WaveFunctions, MixerQueriesByIdentifierAndHandle) {
  UINT id = 7;
  HWAVEOUT none = nullptr;
  EXPECT_EQ(mixerGetID(reinterpret_cast<HMIXEROBJ>(none), &id, MIXER_OBJECTF_WAVEOUT), MMSYSERR_NOERROR);
  EXPECT_EQ(id, 0u);
  MIXERLINEA line{};
  line.cbStruct = sizeof line;
  EXPECT_EQ(mixerGetLineInfoA(nullptr, &line, MIXER_OBJECTF_MIXER | MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_NOERROR);
  EXPECT_STREQ(line.szName, "Master");
  EXPECT_EQ(mixerGetLineInfoA(nullptr, &line, 0x70000000u), MMSYSERR_INVALFLAG);
  line.cbStruct = 100;
  EXPECT_EQ(mixerGetLineInfoA(nullptr, &line, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_INVALPARAM);

  HMIXER mixer = nullptr;
  ASSERT_EQ(mixerOpen(&mixer, 0, 0, 0, 0), MMSYSERR_NOERROR);
  MIXERCONTROLDETAILS_BOOLEAN values[3] = {};
  MIXERCONTROLDETAILS details{};
  details.cbStruct = sizeof details;
  details.dwControlID = 1;
  details.cChannels = 3;
  details.cbDetails = sizeof values[0];
  details.paDetails = values;
  const HMIXEROBJ object = reinterpret_cast<HMIXEROBJ>(mixer);
  EXPECT_EQ(mixerGetControlDetailsA(object, &details, MIXER_OBJECTF_HMIXER), MMSYSERR_INVALPARAM);
  details.cChannels = 2;
  EXPECT_EQ(mixerGetControlDetailsA(object, &details, MIXER_OBJECTF_HMIXER), MMSYSERR_NOERROR);
  details.dwControlID = 9;
  EXPECT_EQ(mixerGetControlDetailsA(object, &details, MIXER_OBJECTF_HMIXER), MIXERR_INVALCONTROL);
  EXPECT_EQ(mixerMessage(mixer, 0x4000, 0, 0), MMSYSERR_NOTSUPPORTED);
  EXPECT_EQ(mixerClose(mixer), MMSYSERR_NOERROR);
  EXPECT_EQ(mixerClose(mixer), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(mixerGetControlDetailsA(object, &details, MIXER_OBJECTF_HMIXER), MMSYSERR_INVALHANDLE);
}

}  // namespace
