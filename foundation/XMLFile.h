// A small XML document model: a tree of elements, attributes and texts, read with a hand-written scanner from a
// file or a memory buffer and written back to a file. Web replies, calendar events and diagram files use it.
#pragma once

#include <string>

#include "plat/wintypes.h"

namespace SkyvaneLib {

typedef enum _XML_ELEMENT_TYPE {
    XML_ELEMENT = 1,
    XML_ATTRIBUTE = 2,
    XML_TEXT = 3
} XML_ELEMENT_TYPE;

class CXMLElement {
public:
    CXMLElement();
    virtual ~CXMLElement();
    CXMLElement(const CXMLElement&) = delete;
    CXMLElement& operator=(const CXMLElement&) = delete;

    void Create(const char* name, XML_ELEMENT_TYPE type);
    // The element takes ownership of the child.
    void AppendChild(CXMLElement* child);

    CXMLElement* GetFirstChildXml();
    CXMLElement* GetNextChild();
    CXMLElement* GetCurrentChild();
    CXMLElement* GetLastChild();
    // The first child named exactly so (case-sensitive); the cursor stays on it.
    CXMLElement* FindParam(const char* name);

    XML_ELEMENT_TYPE GetElementType() const { return m_type; }
    char* GetElementName() const { return m_pName; }
    int GetChildNumber() const { return m_nChildCount; }
    char* GetValue() const { return m_pValue; }

    void SetValue(const char* text);
    void SetValue(const int& value);
    void SetValue(const long& value);
    void SetValue(const bool& value);
    void SetValue(const double& value);
    void SetValue(const RECT& value);
    // A colour: "red,green,blue"; CLR_INVALID (all bits set) is written -1,-1,-1.
    void SetValue(const COLORREF& colour);

    int GetIntValue() const;
    long GetLongValue() const;
    double GetDoubleValue() const;
    bool GetBoolValue() const;
    RECT GetRectValue() const;
    COLORREF GetColorValue() const;

private:
    struct ChildNode {
        CXMLElement* element;
        ChildNode* next;
    };

    XML_ELEMENT_TYPE m_type;
    char* m_pName;
    int m_nChildCount;
    ChildNode* m_pFirstChild;
    ChildNode* m_pCursor;
    ChildNode* m_pLastChild;
    char* m_pValue;
};

class CXMLFile {
public:
    CXMLFile();
    virtual ~CXMLFile();
    CXMLFile(const CXMLFile&) = delete;
    CXMLFile& operator=(const CXMLFile&) = delete;

    void Unload();
    int LoadFromFile(const char* path);
    int LoadFromStream(const unsigned char* bytes, unsigned long length);
    CXMLElement* CreateRoot();
    CXMLElement* GetRoot() const { return m_pRoot; }
    int SaveToFile(const char* path);
    // How many elements, attributes and texts a load may read. A document that holds more is refused as soon as it
    // passes the budget, before its tree takes the memory; what was read by then stays under the root. Kept across
    // loads; none at first.
    void SetBudget(unsigned long items) { m_nBudget = items; }
    // The bytes SaveToFile writes (CR LF line ends); 0 and no bytes when there is nothing to write.
    int SaveToBytes(std::string& out);

    // Deeper documents are refused: an element frees its children recursively.
    static constexpr int kMaxDepth = 256;
    // Larger files are refused unread. Diagrams are the largest documents read from files: one of 16,000 linked
    // shapes takes some 8 MB, so this leaves room for diagrams several times that size.
    static constexpr unsigned long kMaxFileBytes = 64ul << 20;

private:
    int ParseXMLElement(CXMLElement* element, unsigned long first, unsigned long end);
    int SaveXMLElement(CXMLElement* element, void* out);
    int ParseLoaded();

    unsigned long m_nSize;
    unsigned char* m_pBuffer;
    CXMLElement* m_pRoot;
    unsigned long m_nBudget;
};

}  // namespace SkyvaneLib
