#include "services/http/KeyWords.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "services/http/support/http_test_support.h"
#include "support/TempDir.h"

namespace {

std::string Replace(const std::string& page, const KeyWordRequest* request = nullptr) {
  int len = -1;
  char* out = ReplaceKeyWords(page.data(), static_cast<int>(page.size()), &len, request);
  std::string result(out, static_cast<size_t>(len));
  std::free(out);
  return result;
}

class KeyWordsTest : public ::testing::Test {
 protected:
  void SetUp() override { LoadDefaultKeyWords(log_.Write("trace.log", "line <one>\nline & two\n")); }
  testsupport::TempDir log_;
};

struct Case {
  const char* name;
  std::string page;
  std::string expected;
};

TEST_F(KeyWordsTest, SubstitutesThePageAsTheTableSays) {
  const Case cases[] = {
      {"no keywords", "plain <b>page</b>", "plain <b>page</b>"},
      {"plain keyword", " {$servMgr.serverIP} ", " 127.0.0.1 "},
      {"every occurrence", "{$servMgr.version}/{$servMgr.version}", "1.0.0.1/1.0.0.1"},
      {"followed by a letter stays", "{$servMgr.serverIP}x", "{$servMgr.serverIP}x"},
      {"letter then a later one", "{$servMgr.serverIP}x {$servMgr.serverIP}.", "{$servMgr.serverIP}x 127.0.0.1."},
      {"block off", "{@if loop.indexEven1}\nA\n{@end}", ""},
      {"block on", "{@if loop.indexEven0}\nA\n{@end}", "A\n"},
      {"else on", "{@if servMgr.disabled}\nyes{@else}\nno\n{@end}", "yes"},
      {"loop emits once", "[{@loop servMgr.numServents} x{@end}]", "[x]"},
      {"block ends at first end", "{@if loop.indexEven0} a{@if loop.indexEven1} b{@end} c{@end}",
       "a"},
      {"missing end stays", "{@if loop.indexEven1}\nA\n", "{@if loop.indexEven1}\nA\n"},
      {"empty block body", "<{@if loop.indexEven0}{@end}>", "<>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Replace(c.page), c.expected) << c.name;
}

TEST_F(KeyWordsTest, ElseBranchTakenForZero) {
  SetKeyWordList("{@if x};", 8);
  SetKeyWordValues("0;", 2);
  EXPECT_EQ(Replace("{@if x}\nyes{@else}\nno\n{@end}"), "no");
  SetKeyWordValues("not a number;", 13);
  EXPECT_EQ(Replace("{@if x} on{@end}|"), "|");
}

TEST_F(KeyWordsTest, BoundKeepsThePageFromGrowing) {
  // A value longer than its keyword would grow the page: it is skipped, with the keyword's later occurrences.
  SetKeyWordList("{$a};{$b};", 10);
  SetKeyWordValues("LONGER-THAN-KEY;B;", 18);
  EXPECT_EQ(Replace("{$a} {$b}"), "{$a} B");
  // Once earlier replacements shrank the page, a longer value fits within the room they made.
  SetKeyWordList("{$shrink};{$a};", 15);
  SetKeyWordValues(";abcdefgh;", 10);
  EXPECT_EQ(Replace("{$shrink}{$a}"), "abcdefgh");
  // Equal length reaches the bound and is skipped.
  SetKeyWordList("{$ab};", 6);
  SetKeyWordValues("12345;", 6);
  EXPECT_EQ(Replace("{$ab}"), "{$ab}");
}

TEST_F(KeyWordsTest, LastItemWithoutSemicolonIsNotTaken) {
  SetKeyWordList("{$a};{$b}", 9);
  SetKeyWordValues("1;2;", 4);
  EXPECT_EQ(Replace("{$a} {$b}"), "1 {$b}");
}

TEST_F(KeyWordsTest, TraceLogIsIncludedEscapedAndOnlyForLocalClients) {
  KeyWordRequest local{"127.0.0.1", "8080", "localhost", true};
  KeyWordRequest remote{"127.0.0.1", "8080", "localhost", false};
  EXPECT_EQ(Replace("<pre>{$sys.log.dumpHTML}</pre>", &local), "<pre>line &lt;one&gt;\nline &amp; two\n</pre>");
  EXPECT_EQ(Replace("<pre>{$sys.log.dumpHTML}</pre>", &remote), "<pre></pre>");
}

TEST_F(KeyWordsTest, MissingIncludedFileInsertsNothing) {
  LoadDefaultKeyWords(log_.path() + "/absent.log");
  EXPECT_EQ(Replace("[{$sys.log.dumpHTML}]"), "[]");
}

TEST_F(KeyWordsTest, RequestValuesReplaceTheHostKeywords) {
  KeyWordRequest request{"10.1.2.3", "8081", "studio", true};
  EXPECT_EQ(Replace("{$servMgr.serverIP} {$servMgr.serverPort} {$servMgr.serverHostName}", &request),
            "10.1.2.3 8081 studio");
  // The shared table is untouched by a request's values.
  EXPECT_EQ(Replace("{$servMgr.serverPort} "), "8080 ");
}

TEST_F(KeyWordsTest, InsertedValuesAreNeverSearchedAgain) {
  KeyWordRequest request{"127.0.0.1", "8080", "{$servMgr.rootMsg}", true};
  EXPECT_EQ(Replace("[{$servMgr.serverHostName}] {$servMgr.rootMsg}", &request), "[{$servMgr.rootMsg}] Hello Word");
  // A value that spells a keyword of the table's own is left as it is.
  SetKeyWordList("{$aa};{$b};", 11);
  SetKeyWordValues("{$b};b;", 7);
  EXPECT_EQ(Replace("{$aa} {$b}"), "{$b} b");
}

TEST_F(KeyWordsTest, AKeptBlockBodyIsPageTextAndIsSubstituted) {
  EXPECT_EQ(Replace("{@if loop.indexEven0} v{$servMgr.version}{@end}"), "v1.0.0.1");
  EXPECT_EQ(Replace("{@if servMgr.disabled} [{$servMgr.rootMsg}]{@else} no{@end}"), "[Hello Word]");
}

// Inputs saved by the fuzzer because their cost grew with the square of their length: a list, the values and a
// page, split at the first two NUL bytes.
struct SavedInput {
  std::string list, values, page;
};
SavedInput LoadSaved(const char* name) {
  const std::string data = testsupport::ReadFile(std::string(TESSALY_TEST_FIXTURES) + "/fuzz/" + name);
  SavedInput in;
  const size_t first = data.find('\0');
  const size_t second = data.find('\0', first + 1);
  in.list = data.substr(0, first);
  in.values = data.substr(first + 1, second - first - 1);
  in.page = data.substr(second + 1, data.find('\0', second + 1) - second - 1);
  return in;
}

// Large pages and tables: each case would take minutes if the work grew with blocks times page length or with
// keywords times page length.
TEST_F(KeyWordsTest, LargePagesAndTablesAreFilledInWhole) {
  // A page of 35,000 loop blocks that never end (the saved page, 32 times) stays as written.
  SavedInput loops = LoadSaved("keywords-page-of-1100-loop-blocks.bin");
  SetKeyWordList(loops.list.data(), static_cast<int>(loops.list.size()));
  SetKeyWordValues(loops.values.data(), static_cast<int>(loops.values.size()));
  std::string page;
  for (int i = 0; i < 32; ++i) page += loops.page;
  ASSERT_GT(page.size(), 300000u);
  EXPECT_TRUE(Replace(page) == page);

  // 30,000 kept blocks, each followed by the page's rest.
  LoadDefaultKeyWords(log_.path() + "/absent.log");
  page.clear();
  for (int i = 0; i < 30000; ++i) page += "{@if loop.indexEven0} x{@end}";
  EXPECT_TRUE(Replace(page) == std::string(30000, 'x'));
  // 10,000 blocks nested: the outer one ends at the first "{@end}"; its body, searched again, is followed by the
  // other "{@end}"s, so each inner one ends at the next.
  page = "[";
  for (int i = 0; i < 10000; ++i) page += "{@if loop.indexEven0} ";
  page += "x";
  for (int i = 0; i < 10000; ++i) page += "{@end}";
  EXPECT_EQ(Replace(page + "]"), "[x]");

  // A table of 5,000 keywords, and a page that uses each of them in reverse order.
  std::string list, values, expected;
  page.clear();
  for (int i = 0; i < 5000; ++i) {
    list += "{$k" + std::to_string(i) + "};";
    values += std::to_string(i % 10) + ";";
    page += "{$k" + std::to_string(4999 - i) + "} ";
    expected += std::to_string((4999 - i) % 10) + " ";
  }
  SetKeyWordList(list.data(), static_cast<int>(list.size()));
  SetKeyWordValues(values.data(), static_cast<int>(values.size()));
  EXPECT_TRUE(Replace(page) == expected);
}

TEST(HostHeaderTest, ReadsNameAndPort) {
  struct HostCase {
    const char* header;
    bool ok;
    const char* name;
    int port;
  };
  const HostCase cases[] = {
      {"studio:8081", true, "studio", 8081},
      {"studio", true, "studio", 80},
      {"studio/path", true, "studio", 80},
      {"127.0.0.1:9", true, "127.0.0.1", 9},
      {"", false, "", 0},
  };
  for (const HostCase& c : cases) {
    std::string name;
    int port = 0;
    EXPECT_EQ(ParseHostHeader(c.header, &name, &port), c.ok) << c.header;
    if (c.ok) {
      EXPECT_EQ(name, c.name) << c.header;
      EXPECT_EQ(port, c.port) << c.header;
    }
  }
}

TEST(HtmlEscapeTest, EscapesMarkup) {
  const std::string in = "<a href=\"x\">'&'</a>";
  EXPECT_EQ(HtmlEscape(in.data(), in.size()), "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
}

}  // namespace
