// The narrow (Windows-1252) string of the whole system: short texts live inside the object, long ones on the
// library's own C heap.
#pragma once

#include "plat/wintypes.h"

namespace SkyvaneLib {

class CStdString {
 public:
  enum { MAX_LOCAL_STRING_LEN = 63 };  // inline buffer is 64 bytes; texts of up to 62 characters stay inside

  CStdString();
  CStdString(char ch);
  CStdString(const char* text, int count = -1);
  CStdString(const CStdString& src);
  ~CStdString();

  const CStdString& operator=(const CStdString& src);
  const CStdString& operator=(const char* text);
  const CStdString& operator=(char ch);
  // Wide text is UTF-16; characters the code page lacks become '?'.
  const CStdString& operator=(const WCHAR* text);

  void Assign(const char* text, int count = -1);
  void Empty();

  void Append(const char* text);
  const CStdString& operator+=(const CStdString& src);
  const CStdString& operator+=(const char* text);
  const CStdString& operator+=(char ch);
  // Written as "%d" of the low 32 bits, the form the system's texts hold: values above 2147483647 come out negative.
  const CStdString& operator+=(unsigned long n);
  // DWORD is 32 bits wide here, narrower than unsigned long, and needs its own overload.
  const CStdString& operator+=(DWORD n);
  CStdString operator+(const CStdString& src) const;
  CStdString operator+(const char* text) const;

  int GetLength() const;
  bool IsEmpty() const;
  const char* GetData() const;
  operator const char*() const;
  // The index must lie in 0 to length - 1; it is not checked.
  char GetAt(int index) const;
  char operator[](int index) const;
  void SetAt(int index, char ch);

  bool operator==(const char* text) const;
  bool operator!=(const char* text) const;
  bool operator==(const CStdString& other) const;
  bool operator!=(const CStdString& other) const;
  bool operator<=(const char* text) const;
  bool operator<(const char* text) const;
  bool operator>=(const char* text) const;
  bool operator>(const char* text) const;
  int Compare(const char* text) const;
  int CompareNoCase(const char* text) const;

  void MakeUpper();
  void MakeLower();

  CStdString Left(int length) const;
  CStdString Mid(int start, int length = -1) const;
  CStdString Right(int length) const;

  int Find(char ch, int start = 0) const;
  int Find(const char* sub, int start = 0) const;
  int ReverseFind(char ch) const;
  int Replace(const char* from, const char* to);

  int __attribute__((format(printf, 2, 3))) Format(const char* format, ...);
  int __attribute__((format(printf, 2, 3))) SmallFormat(const char* format, ...);

 private:
  bool OnHeap() const { return m_pstr != m_szBuffer; }
  // Replaces the text by the first `length` bytes of `text` (which may point into this string).
  void SetText(const char* text, int length);

  char* m_pstr;
  char m_szBuffer[MAX_LOCAL_STRING_LEN + 1];
};

// A text on the left compares the texts too, never the pointers.
bool operator==(const char* text, const CStdString& s);
bool operator!=(const char* text, const CStdString& s);

}  // namespace SkyvaneLib
