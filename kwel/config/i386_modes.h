// The i386 code modes and processor features: .code16/.code32/.code64/.code16vorc,
// .arch and the architecture note it leaves in the object.
#pragma once

#include <cstdint>

enum i386_mode { CODE_32BIT = 0, CODE_16BIT = 1, CODE_64BIT = 2 };

// The processor kinds of the architecture table; they choose the NOP patterns.
enum processor_kind {
  PROC_UNKNOWN, PROC_I386, PROC_I486, PROC_PENTIUM, PROC_PENTIUMPRO, PROC_PENTIUM4, PROC_NOCONA, PROC_CORE,
  PROC_CORE2, PROC_K6, PROC_ATHLON, PROC_K8, PROC_GENERIC32, PROC_GENERIC64, PROC_AMDFAM10,
};

// -march=CPU and -mtune=CPU: a processor of the architecture table (fatal otherwise).
// -march= chooses the processor code is aligned for, not the instructions accepted.
void i386_set_march(const char* name);
void i386_set_mtune(const char* name);
// The processor the code is for (-march= or .arch; none when `have` is false) and the one
// it is tuned for (-mtune=, else the former), with their features.
struct i386_processors {
  bool have_isa;
  processor_kind isa, tune;
  uint32_t isa_features, tune_features;
};
i386_processors i386_processors_now();

// The mode instructions are assembled for; the features enabled (the CPU_ bits, with
// the one of CPU_ONLY_64/CPU_NOT_64 that fits the mode).
extern i386_mode i386_code_mode;
extern uint32_t i386_enabled_features;
// 'l' after .code16vorc (16-bit code, 32-bit stack operations), else 0.
extern char i386_stack_op_size;
// Whether .arch NAME,nojumps keeps conditional jumps short.
extern bool i386_keep_short_cond_jumps;
// The names messages give: the architecture .arch chose and the extension that last
// added features ("" when none).
const char* i386_arch_name();
const char* i386_sub_arch_name();

void s_code_mode(int mode);
void s_code16vorc(int);
void s_arch(int);
// After all input: the .note section naming the architecture .arch chose, if any.
void i386_arch_note_emit();
