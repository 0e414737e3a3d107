/*
 * Binds WaveDeviceBase to the waveIn functions. Each Calls member forwards its arguments, adding
 * the size of the header or time record where the function needs one. Open asks for a function
 * callback to waveInProc, with the device object as instance data, and the procedure hands every
 * message to Dispatch.
 */
#include "media/audio/WaveDevice.h"

namespace SkyvaneLib {

DWORD_PTR WaveInCalls::Procedure() { return reinterpret_cast<DWORD_PTR>(&WaveInDevice::waveInProc); }

MMRESULT WaveInCalls::Open(Handle* handle, UINT id, const WAVEFORMATEX* format, DWORD_PTR callback,
                           DWORD_PTR instance) {
  // With CALLBACK_FUNCTION, callback is the address that Procedure returns, and instance comes
  // back to it with each message.
  return waveInOpen(handle, id, format, callback, instance, CALLBACK_FUNCTION);
}

MMRESULT WaveInCalls::Close(Handle handle) { return waveInClose(handle); }
MMRESULT WaveInCalls::Start(Handle handle) { return waveInStart(handle); }
// Halt stops recording, the second step of Stop after the reset.
MMRESULT WaveInCalls::Halt(Handle handle) { return waveInStop(handle); }
// Recording has no pause, so Pause resets: queued buffers come back and the position restarts.
MMRESULT WaveInCalls::Pause(Handle handle) { return waveInReset(handle); }
MMRESULT WaveInCalls::Reset(Handle handle) { return waveInReset(handle); }
MMRESULT WaveInCalls::Add(Handle handle, WAVEHDR* header) { return waveInAddBuffer(handle, header, sizeof *header); }

MMRESULT WaveInCalls::Prepare(Handle handle, WAVEHDR* header) {
  return waveInPrepareHeader(handle, header, sizeof *header);
}

MMRESULT WaveInCalls::Unprepare(Handle handle, WAVEHDR* header) {
  return waveInUnprepareHeader(handle, header, sizeof *header);
}

MMRESULT WaveInCalls::Position(Handle handle, MMTIME* time) { return waveInGetPosition(handle, time, sizeof *time); }

unsigned int WaveInDevice::GetDevicesCount() { return waveInGetNumDevs(); }

HRESULT WaveInDevice::GetDeviceCaps(unsigned int id, WaveInCaps& caps) {
  // The size passed is the caps record's size, taken from WaveInCaps.
  return WaveResult(waveInGetDevCapsA(id, caps, WaveInCaps::Size()));
}

void CALLBACK WaveInDevice::waveInProc(HWAVEIN, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                       DWORD_PTR param2) {
  // The device handle is not needed, because the object comes from the instance data.
  Dispatch(instance, message, param1, param2);
}

}  // namespace SkyvaneLib
