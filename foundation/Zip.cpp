/*
 * Writes a new ZIP archive from parallel arrays of entry names and source file paths, using
 * minizip. Both ZipFile overloads open an archive and pass each pair to AddEntry, which turns
 * backslashes into slashes, opens the source, stamps the entry with the file's local modification
 * time, and deflates it unless its extension marks an archive format, in which case it is stored.
 * The descriptor overload has minizip open a duplicate of the caller's descriptor, so closing the
 * archive leaves the caller's descriptor open, and it returns whether the final close succeeded.
 */
#include "foundation/Zip.h"

#include <minizip/zip.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "plat/codepage.h"
#include "plat/kernel.h"

namespace SkyvaneLib {

namespace {

// Deleter that lets the path overload close its archive, with no global comment, on every return.
struct ZipClose {
    void operator()(void* zip) const { zipClose(zip, nullptr); }
};

// Entries whose extension marks an archive format are stored: deflating them again gains nothing.
bool IsAlreadyCompressed(const std::string& name) {
    static const char* const kExtensions[] = {".Z", ".zip", ".zoo", ".arc", ".lzh", ".arj", ".gz", ".tgz"};
    for (const char* ext : kExtensions) {
        size_t n = std::strlen(ext);
        if (name.size() >= n && strcasecmp(name.c_str() + name.size() - n, ext) == 0) return true;
    }
    return false;
}

void AddEntry(zipFile zip, const char* entryName, const char* sourcePath) {
    if (!entryName || !sourcePath) return;
    std::string name = entryName;
    for (char& c : name)
        if (c == '\\') c = '/';
    if (name.empty()) return;

    plat::FilePtr in(plat::OpenFile(sourcePath, "rb"));
    if (!in) return;

    zip_fileinfo info{};
    struct stat st {};
    // If fstat fails, the entry's date stays all zero.
    if (fstat(fileno(in.get()), &st) == 0) {
        struct tm local {};
        localtime_r(&st.st_mtime, &local);
        info.tmz_date.tm_sec = local.tm_sec;
        info.tmz_date.tm_min = local.tm_min;
        info.tmz_date.tm_hour = local.tm_hour;
        info.tmz_date.tm_mday = local.tm_mday;
        info.tmz_date.tm_mon = local.tm_mon;
        // struct tm counts years from 1900 while tmz_date takes the full year; months are 0 to 11
        // in both.
        info.tmz_date.tm_year = local.tm_year + 1900;
    }
    bool store = IsAlreadyCompressed(name);
    // The final 1 asks for zip64 fields, so sources of 4 GB or more still fit.
    if (zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, store ? 0 : Z_DEFLATED,
                              store ? 0 : Z_DEFAULT_COMPRESSION, 1) == ZIP_OK) {
        char buffer[16384];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0)
            if (zipWriteInFileInZip(zip, buffer, static_cast<unsigned>(n)) != ZIP_OK) break;
        zipCloseFileInZip(zip);
    }
}

}  // namespace

bool CZip::ZipFile(int fd, char** names, char** sources, int count) {
    if (!names || !sources || count <= 0 || fd < 0) return false;
    // The writer's own stdio functions over a copy of the descriptor, which its close releases.
    zlib_filefunc64_def io;
    fill_fopen64_filefunc(&io);
    // The file name and mode minizip passes are ignored. If fdopen fails, the duplicate is closed
    // so no descriptor is left behind.
    io.zopen64_file = [](voidpf opaque, const void*, int) -> voidpf {
        const int copy = dup(*static_cast<int*>(opaque));
        FILE* file = copy >= 0 ? fdopen(copy, "wb") : nullptr;
        if (!file && copy >= 0) close(copy);
        return file;
    };
    io.opaque = &fd;
    // The empty path is never used, because the open function above ignores it.
    zipFile zip = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &io);
    if (!zip) return false;
    for (int i = 0; i < count; ++i) AddEntry(zip, names[i], sources[i]);
    return zipClose(zip, nullptr) == ZIP_OK;
}

bool CZip::ZipFile(const char* zipPath, char** names, char** sources, int count) {
    if (!names || !sources || count <= 0) return false;
    // A null path writes nothing and still reports success.
    if (!zipPath) return true;
    std::string path = plat::Cp1252ToUtf8(zipPath);
    std::unique_ptr<void, ZipClose> zip(zipOpen64(path.c_str(), APPEND_STATUS_CREATE));
    if (!zip) return true;  // the caller checks for the archive file itself
    for (int i = 0; i < count; ++i) AddEntry(zip.get(), names[i], sources[i]);
    return true;
}

}  // namespace SkyvaneLib
