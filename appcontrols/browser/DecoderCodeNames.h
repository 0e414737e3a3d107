// The video file library's result codes spelt for trace lines: the enumerator name, " = " and the value.
#pragma once

#include "videolib/ReturnCode.h"

namespace SkyvaneLib {

// "FileOpenError = 13"; "" for a value outside the enumeration.
const char* ReturnCodeName(MireluneLib::ReturnCode code);

}  // namespace SkyvaneLib
