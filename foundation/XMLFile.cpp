/*
 * Builds an in-memory XML tree, reads it from bytes and writes it back to bytes. Each element owns
 * its malloc'd name and value and a singly linked list of children. A single cursor per element is
 * moved by GetFirstChildXml, GetNextChild and FindParam, so two walks of the same element at once
 * disturb each other. A load copies the input into a NUL-terminated buffer, then the scanner fills
 * a fresh "XML:ROOT" element under the depth limit and the item budget. A save writes each root
 * child recursively, attributes first, then turns line feeds into CR LF.
 */
#include "foundation/XMLFile.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/XMLScanner.h"
#include "plat/codepage.h"
#include "plat/kernel.h"

namespace SkyvaneLib {

namespace {

constexpr const char* kRootName = "XML:ROOT";
constexpr COLORREF kNoColour = 0xFFFFFFFFu;

// The copy is freed with free; it is null when allocation fails, so a name or value can end up
// null.
char* CopyText(const char* text) {
    size_t n = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (copy) std::memcpy(copy, text, n + 1);
    return copy;
}

// Texts and values are written with & < > " as entities so that any text reads back as it was saved.
void AppendEscaped(std::string& out, const char* text) {
    // A null text appends nothing. The single quote is left as it is, since attribute values are
    // written between double quotes.
    for (; text && *text; ++text) {
        switch (*text) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += *text;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- CXMLElement

CXMLElement::CXMLElement()
    : m_type(static_cast<XML_ELEMENT_TYPE>(0)), m_pName(nullptr), m_nChildCount(0), m_pFirstChild(nullptr),
      m_pCursor(nullptr), m_pLastChild(nullptr), m_pValue(nullptr) {}

// Each owned child is deleted, and that child frees its own subtree the same way, so freeing
// recurses as deep as the tree.
CXMLElement::~CXMLElement() {
    ChildNode* node = m_pFirstChild;
    while (node) {
        ChildNode* next = node->next;
        delete node->element;
        delete node;
        node = next;
    }
    std::free(m_pName);
    std::free(m_pValue);
}

// A null name leaves the element unchanged, its type included.
void CXMLElement::Create(const char* name, XML_ELEMENT_TYPE type) {
    if (!name) return;
    m_type = type;
    std::free(m_pName);
    m_pName = CopyText(name);
}

// The tail pointer makes each append O(1). On the first child the cursor is set too, so
// GetCurrentChild returns it without a walk. A null child is ignored and not counted.
void CXMLElement::AppendChild(CXMLElement* child) {
    if (!child) return;
    ChildNode* node = new ChildNode{child, nullptr};
    if (m_pLastChild)
        m_pLastChild->next = node;
    else
        m_pFirstChild = m_pCursor = node;
    m_pLastChild = node;
    ++m_nChildCount;
}

CXMLElement* CXMLElement::GetFirstChildXml() {
    m_pCursor = m_pFirstChild;
    return m_pCursor ? m_pCursor->element : nullptr;
}

// Once the cursor has run past the end it stays null, so later calls keep returning null until
// GetFirstChildXml resets it.
CXMLElement* CXMLElement::GetNextChild() {
    if (m_pCursor) m_pCursor = m_pCursor->next;
    return m_pCursor ? m_pCursor->element : nullptr;
}

CXMLElement* CXMLElement::GetCurrentChild() { return m_pCursor ? m_pCursor->element : nullptr; }

CXMLElement* CXMLElement::GetLastChild() { return m_pLastChild ? m_pLastChild->element : nullptr; }

// After a miss the cursor is null, so a following GetNextChild returns null. A null name never
// matches.
CXMLElement* CXMLElement::FindParam(const char* name) {
    for (m_pCursor = m_pFirstChild; m_pCursor; m_pCursor = m_pCursor->next) {
        const char* childName = m_pCursor->element->m_pName;
        if (name && childName && std::strcmp(childName, name) == 0) return m_pCursor->element;
    }
    return nullptr;
}

void CXMLElement::SetValue(const char* text) {
    if (!text) return;
    std::free(m_pValue);
    m_pValue = CopyText(text);
}

void CXMLElement::SetValue(const int& value) {
    char text[32];
    std::snprintf(text, sizeof text, "%d", value);
    SetValue(text);
}

void CXMLElement::SetValue(const long& value) {
    char text[32];
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(value));
    SetValue(text);
}

// Stored as 1 or 0, which GetBoolValue reads back through GetIntValue.
void CXMLElement::SetValue(const bool& value) { SetValue(value ? "1" : "0"); }

// Numbers are written and read without the locale: a file saved under a French locale must not say "1,000".
void CXMLElement::SetValue(const double& value) {
    // Fixed notation with three decimals: 2.5 becomes "2.500" and 1/3 becomes "0.333". One byte is
    // held back because to_chars writes no terminator.
    char text[512];
    const auto written = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, 3);
    *written.ptr = 0;
    SetValue(text);
}

void CXMLElement::SetValue(const RECT& value) {
    char text[64];
    std::snprintf(text, sizeof text, "%d,%d,%d,%d", value.left, value.top, value.right, value.bottom);
    SetValue(text);
}

// COLORREF keeps red in the low byte, so 0x00336699 is written "153,102,51".
void CXMLElement::SetValue(const COLORREF& colour) {
    char text[48];
    if (colour == kNoColour)
        std::snprintf(text, sizeof text, "-1,-1,-1");
    else
        std::snprintf(text, sizeof text, "%d,%d,%d", int(colour & 0xFF), int((colour >> 8) & 0xFF),
                      int((colour >> 16) & 0xFF));
    SetValue(text);
}

// A missing value reads as 0. atoi stops at the first non-digit, so "12px" gives 12.
int CXMLElement::GetIntValue() const { return m_pValue ? std::atoi(m_pValue) : 0; }
long CXMLElement::GetLongValue() const { return m_pValue ? std::atol(m_pValue) : 0; }
// from_chars takes neither leading spaces nor a plus sign, so both are skipped first. Text it
// cannot read leaves 0.0, because from_chars does not touch the value on failure.
double CXMLElement::GetDoubleValue() const {
    if (!m_pValue) return 0.0;
    const char* first = m_pValue;
    while (std::isspace(static_cast<unsigned char>(*first))) ++first;
    if (*first == '+') ++first;
    double value = 0.0;
    std::from_chars(first, first + std::strlen(first), value);
    return value;
}
bool CXMLElement::GetBoolValue() const { return GetIntValue() != 0; }

// Fields that fail to parse stay 0: "1,2" gives left 1, top 2, right 0 and bottom 0.
RECT CXMLElement::GetRectValue() const {
    RECT rc{0, 0, 0, 0};
    if (m_pValue) std::sscanf(m_pValue, "%d,%d,%d,%d", &rc.left, &rc.top, &rc.right, &rc.bottom);
    return rc;
}

// Any component of -1 means no colour, which is what SetValue writes for it. Other components are
// masked to one byte, so 300 becomes 44.
COLORREF CXMLElement::GetColorValue() const {
    int red = 0, green = 0, blue = 0;
    if (m_pValue) std::sscanf(m_pValue, "%d,%d,%d", &red, &green, &blue);
    if (red == -1 || green == -1 || blue == -1) return kNoColour;
    return COLORREF(red & 0xFF) | COLORREF(green & 0xFF) << 8 | COLORREF(blue & 0xFF) << 16;
}

// ---------------------------------------------------------------- CXMLFile

CXMLFile::CXMLFile() : m_nSize(0), m_pBuffer(nullptr), m_pRoot(nullptr), m_nBudget(ULONG_MAX) {}

CXMLFile::~CXMLFile() { Unload(); }

// Runs before every load and from CreateRoot, so no previous tree or buffer survives a new
// document.
void CXMLFile::Unload() {
    delete m_pRoot;
    m_pRoot = nullptr;
    std::free(m_pBuffer);
    m_pBuffer = nullptr;
    m_nSize = 0;
}

// Starts an empty document to build and save. The root stays owned by the file.
CXMLElement* CXMLFile::CreateRoot() {
    Unload();
    m_pRoot = new CXMLElement;
    m_pRoot->Create(kRootName, XML_ELEMENT);
    return m_pRoot;
}

// Parses the whole buffer from 0 to m_nSize. The root is kept even when the parse fails, along
// with whatever was read before the failure.
int CXMLFile::ParseLoaded() {
    m_pRoot = new CXMLElement;
    m_pRoot->Create(kRootName, XML_ELEMENT);
    return ParseXMLElement(m_pRoot, 0, m_nSize) ? 1 : 0;
}

// Unlike LoadFromFile, the bytes are taken as they are (CR LF kept), and an empty stream still
// gets a root and a parse.
int CXMLFile::LoadFromStream(const unsigned char* bytes, unsigned long length) {
    Unload();
    if (!bytes) return 0;
    m_pBuffer = static_cast<unsigned char*>(std::malloc(length + 1));
    if (!m_pBuffer) return 0;
    if (length) std::memcpy(m_pBuffer, bytes, length);
    m_pBuffer[length] = 0;
    m_nSize = length;
    return ParseLoaded();
}

int CXMLFile::LoadFromFile(const char* path) {
    Unload();
    if (!path) return 0;
    // Only an ordinary file, and one of a document's size: a FIFO, a device or a huge file is refused at once.
    std::vector<uint8_t> bytes;
    if (plat::ReadWholeFile(path, kMaxFileBytes, bytes) != plat::FileRead::Ok) return 0;

    // Read as a text file: each CR LF is one line feed.
    size_t kept = 0;
    // The buffer is compacted in place, and a CR is dropped only when an LF follows it: "a\r\nb\r"
    // becomes "a\nb\r".
    for (size_t i = 0; i < bytes.size(); ++i)
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) bytes[kept++] = bytes[i];
    // Only an empty file gets here, since a lone CR is kept; it fails with no root, so GetRoot
    // returns null.
    if (kept == 0) return 0;

