/*
 * Checks the return-code enumeration against a table of expected messages and trace name texts.
 * For each row, the test requires that the enumerator's value equals the row's position, that
 * getErrorMessage gives the row's message, and that isOk and isError agree with OkCode. It also
 * requires that the number after " = " in the name text matches the value. A second test casts
 * values just outside the enumeration and expects the generic message.
 */
#include "videolib/ReturnCode.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace MireluneLib;

namespace {
// One expectation per code: the enumerator, the exact message text, and the "<enumerator> =
// <value>" name used as the failure trace.
struct Row {
  ReturnCode code;
  const char* message;
  const char* name;
};

// The name texts are Corvinel's trace spellings of the codes: listed here so a renumbered code shows at once.
const Row kRows[] = {
    {OkCode, "Ok", "OkCode = 0"},
    {CodecError, "Codec generic error", "CodecError = 1"},
    {FormatUnsupportedError, "Format is not supported", "FormatUnsupportedError = 2"},
    {VideoStreamMissingError, "No video stream found", "VideoStreamMissingError = 3"},
    {CodecUnsupportedError, "Codec unsupported", "CodecUnsupportedError = 4"},
    {VideoEndError, "End reached", "VideoEndError = 5"},
    {FrameActionError, "Frame action error", "FrameActionError = 6"},
    {DecoderError, "Decoder generic error", "DecoderError = 7"},
    {EncoderError, "Encoder generic error", "EncoderError = 8"},
    {VideoPacketBufferEmptyError, "Frame buffer is empty", "VideoPacketBufferEmptyError = 9"},
    {MemoryError, "Memory error", "MemoryError = 10"},
    {NotInitializedError, "Not initialized", "NotInitializedError = 11"},
    {GenericError, "Generic error", "GenericError = 12"},
    {FileOpenError, "File open error", "FileOpenError = 13"},
    {BadParamsError, "Incorrect arguments", "BadParamsError = 14"},
    {AlreadyInitializedError, "Already initialized", "AlreadyInitializedError = 15"},
    {FileWriteError, "File write error", "FileWriteError = 16"},
    {NoStreamsError, "No media stream found", "NoStreamsError = 17"},
    {NoFrameError, "No frame", "NoFrameError = 18"},
};
}  // namespace

// Rows must stay in value order starting at zero, because expected grows by one per row, so
// inserting a row out of order fails every row after it.
TEST(ReturnCode, EveryCodeHasItsMessageValueAndVerdict) {
  int expected = 0;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(static_cast<int>(row.code), expected++);
    EXPECT_STREQ(getErrorMessage(row.code), row.message);
    EXPECT_EQ(isOk(row.code), row.code == OkCode);
    EXPECT_EQ(isError(row.code), row.code != OkCode);
    // The name text is "<enumerator> = <value>".
    const char* eq = std::strstr(row.name, " = ");
    ASSERT_NE(eq, nullptr);
    // For "NoFrameError = 18", eq + 3 points at "18" and atoi gives 18, which must equal the
    // enumerator's value.
    EXPECT_EQ(std::atoi(eq + 3), static_cast<int>(row.code));
  }
}

// 19 is one past NoFrameError = 18 and -1 is one below OkCode; both must give the same text as
// GenericError.
TEST(ReturnCode, ValueOutsideTheTableDoesNotReadPastIt) {
  EXPECT_STREQ(getErrorMessage(static_cast<ReturnCode>(19)), "Generic error");
  EXPECT_STREQ(getErrorMessage(static_cast<ReturnCode>(-1)), "Generic error");
}
