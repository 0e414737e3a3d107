/*
 * Reads a file's version information on Linux. Only a regular ELF64 little-endian file is read:
 * its note sections and then its note segments are searched for the note with our name and type,
 * and that note's description becomes the version block. CMiniVersion::Init reads the fixed record
 * and three version strings out of that block through QueryValue. For a listed FFmpeg library
 * without the note, Init loads the library and calls its version function instead. In both cases
 * Init then stats the file for its size and modification time, and the object keeps the calloc'ed
 * block until Release.
 */
#include "foundation/MiniVersion.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "plat/codepage.h"

namespace SkyvaneLib {

namespace {

// QueryValue rejects any block whose fixed record does not start with this signature.
constexpr DWORD kFixedSignature = 0xFEEF04BDu;
constexpr char kNoteName[] = "Tessaly";  // with its terminator: 8 bytes
constexpr Elf64_Word kNoteType = 1;
// A note area larger than this 1 MiB cap is skipped, so a bad header size cannot make the reader
// allocate a huge buffer.
constexpr uint64_t kMaxNoteBytes = 1 << 20;
constexpr size_t kFixedSize = sizeof(VS_FIXEDFILEINFO);
constexpr size_t kTranslationSize = 4;

bool ReadAt(int fd, uint64_t fileSize, uint64_t offset, uint64_t length, void* out) {
    // The test is written as length > fileSize - offset instead of comparing offset + length with
    // fileSize, so the sum cannot overflow. Offset is checked first, so the subtraction cannot
    // wrap. A short read also fails.
    if (offset > fileSize || length > fileSize - offset) return false;
    return pread(fd, out, length, static_cast<off_t>(offset)) == static_cast<ssize_t>(length);
}

// Note fields are padded to 4 bytes, so this rounds up: 5 becomes 8, and 8 stays 8.
uint64_t Align4(uint64_t v) { return (v + 3) & ~uint64_t(3); }

// Walks the notes of one note area for ours.
bool FindNote(const std::vector<unsigned char>& area, std::vector<unsigned char>& desc) {
    // Each note is a 12-byte header (name size, description size, type) followed by the name and
    // the description, each padded to 4 bytes. The walk ends when fewer than 12 bytes remain.
    uint64_t at = 0;
    while (area.size() - at >= 12) {
        Elf64_Word nameSize, descSize, type;
        std::memcpy(&nameSize, &area[at], 4);
        std::memcpy(&descSize, &area[at + 4], 4);
        std::memcpy(&type, &area[at + 8], 4);
        uint64_t nameAt = at + 12, descAt = nameAt + Align4(nameSize), next = descAt + Align4(descSize);
        // A description that runs past the area ends the search instead of being read out of
        // bounds. Since Align4 never shrinks a size, this one test also bounds the name.
        if (descAt > area.size() || descSize > area.size() - descAt) return false;
        // The name must be exactly 8 bytes, its terminator included, so a longer name that shares
        // the prefix does not match.
        if (type == kNoteType && nameSize == sizeof kNoteName && std::memcmp(&area[nameAt], kNoteName, sizeof kNoteName) == 0) {
            desc.assign(area.begin() + static_cast<long>(descAt), area.begin() + static_cast<long>(descAt + descSize));
            return true;
        }
        // The last note may end exactly at the area's end; padding that runs beyond it stops the
        // walk.
        if (next > area.size()) return false;
        at = next;
    }
    return false;
}

bool ReadNoteArea(int fd, uint64_t fileSize, uint64_t offset, uint64_t size, std::vector<unsigned char>& desc) {
    // An empty area or one over the cap fails, and the caller moves on to the next section or
    // segment.
    if (size == 0 || size > kMaxNoteBytes) return false;
    std::vector<unsigned char> area(size);
    return ReadAt(fd, fileSize, offset, size, area.data()) && FindNote(area, desc);
}

bool ReadNote(int fd, std::vector<unsigned char>& desc) {
    struct stat st {};
    // Only a regular file is read, so a device or pipe is never opened for reading here.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    Elf64_Ehdr header;
    if (!ReadAt(fd, fileSize, 0, sizeof header, &header)) return false;
    // The Elf64 records are copied exactly as stored, so other ELF classes and byte orders are
    // refused.
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != ELFDATA2LSB)
        return false;

