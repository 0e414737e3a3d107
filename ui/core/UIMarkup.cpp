/*
 * Parses an XML text in place into a flat array of element records and gives read access through
 * small node handles. CMarkup copies the text into its own buffer, then _Parse writes '\0' into
 * that buffer to end each name, attribute and text, and stores each element as buffer offsets plus
 * the indices of its parent, first child and next sibling. Record 0 is a placeholder, so index 0
 * means none and the root is record 1. CMarkupNode pairs the owner with an index, reads those
 * records directly and maps attributes only when first asked. Handles and returned strings point
 * into the owner's storage, so Release or another load invalidates them.
 */
#include "ui/core/UIMarkup.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/TraceFunc.h"
#include "plat/codepage.h"
#include "ui/core/UIManager.h"
#include "ui/core/UIZipItem.h"

namespace SkyvaneLib {

namespace {

// Any control character from 1 to 32 counts as a blank, so tabs, carriage returns and line feeds
// are skipped like spaces; '\0' is excluded, so every skip stops at the end of the text.
inline bool IsBlank(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}

// Names may hold only ASCII letters, digits, '_' and ':'; any other character, such as '-' or '.',
// ends the name.
inline bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':';
}

// strncpy into the caller's buffer, but the result is always terminated.
void CopyTerminated(char* dst, const char* src, SIZE_T cchMax) {
  // A null buffer or a size of 0 writes nothing; otherwise the last byte is forced to '\0', since
  // strncpy leaves it unterminated when the source is as long as the buffer.
  if (!dst || cchMax == 0) return;
  std::strncpy(dst, src, cchMax);
  dst[cchMax - 1] = '\0';
}

}  // namespace

///////////////////////////////////////////////////////////////////////////////////////////////////////////////////
// CMarkupNode

CMarkupNode::CMarkupNode() : m_iPos(0), m_nAttributes(0), m_pOwner(nullptr) {}

// m_nAttributes starts at 0, so the attribute map is built on the first attribute call made
// through this handle.
CMarkupNode::CMarkupNode(CMarkup* pOwner, int iPos) : m_iPos(iPos), m_nAttributes(0), m_pOwner(pOwner) {}

// A default-built handle, as returned for a missing parent, sibling or child, has no owner, and
// every query on it returns null, 0 or false.
bool CMarkupNode::IsValid() const { return m_pOwner != nullptr; }

CMarkupNode CMarkupNode::GetParent() {
  if (!m_pOwner) return CMarkupNode();
  // Index 0 is the placeholder record, so a top-level element reports no parent, while children of
  // the root get record 1.
  const ULONG iPos = m_pOwner->m_pElements[m_iPos].iParent;
  if (iPos == 0) return CMarkupNode();
  return CMarkupNode(m_pOwner, static_cast<int>(iPos));
}

CMarkupNode CMarkupNode::GetSibling() {
  if (!m_pOwner) return CMarkupNode();
  // Siblings follow document order through iNext; the last one holds 0.
  const ULONG iPos = m_pOwner->m_pElements[m_iPos].iNext;
  if (iPos == 0) return CMarkupNode();
  return CMarkupNode(m_pOwner, static_cast<int>(iPos));
}

CMarkupNode CMarkupNode::GetChild() {
  if (!m_pOwner) return CMarkupNode();
  // iChild holds only the first child; the others are reached through GetSibling.
  const ULONG iPos = m_pOwner->m_pElements[m_iPos].iChild;
  if (iPos == 0) return CMarkupNode();
  return CMarkupNode(m_pOwner, static_cast<int>(iPos));
}

// Walks the direct children in document order and returns the first whose name matches exactly,
// case included; deeper descendants are not searched.
CMarkupNode CMarkupNode::GetChild(const char* pstrName) {
  if (!m_pOwner || !pstrName) return CMarkupNode();
  ULONG iPos = m_pOwner->m_pElements[m_iPos].iChild;
  while (iPos != 0) {
    if (std::strcmp(m_pOwner->m_pstrXML + m_pOwner->m_pElements[iPos].iStart, pstrName) == 0)
      return CMarkupNode(m_pOwner, static_cast<int>(iPos));
    iPos = m_pOwner->m_pElements[iPos].iNext;
  }
  return CMarkupNode();
}

