// Up to four open mixers, one per audio source of the preview, over the mixer functions. Result codes as the
// wave devices': 0, 1 for closing an empty slot, E_ACCESSDENIED for an open slot opened again or a query on an
// empty slot, 0x80070000 | m for a mixer error m. The slot index runs from 0 to 3; the caller keeps to it.
#pragma once

#include "media/audio/MixerRecords.h"

namespace SkyvaneLib {

class MixerDevice {
 public:
  enum { MAX_MIXER = 4 };

  MixerDevice();
  // Closes every slot still open.
  ~MixerDevice();
  // Two holders of one handle would close it twice; the system never copies its holder.
  MixerDevice(const MixerDevice&) = delete;
  MixerDevice& operator=(const MixerDevice&) = delete;

  bool IsOpen(int i) const { return mixers_[i] != nullptr; }
  unsigned int GetId(int i) const;
  HRESULT Open(int i, unsigned int mixerId, unsigned long flags, HWND window);
  HRESULT Close(int i);
  HRESULT GetControlDetails(int i, MixerControlDetails& details, unsigned long flags) const;
  HRESULT SetControlDetails(int i, const MixerControlDetails& details, unsigned long flags);
  HRESULT GetLineControls(int i, MixerLineControls& controls, unsigned long flags) const;
  HRESULT GetLineInfo(int i, MixerLineInfo& line, unsigned long flags) const;
  HRESULT GetDeviceCaps(int i, MixerCaps& caps) const;
  HRESULT MixerMessage(int i, unsigned int message, uint64_t param1, uint64_t param2);

  static unsigned int GetNumDevices();
  static unsigned int GetMixerDeviceID(HMIXEROBJ object, unsigned long flags);

 private:
  HMIXEROBJ Object(int i) const { return reinterpret_cast<HMIXEROBJ>(mixers_[i]); }

  HMIXER mixers_[MAX_MIXER];
};

}  // namespace SkyvaneLib
