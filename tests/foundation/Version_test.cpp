/*
 * Checks that CMiniVersion reads the version block carried in an ELF note, and that CheckVersionUI
 * builds and logs its component table. VersionBlock lays out the block: a fixed record, then
 * language and code page, then key/value texts. Note wraps the block in an ELF note, and Elf puts
 * the notes in a minimal 64-bit file, reached through a section header, a program header or both.
 * ReadVersion calls every getter into one Read record. CheckVersionUI::SetBaseFolder is set before
 * GetVersion and reset to null afterwards, and FreeVersion empties the table.
 */
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>

#include "foundation/CheckVersionUI.h"
#include "foundation/MiniVersion.h"
#include "support/Programs.h"
#include "support/TempDir.h"
#include "support/TraceCapture.h"

using namespace SkyvaneLib;

namespace {

using testsupport::WriteFile;

// Counts matches, overlapping ones included, because each search restarts one byte after the last
// hit: Count("aaa", "aa") is 2.
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// The version block as the build writes it: fixed record, language and code page, key/value texts.
std::string VersionBlock(const WORD v[4], const char* company, const char* product) {
    // Both file and product versions pack two words per DWORD, high word first: {7,6,5,4} gives MS
    // 0x00070006 and LS 0x00050004.
    VS_FIXEDFILEINFO fixed{};
    fixed.dwSignature = 0xFEEF04BD;
    fixed.dwStrucVersion = 0x10000;
    fixed.dwFileVersionMS = fixed.dwProductVersionMS = DWORD(v[0]) << 16 | v[1];
    fixed.dwFileVersionLS = fixed.dwProductVersionLS = DWORD(v[2]) << 16 | v[3];
    fixed.dwFileType = 2;
    std::string block(reinterpret_cast<const char*>(&fixed), sizeof fixed);
    block += std::string("\x0c\x04\xe4\x04", 4);
    // Starting from std::string makes each + '\0' append a byte rather than do pointer arithmetic;
    // every text ends in '\0', and one more '\0' closes the list.
    block += std::string("CompanyName") + '\0' + company + '\0' + "ProductName" + '\0' + product + '\0' +
             "FileDescription" + '\0' + "made by the test" + '\0' + '\0';
    return block;
}

// Rounds the length up to a multiple of 4 with zero bytes, as note fields are aligned: 19 bytes
// become 20, and "GNU\0" stays 4.
std::string Pad4(std::string s) {
    s.resize((s.size() + 3) & ~size_t(3), '\0');
    return s;
}

std::string Note(const std::string& desc, const char* owner = "Tessaly") {
    // Note header: name size with its terminator, unpadded descriptor size, then type 1; name and
    // descriptor follow, each padded to 4 bytes.
    Elf64_Word header[3] = {Elf64_Word(std::strlen(owner) + 1), Elf64_Word(desc.size()), 1};
    return std::string(reinterpret_cast<const char*>(header), sizeof header) + Pad4(std::string(owner) + '\0') +
           Pad4(desc);
}

// A minimal ELF file holding the note area, reachable through a section header, a program header, or both.
std::string Elf(const std::string& notes, bool section, bool segment) {
    // Layout: ELF header, optional program header, the notes, then an optional two-entry section
    // table.
    Elf64_Ehdr h{};
    std::memcpy(h.e_ident, ELFMAG, SELFMAG);
    h.e_ident[EI_CLASS] = ELFCLASS64;
    h.e_ident[EI_DATA] = ELFDATA2LSB;
    h.e_ident[EI_VERSION] = EV_CURRENT;
    h.e_type = ET_DYN;
    h.e_machine = EM_X86_64;
    h.e_version = EV_CURRENT;
    h.e_ehsize = sizeof h;
    // Running file offset of the next piece written.
    uint64_t at = sizeof h;
    Elf64_Phdr ph{};
    if (segment) {
        h.e_phoff = at;
        h.e_phentsize = sizeof ph;
        h.e_phnum = 1;
        at += sizeof ph;
    }
    uint64_t notesAt = at;
    at += notes.size();
    // Entry 0 stays zeroed as the null section ELF reserves; only entry 1 describes the notes.
    Elf64_Shdr sh[2]{};
    if (section) {
        h.e_shoff = at;
        h.e_shentsize = sizeof(Elf64_Shdr);
        h.e_shnum = 2;
        sh[1].sh_type = SHT_NOTE;
        sh[1].sh_flags = SHF_ALLOC;
        sh[1].sh_offset = notesAt;
        sh[1].sh_size = notes.size();
        sh[1].sh_addralign = 4;
    }
    // Always filled in, but written to the file only when segment is set.
    ph.p_type = PT_NOTE;
    ph.p_offset = notesAt;
    ph.p_filesz = ph.p_memsz = notes.size();
    std::string out(reinterpret_cast<const char*>(&h), sizeof h);
    if (segment) out += std::string(reinterpret_cast<const char*>(&ph), sizeof ph);
    out += notes;
    if (section) out += std::string(reinterpret_cast<const char*>(sh), sizeof sh);
    return out;
}

// Zero-initialised by ReadVersion, so any field a getter does not write stays zero or empty.
struct Read {
    BOOL init;
    WORD file[4], product[4];
    char company[520], productName[520], description[520], time[100];
    DWORD size;
};

// Every getter runs even when IsInit is false, so the bad-file cases also call the getters on an
// object that failed to load.
Read ReadVersion(const std::string& path) {
    Read r{};
    CMiniVersion v(path.c_str());
    r.init = v.IsInit();
    v.GetFileVersion(r.file);
    v.GetProductVersion(r.product);
    v.GetCompanyName(r.company, sizeof r.company);
    v.GetProductName(r.productName, sizeof r.productName);
    v.GetFileDescription(r.description, sizeof r.description);
    v.GetTime(r.time, sizeof r.time);
    v.GetSize(r.size);
    v.Release();
    return r;
}

// dladdr maps a function address to the shared object holding it; an empty result means no file
// name was found.
std::string OurLibrary() {
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&CheckVersionUI::GetVersion), &info);
    return info.dli_fname ? info.dli_fname : "";
}

