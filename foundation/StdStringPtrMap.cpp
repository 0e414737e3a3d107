/*
 * A hash map from text keys to untyped pointers, built on a bucket table of singly linked chains.
 * Bucket hashes a key with HashKey and takes the remainder by the bucket count. FindItem walks
 * that chain with strcmp, and Find, Set, Insert and Remove all start from there. A map left with
 * zero buckets by Resize(0) refuses every insertion and finds nothing. A null key is treated as
 * the empty key.
 */
#include "foundation/StdStringPtrMap.h"

#include <cstring>

namespace SkyvaneLib {

namespace {

// From the last character to the first; characters count as signed bytes, so those above 127 subtract.
unsigned int HashKey(const char* key) {
  unsigned int hash = 0;
  // For "ab", 'b' gives 98, then 98 * 33 + 97 = 3331, which lands in bucket 3331 % 83 = 11 of the
  // default table.
  for (size_t i = strlen(key); i > 0; --i) {
    hash = hash * 33u + static_cast<unsigned int>(static_cast<int>(static_cast<signed char>(key[i - 1])));
  }
  return hash;
}

}  // namespace

CStdStringPtrMap::CStdStringPtrMap(int buckets) : m_nBuckets(0), m_aT(nullptr) {
  // Fewer than 16 buckets are raised to 16, so the constructor never makes an empty table.
  if (buckets < 16) buckets = 16;
  m_nBuckets = buckets;
  m_aT = new TITEM*[buckets]();
}

// Starts with no table so that operator= frees nothing before copying.
CStdStringPtrMap::CStdStringPtrMap(const CStdStringPtrMap& src) : m_nBuckets(0), m_aT(nullptr) { *this = src; }

CStdStringPtrMap& CStdStringPtrMap::operator=(const CStdStringPtrMap& src) {
  if (&src == this) return *this;
  // Resize drops every existing entry and takes the source's bucket count, so each source chain
  // maps to the same bucket index here.
  Resize(src.m_nBuckets);
  for (int b = 0; b < m_nBuckets; ++b) {
    // Keep each chain's order so that shadowing and enumeration stay the same.
    TITEM** tail = &m_aT[b];
    for (const TITEM* item = src.m_aT[b]; item != nullptr; item = item->pNext) {
      *tail = new TITEM{item->Key, item->Data, nullptr};
      tail = &(*tail)->pNext;
    }
  }
  return *this;
}

CStdStringPtrMap::~CStdStringPtrMap() { RemoveAll(); }

void CStdStringPtrMap::RemoveAll() {
  for (int b = 0; b < m_nBuckets; ++b) {
    TITEM* item = m_aT[b];
    while (item != nullptr) {
      TITEM* next = item->pNext;
      delete item;
      item = next;
    }
  }
  delete[] m_aT;
  m_aT = nullptr;
  m_nBuckets = 0;
}

void CStdStringPtrMap::Resize(int buckets) {
  RemoveAll();
  if (buckets <= 0) return;
  m_nBuckets = buckets;
  m_aT = new TITEM*[buckets]();
}

unsigned int CStdStringPtrMap::Bucket(const char* key) const {
  return HashKey(key) % static_cast<unsigned int>(m_nBuckets);
}

CStdStringPtrMap::TITEM* CStdStringPtrMap::FindItem(const char* key) const {
  if (m_nBuckets == 0) return nullptr;
  if (key == nullptr) key = "";
  for (TITEM* item = m_aT[Bucket(key)]; item != nullptr; item = item->pNext) {
    if (strcmp(item->Key.GetData(), key) == 0) return item;
  }
  return nullptr;
}

void* CStdStringPtrMap::Find(const char* key) const {
  TITEM* item = FindItem(key);
  return item ? item->Data : nullptr;
}

bool CStdStringPtrMap::Insert(const char* key, void* data) {
  if (m_nBuckets == 0) return false;
  if (key == nullptr) key = "";
  // Only a key holding a non-null value counts as present; insertion then fails and the old value
  // stays.
  if (Find(key) != nullptr) return false;
  // At the head of the chain: a key stored with a null value is shadowed, not replaced.
  unsigned int bucket = Bucket(key);
  m_aT[bucket] = new TITEM{CStdString(key), data, m_aT[bucket]};
  return true;
}

void* CStdStringPtrMap::Set(const char* key, void* data) {
  // With no table nothing is stored, and the given pointer is returned.
  if (m_nBuckets == 0) return data;
  // An existing key keeps its node and key; only the value is swapped, and the old value is
  // returned.
  TITEM* item = FindItem(key);
  if (item != nullptr) {
    void* old = item->Data;
    item->Data = data;
    return old;
  }
  Insert(key, data);
  return nullptr;
}

bool CStdStringPtrMap::Remove(const char* key) {
  if (m_nBuckets == 0) return false;
  if (key == nullptr) key = "";
  // The link pointer unlinks a head node and an inner node the same way. Only the first match, the
  // one nearest the head, goes, so an older entry it shadowed becomes visible again.
  for (TITEM** link = &m_aT[Bucket(key)]; *link != nullptr; link = &(*link)->pNext) {
    if (strcmp((*link)->Key.GetData(), key) == 0) {
      TITEM* item = *link;
      *link = item->pNext;
      delete item;
      return true;
    }
  }
  return false;
}

// Walks every chain on each call, so the cost grows with buckets plus entries; shadowed entries
// are counted too.
int CStdStringPtrMap::GetSize() const {
  int count = 0;
  for (int b = 0; b < m_nBuckets; ++b) {
    for (const TITEM* item = m_aT[b]; item != nullptr; item = item->pNext) ++count;
  }
  return count;
}

const char* CStdStringPtrMap::GetAt(int index) const {
  if (index < 0) return nullptr;
  int position = 0;
  // Each call restarts from the last bucket, so enumerating all n keys by index takes quadratic
  // time. An index past the end gives null.
  for (int b = m_nBuckets - 1; b >= 0; --b) {
    for (const TITEM* item = m_aT[b]; item != nullptr; item = item->pNext) {
      if (position++ == index) return item->Key.GetData();
    }
  }
  return nullptr;
}

const char* CStdStringPtrMap::operator[](int index) const { return GetAt(index); }

}  // namespace SkyvaneLib