bool CMarkupNode::HasSiblings() const {
  if (!m_pOwner) return false;
  return m_pOwner->m_pElements[m_iPos].iNext > 0;
}

bool CMarkupNode::HasChildren() const {
  if (!m_pOwner) return false;
  return m_pOwner->m_pElements[m_iPos].iChild != 0;
}

const char* CMarkupNode::GetName() const {
  if (!m_pOwner) return nullptr;
  // The name is already ended by '\0' in the owner's buffer, so the pointer works as a plain C
  // string.
  return m_pOwner->m_pstrXML + m_pOwner->m_pElements[m_iPos].iStart;
}

const char* CMarkupNode::GetValue() const {
  if (!m_pOwner) return nullptr;
  // For a self-closing element the data offset sits on the '\0' written over its '/', giving an
  // empty string; otherwise it is the decoded text up to the first child or the closing tag.
  return m_pOwner->m_pstrXML + m_pOwner->m_pElements[m_iPos].iData;
}

const char* CMarkupNode::GetAttributeName(int iIndex) {
  if (!m_pOwner) return nullptr;
  // For an element without attributes the count stays 0, so the mapping runs again on each call;
  // the map lives in this handle, so a copy made after mapping carries it along.
  if (m_nAttributes == 0) _MapAttributes();
  // An index out of range gives an empty string, not null; null comes only from a handle without
  // an owner.
  if (iIndex < 0 || iIndex >= m_nAttributes) return "";
  return m_pOwner->m_pstrXML + m_aAttributes[iIndex].iName;
}

const char* CMarkupNode::GetAttributeValue(int iIndex) {
  if (!m_pOwner) return nullptr;
  if (m_nAttributes == 0) _MapAttributes();
  if (iIndex < 0 || iIndex >= m_nAttributes) return "";
  return m_pOwner->m_pstrXML + m_aAttributes[iIndex].iValue;
}

// Linear, case-sensitive search: with duplicate names the first in the tag wins, and a missing
// name gives an empty string.
const char* CMarkupNode::GetAttributeValue(const char* pstrName) {
  if (!m_pOwner) return nullptr;
  if (m_nAttributes == 0) _MapAttributes();
  if (!pstrName) return "";
  for (int i = 0; i < m_nAttributes; i++) {
    if (std::strcmp(m_pOwner->m_pstrXML + m_aAttributes[i].iName, pstrName) == 0)
      return m_pOwner->m_pstrXML + m_aAttributes[i].iValue;
  }
  return "";
}

// Returns true whenever the index exists; a null buffer or a cchMax of 0 skips the copy, so the
// call then only tests the index.
bool CMarkupNode::GetAttributeValue(int iIndex, char* pstrValue, SIZE_T cchMax) {
  if (!m_pOwner) return false;
  if (m_nAttributes == 0) _MapAttributes();
  if (iIndex < 0 || iIndex >= m_nAttributes) return false;
  if (pstrValue && cchMax > 0) std::strncpy(pstrValue, m_pOwner->m_pstrXML + m_aAttributes[iIndex].iValue, cchMax);
  return true;
}

// Same lookup as the pointer form; with a null buffer or a zero size it only reports whether the
// attribute exists.
bool CMarkupNode::GetAttributeValue(const char* pstrName, char* pstrValue, SIZE_T cchMax) {
  if (!m_pOwner) return false;
  if (m_nAttributes == 0) _MapAttributes();
  if (!pstrName) return false;
  for (int i = 0; i < m_nAttributes; i++) {
    if (std::strcmp(m_pOwner->m_pstrXML + m_aAttributes[i].iName, pstrName) == 0) {
      if (pstrValue && cchMax > 0) std::strncpy(pstrValue, m_pOwner->m_pstrXML + m_aAttributes[i].iValue, cchMax);
      return true;
    }
  }
  return false;
}

// At most MAX_XML_ATTRIBUTES (64) are counted; later attributes of the tag stay out of view.
int CMarkupNode::GetAttributeCount() {
  if (!m_pOwner) return 0;
  if (m_nAttributes == 0) _MapAttributes();
  return m_nAttributes;
}

