#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <set>
#include <string>

#include "foundation/FileINI.h"
#include "support/FailingAllocations.h"
#include "support/HostileFiles.h"
#include "support/TempDir.h"
#include "support/TraceCapture.h"

using SkyvaneLib::UIFileINI;

namespace {

class IniFiles : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) { return dir_.File(name); }
  void Put(const std::string& name, const std::string& bytes) { dir_.Write(name, bytes); }
  std::string Bytes(const std::string& name) { return dir_.Read(name); }
  std::string Get(UIFileINI& ini, const char* section, const char* key, const std::string& file) {
    char out[64];
    ini.FastGetPrivateProfileString(section, key, "def", out, sizeof(out), Path(file).c_str());
    return out;
  }

  testsupport::TempDir dir_{"ini-test"};
};

TEST_F(IniFiles, KeysMatchIgnoringBlanksControlsAndCaseButOnlyWhole) {
  Put("a.ini",
      "; comment before any header\r\n"
      "[SECTION]\r\n"
      "VERSION = 1.2\r\n"
      "keyname=long\r\n"
      "key=short\r\n"
      "\tTab bed\t=\tv2 \r\n"
      "Bel\x07l=ring\n" +
      std::string("long=") + std::string(994, 'x') + "tail=end\r\n" +  // read in pieces of 999 characters
      "list=[a]\r\n"
      "[Other]\r\n"
      "key=other\r\n");
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  };
  const Case cases[] = {
      {"SECTION", "Ver sion", "1.2"},   // inner blank and case ignored
      {"section", "VERSION", "1.2"},    // section case ignored
      {"SECTION", "key", "short"},      // keyname= is not key=
      {"SECTION", "keyn", "def"},
      {"SECTION", "\tkey\r\n", "short"},  // the key's own controls and blanks
      {"SECTION", "tabbed", "v2"},       // leading blanks of the value skipped, trailing ones trimmed
      {"SECTION", "Bell", "ring"},       // BEL ignored, LF-only line ends read
      {"SECTION", "list", "def"},        // a line with both brackets starts a section
      {"SECTION", "tail", "end"},        // the rest of a long line is a line of its own
      {"Other", "key", "other"},
      {"Missing", "key", "def"},
      {"SECTION", "absent", "def"},
  };
  UIFileINI ini;
  for (const Case& c : cases) EXPECT_EQ(Get(ini, c.section, c.key, "a.ini"), c.expected) << c.section << "/" << c.key;
  EXPECT_EQ(Get(ini, "SECTION", "key", "missing.ini"), "def");
}

TEST_F(IniFiles, OutputSizeRules) {
  Put("s.ini", "[S]\r\nkey=short\r\n");
  UIFileINI ini;
  struct Case {
    int size;
    const char* expected;
    DWORD result;
  };
  const Case cases[] = {{64, "short", 5}, {6, "short", 5}, {5, "shor", 4}, {1, "", 0}, {0, "#####", 0}, {-1, "#####", 0}};
  for (const Case& c : cases) {
    char out[8] = "#####";
    EXPECT_EQ(ini.FastGetPrivateProfileString("S", "key", "default", out, c.size, Path("s.ini").c_str()), c.result);
    EXPECT_STREQ(out, c.expected) << "size " << c.size;
  }
  char guard[8] = "#####";
  EXPECT_EQ(ini.FastGetPrivateProfileString("S", "none", "default", guard, 4, Path("s.ini").c_str()), 3u);
  EXPECT_STREQ(guard, "def");
  EXPECT_EQ(ini.FastGetPrivateProfileString("S", "key", "x", nullptr, 10, Path("s.ini").c_str()), 0u);
}

TEST_F(IniFiles, TypedValues) {
  Put("t.ini", "[N]\r\ncount=\r\nint=-42x\r\nuint=123abc\r\nneg=-5\r\nreal=2.5\r\n");
  UIFileINI ini;
  const std::string p = Path("t.ini");
  EXPECT_EQ(ini.FastGetPrivateProfileInt("N", "count", 7, p.c_str()), 7);  // empty value: the default
  EXPECT_EQ(ini.FastGetPrivateProfileInt("N", "int", 7, p.c_str()), -42);
  EXPECT_EQ(ini.FastGetPrivateProfileInt("N", "none", 7, p.c_str()), 7);
  EXPECT_EQ(ini.FastGetPrivateProfileUint("N", "uint", 7, p.c_str()), 123u);
  EXPECT_EQ(ini.FastGetPrivateProfileUint("N", "neg", 7, p.c_str()), 0u);  // no sign
  EXPECT_DOUBLE_EQ(ini.FastGetPrivateProfileDouble("N", "real", 1.0, p.c_str()), 2.5);
  EXPECT_FLOAT_EQ(ini.FastGetPrivateProfileFloat("N", "none", 1.5f, p.c_str()), 1.5f);
}

