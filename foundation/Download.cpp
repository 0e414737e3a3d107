#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "foundation/CurlOwners.h"
#include "foundation/SocialClient.h"
#include "foundation/TraceFunc.h"
#include "plat/codepage.h"

// The download keeps libcurl's progress-function form, which callers already implement.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace SkyvaneLib {

void CurlGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

namespace {

size_t curlWriteDownLoadFile(void* buffer, size_t size, size_t nmemb, void* stream) {
    DownLoadFileInfo* out = static_cast<DownLoadFileInfo*>(stream);
    if (!out) return 0;
    if (!out->stream) {
        // Owner-only, and never over a file or link already there: the update runs what lands here.
        int fd = ::open(plat::Cp1252ToUtf8(out->filename).c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return 0;  // a short count: libcurl ends the transfer with a write error
        out->stream = fdopen(fd, "wb");
        if (!out->stream) {
            ::close(fd);
            return 0;
        }
    }
    size_t written = std::fwrite(buffer, 1, size * nmemb, out->stream);
    std::fflush(out->stream);
    return written;
}

}  // namespace

bool socialClient::curlDownLoadFile(const char* url, const char* path, void* progressFunction) {
    if (!url || !path) return true;
    CurlGlobalInit();
    curl_global_init(CURL_GLOBAL_ALL);
    char errorBuffer[CURL_ERROR_SIZE];
    std::memset(errorBuffer, 0, sizeof errorBuffer);
    DownLoadFileInfo file{path, nullptr};
    bool failed = true;

    CurlPtr owner(curl_easy_init());
    CURL* curl = owner.get();
    if (!curl) {
        UITraceFunc::__Trace("curl download : ");
    } else {
        curl_easy_reset(curl);
        DownLoadProgressInfo progress{0.0, curl};
        curl_easy_setopt(curl, CURLOPT_URL, url);
        if (progressFunction) {
            curl_easy_setopt(curl, CURLOPT_PROGRESSFUNCTION, reinterpret_cast<curl_progress_callback>(progressFunction));
            curl_easy_setopt(curl, CURLOPT_PROGRESSDATA, &progress);
            curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        }
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, curlWriteDownLoadFile);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &file);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
        // An error page is not the file asked for.
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        CURLcode rc = curl_easy_perform(curl);
        if (rc != CURLE_OK) {
            // The failure's line keeps its fixed text; libcurl's reason follows on a line of its own.
            UITraceFunc::__Trace("curl download : ");
            UITraceFunc::__Trace(errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc));
        } else {
            failed = false;
        }
        owner.reset();  // before the global clean-up below
    }
    if (file.stream) std::fclose(file.stream);
    curl_global_cleanup();
    return failed;
}

int socialClient::curlInfoDownLoadFile(void* info, double, double, double, double) {
    DownLoadProgressInfo* progress = static_cast<DownLoadProgressInfo*>(info);
    if (progress && progress->curl) {
        curl_off_t speed = 0;
        if (curl_easy_getinfo(progress->curl, CURLINFO_SPEED_DOWNLOAD_T, &speed) == CURLE_OK)
            progress->dSpeed = static_cast<double>(speed);
    }
    return 0;
}

}  // namespace SkyvaneLib
