#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "foundation/XMLFile.h"
#include "support/HostileFiles.h"
#include "support/TempDir.h"

using namespace SkyvaneLib;

namespace {

// A compact picture of a tree: element name(children), attribute @name=value, text #text.
std::string Dump(CXMLElement* e) {
    std::string s;
    switch (e->GetElementType()) {
    case XML_ATTRIBUTE:
        s = std::string("@") + e->GetElementName();
        if (e->GetValue()) s += std::string("=") + e->GetValue();
        return s;
    case XML_TEXT: return std::string("#") + e->GetElementName();
    default: break;
    }
    s = std::string(e->GetElementName()) + "(";
    bool first = true;
    for (CXMLElement* c = e->GetFirstChildXml(); c; c = e->GetNextChild()) {
        if (!first) s += ",";
        first = false;
        s += Dump(c);
    }
    return s + ")";
}

int Load(CXMLFile& file, const std::string& text) {
    return file.LoadFromStream(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

class XMLFileOnDisk : public ::testing::Test {
protected:
    std::string ReadBytes() { return testsupport::ReadFile(path_); }
    testsupport::TempDir tmp_{"xml_test"};
    const std::string dir_ = tmp_.path(), path_ = tmp_.File("diagram.aut");
};

}  // namespace

TEST(XMLParse, DocumentTable) {
    struct Case {
        const char* text;
        int result;
        const char* tree;
    } cases[] = {
        {"<a x=\"1\"><b>t</b></a>", 1, "XML:ROOT(a(@x=1,b(#t)))"},
        {"<a x='1' y=\"2\"></a>", 1, "XML:ROOT(a(@x=1,@y=2,#))"},
        {"<a></a>", 1, "XML:ROOT(a(#))"},
        {"<a>x\ny </a>", 1, "XML:ROOT(a(#x\ny ))"},
        {"<?xml version=\"1.0\"?>\n<a></a><b>2</b>", 1, "XML:ROOT(@version=1.0,a(#),b(#2))"},
        {"<a><!-- note --><b>1</b></a>", 1, "XML:ROOT(a(b(#1)))"},
        {"<a>hi<b>x</b>there</a>", 1, "XML:ROOT(a(b(#x)))"},
        {"<a><c></c></a>", 1, "XML:ROOT(a(c(#)))"},
        // An attribute inside a tag's name belongs to the element being read; inside an end tag's, to none.
        {"<ax=\"1\"></ax>", 1, "XML:ROOT(@ax=1,ax(#))"},
        {"<ax></ax=\"1\">", 1, "XML:ROOT(ax(#))"},
        {"<a></a x=\"1\">", 1, "XML:ROOT(a(#),@x=1)"},
        {"<a x=\"1\"<b></b></a>", 1, "XML:ROOT(a(@x=1,b(#)))"},
        // Values: a blank, an "=", the other quote kind and entities stay inside the value.
        {"<a href=\"x?a=b c\" t=\"it's\" e=\"\"></a>", 1, "XML:ROOT(a(@href=x?a=b c,@t=it's,@e,#))"},
        {"<a t=\"&lt;&quot;&amp;&#233;&#x41;\">R&amp;D &unknown; & x=1</a>", 1,
         "XML:ROOT(a(@t=<\"&\xe9" "A,#R&D &unknown; & x=1))"},
        // Failing forms: self-closing tags never close, same-name nesting, mismatched or missing end tags.
        {"<a><c/></a>", 0, nullptr},
        {"<a><a></a></a>", 0, nullptr},
        {"<a></b>", 0, nullptr},
        {"<a>", 0, nullptr},
    };
    for (const auto& c : cases) {
        CXMLFile file;
        EXPECT_EQ(Load(file, c.text), c.result) << c.text;
        ASSERT_NE(file.GetRoot(), nullptr) << c.text;
        if (c.tree) {
            EXPECT_EQ(Dump(file.GetRoot()), c.tree) << c.text;
        }
    }
}

// An entity is looked for only as far as the longest one reaches: texts and values of 1 MiB of bare "&", of "&"
// with its ";" far away, or of "&#" without one read in one pass, and the entities around them are still read.
TEST(XMLParse, EntitiesAreLookedForOnlyAsFarAsTheLongestReaches) {
    constexpr size_t kMiB = 1 << 20;
    constexpr int kEach = 4;  // texts or values of a document
    std::string far, numeric;
    while (far.size() < kMiB) far += "&abcdefghijklmno";
    far += ";";
    while (numeric.size() < kMiB) numeric += "&#";
    const std::string fills[] = {std::string(kMiB, '&'), far, numeric};
    struct Doc {
        std::string text;
        std::string read;  // each text, or each value of v, as read
        bool value;
    };
    std::vector<Doc> docs;
    for (const std::string& fill : fills) {
        std::string texts = "<r>", values = "<r>";
        for (int i = 0; i < kEach; ++i) {
            texts += "<a>&lt;" + fill + "&amp;</a>";
            values += "<a v=\"&lt;" + fill + "&#233;\"></a>";
        }
        docs.push_back({texts + "</r>", "<" + fill + "&", false});
        docs.push_back({values + "</r>", "<" + fill + "\xe9", true});
    }
    // A stall, not a speed: each "&" once looked for the ";" over the whole rest (seconds per MiB, minutes for 4),
    // over a minute for these, where a second does (some twenty under ThreadSanitizer).
    ASSERT_TRUE(testsupport::EndsWithin(30, [&] {
        for (const Doc& d : docs) {
            CXMLFile file;
            Load(file, d.text);
        }
    }));
    for (const Doc& d : docs) {
        CXMLFile file;
        ASSERT_EQ(Load(file, d.text), 1) << d.text.substr(0, 16);
        CXMLElement* r = file.GetRoot()->FindParam("r");
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->GetChildNumber(), kEach);
        for (CXMLElement* a = r->GetFirstChildXml(); a; a = r->GetNextChild()) {
            const char* read = d.value ? a->FindParam("v")->GetValue() : a->GetLastChild()->GetElementName();
            EXPECT_TRUE(read == d.read) << d.text.substr(0, 16);
        }
    }
}

// A budget counts the elements (kept or not), attributes and texts a load reads: a document that holds more is
// refused, and what was read before the budget ran out stays under the root.
TEST(XMLParse, ABudgetRefusesADocumentThatHoldsMoreItems) {
    const struct {
        std::string doc;
        unsigned long items;
    } cases[] = {
        {"<a x=\"1\"><b>t</b></a>", 4},
        {"<?xml version=\"1.0\"?><a></a><b y='2' z='3'></b>", 7},
        {"<r><c></c><c></c></r>", 5},
        {"<ax=\"1\"></ax>", 3},
    };
    for (const auto& c : cases) {
        CXMLFile file;
        file.SetBudget(c.items);
        EXPECT_EQ(Load(file, c.doc), 1) << c.doc;
        file.SetBudget(c.items - 1);
        EXPECT_EQ(Load(file, c.doc), 0) << c.doc;
    }
    CXMLFile file;
    file.SetBudget(4);
    EXPECT_EQ(Load(file, "<a></a><b></b><c></c><d></d>"), 0);
    EXPECT_EQ(Dump(file.GetRoot()), "XML:ROOT(a(#),b(#))");
}

TEST(XMLParse, NullStreamLeavesNoRoot) {
    CXMLFile file;
    ASSERT_EQ(Load(file, "<a></a>"), 1);
    EXPECT_EQ(file.LoadFromStream(nullptr, 10), 0);
    EXPECT_EQ(file.GetRoot(), nullptr);
}

TEST(XMLParse, LongNamesAndValuesAndDeepNesting) {
    const std::string name(300, 'n'), value(300, 'v'), text(5000, 't');
    CXMLFile file;
    ASSERT_EQ(Load(file, "<" + name + " " + name + "=\"" + value + "\">" + text + "</" + name + ">"), 1);
    CXMLElement* e = file.GetRoot()->FindParam(name.c_str());
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->FindParam(name.c_str()), nullptr);
    EXPECT_EQ(std::string(e->FindParam(name.c_str())->GetValue()), value);
    EXPECT_EQ(std::string(e->GetLastChild()->GetElementName()), text);

