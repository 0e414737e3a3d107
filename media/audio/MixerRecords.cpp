/*
 * Zeroes each record on construction, and for the MixerRecord kinds also stores the record's size
 * in cbStruct. The four explicit instantiations build the template constructor for the record
 * kinds that the aliases name.
 */
#include "media/audio/MixerRecords.h"

#include <cstring>

namespace SkyvaneLib {

MixerCaps::MixerCaps() { std::memset(&caps_, 0, sizeof caps_); }

template <typename Record>
MixerRecord<Record>::MixerRecord() {
  std::memset(&record_, 0, sizeof record_);
  record_.cbStruct = sizeof record_;
}

template class MixerRecord<MIXERLINEA>;
template class MixerRecord<MIXERLINECONTROLSA>;
template class MixerRecord<MIXERCONTROLA>;
template class MixerRecord<MIXERCONTROLDETAILS>;

}  // namespace SkyvaneLib
