/*
 * Keeps one operator record, built on first call and shared by every caller.
 */
#include "app/shell/UserRecord.h"

namespace SkyvaneLib {

CInfoUser& UserRecord() {
  static CInfoUser record;
  return record;
}

}  // namespace SkyvaneLib
