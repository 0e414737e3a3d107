#include <gtest/gtest.h>

#include "handles.h"
#include "plat/codepage.h"
#include "plat/wintypes.h"

namespace {

// Source literals are compiled to CP1252; UTF-8 test texts are spelled with u8 and viewed as bytes.
#define U8(s) reinterpret_cast<const char*>(u8##s)

struct Cp1252Case {
  const char* cp1252;
  const char* utf8;
};

TEST(CodePage, Cp1252AndUtf8RoundTrip) {
  const Cp1252Case cases[] = {
      {"abc", "abc"},
      {"\x80", U8("\u20AC")},          // euro sign
      {"\xE9t\xE9", U8("\u00E9t\u00E9")},  // "été"
      {"\x9C\x9F", U8("\u0153\u0178")},
      {"\x81", U8("\u0081")},          // undefined byte keeps its C1 control
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plat::Cp1252ToUtf8(c.cp1252), c.utf8) << c.utf8;
    EXPECT_EQ(plat::Utf8ToCp1252(c.utf8), c.cp1252) << c.utf8;
  }
}

TEST(CodePage, UnmappableAndInvalidBecomeQuestionMark) {
  EXPECT_EQ(plat::Utf8ToCp1252(U8("a\u4E2Db")), "a?b");
  EXPECT_EQ(plat::Utf8ToCp1252("a\xC3"), "a?");          // truncated sequence
  EXPECT_EQ(plat::Utf8ToCp1252("\xC0\xAF"), "?");         // overlong
  EXPECT_EQ(plat::Utf16ToCp1252(u"x\xD800y"), "x?y");     // lone surrogate
  EXPECT_EQ(plat::Utf16ToCp1252(u"\x20AC\xE9"), "\x80\xE9");
}

TEST(CodePage, Utf16Conversions) {
  EXPECT_EQ(plat::Cp1252ToUtf16("\xE9\x80"), u"\u00E9\u20AC");
  EXPECT_EQ(plat::Utf8ToUtf16(U8("\U0001F600")), u"\U0001F600");
  EXPECT_EQ(plat::Utf16ToUtf8(u"\U0001F600"), U8("\U0001F600"));
}

TEST(Handles, StaleAndForeignHandlesFail) {
  plat::HandleTable<int> windows(plat::HandleKind::Window);
  plat::HandleTable<int> brushes(plat::HandleKind::Brush);
  const uintptr_t a = windows.Add(std::make_shared<int>(1));
  ASSERT_NE(windows.GetRaw(a), nullptr);
  EXPECT_EQ(brushes.GetRaw(a), nullptr);  // another kind's table
  windows.Remove(a);
  const uintptr_t b = windows.Add(std::make_shared<int>(2));  // reuses the slot
  EXPECT_NE(a, b);
  EXPECT_EQ(windows.GetRaw(a), nullptr);
  EXPECT_EQ(*windows.GetRaw(b), 2);
  EXPECT_EQ(windows.GetRaw(0), nullptr);
}

}  // namespace

#undef U8  // the file's own: test files are compiled in batches
