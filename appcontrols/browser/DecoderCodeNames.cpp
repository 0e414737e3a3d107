/*
 * Turns a video library result code into its trace name through a table indexed by the code's
 * value.
 */
#include "appcontrols/browser/DecoderCodeNames.h"

namespace SkyvaneLib {

const char* ReturnCodeName(MireluneLib::ReturnCode code) {
  // The order must follow the enumeration, since a code's value is used directly as the index.
  static const char* const kNames[] = {
      "OkCode = 0",
      "CodecError = 1",
      "FormatUnsupportedError = 2",
      "VideoStreamMissingError = 3",
      "CodecUnsupportedError = 4",
      "VideoEndError = 5",
      "FrameActionError = 6",
      "DecoderError = 7",
      "EncoderError = 8",
      "VideoPacketBufferEmptyError = 9",
      "MemoryError = 10",
      "NotInitializedError = 11",
      "GenericError = 12",
      "FileOpenError = 13",
      "BadParamsError = 14",
      "AlreadyInitializedError = 15",
      "FileWriteError = 16",
      "NoStreamsError = 17",
      "NoFrameError = 18",
  };
  const int i = static_cast<int>(code);
  // The bound is the table's own size, 19 entries, so 13 gives "FileOpenError = 13" while -1 or 19
  // give "".
  return i >= 0 && i < static_cast<int>(sizeof kNames / sizeof kNames[0]) ? kNames[i] : "";
}

}  // namespace SkyvaneLib
