/*
 * Two growable arrays over blocks from the C heap: CStdPtrArray stores raw pointers and
 * CStdValArray copies fixed-size values byte for byte. Both take their new capacity from
 * NextCapacity and grow once the next element would fill the last slot. Indexes run from 0 to
 * count - 1. The checked accessors return false or null outside that range, while operator[] does
 * not check. Pointers from GetData, GetAt or operator[] go stale whenever an add reallocates the
 * block.
 */
#include "foundation/StdPtrArray.h"

#include <cstdlib>
#include <cstring>

namespace SkyvaneLib {

namespace {

// Capacity after one more element: 11 slots first, then doubling, so a grown array keeps a free slot.
int NextCapacity(int capacity) { return capacity == 0 ? 11 : capacity * 2; }

}  // namespace

// malloc leaves the slots uninitialised and only m_nAllocated is set, so the count stays 0. A
// failed allocation leaves an empty array with no block.
CStdPtrArray::CStdPtrArray(int prealloc) : m_ppVoid(nullptr), m_nCount(0), m_nAllocated(0) {
  if (prealloc > 0) {
    m_ppVoid = static_cast<void**>(malloc(static_cast<size_t>(prealloc) * sizeof(void*)));
    if (m_ppVoid != nullptr) m_nAllocated = prealloc;
  }
}

// Copies the stored pointer values, not what they point to; the copy's capacity follows Add's
// growth, not the source's.
CStdPtrArray::CStdPtrArray(const CStdPtrArray& src) : m_ppVoid(nullptr), m_nCount(0), m_nAllocated(0) {
  for (int i = 0; i < src.m_nCount; ++i) Add(src.m_ppVoid[i]);
}

CStdPtrArray& CStdPtrArray::operator=(const CStdPtrArray& src) {
  if (&src != this) {
    Empty();
    for (int i = 0; i < src.m_nCount; ++i) Add(src.m_ppVoid[i]);
  }
  return *this;
}

CStdPtrArray::~CStdPtrArray() { free(m_ppVoid); }

// Frees the block too, unlike CStdValArray::Empty, so the next Add allocates 11 slots anew.
void CStdPtrArray::Empty() {
  free(m_ppVoid);
  m_ppVoid = nullptr;
  m_nCount = m_nAllocated = 0;
}

// Drops the old contents and yields size null slots, all counted. Count then equals capacity, so
// the next Add grows the block. On allocation failure the array stays empty.
void CStdPtrArray::Resize(int size) {
  Empty();
  if (size <= 0) return;
  m_ppVoid = static_cast<void**>(calloc(static_cast<size_t>(size), sizeof(void*)));
  if (m_ppVoid != nullptr) m_nCount = m_nAllocated = size;
}

bool CStdPtrArray::IsEmpty() const { return m_nCount == 0; }

// Makes room for one more slot and counts it; the array is unchanged on failure.
bool CStdPtrArray::Grow() {
  // With 10 of 11 slots used, 10 + 1 >= 11 doubles the block to 22 before the 11th element is
  // counted.
  if (m_nCount + 1 >= m_nAllocated) {
    int capacity = NextCapacity(m_nAllocated);
    void** block = static_cast<void**>(realloc(m_ppVoid, static_cast<size_t>(capacity) * sizeof(void*)));
    if (block == nullptr) return false;
    m_ppVoid = block;
    m_nAllocated = capacity;
  }
  ++m_nCount;
  return true;
}

bool CStdPtrArray::Add(void* item) {
  if (!Grow()) return false;
  // Grow has already counted the new slot, so it sits at m_nCount - 1.
  m_ppVoid[m_nCount - 1] = item;
  return true;
}

bool CStdPtrArray::InsertAt(int index, void* item) {
  // Inserting at the count is an append and goes through Add's own growth.
  if (index == m_nCount) return Add(item);
  if (index < 0 || index > m_nCount) return false;
  if (!Grow()) return false;
  // Grow has already raised the count, so count - 1 - index slots shift. With 3 elements and index
  // 1 the count becomes 4, and slots 1 and 2 move up to 2 and 3.
  memmove(&m_ppVoid[index + 1], &m_ppVoid[index], static_cast<size_t>(m_nCount - 1 - index) * sizeof(void*));
  m_ppVoid[index] = item;
  return true;
}

bool CStdPtrArray::SetAt(int index, void* item) {
  if (index < 0 || index >= m_nCount) return false;
  m_ppVoid[index] = item;
  return true;
}

bool CStdPtrArray::Remove(int index) {
  if (index < 0 || index >= m_nCount) return false;
  // After the decrement, count - index slots lie behind the removed one. Removing index 1 of 4
  // leaves count 3 and moves slots 2 and 3 down.
  --m_nCount;
  memmove(&m_ppVoid[index], &m_ppVoid[index + 1], static_cast<size_t>(m_nCount - index) * sizeof(void*));
  return true;
}

// Compares pointer values only and returns the first match, so a pointer stored twice reports its
// lower index.
int CStdPtrArray::Find(void* item) const {
  for (int i = 0; i < m_nCount; ++i) {
    if (m_ppVoid[i] == item) return i;
  }
  return -1;
}

int CStdPtrArray::GetSize() const { return m_nCount; }
void** CStdPtrArray::GetData() { return m_ppVoid; }

// A stored null and an out-of-range index both give null here.
void* CStdPtrArray::GetAt(int index) const {
  if (index < 0 || index >= m_nCount) return nullptr;
  return m_ppVoid[index];
}

void* CStdPtrArray::operator[](int index) const { return m_ppVoid[index]; }

// elementSize is kept as given, and every slot, copy and offset is a multiple of it.
CStdValArray::CStdValArray(int elementSize, int prealloc)
    : m_pVoid(nullptr), m_iElementSize(elementSize), m_nCount(0), m_nAllocated(0) {
  if (prealloc > 0) {
    m_pVoid = static_cast<unsigned char*>(malloc(static_cast<size_t>(prealloc) * static_cast<size_t>(elementSize)));
    if (m_pVoid != nullptr) m_nAllocated = prealloc;
  }
}

// The copy starts with no block and re-adds each element, so it owns its own bytes.
CStdValArray::CStdValArray(const CStdValArray& src)
    : m_pVoid(nullptr), m_iElementSize(src.m_iElementSize), m_nCount(0), m_nAllocated(0) {
  for (int i = 0; i < src.m_nCount; ++i) Add(src.GetAt(i));
}

CStdValArray& CStdValArray::operator=(const CStdValArray& src) {
  if (&src != this) {
    free(m_pVoid);
    m_pVoid = nullptr;
    m_nCount = m_nAllocated = 0;
    m_iElementSize = src.m_iElementSize;
    for (int i = 0; i < src.m_nCount; ++i) Add(src.GetAt(i));
  }
  return *this;
}

CStdValArray::~CStdValArray() { free(m_pVoid); }

// Only the count resets. The block and its capacity remain, and the old bytes stay until
// overwritten.
void CStdValArray::Empty() { m_nCount = 0; }
bool CStdValArray::IsEmpty() const { return m_nCount == 0; }

// Copies elementSize bytes from value into the slot at the count, so value must point to that many
// readable bytes.
bool CStdValArray::Add(const void* value) {
  const size_t size = static_cast<size_t>(m_iElementSize);
  if (m_nCount + 1 >= m_nAllocated) {
    // The value may be one of our own elements: find it again after the block moves.
    const unsigned char* source = static_cast<const unsigned char*>(value);
    // Only a source inside the counted elements is treated as this array's own. Its byte offset
    // survives the realloc, while the pointer itself does not.
    bool own = m_pVoid != nullptr && source >= m_pVoid && source < m_pVoid + static_cast<size_t>(m_nCount) * size;
    size_t offset = own ? static_cast<size_t>(source - m_pVoid) : 0;
    int capacity = NextCapacity(m_nAllocated);
    unsigned char* block = static_cast<unsigned char*>(realloc(m_pVoid, static_cast<size_t>(capacity) * size));
    if (block == nullptr) return false;
    m_pVoid = block;
    m_nAllocated = capacity;
    if (own) value = m_pVoid + offset;
  }
  memcpy(m_pVoid + static_cast<size_t>(m_nCount) * size, value, size);
  ++m_nCount;
  return true;
}

bool CStdValArray::Remove(int index) {
  if (index < 0 || index >= m_nCount) return false;
  --m_nCount;
  const size_t size = static_cast<size_t>(m_iElementSize);
  memmove(m_pVoid + static_cast<size_t>(index) * size, m_pVoid + static_cast<size_t>(index + 1) * size,
          static_cast<size_t>(m_nCount - index) * size);
  return true;
}

int CStdValArray::GetSize() const { return m_nCount; }
void* CStdValArray::GetData() { return m_pVoid; }

// The result addresses the element's bytes inside the block, not a copy.
void* CStdValArray::GetAt(int index) const {
  if (index < 0 || index >= m_nCount) return nullptr;
  return m_pVoid + static_cast<size_t>(index) * static_cast<size_t>(m_iElementSize);
}

void* CStdValArray::operator[](int index) const {
  return m_pVoid + static_cast<size_t>(index) * static_cast<size_t>(m_iElementSize);
}

}  // namespace SkyvaneLib
