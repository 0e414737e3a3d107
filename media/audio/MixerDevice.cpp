/*
 * Keeps up to MAX_MIXER mixer handles in a fixed array, where a null entry marks an empty slot.
 * Each per-slot call first checks its slot, then passes the handle, tagged with
 * MIXER_OBJECTF_HMIXER, to the matching mixer function and turns the result into a wave result
 * code. Open fills a slot, and Close empties it only when the system close succeeds. GetDeviceCaps
 * and MixerMessage work on the mixer's device id, read back from the handle, rather than on the
 * handle itself.
 */
#include "media/audio/MixerDevice.h"

#include "media/audio/WaveDevice.h"

namespace SkyvaneLib {

MixerDevice::MixerDevice() {
  // Every slot starts empty, because IsOpen and Close both test for null.
  for (HMIXER& mixer : mixers_) mixer = nullptr;
}

MixerDevice::~MixerDevice() {
  // Close on an empty slot returns 1 without a system call, so every slot can be walked here.
  for (int i = 0; i < MAX_MIXER; ++i) Close(i);
}

unsigned int MixerDevice::GetId(int i) const {
  // ~0u means "no id": either the slot is empty or mixerGetID failed.
  return IsOpen(i) ? GetMixerDeviceID(Object(i), MIXER_OBJECTF_HMIXER) : ~0u;
}

HRESULT MixerDevice::Open(int i, unsigned int mixerId, unsigned long flags, HWND window) {
  // An occupied slot is refused, so its handle is never overwritten and lost.
  if (IsOpen(i)) return kWaveAccessDenied;
  TraceSoundBackend();
  // mixerOpen writes the new handle straight into the slot, with the window as callback target and
  // 0 as instance data.
  return WaveResult(mixerOpen(&mixers_[i], mixerId, reinterpret_cast<DWORD_PTR>(window), 0, static_cast<DWORD>(flags)));
}

HRESULT MixerDevice::Close(int i) {
  if (!IsOpen(i)) return 1;
  const MMRESULT r = mixerClose(mixers_[i]);
  // A failed close keeps the handle, so the slot still reads open and can be closed again.
  if (r == MMSYSERR_NOERROR) mixers_[i] = nullptr;
  return WaveResult(r);
}

HRESULT MixerDevice::GetControlDetails(int i, MixerControlDetails& details, unsigned long flags) const {
  if (!IsOpen(i)) return kWaveAccessDenied;
  return WaveResult(mixerGetControlDetailsA(Object(i), details, static_cast<DWORD>(flags) | MIXER_OBJECTF_HMIXER));
}

HRESULT MixerDevice::SetControlDetails(int i, const MixerControlDetails& details, unsigned long flags) {
  if (!IsOpen(i)) return kWaveAccessDenied;
  // The call only reads the record.
  MIXERCONTROLDETAILS copy = *details.operator->();
  return WaveResult(mixerSetControlDetails(Object(i), &copy, static_cast<DWORD>(flags) | MIXER_OBJECTF_HMIXER));
}

HRESULT MixerDevice::GetLineControls(int i, MixerLineControls& controls, unsigned long flags) const {
  if (!IsOpen(i)) return kWaveAccessDenied;
  return WaveResult(mixerGetLineControlsA(Object(i), controls, static_cast<DWORD>(flags) | MIXER_OBJECTF_HMIXER));
}

HRESULT MixerDevice::GetLineInfo(int i, MixerLineInfo& line, unsigned long flags) const {
  if (!IsOpen(i)) return kWaveAccessDenied;
  return WaveResult(mixerGetLineInfoA(Object(i), line, static_cast<DWORD>(flags) | MIXER_OBJECTF_HMIXER));
}

HRESULT MixerDevice::GetDeviceCaps(int i, MixerCaps& caps) const {
  if (!IsOpen(i)) return kWaveAccessDenied;
  const unsigned int id = GetId(i);
  // Caps are fetched by device id, so a handle whose id cannot be read yields the invalid-handle
  // result code.
  if (id == ~0u) return WaveResult(MMSYSERR_INVALHANDLE);
  return WaveResult(mixerGetDevCapsA(id, caps, MixerCaps::Size()));
}

HRESULT MixerDevice::MixerMessage(int i, unsigned int message, uint64_t param1, uint64_t param2) {
  if (!IsOpen(i)) return kWaveAccessDenied;
  const unsigned int id = GetId(i);
  if (id == ~0u) return WaveResult(MMSYSERR_INVALHANDLE);
  // The device id, not the open handle, is carried in the HMIXER parameter.
  return WaveResult(static_cast<MMRESULT>(mixerMessage(reinterpret_cast<HMIXER>(static_cast<uintptr_t>(id)), message,
                                                       param1, param2)));
}

unsigned int MixerDevice::GetNumDevices() { return mixerGetNumDevs(); }

unsigned int MixerDevice::GetMixerDeviceID(HMIXEROBJ object, unsigned long flags) {
  UINT id = 0;
  // Any lookup error gives ~0u, the value GetId and its callers test for.
  return mixerGetID(object, &id, static_cast<DWORD>(flags)) == MMSYSERR_NOERROR ? id : ~0u;
}

}  // namespace SkyvaneLib
