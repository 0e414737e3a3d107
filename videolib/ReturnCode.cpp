/*
 * Maps the library's ReturnCode values to fixed English messages and tests codes for success.
 */
#include "videolib/ReturnCode.h"

namespace MireluneLib {

namespace {
// The table is indexed by the enum's value, so its order must match the enum's codes 0 to 18, one
// string each.
const char* const kMessages[19] = {
    "Ok",
    "Codec generic error",
    "Format is not supported",
    "No video stream found",
    "Codec unsupported",
    "End reached",
    "Frame action error",
    "Decoder generic error",
    "Encoder generic error",
    "Frame buffer is empty",
    "Memory error",
    "Not initialized",
    "Generic error",
    "File open error",
    "Incorrect arguments",
    "Already initialized",
    "File write error",
    "No media stream found",
    "No frame",
};
}  // namespace

// Only OkCode counts as success.
bool isOk(ReturnCode code) { return code == OkCode; }

bool isError(ReturnCode code) { return code != OkCode; }

const char* getErrorMessage(ReturnCode code) {
  // Not a ReturnCode: answer with the generic text rather than read outside the table.
  if (static_cast<int>(code) < 0 || static_cast<int>(code) > 18) return kMessages[GenericError];
  return kMessages[code];
}

}  // namespace MireluneLib
