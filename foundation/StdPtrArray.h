// Growable arrays of untyped pointers and of fixed-size values. They own their block, never what it refers to.
#pragma once

namespace SkyvaneLib {

class CStdPtrArray {
 public:
  CStdPtrArray(int prealloc = 0);
  CStdPtrArray(const CStdPtrArray& src);
  CStdPtrArray& operator=(const CStdPtrArray& src);
  ~CStdPtrArray();

  void Empty();
  void Resize(int size);
  bool IsEmpty() const;
  int Find(void* item) const;
  bool Add(void* item);
  bool SetAt(int index, void* item);
  bool InsertAt(int index, void* item);
  bool Remove(int index);
  int GetSize() const;
  void** GetData();
  void* GetAt(int index) const;
  // Unchecked: the index must lie in 0 to size - 1.
  void* operator[](int index) const;

 protected:
  void** m_ppVoid;
  int m_nCount;
  int m_nAllocated;

 private:
  bool Grow();
};

class CStdValArray {
 public:
  CStdValArray(int elementSize, int prealloc = 0);
  CStdValArray(const CStdValArray& src);
  CStdValArray& operator=(const CStdValArray& src);
  ~CStdValArray();

  // Keeps the block for the next elements.
  void Empty();
  bool IsEmpty() const;
  bool Add(const void* value);
  bool Remove(int index);
  int GetSize() const;
  void* GetData();
  void* GetAt(int index) const;
  // Unchecked: the index must lie in 0 to size - 1.
  void* operator[](int index) const;

 protected:
  unsigned char* m_pVoid;
  int m_iElementSize;
  int m_nCount;
  int m_nAllocated;
};

}  // namespace SkyvaneLib
