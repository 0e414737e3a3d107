// Thin wrappers of the mixer records: each sets its structure size where the record has one.
#pragma once

#include "plat/mmsystem.h"

namespace SkyvaneLib {

class MixerCaps {
 public:
  MixerCaps();
  static unsigned int Size() { return sizeof(MIXERCAPSA); }
  operator MIXERCAPSA*() { return &caps_; }
  unsigned short GetManufacturerId() const { return caps_.wMid; }
  unsigned short GetProductId() const { return caps_.wPid; }
  unsigned int GetVersion() const { return caps_.vDriverVersion; }
  const char* GetProductName() const { return caps_.szPname; }
  unsigned long GetSupportFlag() const { return caps_.fdwSupport; }
  unsigned long GetDestinations() const { return caps_.cDestinations; }

 private:
  MIXERCAPSA caps_;
};

// A record with a leading structure size, zeroed with that size set.
template <typename Record>
class MixerRecord {
 public:
  MixerRecord();
  static unsigned int Size() { return sizeof(Record); }
  operator Record*() { return &record_; }
  operator const Record*() const { return &record_; }
  Record* operator->() { return &record_; }
  const Record* operator->() const { return &record_; }

 private:
  Record record_;
};

using MixerLineInfo = MixerRecord<MIXERLINEA>;
using MixerLineControls = MixerRecord<MIXERLINECONTROLSA>;
using MixerControl = MixerRecord<MIXERCONTROLA>;
using MixerControlDetails = MixerRecord<MIXERCONTROLDETAILS>;

}  // namespace SkyvaneLib
