// Replacing a file's contents so that, whatever fails, the file holds either its old bytes or all the new ones:
// the bytes go to a temporary file beside it, are flushed to the disk, and that file is renamed over it.
#pragma once

#include <sys/types.h>

#include <string_view>

namespace SkyvaneLib {
namespace diagram {

// path is in the system's code page. Through a symbolic link, the file the link names is replaced (the temporary
// file goes beside it) and the link stays. False (the old file untouched, no temporary file left) on any
// failure, a loop of links included.
bool ReplaceFileContents(const char* path, std::string_view bytes);

// The write(2) the replacement goes through; tests put a failing one in place (null restores write).
using FileWriteFn = ssize_t (*)(int fd, const void* data, size_t size);
void SetFileWriteForTest(FileWriteFn write);

}  // namespace diagram
}  // namespace SkyvaneLib
