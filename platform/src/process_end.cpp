// The end of the process when threads were left running past their owners' waits.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "plat/kernel.h"

namespace plat {
namespace {
std::atomic<bool> g_leftRunning{false};
}  // namespace

void NoteThreadLeftRunning() { g_leftRunning.store(true); }

bool ThreadLeftRunning() { return g_leftRunning.load(); }

void EndProcess(int code) {
  if (!ThreadLeftRunning()) std::exit(code);
  std::fflush(nullptr);
  _exit(code);
}

}  // namespace plat
