// A socket that resolves a host and connects to it without blocking, giving up when told to. The object exists
// even when the connection failed: the caller reads the error flag.
#pragma once

#include <atomic>

#include "media/robot/UISocketR.h"

namespace SkyvaneLib {

class UISocketClient : public UISocketR {
 public:
  // Waits for the connection a second at a time, reading *quit before each second; 1 there gives up.
  UISocketClient(CStdString host, int port, const std::atomic<int>* quit);

  int GetError() const { return m_iError; }

 private:
  // 0 with the address of the name (a dotted address is taken as it stands), -1 when it cannot be found.
  int find_host(in_addr* address, const char* name);
  // The connection wait after a connect that would block; false when it failed or was given up.
  bool WaitConnection(const std::atomic<int>* quit);

  int m_iError = 0;
};

}  // namespace SkyvaneLib
