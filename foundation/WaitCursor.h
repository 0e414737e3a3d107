// A scoped hourglass: the wait cursor while the object lives, the previous cursor again afterwards.
#pragma once

#include "plat/wintypes.h"

namespace SkyvaneLib {

class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;

 protected:
  HCURSOR m_hOrigCursor;
};

}  // namespace SkyvaneLib
