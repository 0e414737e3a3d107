/*
 * Gathers version records for the program, its own shared libraries, the system FFmpeg libraries
 * and two bundle version files into one static list, then logs them or hands them out by index.
 * GetVersion walks the component table in order and appends one zero-filled, calloc'd record per
 * module and one per bundle a version file lists. FreeVersion frees them all and empties the list,
 * so each GetVersion between frees adds its rows again. The program's own row is first because it
 * fills in the base folder that later relative paths join onto, unless SetBaseFolder gave one.
 */
#include "foundation/CheckVersionUI.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/FileINI.h"
#include "foundation/MiniVersion.h"
#include "foundation/TraceFunc.h"
#include "plat/codepage.h"
#include "plat/kernel.h"

namespace SkyvaneLib {

// Holds calloc'd ParamsFileEx records; only FreeVersion releases them, with std::free.
CStdPtrArray CheckVersionUI::m_sLisFileEx;

namespace {

enum RowKind { kModule, kSystemLibrary, kVersionFile };

struct Component {
    const char* path;  // relative to the program's folder; empty: the program itself
    RowKind kind;
};

// FFmpeg 5.1 by soname (found where the loader finds them); libavresample is gone and always reads as absent.
const Component kComponents[] = {
    {"", kModule},
    {"libCorvinel.so", kModule},
    {"libMirelune.so", kModule},
    {"libSablewick.so", kModule},
    {"libavcodec.so.59", kSystemLibrary},
    {"libavdevice.so.59", kSystemLibrary},
    {"libavfilter.so.8", kSystemLibrary},
    {"libavformat.so.59", kSystemLibrary},
    {"libavutil.so.57", kSystemLibrary},
    {"libswresample.so.4", kSystemLibrary},
    {"libswscale.so.6", kSystemLibrary},
    {"libavresample.so.4", kSystemLibrary},
    {"libplat.so", kModule},
    {"skin/version.ini", kVersionFile},
    {"www/version.ini", kVersionFile},
};

// A version file never lists more bundles than this: a damaged count must not stall start-up.
constexpr int kMaxBundleRecords = 1000;

// Joined directly to relative component paths with no separator added, so it needs its trailing
// '/'.
std::string g_baseFolder;

std::string ProgramPath() {
    char buffer[4096];
    // A result that fills the whole buffer may be cut short, so it is treated as unknown and gives
    // an empty path.
    const DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

// Where the loader finds a library by its soname, or the soname itself when it cannot load it. The library stays
// loaded through *handle until the caller has read its version.
std::string LibraryPath(const char* soname, void** handle) {
    *handle = dlopen(soname, RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    // Kept resident: their dependencies hold static state that must not be unloaded under them.
    if (!*handle) *handle = dlopen(soname, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    // The soname is returned as the path, and the module read then fails and leaves a zeroed row.
    if (!*handle) return soname;
    std::string path = soname;
    struct link_map* map = nullptr;
    // l_name is the file the loader resolved. It is converted from UTF-8 to cp1252 for the
    // record's text fields.
    if (dlinfo(*handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name)
        path = plat::Utf8ToCp1252(map->l_name);
    return path;
}

// calloc zeroes the record, so a row that cannot be read keeps an empty name and zero version,
// size and date.
ParamsFileEx* NewRecord() { return static_cast<ParamsFileEx*>(std::calloc(1, sizeof(ParamsFileEx))); }

// snprintf cuts the text to fit and always terminates it; a null text is stored as empty.
void CopyCut(char* out, size_t outSize, const char* text) { std::snprintf(out, outSize, "%s", text ? text : ""); }

void ReadVersionFile(UIFileINI& ini, const std::string& path) {
    // A missing or negative NB_VER adds no rows, and a huge one is capped at 1000.
    int count = ini.FastGetPrivateProfileInt("VERSION", "NB_VER", 0, path.c_str());
    if (count > kMaxBundleRecords) count = kMaxBundleRecords;
    for (int j = 0; j < count; ++j) {
        ParamsFileEx* record = NewRecord();
        if (!record) return;
        char section[32];
        // Bundles are read from sections VER_0 to VER_{count-1}.
        std::snprintf(section, sizeof section, "VER_%d", j);
        record->wVersion[0] = static_cast<WORD>(ini.FastGetPrivateProfileInt(section, "VERSION_MAJOR", 0, path.c_str()));
        record->wVersion[1] = static_cast<WORD>(ini.FastGetPrivateProfileInt(section, "VERSION_MINOR", 0, path.c_str()));
        record->wVersion[2] = static_cast<WORD>(ini.FastGetPrivateProfileInt(section, "VERSION_MICRO", 0, path.c_str()));
        // The file gives only three parts, so the fourth is set to 0.
        record->wVersion[3] = 0;
        record->iSize = ini.FastGetPrivateProfileInt(section, "SIZE", 0, path.c_str());
        ini.FastGetPrivateProfileString(section, "NAME", "", record->szName, sizeof record->szName, path.c_str());
        ini.FastGetPrivateProfileString(section, "DATE", "", record->szDate, sizeof record->szDate, path.c_str());
        CheckVersionUI::m_sLisFileEx.Add(record);
    }
}

void ReadModule(const std::string& path) {
    ParamsFileEx* record = NewRecord();
    if (!record) return;
    CMiniVersion* version = new CMiniVersion(path.c_str());
    // An unreadable module still adds its zeroed row, so each table entry keeps a place in the
    // list.
    if (version->IsInit()) {
        version->GetFileVersion(record->wVersion);
        DWORD size = 0;
        version->GetSize(size);
        record->iSize = static_cast<int>(size);
        version->GetTime(record->szDate, sizeof record->szDate);
        CopyCut(record->szName, sizeof record->szName, CheckVersionUI::ExtractFileName(path.c_str()));
    } else {
        UITraceFunc::__Trace("VersionEx Ko");
    }
    // Release comes before delete, as CMiniVersion requires.
    version->Release();
    delete version;
    CheckVersionUI::m_sLisFileEx.Add(record);
}

}  // namespace

void CheckVersionUI::SetBaseFolder(const char* folder) { g_baseFolder = folder ? folder : ""; }

bool CheckVersionUI::GetVersion() {
    UIFileINI ini;
    ini.InitialiseMemoireCacheFichierINI();
    std::string base = g_baseFolder;
    for (const Component& row : kComponents) {
        std::string path;
        void* library = nullptr;
        if (!*row.path) {
            path = ProgramPath();
            // rfind + 1 keeps the slash: "/opt/app/bin/app" gives "/opt/app/bin/". An empty path
            // makes npos + 1 wrap to 0, and the base stays empty.
            if (base.empty()) base = path.substr(0, path.rfind('/') + 1);
        } else if (row.kind == kSystemLibrary) {
            // The handle from LibraryPath keeps the library loaded while ReadModule reads its
            // file, and is closed after.
            path = LibraryPath(row.path, &library);
        } else {
            path = base + row.path;
        }
        if (row.kind == kVersionFile)
            ReadVersionFile(ini, path);
        else
            ReadModule(path);
        if (library) dlclose(library);
    }
    ini.FermeMemoireCacheFichierINI();
    return true;
}

int CheckVersionUI::GetSizeVersion() { return m_sLisFileEx.GetSize(); }

ParamsFileEx* CheckVersionUI::GetVersionAt(int index) {
    // An index out of range gives nullptr instead of reading past the list.
    if (index < 0 || index >= m_sLisFileEx.GetSize()) return nullptr;
    return static_cast<ParamsFileEx*>(m_sLisFileEx.GetAt(index));
}

void CheckVersionUI::ShowLogVersion() {
    for (int i = 0; i < m_sLisFileEx.GetSize(); ++i) {
        const ParamsFileEx* r = static_cast<const ParamsFileEx*>(m_sLisFileEx.GetAt(i));
        char line[512];
        std::snprintf(line, sizeof line, "%s => (%d.%d.%d.%d,%d octets,%s)", r->szName, r->wVersion[0], r->wVersion[1],
                      r->wVersion[2], r->wVersion[3], r->iSize, r->szDate);
        UITraceFunc::__Trace(line);
    }
}

void CheckVersionUI::FreeVersion() {
    // The records come from calloc, so they are released with std::free before the list is
    // emptied.
    for (int i = 0; i < m_sLisFileEx.GetSize(); ++i) std::free(m_sLisFileEx.GetAt(i));
    m_sLisFileEx.Empty();
}

const char* CheckVersionUI::ExtractFileName(const char* path) {
    if (!path) return nullptr;
    const char* name = path;
    // Both separators count and the last one wins: "dir\\sub/lib.so" gives "lib.so", and a path
    // ending in a separator gives "".
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    return name;
}

bool CheckVersionUI::CheckVersion() { return true; }

}  // namespace SkyvaneLib
