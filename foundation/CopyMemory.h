// The gate between one writer and up to three readers of a frame buffer.
#pragma once

#include <atomic>

#include "plat/wintypes.h"

namespace SkyvaneLib {

class UICopyMemory {
 public:
  UICopyMemory();
  virtual ~UICopyMemory();  // closes nothing: owners call fini first
  UICopyMemory(const UICopyMemory&) = delete;
  UICopyMemory& operator=(const UICopyMemory&) = delete;

  // Creates the read events "read_<id>_<n>" and opens or creates the shared write event "write". The names
  // live in this process only.
  bool init(int id);
  bool beginRead();
  bool endRead();
  bool beginWrite();
  bool endWrite();
  bool fini();

  // Running number in the names of read events: up for each one created, down for each one closed.
  static std::atomic<int> cmpSubReader;

 private:
  HANDLE m_hRead[3];  // set = a free reader slot
  HANDLE m_hWrite;    // the writer token; set = free
  bool m_bReading;    // touched by the reader thread only
  bool m_bWriting;    // touched by the writer thread only
  int m_iReadSlot;
};

}  // namespace SkyvaneLib
