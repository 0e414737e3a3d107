// A named system mutex (the single-instance guard) and the process-wide lock of the trace log.
#pragma once

#include <atomic>
#include <cstdint>

#include "plat/wintypes.h"

namespace SkyvaneLib {

class UIMutex {
 public:
  UIMutex();
  ~UIMutex();
  UIMutex(const UIMutex&) = delete;
  UIMutex& operator=(const UIMutex&) = delete;

  // False for a null name, a failed creation, or a name that already existed (another instance holds it);
  // the handle is kept in the last case.
  bool InitMutex(char* name);
  bool ExitMutex();
  bool Lock(unsigned long milliseconds);
  bool Unlock();

  // Lock keyed by the owner thread's identifier; a holder passes again at once, one InterUnLock frees it, and a
  // waiter is woken as soon as it is free.
  bool InterLock();
  bool InterUnLock();

  HANDLE GetIdentifiantMutex();

 private:
  HANDLE m_hMutex;
  std::atomic<uint32_t> m_dwOwner;  // 0 when free, else the holding thread's identifier
  std::atomic<uint32_t> m_waiters;  // threads waiting for InterLock
};

}  // namespace SkyvaneLib
