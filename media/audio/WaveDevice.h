// Wave-in and wave-out devices: one result-code scheme over the wave functions, the device state for the
// sources, and the device's callbacks forwarded to one registered handler.
//
// Result codes: 0 success; 1 when Close finds the device closed; E_ACCESSDENIED (0x80070005) when Open finds it
// open or a second handler is registered; E_HANDLE (0x80070006) when an operation needs an open device; a wave
// error m becomes 0x80070000 | m.
//
// Threads: the handler runs on the device's callback thread and may queue buffers from there; the state and the
// handler are exchanged atomically because that thread reads them while the owner changes them. Close and Stop
// are never called from the handler.
#pragma once

#include <atomic>
#include <cstdint>

#include "media/audio/WaveRecords.h"
#include "media/audio/WaveStatus.h"

namespace SkyvaneLib {

class IWaveDevice;

class IWaveNotifyHandler {
 public:
  virtual void ProcessEvent(IWaveDevice* device, unsigned int message, WaveBuffer* buffer) = 0;

 protected:
  ~IWaveNotifyHandler() = default;
};

class IWaveDevice {
 public:
  virtual bool IsOpen() const = 0;
  virtual uint64_t GetId() const = 0;
  virtual WaveStatus GetDeviceStatus() const = 0;
  virtual HRESULT Open(unsigned int deviceId, const WaveFormat& format) = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT Start() = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT GetPosition(WaveTime& time) const = 0;
  virtual HRESULT AddBuffer(WaveBuffer& buffer) = 0;
  virtual HRESULT PrepareBuffer(WaveBuffer& buffer) = 0;
  virtual HRESULT UnprepareBuffer(WaveBuffer& buffer) = 0;
  virtual HRESULT SetNotifyHandler(IWaveNotifyHandler* handler) = 0;
  virtual ~IWaveDevice() = default;

 private:
  virtual void ProcessEvent(unsigned int message, uint64_t param1, uint64_t param2) = 0;
};

constexpr HRESULT kWaveAccessDenied = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT kWaveNoHandle = static_cast<HRESULT>(0x80070006u);

// A wave error as a result code: 0 stays 0, m becomes 0x80070000 | (m & 0xFFFF).
HRESULT WaveResult(MMRESULT error);
// Says once in the trace which sound back-end the process uses ("ALSA" or "null").
void TraceSoundBackend();

// The behaviour both devices share; Calls holds the wave functions of one direction.
template <typename Calls>
class WaveDeviceBase : public IWaveDevice {
 public:
  using Handle = typename Calls::Handle;

  WaveDeviceBase() = default;
  // Two objects on one handle would close it twice; the system never copies a device.
  WaveDeviceBase(const WaveDeviceBase&) = delete;
  WaveDeviceBase& operator=(const WaveDeviceBase&) = delete;
  ~WaveDeviceBase() override;

  bool IsOpen() const override { return handle_.load() != nullptr; }
  uint64_t GetId() const override;
  WaveStatus GetDeviceStatus() const override { return status_.load(); }
  HRESULT Open(unsigned int deviceId, const WaveFormat& format) override;
  HRESULT Close() override;
  HRESULT Start() override;
  HRESULT Stop() override;
  HRESULT Reset() override;
  HRESULT Pause() override;
  HRESULT GetPosition(WaveTime& time) const override;
  HRESULT AddBuffer(WaveBuffer& buffer) override;
  HRESULT PrepareBuffer(WaveBuffer& buffer) override;
  HRESULT UnprepareBuffer(WaveBuffer& buffer) override;
  HRESULT SetNotifyHandler(IWaveNotifyHandler* handler) override;

 protected:
  Handle handle() const { return handle_.load(); }
  // The static procedures' common body: the device object is the callback's instance data.
  static void Dispatch(DWORD_PTR instance, UINT message, DWORD_PTR param1, DWORD_PTR param2);

 private:
  void ProcessEvent(unsigned int message, uint64_t param1, uint64_t param2) override;

  std::atomic<Handle> handle_{nullptr};
  std::atomic<WaveStatus> status_{WAVE_STATUS_CLOSED};
  std::atomic<IWaveNotifyHandler*> handler_{nullptr};
};

// The wave functions of each direction, as the shared device body calls them.
struct WaveInCalls {
  using Handle = HWAVEIN;
  static DWORD_PTR Procedure();
  static MMRESULT Open(Handle* handle, UINT id, const WAVEFORMATEX* format, DWORD_PTR callback, DWORD_PTR instance);
  static MMRESULT Close(Handle handle);
  static MMRESULT Start(Handle handle);   // record
  static MMRESULT Halt(Handle handle);    // the second step of Stop: stop recording
  static MMRESULT Pause(Handle handle);   // no pause for recording: a reset
  static MMRESULT Reset(Handle handle);
  static MMRESULT Add(Handle handle, WAVEHDR* header);
  static MMRESULT Prepare(Handle handle, WAVEHDR* header);
  static MMRESULT Unprepare(Handle handle, WAVEHDR* header);
  static MMRESULT Position(Handle handle, MMTIME* time);
};

struct WaveOutCalls {
  using Handle = HWAVEOUT;
  static DWORD_PTR Procedure();
  static MMRESULT Open(Handle* handle, UINT id, const WAVEFORMATEX* format, DWORD_PTR callback, DWORD_PTR instance);
  static MMRESULT Close(Handle handle);
  static MMRESULT Start(Handle handle);   // resume playback
  static MMRESULT Halt(Handle handle);    // the second step of Stop: pause playback
  static MMRESULT Pause(Handle handle);
  static MMRESULT Reset(Handle handle);
  static MMRESULT Add(Handle handle, WAVEHDR* header);
  static MMRESULT Prepare(Handle handle, WAVEHDR* header);
  static MMRESULT Unprepare(Handle handle, WAVEHDR* header);
  static MMRESULT Position(Handle handle, MMTIME* time);
};

class WaveInDevice : public WaveDeviceBase<WaveInCalls> {
 public:
  static unsigned int GetDevicesCount();
  static HRESULT GetDeviceCaps(unsigned int id, WaveInCaps& caps);
  static void CALLBACK waveInProc(HWAVEIN device, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                  DWORD_PTR param2);
};

class WaveOutDevice : public WaveDeviceBase<WaveOutCalls> {
 public:
  HRESULT BreakLoop();
  HRESULT SetVolume(unsigned long volume);
  HRESULT SetPlaybackRate(unsigned long rate);

  static unsigned int GetDevicesCount();
  static HRESULT GetDeviceCaps(unsigned int id, WaveOutCaps& caps);
  static void CALLBACK waveOutProc(HWAVEOUT device, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                   DWORD_PTR param2);
};

}  // namespace SkyvaneLib