class VersionFiles : public ::testing::Test {
protected:
    testsupport::TempDir tmp_{"version_test"};
    // Depends on tmp_ being declared, and so constructed, first.
    const std::string dir_ = tmp_.path();
};

}  // namespace

TEST_F(VersionFiles, NoteOfOurLibraryAndOfItsStrippedCopy) {
    std::string library = OurLibrary();
    ASSERT_FALSE(library.empty());
    std::string copy = dir_ + "/stripped.so";
    std::filesystem::copy_file(library, copy);
    ASSERT_EQ(testsupport::RunProgram({"strip", "--strip-all", copy}), 0);
    // A smaller copy proves strip removed something; otherwise the second pass would only repeat
    // the first.
    ASSERT_LT(std::filesystem::file_size(copy), std::filesystem::file_size(library));

    for (const std::string& path : {library, copy}) {
        Read r = ReadVersion(path);
        ASSERT_TRUE(r.init) << path;
        EXPECT_STREQ(r.company, "Skyvane");
        EXPECT_STREQ(r.productName, "Tessaly");
        EXPECT_STRNE(r.description, "");
        EXPECT_EQ(r.file[0], 1);
        EXPECT_EQ(r.file[1], 0);
        EXPECT_EQ(std::memcmp(r.file, r.product, sizeof r.file), 0);
        // The reported size is the whole file's size on disk.
        EXPECT_EQ(r.size, std::filesystem::file_size(path));
    }
}

