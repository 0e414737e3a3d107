/*
 * Checks the small-string class. Texts of up to 62 characters live in an inline buffer inside the
 * object, and longer ones live in a heap block that later assignments reuse when it is large
 * enough. IsInline tells the two apart by where the data pointer falls, and Str copies the text
 * out up to its terminator. The tests cover moves between the two storages, sources that overlap
 * the string's own text, null inputs, substrings, search, replace, comparison, formatting limits
 * and wide-text conversion.
 */
#include "foundation/StdString.h"

#include <gtest/gtest.h>

#include <string>

using SkyvaneLib::CStdString;

namespace {

// True when the text lives in the object's own inline buffer.
bool IsInline(const CStdString& s) {
  const char* data = s.GetData();
  const char* self = reinterpret_cast<const char*>(&s);
  // A separate heap block cannot lie within the object's bytes, so this range check alone
  // separates the two storages.
  return data >= self && data < self + sizeof(CStdString);
}

std::string Str(const CStdString& s) { return std::string(s.GetData()); }

}  // namespace

TEST(StdString, InlineUpToSixtyTwoCharactersHeapFromSixtyThree) {
  const std::string t62(62, 'x');
  const std::string t63(63, 'y');
  CStdString a(t62.c_str());
  EXPECT_TRUE(IsInline(a));
  EXPECT_EQ(a.GetLength(), 62);
  CStdString b(t63.c_str());
  EXPECT_FALSE(IsInline(b));
  EXPECT_EQ(Str(b), t63);

  // Growing one character past the inline limit keeps the text intact.
  a += 'z';
  EXPECT_FALSE(IsInline(a));
  EXPECT_EQ(Str(a), t62 + "z");

  // Copies and counted construction follow the same rule.
  CStdString c(b);
  EXPECT_FALSE(IsInline(c));
  EXPECT_NE(c.GetData(), b.GetData());
  EXPECT_EQ(Str(c), t63);
  // A count of 62 takes only that many characters of the 63-character text, and they fit inline.
  CStdString d(t63.c_str(), 62);
  EXPECT_TRUE(IsInline(d));
  EXPECT_EQ(d.GetLength(), 62);
}

TEST(StdString, AssignmentReusesALargeEnoughBlockAndReturnsInlineForShortTexts) {
  const std::string t100(100, 'a');
  const std::string t70(70, 'b');
  const std::string t120(120, 'c');
  CStdString s(t100.c_str());
  const char* block = s.GetData();
  // 70 characters fit in the block made for 100, so the data pointer stays the same.
  s = t70.c_str();
  EXPECT_EQ(s.GetData(), block);
  EXPECT_EQ(Str(s), t70);

  s = t120.c_str();
  EXPECT_EQ(Str(s), t120);
  EXPECT_FALSE(IsInline(s));

  s = "short";
  EXPECT_TRUE(IsInline(s));
  EXPECT_EQ(Str(s), "short");

  s = t100.c_str();
  s = 'q';
  EXPECT_TRUE(IsInline(s));
  EXPECT_EQ(Str(s), "q");
  s = t100.c_str();
  s.Empty();
  EXPECT_TRUE(IsInline(s));
  EXPECT_TRUE(s.IsEmpty());
}

TEST(StdString, AssignmentFromItsOwnText) {
  const std::string t100(100, 'a');
  CStdString s((std::string(30, 'h') + t100).c_str());
  // The source lies inside the string's own storage, so its text has to be read before that
  // storage is reused or released.
  s = s.GetData() + 30;  // a tail of its own heap block
  EXPECT_EQ(Str(s), t100);
  s = s.GetData() + 50;  // from the heap back inline
  EXPECT_EQ(Str(s), std::string(50, 'a'));
  s = s;
  EXPECT_EQ(Str(s), std::string(50, 'a'));
  s.Append(s.GetData());  // inline grows onto the heap from itself
  EXPECT_EQ(Str(s), std::string(100, 'a'));
  s.Append(s.GetData() + 90);  // heap block grows from itself
  EXPECT_EQ(Str(s), std::string(110, 'a'));
}

