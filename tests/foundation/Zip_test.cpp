/*
 * Checks CZip::ZipFile by writing small files into a temporary folder, zipping them and reading
 * the archive back with minizip, comparing each entry's content and compression method. The
 * fixture's ReadBack turns an archive into a map from entry name to content and method, so each
 * test can assert on entries by name. The tests expect a missing source to be skipped rather than
 * to fail the whole archive. They also expect bad arguments to return false without creating the
 * file, and an unreachable destination folder to return true while creating nothing.
 */
#include "foundation/Zip.h"

#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "support/TempDir.h"

using namespace SkyvaneLib;

namespace {

struct Entry {
    std::string content;
    int method;
};

class ZipFileTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& content) { return tmp_.Write(name, content); }

    // Returns an empty map when the archive cannot be opened, so a test then fails on the entry
    // count rather than crashing. Entries with the same name collapse into one key, and the later
    // one wins.
    static std::map<std::string, Entry> ReadBack(const std::string& zipPath) {
        std::map<std::string, Entry> entries;
        unzFile zip = unzOpen64(zipPath.c_str());
        if (!zip) return entries;
        for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
            unz_file_info64 info;
            char name[1024];
            unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
            std::string content;
            if (unzOpenCurrentFile(zip) == UNZ_OK) {
                char buffer[4096];
                int n;
                while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) content.append(buffer, n);
                unzCloseCurrentFile(zip);
            }
            entries[name] = {content, static_cast<int>(info.compression_method)};
        }
        unzClose(zip);
        return entries;
    }

    testsupport::TempDir tmp_{"zip_test"};
    const std::string dir_ = tmp_.path();
};

}  // namespace

TEST_F(ZipFileTest, EntriesAreNamedStoredOrDeflatedAndReadBackIntact) {
    // A long run of one byte gives deflate real input, and comparing it after the round trip
    // checks that the data survives compression intact.
    std::string text(5000, 'x');
    std::string a = Write("trace.log", text), b = Write("dump.gz", "already packed"),
                c = Write("old.ZIP", "zip inside"), d = Write("shot.bmp", "BM pixels");
    std::string missing = dir_ + "/absent.txt";
    // The backslash in the first name is expected to come out as a forward slash, and the fourth
    // pair, whose source does not exist, is expected to be dropped.
    char* names[] = {const_cast<char*>("report\\trace.log"), const_cast<char*>("dump.gz"),
                     const_cast<char*>("old.ZIP"), const_cast<char*>("gone.txt"), const_cast<char*>("shot.bmp")};
    char* sources[] = {a.data(), b.data(), c.data(), missing.data(), d.data()};
    std::string zipPath = dir_ + "/RapportCrash.zip";

    ASSERT_TRUE(CZip::ZipFile(zipPath.c_str(), names, sources, 5));
    auto entries = ReadBack(zipPath);
    ASSERT_EQ(entries.size(), 4u);  // the missing source is left out, the others are still there
    EXPECT_EQ(entries["report/trace.log"].content, text);
    EXPECT_EQ(entries["report/trace.log"].method, Z_DEFLATED);
    // Names ending in .gz or .ZIP are expected to be stored (method 0) and the others deflated;
    // the upper-case .ZIP shows that the extension check ignores case.
    EXPECT_EQ(entries["dump.gz"].method, 0);
    EXPECT_EQ(entries["old.ZIP"].method, 0);
    EXPECT_EQ(entries["old.ZIP"].content, "zip inside");
    EXPECT_EQ(entries["shot.bmp"].method, Z_DEFLATED);
    EXPECT_EQ(entries.count("gone.txt"), 0u);
}

TEST_F(ZipFileTest, BadArgumentsCreateNothing) {
    std::string a = Write("a.txt", "a");
    char* names[] = {const_cast<char*>("a.txt")};
    char* sources[] = {a.data()};
    std::string zipPath = dir_ + "/out.zip";
    struct Case {
        char** names;
        char** sources;
        int count;
    } cases[] = {{names, sources, 0}, {names, sources, -1}, {nullptr, sources, 1}, {names, nullptr, 1}};
    for (const auto& c : cases) {
        EXPECT_FALSE(CZip::ZipFile(zipPath.c_str(), c.names, c.sources, c.count));
        EXPECT_FALSE(std::filesystem::exists(zipPath));
    }
}

TEST_F(ZipFileTest, ArchiveInMissingFolderStillReportsTrueButCreatesNothing) {
    std::string a = Write("a.txt", "a");
    char* names[] = {const_cast<char*>("a.txt")};
    char* sources[] = {a.data()};
    std::string zipPath = dir_ + "/no/such/folder/out.zip";
    // ZipFile is expected to report success here even though no archive can be created in a folder
    // that does not exist.
    EXPECT_TRUE(CZip::ZipFile(zipPath.c_str(), names, sources, 1));
    EXPECT_FALSE(std::filesystem::exists(zipPath));
}
