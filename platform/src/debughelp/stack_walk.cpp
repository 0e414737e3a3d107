// The call stack of a CONTEXT through libunwind's local unwinder.
#define UNW_LOCAL_ONLY
#include <libunwind.h>
#include <ucontext.h>

#include <cstring>

#include "plat/debughelp.h"

namespace plat {

int WalkStack(const CONTEXT& context, StackFrame* out, int max) {
  // libunwind reads the registers from a ucontext on x86-64.
  ucontext_t uc;
  memset(&uc, 0, sizeof uc);
  greg_t* g = uc.uc_mcontext.gregs;
  g[REG_RAX] = context.Rax, g[REG_RCX] = context.Rcx, g[REG_RDX] = context.Rdx, g[REG_RBX] = context.Rbx;
  g[REG_RSP] = context.Rsp, g[REG_RBP] = context.Rbp, g[REG_RSI] = context.Rsi, g[REG_RDI] = context.Rdi;
  g[REG_R8] = context.R8, g[REG_R9] = context.R9, g[REG_R10] = context.R10, g[REG_R11] = context.R11;
  g[REG_R12] = context.R12, g[REG_R13] = context.R13, g[REG_R14] = context.R14, g[REG_R15] = context.R15;
  g[REG_RIP] = context.Rip;
  unw_cursor_t cursor;
  // The first program counter is exact (the faulting instruction), not a return address.
  if (unw_init_local2(&cursor, &uc, UNW_INIT_SIGNAL_FRAME) < 0) return 0;
  int count = 0;
  while (count < max) {
    unw_word_t pc = 0, sp = 0;
    if (unw_get_reg(&cursor, UNW_REG_IP, &pc) < 0 || unw_get_reg(&cursor, UNW_REG_SP, &sp) < 0) break;
    if (pc == 0 || sp == 0) break;
    out[count++] = StackFrame{pc, sp};
    if (unw_step(&cursor) <= 0) break;
  }
  return count;
}

}  // namespace plat