TEST_F(VersionFiles, NoteReadFromSectionsOrSegmentsOfAFileBuiltHere) {
    const WORD v[4] = {7, 6, 5, 4};
    // The GNU note comes first, so the reader has to skip a note with another owner before
    // reaching the version note.
    std::string notes = Note("other owner's note", "GNU") + Note(VersionBlock(v, "Test Co", "Studio"));
    struct Case {
        bool section, segment;
    } cases[] = {{true, false}, {false, true}, {true, true}};
    for (const auto& c : cases) {
        std::string path = dir_ + "/built.so";
        WriteFile(path, Elf(notes, c.section, c.segment));
        // 5 March 2024 14:07:09 local time: file times are written in steps of 2 seconds.
        struct tm when {};
        // Years count from 1900, so 124 is 2024.
        when.tm_year = 124;
        // Months count from zero, so 2 is March.
        when.tm_mon = 2;
        when.tm_mday = 5;
        when.tm_hour = 14;
        when.tm_min = 7;
        when.tm_sec = 9;
        // -1 lets mktime decide whether daylight saving applies.
        when.tm_isdst = -1;
        // Access and modification times are both set to the same instant.
        timespec times[2] = {{mktime(&when), 0}, {mktime(&when), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

        Read r = ReadVersion(path);
        ASSERT_TRUE(r.init);
        EXPECT_EQ(std::memcmp(r.file, v, sizeof v), 0);
        EXPECT_STREQ(r.company, "Test Co");
        EXPECT_STREQ(r.productName, "Studio");
        EXPECT_STREQ(r.description, "made by the test");
        // The odd second 9 comes back as 8 because times are kept in 2-second steps; day and month
        // have no leading zero.
        EXPECT_STREQ(r.time, "5/3/2024 14:07:08");

        CMiniVersion version(path.c_str());
        // "5/3/2024 " is 9 characters plus its terminator, so the time is cut to fit and GetTime
        // still succeeds.
        char shortTime[10];
        EXPECT_TRUE(version.GetTime(shortTime, sizeof shortTime));
        EXPECT_STREQ(shortTime, "5/3/2024 ");
        EXPECT_FALSE(version.GetCompanyName(nullptr, 10));
        version.Release();
    }
}

TEST_F(VersionFiles, FilesWithoutAReadableNoteFailCleanly) {
    const WORD v[4] = {1, 2, 3, 4};
    std::string good = Note(VersionBlock(v, "Co", "P"));
    std::string elf = Elf(good, true, false);
    std::string hugeDesc = good;
    // Overwrites the descriptor-size word at offset 4 of the note header, so the note claims far
    // more than the file holds.
    Elf64_Word big = 0x7FFFFFF0;
    std::memcpy(&hugeDesc[4], &big, 4);
    std::string badOffset = elf;
    uint64_t far = 1ull << 40;
    // Moves the section table 1 TiB past the end of the file.
    std::memcpy(&badOffset[offsetof(Elf64_Ehdr, e_shoff)], &far, 8);
    // Sixty 0x01 bytes hold no fixed-record signature.
    std::string badBlock = Note(std::string(60, '\x01'));

    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"text file", "just some text, no ELF here"},
        {"empty file", ""},
        {"truncated header", std::string(ELFMAG) + "\x02\x01"},
        {"32-bit class", [&] { std::string s = elf; s[EI_CLASS] = ELFCLASS32; return s; }()},
        {"section table past the end", badOffset},
        {"note larger than its area", Elf(hugeDesc, true, true)},
        {"truncated file", elf.substr(0, elf.size() - 40)},
        {"note without version signature", Elf(badBlock, true, true)},
        {"another owner's note only", Elf(Note(VersionBlock(v, "Co", "P"), "GNU"), true, true)},
    };
    for (const auto& c : cases) {
        std::string path = dir_ + "/bad.so";
        WriteFile(path, c.bytes);
        EXPECT_FALSE(ReadVersion(path).init) << c.what;
    }
    // A path that does not exist, and a default-constructed object, are also uninitialised.
    EXPECT_FALSE(ReadVersion(dir_ + "/absent.so").init);
    CMiniVersion none;
    EXPECT_FALSE(none.IsInit());
}

