/*
 * A narrow string with a small-buffer scheme. Texts of up to 62 characters sit in the object's
 * inline buffer with m_pstr pointing there; longer ones get a malloc block that m_pstr points to,
 * and OnHeap tells the two apart. SetText and Append are the only places that move text between
 * the two homes, and both accept text that lies inside this same string. The length is always
 * strlen of m_pstr, so a NUL written by SetAt shortens the text without freeing its block. Case
 * changes and case-blind compares touch ASCII letters only.
 */
#include "foundation/StdString.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plat/codepage.h"

namespace SkyvaneLib {

namespace {

// A 62-character text uses bytes 0 to 61 with its terminator at 62, so the last of the 64 inline
// bytes stays unused.
constexpr int kMaxInline = CStdString::MAX_LOCAL_STRING_LEN - 1;  // 62 characters

// A null text counts as length 0.
int TextLength(const char* text) { return text ? static_cast<int>(strlen(text)) : 0; }

// The "C" locale's case rules, as the run time applies them: only ASCII letters change.
unsigned char LowerAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }
unsigned char UpperAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

// Prints into the caller's buffer, then assigns that buffer to target. The return is the number of
// characters kept, so output cut to a 64-byte buffer reports 63, not the length vsnprintf wanted.
// A null format gives an empty target and 0.
int FormatInto(CStdString& target, char* buffer, int size, const char* format, va_list args) {
  if (format == nullptr) {
    target = "";
    return 0;
  }
  // The buffer is separate from the string, so a format or argument taken from the target itself stays valid.
  int written = vsnprintf(buffer, static_cast<size_t>(size), format, args);
  // A negative return is an encoding error; the buffer is not relied on and the target becomes
  // empty.
  if (written < 0) {
    buffer[0] = '\0';
    written = 0;
  } else if (written > size - 1) {
    written = size - 1;
  }
  target = buffer;
  return written;
}

}  // namespace

CStdString::CStdString() : m_pstr(m_szBuffer) { m_szBuffer[0] = '\0'; }

// A NUL character gives an empty string.
CStdString::CStdString(char ch) : m_pstr(m_szBuffer) {
  m_szBuffer[0] = ch;
  m_szBuffer[1] = '\0';
}

// A negative count takes the text up to its NUL; Assign handles the bounded case.
CStdString::CStdString(const char* text, int count) : m_pstr(m_szBuffer) {
  m_szBuffer[0] = '\0';
  Assign(text, count);
}

CStdString::CStdString(const CStdString& src) : m_pstr(m_szBuffer) {
  m_szBuffer[0] = '\0';
  SetText(src.m_pstr, src.GetLength());
}

CStdString::~CStdString() {
  if (OnHeap()) free(m_pstr);
}

// A text of at most 62 bytes always lands inline, even when a heap block exists, and that block is
// freed only after the copy. On any allocation failure the string keeps its previous text.
void CStdString::SetText(const char* text, int length) {
  if (length <= kMaxInline) {
    // Copy first: the text may live in the block about to be freed.
    memmove(m_szBuffer, text, static_cast<size_t>(length));
    m_szBuffer[length] = '\0';
    if (OnHeap()) {
      free(m_pstr);
      m_pstr = m_szBuffer;
    }
    return;
  }
  if (OnHeap()) {
    // GetLength counts to the first NUL, and the block holds at least that many bytes plus a
    // terminator, so a new text no longer than that fits in place.
    if (GetLength() >= length) {
      // The block is large enough; the text may be a part of it.
      memmove(m_pstr, text, static_cast<size_t>(length));
      m_pstr[length] = '\0';
      return;
    }
    // A longer text cannot lie inside the current one, so the block may move.
    char* block = static_cast<char*>(realloc(m_pstr, static_cast<size_t>(length) + 1));
    if (block == nullptr) return;
    m_pstr = block;
  } else {
    char* block = static_cast<char*>(malloc(static_cast<size_t>(length) + 1));
    if (block == nullptr) return;
    m_pstr = block;
  }
  memcpy(m_pstr, text, static_cast<size_t>(length));
  m_pstr[length] = '\0';
}