    // Section headers first (the note section survives strip), then the program's note segments.
    if (header.e_shoff && header.e_shentsize == sizeof(Elf64_Shdr) && header.e_shnum < 0xFF00) {
        for (uint64_t i = 0; i < header.e_shnum; ++i) {
            Elf64_Shdr section;
            // If a section header cannot be read within the file, the section walk stops, but the
            // segments are still tried.
            if (!ReadAt(fd, fileSize, header.e_shoff + i * sizeof section, sizeof section, &section)) break;
            if (section.sh_type == SHT_NOTE && ReadNoteArea(fd, fileSize, section.sh_offset, section.sh_size, desc))
                return true;
        }
    }
    if (header.e_phoff && header.e_phentsize == sizeof(Elf64_Phdr)) {
        for (uint64_t i = 0; i < header.e_phnum; ++i) {
            Elf64_Phdr segment;
            if (!ReadAt(fd, fileSize, header.e_phoff + i * sizeof segment, sizeof segment, &segment)) break;
            if (segment.p_type == PT_NOTE && ReadNoteArea(fd, fileSize, segment.p_offset, segment.p_filesz, desc))
                return true;
        }
    }
    return false;
}

// The query of a sub-block of the version block: "\" (the fixed record), "\VarFileInfo\Translation" (language
// and code page) or "\StringFileInfo\<language><code page>\<name>" (a version string). Block layout: the fixed
// record, the language and code page as two 16-bit words, then pairs of zero-ended key and value texts up to an
// empty key.
bool QueryValue(const BYTE* block, DWORD blockSize, const char* subBlock, const void** value, DWORD* length) {
    if (!block || !subBlock || blockSize < kFixedSize + kTranslationSize) return false;
    VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, block, kFixedSize);
    if (fixed.dwSignature != kFixedSignature) return false;
    if (std::strcmp(subBlock, "\\") == 0) {
        *value = block;
        *length = kFixedSize;
        return true;
    }
    if (std::strcmp(subBlock, "\\VarFileInfo\\Translation") == 0) {
        *value = block + kFixedSize;
        *length = kTranslationSize;
        return true;
    }
    WORD language, codePage;
    std::memcpy(&language, block + kFixedSize, 2);
    std::memcpy(&codePage, block + kFixedSize + 2, 2);
    char prefix[40];
    // The prefix comes from the block's own language and code page, written as lowercase hex:
    // language 0x0407 with code page 0x04e4 gives "\StringFileInfo\040704e4\". The comparison
    // ignores case, so uppercase digits in the query also match.
    std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%04x%04x\\", language, codePage);
    size_t prefixLength = std::strlen(prefix);
    if (strncasecmp(subBlock, prefix, prefixLength) != 0) return false;
    const char* name = subBlock + prefixLength;

    // Each key and each value is found with memchr bounded by end, so a text without a terminator
    // fails instead of being read past the block.
    const char* at = reinterpret_cast<const char*>(block) + kFixedSize + kTranslationSize;
    const char* end = reinterpret_cast<const char*>(block) + blockSize;
    while (at < end) {
        const char* keyEnd = static_cast<const char*>(std::memchr(at, 0, static_cast<size_t>(end - at)));
        // An empty key marks the end of the list, so the name was not found.
        if (!keyEnd || keyEnd == at) return false;
        const char* text = keyEnd + 1;
        // text equals end when the key's terminator is the block's last byte.
        const char* textEnd = text < end ? static_cast<const char*>(std::memchr(text, 0, static_cast<size_t>(end - text))) : nullptr;
        if (!textEnd) return false;
        if (std::strcmp(at, name) == 0) {
            *value = text;
            *length = static_cast<DWORD>(textEnd - text + 1);
            return true;
        }
        at = textEnd + 1;
    }
    return false;
}

