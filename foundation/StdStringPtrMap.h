// Text-to-pointer hash map with chained buckets. It owns its keys, never its values.
#pragma once

#include "foundation/StdString.h"

namespace SkyvaneLib {

class CStdStringPtrMap {
 public:
  CStdStringPtrMap(int buckets = 83);
  CStdStringPtrMap(const CStdStringPtrMap& src);
  CStdStringPtrMap& operator=(const CStdStringPtrMap& src);
  ~CStdStringPtrMap();

  // Drops every entry; 0 buckets leaves a map that stores nothing.
  void Resize(int buckets);
  void* Find(const char* key) const;
  bool Insert(const char* key, void* data);
  void* Set(const char* key, void* data);
  bool Remove(const char* key);
  int GetSize() const;
  // The key of the i-th entry: buckets from the last, each chain newest first.
  const char* GetAt(int index) const;
  const char* operator[](int index) const;

 protected:
  struct TITEM {
    CStdString Key;
    void* Data;
    TITEM* pNext;
  };

  void RemoveAll();
  TITEM* FindItem(const char* key) const;
  unsigned int Bucket(const char* key) const;

  int m_nBuckets;
  TITEM** m_aT;
};

}  // namespace SkyvaneLib