    auto nested = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i) s += "<e" + std::to_string(i) + ">";
        for (int i = depth - 1; i >= 0; --i) s += "</e" + std::to_string(i) + ">";
        return s;
    };
    EXPECT_EQ(Load(file, nested(100)), 1);
    EXPECT_EQ(Load(file, nested(CXMLFile::kMaxDepth + 10)), 0);
}

// Element names are read up to 512 bytes: a longer tag opens an element that no end tag closes. Inside the deepest
// nesting, long values and texts read whole.
TEST(XMLParse, LongTagsValuesAndTextsInsideDeepNesting) {
    struct Case {
        std::string doc;
        int result;
        std::string tree;
    };
    // inner inside 250 nested elements; its own tree is innerTree.
    auto nested = [](const std::string& inner, int result, const std::string& innerTree) {
        std::string open, close, treeOpen, treeClose;
        for (int i = 0; i < 250; ++i) {
            const std::string name = "n" + std::to_string(i);
            open += "<" + name + ">";
            close.insert(0, "</" + name + ">");
            treeOpen += name + "(";
            treeClose += ")";
        }
        return Case{open + inner + close, result, "XML:ROOT(" + treeOpen + innerTree + treeClose + ")"};
    };
    const std::string name512(512, 'y'), name513(513, 'y'), longName(100000, 'y'), value(100000, 'v');
    std::string text, read;
    while (text.size() < 100000) {
        text += "a &amp; b\tc\n";
        read += "a & b\tc\n";
    }
    const Case cases[] = {
        {"<" + name512 + ">x</" + name512 + ">", 1, "XML:ROOT(" + name512 + "(#x))"},
        {"<" + name513 + ">x</" + name513 + ">", 0, "XML:ROOT()"},
        {"<a><" + name513 + "></" + name513 + "><b></b></a>", 0, "XML:ROOT(a())"},
        nested("<" + longName + ">", 0, ""),
        nested("<" + longName, 0, ""),
        nested("<" + longName + "></" + longName + ">", 0, ""),
        nested(text, 1, "#" + read),
        nested("<v a=\"" + value + "\"></v>", 1, "v(@a=" + value + ",#)"),
    };
    for (const Case& c : cases) {
        CXMLFile file;
        EXPECT_EQ(Load(file, c.doc), c.result) << c.doc.substr(0, 80);
        ASSERT_NE(file.GetRoot(), nullptr);
        EXPECT_TRUE(Dump(file.GetRoot()) == c.tree) << c.doc.substr(0, 80);
    }
}

