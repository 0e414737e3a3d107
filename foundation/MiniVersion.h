// A file's version resource: on Linux an ELF note that the build writes into each of our binaries (the fixed
// version record and the version strings), read back from the file itself so that any file can be asked.
#pragma once

#include "plat/wintypes.h"

// The fixed version record, with the Windows layout the note carries.
typedef struct tagVS_FIXEDFILEINFO {
    DWORD dwSignature;  // 0xFEEF04BD
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;
static_assert(sizeof(VS_FIXEDFILEINFO) == 52, "the note's fixed record is 52 bytes");

namespace SkyvaneLib {

// The version note of an ELF file: its bytes (the version block), or false when the file has none or is not an
// ELF file we can read. Every offset is checked against the file's size.
bool ReadVersionNote(const char* utf8Path, unsigned char** block, DWORD* size);

class CMiniVersion {
public:
    explicit CMiniVersion(const char* path = nullptr);
    BOOL Init();
    // No destructor frees the block: owners call Release before deleting the object.
    void Release();
    BOOL IsInit() const { return m_bInit; }

    BOOL GetFileVersion(WORD* parts);
    BOOL GetProductVersion(WORD* parts);
    BOOL GetFileFlags(DWORD& flags);
    BOOL GetFileOS(DWORD& os);
    BOOL GetFileType(DWORD& type);
    BOOL GetFileSubtype(DWORD& subtype);
    BOOL GetSize(DWORD& size);
    BOOL GetCompanyName(char* out, int length);
    BOOL GetProductName(char* out, int length);
    BOOL GetFileDescription(char* out, int length);
    BOOL GetTime(char* out, int length);

protected:
    BOOL GetFixedInfo(VS_FIXEDFILEINFO& info);
    BOOL GetStringInfo(const char* name, char* out);
    // "%d/%d/%d %02d:%02d:%02d" (day, month, year, time in steps of 2 seconds) in local time.
    void FormatTime(char* out, FILETIME time);

    BOOL m_bInit;
    BYTE* m_pData;
    WORD m_wFileVersion[4];
    WORD m_wProductVersion[4];
    DWORD m_dwFileFlags;
    DWORD m_dwFileOS;
    DWORD m_dwFileType;
    DWORD m_dwFileSubtype;
    DWORD m_dwSize;
    char m_szPath[520];
    char m_szCompanyName[520];
    char m_szProductName[520];
    char m_szFileDescription[520];
    char m_szTime[100];
    DWORD m_dwDataSize;  // bytes of the version block, for bounded queries
};

class CVersion {
public:
    // (major << 16) | minor from the library's DllGetVersion entry point; 0 when it cannot be asked.
    static DWORD GetFileVersion(const char* library);
};

}  // namespace SkyvaneLib
