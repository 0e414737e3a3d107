// Packs a list of files into one new ZIP archive (deflated, or stored for files already compressed).
#pragma once

namespace SkyvaneLib {

class CZip {
public:
    CZip() {}
    // names[i] is the entry name (backslashes become slashes) of the file sources[i]. False only for bad
    // arguments; an unreadable source is left out and the call still succeeds.
    static bool ZipFile(const char* zipPath, char** names, char** sources, int count);
    // The same archive written through an open file, which stays open (the caller chose where it lies and how it
    // was made); false when the archive could not be written whole.
    static bool ZipFile(int fd, char** names, char** sources, int count);
};

}  // namespace SkyvaneLib
