#include "foundation/XMLFile.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "plat/codepage.h"
#include "plat/kernel.h"

namespace SkyvaneLib {

namespace {

constexpr const char* kRootName = "XML:ROOT";
constexpr COLORREF kNoColour = 0xFFFFFFFFu;
constexpr unsigned long kMaxNameWalk = 512;

char* CopyText(const char* text) {
    size_t n = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (copy) std::memcpy(copy, text, n + 1);
    return copy;
}

bool IsQuote(unsigned char c) { return c == '"' || c == '\''; }
bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Texts and values are written with & < > " as entities so that any text reads back as it was saved.
void AppendEscaped(std::string& out, const char* text) {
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

// Named entities and numeric references back to CP1252 bytes; anything that is not a well-formed reference is
// kept as it stands (files written before escaping may hold a bare "&").
std::string Unescape(std::string_view text) {
    if (text.find('&') == std::string_view::npos) return std::string(text);
    static const struct {
        const char* name;
        char c;
    } kNamed[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        size_t semi = text.find(';', i + 1);
        if (semi == std::string_view::npos || semi - i > 12) {
            out += '&';
            continue;
        }
        std::string_view ref = text.substr(i + 1, semi - i - 1);
        bool done = false;
        if (ref.size() > 1 && ref[0] == '#') {
            bool hex = ref[1] == 'x' || ref[1] == 'X';
            std::string digits(ref.substr(hex ? 2 : 1));
            char* stop = nullptr;
            unsigned long cp = digits.empty() ? 0 : std::strtoul(digits.c_str(), &stop, hex ? 16 : 10);
            if (!digits.empty() && stop && *stop == '\0' && cp > 0 && cp <= 0x10FFFF &&
                std::isxdigit(static_cast<unsigned char>(digits[0]))) {
                out += plat::UnicodeToCp1252(static_cast<char32_t>(cp));
                done = true;
            }
        } else {
            for (const auto& e : kNamed)
                if (ref == e.name) {
                    out += e.c;
                    done = true;
                    break;
                }
        }
        if (done)
            i = semi;
        else
            out += '&';
    }
    return out;
}

// The attribute name before the "=" at eq: back to the preceding blank, skipping quotes, stopping at "!", "<",
// ">" or "?". Only the kMaxNameWalk bytes before the "=" are looked at, so a run of bytes without a blank costs
// no more than that at every "=".
std::string AttributeNameBefore(const unsigned char* b, unsigned long first, unsigned long eq) {
    unsigned long start = eq - first > kMaxNameWalk ? eq - kMaxNameWalk : first;
    for (unsigned long j = eq; j > start; --j) {
        const unsigned char p = b[j - 1];
        if (IsBlank(p) || p == '!' || p == '<' || p == '>' || p == '?') {
            start = j;
            break;
        }
    }
    std::string name(reinterpret_cast<const char*>(b) + start, eq - start);
    name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return IsQuote(static_cast<unsigned char>(c)); }),
               name.end());
    return name;
}

}  // namespace

// ---------------------------------------------------------------- CXMLElement

CXMLElement::CXMLElement()
    : m_type(static_cast<XML_ELEMENT_TYPE>(0)), m_pName(nullptr), m_nChildCount(0), m_pFirstChild(nullptr),
      m_pCursor(nullptr), m_pLastChild(nullptr), m_pValue(nullptr) {}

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

void CXMLElement::Create(const char* name, XML_ELEMENT_TYPE type) {
    if (!name) return;
    m_type = type;
    std::free(m_pName);
    m_pName = CopyText(name);
}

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

CXMLElement* CXMLElement::GetNextChild() {
    if (m_pCursor) m_pCursor = m_pCursor->next;
    return m_pCursor ? m_pCursor->element : nullptr;
}

CXMLElement* CXMLElement::GetCurrentChild() { return m_pCursor ? m_pCursor->element : nullptr; }

CXMLElement* CXMLElement::GetLastChild() { return m_pLastChild ? m_pLastChild->element : nullptr; }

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

void CXMLElement::SetValue(const bool& value) { SetValue(value ? "1" : "0"); }

