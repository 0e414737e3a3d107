/*
 * Exercises CMarkup, the XML-like parser, and CMarkupNode, its node handle, through whole
 * documents rather than one call at a time. Each test loads text, memory or a file into a CMarkup
 * and then walks the tree with GetRoot, GetChild, GetSibling, GetParent and the attribute getters.
 * Failures are judged by the text GetLastErrorMessage copies out and by GetLastErrorLocation,
 * which gives the input left over from the point where parsing stopped. The file tests read bare
 * names from the folder the SkinFolder member provides. Once CPaintManagerUI::SetResourceZip has
 * named an archive, later LoadFromFile calls read from that archive instead.
 */
#include "ui/core/UIMarkup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/SkinFolder.h"
#include "support/TraceCapture.h"
#include "support/ZipWriter.h"
#include "ui/core/UIManager.h"

using namespace SkyvaneLib;

namespace {

// Copies the last error into a 100-byte buffer so it can be compared as a std::string. Every
// message expected here is shorter than that, and after a successful load the result is "".
std::string LastError(const CMarkup& xml) {
  char buf[100];
  xml.GetLastErrorMessage(buf, sizeof(buf));
  return buf;
}

// One CMarkup is reused, and each Load replaces the previous document. That is why root is fetched
// again after every load.
TEST(MarkupTest, DocumentsThatLoad) {
  CMarkup xml;
  ASSERT_TRUE(xml.Load("<Window size=\"10,20\"><Button text=\"a &amp; b\" /></Window>"));
  CMarkupNode root = xml.GetRoot();
  ASSERT_TRUE(root.IsValid());
  EXPECT_STREQ(root.GetName(), "Window");
  EXPECT_STREQ(root.GetAttributeValue("size"), "10,20");
  CMarkupNode button = root.GetChild();
  ASSERT_TRUE(button.IsValid());
  EXPECT_STREQ(button.GetName(), "Button");
  EXPECT_STREQ(button.GetAttributeValue("text"), "a & b");
  EXPECT_FALSE(button.HasChildren());
  EXPECT_STREQ(button.GetParent().GetName(), "Window");
  // A named GetChild lookup matches the element name exactly, so "button" does not find "Button".
  EXPECT_TRUE(root.GetChild("Button").IsValid());
  EXPECT_FALSE(root.GetChild("button").IsValid());

  // Entities, and an unknown one left as it stands; several attributes after a shortened value.
  ASSERT_TRUE(xml.Load("<W a=\"&gt;&quot;&apos;&lt;\" b=\"&copy;\" c=\"x\" />"));
  root = xml.GetRoot();
  // The value of a shrinks from 20 characters of entities to 4. The attributes after it must still
  // be found at their own names and values.
  EXPECT_STREQ(root.GetAttributeValue("a"), ">\"'<");
  EXPECT_STREQ(root.GetAttributeValue("b"), "&copy;");
  EXPECT_STREQ(root.GetAttributeValue("c"), "x");
  EXPECT_EQ(root.GetAttributeCount(), 3);
  EXPECT_STREQ(root.GetAttributeName(2), "c");
  // An index past the last attribute gives "", not nullptr. Only an invalid node answers nullptr,
  // as the InvalidNodeAnswersNull test shows.
  EXPECT_STREQ(root.GetAttributeValue(7), "");
  EXPECT_STREQ(root.GetAttributeValue("missing"), "");

  // Text content, siblings, a comment and a declaration.
  ASSERT_TRUE(xml.Load("<?xml version=\"1.0\"?><!-- skin --><W>hello &amp; bye<A /><B /></W>"));
  root = xml.GetRoot();
  // GetValue returns the decoded text that comes before the first child element.
  EXPECT_STREQ(root.GetValue(), "hello & bye");
  EXPECT_STREQ(root.GetChild().GetName(), "A");
  EXPECT_STREQ(root.GetChild().GetSibling().GetName(), "B");
  // The last child reports no further siblings even though its parent has two children.
  EXPECT_FALSE(root.GetChild().GetSibling().HasSiblings());

  // The root's closing tag may be missing at the end of the text.
  ASSERT_TRUE(xml.Load("<Window><Label text=\"x\" />"));
  EXPECT_STREQ(xml.GetRoot().GetChild().GetAttributeValue("text"), "x");

  // Only a comment: loaded, but no root.
  ASSERT_TRUE(xml.Load("<!-- nothing -->"));
  // A document holding only a comment counts as loaded and valid, yet GetRoot yields an invalid
  // node.
  EXPECT_TRUE(xml.IsValid());
  EXPECT_FALSE(xml.GetRoot().IsValid());
}

// Whitespace is kept as written by default. After SetPreserveWhitespace(false), each run of blanks
// and tabs in attribute values and text becomes one space.
TEST(MarkupTest, WhitespaceRuns) {
  CMarkup keep;
  ASSERT_TRUE(keep.Load("<W a=\"x  \t y\">p  q</W>"));
  EXPECT_STREQ(keep.GetRoot().GetAttributeValue("a"), "x  \t y");
  CMarkup fold;
  fold.SetPreserveWhitespace(false);
  ASSERT_TRUE(fold.Load("<W a=\"x  \t y\" b=\"z\">p  q</W>"));
  EXPECT_STREQ(fold.GetRoot().GetAttributeValue("a"), "x y");
  // Attribute b is checked to show that shortening a's value does not disturb the attribute parsed
  // after it.
  EXPECT_STREQ(fold.GetRoot().GetAttributeValue("b"), "z");
  EXPECT_STREQ(fold.GetRoot().GetValue(), "p q");
}

// TraceCapture collects trace output while it is in scope. A failed Load writes "XML Error:" with
// the message, followed by the input from the failure point onward.
TEST(MarkupTest, FailuresAreTraced) {
  testsupport::TraceCapture trace;
  CMarkup xml;
  EXPECT_FALSE(xml.Load("<W><A /> stray text</W>"));
  const std::string text = trace.Text();
  EXPECT_NE(text.find("XML Error: Expected start tag"), std::string::npos) << text;
  EXPECT_NE(text.find("stray text</W>"), std::string::npos) << text;
}

// Every getter on a node from a rootless document answers nullptr or false rather than an empty
// string. The buffered GetAttributeValue overload leaves buf unused.
TEST(MarkupTest, InvalidNodeAnswersNull) {
  CMarkup xml("<!-- nothing -->");
  CMarkupNode none = xml.GetRoot();
  EXPECT_EQ(none.GetName(), nullptr);
  EXPECT_EQ(none.GetValue(), nullptr);
  EXPECT_EQ(none.GetAttributeValue("x"), nullptr);
  EXPECT_FALSE(none.GetChild().IsValid());
  char buf[8];
  EXPECT_FALSE(none.GetAttributeValue("x", buf, sizeof(buf)));
}

TEST(MarkupTest, ErrorMessages) {
  struct Case {
    const char* xml;
    const char* message;
  } cases[] = {
      {"hello", "Expected start tag"},
      {"<W><A /> text</W>", "Expected start tag"},
      {"<Window", "Error parsing element name"},
      {"<W a=\"1\" /x>", "Expected start-tag closing"},
      {"<W><L><M>text", "Expected end-tag start"},
      {"<W></X>", "Unmatched closing tag"},
      {"<W></W x>", "Unmatched closing tag"},
      // Without a blank the "/" is lost and the element is taken as opened.
      {"<Window><Label/></Window>", "Unmatched closing tag"},
      {"<W a \"1\">", "Error while parsing attributes"},
      {"<W a='1'>", "Expected attribute value"},
      {"<W a=\"1", "Error while parsing attribute string"},
  };
  // For each case, a failed load must also leave both the document and its root reporting invalid,
  // not a partly built tree.
  for (const Case& c : cases) {
    CMarkup xml;
    EXPECT_FALSE(xml.Load(c.xml)) << c.xml;
    EXPECT_EQ(LastError(xml), c.message) << c.xml;
    EXPECT_FALSE(xml.IsValid()) << c.xml;
    EXPECT_FALSE(xml.GetRoot().IsValid()) << c.xml;
  }
  // A successful load leaves the error message empty.
  CMarkup ok;
  EXPECT_TRUE(ok.Load("<Window><Label /></Window>"));
  EXPECT_EQ(LastError(ok), "");
}

// Builds the path from the TESSALY_TEST_FIXTURES directory and its fuzz subfolder. The callers
// assert a non-empty result so that a fixture that could not be read fails loudly instead of
// testing nothing.
std::string ReadFuzzFixture(const char* name) {
  return testsupport::ReadFile(std::string(TESSALY_TEST_FIXTURES) + "/fuzz/" + name);
}

// Inputs that once made the parser read past its buffer: a failure at the very end of the text, and mapping the
// attributes of a root whose "/" was taken as the name's terminator.
TEST(MarkupTest, TextEndingInsideATagStaysInsideTheBuffer) {
  const struct {
    const char* fixture;
    const char* message;
  } failing[] = {{"markup-failed-at-end-1.xml", "Expected attribute value"},
                 {"markup-failed-at-end-2.xml", "Unmatched closing tag"}};
  for (const auto& c : failing) {
    const std::string doc = ReadFuzzFixture(c.fixture);
    ASSERT_FALSE(doc.empty()) << c.fixture;
    CMarkup xml;
    EXPECT_FALSE(xml.Load(doc.c_str())) << c.fixture;
    EXPECT_EQ(LastError(xml), c.message) << c.fixture;
    char location[50];
    xml.GetLastErrorLocation(location, sizeof(location));
    // The location is empty because, in both fixtures, parsing stops at the very end of the text.
    EXPECT_STREQ(location, "") << c.fixture;
  }
  const std::string doc = ReadFuzzFixture("markup-attributes-past-end.xml");
  // Pinning the fixture's exact content keeps this case meaningful if the file is ever edited.
  ASSERT_EQ(doc, "<Window/>");
  CMarkup xml;
  ASSERT_TRUE(xml.Load(doc.c_str()));
  CMarkupNode root = xml.GetRoot();
  EXPECT_STREQ(root.GetName(), "Window");
  EXPECT_EQ(root.GetAttributeCount(), 0);
  // The ">" that follows the "/" must not be mapped as an attribute name.
  EXPECT_FALSE(root.HasAttribute(">"));
  // The same tag with text after it that looks like a value: the text is not an attribute.
  ASSERT_TRUE(xml.Load("<W/> \"x\""));
  EXPECT_EQ(xml.GetRoot().GetAttributeCount(), 0);
}

// The error calls take a buffer size that is smaller than the buffer. A stray write past the given
// size would then show up in buf[5].
TEST(MarkupTest, ErrorTextsAreAlwaysTerminated) {
  CMarkup xml;
  ASSERT_FALSE(xml.Load("<W a='1234567890'>"));
  char buf[6];
  std::memset(buf, 'z', sizeof(buf));
  // With size 5, four characters and a terminator are written, so "Expected attribute value" comes
  // back as "Expe".
  xml.GetLastErrorMessage(buf, 5);
  EXPECT_STREQ(buf, "Expe");
  EXPECT_EQ(buf[5], 'z');
  xml.GetLastErrorLocation(buf, 5);
  EXPECT_STREQ(buf, "1234");
  char full[50];
  xml.GetLastErrorLocation(full, sizeof(full));
  // The location starts just after the single quote the parser rejected: "1234567890'>".
  EXPECT_STREQ(full, "1234567890'>");
}

// Seventy attributes a0 to a69 are written. Only the first 64 (a0 to a63) are kept, and the load
// still succeeds.
TEST(MarkupTest, SixtyFourAttributesAreKept) {
  std::string doc = "<W";
  for (int i = 0; i < 70; i++) doc += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  doc += " />";
  CMarkup xml;
  ASSERT_TRUE(xml.Load(doc.c_str()));
  CMarkupNode root = xml.GetRoot();
  EXPECT_EQ(root.GetAttributeCount(), 64);
  EXPECT_STREQ(root.GetAttributeValue("a63"), "63");
  EXPECT_FALSE(root.HasAttribute("a64"));
  char buf[4];
  // A 4-byte buffer holds "10" plus its terminator, so the buffered overload reports success.
  EXPECT_TRUE(root.GetAttributeValue("a10", buf, sizeof(buf)));
  EXPECT_STREQ(buf, "10");
}

TEST(MarkupTest, NestingDepthIsLimited) {
  auto nested = [](int depth) {
    std::string doc;
    for (int i = 0; i < depth; i++) doc += "<E>";
    for (int i = 0; i < depth; i++) doc += "</E>";
    return doc;
  };
  CMarkup xml;
  // Exactly MAX_DEPTH nested elements load, and one level more is refused with its own message.
  EXPECT_TRUE(xml.Load(nested(CMarkup::MAX_DEPTH).c_str()));
  EXPECT_FALSE(xml.Load(nested(CMarkup::MAX_DEPTH + 1).c_str()));
  EXPECT_EQ(LastError(xml), "Elements nested too deeply");
  // Far deeper than any stack would take.
  EXPECT_FALSE(xml.Load(nested(200000).c_str()));
}

// 3000 sibling elements make the node storage grow many times. Walking them must still give
// document order, ending at n="2999".
TEST(MarkupTest, ManyElementsGrowTheArray) {
  std::string doc = "<W>";
  for (int i = 0; i < 3000; i++) doc += "<I n=\"" + std::to_string(i) + "\" />";
  doc += "</W>";
  CMarkup xml;
  ASSERT_TRUE(xml.Load(doc.c_str()));
  int count = 0;
  std::string last;
  for (CMarkupNode n = xml.GetRoot().GetChild(); n.IsValid(); n = n.GetSibling()) {
    count++;
    last = n.GetAttributeValue("n");
  }
  EXPECT_EQ(count, 3000);
  EXPECT_EQ(last, "2999");
}

// The third argument of LoadFromMem selects the input encoding: 0 for UTF-8, 1 for UTF-16 and 2
// for the code page. In every accepted case the attribute comes back as the single code-page byte
// 0xE9.
TEST(MarkupTest, Encodings) {
  auto bytes = [](std::initializer_list<int> b) {
    std::vector<BYTE> v;
    for (int x : b) v.push_back(static_cast<BYTE>(x));
    return v;
  };
  // <a t="é"/> in each encoding; é is 0xE9 in the code page.
  const std::string utf8 = "<a t=\"\xC3\xA9\" />";
  // Plain UTF-8, with and without the leading mark bytes, must give the same result.
  std::vector<BYTE> plain(utf8.begin(), utf8.end());
  std::vector<BYTE> withBom = bytes({0xEF, 0xBB, 0xBF});
  withBom.insert(withBom.end(), plain.begin(), plain.end());
  const std::u16string wide = u"<a t=\"\u00E9\" />";
  std::vector<BYTE> le = bytes({0xFF, 0xFE}), be = bytes({0xFE, 0xFF}), noBom;
  // Each UTF-16 unit is split into its low and high bytes. le and noBom use low-first order and be
  // uses high-first. noBom equals le without its mark, so its failure shows that UTF-16 needs the
  // mark.
  for (char16_t c : wide) {
    le.push_back(static_cast<BYTE>(c & 0xFF));
    le.push_back(static_cast<BYTE>(c >> 8));
    be.push_back(static_cast<BYTE>(c >> 8));
    be.push_back(static_cast<BYTE>(c & 0xFF));
    noBom.push_back(static_cast<BYTE>(c & 0xFF));
    noBom.push_back(static_cast<BYTE>(c >> 8));
  }
  std::vector<BYTE> ansi = bytes({'<', 'a', ' ', 't', '=', '"', 0xE9, '"', ' ', '/', '>'});
  struct Case {
    const char* name;
    std::vector<BYTE> data;
    int encoding;
    bool ok;
  } cases[] = {
      {"utf-8", plain, 0, true},   {"utf-8 with mark", withBom, 0, true}, {"utf-16 le", le, 1, true},
      {"utf-16 be", be, 1, true},  {"utf-16 without mark", noBom, 1, false}, {"ansi", ansi, 2, true},
  };
  for (Case& c : cases) {
    CMarkup xml;
    ASSERT_EQ(xml.LoadFromMem(c.data.data(), static_cast<DWORD>(c.data.size()), c.encoding), c.ok) << c.name;
    if (c.ok) {
      EXPECT_STREQ(xml.GetRoot().GetAttributeValue("t"), "\xE9") << c.name;
    }
  }
}

class MarkupFileTest : public ::testing::Test {
 protected:
  testsupport::SkinFolder dir;
};

// Pads with 'x' so the document is exactly size bytes long. The size must be at least 17 (8 for
// "<Window>" plus 9 for "</Window>"), or the unsigned subtraction wraps around.
std::string DocOfSize(size_t size) {
  std::string doc = "<Window>";
  const std::string tail = "</Window>";
  doc += std::string(size - doc.size() - tail.size(), 'x');
  return doc + tail;
}

// A file of exactly MAX_FILE_SIZE bytes loads and one byte more is refused. Empty, missing and
// malformed files each report their own message.
TEST_F(MarkupFileTest, FileSizesAndFailures) {
  dir.Write("max.xml", DocOfSize(CMarkup::MAX_FILE_SIZE));
  dir.Write("over.xml", DocOfSize(CMarkup::MAX_FILE_SIZE + 1));
  dir.Write("empty.xml", std::string());
  dir.Write("bad.xml", std::string("<W a='1'>"));
  struct Case {
    const char* file;
    const char* message;  // null: loads
  } cases[] = {
      {"max.xml", nullptr},
      {"over.xml", "File too large"},
      {"empty.xml", "File is empty"},
      {"missing.xml", "Error opening file"},
      {"bad.xml", "Expected attribute value"},
  };
  for (const Case& c : cases) {
    CMarkup xml;
    // A null message marks a case that must load and leave the error text empty.
    EXPECT_EQ(xml.LoadFromFile(c.file), c.message == nullptr) << c.file;
    EXPECT_EQ(LastError(xml), c.message ? c.message : "") << c.file;
  }
}

// Names inside the archive are matched without regard to case: "main.xml" and "MAIN.xml" both find
// Main.XML. An empty entry is refused just like an empty loose file.
TEST_F(MarkupFileTest, SkinArchive) {
  const std::string skin = "<Window><Label text=\"zipped\" /></Window>";
  testsupport::MakeZip(dir.File("skin.zip"), {{"Main.XML", std::vector<unsigned char>(skin.begin(), skin.end())},
                                              {"empty.xml", {}}});
  // A loose file of the same name is never consulted while an archive is set.
  dir.Write("other.xml", skin);
  CPaintManagerUI::SetResourceZip("skin.zip");
  struct Case {
    const char* item;
    const char* message;
  } cases[] = {
      {"main.xml", nullptr},
      {"MAIN.xml", nullptr},
      {"other.xml", "Could not find ziped file"},
      {"empty.xml", "File is empty"},
  };
  for (const Case& c : cases) {
    CMarkup xml;
    EXPECT_EQ(xml.LoadFromFile(c.item), c.message == nullptr) << c.item;
    EXPECT_EQ(LastError(xml), c.message ? c.message : "") << c.item;
    if (!c.message) {
      EXPECT_STREQ(xml.GetRoot().GetChild().GetAttributeValue("text"), "zipped");
    }
  }
  // Naming an archive that does not exist makes the load fail with the archive message. It does
  // not succeed from anywhere else.
  CPaintManagerUI::SetResourceZip("absent.zip");
  CMarkup xml;
  EXPECT_FALSE(xml.LoadFromFile("main.xml"));
  EXPECT_EQ(LastError(xml), "Could not find ziped file");
}

}  // namespace
