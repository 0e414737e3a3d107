// Whole-item reads from the skin archive, shared by the skin reader and the image loader.
#pragma once
#include <vector>
#include "plat/wintypes.h"

namespace SkyvaneLib {

enum class ReadResult { Ok, NotFound, Empty, TooLarge, ReadFailed };

// Finds the item whose name equals `name` without regard to ASCII case (names of 256 characters or more never
// match) and reads it whole into `out`. Items whose stated size is above `maxSize` are refused before anything is
// allocated, and never more than the stated size is read.
ReadResult ReadZipItem(const char* zipPath, const char* name, size_t maxSize, std::vector<BYTE>& out);

// Reads a whole file (CP1252 path); NotFound when it cannot be opened, ReadFailed on a short read.
ReadResult ReadWholeFile(const char* path, size_t maxSize, std::vector<BYTE>& out);

}  // namespace SkyvaneLib