bool CMarkupNode::HasAttributes() {
  if (!m_pOwner) return false;
  if (m_nAttributes == 0) _MapAttributes();
  return m_nAttributes > 0;
}

bool CMarkupNode::HasAttribute(const char* pstrName) {
  if (!m_pOwner || !pstrName) return false;
  if (m_nAttributes == 0) _MapAttributes();
  for (int i = 0; i < m_nAttributes; i++) {
    if (std::strcmp(m_pOwner->m_pstrXML + m_aAttributes[i].iName, pstrName) == 0) return true;
  }
  return false;
}

// Rebuilds the map by walking what _ParseAttributes left between the element name and its data
// offset. Each attribute is its name ended by '\0', blanks where '=' and spaces were, a double
// quote, then the value ended by '\0' and padded with blanks. Example: name="a" is left as name,
// '\0', '"', a, '\0' and yields one entry pointing at name and at a.
void CMarkupNode::_MapAttributes() {
  m_nAttributes = 0;
  const char* pstr = m_pOwner->m_pstrXML + m_pOwner->m_pElements[m_iPos].iStart;
  const char* pstrEnd = m_pOwner->m_pstrXML + m_pOwner->m_pElements[m_iPos].iData;
  // Steps past the element name and its terminator to the first attribute.
  pstr += std::strlen(pstr) + 1;
  // Every step is checked against the data offset: what lies past it (the text, or the end of the buffer when
  // a lost "/" left the tag open) is not part of the tag.
  auto skipBlanks = [&] {
    while (pstr < pstrEnd && IsBlank(*pstr)) pstr++;
  };
  while (pstr < pstrEnd) {
    skipBlanks();
    if (pstr >= pstrEnd) return;
    const char* pstrName = pstr;
    pstr += std::strlen(pstr) + 1;
    skipBlanks();
    // Anything other than an opening quote after a name means the bytes are not an attribute, so
    // mapping stops with what it already has.
    if (pstr >= pstrEnd || *pstr != '"') return;
    pstr++;
    m_aAttributes[m_nAttributes].iName = static_cast<ULONG>(pstrName - m_pOwner->m_pstrXML);
    m_aAttributes[m_nAttributes++].iValue = static_cast<ULONG>(pstr - m_pOwner->m_pstrXML);
    // The fixed array holds 64 entries; mapping stops once it is full.
    if (m_nAttributes >= MAX_XML_ATTRIBUTES) return;
    // Skips the value and its terminator; blanks left by decoding or by the closing quote are
    // skipped on the next round.
    pstr += std::strlen(pstr) + 1;
  }
}

///////////////////////////////////////////////////////////////////////////////////////////////////////////////////
// CMarkup

CMarkup::CMarkup(const char* pstrXML)
    : m_pstrXML(nullptr), m_pElements(nullptr), m_nElements(0), m_nReservedElements(0), m_bPreserveWhitespace(true) {
  m_szErrorMsg[0] = '\0';
  m_szErrorXML[0] = '\0';
  // A null text leaves the object empty without an error; a non-null one is parsed at once, and a
  // failure shows only through IsValid and the error buffers.
  if (pstrXML) Load(pstrXML);
}

CMarkup::~CMarkup() { Release(); }

// True only after a successful parse, because every failing load ends in Release, which clears the
// element array.
bool CMarkup::IsValid() const { return m_pElements != nullptr; }

// Read by _ParseData, so it must be set before loading to take effect; with false, a space
// followed by more blanks keeps only the space, in text and in attribute values.
void CMarkup::SetPreserveWhitespace(bool bPreserve) { m_bPreserveWhitespace = bPreserve; }

bool CMarkup::Load(const char* pstrXML) {
  // The previous document is dropped first, so old handles become invalid even when this load
  // fails.
  Release();
  if (!pstrXML) return _Failed("No document");
  // Counts the terminator, so the copy ends with '\0' like the source.
  const size_t cchLen = std::strlen(pstrXML) + 1;
  m_pstrXML = static_cast<char*>(std::malloc(cchLen));
  if (!m_pstrXML) return _Failed("Out of memory");
  std::memcpy(m_pstrXML, pstrXML, cchLen);
  const bool bRes = _Parse();
  // Release does not clear the error buffers, so the message from _Parse survives the cleanup.
  if (!bRes) Release();
  return bRes;
}

