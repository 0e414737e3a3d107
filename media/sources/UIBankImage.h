// The colour bank: a source with no picture of its own. Its colour is a setting of the preview, which paints it.
#pragma once

#include "media/sources/UICaptureMain.h"

namespace SkyvaneLib {

class UIBankImage : public UICaptureDefault {
 public:
  EEnumTypeMedia TypeMedia() override { return TYPE_MEDIA_BANK; }
  double GetFrameRate() override { return 0.0; }
};

}  // namespace SkyvaneLib
