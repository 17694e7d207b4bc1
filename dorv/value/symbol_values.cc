// The values of registers of a frame and of symbols, by their address class.
#include <cstring>

#include "dorv/arch/registry.h"
#include "dorv/arch/user_regs.h"
#include "dorv/errors/errors.h"
#include "dorv/frame/frame.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/output/pager.h"
#include "dorv/value/value.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/overlay.h"
#include "dorv/symtab/symtab.h"
#include "dorv/target/target.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"
#include "dorv/value/findvar.h"
#include "dorv/value/regcache.h"
#include "dorv/value/valops.h"
#include "zel/zel.h"

// Turns a register or a symbol into a value whose bytes are either read at once or fetched later
// from a recorded address. read_var_value is the centre: constants are filled in on the spot,
// register variables go through value_from_register, and the memory classes only compute an
// address and mark the value lazy. The location (lval kind, address, register number, frame id) is
// kept in the value, and locate_var_value reads it back to build a pointer. value_static_field
// starts from a field's physical name and may write the address it finds into the type, so that
// later calls skip the lookup.
value* value_of_register(int regnum, frame_info* frame) {
  dorvarch* arch = get_frame_arch(frame);
  if (regnum >= dorvarch_num_regs(arch) + dorvarch_num_pseudo_regs(arch)) return value_of_user_reg(regnum, frame);
  int optim, realnum;
  lval_type lval;
  CORE_ADDR addr;
  unsigned char raw_buffer[MAX_REGISTER_SIZE];
  frame_register(frame, regnum, &optim, &lval, &addr, &realnum, raw_buffer);
  value* reg_val = allocate_value(register_type(arch, regnum));
  memcpy(value_contents_raw(reg_val), raw_buffer, register_size(arch, regnum));
  VALUE_LVAL(reg_val) = lval;
  VALUE_ADDRESS(reg_val) = addr;
  VALUE_REGNUM(reg_val) = static_cast<short>(regnum);
  set_value_optimized_out(reg_val, optim);
  VALUE_FRAME_ID(reg_val) = get_frame_id(frame);
  return reg_val;
}

// Describes only where the value lives; the contents are not read here. A 2-byte value in a 4-byte
// register gets offset 2 on a big-endian target and 0 on a little-endian one.
value* default_value_from_register(type* type, int regnum, frame_info* frame) {
  dorvarch* arch = get_frame_arch(frame);
  int len = TYPE_LENGTH(type);
  value* v = allocate_value(type);
  VALUE_LVAL(v) = lval_register;
  VALUE_FRAME_ID(v) = get_frame_id(frame);
  VALUE_REGNUM(v) = static_cast<short>(regnum);
  // On big-endian targets a value shorter than its register sits in the register's end.
  if (dorvarch_byte_order(arch) == ZEL_ENDIAN_BIG && len < register_size(arch, regnum))
    set_value_offset(v, register_size(arch, regnum) - len);
  else
    set_value_offset(v, 0);
  return v;
}

// The result keeps the caller's type, typedefs included, while the stripped type1 decides on
// conversion and gives the length.
value* value_from_register(type* type, int regnum, frame_info* frame) {
  dorvarch* arch = get_frame_arch(frame);
  struct type* type1 = check_typedef(type);
  value* v;
  // Here the register's format differs from the type's, so a plain byte copy would be wrong and
  // the architecture writes the converted contents itself.
  if (dorvarch_convert_register_p(arch, regnum, type1)) {
    v = allocate_value(type);
    VALUE_LVAL(v) = lval_register;
    VALUE_FRAME_ID(v) = get_frame_id(frame);
    VALUE_REGNUM(v) = static_cast<short>(regnum);
    dorvarch_register_to_value(arch, frame, regnum, type1, value_contents_raw(v));
  } else {
    int len = TYPE_LENGTH(type1);
    v = dorvarch_value_from_register(arch, type, regnum, frame);
    // The read starts at the value's own offset, so a short value gets its own bytes and not the
    // register's padding. A zero return marks the value optimized out instead of raising an error.
    if (!get_frame_register_bytes(frame, regnum, value_offset(v), len, value_contents_raw(v)))
      set_value_optimized_out(v, 1);
  }
  return v;
}

