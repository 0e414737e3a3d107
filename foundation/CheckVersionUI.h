// The component version table: the program's own binaries, the FFmpeg libraries, the stand-in libraries and the
// two content bundles. The login and the update check send it, the about window shows it, the trace log lists it.
#pragma once

#include "foundation/StdPtrArray.h"
#include "plat/wintypes.h"

namespace SkyvaneLib {

struct ParamsFileEx {
    WORD wVersion[4];  // major, minor, build (or micro), revision
    int iSize;         // file size, or the bundle size from its version file
    char szDate[100];
    char szName[100];
};

class CheckVersionUI {
public:
    static bool GetVersion();
    static int GetSizeVersion();
    static ParamsFileEx* GetVersionAt(int index);
    static void ShowLogVersion();
    static void FreeVersion();
    static const char* ExtractFileName(const char* path);
    static bool CheckVersion();

    // The folder the table's rows are relative to, with its final "/"; empty (the default) means the folder of
    // the running program. Tests point it at a folder of their own.
    static void SetBaseFolder(const char* folder);

    static CStdPtrArray m_sLisFileEx;
};

}  // namespace SkyvaneLib