// version.ini announces two records but has only VER_0, so the second skin record stays zeroed.
TEST_F(VersionFiles, ComponentTableFromModulesAndVersionFiles) {
    std::filesystem::create_directory(dir_ + "/skin");
    const std::string longName(150, 'N');
    WriteFile(dir_ + "/skin/version.ini",
              "[VERSION]\nNB_VER=2\n[VER_0]\nVERSION_MAJOR=3\nVERSION_MINOR=2\nVERSION_MICRO=1\nSIZE=1234\nNAME=" +
                  longName + "\nDATE=14/12/2026\n");
    testsupport::TraceCapture trace;
    // The folder is given with a trailing slash and cleared afterwards, so later tests see no
    // leftover base folder.
    CheckVersionUI::SetBaseFolder((dir_ + "/").c_str());
    ASSERT_TRUE(CheckVersionUI::GetVersion());
    CheckVersionUI::ShowLogVersion();
    // The capture is closed before its text is read.
    trace.Close();
    CheckVersionUI::SetBaseFolder(nullptr);

    // 13 module rows, then the two skin records; the web folder has no version file.
    ASSERT_EQ(CheckVersionUI::GetSizeVersion(), 15);
    EXPECT_EQ(CheckVersionUI::GetVersionAt(-1), nullptr);
    EXPECT_EQ(CheckVersionUI::GetVersionAt(15), nullptr);
    ParamsFileEx* skin = CheckVersionUI::GetVersionAt(13);
    EXPECT_EQ(skin->wVersion[0], 3);
    EXPECT_EQ(skin->wVersion[1], 2);
    EXPECT_EQ(skin->wVersion[2], 1);
    // The file gives three parts, so the fourth is zero.
    EXPECT_EQ(skin->wVersion[3], 0);
    EXPECT_EQ(skin->iSize, 1234);
    // The 150-character name is kept only up to 99 characters.
    EXPECT_EQ(std::string(skin->szName), longName.substr(0, 99));
    ParamsFileEx* second = CheckVersionUI::GetVersionAt(14);
    ParamsFileEx zero{};
    EXPECT_EQ(std::memcmp(second, &zero, sizeof zero), 0);

    // Missing modules (our libraries are not in this folder, libavresample no longer exists) give zeroed
    // records, each with one trace line.
    std::string log = trace.Text();
    int zeroed = 0;
    // Which module rows are zeroed depends on what the machine has installed; each zeroed row must
    // match exactly one "VersionEx Ko" line.
    for (int i = 0; i < 13; ++i) zeroed += std::memcmp(CheckVersionUI::GetVersionAt(i), &zero, sizeof zero) == 0;
    EXPECT_GE(zeroed, 5);
    EXPECT_EQ(Count(log, "VersionEx Ko"), zeroed);
    EXPECT_EQ(std::memcmp(CheckVersionUI::GetVersionAt(11), &zero, sizeof zero), 0);
    ParamsFileEx* swresample = CheckVersionUI::GetVersionAt(9);
    EXPECT_STREQ(swresample->szName, "libswresample.so.4");
    EXPECT_EQ(swresample->wVersion[0], 4);
    EXPECT_GT(swresample->iSize, 0);

    // ShowLogVersion writes one "name => (version,size octets,date)" line per record, 15 here.
    EXPECT_EQ(Count(log, " => ("), 15);
    EXPECT_NE(log.find(longName.substr(0, 99) + " => (3.2.1.0,1234 octets,14/12/2026)"), std::string::npos);
    EXPECT_NE(log.find(" => (0.0.0.0,0 octets,)"), std::string::npos);
    // Module rows log a date followed by a time, whereas version.ini rows log DATE just as
    // written.
    EXPECT_TRUE(std::regex_search(log, std::regex("libswresample\\.so\\.4 => \\(4\\.\\d+\\.\\d+\\.0,\\d+ octets,"
                                                  "\\d{1,2}/\\d{1,2}/\\d{4} \\d\\d:\\d\\d:\\d\\d\\)")));

    CheckVersionUI::FreeVersion();
    // After FreeVersion the table is empty.
    EXPECT_EQ(CheckVersionUI::GetSizeVersion(), 0);
}

// The two bundles as the repository ships them: one record each, named after the bundle, at the program's version,
// with their size and date.
TEST(ShippedVersionFiles, BothBundlesAtTheProgramsVersion) {
    // Reads the version files shipped in the source tree; rows 13 and 14 are the two bundles.
    CheckVersionUI::SetBaseFolder(TESSALY_SOURCE_DIR);
    ASSERT_TRUE(CheckVersionUI::GetVersion());
    CheckVersionUI::SetBaseFolder(nullptr);
    ASSERT_EQ(CheckVersionUI::GetSizeVersion(), 15);
    const char* const names[] = {"TessalyRes", "TessalyWeb"};
    for (int i = 0; i < 2; ++i) {
        const ParamsFileEx* bundle = CheckVersionUI::GetVersionAt(13 + i);
        EXPECT_STREQ(bundle->szName, names[i]);
        EXPECT_EQ(bundle->wVersion[0], TESSALY_VERSION_MAJOR) << names[i];
        EXPECT_EQ(bundle->wVersion[1], TESSALY_VERSION_MINOR) << names[i];
        EXPECT_EQ(bundle->wVersion[2], TESSALY_VERSION_MICRO) << names[i];
        EXPECT_GT(bundle->iSize, 0) << names[i];
        EXPECT_TRUE(std::regex_match(bundle->szDate, std::regex("\\d{1,2}/\\d{1,2}/\\d{4}"))) << bundle->szDate;
    }
    CheckVersionUI::FreeVersion();
}

TEST(CheckVersionUITable, ExtractFileName) {
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {{"skin\\version.ini", "version.ini"}, {"/opt/tessaly/libCorvinel.so", "libCorvinel.so"},
                 {"plain", "plain"}, {"folder/", ""}};
    // Backslashes and slashes both split the path; a trailing separator leaves an empty name.
    for (const auto& c : cases) EXPECT_STREQ(CheckVersionUI::ExtractFileName(c.path), c.name) << c.path;
    EXPECT_EQ(CheckVersionUI::ExtractFileName(nullptr), nullptr);
    EXPECT_TRUE(CheckVersionUI::CheckVersion());
}