// encoding 0 reads UTF-8 with an optional byte-order mark and converts it with plat::Utf8ToCp1252;
// 1 reads UTF-16, which must start with a byte-order mark in either order; any other value takes
// the bytes as they are.
bool CMarkup::LoadFromMem(BYTE* pByte, DWORD dwSize, int encoding) {
  Release();
  // A null pointer is accepted only with size 0. Except with encoding 1, which needs a mark, this
  // yields an empty text, on which _Parse succeeds with no element, and GetRoot then returns an
  // invalid node.
  if (!pByte && dwSize > 0) return _Failed("No document");
  std::string text;
  if (encoding == 0) {
    // The three-byte UTF-8 mark is dropped before conversion.
    if (dwSize > 2 && pByte[0] == 0xEF && pByte[1] == 0xBB && pByte[2] == 0xBF) {
      pByte += 3;
      dwSize -= 3;
    }
    text = plat::Utf8ToCp1252(std::string_view(reinterpret_cast<const char*>(pByte), dwSize));
  } else if (encoding == 1) {
    if (dwSize < 2 || !((pByte[0] == 0xFF && pByte[1] == 0xFE) || (pByte[0] == 0xFE && pByte[1] == 0xFF)))
      return _Failed("Expected a byte-order mark");
    const bool bigEndian = pByte[0] == 0xFE;
    // The mark takes the first two bytes and an odd last byte is dropped. Example: 7 bytes give 7
    // / 2 - 1 = 2 characters, from bytes 2 to 5.
    const DWORD nChars = dwSize / 2 - 1;
    std::u16string wide(nChars, u'\0');
    for (DWORD i = 0; i < nChars; i++) {
      // lo and hi follow the byte order: little-endian stores the low byte first, big-endian the
      // high byte.
      const BYTE lo = pByte[2 + 2 * i + (bigEndian ? 1 : 0)];
      const BYTE hi = pByte[2 + 2 * i + (bigEndian ? 0 : 1)];
      wide[i] = static_cast<char16_t>(lo | (hi << 8));
    }
    text = plat::Utf16ToCp1252(wide);
  } else {
    text.assign(reinterpret_cast<const char*>(pByte), dwSize);
  }
  // The converted text can differ in length from the input, so the buffer is sized from it and
  // terminated by hand.
  m_pstrXML = static_cast<char*>(std::malloc(text.size() + 1));
  if (!m_pstrXML) return _Failed("Out of memory");
  std::memcpy(m_pstrXML, text.data(), text.size());
  m_pstrXML[text.size()] = '\0';
  const bool bRes = _Parse();
  if (!bRes) Release();
  return bRes;
}

// The file is read under the resource path or, when a resource archive is set, from that archive
// under the same path. Either read is capped at MAX_FILE_SIZE, and each read result maps to its
// own error text.
bool CMarkup::LoadFromFile(const char* pstrFilename, int encoding) {
  Release();
  if (!pstrFilename) return _Failed("Error opening file");
  CStdString sFile = CPaintManagerUI::GetResourcePath();
  std::vector<BYTE> data;
  if (CPaintManagerUI::GetResourceZip().IsEmpty()) {
    sFile += pstrFilename;
    switch (ReadWholeFile(CPaintManagerUI::MakeFilePath(sFile), MAX_FILE_SIZE, data)) {
      case ReadResult::Ok: break;
      case ReadResult::NotFound: return _Failed("Error opening file");
      case ReadResult::Empty: return _Failed("File is empty");
      case ReadResult::TooLarge: return _Failed("File too large");
      case ReadResult::ReadFailed: return _Failed("Could not read file");
    }
  } else {
    sFile += CPaintManagerUI::GetResourceZip();
    switch (ReadZipItem(CPaintManagerUI::MakeFilePath(sFile), pstrFilename, MAX_FILE_SIZE, data)) {
      case ReadResult::Ok: break;
      case ReadResult::NotFound: return _Failed("Could not find ziped file");
      case ReadResult::Empty: return _Failed("File is empty");
      case ReadResult::TooLarge: return _Failed("File too large");
      case ReadResult::ReadFailed: return _Failed("Could not unzip file");
    }
  }
  // The bytes are passed on unchanged, so the encoding rules of LoadFromMem apply to files too.
  return LoadFromMem(data.data(), static_cast<DWORD>(data.size()), encoding);
}