TEST_F(IniFiles, WritingGivesTheExactFile) {
  Put("w.ini", "orphan=1\n[A]\r\nx = 1\r\n;note\r\n");
  UIFileINI ini;
  const std::string p = Path("w.ini");
  EXPECT_TRUE(ini.FastWritePrivateProfileString("A", " X\t", "replaced", p.c_str()));  // in place, key normalised
  EXPECT_TRUE(ini.FastWritePrivateProfileInt("A", "n", -3, p.c_str()));            // appended to the section
  EXPECT_TRUE(ini.FastWritePrivateProfileDouble("New", "d", 0.1, p.c_str()));      // new section at the end
  EXPECT_TRUE(ini.FastWritePrivateProfileUint("New", "u", 4000000000u, p.c_str()));
  EXPECT_EQ(Bytes("w.ini"),
            "\r\n"
            "orphan=1\r\n"
            "\r\n"
            "[A]\r\n"
            "X=replaced\r\n"
            ";note\r\n"
            "n=-3\r\n"
            "\r\n"
            "[New]\r\n"
            "d=0.1\r\n"
            "u=4000000000\r\n"
            "\r\n");
  EXPECT_EQ(Get(ini, "A", "x", "w.ini"), "replaced");

  EXPECT_TRUE(ini.FastWritePrivateProfileString("S", "k", "v", Path("created.ini").c_str()));
  EXPECT_EQ(Bytes("created.ini"), "[S]\r\nk=v\r\n\r\n");
  // A file that cannot be written is reported, not taken as written.
  EXPECT_FALSE(ini.FastWritePrivateProfileString("S", "k", "v", Path("no/such/folder.ini").c_str()));
}

