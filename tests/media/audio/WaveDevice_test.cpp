/*
 * Checks the wave-out and wave-in devices on the null sound back-end. A table of named operations
 * walks each device through its states and results, injected sound-system failures check how
 * errors are mapped, and event logs check the order and content of buffers that are played,
 * recorded, returned by Stop and silenced during a crash. Every fixture test starts from
 * NullSound, which resets the back-end's speed, failures and recording, so tests that change those
 * settings need no cleanup of their own. WaveBuffer's memory, length clamp and flags are checked
 * apart from any device.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "media/audio/WaveDevice.h"
#include "media/audio/support/AudioTestSupport.h"
#include "plat/debughelp_testing.h"
#include "plat/wave_testing.h"

using namespace SkyvaneLib;
using audiotest::EventLog;
using audiotest::Pcm;
namespace wave = plat::wave::testing;

namespace {

// The result the tests expect from a second Open on an open device, and from setting a second
// handler while one is registered.
constexpr HRESULT kOpenRefused = static_cast<HRESULT>(0x80070005u);
// The result kLife expects from every operation on a closed device other than Close.
constexpr HRESULT kNoHandle = static_cast<HRESULT>(0x80070006u);

class WaveDeviceTest : public audiotest::NullSound {};

// One step of a device's life: the operation, its result, and the state it leaves.
struct LifeStep {
  const char* what;
  HRESULT result;
  WaveStatus state;
};

// Turns a step name into one call on the device. The "open bad id" step uses id 7, which no device
// answers to, and "open 12 bits" asks for a format the device refuses. An unknown name records a
// test failure and returns 0.
HRESULT Step(IWaveDevice& device, const std::string& what) {
  // Static, so prepare, add and unprepare in kLife act on the same 64-byte block across every call
  // and across both devices' walks. It is allocated only on the first step.
  static WaveBuffer buffer;
  if (!buffer.GetBuffer()) buffer.Allocate(64);
  // The position step writes into this scratch time; its value is never checked.
  WaveTime time;
  if (what == "open") return device.Open(WAVE_MAPPER, Pcm(2, 22050, 16));
  if (what == "open bad id") return device.Open(7, Pcm(2, 22050, 16));
  if (what == "open 12 bits") return device.Open(WAVE_MAPPER, Pcm(2, 22050, 12));
  if (what == "close") return device.Close();
  if (what == "start") return device.Start();
  if (what == "stop") return device.Stop();
  if (what == "reset") return device.Reset();
  if (what == "pause") return device.Pause();
  if (what == "position") return device.GetPosition(time);
  if (what == "prepare") return device.PrepareBuffer(buffer);
  if (what == "unprepare") return device.UnprepareBuffer(buffer);
  if (what == "add") return device.AddBuffer(buffer);
  ADD_FAILURE() << "unknown step " << what;
  return 0;
}

// Runs the steps in order and checks both the returned result and the status afterwards;
// SCOPED_TRACE names the failing step.
void Walk(IWaveDevice& device, const std::vector<LifeStep>& steps) {
  for (const LifeStep& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(Step(device, step.what), step.result);
    EXPECT_EQ(device.GetDeviceStatus(), step.state);
  }
}

// The same life on both directions: results and states as the sources rely on them.
const std::vector<LifeStep> kLife = {
    {"start", kNoHandle, WAVE_STATUS_CLOSED},
    {"stop", kNoHandle, WAVE_STATUS_CLOSED},
    {"reset", kNoHandle, WAVE_STATUS_CLOSED},
    {"pause", kNoHandle, WAVE_STATUS_CLOSED},
    {"position", kNoHandle, WAVE_STATUS_CLOSED},
    {"prepare", kNoHandle, WAVE_STATUS_CLOSED},
    {"add", kNoHandle, WAVE_STATUS_CLOSED},
    {"close", 1, WAVE_STATUS_CLOSED},
    {"open bad id", static_cast<HRESULT>(0x80070002u), WAVE_STATUS_CLOSED},
    {"open 12 bits", static_cast<HRESULT>(0x80070020u), WAVE_STATUS_CLOSED},
    {"open", 0, WAVE_STATUS_STOPPED},
    {"open", kOpenRefused, WAVE_STATUS_STOPPED},
    {"add", static_cast<HRESULT>(0x80070022u), WAVE_STATUS_STOPPED},  // not prepared
    {"start", 0, WAVE_STATUS_STARTED},
    {"pause", 0, WAVE_STATUS_PAUSED},
    {"start", 0, WAVE_STATUS_STARTED},
    {"position", 0, WAVE_STATUS_STARTED},
    {"reset", 0, WAVE_STATUS_STARTED},
    {"stop", 0, WAVE_STATUS_STOPPED},
    {"prepare", 0, WAVE_STATUS_STOPPED},
    {"unprepare", 0, WAVE_STATUS_STOPPED},
    {"close", 0, WAVE_STATUS_CLOSED},
    {"close", 1, WAVE_STATUS_CLOSED},
};

// The same table runs on a fresh wave-out device, then on a fresh wave-in one. After its walk ends
// closed, the wave-out id is all ones, which is not the id an open device holds.
TEST_F(WaveDeviceTest, StatesAndResultsOfBothDirections) {
  {
    SCOPED_TRACE("wave-out");
    WaveOutDevice out;
    Walk(out, kLife);
    EXPECT_EQ(out.GetId(), ~uint64_t{0});
  }
  {
    SCOPED_TRACE("wave-in");
    WaveInDevice in;
    Walk(in, kLife);
  }
}

// A refused second Open, even with another format, keeps the id of the handle from the first open.
TEST_F(WaveDeviceTest, SecondOpenKeepsTheFirstHandle) {
  WaveOutDevice out;
  ASSERT_EQ(out.Open(WAVE_MAPPER, Pcm(2, 44100, 16)), 0);
  const uint64_t id = out.GetId();
  EXPECT_NE(id, ~uint64_t{0});
  EXPECT_EQ(out.Open(WAVE_MAPPER, Pcm(1, 8000, 8)), kOpenRefused);
  EXPECT_EQ(out.GetId(), id);
}

// A failure of the sound system reaches the caller as 0x80070000 | code and changes no state.
TEST_F(WaveDeviceTest, SystemErrorsAreMapped) {
  // Each case arms one failure of a named sound-system function, then runs the step that calls it.
  // `before` is the state the device is in before the step and must still be in after it.
  struct Case {
    const char* function;
    MMRESULT code;
    const char* step;
    WaveStatus before;
  } cases[] = {
      {"waveOutOpen", WAVERR_BADFORMAT, "open", WAVE_STATUS_CLOSED},
      {"waveOutOpen", MMSYSERR_ALLOCATED, "open", WAVE_STATUS_CLOSED},
      {"waveOutRestart", MMSYSERR_NOMEM, "start", WAVE_STATUS_STOPPED},
      {"waveOutPause", MMSYSERR_ERROR, "pause", WAVE_STATUS_STOPPED},
      {"waveOutReset", MMSYSERR_INVALHANDLE, "stop", WAVE_STATUS_STOPPED},
      {"waveOutClose", MMSYSERR_HANDLEBUSY, "close", WAVE_STATUS_STOPPED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    WaveOutDevice out;
    // Cases that need an open device open it before the failure is armed, so the open itself
    // succeeds.
    if (c.before != WAVE_STATUS_CLOSED) {
      ASSERT_EQ(out.Open(WAVE_MAPPER, Pcm(2, 22050, 16)), 0);
    }
    wave::FailNext(c.function, c.code);
    // Example: MMSYSERR_NOMEM armed on waveOutRestart comes back from Start as 0x80070000 |
    // MMSYSERR_NOMEM. Stop on an open device reaches waveOutReset.
    EXPECT_EQ(Step(out, c.step), static_cast<HRESULT>(0x80070000u | c.code));
    EXPECT_EQ(out.GetDeviceStatus(), c.before);
    // IsOpen must agree with the status: a failed open leaves the device closed, and a failed
    // close leaves it open.
    EXPECT_EQ(out.IsOpen(), c.before != WAVE_STATUS_CLOSED);
  }
}

TEST_F(WaveDeviceTest, OneHandlerAtATime) {
  EventLog first, second;  // outlive the device, which reports its close to them
  WaveOutDevice out;
  // Only one handler may be registered at a time; setting nullptr frees the slot for another.
  EXPECT_EQ(out.SetNotifyHandler(&first), 0);
  EXPECT_EQ(out.SetNotifyHandler(&second), kOpenRefused);
  EXPECT_EQ(out.SetNotifyHandler(nullptr), 0);
  EXPECT_EQ(out.SetNotifyHandler(&second), 0);
  ASSERT_EQ(out.Open(WAVE_MAPPER, Pcm(2, 22050, 16)), 0);
  // The open message goes only to the handler registered at open time, never to the one that was
  // cleared.
  ASSERT_TRUE(second.WaitFor(WOM_OPEN, 1));
  EXPECT_EQ(first.Events().size(), 0u);
}

// The device plays what it is given at the format's pace, in order; the callback may queue the buffer again from
// inside; Close hands over the close message before it returns.
TEST_F(WaveDeviceTest, PlaysBuffersInOrderAndTheHandlerRequeues) {
  // Twenty times the real-time pace that NullSound sets, so six short buffers finish quickly.
  wave::SetNullSpeed(20.0);
  wave::RecordPlayback(true);
  EventLog log;
  WaveBuffer buffers[2];
  WaveOutDevice out;
  int refills = 0;
  // Runs inside the device callback. Each of the first four done buffers is refilled with the byte
  // 10 + refills (11 to 14), unprepared, prepared again and requeued. Later done messages are
  // ignored, so the queue drains.
  log.onEvent = [&](const EventLog::Event& e) {
    if (e.message != WOM_DONE || refills >= 4) return;
    ++refills;
    std::memset(e.buffer->GetBuffer(), 10 + refills, e.buffer->GetBufferLength());
    EXPECT_EQ(out.UnprepareBuffer(*e.buffer), 0);
    EXPECT_EQ(out.PrepareBuffer(*e.buffer), 0);
    EXPECT_EQ(out.AddBuffer(*e.buffer), 0);
  };
  ASSERT_EQ(out.SetNotifyHandler(&log), 0);
  ASSERT_EQ(out.Open(WAVE_MAPPER, Pcm(2, 8000, 16)), 0);
  // Paused while both go in: an open device plays at once, and a slow machine could hear the first and have it
  // queued again before the second is added.
  ASSERT_EQ(out.Pause(), 0);
  for (int i = 0; i < 2; ++i) {
    // 320 bytes of 16-bit stereo at 8000 Hz are 80 frames. The blocks are filled with 1 and 2.
    ASSERT_TRUE(buffers[i].Allocate(320));  // 10 ms each
    std::memset(buffers[i].GetBuffer(), 1 + i, 320);
    ASSERT_EQ(out.PrepareBuffer(buffers[i]), 0);
    EXPECT_TRUE(buffers[i].IsPrepared());
    ASSERT_EQ(out.AddBuffer(buffers[i]), 0);
  }
  ASSERT_EQ(out.Start(), 0);
  // Six done messages: the two original buffers plus the four refills.
  ASSERT_TRUE(log.WaitFor(WOM_DONE, 6));
  EXPECT_TRUE(buffers[0].IsDone());
  // Close delivers WOM_CLOSE before it returns, so the log can be read at once and its last event
  // is the close.
  EXPECT_EQ(out.Close(), 0);
  const std::vector<EventLog::Event> events = log.Events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().message, unsigned(WOM_OPEN));
  EXPECT_EQ(events.back().message, unsigned(WOM_CLOSE));
  const std::vector<uint8_t> played = wave::TakePlayback();
  // Six buffers of 320 bytes, checked at the first byte of each: 1 and 2, then the refills 11 to
  // 14 in queue order.
  ASSERT_EQ(played.size(), 6u * 320);
  const uint8_t expected[] = {1, 2, 11, 12, 13, 14};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(played[i * 320], expected[i]) << "buffer " << i;
}

TEST_F(WaveDeviceTest, StopReturnsEveryQueuedBufferBeforeItReturns) {
  wave::SetNullSpeed(0);  // nothing comes back on its own
  EventLog log;
  WaveBuffer buffers[3];
  WaveOutDevice out;
  ASSERT_EQ(out.SetNotifyHandler(&log), 0);
  ASSERT_EQ(out.Open(WAVE_MAPPER, Pcm(2, 22050, 16)), 0);
  for (WaveBuffer& b : buffers) {
    ASSERT_TRUE(b.Allocate(4096));
    ASSERT_EQ(out.PrepareBuffer(b), 0);
    ASSERT_EQ(out.AddBuffer(b), 0);
    EXPECT_EQ(out.UnprepareBuffer(b), static_cast<HRESULT>(0x80070021u));  // still playing
  }
  ASSERT_EQ(out.Start(), 0);
  // With speed 0 nothing finishes on its own, so all three done messages must come from Stop
  // before it returns. That is why the count is checked without waiting.
  ASSERT_EQ(out.Stop(), 0);
  EXPECT_EQ(out.GetDeviceStatus(), WAVE_STATUS_STOPPED);
  ASSERT_EQ(log.Count(WOM_DONE), 3u);
  std::vector<EventLog::Event> events = log.Events();
  std::vector<WaveBuffer*> returned;
  for (const EventLog::Event& e : events) {
    if (e.message == WOM_DONE) returned.push_back(e.buffer);
  }
  EXPECT_EQ(returned, (std::vector<WaveBuffer*>{&buffers[0], &buffers[1], &buffers[2]}));
  for (WaveBuffer& b : buffers) EXPECT_TRUE(b.IsDone());
  EXPECT_EQ(out.Close(), 0);
}

TEST_F(WaveDeviceTest, RecordsTheNullSignalInOrder) {
  wave::SetNullSpeed(20.0);
  EventLog log;
  WaveBuffer buffers[2];
  WaveInDevice in;
  ASSERT_EQ(in.SetNotifyHandler(&log), 0);
  // Each 2048-byte buffer of 16-bit stereo holds 512 frames.
  ASSERT_EQ(in.Open(WAVE_MAPPER, Pcm(2, 22050, 16)), 0);
  for (WaveBuffer& b : buffers) {
    ASSERT_TRUE(b.Allocate(2048));
    ASSERT_EQ(in.PrepareBuffer(b), 0);
    ASSERT_EQ(in.AddBuffer(b), 0);
  }
  ASSERT_EQ(in.Start(), 0);
  ASSERT_TRUE(log.WaitFor(WIM_DATA, 2));
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(buffers[i].GetBytesRecorded(), 2048u);
    const auto* samples = reinterpret_cast<const int16_t*>(buffers[i].GetBuffer());
    for (int frame = 0; frame < 512; ++frame) {
      // Buffer i holds frames i*512 to i*512+511 of the null input signal, so the second buffer
      // continues where the first ended. Even samples are channel 0 and odd samples are channel 1.
      ASSERT_EQ(samples[2 * frame], wave::NullInputSample16(i * 512 + frame, 0));
      ASSERT_EQ(samples[2 * frame + 1], wave::NullInputSample16(i * 512 + frame, 1));
    }
  }
  EXPECT_EQ(in.Close(), 0);
}

// Once the process is crashing its sound devices move only silence: what was queued to play is not heard, what is
// recorded is not the signal.
TEST_F(WaveDeviceTest, ACrashingProcessPlaysAndRecordsOnlySilence) {
  wave::SetNullSpeed(20.0);
  wave::RecordPlayback(true);
  WaveBuffer before, after, recorded[2];
  EventLog outLog;
  WaveOutDevice out;
  ASSERT_EQ(out.SetNotifyHandler(&outLog), 0);
  ASSERT_EQ(out.Open(WAVE_MAPPER, Pcm(1, 8000, 8)), 0);
  // Queues 160 bytes of 0x11 (160 frames of 8-bit mono at 8000 Hz) and waits until `heard` done
  // messages have arrived in total.
  const auto play = [&](WaveBuffer& b, size_t heard) {
    ASSERT_TRUE(b.Allocate(160));
    std::memset(b.GetBuffer(), 0x11, 160);
    ASSERT_EQ(out.PrepareBuffer(b), 0);
    ASSERT_EQ(out.AddBuffer(b), 0);
    ASSERT_TRUE(outLog.WaitFor(WOM_DONE, heard));
  };
  play(before, 1);
  // A scoped guard keeps the crashing flag set for the rest of the test. It clears the flag on
  // exit, even when an assertion returns early.
  struct Crashing {
    Crashing() { plat::testing::SetCrashing(true); }
    ~Crashing() { plat::testing::SetCrashing(false); }
  } crashing;
  play(after, 2);
  EXPECT_EQ(out.Close(), 0);
  const std::vector<uint8_t> played = wave::TakePlayback();
  // Two buffers of 160 bytes. The one played before the crash is heard as queued; the one queued
  // after it is replaced by 0x80.
  ASSERT_EQ(played.size(), 320u);
  EXPECT_EQ(std::count(played.begin(), played.begin() + 160, 0x11), 160);
  EXPECT_EQ(std::count(played.begin() + 160, played.end(), 0x80), 160);  // 8-bit silence

  EventLog inLog;
  WaveInDevice in;
  ASSERT_EQ(in.SetNotifyHandler(&inLog), 0);
  ASSERT_EQ(in.Open(WAVE_MAPPER, Pcm(2, 22050, 16)), 0);
  for (WaveBuffer& b : recorded) {
    ASSERT_TRUE(b.Allocate(2048));
    ASSERT_EQ(in.PrepareBuffer(b), 0);
    ASSERT_EQ(in.AddBuffer(b), 0);
  }
  ASSERT_EQ(in.Start(), 0);
  ASSERT_TRUE(inLog.WaitFor(WIM_DATA, 2));
  for (WaveBuffer& b : recorded) {
    ASSERT_EQ(b.GetBytesRecorded(), 2048u);
    // Recorded during the crash: every byte is zero rather than the null input signal.
    EXPECT_EQ(std::count(b.GetBuffer(), b.GetBuffer() + 2048, 0), 2048);
  }
  EXPECT_EQ(in.Close(), 0);
}

TEST_F(WaveDeviceTest, DeviceListsAndCapabilities) {
  // The null back-end offers one device in each direction, so index 3 is out of range.
  EXPECT_EQ(WaveOutDevice::GetDevicesCount(), 1u);
  EXPECT_EQ(WaveInDevice::GetDevicesCount(), 1u);
  WaveOutCaps out;
  ASSERT_EQ(WaveOutDevice::GetDeviceCaps(0, out), 0);
  EXPECT_STREQ(out.GetProductName(), "Null output");
  EXPECT_EQ(out.GetChannels(), 2);
  WaveInCaps in;
  EXPECT_EQ(WaveInDevice::GetDeviceCaps(3, in), static_cast<HRESULT>(0x80070002u));
}

TEST(WaveBuffer, MemoryAndFlags) {
  WaveBuffer buffer;
  EXPECT_EQ(buffer.GetBuffer(), nullptr);
  // CopyBuffer fails while no block is allocated.
  EXPECT_FALSE(buffer.CopyBuffer("x"));
  ASSERT_TRUE(buffer.Allocate(8));
  EXPECT_EQ(buffer.GetBufferLength(), 8u);
  // Allocate zero-fills the new block.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(buffer.GetBuffer()[i], 0);
  EXPECT_TRUE(buffer.CopyBuffer("abcdefgh"));
  EXPECT_EQ(std::memcmp(buffer.GetBuffer(), "abcdefgh", 8), 0);
  buffer.SetBufferLength(100);  // never past the block
  EXPECT_EQ(buffer.GetBufferLength(), 8u);
  buffer.SetBufferLength(4);
  EXPECT_EQ(buffer.GetBufferLength(), 4u);
  ASSERT_TRUE(buffer.Allocate(16));  // a new zero-filled block
  EXPECT_EQ(buffer.GetBufferLength(), 16u);
  EXPECT_EQ(buffer.GetBuffer()[0], 0);
  buffer.SetFlags(WHDR_DONE | WHDR_PREPARED);
  EXPECT_TRUE(buffer.IsDone());
  EXPECT_TRUE(buffer.IsPrepared());
  // Size is fixed at 48 bytes, and FromHeader gives back the address of the same WaveBuffer.
  EXPECT_EQ(WaveBuffer::Size(), 48u);
  EXPECT_EQ(WaveBuffer::FromHeader(buffer), &buffer);
  buffer.FreeMemory();
  // FreeMemory also resets the length to 0.
  EXPECT_EQ(buffer.GetBufferLength(), 0u);
}

}  // namespace