// Works on an empty object as well, since free accepts null; the error buffers and the whitespace
// setting are kept.
void CMarkup::Release() {
  std::free(m_pstrXML);
  std::free(m_pElements);
  m_pstrXML = nullptr;
  m_pElements = nullptr;
  m_nElements = 0;
  m_nReservedElements = 0;
}

void CMarkup::GetLastErrorMessage(char* pstrMessage, SIZE_T cchMax) const {
  CopyTerminated(pstrMessage, m_szErrorMsg, cchMax);
}

void CMarkup::GetLastErrorLocation(char* pstrSource, SIZE_T cchMax) const {
  CopyTerminated(pstrSource, m_szErrorXML, cchMax);
}

CMarkupNode CMarkup::GetRoot() {
  // Fewer than two records means only the placeholder exists, as after an empty text or a failed
  // load.
  if (m_nElements < 2) return CMarkupNode();
  return CMarkupNode(this, 1);
}

// Record 0 is reserved first, so that index 0 can mean none in every link.
bool CMarkup::_Parse() {
  if (!_ReserveElement()) return false;  // the placeholder record 0
  m_szErrorMsg[0] = '\0';
  m_szErrorXML[0] = '\0';
  char* pstrXML = m_pstrXML;
  // A local copy is passed because the recursive parser moves the pointer it receives.
  return _Parse(pstrXML, 0, 0);
}

// Parses the elements of one level until the text ends or a closing tag appears; that tag is left
// for the caller to match against the parent's name.
bool CMarkup::_Parse(char*& pstrText, ULONG iParent, int depth) {
  // depth grows by one per nesting level; at MAX_DEPTH (256) the parse fails instead of recursing
  // further.
  if (depth >= MAX_DEPTH) return _Failed("Elements nested too deeply", pstrText);
  _SkipWhitespace(pstrText);
  ULONG iPrevious = 0;
  for (;;) {
    // The end of the text is accepted only at top level or directly under the root, so an unclosed
    // root still parses.
    if (*pstrText == '\0' && iParent <= 1) return true;
    _SkipWhitespace(pstrText);
    if (*pstrText != '<') return _Failed("Expected start tag", pstrText);
    // A closing tag is left unconsumed for the caller to check its name; any other '<' is
    // overwritten with '\0' just below, which ends the parent's text before this tag.
    if (pstrText[1] == '/') return true;
    *pstrText++ = '\0';
    _SkipWhitespace(pstrText);
    // Comments, declarations and processing instructions produce no element.
    if (*pstrText == '!' || *pstrText == '?') {
      // Constructs starting with '!' end at the first "->", those with '?' at "?>"; without such
      // an end the scan stops at the end of the text.
      const char chEnd = *pstrText == '!' ? '-' : '?';
      while (*pstrText != '\0' && !(*pstrText == chEnd && pstrText[1] == '>')) pstrText++;
      if (*pstrText != '\0') pstrText += 2;
      _SkipWhitespace(pstrText);
      continue;
    }
    _SkipWhitespace(pstrText);
    // _ReserveElement may move the array, so pEl is used only here; from now on the element is
    // reached through iPos, also after the recursion below.
    tagXMLELEMENT* pEl = _ReserveElement();
    if (!pEl) return false;
    const ULONG iPos = static_cast<ULONG>(pEl - m_pElements);
    pEl->iStart = static_cast<ULONG>(pstrText - m_pstrXML);
    pEl->iParent = iParent;
    pEl->iNext = pEl->iChild = 0;
    // The first element of a level hangs off the parent's iChild and later ones off the previous
    // sibling's iNext; top-level elements after the first become siblings of the root.
    if (iPrevious != 0)
      m_pElements[iPrevious].iNext = iPos;
    else if (iParent > 0)
      m_pElements[iParent].iChild = iPos;
    iPrevious = iPos;
    const char* pstrName = pstrText;
    _SkipIdentifier(pstrText);
    // The end of the name is kept here but overwritten with '\0' only after the whole element is
    // parsed, because when '>' follows the name directly that '>' is still needed for the
    // start-tag check.
    char* pstrNameEnd = pstrText;
    // A name running to the end of the text leaves the tag unterminated.
    if (*pstrText == '\0') return _Failed("Error parsing element name", pstrText);
    if (!_ParseAttributes(pstrText)) return false;
    _SkipWhitespace(pstrText);
    // For a self-closing tag the data offset points at the '/', which becomes '\0', so its value
    // is empty.
    if (pstrText[0] == '/' && pstrText[1] == '>') {
      m_pElements[iPos].iData = static_cast<ULONG>(pstrText - m_pstrXML);
      *pstrText = '\0';
      pstrText += 2;
    } else {
      if (*pstrText != '>') return _Failed("Expected start-tag closing", pstrText);
      // The data starts just after '>'.
      m_pElements[iPos].iData = static_cast<ULONG>(++pstrText - m_pstrXML);
      char* pstrDest = pstrText;
      // Decodes in place the text before the first child or the closing tag; pstrDest marks where
      // the decoded text ends.
      if (!_ParseData(pstrText, pstrDest, '<')) return false;
      if (*pstrText == '\0' && iParent <= 1) return true;
      if (*pstrText != '<') return _Failed("Expected end-tag start", pstrText);
      // A child start: the recursion parses all children and returns positioned on this element's
      // closing tag.
      if (pstrText[0] == '<' && pstrText[1] != '/') {
        if (!_Parse(pstrText, iPos, depth + 1)) return false;
      }
      // Both the decoded text and the '<' of the closing tag are ended with '\0' before the name
      // is checked.
      if (pstrText[0] == '<' && pstrText[1] == '/') {
        *pstrDest = '\0';
        *pstrText = '\0';
        pstrText += 2;
        _SkipWhitespace(pstrText);
        const size_t cchName = static_cast<size_t>(pstrNameEnd - pstrName);
        // Only the open name's length is compared, because that name is not terminated yet.
        // Example: open name ab against </abc> matches two bytes, then 'c' is not '>', so the
        // following check fails.
        if (std::strncmp(pstrText, pstrName, cchName) != 0) return _Failed("Unmatched closing tag", pstrText);
        pstrText += cchName;
        _SkipWhitespace(pstrText);
        if (*pstrText != '>') return _Failed("Unmatched closing tag", _After(pstrText));
        pstrText++;
      }
    }
    *pstrNameEnd = '\0';
    _SkipWhitespace(pstrText);
  }
}

