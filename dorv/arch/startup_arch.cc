// The start-up vector: accepted without the acceptance check, with no private data and no
// data slots; the library's default architecture record, big-endian, OS ABI 0.
#include "dorv/arch/startup_arch.h"

#include <cstring>

#include "dorv/arch/arch_utils.h"
#include "dorv/arch/dorvarch.h"
#include "dorv/arch/reggroups.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/infrun/environ.h"
#include "dorv/infrun/infrun.h"
#include "dorv/value/findvar.h"

// Fills in one static vector that serves as current_dorvarch until a real one is selected. The
// first call does the work and later calls return the same address. Being local to the function,
// the storage is usable from another file's static initialiser, which is where registry.cc calls
// it.
dorvarch* startup_dorvarch() {
  static dorvarch vector;
  static bool made = false;
  dorvarch* a = &vector;
  if (made) return a;
  made = true;
  memset(a, 0, sizeof vector);
  // Set by hand because this vector never passes through find_arch_by_info, which sets the flag
  // for others.
  a->initialized_p = 1;
  a->zel_arch_info = &zel_default_arch_struct;
  a->byte_order = 0;
  a->osabi = 0;
// Both macros assign a component its listed default. The explicit assignments must follow the
// expansion, or the defaults would overwrite them.
#define STARTUP_VALUE(type, name, def, dump, verify, check) a->name = def;
#define STARTUP_METHOD(ret, name, vec, kind, def, params, args) a->name = def;
  DORVARCH_COMPONENTS(STARTUP_VALUE, STARTUP_METHOD)
  a->long_double_bit = 96;
  a->addr_bit = 32;
  a->char_signed = 1;
  a->num_regs = 0;
  a->fp0_regnum = 0;
  a->call_dummy_location = 0;
  a->float_format = nullptr;
  a->double_format = nullptr;
  a->long_double_format = nullptr;
  a->value_from_register = nullptr;
  a->pointer_to_address = nullptr;
  a->address_to_pointer = nullptr;
  a->addr_bits_remove = nullptr;
  a->smash_text_address = nullptr;
  a->skip_trampoline_code = nullptr;
  a->in_solib_return_trampoline = nullptr;
  a->elf_make_msymbol_special = nullptr;
  a->coff_make_msymbol_special = nullptr;
  return a;
}
