#include "foundation/Mutex.h"

#include "plat/kernel.h"

namespace SkyvaneLib {

UIMutex::UIMutex() : m_hMutex(nullptr), m_dwOwner(0), m_waiters(0) {}

UIMutex::~UIMutex() {
  if (m_hMutex) CloseHandle(m_hMutex);
  InterUnLock();
}

bool UIMutex::InitMutex(char* name) {
  if (!name) return false;
  HANDLE h = CreateMutexA(nullptr, FALSE, name);
  if (!h) return false;
  const bool existed = GetLastError() == static_cast<DWORD>(ERROR_ALREADY_EXISTS);
  // A handle held from an earlier call is replaced, not leaked; the new one names the same mutex or a newer one.
  if (m_hMutex) CloseHandle(m_hMutex);
  m_hMutex = h;
  return !existed;
}

bool UIMutex::ExitMutex() {
  if (m_hMutex) CloseHandle(m_hMutex);
  m_hMutex = nullptr;
  return true;
}

bool UIMutex::Lock(unsigned long milliseconds) {
  if (!m_hMutex) return true;
  const DWORD r = WaitForSingleObject(m_hMutex, static_cast<DWORD>(milliseconds));
  return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

bool UIMutex::Unlock() {
  if (m_hMutex) ReleaseMutex(m_hMutex);
  return true;
}

bool UIMutex::InterLock() {
  const uint32_t me = GetCurrentThreadId();
  for (;;) {
    uint32_t expected = 0;
    if (m_dwOwner.compare_exchange_strong(expected, me) || expected == me) return true;
    // Woken by the unlock that frees it: no fixed sleep between looks. An unlock that came before the count rose
    // changed the owner, so the wait returns at once.
    m_waiters.fetch_add(1);
    m_dwOwner.wait(expected);
    m_waiters.fetch_sub(1);
  }
}

bool UIMutex::InterUnLock() {
  uint32_t expected = GetCurrentThreadId();
  // Only a waiter needs the wake-up's system call.
  if (m_dwOwner.compare_exchange_strong(expected, 0) && m_waiters.load() != 0) m_dwOwner.notify_one();
  return true;
}

HANDLE UIMutex::GetIdentifiantMutex() { return m_hMutex; }

}  // namespace SkyvaneLib