TEST(StdString, ConstructionAndNullTexts) {
  struct Case {
    const char* text;
    int count;
    const char* expected;
  };
  // A count of -1 takes the text up to its terminator. A count beyond the terminator stops there,
  // and a null text gives an empty string.
  const Case cases[] = {
      {nullptr, -1, ""}, {"abcdef", 3, "abc"}, {"ab", 5, "ab"}, {"abc", 0, ""}, {"abc", -1, "abc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Str(CStdString(c.text, c.count)), c.expected) << (c.text ? c.text : "null") << " " << c.count;
    CStdString assigned("previous");
    assigned.Assign(c.text, c.count);
    EXPECT_EQ(Str(assigned), c.expected);
  }
  CStdString s("x");
  s = static_cast<const char*>(nullptr);
  EXPECT_EQ(Str(s), "");
  EXPECT_EQ(Str(CStdString('\0')), "");
  EXPECT_EQ(Str(CStdString('k')), "k");
  EXPECT_EQ(Str(CStdString("a") + static_cast<const char*>(nullptr)), "a");
  EXPECT_EQ(s.Format(nullptr), 0);
}

TEST(StdString, AppendingAndConcatenation) {
  CStdString s("ab");
  s += CStdString("cd");
  s += "ef";
  s += 'g';
  EXPECT_EQ(Str(s), "abcdefg");
  EXPECT_EQ(Str(s + "h"), "abcdefgh");
  EXPECT_EQ(Str(s + CStdString("ij")), "abcdefgij");
  EXPECT_EQ(Str(s), "abcdefg");

  struct NumberCase {
    unsigned long n;
    const char* expected;
  };
  // An appended unsigned long or DWORD is printed as a signed 32-bit number. So 2147483648 reads
  // as -2147483648 and 4294967295 as -1.
  const NumberCase numbers[] = {{0, "0"}, {42, "42"}, {2147483647, "2147483647"}, {2147483648UL, "-2147483648"},
                                {4294967295UL, "-1"}};
  for (const NumberCase& c : numbers) {
    CStdString n("n=");
    n += c.n;
    EXPECT_EQ(Str(n), std::string("n=") + c.expected);
    CStdString d("n=");
    d += static_cast<DWORD>(c.n);
    EXPECT_EQ(Str(d), std::string("n=") + c.expected);
  }
}

TEST(StdString, HeapTextCutShortReturnsInlineOnAppend) {
  CStdString s(std::string(80, 'a').c_str());
  s.SetAt(5, '\0');
  // The append measures the text only up to the NUL written at index 5. The result is the six
  // characters aaaaab, short enough to go back inline.
  s += "b";
  EXPECT_TRUE(IsInline(s));
  EXPECT_EQ(Str(s), "aaaaab");
}

TEST(StdString, Substrings) {
  struct Case {
    const char* name;
    CStdString result;
    const char* expected;
  };
  const CStdString abc("abc");
  const CStdString abcd("abcd");
  // Negative counts give empty results, and counts past the end clip to the length. A start past
  // the end gives an empty result. In Mid a negative start is treated as 0, and a count of -1
  // takes the rest.
  const Case cases[] = {
      {"Left(-1)", abc.Left(-1), ""},       {"Left(2)", abc.Left(2), "ab"},
      {"Left(100)", abc.Left(100), "abc"},  {"Right(100)", abc.Right(100), "abc"},
      {"Right(2)", abc.Right(2), "bc"},     {"Right(0)", abc.Right(0), ""},
      {"Right(-1)", abc.Right(-1), ""},     {"Mid(5,2)", abc.Mid(5, 2), ""},
      {"Mid(1,-1)", abcd.Mid(1, -1), "bcd"}, {"Mid(1,2)", abcd.Mid(1, 2), "bc"},
      {"Mid(2,10)", abcd.Mid(2, 10), "cd"}, {"Mid(4,-1)", abcd.Mid(4, -1), ""},
      {"Mid(1,0)", abcd.Mid(1, 0), ""},     {"Mid(-2,2)", abcd.Mid(-2, 2), "ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(Str(c.result), c.expected) << c.name;
}

TEST(StdString, Search) {
  const CStdString abc("abcabc");
  struct Case {
    const char* name;
    int result;
    int expected;
  };
  // Character search accepts a start from 0 to one below the length and never matches the
  // terminator. Text search also accepts a start equal to the length, where an empty pattern
  // matches, and fails beyond it.
  const Case cases[] = {
      {"Find(c)", abc.Find('c'), 2},
      {"Find(c,3)", abc.Find('c', 3), 5},
      {"Find(c,6) at the length", abc.Find('c', 6), -1},
      {"Find(c,-1)", abc.Find('c', -1), -1},
      {"Find(z)", abc.Find('z'), -1},
      {"Find(NUL)", abc.Find('\0'), -1},
      {"Find(bc,2)", abc.Find("bc", 2), 4},
      {"Find(\"\",6) at the length", abc.Find("", 6), 6},
      {"Find(a,7) past the length", abc.Find("a", 7), -1},
      {"Find(a,-1)", abc.Find("a", -1), -1},
      {"Find(zz)", abc.Find("zz"), -1},
      {"ReverseFind(b)", abc.ReverseFind('b'), 4},
      {"ReverseFind(z)", abc.ReverseFind('z'), -1},
      {"empty Find(a)", CStdString().Find('a'), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
  EXPECT_EQ(CStdString("abc").Find('c', 3), -1);
  EXPECT_EQ(CStdString("abc").Find("", 3), 3);
}

TEST(StdString, ReplaceResumesBehindTheInsertedText) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    const char* expected;
    int count;
  };
  // Search resumes after each inserted replacement, so the "aa" put in for "a" is not scanned
  // again. An empty pattern replaces nothing, and a null replacement deletes each match.
  const Case cases[] = {
      {"aXa", "a", "aa", "aaXaa", 2},
      {"aXa", "b", "c", "aXa", 0},
      {"aaaa", "aa", "a", "aa", 2},
      {"abcabc", "bc", "", "aa", 2},
      {"<name> and <name>", "<name>", "Tessaly", "Tessaly and Tessaly", 2},
      {"abc", "", "x", "abc", 0},
      {"abc", "b", nullptr, "ac", 1},
  };
  for (const Case& c : cases) {
    CStdString s(c.text);
    EXPECT_EQ(s.Replace(c.from, c.to), c.count) << c.text << " " << c.from;
    EXPECT_EQ(Str(s), c.expected) << c.text << " " << c.from;
  }
  // Growing past the inline limit, with the replacement taken from the string itself.
  CStdString s(std::string(40, 'a').c_str());
  // Each of the 40 a's becomes the original 40-character text, giving 40 * 40 = 1600 characters.
  // The replacement has to be read from the old text while the string grows.
  EXPECT_EQ(s.Replace("a", s.GetData()), 40);
  EXPECT_EQ(s.GetLength(), 1600);
  EXPECT_EQ(Str(s).find_first_not_of('a'), std::string::npos);
}

TEST(StdString, Comparison) {
  const CStdString abc("abc");
  EXPECT_TRUE(abc == "abc");
  EXPECT_FALSE(abc == "ABC");
  EXPECT_TRUE(abc != "abd");
  // Texts on either side compare by content, never by pointer.
  char buffer[] = "abc";
  EXPECT_TRUE(buffer == abc);
  EXPECT_FALSE(buffer != abc);
  EXPECT_TRUE(abc == CStdString(buffer));
  EXPECT_FALSE(abc != CStdString(buffer));
  EXPECT_TRUE(CStdString("x") != abc);
  EXPECT_TRUE(abc < "abd");
  EXPECT_TRUE(abc < "abcd");  // a prefix orders first
  EXPECT_TRUE(abc <= "abc");
  EXPECT_TRUE(abc > "ab");
  EXPECT_TRUE(abc >= "abc");
  EXPECT_TRUE(abc < "ab\xE9");  // bytes compare unsigned
  EXPECT_TRUE(abc == CStdString("abc").GetData());

  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  // Compare returns exactly -1, 0 or 1. A null argument ranks below "a", and 0xE9 ranks above "a"
  // because bytes compare as unsigned.
  const Case cases[] = {{"abc", "abc", 0}, {"abc", "abz", -1}, {"abz", "abc", 1},
                        {"", "a", -1},     {"a", nullptr, 1},  {"\xE9", "a", 1}};
  for (const Case& c : cases) EXPECT_EQ(CStdString(c.a).Compare(c.b), c.expected) << c.a;

  EXPECT_EQ(CStdString("abc").CompareNoCase("ABC"), 0);
  EXPECT_LT(CStdString("abc").CompareNoCase("ABD"), 0);
  EXPECT_GT(CStdString("abd").CompareNoCase("ABC"), 0);
  EXPECT_LT(CStdString("").CompareNoCase("a"), 0);
}

TEST(StdString, CaseConversionChangesOnlyAsciiLetters) {
  // Only ASCII letters change case. The byte 0xE9, the digits and the spaces pass through
  // untouched.
  CStdString s("Vid\xE9o 12 abc");
  s.MakeUpper();
  EXPECT_EQ(Str(s), "VID\xE9O 12 ABC");
  s.MakeLower();
  EXPECT_EQ(Str(s), "vid\xE9o 12 abc");
}

TEST(StdString, AccessAndSetAt) {
  CStdString s("abc");
  EXPECT_EQ(s.GetAt(1), 'b');
  EXPECT_EQ(s[2], 'c');
  s.SetAt(0, 'x');
  EXPECT_EQ(Str(s), "xbc");
  EXPECT_STREQ(static_cast<const char*>(s), "xbc");
  EXPECT_FALSE(s.IsEmpty());
  EXPECT_TRUE(CStdString().IsEmpty());
}

TEST(StdString, FormatKeepsAtMost1024Characters) {
  CStdString s;
  // Format returns the length it stored: 19 characters from the first argument, plus 1 + 2 + 2 + 6
  // from the rest, gives 30.
  EXPECT_EQ(s.Format("%s.%d: %s", "SkyvaneLib::CX::Run", 42, "failed"), 30);
  EXPECT_EQ(Str(s), "SkyvaneLib::CX::Run.42: failed");
  EXPECT_EQ(s.GetLength(), 30);

  const std::string longText(1100, 'L');
  EXPECT_EQ(s.Format("%s", longText.c_str()), 1024);
  EXPECT_EQ(s.GetLength(), 1024);
  EXPECT_EQ(Str(s), longText.substr(0, 1024));

  // Formatting from the string's own text.
  s = "abc";
  // Both arguments point into the string being written, so their text must be read before the
  // result replaces it.
  s.Format("%s-%s", s.GetData(), s.GetData());
  EXPECT_EQ(Str(s), "abc-abc");

  // SmallFormat keeps at most 63 characters, where Format keeps 1024.
  EXPECT_EQ(s.SmallFormat("dest='%d,%d,%d,%d'", 1, 2, 30, 40), 16);
  EXPECT_EQ(Str(s), "dest='1,2,30,40'");
  EXPECT_EQ(s.SmallFormat("%s", longText.c_str()), 63);
  EXPECT_EQ(s.GetLength(), 63);
}

TEST(StdString, WideTextConvertsToTheAnsiCodePage) {
  struct Case {
    const char16_t* wide;
    const char* expected;
  };
  // The expected bytes match a code page where é is 0xE9 and the euro sign is 0x80. A character
  // that the code page cannot hold becomes "?".
  const Case cases[] = {
      {u"\u00E9", "\xE9"},
      {u"Vid\u00E9os \u20AC", "Vid\xE9os \x80"},
      {u"", ""},
      {u"\u4E2D", "?"},
  };
  for (const Case& c : cases) {
    CStdString s("previous");
    s = c.wide;
    EXPECT_EQ(Str(s), c.expected);
  }
  std::u16string longWide(300, u'\u00E9');
  CStdString s;
  s = longWide.c_str();
  EXPECT_EQ(s.GetLength(), 300);
  EXPECT_EQ(static_cast<unsigned char>(s[299]), 0xE9);
  s = static_cast<const WCHAR*>(nullptr);
  EXPECT_TRUE(s.IsEmpty());
}
