// Records of the HTTP file download (socialClient::curlDownLoadFile and its progress and write callbacks).
#pragma once

#include <curl/curl.h>

#include <cstdio>

namespace SkyvaneLib {

// Handed to the progress function: the current download speed and the running transfer.
struct DownLoadProgressInfo {
    double dSpeed;  // bytes per second, 0 until measured
    CURL* curl;
};

// Handed to the write callback: the destination and the file, opened when the first data arrives.
struct DownLoadFileInfo {
    const char* filename;
    FILE* stream;
};

// The progress function's form (libcurl's progress callback): 0 continues the transfer.
// libcurl initialised once for the process (balanced init and clean-up calls stay safe after it).
void CurlGlobalInit();

typedef int (*DownLoadProgressFunction)(void* info, double dlTotal, double dlNow, double ulTotal, double ulNow);

}  // namespace SkyvaneLib
