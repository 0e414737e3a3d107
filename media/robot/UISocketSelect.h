// The readiness test of the robot link: waits on one or two sockets, then tells which were readable or in error.
#pragma once

#include "media/robot/UISocketR.h"

namespace SkyvaneLib {

// 1 waits at most a second (and 100 microseconds); any other value waits without limit.
enum TypeSocket { SELECT_INFINITE = 0, SELECT_TIMEOUT = 1 };

// A set of socket handles in the Windows layout: a count and up to 64 handles.
struct SocketSet {
  unsigned int fd_count = 0;
  SOCKET fd_array[64] = {};
  bool Has(SOCKET s) const;
  void Add(SOCKET s);
};

class UISocketSelect {
 public:
  // False only when the wait itself fails (or s has no handle); a wait that times out is true with empty sets.
  bool IsSelectable(const UISocketR* s, const UISocketR* other, TypeSocket kind);
  // Whether s was readable in the last wait; a null s counts as readable (and is traced).
  bool Readable(const UISocketR* s);
  // False when s has no handle or was in error in the last wait (traced); a null s is traced and true.
  bool Exceptable(const UISocketR* s);

 private:
  SocketSet fds_;
  SocketSet fdsExcept_;
};

}  // namespace SkyvaneLib
