// The i386 Linux machine as the stub sees it: the 42-register, 312-byte block, the
// kernel's register-set and user-area layouts, the pc and the breakpoint instruction.
#pragma once

void init_registers();
void i386_fill_gregset(void* buf);
void i386_store_gregset(const void* buf);
void i386_fill_fpregset(void* buf);
void i386_store_fpregset(const void* buf);
void i386_fill_fpxregset(void* buf);
void i386_store_fpxregset(const void* buf);
// FSAVE and FXSAVE conversions of the x87 and SSE registers.
void i387_cache_to_fsave(void* buf);
void i387_fsave_to_cache(const void* buf);
void i387_cache_to_fxsave(void* buf);
void i387_fxsave_to_cache(const void* buf);