CORE_ADDR address_from_register(type* type, int regnum, frame_info* frame) {
  value* v = value_from_register(type, regnum, frame);
  // Releasing takes the value off the chain that free_all_values frees, so the explicit free below
  // is the only one. The address must be extracted before that free.
  release_value(v);
  CORE_ADDR result = value_as_address(v);
  value_free(v);
  return result;
}

int symbol_read_needs_frame(symbol* sym) {
  switch (SYMBOL_CLASS(sym)) {
    case LOC_COMPUTED:
    case LOC_COMPUTED_ARG:
      return sym->ops->read_needs_frame(sym);
    case LOC_REGISTER:
    case LOC_ARG:
    case LOC_REF_ARG:
    case LOC_REGPARM:
    case LOC_REGPARM_ADDR:
    case LOC_LOCAL:
    case LOC_LOCAL_ARG:
    case LOC_BASEREG:
    case LOC_BASEREG_ARG:
    case LOC_HP_THREAD_LOCAL_STATIC:
      return 1;
    // These are constants, fixed addresses or classes that read_var_value rejects, so a frame
    // would not change the outcome.
    case LOC_UNDEF:
    case LOC_CONST:
    case LOC_STATIC:
    case LOC_TYPEDEF:
    case LOC_LABEL:
    case LOC_BLOCK:
    case LOC_CONST_BYTES:
    case LOC_UNRESOLVED:
    case LOC_OPTIMIZED_OUT:
    case LOC_INDIRECT:
      return 0;
    // An unknown class gets the cautious answer, that a frame is needed.
    default:
      return 1;
  }
}

namespace {

CORE_ADDR overlay_mapped(CORE_ADDR addr, zel_section* section) {
  return overlay_debugging != ovly_off ? symbol_overlayed_address(addr, section) : addr;
}

// The address held in a register of a frame, read as a pointer to the type.
CORE_ADDR address_in_register(type* type, int regnum, frame_info* frame) {
  // The register holds the variable's address, not the variable, so it is read with the width and
  // format of a pointer to the type.
  value* regval = value_from_register(lookup_pointer_type(type), regnum, frame);
  return value_as_address(regval);
}

}  // namespace

