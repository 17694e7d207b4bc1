// The types of the i386 registers: the flag sets of EFLAGS and MXCSR, made once, and the
// MMX and SSE vector unions, made per architecture on first use.
#include <initializer_list>
#include <utility>

#include "dorv/i386/i386_tdep.h"
#include "dorv/types/dorvtypes.h"

namespace {

// Both flag types stay null until i386_init_types runs. They depend on nothing in a dorvarch, so
// all i386 architectures share them.
type* i386_eflags_type = nullptr;
type* i386_mxcsr_type = nullptr;

// Each member overlays the same bytes, so one register can be shown or set through whichever
// element type suits.
type* vector_union(const char* tag, const char* name, std::initializer_list<std::pair<const char*, type*>> members) {
  type* t = init_composite_type(tag, TYPE_CODE_UNION);
  for (const auto& [field_name, field_type] : members) append_composite_type_field(t, field_name, field_type);
  // The flag marks the union itself as a vector, although its type code is that of a plain union.
  TYPE_FLAGS(t) |= TYPE_FLAG_VECTOR;
  // The name is stored as a pointer, so it must outlive the type; the callers pass string
  // literals.
  TYPE_NAME(t) = const_cast<char*>(name);
  return t;
}

// Built on first use and then kept in the tdep, so repeated calls return the identical type. The
// views all cover 8 bytes: 2 x 4, 4 x 2 and 8 x 1.
type* i386_mmx_type(dorvarch* dorvarch) {
  i386_tdep* tdep = i386_tdep_of(dorvarch);
  if (tdep->i386_mmx_type == nullptr)
    tdep->i386_mmx_type = vector_union("__dorv_builtin_type_vec64i", "builtin_type_vec64i",
                                       {{"uint64", builtin_type_int64},
                                        {"v2_int32", init_vector_type(builtin_type_int32, 2)},
                                        {"v4_int16", init_vector_type(builtin_type_int16, 4)},
                                        {"v8_int8", init_vector_type(builtin_type_int8, 8)}});
  return tdep->i386_mmx_type;
}

type* i386_sse_type(dorvarch* dorvarch) {
  i386_tdep* tdep = i386_tdep_of(dorvarch);
  if (tdep->i386_sse_type == nullptr) {
    // The float and double views use the architecture's own types, which is why this union cannot
    // be shared like the flag types. All views cover 16 bytes, such as 4 x 4 or 2 x 8.
    const builtin_type_set* bt = builtin_type(dorvarch);
    tdep->i386_sse_type = vector_union("__dorv_builtin_type_vec128i", "builtin_type_vec128i",
                                       {{"v4_float", init_vector_type(bt->builtin_float, 4)},
                                        {"v2_double", init_vector_type(bt->builtin_double, 2)},
                                        {"v16_int8", init_vector_type(builtin_type_int8, 16)},
                                        {"v8_int16", init_vector_type(builtin_type_int16, 8)},
                                        {"v4_int32", init_vector_type(builtin_type_int32, 4)},
                                        {"v2_int64", init_vector_type(builtin_type_int64, 2)},
                                        {"uint128", builtin_type_int128}});
  }
  return tdep->i386_sse_type;
}

}  // namespace

void i386_init_types() {
  i386_eflags_type = init_flags_type("builtin_type_i386_eflags", 4);
  // EFLAGS has gaps, so each entry carries its bit number: bits 3, 5, 12, 13 and 15, for example,
  // have no entry.
  static const struct {
    int bit;
    const char* name;
  } eflags[] = {{0, "CF"},  {1, nullptr}, {2, "PF"},  {4, "AF"},  {6, "ZF"},   {7, "SF"},   {8, "TF"},  {9, "IF"},
                {10, "DF"}, {11, "OF"},   {14, "NT"}, {16, "RF"}, {17, "VM"},  {18, "AC"},  {19, "VIF"}, {20, "VIP"},
                {21, "ID"}};
  for (const auto& f : eflags) append_flags_type_flag(i386_eflags_type, f.bit, f.name);
  i386_mxcsr_type = init_flags_type("builtin_type_i386_mxcsr", 4);
  // Here the position in the array is the bit number, so a null must hold the place of an unnamed
  // bit. Bits 13 and 14 are the two-bit rounding control, not single flags; without their nulls FZ
  // would land on bit 13.
  static const char* const mxcsr[] = {"IE", "DE", "ZE", "OE", "UE", "PE", "DAZ", "IM",
                                      "DM", "ZM", "OM", "UM", "PM", nullptr, nullptr, "FZ"};
  for (int bit = 0; bit < 16; bit++)
    if (mxcsr[bit] != nullptr) append_flags_type_flag(i386_mxcsr_type, bit, mxcsr[bit]);
}

type* i386_register_type(dorvarch* dorvarch, int regnum) {
  const builtin_type_set* bt = builtin_type(dorvarch);
  // A code pointer type lets eip be treated as an address in a function, while esp and ebp below
  // are data pointers.
  if (regnum == I386_EIP_REGNUM) return bt->builtin_func_ptr;
  if (regnum == I386_EFLAGS_REGNUM) return i386_eflags_type;
  if (regnum == I386_EBP_REGNUM || regnum == I386_ESP_REGNUM) return bt->builtin_data_ptr;
  if (i386_fp_regnum_p(regnum)) return builtin_type_i387_ext;
  if (i386_mmx_regnum_p(dorvarch, regnum)) return i386_mmx_type(dorvarch);
  if (i386_sse_regnum_p(dorvarch, regnum)) return i386_sse_type(dorvarch);
  if (i386_mxcsr_regnum_p(dorvarch, regnum)) return i386_mxcsr_type;
  // What is left is treated as a plain integer: the other general registers, the segment
  // registers, the x87 control registers and any raw register an OS ABI adds.
  return bt->builtin_int;
}
