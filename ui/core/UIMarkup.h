// The skin XML reader: one in-place parse into a flat element array, and a small value handle on an element.
#pragma once
#include "ui/core/UIBase.h"

namespace SkyvaneLib {

class CMarkup;

struct tagXMLELEMENT {
  ULONG iStart;
  ULONG iChild;
  ULONG iNext;
  ULONG iParent;
  ULONG iData;
};

class CMarkupNode {
  friend class CMarkup;

 private:
  CMarkupNode();
  CMarkupNode(CMarkup* pOwner, int iPos);

 public:
  bool IsValid() const;
  CMarkupNode GetParent();
  CMarkupNode GetSibling();
  CMarkupNode GetChild();
  CMarkupNode GetChild(const char* pstrName);
  bool HasSiblings() const;
  bool HasChildren() const;
  const char* GetName() const;
  const char* GetValue() const;
  bool HasAttributes();
  bool HasAttribute(const char* pstrName);
  int GetAttributeCount();
  const char* GetAttributeName(int iIndex);
  const char* GetAttributeValue(int iIndex);
  const char* GetAttributeValue(const char* pstrName);
  bool GetAttributeValue(int iIndex, char* pstrValue, SIZE_T cchMax);
  bool GetAttributeValue(const char* pstrName, char* pstrValue, SIZE_T cchMax);

 private:
  void _MapAttributes();

  enum { MAX_XML_ATTRIBUTES = 64 };
  typedef struct {
    ULONG iName;
    ULONG iValue;
  } XMLATTRIBUTE;

  int m_iPos;
  int m_nAttributes;
  XMLATTRIBUTE m_aAttributes[MAX_XML_ATTRIBUTES];
  CMarkup* m_pOwner;
};

class CMarkup {
  friend class CMarkupNode;

 public:
  // Skin files larger than this are refused.
  enum { MAX_FILE_SIZE = 4194304 };
  // Elements nested deeper than this fail the parse instead of exhausting the stack.
  enum { MAX_DEPTH = 256 };

  CMarkup(const char* pstrXML = nullptr);
  ~CMarkup();
  CMarkup(const CMarkup&) = delete;
  CMarkup& operator=(const CMarkup&) = delete;

  bool Load(const char* pstrXML);
  bool LoadFromMem(BYTE* pByte, DWORD dwSize, int encoding = 0);
  bool LoadFromFile(const char* pstrFilename, int encoding = 0);
  void Release();
  bool IsValid() const;

  void SetPreserveWhitespace(bool bPreserve = true);
  // Copies at most cchMax - 1 characters and always terminates the buffer (when cchMax is above 0).
  void GetLastErrorMessage(char* pstrMessage, SIZE_T cchMax) const;
  void GetLastErrorLocation(char* pstrSource, SIZE_T cchMax) const;

  CMarkupNode GetRoot();

 private:
  bool _Parse();
  bool _Parse(char*& pstrText, ULONG iParent, int depth);
  tagXMLELEMENT* _ReserveElement();
  inline void _SkipWhitespace(char*& pstr) const;
  inline void _SkipWhitespace(const char*& pstr) const;
  inline void _SkipIdentifier(char*& pstr) const;
  inline void _SkipIdentifier(const char*& pstr) const;
  bool _ParseData(char*& pstrText, char*& pstrData, char cEnd);
  void _ParseMetaChar(char*& pstrText, char*& pstrDest);
  bool _ParseAttributes(char*& pstrText);
  bool _Failed(const char* pstrError, const char* pstrLocation = nullptr);
  static const char* _After(const char* pstr);

  char* m_pstrXML;
  tagXMLELEMENT* m_pElements;
  ULONG m_nElements;
  ULONG m_nReservedElements;
  char m_szErrorMsg[100];
  char m_szErrorXML[50];
  bool m_bPreserveWhitespace;
};

}  // namespace SkyvaneLib