// Grows by half plus 500 records, giving capacities of 500, 1250 and 2375; the returned pointer is
// valid only until the next call.
tagXMLELEMENT* CMarkup::_ReserveElement() {
  if (m_nElements == 0) m_nReservedElements = 0;
  if (m_nElements >= m_nReservedElements) {
    const ULONG nReserve = m_nReservedElements + m_nReservedElements / 2 + 500;
    void* p = std::realloc(m_pElements, nReserve * sizeof(tagXMLELEMENT));
    // On failure m_pElements still holds the old array, which Release frees after the failed
    // parse.
    if (!p) {
      _Failed("Out of memory");
      return nullptr;
    }
    m_pElements = static_cast<tagXMLELEMENT*>(p);
    m_nReservedElements = nReserve;
  }
  return &m_pElements[m_nElements++];
}

void CMarkup::_SkipWhitespace(const char*& pstr) const {
  while (IsBlank(*pstr)) pstr++;
}

void CMarkup::_SkipWhitespace(char*& pstr) const {
  while (IsBlank(*pstr)) pstr++;
}

void CMarkup::_SkipIdentifier(const char*& pstr) const {
  while (*pstr != '\0' && IsNameChar(*pstr)) pstr++;
}

void CMarkup::_SkipIdentifier(char*& pstr) const {
  while (*pstr != '\0' && IsNameChar(*pstr)) pstr++;
}