// Numbers are written and read without the locale: a file saved under a French locale must not say "1,000".
void CXMLElement::SetValue(const double& value) {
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

void CXMLElement::SetValue(const COLORREF& colour) {
    char text[48];
    if (colour == kNoColour)
        std::snprintf(text, sizeof text, "-1,-1,-1");
    else
        std::snprintf(text, sizeof text, "%d,%d,%d", int(colour & 0xFF), int((colour >> 8) & 0xFF),
                      int((colour >> 16) & 0xFF));
    SetValue(text);
}

int CXMLElement::GetIntValue() const { return m_pValue ? std::atoi(m_pValue) : 0; }
long CXMLElement::GetLongValue() const { return m_pValue ? std::atol(m_pValue) : 0; }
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

RECT CXMLElement::GetRectValue() const {
    RECT rc{0, 0, 0, 0};
    if (m_pValue) std::sscanf(m_pValue, "%d,%d,%d,%d", &rc.left, &rc.top, &rc.right, &rc.bottom);
    return rc;
}

COLORREF CXMLElement::GetColorValue() const {
    int red = 0, green = 0, blue = 0;
    if (m_pValue) std::sscanf(m_pValue, "%d,%d,%d", &red, &green, &blue);
    if (red == -1 || green == -1 || blue == -1) return kNoColour;
    return COLORREF(red & 0xFF) | COLORREF(green & 0xFF) << 8 | COLORREF(blue & 0xFF) << 16;
}

// ---------------------------------------------------------------- CXMLFile

CXMLFile::CXMLFile() : m_nSize(0), m_pBuffer(nullptr), m_pRoot(nullptr) {}

CXMLFile::~CXMLFile() { Unload(); }

void CXMLFile::Unload() {
    delete m_pRoot;
    m_pRoot = nullptr;
    std::free(m_pBuffer);
    m_pBuffer = nullptr;
    m_nSize = 0;
}

CXMLElement* CXMLFile::CreateRoot() {
    Unload();
    m_pRoot = new CXMLElement;
    m_pRoot->Create(kRootName, XML_ELEMENT);
    return m_pRoot;
}

int CXMLFile::ParseLoaded() {
    m_pRoot = new CXMLElement;
    m_pRoot->Create(kRootName, XML_ELEMENT);
    return ParseXMLElement(m_pRoot, 0, m_nSize, 0, false) ? 1 : 0;
}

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
    for (size_t i = 0; i < bytes.size(); ++i)
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) bytes[kept++] = bytes[i];
    if (kept == 0) return 0;

    m_pBuffer = static_cast<unsigned char*>(std::malloc(kept + 1));
    if (!m_pBuffer) return 0;
    std::memcpy(m_pBuffer, bytes.data(), kept);
    m_pBuffer[kept] = 0;
    m_nSize = static_cast<unsigned long>(kept);
    return ParseLoaded();
}

// Scans bytes [first, end) and appends what it finds to element; runs again on the content of each element it
// closes. startsInTag: the range begins inside a start tag, so it opens with that tag's attributes.
int CXMLFile::ParseXMLElement(CXMLElement* element, unsigned long first, unsigned long end, int depth,
                              bool startsInTag) {
    if (depth > kMaxDepth) return 0;
    const unsigned char* b = m_pBuffer;
    std::string token, childName, closePattern;
    int mode = 0;  // 0 idle, 1 collecting a token
    bool tagPending = false;  // a "<" was seen whose token has not been used yet
    bool sawTag = false;
    bool childOpen = false;
    bool childStartsInTag = false;
    bool inTag = startsInTag;
    unsigned long textStart = first, childStart = 0, tagStart = 0;
    int result = 0;

    for (unsigned long i = first; i < end; ++i) {
        unsigned char c = b[i];
        bool complete = false;
        switch (c) {
        case '<':
            token.clear();
            tagPending = true;
            sawTag = true;
            inTag = true;
            tagStart = i;
            break;
        case '!':
        case '?': mode = 0; break;
        case ' ': complete = mode != 0; break;
        case '>':
            textStart = i + 1;
            complete = true;
            inTag = false;
            break;
        case '=': {
            if (!inTag) break;
            // The value is the quoted text after the "="; its bytes are taken whole, so a blank or an "=" inside
            // it is not read as markup. The name runs back to the preceding blank.
            unsigned long open = i + 1;
            while (open < end && IsBlank(b[open])) ++open;
            if (open >= end || !IsQuote(b[open])) break;
            unsigned long close = open + 1;
            while (close < end && b[close] != b[open]) ++close;
            if (close >= end) break;
            if (!childOpen) {
                std::string name = AttributeNameBefore(b, first, i);
                if (!name.empty()) {
                    CXMLElement* attribute = new CXMLElement;
                    attribute->Create(name.c_str(), XML_ATTRIBUTE);
                    if (close > open + 1)
                        attribute->SetValue(
                            Unescape(std::string_view(reinterpret_cast<const char*>(b) + open + 1, close - open - 1))
                                .c_str());
                    element->AppendChild(attribute);
                }
            }
            i = close;
            break;
        }
        default:
            if (mode == 1) token += static_cast<char>(c);
        }

        if (complete && tagPending) {
            tagPending = false;
            if (!token.empty()) {
                if (!childOpen) {
                    childOpen = true;
                    childName = token;
                    closePattern = "/" + token;
                    childStart = i + 1;
                    childStartsInTag = c == ' ';
                } else if (token == closePattern) {
                    CXMLElement* child = new CXMLElement;
                    child->Create(childName.c_str(), XML_ELEMENT);
                    element->AppendChild(child);
                    childOpen = false;
                    result = ParseXMLElement(child, childStart, tagStart, depth + 1, childStartsInTag);
                    if (!result) return 0;
                } else {
                    result = 0;  // another tag inside the open child: the child's own scan reads it
                }
            }
        }
        if (complete || c == ' ') mode = 0;
        if (c == '<') mode = 1;
    }

    if (!sawTag) {
        std::string text =
            Unescape(std::string_view(reinterpret_cast<const char*>(b) + textStart, end > textStart ? end - textStart : 0));
        CXMLElement* node = new CXMLElement;
        node->Create(text.c_str(), XML_TEXT);
        element->AppendChild(node);
        return 1;
    }
    return result;
}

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
    for (char c : doc) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return result;
}

int CXMLFile::SaveToFile(const char* path) {
    if (!path) return 0;
    std::string bytes;
    const int result = SaveToBytes(bytes);
    if (!m_pRoot || bytes.empty()) return 0;
    plat::FilePtr f(plat::OpenFile(path, "wb"));
    if (!f) return 0;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
    if (std::fclose(f.release()) != 0) written = false;
    return written ? result : 0;
}

}  // namespace SkyvaneLib