// A name runs back to the preceding blank over earlier values; only the 512 bytes before the "=" are looked at.
TEST(XMLParse, AttributeNamesLookBackAtMost512Bytes) {
    CXMLFile file;
    ASSERT_EQ(Load(file, "<?xml x=\"1\"y=\"2\"?><a></a>"), 1);
    CXMLElement* root = file.GetRoot();
    EXPECT_STREQ(root->FindParam("x")->GetValue(), "1");
    ASSERT_NE(root->FindParam("x=1y"), nullptr);
    EXPECT_STREQ(root->FindParam("x=1y")->GetValue(), "2");

    const std::string name = std::string(100, 'h') + std::string(512, 'n');
    ASSERT_EQ(Load(file, "<?xml " + name + "=\"v\"?><a></a>"), 1);
    EXPECT_EQ(file.GetRoot()->FindParam(name.c_str()), nullptr);
    ASSERT_NE(file.GetRoot()->FindParam(name.substr(100).c_str()), nullptr);
}

// Attributes run together without blanks would each be named after all those before it (512 bytes each for 4 bytes
// of file): such a document does not read, where the same attributes written apart read whole.
TEST(XMLParse, AttributeNamesNeverOutgrowTheDocument) {
    std::string apart = "<a", together = "<a ";
    for (int i = 0; i < 2000; ++i) {
        apart += " x" + std::to_string(i) + "=\"\"";
        together += "x=\"\"";
    }
    CXMLFile file;
    ASSERT_EQ(Load(file, apart + "></a>"), 1);
    ASSERT_NE(file.GetRoot()->FindParam("a"), nullptr);
    EXPECT_NE(file.GetRoot()->FindParam("a")->FindParam("x1999"), nullptr);
    CXMLFile hostile;
    EXPECT_EQ(Load(hostile, together + "></a>"), 0);
}

