// The wave-out and wave-in functions: handles, argument checks and header flags here; the device's queue and
// worker in wave_device.cpp; the sound system behind the back-end.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "handles.h"
#include "plat/codepage.h"
#include "plat/kernel.h"
#include "wave_device.h"

using namespace plat;
using namespace plat::wave;

namespace {

// One handle table per direction, created on first use and kept for the process's life.
HandleTable<Device>& Devices(bool input) {
  static HandleTable<Device> outputs(HandleKind::WaveOut);
  static HandleTable<Device> inputs(HandleKind::WaveIn);
  return input ? inputs : outputs;
}

// Returns null for a handle not in the table. The shared_ptr keeps the device alive for the call,
// even if another thread closes the handle meanwhile.
template <typename H>
std::shared_ptr<Device> Find(bool input, H handle) {
  return Devices(input).Get(HandleValue(handle));
}

// Both caps records start alike: ids, version, name, formats, channels.
template <typename Caps>
MMRESULT FillCaps(bool input, UINT_PTR deviceId, Caps* caps, UINT size) {
  // The size is checked against the caps type of the direction being asked.
  if (!caps || size < sizeof(Caps)) return MMSYSERR_INVALPARAM;
  const std::vector<DeviceInfo>& list = CurrentBackend().Devices(input);
  const UINT id = static_cast<UINT>(deviceId);
  // WAVE_MAPPER passes even when the device list is empty.
  if (id != WAVE_MAPPER && id >= list.size()) return MMSYSERR_BADDEVICEID;
  // Zeroing first also terminates szPname, because strncpy copies at most MAXPNAMELEN - 1 bytes
  // and adds no terminator when it fills them.
  std::memset(caps, 0, sizeof(Caps));
  caps->wMid = 0xFFFF;  // no manufacturer or product identifiers here
  caps->wPid = 0xFFFF;
  caps->vDriverVersion = 0x0100;
  const std::string name = id == WAVE_MAPPER ? std::string("default") : list[id].description;
  std::strncpy(caps->szPname, name.c_str(), MAXPNAMELEN - 1);
  caps->dwFormats = 0x000FFFFF;  // 11.025 to 96 kHz, mono and stereo, 8 and 16 bits
  caps->wChannels = 2;
  return MMSYSERR_NOERROR;
}

// The back-end's open, on a thread of its own: a sound server that stopped answering holds it (a stopped PulseAudio
// for 30 s), the caller at most Device::kAnswerWaitMs. Past that the open answers busy and its thread is left to
// end on its own, closing what it opened then.
MMRESULT OpenStream(bool input, UINT deviceId, const WAVEFORMATEX& format, std::unique_ptr<Stream>& stream) {
  // Shared through a shared_ptr by the caller and the opening thread, so whichever finishes last
  // frees it.
  struct Attempt {
    std::mutex mutex;  // guards everything below
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    MMRESULT result = MMSYSERR_ERROR;
    std::unique_ptr<Stream> stream;
  };
  auto attempt = std::make_shared<Attempt>();
  try {
    // format is captured by value, because the caller's copy may be gone once the wait times out.
    std::thread([attempt, input, deviceId, format] {
      std::unique_ptr<Stream> opened;
      const MMRESULT r = CurrentBackend().Open(input, deviceId, format, opened);
      std::lock_guard<std::mutex> lock(attempt->mutex);
      attempt->finished = true;
      attempt->result = r;
      if (!attempt->abandoned) attempt->stream = std::move(opened);  // else closed here, on this thread
      attempt->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    // Thread creation failed, so nothing was opened.
    return MMSYSERR_NOMEM;
  }
  std::unique_lock<std::mutex> lock(attempt->mutex);
  // The predicate covers a thread that finished before the wait began, as well as spurious
  // wake-ups.
  if (!attempt->done.wait_for(lock, std::chrono::milliseconds(Device::kAnswerWaitMs),
                              [&] { return attempt->finished; })) {
    // Set under the lock, so a thread that finishes later sees it and keeps the stream to close on
    // its own.
    attempt->abandoned = true;
    NoteThreadLeftRunning();
    return MMSYSERR_HANDLEBUSY;
  }
  stream = std::move(attempt->stream);
  return attempt->result;
}

template <typename H>
MMRESULT Open(bool input, H* handle, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback, DWORD_PTR instance,
              DWORD flags, const char* name) {
  if (MMRESULT failure = InjectedFailure(name)) return failure;
  if (!format) return MMSYSERR_INVALPARAM;
  const DWORD kind = flags & CALLBACK_TYPEMASK;
  // Only no callback or a function callback is supported; window, thread and event kinds are
  // refused.
  if (kind != CALLBACK_NULL && kind != CALLBACK_FUNCTION) return MMSYSERR_NOTSUPPORTED;
  if (!FormatPlayable(*format)) return WAVERR_BADFORMAT;
  if (!(flags & WAVE_FORMAT_QUERY) && !handle) return MMSYSERR_INVALPARAM;
  std::unique_ptr<Stream> stream;
  if (MMRESULT r = OpenStream(input, deviceId, *format, stream)) return r;
  if (flags & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
  auto device = std::make_shared<Device>(input, std::move(stream), *format, kind == CALLBACK_FUNCTION ? callback : 0,
                                         instance);
  // The device is added before Begin, because Begin needs its handle value. If Begin fails, the
  // entry is removed and no handle is returned.
  const uintptr_t value = Devices(input).Add(device);
  if (!device->Begin(value)) {
    Devices(input).Remove(value);
    return MMSYSERR_NOMEM;
  }
  *handle = MakeHandle<H>(value);
  return MMSYSERR_NOERROR;
}

template <typename H>
MMRESULT Close(bool input, H handle, const char* name) {
  std::shared_ptr<Device> device = Find(input, handle);
  if (!device) return MMSYSERR_INVALHANDLE;
  if (MMRESULT failure = InjectedFailure(name)) return failure;
  if (MMRESULT r = device->Close()) return r;
  Devices(input).Remove(HandleValue(handle));
  return MMSYSERR_NOERROR;
}

template <typename H>
MMRESULT Prepare(bool input, H handle, LPWAVEHDR header, UINT size, bool prepare, const char* name) {
  if (!Find(input, handle)) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if (MMRESULT failure = InjectedFailure(name)) return failure;
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  if (prepare) header->dwFlags |= WHDR_PREPARED;
  else header->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

template <typename H>
MMRESULT Queue(bool input, H handle, LPWAVEHDR header, UINT size, const char* name) {
  std::shared_ptr<Device> device = Find(input, handle);
  if (!device) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR) || !header->lpData) return MMSYSERR_INVALPARAM;
  if (MMRESULT failure = InjectedFailure(name)) return failure;
  return device->Queue(header);
}

template <typename H, typename F>
MMRESULT Command(bool input, H handle, const char* name, F&& command) {
  std::shared_ptr<Device> device = Find(input, handle);
  if (!device) return MMSYSERR_INVALHANDLE;
  if (MMRESULT failure = InjectedFailure(name)) return failure;
  return command(*device);
}

template <typename H>
MMRESULT Position(bool input, H handle, LPMMTIME time, UINT size, const char* name) {
  if (!time || size < sizeof(MMTIME)) return MMSYSERR_INVALPARAM;
  return Command(input, handle, name, [time](Device& d) { return d.Position(*time); });
}

}  // namespace

UINT waveOutGetNumDevs() { return static_cast<UINT>(CurrentBackend().Devices(false).size()); }

MMRESULT waveOutGetDevCapsA(UINT_PTR deviceId, LPWAVEOUTCAPSA caps, UINT size) {
  return FillCaps(false, deviceId, caps, size);
}

MMRESULT waveOutOpen(LPHWAVEOUT device, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags) {
  return Open(false, device, deviceId, format, callback, instance, flags, "waveOutOpen");
}

MMRESULT waveOutClose(HWAVEOUT device) { return Close(false, device, "waveOutClose"); }

MMRESULT waveOutPrepareHeader(HWAVEOUT device, LPWAVEHDR header, UINT size) {
  return Prepare(false, device, header, size, true, "waveOutPrepareHeader");
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT device, LPWAVEHDR header, UINT size) {
  return Prepare(false, device, header, size, false, "waveOutUnprepareHeader");
}

MMRESULT waveOutWrite(HWAVEOUT device, LPWAVEHDR header, UINT size) {
  return Queue(false, device, header, size, "waveOutWrite");
}

MMRESULT waveOutPause(HWAVEOUT device) {
  return Command(false, device, "waveOutPause", [](Device& d) { return d.SetPaused(true); });
}

MMRESULT waveOutRestart(HWAVEOUT device) {
  return Command(false, device, "waveOutRestart", [](Device& d) { return d.SetPaused(false); });
}

MMRESULT waveOutReset(HWAVEOUT device) {
  return Command(false, device, "waveOutReset", [](Device& d) { return d.Reset(); });
}

MMRESULT waveOutBreakLoop(HWAVEOUT device) {
  // Succeeds with no effect once the handle is found.
  return Command(false, device, "waveOutBreakLoop", [](Device&) { return MMSYSERR_NOERROR; });
}

MMRESULT waveOutGetPosition(HWAVEOUT device, LPMMTIME time, UINT size) {
  return Position(false, device, time, size, "waveOutGetPosition");
}

MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD) {
  // Per-device volume is refused for every valid handle; the value is never read.
  return Command(false, device, "waveOutSetVolume", [](Device&) { return MMSYSERR_NOTSUPPORTED; });
}

MMRESULT waveOutSetPlaybackRate(HWAVEOUT device, DWORD) {
  return Command(false, device, "waveOutSetPlaybackRate", [](Device&) { return MMSYSERR_NOTSUPPORTED; });
}

UINT waveInGetNumDevs() { return static_cast<UINT>(CurrentBackend().Devices(true).size()); }

MMRESULT waveInGetDevCapsA(UINT_PTR deviceId, LPWAVEINCAPSA caps, UINT size) {
  return FillCaps(true, deviceId, caps, size);
}

MMRESULT waveInOpen(LPHWAVEIN device, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback, DWORD_PTR instance,
                    DWORD flags) {
  return Open(true, device, deviceId, format, callback, instance, flags, "waveInOpen");
}

MMRESULT waveInClose(HWAVEIN device) { return Close(true, device, "waveInClose"); }

MMRESULT waveInPrepareHeader(HWAVEIN device, LPWAVEHDR header, UINT size) {
  return Prepare(true, device, header, size, true, "waveInPrepareHeader");
}

MMRESULT waveInUnprepareHeader(HWAVEIN device, LPWAVEHDR header, UINT size) {
  return Prepare(true, device, header, size, false, "waveInUnprepareHeader");
}

MMRESULT waveInAddBuffer(HWAVEIN device, LPWAVEHDR header, UINT size) {
  return Queue(true, device, header, size, "waveInAddBuffer");
}

MMRESULT waveInStart(HWAVEIN device) {
  // Recording start and stop use the same pause state as playback pause and restart.
  return Command(true, device, "waveInStart", [](Device& d) { return d.SetPaused(false); });
}

MMRESULT waveInStop(HWAVEIN device) {
  return Command(true, device, "waveInStop", [](Device& d) { return d.SetPaused(true); });
}

MMRESULT waveInReset(HWAVEIN device) {
  return Command(true, device, "waveInReset", [](Device& d) { return d.Reset(); });
}

MMRESULT waveInGetPosition(HWAVEIN device, LPMMTIME time, UINT size) {
  return Position(true, device, time, size, "waveInGetPosition");
}