// Returns the part after the last slash or backslash, or the whole path when there is neither.
const char* FileNamePart(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    return name;
}

// FFmpeg libraries carry no note: their version comes from their own version function.
struct FfmpegLibrary {
    const char* fileName;
    const char* versionFunction;
    const char* productName;
};
// A library is matched by its exact file name, soname number included, so any other number has no
// entry.
const FfmpegLibrary kFfmpegLibraries[] = {
    {"libavformat.so.59", "avformat_version", ""},   {"libavdevice.so.59", "avdevice_version", ""},
    {"libavcodec.so.59", "avcodec_version", ""},     {"libavfilter.so.8", "avfilter_version", ""},
    {"libswscale.so.6", "swscale_version", ""},      {"libavutil.so.57", "avutil_version", ""},
    {"libavresample.so.4", "avresample_version", ""}, {"libswresample.so.4", "swresample_version", "swr"},
};

void CopyCut(char* out, size_t outSize, const char* text) {
    // snprintf cuts the text to outSize - 1 characters and always adds a terminator. A null text
    // gives an empty string.
    std::snprintf(out, outSize, "%s", text ? text : "");
}

}  // namespace

bool ReadVersionNote(const char* utf8Path, unsigned char** block, DWORD* size) {
    if (!utf8Path || !block || !size) return false;
    int fd = open(utf8Path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::vector<unsigned char> desc;
    bool found = ReadNote(fd, desc);
    close(fd);
    if (!found || desc.empty()) return false;
    *block = static_cast<unsigned char*>(std::calloc(desc.size() + 1, 1));
    if (!*block) return false;
    std::memcpy(*block, desc.data(), desc.size());
    *size = static_cast<DWORD>(desc.size());
    return true;
}

CMiniVersion::CMiniVersion(const char* path) {
    m_bInit = FALSE;
    m_pData = nullptr;
    m_dwDataSize = 0;
    std::memset(m_wFileVersion, 0, sizeof m_wFileVersion);
    std::memset(m_wProductVersion, 0, sizeof m_wProductVersion);
    m_dwFileFlags = m_dwFileOS = m_dwFileType = m_dwFileSubtype = m_dwSize = 0;
    m_szPath[0] = m_szCompanyName[0] = m_szProductName[0] = m_szFileDescription[0] = m_szTime[0] = '\0';
    // Init reads m_szPath, so the path is copied first (cut to 519 characters). A null or empty
    // path makes Init return FALSE.
    if (path && *path) CopyCut(m_szPath, sizeof m_szPath, path);
    m_bInit = Init();
}

void CMiniVersion::Release() {
    std::free(m_pData);
    m_pData = nullptr;
    m_dwDataSize = 0;
}

BOOL CMiniVersion::Init() {
    if (!m_szPath[0]) return FALSE;
    // m_szPath holds code page 1252 text, and the system calls below need UTF-8.
    std::string path = plat::Cp1252ToUtf8(m_szPath);

    unsigned char* block = nullptr;
    DWORD blockSize = 0;
    if (ReadVersionNote(path.c_str(), &block, &blockSize)) {
        // Any earlier block is freed before the new one is kept, so calling Init again does not
        // leak it.
        Release();
        m_pData = block;
        m_dwDataSize = blockSize;
        VS_FIXEDFILEINFO fixed;
        if (!GetFixedInfo(fixed)) return FALSE;
        // Each 32-bit half holds two 16-bit parts, high word first: dwFileVersionMS 0x00020005 and
        // dwFileVersionLS 0x00010003 give 2.5.1.3.
        m_wFileVersion[0] = HIWORD(fixed.dwFileVersionMS);
        m_wFileVersion[1] = LOWORD(fixed.dwFileVersionMS);
        m_wFileVersion[2] = HIWORD(fixed.dwFileVersionLS);
        m_wFileVersion[3] = LOWORD(fixed.dwFileVersionLS);
        m_wProductVersion[0] = HIWORD(fixed.dwProductVersionMS);
        m_wProductVersion[1] = LOWORD(fixed.dwProductVersionMS);
        m_wProductVersion[2] = HIWORD(fixed.dwProductVersionLS);
        m_wProductVersion[3] = LOWORD(fixed.dwProductVersionLS);
        m_dwFileFlags = fixed.dwFileFlags;
        m_dwFileOS = fixed.dwFileOS;
        m_dwFileType = fixed.dwFileType;
        m_dwFileSubtype = fixed.dwFileSubtype;
        // GetStringInfo empties each field before the lookup, so a missing string leaves empty
        // text rather than an old value.
        GetStringInfo("CompanyName", m_szCompanyName);
        GetStringInfo("FileDescription", m_szFileDescription);
        GetStringInfo("ProductName", m_szProductName);
    } else {
        const char* fileName = FileNamePart(m_szPath);
        const FfmpegLibrary* library = nullptr;
        for (const auto& l : kFfmpegLibraries)
            if (std::strcmp(fileName, l.fileName) == 0) library = &l;
        if (!library) return FALSE;
        CopyCut(m_szCompanyName, sizeof m_szCompanyName, "FFMPEG");
        CopyCut(m_szProductName, sizeof m_szProductName, library->productName);
        unsigned version = 0;
        // RTLD_NODELETE means the dlclose below never unmaps the library.
        if (void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE)) {
            if (auto fn = reinterpret_cast<unsigned (*)()>(dlsym(handle, library->versionFunction))) version = fn();
            dlclose(handle);
        }
        if (!version) return FALSE;
        // The version word is read as major from bit 16 up, minor in bits 8-15 and micro in bits
        // 0-7: 0x3B1264 gives 59.18.100.0. The fourth part is 0.
        WORD parts[4] = {WORD(version >> 16), WORD((version >> 8) & 255), WORD(version & 255), 0};
        std::memcpy(m_wFileVersion, parts, sizeof parts);
        std::memcpy(m_wProductVersion, parts, sizeof parts);
    }

    // Size and time are reset first, so a failed open or stat leaves them empty.
    m_szTime[0] = '\0';
    m_dwSize = 0;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FALSE;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0;
    close(fd);
    if (!ok) return FALSE;
    m_dwSize = static_cast<DWORD>(st.st_size);
    // Seconds since 1970 to the 100-ns ticks since 1601 of a file time.
    uint64_t ticks = (static_cast<uint64_t>(st.st_mtime) + 11644473600ull) * 10000000ull;
    // The low 32 bits come first, then the high 32 bits, as a FILETIME stores them.
    FILETIME written{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    FormatTime(m_szTime, written);
    return TRUE;
}

BOOL CMiniVersion::GetFileVersion(WORD* parts) {
    std::memcpy(parts, m_wFileVersion, sizeof m_wFileVersion);
    return TRUE;
}
BOOL CMiniVersion::GetProductVersion(WORD* parts) {
    std::memcpy(parts, m_wProductVersion, sizeof m_wProductVersion);
    return TRUE;
}
BOOL CMiniVersion::GetFileFlags(DWORD& v) { v = m_dwFileFlags; return TRUE; }
BOOL CMiniVersion::GetFileOS(DWORD& v) { v = m_dwFileOS; return TRUE; }
BOOL CMiniVersion::GetFileType(DWORD& v) { v = m_dwFileType; return TRUE; }
BOOL CMiniVersion::GetFileSubtype(DWORD& v) { v = m_dwFileSubtype; return TRUE; }
BOOL CMiniVersion::GetSize(DWORD& v) { v = m_dwSize; return TRUE; }

namespace {
// The whole buffer is zeroed and at most length - 1 characters are copied, so the result always
// ends with a terminator. A length of 0 or less writes nothing but still returns TRUE.
BOOL CopyOut(char* out, int length, const char* text) {
    if (!out) return FALSE;
    if (length <= 0) return TRUE;
    std::memset(out, 0, static_cast<size_t>(length));
    std::strncpy(out, text, static_cast<size_t>(length) - 1);
    return TRUE;
}
}  // namespace

BOOL CMiniVersion::GetCompanyName(char* out, int length) { return CopyOut(out, length, m_szCompanyName); }
BOOL CMiniVersion::GetProductName(char* out, int length) { return CopyOut(out, length, m_szProductName); }
BOOL CMiniVersion::GetFileDescription(char* out, int length) { return CopyOut(out, length, m_szFileDescription); }
BOOL CMiniVersion::GetTime(char* out, int length) { return CopyOut(out, length, m_szTime); }

BOOL CMiniVersion::GetFixedInfo(VS_FIXEDFILEINFO& info) {
    const void* value = nullptr;
    DWORD length = 0;
    // The reported length must cover the whole record before it is copied out.
    if (!m_pData || !QueryValue(m_pData, m_dwDataSize, "\\", &value, &length) || length < sizeof info) return FALSE;
    std::memcpy(&info, value, sizeof info);
    return TRUE;
}

BOOL CMiniVersion::GetStringInfo(const char* name, char* out) {
    if (!m_pData || !name || !out) return FALSE;
    out[0] = '\0';
    const void* value = nullptr;
    DWORD length = 0;
    // The language and code page come from the block itself, so the rebuilt query always carries
    // the prefix QueryValue expects.
    if (!QueryValue(m_pData, m_dwDataSize, "\\VarFileInfo\\Translation", &value, &length) || length < 4) return FALSE;
    WORD language, codePage;
    std::memcpy(&language, value, 2);
    std::memcpy(&codePage, static_cast<const BYTE*>(value) + 2, 2);
    char query[600];
    std::snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\%s", language, codePage, name);
    if (!QueryValue(m_pData, m_dwDataSize, query, &value, &length)) return FALSE;
    // At most 519 characters are copied, and every field this method fills is 520 bytes.
    CopyCut(out, 520, static_cast<const char*>(value));
    return TRUE;
}

void CMiniVersion::FormatTime(char* out, FILETIME time) {
    out[0] = '\0';
    uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    // A time before 1970 leaves the text empty.
    if (ticks < 11644473600ull * 10000000ull) return;
    time_t seconds = static_cast<time_t>(ticks / 10000000ull - 11644473600ull);
    struct tm local {};
    if (!localtime_r(&seconds, &local)) return;
    int year = local.tm_year + 1900;
    if (year < 1980 || year > 2107) return;  // outside what file-system date fields hold
    // The seconds are rounded down to an even value, so 13:05:07 shows as 13:05:06. The 100-byte
    // limit matches m_szTime.
    std::snprintf(out, 100, "%d/%d/%d %02d:%02d:%02d", local.tm_mday, local.tm_mon + 1, year, local.tm_hour,
                  local.tm_min, local.tm_sec & ~1);
}

DWORD CVersion::GetFileVersion(const char* library) {
    if (!library) return 0;
    struct DllVersionInfo {
        DWORD cbSize, dwMajorVersion, dwMinorVersion, dwBuildNumber, dwPlatformID;
    };
    static_assert(sizeof(DllVersionInfo) == 20, "the version record is 20 bytes");
    void* handle = dlopen(plat::Cp1252ToUtf8(library).c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) return 0;
    DWORD result = 0;
    using DllGetVersionProc = HRESULT (*)(DllVersionInfo*);
    if (auto proc = reinterpret_cast<DllGetVersionProc>(dlsym(handle, "DllGetVersion"))) {
        DllVersionInfo info{};
        info.cbSize = sizeof info;
        // A non-negative HRESULT means success. Version 6.10 gives 0x0006000A.
        if (proc(&info) >= 0) result = (info.dwMajorVersion << 16) | (info.dwMinorVersion & 0xFFFF);
    }
    dlclose(handle);
    return result;
}

}  // namespace SkyvaneLib