TEST(XMLElementNode, FindParamIsExactAndMovesTheCursor) {
    CXMLFile file;
    ASSERT_EQ(Load(file, "<a><Name>1</Name><name>2</name></a>"), 1);
    CXMLElement* a = file.GetRoot()->FindParam("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetChildNumber(), 2);
    EXPECT_EQ(a->FindParam("NAME"), nullptr);
    EXPECT_EQ(a->GetCurrentChild(), nullptr);
    CXMLElement* lower = a->FindParam("name");
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(a->GetCurrentChild(), lower);
    EXPECT_EQ(a->GetLastChild(), lower);
    EXPECT_EQ(lower->GetFirstChildXml()->GetElementName(), std::string("2"));
}

TEST(XMLElementNode, TypedValuesTable) {
    CXMLElement e;
    e.Create("v", XML_ATTRIBUTE);
    struct Case {
        std::function<void()> set;
        const char* text;
    } cases[] = {
        {[&] { e.SetValue(-5); }, "-5"},
        {[&] { e.SetValue(true); }, "1"},
        {[&] { e.SetValue(false); }, "0"},
        {[&] { e.SetValue(1.5); }, "1.500"},
        {[&] { e.SetValue(123456L); }, "123456"},
        {[&] { e.SetValue(RECT{1, -2, 300, 400}); }, "1,-2,300,400"},
        {[&] { e.SetValue(COLORREF(153 | 102 << 8 | 51 << 16)); }, "153,102,51"},
        {[&] { e.SetValue(COLORREF(0xFFFFFFFF)); }, "-1,-1,-1"},
    };
    for (const auto& c : cases) {
        c.set();
        EXPECT_STREQ(e.GetValue(), c.text);
    }

    e.SetValue("1,-2,300,400");
    RECT rc = e.GetRectValue();
    EXPECT_EQ(rc.left, 1);
    EXPECT_EQ(rc.top, -2);
    EXPECT_EQ(rc.right, 300);
    EXPECT_EQ(rc.bottom, 400);

    struct Colour {
        const char* text;
        COLORREF value;
    } colours[] = {{"153,102,51", 153 | 102 << 8 | 51 << 16}, {"-1,0,0", 0xFFFFFFFF}, {"0,0,-1", 0xFFFFFFFF},
                   {"256,0,0", 0}};
    for (const auto& c : colours) {
        e.SetValue(c.text);
        EXPECT_EQ(e.GetColorValue(), c.value) << c.text;
    }
    e.SetValue("42");
    EXPECT_EQ(e.GetIntValue(), 42);
    EXPECT_TRUE(e.GetBoolValue());
    EXPECT_EQ(e.GetLongValue(), 42);
    EXPECT_DOUBLE_EQ(e.GetDoubleValue(), 42.0);
}

TEST_F(XMLFileOnDisk, SaveIsByteExactWithCrLfAndLoadsBack) {
    CXMLFile file;
    ASSERT_EQ(Load(file, "<a x=\"1\"><b>t</b></a>"), 1);
    ASSERT_EQ(file.SaveToFile(path_.c_str()), 1);
    EXPECT_EQ(ReadBytes(),
              "<?xml version=\"1.0\"?>\r\n<a x=\"1\" >\r\n<b>\r\n<text>t</text>\r\n</b>\r\n</a>\r\n");

    CXMLFile again;
    ASSERT_EQ(again.LoadFromFile(path_.c_str()), 1);
    EXPECT_EQ(Dump(again.GetRoot()), "XML:ROOT(@version=1.0,a(@x=1,b(text(#t))))");
}

TEST_F(XMLFileOnDisk, ShapePropertiesRoundTripWithEscapedTexts) {
    const std::string title = "Say \"hi\" <now> & 'then' = \xe9t\xe9", note = "line one\nline <two> & \"three\"";
    CXMLFile file;
    CXMLElement* root = file.CreateRoot();
    CXMLElement* shape = new CXMLElement;
    shape->Create("shape", XML_ELEMENT);
    root->AppendChild(shape);
    auto attribute = [&](const char* name, auto value) {
        CXMLElement* a = new CXMLElement;
        a->Create(name, XML_ATTRIBUTE);
        a->SetValue(value);
        shape->AppendChild(a);
    };
    attribute("title", title.c_str());
    attribute("rect", RECT{10, 20, 110, 220});
    attribute("colour", COLORREF(0x336699));
    CXMLElement* text = new CXMLElement;
    text->Create(note.c_str(), XML_TEXT);
    shape->AppendChild(text);
    ASSERT_EQ(file.SaveToFile(path_.c_str()), 1);

    CXMLFile loaded;
    ASSERT_EQ(loaded.LoadFromFile(path_.c_str()), 1);
    CXMLElement* s = loaded.GetRoot()->FindParam("shape");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s->FindParam("title")->GetValue()), title);
    RECT rc = s->FindParam("rect")->GetRectValue();
    EXPECT_EQ(rc.right, 110);
    EXPECT_EQ(rc.bottom, 220);
    EXPECT_EQ(s->FindParam("colour")->GetColorValue(), COLORREF(0x336699));
    CXMLElement* t = s->FindParam("text");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::string(t->GetFirstChildXml()->GetElementName()), note);
}

