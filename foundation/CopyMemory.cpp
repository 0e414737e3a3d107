#include "foundation/CopyMemory.h"

#include <cstdio>

#include "plat/kernel.h"

namespace SkyvaneLib {

std::atomic<int> UICopyMemory::cmpSubReader{0};

UICopyMemory::UICopyMemory() : m_hRead{}, m_hWrite(nullptr), m_bReading(false), m_bWriting(false), m_iReadSlot(0) {}

UICopyMemory::~UICopyMemory() {}

bool UICopyMemory::init(int id) {
  for (HANDLE& h : m_hRead) {
    char name[64];
    std::snprintf(name, sizeof(name), "%s_%d_%d", "read", id, cmpSubReader.fetch_add(1));
    h = CreateEventA(nullptr, FALSE, TRUE, name);
    if (!h) {
      --cmpSubReader;
      return false;
    }
  }
  m_hWrite = CreateEventA(nullptr, FALSE, TRUE, "write");
  return m_hWrite != nullptr;
}

bool UICopyMemory::beginRead() {
  if (!m_hWrite || !m_hRead[0] || !m_hRead[1] || !m_hRead[2]) return false;
  // The object's reading state changes only once a slot is held, so the thread that ends an earlier read is
  // never disturbed by a reader still waiting.
  for (;;) {
    while (WaitForSingleObject(m_hWrite, INFINITE) != WAIT_OBJECT_0) {
    }
    for (int slot = 0; slot < 3; ++slot) {
      if (WaitForSingleObject(m_hRead[slot], 100) == WAIT_OBJECT_0) {
        SetEvent(m_hWrite);
        m_iReadSlot = slot;
        m_bReading = true;
        return true;
      }
    }
    SetEvent(m_hWrite);
    Sleep(100);
  }
}

bool UICopyMemory::endRead() {
  if (!m_bReading) return false;
  m_bReading = false;
  SetEvent(m_hRead[m_iReadSlot]);
  return true;
}

bool UICopyMemory::beginWrite() {
  if (!m_hWrite || !m_hRead[0] || !m_hRead[1] || !m_hRead[2]) return false;
  if (WaitForSingleObject(m_hWrite, INFINITE) != WAIT_OBJECT_0) return false;
  // Holding the token keeps new readers out while the ones inside finish.
  if (WaitForMultipleObjects(3, m_hRead, TRUE, INFINITE) != WAIT_OBJECT_0) {
    SetEvent(m_hWrite);  // give the token back rather than lock every reader out
    return false;
  }
  m_bWriting = true;
  return true;
}

bool UICopyMemory::endWrite() {
  if (!m_bWriting) return false;
  m_bWriting = false;
  SetEvent(m_hWrite);
  for (HANDLE h : m_hRead) SetEvent(h);
  return true;
}

bool UICopyMemory::fini() {
  for (HANDLE& h : m_hRead) {
    if (h) {
      CloseHandle(h);
      --cmpSubReader;
      h = nullptr;
    }
  }
  if (m_hWrite) CloseHandle(m_hWrite);
  m_hWrite = nullptr;
  return true;
}

}  // namespace SkyvaneLib