// Returns null when a needed frame, argument base or minimal symbol is not there, and raises an
// error for typedefs and unknown classes. Callers have to handle both.
value* read_var_value(symbol* var, frame_info* frame) {
  type* type = var->type;
  int cls = SYMBOL_CLASS(var);
  value* v = nullptr;
  // The excluded classes get their value from another function, so v stays null for them and their
  // cases must not touch it. The others start as memory values, and the constant cases change that
  // to not_lval.
  if (cls != LOC_REGISTER && cls != LOC_REGPARM && cls != LOC_COMPUTED && cls != LOC_COMPUTED_ARG) {
    v = allocate_value(type);
    VALUE_LVAL(v) = lval_memory;
  }
  // A null frame means the selected one. If there is none either, the cases that depend on a frame
  // return null.
  if (frame == nullptr) frame = deprecated_safe_get_selected_frame();
  int len = TYPE_LENGTH(check_typedef(type));
  CORE_ADDR addr;
  switch (cls) {
    case LOC_CONST:
      // The constant is stored in target byte order, so later code decodes it like bytes read from
      // the target.
      store_signed_integer(value_contents_raw(v), len, var->ginfo.value.ivalue);
      VALUE_LVAL(v) = not_lval;
      return v;
    case LOC_LABEL:
      // store_typed_address accepts only pointer and reference type codes, so a typedef has to be
      // stripped first.
      store_typed_address(value_contents_raw(v), check_typedef(type),
                          overlay_mapped(var->ginfo.value.address, var->ginfo.zsection));
      VALUE_LVAL(v) = not_lval;
      return v;
    case LOC_CONST_BYTES:
      memcpy(value_contents_raw(v), var->ginfo.value.bytes, len);
      VALUE_LVAL(v) = not_lval;
      return v;
    case LOC_STATIC:
      addr = overlay_mapped(var->ginfo.value.address, var->ginfo.zsection);
      break;
    case LOC_INDIRECT:
      if (!target_has_execution())
        error(_("Attempt to access variable defined in different shared object or load module when\n"
                "addresses have not been bound by the dynamic loader. Try again when executable is running."));
      // The symbol's address holds a pointer to the variable, so one read of target memory comes
      // before the variable's own address is known.
      addr = value_as_address(value_at(lookup_pointer_type(type), var->ginfo.value.address));
      break;
    case LOC_ARG:
    case LOC_REF_ARG: {
      if (frame == nullptr) return nullptr;
      CORE_ADDR args = get_frame_args_address(frame);
      // A zero base means the arguments cannot be located. Going on would turn an offset of 8 into
      // the absolute address 8.
      if (args == 0) return nullptr;
      addr = args + static_cast<CORE_ADDR>(var->ginfo.value.ivalue);
      // With arguments at 0x1000 and offset 8, a LOC_ARG variable is at 0x1008, while a
      // LOC_REF_ARG variable is wherever the pointer stored at 0x1008 leads.
      if (cls == LOC_REF_ARG) addr = value_as_address(value_at(lookup_pointer_type(type), addr));
      break;
    }
    case LOC_LOCAL:
    case LOC_LOCAL_ARG:
      if (frame == nullptr) return nullptr;
      // Offsets may be negative: the cast wraps and the addition wraps back, so base 0x1000 with
      // offset -8 gives 0xff8.
      addr = get_frame_locals_address(frame) + static_cast<CORE_ADDR>(var->ginfo.value.ivalue);
      break;
    case LOC_BASEREG:
    case LOC_BASEREG_ARG:
    case LOC_HP_THREAD_LOCAL_STATIC:
      if (frame == nullptr) return nullptr;
      addr = address_in_register(type, var->basereg, frame) + static_cast<CORE_ADDR>(var->ginfo.value.ivalue);
      break;
    case LOC_TYPEDEF:
      error(_("Cannot look up value of a typedef"));
    case LOC_BLOCK:
      addr = overlay_mapped(block_entry_pc(var->ginfo.value.block), var->ginfo.zsection);
      break;
    case LOC_REGISTER:
    case LOC_REGPARM:
    case LOC_REGPARM_ADDR: {
      if (frame == nullptr) return nullptr;
      int regno = static_cast<int>(var->ginfo.value.ivalue);
      // For the first two classes the register holds the variable itself, so the value is complete
      // here. LOC_REGPARM_ADDR holds an address and joins the memory path below.
      if (cls != LOC_REGPARM_ADDR) return value_from_register(type, regno, frame);
      addr = address_in_register(type, regno, frame);
      break;
    }
    case LOC_COMPUTED:
    case LOC_COMPUTED_ARG:
      // The symbol's own ops say whether a frame matters, so a computed variable at a fixed place
      // can be read without one.
      if (frame == nullptr && var->ops->read_needs_frame(var)) return nullptr;
      return var->ops->read_variable(var, frame);
    case LOC_UNRESOLVED: {
      // The address is looked up by linkage name at each read, not taken from the symbol.
      minimal_symbol* msym = lookup_minimal_symbol(SYMBOL_LINKAGE_NAME(var), nullptr, nullptr);
      if (msym == nullptr) return nullptr;
      addr = overlay_mapped(SYMBOL_VALUE_ADDRESS(msym), msym->ginfo.zsection);
      break;
    }
    case LOC_OPTIMIZED_OUT:
      VALUE_LVAL(v) = not_lval;
      set_value_optimized_out(v, 1);
      return v;
    default:
      error(_("Cannot look up value of a botched symbol."));
  }
  VALUE_ADDRESS(v) = addr;
  // Memory is not read here. The contents are fetched on first use, so an unreadable address shows
  // up only then.
  set_value_lazy(v, 1);
  return v;
}

