/*
 * Binds WaveDeviceBase to the waveOut functions. Each Calls member forwards its arguments, adding
 * the header or time record size where needed, and Open registers waveOutProc as a function
 * callback with the device object as instance data. WaveOutDevice adds loop breaking, volume and
 * playback-rate calls; each checks for an open device first and maps the result through
 * WaveResult.
 */
#include "media/audio/WaveDevice.h"

namespace SkyvaneLib {

DWORD_PTR WaveOutCalls::Procedure() { return reinterpret_cast<DWORD_PTR>(&WaveOutDevice::waveOutProc); }

MMRESULT WaveOutCalls::Open(Handle* handle, UINT id, const WAVEFORMATEX* format, DWORD_PTR callback,
                            DWORD_PTR instance) {
  return waveOutOpen(handle, id, format, callback, instance, CALLBACK_FUNCTION);
}

MMRESULT WaveOutCalls::Close(Handle handle) { return waveOutClose(handle); }
// Start restarts a paused output, so it is what resumes playback after Stop or Pause.
MMRESULT WaveOutCalls::Start(Handle handle) { return waveOutRestart(handle); }
// Stop's second step is a pause, so after Stop the device sits paused with an empty queue, and
// Start restarts it.
MMRESULT WaveOutCalls::Halt(Handle handle) { return waveOutPause(handle); }
MMRESULT WaveOutCalls::Pause(Handle handle) { return waveOutPause(handle); }
MMRESULT WaveOutCalls::Reset(Handle handle) { return waveOutReset(handle); }
// Adding a buffer writes it to the playback queue; it must already be prepared.
MMRESULT WaveOutCalls::Add(Handle handle, WAVEHDR* header) { return waveOutWrite(handle, header, sizeof *header); }

MMRESULT WaveOutCalls::Prepare(Handle handle, WAVEHDR* header) {
  return waveOutPrepareHeader(handle, header, sizeof *header);
}

MMRESULT WaveOutCalls::Unprepare(Handle handle, WAVEHDR* header) {
  return waveOutUnprepareHeader(handle, header, sizeof *header);
}

MMRESULT WaveOutCalls::Position(Handle handle, MMTIME* time) { return waveOutGetPosition(handle, time, sizeof *time); }

// A closed device gives E_HANDLE without calling the system.
HRESULT WaveOutDevice::BreakLoop() { return IsOpen() ? WaveResult(waveOutBreakLoop(handle())) : kWaveNoHandle; }

HRESULT WaveOutDevice::SetVolume(unsigned long volume) {
  // The volume value is passed through unchanged; nothing here interprets it.
  return IsOpen() ? WaveResult(waveOutSetVolume(handle(), static_cast<DWORD>(volume))) : kWaveNoHandle;
}

HRESULT WaveOutDevice::SetPlaybackRate(unsigned long rate) {
  // The rate is passed through unchanged, in the format the system function expects.
  return IsOpen() ? WaveResult(waveOutSetPlaybackRate(handle(), static_cast<DWORD>(rate))) : kWaveNoHandle;
}

unsigned int WaveOutDevice::GetDevicesCount() { return waveOutGetNumDevs(); }

HRESULT WaveOutDevice::GetDeviceCaps(unsigned int id, WaveOutCaps& caps) {
  // The size passed is the caps record's size, taken from WaveOutCaps.
  return WaveResult(waveOutGetDevCapsA(id, caps, WaveOutCaps::Size()));
}

void CALLBACK WaveOutDevice::waveOutProc(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                         DWORD_PTR param2) {
  // The device handle is ignored, because the object comes from the instance data.
  Dispatch(instance, message, param1, param2);
}

}  // namespace SkyvaneLib
