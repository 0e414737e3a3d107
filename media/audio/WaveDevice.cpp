/*
 * Shared body of both wave directions. Each method checks the atomic handle, calls the direction's
 * Calls function and maps its result through WaveResult. status_ follows each successful Open,
 * Start, Stop, Pause and Close. A device reports events through its static procedure, which passes
 * the object pointer given at Open to Dispatch, and from there to the single registered handler.
 * The template is instantiated here for input and output.
 */
#include "media/audio/WaveDevice.h"

#include <mutex>

#include "foundation/TraceFunc.h"

namespace SkyvaneLib {

void TraceSoundBackend() {
  static std::once_flag once;
  // call_once writes the line on the first Open of any device or mixer, even when several threads
  // open at once.
  std::call_once(once, [] { UITraceFunc::__Trace2("Sound back-end: %s", plat::wave::BackendName()); });
}

HRESULT WaveResult(MMRESULT error) {
  // Only the low 16 bits of the error are kept: error 11 becomes 0x8007000B.
  return error == MMSYSERR_NOERROR ? 0 : static_cast<HRESULT>(0x80070000u | (error & 0xFFFFu));
}

template <typename Calls>
WaveDeviceBase<Calls>::~WaveDeviceBase() {
  if (!IsOpen()) return;
  // Stop resets first, so the queued buffers are handed back before the handle closes.
  Stop();
  // A destructor has no result to return, so a failed close is dropped and the handle and status
  // stay as Stop left them.
  if (Calls::Close(handle_.load()) == MMSYSERR_NOERROR) {
    handle_.store(nullptr);
    status_.exchange(WAVE_STATUS_CLOSED);
  }
}

template <typename Calls>
uint64_t WaveDeviceBase<Calls>::GetId() const {
  const Handle handle = handle_.load();
  // The id is the handle's own value; a closed device reports all ones.
  return handle ? static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle)) : ~uint64_t{0};
}

template <typename Calls>
HRESULT WaveDeviceBase<Calls>::Open(unsigned int deviceId, const WaveFormat& format) {
  if (IsOpen()) return kWaveAccessDenied;
  TraceSoundBackend();
  Handle handle = nullptr;
  // The handle goes into a local first, so on failure handle_ stays null and IsOpen stays false;
  // this is the instance data Dispatch receives.
  const MMRESULT r = Calls::Open(&handle, deviceId, format, Calls::Procedure(), reinterpret_cast<DWORD_PTR>(this));
  if (r != MMSYSERR_NOERROR) return WaveResult(r);
  handle_.store(handle);
  status_.exchange(WAVE_STATUS_STOPPED);
  return 0;
}

template <typename Calls>
HRESULT WaveDeviceBase<Calls>::Close() {
  if (!IsOpen()) return 1;  // S_FALSE
  Stop();
  const MMRESULT r = Calls::Close(handle_.load());
  // A failed close leaves the device open, in the stopped state Stop set.
  if (r != MMSYSERR_NOERROR) return WaveResult(r);
  handle_.store(nullptr);
  status_.exchange(WAVE_STATUS_CLOSED);
  return 0;
}

template <typename Calls>
HRESULT WaveDeviceBase<Calls>::Start() {
  if (!IsOpen()) return kWaveNoHandle;
  const MMRESULT r = Calls::Start(handle_.load());
  if (r == MMSYSERR_NOERROR) status_.exchange(WAVE_STATUS_STARTED);
  return WaveResult(r);
}

template <typename Calls>
HRESULT WaveDeviceBase<Calls>::Stop() {
  if (!IsOpen()) return kWaveNoHandle;
  // Stop has two steps: a reset, then Halt. If the reset fails, Halt is skipped; if Halt fails,
  // the status already reads stopped.
  const MMRESULT reset = Calls::Reset(handle_.load());
  if (reset != MMSYSERR_NOERROR) return WaveResult(reset);
  status_.exchange(WAVE_STATUS_STOPPED);
  return WaveResult(Calls::Halt(handle_.load()));
}

template <typename Calls>
HRESULT WaveDeviceBase<Calls>::Reset() {
  if (!IsOpen()) return kWaveNoHandle;
  return WaveResult(Calls::Reset(handle_.load()));
}

template <typename Calls>
HRESULT WaveDeviceBase<Calls>::Pause() {
  if (!IsOpen()) return kWaveNoHandle;
  const MMRESULT r = Calls::Pause(handle_.load());
  if (r == MMSYSERR_NOERROR) status_.exchange(WAVE_STATUS_PAUSED);
  return WaveResult(r);
}

template <typename Calls>
HRESULT WaveDeviceBase<Calls>::GetPosition(WaveTime& time) const {
  if (!IsOpen()) return kWaveNoHandle;
  return WaveResult(Calls::Position(handle_.load(), time));
}

template <typename Calls>
HRESULT WaveDeviceBase<Calls>::AddBuffer(WaveBuffer& buffer) {
  if (!IsOpen()) return kWaveNoHandle;
  return WaveResult(Calls::Add(handle_.load(), buffer));
}

template <typename Calls>
HRESULT WaveDeviceBase<Calls>::PrepareBuffer(WaveBuffer& buffer) {
  if (!IsOpen()) return kWaveNoHandle;
  return WaveResult(Calls::Prepare(handle_.load(), buffer));
}

template <typename Calls>
HRESULT WaveDeviceBase<Calls>::UnprepareBuffer(WaveBuffer& buffer) {
  if (!IsOpen()) return kWaveNoHandle;
  return WaveResult(Calls::Unprepare(handle_.load(), buffer));
}

template <typename Calls>
HRESULT WaveDeviceBase<Calls>::SetNotifyHandler(IWaveNotifyHandler* handler) {
  // Null always clears the handler, so it can be removed at any time.
  if (!handler) {
    handler_.exchange(nullptr);
    return 0;
  }
  IWaveNotifyHandler* none = nullptr;
  // A handler is installed only into an empty slot: any second registration, even of the same
  // handler, gets E_ACCESSDENIED.
  return handler_.compare_exchange_strong(none, handler) ? 0 : kWaveAccessDenied;
}

template <typename Calls>
void WaveDeviceBase<Calls>::ProcessEvent(unsigned int message, uint64_t param1, uint64_t) {
  // The handler is read once, so an event that finds none is dropped; param1 is taken as a buffer
  // header for every message, and param2 is unused.
  if (IWaveNotifyHandler* handler = handler_.load()) {
    handler->ProcessEvent(this, message, WaveBuffer::FromHeader(reinterpret_cast<WAVEHDR*>(param1)));
  }
}

template <typename Calls>
void WaveDeviceBase<Calls>::Dispatch(DWORD_PTR instance, UINT message, DWORD_PTR param1, DWORD_PTR param2) {
  // Zero instance data names no object, so the event is ignored.
  if (!instance) return;
  // A plain call: the owner may be destroying the object's outer layers while its device closes.
  reinterpret_cast<WaveDeviceBase*>(instance)->WaveDeviceBase::ProcessEvent(message, param1, param2);
}

// These two instantiations are needed because the template's members are defined only in this
// file.
template class WaveDeviceBase<WaveInCalls>;
template class WaveDeviceBase<WaveOutCalls>;

}  // namespace SkyvaneLib