const CStdString& CStdString::operator=(const CStdString& src) {
  if (&src != this) SetText(src.m_pstr, src.GetLength());
  return *this;
}

// A null pointer assigns the empty string.
const CStdString& CStdString::operator=(const char* text) {
  if (text == nullptr) text = "";
  SetText(text, TextLength(text));
  return *this;
}

// Empty first frees any heap block, so the character goes into the inline buffer; '\0' yields an
// empty string.
const CStdString& CStdString::operator=(char ch) {
  Empty();
  m_szBuffer[0] = ch;
  m_szBuffer[1] = '\0';
  return *this;
}

const CStdString& CStdString::operator=(const WCHAR* text) {
  if (text == nullptr) {
    Empty();
    return *this;
  }
  size_t length = 0;
  while (text[length] != 0) ++length;
  // Sized by the converted text itself: each UTF-16 unit or pair gives exactly one byte.
  std::string narrow = plat::Utf16ToCp1252(std::u16string_view(text, length));
  // strlen rather than narrow.size(), so the text ends at the first NUL of the converted result.
  SetText(narrow.c_str(), static_cast<int>(strlen(narrow.c_str())));
  return *this;
}

void CStdString::Assign(const char* text, int count) {
  if (text == nullptr) text = "";
  // A non-negative count is only an upper bound, because strnlen stops at an earlier NUL.
  // Assign("abc", 10) stores 3 characters and Assign("abcdef", 2) stores "ab".
  int length = count < 0 ? TextLength(text) : static_cast<int>(strnlen(text, static_cast<size_t>(count)));
  SetText(text, length);
}

void CStdString::Empty() {
  if (OnHeap()) free(m_pstr);
  m_pstr = m_szBuffer;
  m_szBuffer[0] = '\0';
}

// A null text appends nothing. The result stays inline when the combined length is at most 62,
// otherwise it goes to the heap.
void CStdString::Append(const char* text) {
  if (text == nullptr) return;
  int current = GetLength();
  int added = TextLength(text);
  int total = current + added;
  if (total <= kMaxInline) {
    if (OnHeap()) {
      // A heap text that was cut short (SetAt with NUL) comes back inline.
      memcpy(m_szBuffer, m_pstr, static_cast<size_t>(current));
      memmove(m_szBuffer + current, text, static_cast<size_t>(added));
      m_szBuffer[total] = '\0';
      free(m_pstr);
      m_pstr = m_szBuffer;
    } else {
      // memmove, because the appended text may be this string's own inline buffer, as in s += s.
      memmove(m_szBuffer + current, text, static_cast<size_t>(added));
      m_szBuffer[total] = '\0';
    }
    return;
  }
  if (OnHeap()) {
    // The appended text may be this string's own; find it again after the block moves.
    ptrdiff_t own = (text >= m_pstr && text <= m_pstr + current) ? text - m_pstr : -1;
    char* block = static_cast<char*>(realloc(m_pstr, static_cast<size_t>(total) + 1));
    if (block == nullptr) return;
    m_pstr = block;
    memmove(m_pstr + current, own >= 0 ? m_pstr + own : text, static_cast<size_t>(added));
  } else {
    // The inline buffer is left intact while the new block is filled, so a text pointing into it
    // can still be read by the second copy.
    char* block = static_cast<char*>(malloc(static_cast<size_t>(total) + 1));
    if (block == nullptr) return;
    memcpy(block, m_szBuffer, static_cast<size_t>(current));
    memcpy(block + current, text, static_cast<size_t>(added));
    m_pstr = block;
  }
  m_pstr[total] = '\0';
}