TEST_F(IniFiles, CacheEvictsAndWritesBackAModifiedVictim) {
  struct Case {
    const char* name;
    int readsOfFirst;  // uses of entry 0 before the fourth file comes
    int victim;        // entry that leaves the cache
  };
  // Eviction takes the last entry used less than entry 0, else entry 0 (not the least-used one).
  const Case cases[] = {{"all read once", 1, 0}, {"first read twice", 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* files[] = {"f0.ini", "f1.ini", "f2.ini", "f3.ini"};
    for (const char* f : files) Put(f, "[S]\r\nk=old\r\n");
    UIFileINI ini;
    ini.InitialiseMemoireCacheFichierINI();
    for (int i = 0; i < 3; ++i) {
      const std::string p = Path(files[i]);
      if (i == c.victim) {
        ASSERT_TRUE(ini.FastWritePrivateProfileString("S", "k", "cached", p.c_str()));  // its first use
      } else {
        EXPECT_EQ(Get(ini, "S", "k", files[i]), "old");
      }
    }
    for (int r = 1; r < c.readsOfFirst; ++r) Get(ini, "S", "k", files[0]);
    EXPECT_EQ(Bytes(files[c.victim]), "[S]\r\nk=old\r\n");  // not written while cached

    EXPECT_EQ(Get(ini, "S", "k", files[3]), "old");  // the fourth file evicts the victim
    EXPECT_EQ(Bytes(files[c.victim]), "[S]\r\nk=cached\r\n\r\n");

    // The files that stayed answer from memory, the victim from disk.
    for (int i = 0; i < 3; ++i) Put(files[i], "[S]\r\nk=disk\r\n");
    for (int i = 0; i < 3; ++i) {
      if (i != c.victim) {
        EXPECT_EQ(Get(ini, "S", "k", files[i]), "old") << files[i];
      }
    }
    EXPECT_EQ(Get(ini, "S", "k", files[c.victim]), "disk");
    ini.FermeMemoireCacheFichierINI();
    EXPECT_EQ(Bytes(files[c.victim]), "[S]\r\nk=disk\r\n");  // nothing modified was left to write
  }
}

TEST_F(IniFiles, ClosingTheCacheWritesModifiedFiles) {
  Put("c.ini", "[S]\r\nk=old\r\n");
  UIFileINI ini;
  ini.InitialiseMemoireCacheFichierINI();
  ASSERT_TRUE(ini.FastWritePrivateProfileString("S", "k", "new", Path("c.ini").c_str()));
  EXPECT_EQ(Get(ini, "S", "k", "c.ini"), "new");
  EXPECT_EQ(Bytes("c.ini"), "[S]\r\nk=old\r\n");
  ini.FermeMemoireCacheFichierINI();
  EXPECT_EQ(Bytes("c.ini"), "[S]\r\nk=new\r\n\r\n");
}

// A FIFO, a link to a device and a file far larger than any settings file read as missing, at once, and are
// never written over.
TEST_F(IniFiles, OnlyOrdinaryFilesOfASettingsFileSizeAreRead) {
  const testsupport::HostileFiles files(dir_, ".ini", "[S]\r\nkey=value\r\n", std::uint64_t(64) << 20);
  for (const std::string& path : {files.fifo, files.zero, files.huge}) {
    UIFileINI ini;
    char out[16];
    auto get = [&] { ini.FastGetPrivateProfileString("S", "key", "def", out, sizeof(out), path.c_str()); };
    ASSERT_TRUE(testsupport::EndsWithin(60, get)) << path;
    get();
    EXPECT_STREQ(out, "def") << path;
    auto write = [&] { ini.FastWritePrivateProfileString("S", "key", "new", path.c_str()); };
    ASSERT_TRUE(testsupport::EndsWithin(60, write)) << path;
    EXPECT_FALSE(ini.FastWritePrivateProfileString("S", "key", "new", path.c_str())) << path;
  }
  struct stat st{};
  ASSERT_EQ(lstat(files.fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(lstat(files.zero.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(files.huge.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, off_t(64) << 20);
}

// Memory that fails, at each allocation of a read in turn: the read never fails as a whole past the file's own
// record; a line that cannot be copied is traced and left out, and the lines after it are read.
TEST_F(IniFiles, ALineMemoryFailsIsLeftOutAndTheReadGoesOn) {
  Put("m.ini", "[Settings]\r\nfirst_key_of_the_file=one\r\nsecond_key_of_the_file=two\r\nthird_key_of_the_file=three\r\n");
  const char* const keys[] = {"first_key_of_the_file", "second_key_of_the_file", "third_key_of_the_file"};
  const char* const values[] = {"one", "two", "three"};
  std::set<int> dropped;  // the keys whose line was left out alone
  const std::string path = Path("m.ini");
  long n = 0;
  for (; n < 1000; ++n) {
    testsupport::TraceCapture trace;
    UIFileINI ini;
    ini.InitialiseMemoireCacheFichierINI();  // parsed once, by the read that memory fails
    testsupport::g_allocationFailed = false;
    testsupport::t_allocationsBeforeFailure = n;
    char first[64];
    ini.FastGetPrivateProfileString("Settings", keys[0], "def", first, sizeof first, path.c_str());
    testsupport::t_allocationsBeforeFailure = -1;
    std::string read[3] = {first};
    if (!testsupport::g_allocationFailed) break;
    int missing = 0, last = -1;
    for (int k = 0; k < 3; ++k) {
      if (k > 0) read[k] = Get(ini, "Settings", keys[k], "m.ini");
      if (read[k] == "def") {
        ++missing;
        last = k;
      } else {
        EXPECT_EQ(read[k], values[k]) << "allocation " << n;
      }
    }
    if (trace.HasFailure("SkyvaneLib::UIFileINI::lsStrdup", "lsStrdup => Erreur d'allocation mémoire")) {
      // One line left out: an entry, or the header (its entries then belong to no section of that name).
      EXPECT_TRUE(missing == 1 || missing == 3) << "allocation " << n;
      if (missing == 1) dropped.insert(last);
    } else {
      EXPECT_FALSE(trace.Contains("lsStrdup")) << "allocation " << n;
    }
    ini.FermeMemoireCacheFichierINI();
  }
  EXPECT_LT(n, 1000);
  EXPECT_EQ(dropped.size(), 3u);
}

// A write whose file memory fails to read whole, or to change, leaves the file as it was: it never writes back a
// file without the lines it could not keep.
TEST_F(IniFiles, AWriteThatMemoryFailsNeverLosesALine) {
  const std::string before =
      "[Settings]\r\nfirst_key_of_the_file=one\r\nsecond_key_of_the_file=two\r\nthird_key_of_the_file=three\r\n\r\n";
  const std::string path = Path("w.ini");
  int refused = 0;
  long n = 0;
  for (; n < 1000; ++n) {
    Put("w.ini", before);
    UIFileINI ini;
    testsupport::g_allocationFailed = false;
    testsupport::t_allocationsBeforeFailure = n;
    const bool written = ini.FastWritePrivateProfileString("Settings", "added_key_of_the_file", "four", path.c_str());
    testsupport::t_allocationsBeforeFailure = -1;
    const std::string after = Bytes("w.ini");
    if (!testsupport::g_allocationFailed) {
      EXPECT_TRUE(written);
      break;
    }
    if (written) {
      EXPECT_EQ(after, before.substr(0, before.size() - 2) + "added_key_of_the_file=four\r\n\r\n") << "allocation " << n;
    } else {
      EXPECT_EQ(after, before) << "allocation " << n;
      ++refused;
    }
  }
  EXPECT_LT(n, 1000);
  EXPECT_GT(refused, 0);
}

TEST(IniLines, SupprimeCRLFTab) {
  char line[] = "a\tb\rc\nd e";
  EXPECT_TRUE(UIFileINI::SupprimeCRLFTab(line));
  EXPECT_STREQ(line, "a b c d e");
  EXPECT_FALSE(UIFileINI::SupprimeCRLFTab(line));
}

}  // namespace
