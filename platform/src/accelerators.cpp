// Accelerator tables: the entries are kept for the table's owner; nothing translates keys through them.
#include <memory>
#include <vector>

#include "handles.h"
#include "plat/kernel.h"
#include "plat/user.h"

namespace {

plat::HandleTable<std::vector<ACCEL>>& Tables() {
  static auto* tables = new plat::HandleTable<std::vector<ACCEL>>(plat::HandleKind::Accelerator);
  return *tables;
}

}  // namespace

HACCEL CreateAcceleratorTableA(LPACCEL entries, int count) {
  if (entries == nullptr || count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto table = std::make_shared<std::vector<ACCEL>>(entries, entries + count);
  return plat::MakeHandle<HACCEL>(Tables().Add(std::move(table)));
}

BOOL DestroyAcceleratorTable(HACCEL table) { return Tables().Remove(plat::HandleValue(table)) != nullptr; }
