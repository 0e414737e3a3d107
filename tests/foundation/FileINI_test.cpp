#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "foundation/FileINI.h"
#include "support/HostileFiles.h"
#include "support/TempDir.h"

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

TEST(IniLines, SupprimeCRLFTab) {
  char line[] = "a\tb\rc\nd e";
  EXPECT_TRUE(UIFileINI::SupprimeCRLFTab(line));
  EXPECT_STREQ(line, "a b c d e");
  EXPECT_FALSE(UIFileINI::SupprimeCRLFTab(line));
}

}  // namespace
