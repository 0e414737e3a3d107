#pragma once

namespace MireluneLib {

// Result of every operation of the library that can fail; 0 is success.
enum ReturnCode {
  OkCode = 0,
  CodecError = 1,
  FormatUnsupportedError = 2,
  VideoStreamMissingError = 3,
  CodecUnsupportedError = 4,
  VideoEndError = 5,
  FrameActionError = 6,
  DecoderError = 7,
  EncoderError = 8,
  VideoPacketBufferEmptyError = 9,
  MemoryError = 10,
  NotInitializedError = 11,
  GenericError = 12,
  FileOpenError = 13,
  BadParamsError = 14,
  AlreadyInitializedError = 15,
  FileWriteError = 16,
  NoStreamsError = 17,
  NoFrameError = 18
};

bool isOk(ReturnCode code);
bool isError(ReturnCode code);
// English text of a code; a constant of the library, never freed by the caller.
const char* getErrorMessage(ReturnCode code);

}  // namespace MireluneLib