    m_pBuffer = static_cast<unsigned char*>(std::malloc(kept + 1));
    if (!m_pBuffer) return 0;
    std::memcpy(m_pBuffer, bytes.data(), kept);
    m_pBuffer[kept] = 0;
    m_nSize = static_cast<unsigned long>(kept);
    std::vector<uint8_t>().swap(bytes);  // one copy of the file while the tree is built
    return ParseLoaded();
}

int CXMLFile::ParseXMLElement(CXMLElement* element, unsigned long first, unsigned long end) {
    return XmlScanner(m_pBuffer, first, end, kMaxDepth, m_nBudget).Run(element);
}

// Attributes are written only while they lead the child list. The first other child closes the
// opening tag, and any attribute after it falls to the default case, which writes nothing. A text
// is written as a <text> element holding its escaped name. For example, element a with attribute
// x="1" and text hi gives <a x="1" >, <text>hi</text>, </a> on three lines. The element's cursor
// is used, so no caller may be walking the same element meanwhile.
int CXMLFile::SaveXMLElement(CXMLElement* element, void* out) {
    std::string& s = *static_cast<std::string*>(out);
    switch (element->GetElementType()) {
    case XML_ELEMENT: {
        s += '<';
        s += element->GetElementName() ? element->GetElementName() : "";
        CXMLElement* child = element->GetFirstChildXml();
        for (; child && child->GetElementType() == XML_ATTRIBUTE; child = element->GetNextChild()) {
            s += ' ';
            s += child->GetElementName() ? child->GetElementName() : "";
            s += "=\"";
            AppendEscaped(s, child->GetValue());
            s += "\" ";
        }
        s += ">\n";
        for (; child; child = element->GetNextChild()) SaveXMLElement(child, out);
        s += "</";
        s += element->GetElementName() ? element->GetElementName() : "";
        s += ">\n";
        return 1;
    }
    case XML_TEXT:
        s += "<text>";
        AppendEscaped(s, element->GetElementName());
        s += "</text>\n";
        return 1;
    default: return 1;
    }
}

// Leading attributes of the root are skipped because they have no tag to go in. A root with only
// attributes, or with no children, gives 0 and empty output. The result is that of the last child
// saved.
int CXMLFile::SaveToBytes(std::string& out) {
    out.clear();
    if (!m_pRoot) return 0;
    CXMLElement* child = m_pRoot->GetFirstChildXml();
    while (child && child->GetElementType() == XML_ATTRIBUTE) child = m_pRoot->GetNextChild();
    if (!child) return 0;

    std::string doc = "<?xml version=\"1.0\"?>\n";
    int result = 0;
    for (; child; child = m_pRoot->GetNextChild()) result = SaveXMLElement(child, &doc);

    // Written as a text file: each line feed becomes CR LF.
    out.reserve(doc.size() + doc.size() / 8);
    // This undoes LoadFromFile's CR LF conversion, so text that is saved and then loaded reads
    // back the same.
    for (char c : doc) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return result;
}

// SaveToBytes clears its output when it fails, so an empty result returns before the open, and no
// existing file is created or truncated.
int CXMLFile::SaveToFile(const char* path) {
    if (!path) return 0;
    std::string bytes;
    const int result = SaveToBytes(bytes);
    if (!m_pRoot || bytes.empty()) return 0;
    plat::FilePtr f(plat::OpenFile(path, "wb"));
    if (!f) return 0;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
    // The close is checked too, because buffered data can fail to reach the file only when the
    // file is closed.
    if (std::fclose(f.release()) != 0) written = false;
    return written ? result : 0;
}

}  // namespace SkyvaneLib
