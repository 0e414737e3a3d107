// What the preview shares with its sound thread, which may outlive it: the link back to the preview, the lock of
// the calls that may wait on a sound device, and the system mixer's slots.
#pragma once

#include <mutex>

#include "media/audio/MixerDevice.h"
#include "media/preview/PreviewUI.h"
#include "plat/kernel.h"

namespace SkyvaneLib {

struct CPreviewUI::SoundLink {
  std::mutex lock;  // guards preview and the device's failure below
  CPreviewUI* preview = nullptr;
  // Held around every call that may wait on a device or on the mixer, by the workers and the sound thread (never
  // by the message-loop thread). A source out of its entry is stopped and deleted under it, on the sound thread.
  std::recursive_mutex ops;
  // Under ops: mixer slot i is entry i's.
  MixerDevice mixer;
  DWORD maxVolume[MAX_AUDIO] = {};
  DWORD muteControl = 0;
  DWORD volumeControl = 0;

  // A sound device that failed to open, or did not answer its close: replays leave it alone for a while.
  bool deviceFailed = false;  // guarded by lock
  DWORD deviceFailedAt = 0;

  // Raises the speakers line of mixer slot i (opened on `mixerId` when empty) to its maximum and unmutes it.
  long SetUpSpeakers(int i, unsigned int mixerId);
  // Under ops: the source in the entry of `kind` of a preview still there, or nullptr. It stays while ops is held
  // (sources are deleted under ops only).
  CAudioMainUI* EntrySource(EEnumTypeMedia kind);
  void NoteDevice(bool failed) {
    std::lock_guard<std::mutex> guard(lock);
    deviceFailed = failed;
    if (failed) deviceFailedAt = GetTickCount();
  }
  // Failed less than `ms` ago.
  bool DeviceFailedWithin(DWORD ms) {
    std::lock_guard<std::mutex> guard(lock);
    return deviceFailed && GetTickCount() - deviceFailedAt < ms;
  }
};

}  // namespace SkyvaneLib