// Called with the text right after the element name. Each attribute is left as its name ended by
// '\0', blanks, an opening quote and its value ended by '\0', which is the layout _MapAttributes
// walks.
bool CMarkup::_ParseAttributes(char*& pstrText) {
  // With no attributes nothing is written, so the '>' stays for the start-tag check.
  if (*pstrText == '>') return true;
  *pstrText++ = '\0';
  _SkipWhitespace(pstrText);
  // Stops at '>' or '/', leaving the end of the tag to _Parse.
  while (*pstrText != '\0' && *pstrText != '>' && *pstrText != '/') {
    _SkipIdentifier(pstrText);
    char* pstrIdentifierEnd = pstrText;
    _SkipWhitespace(pstrText);
    // The '=' becomes a blank and then the name end becomes '\0'; this order matters when no blank
    // separates them, as both writes then hit the same byte and the '\0' must win.
    if (*pstrText != '=') return _Failed("Error while parsing attributes", pstrText);
    *pstrText++ = ' ';
    *pstrIdentifierEnd = '\0';
    _SkipWhitespace(pstrText);
    // Values must be in double quotes.
    if (*pstrText != '"') return _Failed("Expected attribute value", _After(pstrText));
    pstrText++;
    char* pstrDest = pstrText;
    if (!_ParseData(pstrText, pstrDest, '"')) return false;
    // Reaching the end of the text means the closing quote is missing.
    if (*pstrText == '\0') return _Failed("Error while parsing attribute string", pstrText);
    *pstrDest = '\0';
    // If decoding shortened the value, '\0' already sits at pstrDest and the closing quote becomes
    // a blank; otherwise the quote itself holds the '\0'.
    if (pstrText != pstrDest) *pstrText = ' ';
    pstrText++;
    _SkipWhitespace(pstrText);
  }
  return true;
}

// Copies text from pstrText down to pstrDest until cEnd or the end, decoding entities. Decoding
// only shrinks text, so pstrDest never passes pstrText. pstrText is left on cEnd for the caller.
bool CMarkup::_ParseData(char*& pstrText, char*& pstrDest, char cEnd) {
  while (*pstrText != '\0' && *pstrText != cEnd) {
    if (*pstrText == '&') {
      _ParseMetaChar(pstrText, pstrDest);
    } else if (*pstrText == ' ') {
      *pstrDest++ = *pstrText++;
      // Only a space starts collapsing: a tab or line feed on its own is kept, but blanks after a
      // space are dropped.
      if (!m_bPreserveWhitespace) {
        while (IsBlank(*pstrText)) pstrText++;
      }
    } else {
      *pstrDest++ = *pstrText++;
    }
  }
  // Blank out what decoding left behind, so attribute mapping can step over it.
  if (pstrDest < pstrText) {
    *pstrDest = '\0';
    // Example: a&amp;b decodes to a&b and leaves four spare bytes, which become '\0' and three
    // blanks.
    for (char* p = pstrDest + 1; p < pstrText; p++) *p = ' ';
  }
  return true;
}

// Only the five named entities are decoded; any other '&', numeric references included, is copied
// as it stands and the text after it is read normally.
void CMarkup::_ParseMetaChar(char*& pstrText, char*& pstrDest) {
  static const struct {
    const char* entity;
    size_t length;
    char ch;
  } kEntities[] = {{"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''}};
  for (const auto& e : kEntities) {
    if (std::strncmp(pstrText, e.entity, e.length) == 0) {
      *pstrDest++ = e.ch;
      pstrText += e.length;
      return;
    }
  }
  *pstrDest++ = *pstrText++;
}

// The location reported for a wrong character is the text after it; at the end of the text, the end.
const char* CMarkup::_After(const char* pstr) { return *pstr != '\0' ? pstr + 1 : pstr; }

// Traces the message and the text at the error, then keeps up to 99 characters of the message and
// 49 of the location; it always returns false, so callers can return its result.
bool CMarkup::_Failed(const char* pstrError, const char* pstrLocation) {
  UITraceFunc::__Trace2("XML Error: %s", pstrError);
  if (pstrLocation) UITraceFunc::__Trace(pstrLocation);
  std::strncpy(m_szErrorMsg, pstrError, sizeof(m_szErrorMsg) - 1);
  m_szErrorMsg[sizeof(m_szErrorMsg) - 1] = '\0';
  std::strncpy(m_szErrorXML, pstrLocation ? pstrLocation : "", sizeof(m_szErrorXML) - 1);
  m_szErrorXML[sizeof(m_szErrorXML) - 1] = '\0';
  return false;
}

}  // namespace SkyvaneLib