const CStdString& CStdString::operator+=(const CStdString& src) {
  Append(src.m_pstr);
  return *this;
}

const CStdString& CStdString::operator+=(const char* text) {
  Append(text);
  return *this;
}

const CStdString& CStdString::operator+=(char ch) {
  char text[2] = {ch, '\0'};
  Append(text);
  return *this;
}

const CStdString& CStdString::operator+=(unsigned long n) {
  // Sixteen bytes hold any 32-bit "%d" result, sign and terminator included.
  char text[16];
  snprintf(text, sizeof(text), "%d", static_cast<int>(static_cast<uint32_t>(n)));
  Append(text);
  return *this;
}

const CStdString& CStdString::operator+=(DWORD n) { return *this += static_cast<unsigned long>(n); }

// Both operator+ overloads copy this string first, so neither operand changes.
CStdString CStdString::operator+(const CStdString& src) const {
  CStdString result(*this);
  result.Append(src.m_pstr);
  return result;
}

CStdString CStdString::operator+(const char* text) const {
  CStdString result(*this);
  result.Append(text);
  return result;
}

// strlen on every call costs time linear in the text and stops at the first NUL.
int CStdString::GetLength() const { return static_cast<int>(strlen(m_pstr)); }
bool CStdString::IsEmpty() const { return m_pstr[0] == '\0'; }
const char* CStdString::GetData() const { return m_pstr; }
CStdString::operator const char*() const { return m_pstr; }
char CStdString::GetAt(int index) const { return m_pstr[index]; }
char CStdString::operator[](int index) const { return m_pstr[index]; }
void CStdString::SetAt(int index, char ch) { m_pstr[index] = ch; }