value* locate_var_value(symbol* var, frame_info* frame) {
  type* type = var->type;
  const char* name = demangle ? SYMBOL_PRINT_NAME(var) : SYMBOL_LINKAGE_NAME(var);
  value* lazy_value = read_var_value(var, frame);
  if (lazy_value == nullptr) error(_("Address of \"%s\" is unknown."), name);
  // A lazy value carries a memory address that can be used without fetching the contents. A
  // function is accepted even when its value is not lazy.
  if (value_lazy(lazy_value) || TYPE_CODE(type) == TYPE_CODE_FUNC)
    return value_from_pointer(lookup_pointer_type(type), VALUE_ADDRESS(lazy_value));
  // Constants and optimized-out variables end here as not_lval; a register variable goes on to an
  // error that names its register.
  if (VALUE_LVAL(lazy_value) != lval_register) error(_("Can't take address of \"%s\" which isn't an lvalue."), name);
  const char* regname = dorvarch_register_name(current_dorvarch, VALUE_REGNUM(lazy_value));
  dorv_assert(regname != NULL && *regname);
  error(_("Address requested for identifier \"%s\" which is in register $%s"), name, regname);
}

namespace {

// Whether an address may change when object files are relocated: one inside a dynamic
// object, or in no object file at all.
bool address_may_move(CORE_ADDR address) {
  obj_section* section = find_pc_section(address);
  return section == nullptr || section->objfile->ozel == nullptr || (section->objfile->ozel->flags & DYNAMIC) != 0;
}

}  // namespace

// Returns null when the field has no physical name or when neither symbol table knows that name.
value* value_static_field(type* t, int fieldno) {
  type* ftype = TYPE_FIELD_TYPE(t, fieldno);
  value* retval = nullptr;
  if (TYPE_FIELD_STATIC_HAS_ADDR(t, fieldno)) {
    retval = value_at(ftype, TYPE_FIELD_STATIC_PHYSADDR(t, fieldno));
  } else {
    const char* phys_name = TYPE_FIELD_STATIC_PHYSNAME(t, fieldno);
    if (phys_name == nullptr || phys_name[0] == '\0') return nullptr;
    symbol* sym = lookup_symbol(phys_name, nullptr, VAR_DOMAIN, nullptr, nullptr);
    if (sym != nullptr) {
      // This only warns: the read goes ahead with a null frame, which read_var_value replaces by
      // the selected one.
      if (symbol_read_needs_frame(sym)) warning(_("static field's value depends on the current frame - bad debug info?"));
      retval = read_var_value(sym, nullptr);
    } else {
      // Without a full symbol, the minimal symbol supplies the address and the field supplies the
      // type.
      minimal_symbol* msym = lookup_minimal_symbol(phys_name, nullptr, nullptr);
      if (msym == nullptr) return nullptr;
      retval = value_at(ftype, SYMBOL_VALUE_ADDRESS(msym));
    }
    // Later lookups use the address found, unless it lies in a file that moves when
    // it is relocated (a position-independent program, a shared library): its
    // address before "run" is not the address in the process.
    if (retval != nullptr && VALUE_LVAL(retval) == lval_memory && !address_may_move(VALUE_ADDRESS(retval))) {
      // The kind and the address change together: the kind sends the next call to the first
      // branch, which reads the address. Constants and register values have no memory address to
      // keep.
      TYPE_FIELD(t, fieldno).static_kind = 2;
      TYPE_FIELD_STATIC_PHYSADDR(t, fieldno) = VALUE_ADDRESS(retval);
    }
  }
  return retval;
}
