// Values that live in registers in another form: x87 data registers read as other
// floating types, values spread over several 4-byte registers, and the arguments and
// return address of a call into the program.
#include <cstring>

#include "dorv/arch/doublest.h"
#include "dorv/errors/errors.h"
#include "dorv/frame/frame.h"
#include "dorv/i386/i386_tdep.h"
#include "dorv/target/memory.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/regcache.h"
#include "dorv/value/value.h"

namespace {

// The register that holds the next 4 bytes of a value spread over registers.
int i386_next_regnum(int regnum) {
  static const int next_regnum[] = {
      I386_EDX_REGNUM,  // eax -> edx
      I386_EBX_REGNUM,  // ecx -> ebx
      I386_ECX_REGNUM,  // edx -> ecx
      I386_ESI_REGNUM,  // ebx -> esi
      -1, -1,           // esp, ebp have no successor
      I386_EDI_REGNUM,  // esi -> edi
      I386_EBP_REGNUM,  // edi -> ebp
  };
  if (regnum >= 0 && regnum < static_cast<int>(sizeof next_regnum / sizeof next_regnum[0]))
    return next_regnum[regnum];
  return -1;
}

int i387_convert_register_p(int regnum, type* t) {
  return i386_fp_regnum_p(regnum) && t != builtin_type_i387_ext;
}

void i387_register_to_value(frame_info* frame, int regnum, type* t, unsigned char* buf) {
  dorv_assert(i386_fp_regnum_p(regnum));
  if (TYPE_CODE(t) != TYPE_CODE_FLT) {
    warning(_("Cannot convert floating-point register value to non-floating-point type."));
    return;
  }
  unsigned char from[MAX_REGISTER_SIZE];
  get_frame_register(frame, regnum, from);
  convert_typed_floating(from, builtin_type_i387_ext, buf, t);
}

void i387_value_to_register(frame_info* frame, int regnum, type* t, const unsigned char* buf) {
  dorv_assert(i386_fp_regnum_p(regnum));
  if (TYPE_CODE(t) != TYPE_CODE_FLT) {
    warning(_("Cannot convert non-floating-point type to floating-point register value."));
    return;
  }
  unsigned char to[MAX_REGISTER_SIZE];
  convert_typed_floating(buf, t, to, builtin_type_i387_ext);
  put_frame_register(frame, regnum, to);
}

// The 4-byte pieces of a value spread over registers in allocation order.
template <typename Piece>
void for_each_piece(frame_info* frame, int regnum, type* t, Piece piece) {
  int len = TYPE_LENGTH(t);
  dorv_assert(len > 4 && len % 4 == 0);
  for (int offset = 0; offset < len; offset += 4) {
    dorv_assert(regnum != -1);
    dorv_assert(register_size(get_frame_arch(frame), regnum) == 4);
    piece(regnum, offset);
    regnum = i386_next_regnum(regnum);
  }
}

}  // namespace

int i386_convert_register_p(dorvarch*, int regnum, type* t) {
  int len = TYPE_LENGTH(t);
  if (len > 4 && len % 4 == 0) {
    int last = regnum;
    while (len > 4) {
      last = i386_next_regnum(last);
      if (last == -1) break;
      len -= 4;
    }
    if (last != -1) return 1;
  }
  return i387_convert_register_p(regnum, t);
}

void i386_register_to_value(frame_info* frame, int regnum, type* t, unsigned char* buf) {
  if (i386_fp_regnum_p(regnum)) {
    i387_register_to_value(frame, regnum, t, buf);
    return;
  }
  for_each_piece(frame, regnum, t, [&](int reg, int offset) { get_frame_register(frame, reg, buf + offset); });
}

void i386_value_to_register(frame_info* frame, int regnum, type* t, const unsigned char* buf) {
  if (i386_fp_regnum_p(regnum)) {
    i387_value_to_register(frame, regnum, t, buf);
    return;
  }
  for_each_piece(frame, regnum, t, [&](int reg, int offset) { put_frame_register(frame, reg, buf + offset); });
}

CORE_ADDR i386_push_dummy_call(dorvarch*, value*, regcache* regcache, CORE_ADDR bp_addr, int nargs, value** args,
                               CORE_ADDR sp, int struct_return, CORE_ADDR struct_addr) {
  unsigned char buf[4];
  // Last argument first; each takes its length rounded up to 4, written unpadded.
  for (int i = nargs - 1; i >= 0; i--) {
    int len = TYPE_LENGTH(value_enclosing_type(args[i]));
    sp -= (len + 3) & ~3;
    write_memory(sp, value_contents_all(args[i]), len);
  }
  // A structure returned in memory: its address is the hidden first argument.
  if (struct_return) {
    sp -= 4;
    store_unsigned_integer(buf, 4, struct_addr);
    write_memory(sp, buf, 4);
  }
  sp -= 4;
  store_unsigned_integer(buf, 4, bp_addr);
  write_memory(sp, buf, 4);
  store_unsigned_integer(buf, 4, sp);
  regcache_cooked_write(regcache, I386_ESP_REGNUM, buf);
  // EBP fakes a frame pointer, so the dummy frame's id is sp + 8 as every i386 id is.
  regcache_cooked_write(regcache, I386_EBP_REGNUM, buf);
  return sp + 8;
}