// strcmp's result is folded to -1, 0 or 1, and null compares as the empty string.
int CStdString::Compare(const char* text) const {
  int result = strcmp(m_pstr, text ? text : "");
  return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// Unlike Compare, returns the raw difference of the first differing lowered bytes: "b" against "A"
// gives 98 - 97 = 1, and "a" against "z" gives -25. Bytes compare unsigned, so characters above
// 127 sort after ASCII.
int CStdString::CompareNoCase(const char* text) const {
  const unsigned char* a = reinterpret_cast<const unsigned char*>(m_pstr);
  const unsigned char* b = reinterpret_cast<const unsigned char*>(text ? text : "");
  for (;; ++a, ++b) {
    int diff = LowerAscii(*a) - LowerAscii(*b);
    if (diff != 0 || *a == '\0') return diff;
  }
}

bool CStdString::operator==(const char* text) const { return Compare(text) == 0; }
bool CStdString::operator!=(const char* text) const { return Compare(text) != 0; }
bool CStdString::operator==(const CStdString& other) const { return Compare(other.m_pstr) == 0; }
bool CStdString::operator!=(const CStdString& other) const { return Compare(other.m_pstr) != 0; }
bool operator==(const char* text, const CStdString& s) { return s.Compare(text) == 0; }
bool operator!=(const char* text, const CStdString& s) { return s.Compare(text) != 0; }
bool CStdString::operator<=(const char* text) const { return Compare(text) <= 0; }
bool CStdString::operator<(const char* text) const { return Compare(text) < 0; }
bool CStdString::operator>=(const char* text) const { return Compare(text) >= 0; }
bool CStdString::operator>(const char* text) const { return Compare(text) > 0; }

void CStdString::MakeUpper() {
  for (char* p = m_pstr; *p != '\0'; ++p) *p = static_cast<char>(UpperAscii(static_cast<unsigned char>(*p)));
}

void CStdString::MakeLower() {
  for (char* p = m_pstr; *p != '\0'; ++p) *p = static_cast<char>(LowerAscii(static_cast<unsigned char>(*p)));
}

// Clamps into 0 to the length, so Left(-3) is empty and Left(100) copies the whole text.
CStdString CStdString::Left(int length) const {
  if (length < 0) length = 0;
  int size = GetLength();
  if (length > size) length = size;
  return CStdString(m_pstr, length);
}

// A length that is negative or runs past the end takes the rest. "hello".Mid(3) gives "lo", and
// Mid(7) gives an empty string.
CStdString CStdString::Mid(int start, int length) const {
  int size = GetLength();
  if (start < 0) start = 0;  // a negative start would read before the text
  if (start > size) return CStdString();
  if (length < 0 || length > size - start) length = size - start;
  if (length <= 0) return CStdString();
  return CStdString(m_pstr + start, length);
}

CStdString CStdString::Right(int length) const {
  int size = GetLength();
  if (length < 0) length = 0;
  if (length > size) length = size;
  // "hello".Right(2) starts at 5 - 2 = 3 and gives "lo".
  return CStdString(m_pstr + size - length, length);
}

int CStdString::Find(char ch, int start) const {
  int size = GetLength();
  // Start 0 is always accepted, so an empty string returns -1 from the loop; any other start must
  // lie inside the text. NUL never matches, because the loop stops before the terminator.
  if (start != 0 && (start < 0 || start >= size)) return -1;
  for (int i = start; i < size; ++i) {
    if (m_pstr[i] == ch) return i;
  }
  return -1;
}

int CStdString::Find(const char* sub, int start) const {
  int size = GetLength();
  // A start equal to the length is allowed. An empty or null sub matches at start itself, since
  // strstr finds the empty string at once.
  if (start < 0 || start > size) return -1;
  const char* found = strstr(m_pstr + start, sub ? sub : "");
  return found ? static_cast<int>(found - m_pstr) : -1;
}

int CStdString::ReverseFind(char ch) const {
  // strrchr would find the terminator for NUL, so NUL is refused.
  if (ch == '\0') return -1;
  const char* found = strrchr(m_pstr, ch);
  return found ? static_cast<int>(found - m_pstr) : -1;
}

int CStdString::Replace(const char* from, const char* to) {
  // An empty pattern would match everywhere without ever moving on.
  if (from == nullptr || from[0] == '\0') return 0;
  if (to == nullptr) to = "";
  // Searching resumes behind each inserted text, so one pass over the text as it was gives the same result;
  // the arguments are copied first since either may point into this string.
  CStdString pattern(from);
  CStdString replacement(to);
  size_t fromLength = strlen(pattern.m_pstr);
  const char* scan = m_pstr;
  const char* hit = strstr(scan, pattern.m_pstr);
  // With no match the string is left untouched and keeps its block.
  if (hit == nullptr) return 0;
  std::string result;
  int count = 0;
  // Matches never overlap. "aaa" with from "aa" and to "b" hits at 0, resumes at 2, finds nothing
  // more, and gives "ba" with a count of 1.
  while (hit != nullptr) {
    result.append(scan, static_cast<size_t>(hit - scan));
    result.append(replacement.m_pstr);
    scan = hit + fromLength;
    hit = strstr(scan, pattern.m_pstr);
    ++count;
  }
  result.append(scan);
  // The result goes through SetText, so a short result returns inline.
  SetText(result.c_str(), static_cast<int>(result.size()));
  return count;
}

int CStdString::Format(const char* format, ...) {
  // 1025 bytes keep at most 1024 characters, and longer output is cut.
  char buffer[1025] = {};
  va_list args;
  va_start(args, format);
  int written = FormatInto(*this, buffer, sizeof(buffer), format, args);
  va_end(args);
  return written;
}

int CStdString::SmallFormat(const char* format, ...) {
  // 64 bytes keep at most 63 characters, one more than fits inline, so a full result lands on the
  // heap.
  char buffer[64] = {};
  va_list args;
  va_start(args, format);
  int written = FormatInto(*this, buffer, sizeof(buffer), format, args);
  va_end(args);
  return written;
}

}  // namespace SkyvaneLib