TEST_F(XMLFileOnDisk, FailuresTable) {
    CXMLFile file;
    EXPECT_EQ(file.SaveToFile(path_.c_str()), 0);  // no root
    CXMLElement* root = file.CreateRoot();
    CXMLElement* onlyAttribute = new CXMLElement;
    onlyAttribute->Create("version", XML_ATTRIBUTE);
    root->AppendChild(onlyAttribute);
    EXPECT_EQ(file.SaveToFile(path_.c_str()), 0);
    CXMLElement* a = new CXMLElement;
    a->Create("a", XML_ELEMENT);
    root->AppendChild(a);
    EXPECT_EQ(file.SaveToFile((dir_ + "/missing/x.aut").c_str()), 0);

    EXPECT_EQ(file.LoadFromFile((dir_ + "/absent.aut").c_str()), 0);
    std::ofstream(path_, std::ios::binary).close();
    EXPECT_EQ(file.LoadFromFile(path_.c_str()), 0);  // empty file
}

// Diagrams are opened on the UI thread: only an ordinary file of a diagram's size is read, at once. A FIFO would
// wait for a writer, a link to /dev/zero would grow until memory runs out, and a diagram padded far past any
// real one is refused from its size alone.
TEST_F(XMLFileOnDisk, OnlyOrdinaryFilesOfADiagramsSizeAreRead) {
    const std::string diagram = "<?xml version=\"1.0\"?>\r\n<MainEditor Zoom=\"1.000\" >\r\n</MainEditor>\r\n";
    const testsupport::HostileFiles files(tmp_, ".aut", diagram, CXMLFile::kMaxFileBytes + 1);
    const struct {
        std::string path;
        int result;
    } cases[] = {
        {files.fifo, 0}, {files.zero, 0}, {files.huge, 0}, {tmp_.MakeDir("folder.aut"), 0},
        {tmp_.Write("real.aut", diagram), 1},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(testsupport::EndsWithin(60, [&] { CXMLFile().LoadFromFile(c.path.c_str()); })) << c.path;
        CXMLFile file;
        EXPECT_EQ(file.LoadFromFile(c.path.c_str()), c.result) << c.path;
    }
    CXMLFile file;
    ASSERT_EQ(file.LoadFromFile(tmp_.File("real.aut").c_str()), 1);
    EXPECT_EQ(Dump(file.GetRoot()), "XML:ROOT(@version=1.0,MainEditor(@Zoom=1.000,#\n))");
}

