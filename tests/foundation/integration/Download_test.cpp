/*
 * Runs socialClient::curlDownLoadFile against a loopback HTTP server and checks the file it leaves
 * behind, its permissions, the progress reports and the trace lines written on failure. Download
 * passes the free function Progress as the progress callback. Progress forwards each report to
 * curlInfoDownLoadFile and records the highest speed and the last counts in globals, which SetUp
 * clears before each test. curlDownLoadFile returns false on success and true on failure, so
 * successful downloads are checked with EXPECT_FALSE.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/SocialClient.h"
#include "LoopbackServer.h"
#include "support/TempDir.h"
#include "support/TraceCapture.h"

using namespace SkyvaneLib;

namespace {

// Kept as globals because Progress is a plain function whose only context argument is the
// download's progress info.
double g_maxSpeed = 0;
double g_lastNow = 0, g_lastTotal = 0;

// Like the update window's: refresh the speed first, then look at the counts.
int Progress(void* info, double dlTotal, double dlNow, double ulTotal, double ulNow) {
    // Calling curlInfoDownLoadFile first updates dSpeed, so the maximum taken on the next line
    // already includes this report.
    EXPECT_EQ(socialClient::curlInfoDownLoadFile(info, dlTotal, dlNow, ulTotal, ulNow), 0);
    g_maxSpeed = std::max(g_maxSpeed, static_cast<DownLoadProgressInfo*>(info)->dSpeed);
    g_lastNow = dlNow;
    g_lastTotal = dlTotal;
    return 0;
}

class CurlDownload : public ::testing::Test {
protected:
    void SetUp() override { g_maxSpeed = g_lastNow = g_lastTotal = 0; }
    static std::string Read(const std::string& path) { return testsupport::ReadFile(path); }
    int TraceCount(const std::string& text) { return trace_.Count(text); }
    bool Download(const std::string& url, const std::string& path) {
        return socialClient::curlDownLoadFile(url.c_str(), path.c_str(), reinterpret_cast<void*>(&Progress));
    }

    loopback::Server server_;
    testsupport::TempDir tmp_{"download_test"};
    testsupport::TraceCapture trace_;
    const std::string dir_ = tmp_.path(), target_ = tmp_.File("setup.bin");
};

}  // namespace

TEST_F(CurlDownload, BodyLandsWholeInAnOwnerOnlyFileAndSpeedIsMeasured) {
    std::string body(300000, '\0');
    // Multiplying by 7 cycles through every byte value, zero included, so a download that stopped
    // at a zero byte or altered binary data would not match.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
    server_.SetReply(200, body);
    EXPECT_FALSE(Download(server_.Url() + "/setup.exe", target_));
    EXPECT_EQ(Read(target_), body);
    struct stat st {};
    ASSERT_EQ(stat(target_.c_str(), &st), 0);
    // Only the owner may read or write the downloaded file; every group and other permission bit
    // must be clear.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_GT(g_maxSpeed, 0.0);
    // The last report must have reached the full size: with 300000 bytes, both counts end at
    // 300000.
    EXPECT_EQ(g_lastNow, g_lastTotal);
    EXPECT_EQ(g_lastTotal, static_cast<double>(body.size()));
    ASSERT_EQ(server_.Requests().size(), 1u);
    EXPECT_EQ(server_.Requests()[0].method, "GET");
    EXPECT_EQ(server_.Requests()[0].target, "/setup.exe");
}

TEST_F(CurlDownload, FailuresTable) {
    struct Case {
        int status;
        std::string body;
        std::string path;
        bool failed;
        bool traced;
    } cases[] = {
        {200, "", target_, false, false},                          // empty body: success, but no file
        {404, "<html>Not Found</html>", target_, true, true},      // an error page is not the installer
        {500, "oops", target_, true, true},
        {200, "data", dir_ + "/no/such/folder/setup.bin", true, true},
    };
    // Counts failures across all cases, because the captured trace keeps growing over the whole
    // test rather than being reset per case.
    int traced = 0;
    for (const auto& c : cases) {
        server_.SetReply(c.status, c.body);
        EXPECT_EQ(Download(server_.Url() + "/setup.exe", c.path), c.failed) << c.status << " " << c.path;
        // No file may be left behind in any case: not for an empty body, an error status, or a
        // folder that does not exist.
        EXPECT_FALSE(std::filesystem::exists(c.path)) << c.status << " " << c.path;
        if (c.traced) ++traced;
        // The failure's line is the fixed text alone; libcurl's reason comes on the next line.
        const std::vector<std::string> lines = trace_.Texts();
        int fixed = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i] != "curl download : ") continue;
            ++fixed;
            EXPECT_TRUE(i + 1 < lines.size() && !lines[i + 1].empty()) << c.status << " " << c.path;
        }
        EXPECT_EQ(fixed, traced) << c.status << " " << c.path;
        EXPECT_EQ(TraceCount("curl download"), traced) << c.status << " " << c.path;
    }
}

// An existing file, or a symbolic link, at the target makes the download fail (true) and leaves
// both the old content and the link's target unchanged.
TEST_F(CurlDownload, NeverWritesOverAnExistingFileOrLink) {
    server_.SetReply(200, "new installer");
    std::ofstream(target_) << "kept";
    EXPECT_TRUE(Download(server_.Url() + "/setup.exe", target_));
    EXPECT_EQ(Read(target_), "kept");

    std::string victim = dir_ + "/victim", link = dir_ + "/link.bin";
    std::ofstream(victim) << "victim";
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    EXPECT_TRUE(Download(server_.Url() + "/setup.exe", link));
    EXPECT_EQ(Read(victim), "victim");
}

TEST_F(CurlDownload, MissingArgumentsFailWithoutTouchingAnything) {
    // A null URL or a null path fails before any request is sent or any trace is written.
    EXPECT_TRUE(socialClient::curlDownLoadFile(nullptr, target_.c_str(), nullptr));
    EXPECT_TRUE(socialClient::curlDownLoadFile((server_.Url() + "/x").c_str(), nullptr, nullptr));
    EXPECT_TRUE(server_.Requests().empty());
    EXPECT_EQ(TraceCount("curl download"), 0);
    // Without a progress function the download still works.
    server_.SetReply(200, "abc");
    EXPECT_FALSE(socialClient::curlDownLoadFile((server_.Url() + "/x").c_str(), target_.c_str(), nullptr));
    EXPECT_EQ(Read(target_), "abc");
}
