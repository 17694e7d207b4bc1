// libFuzzer target: the Ada packed-bit routines over arbitrary bytes (bit moves into a
// guarded buffer, packed extraction into signed, unsigned and aggregate types) and the
// decoders of Ada type and field names (variant choices, discriminant names, "___XD"
// ranges, alignment hints, packed-array and descriptor names) with no symbols loaded.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/dorv_fuzz.h"
#include "dorv/ada/ada_types.h"
#include "dorv/errors/exceptions.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/value.h"

namespace {

type* named(type_code code, const char* name, const char* field_name) {
  type* t = init_type(code, 4, 0, name, nullptr);
  TYPE_NFIELDS(t) = 1;
  TYPE_FIELDS(t) = static_cast<field*>(type_owner_zalloc(nullptr, sizeof(field)));
  TYPE_FIELD_NAME(t, 0) = const_cast<char*>(field_name);
  TYPE_FIELD_TYPE(t, 0) = builtin_type_int32;
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ixo::fuzz::start_whole_debugger();
  if (size < 4) return 0;
  int src_off = data[0] % 64, targ_off = data[1] % 64, bits = data[2] % 72;
  int which = data[3] % 4;
  std::vector<unsigned char> source(data + 4, data + size);
  warnings_issued = 0;
  // Bits: never outside the guarded target or the source.
  std::vector<unsigned char> target(16 + 2, 0x5a);
  int limit = static_cast<int>(source.size()) * 8 - src_off;
  int n = std::min({bits, limit, 16 * 8 - targ_off});
  if (n > 0) move_bits(target.data() + 1, targ_off, source.data(), src_off, n);
  if (target.front() != 0x5a || target.back() != 0x5a) __builtin_trap();
  type* const kinds[] = {builtin_type_int64, builtin_type_uint32, builtin_type_int8, nullptr};
  type* t = kinds[which];
  if (t == nullptr) t = init_type(TYPE_CODE_STRUCT, 8, 0, "agg", nullptr);
  if ((src_off + bits + 7) / 8 <= static_cast<int>(source.size()))
    try_catch(RETURN_MASK_ERROR, [&] { ada_value_primitive_packed_val(nullptr, source.data(), 0, src_off, bits, t); });

  // Names: the bytes as one name.
  std::string name(reinterpret_cast<const char*>(source.data()), source.size());
  if (name.find('\0') == std::string::npos) {
    try_catch(RETURN_MASK_ERROR, [&] {
      LONGEST r;
      int k;
      ada_scan_number(name.c_str(), 0, &r, &k);
      type* u = named(TYPE_CODE_UNION, name.c_str(), name.c_str());
      ada_variant_discrim_name(u);
      for (LONGEST v : {0LL, 1LL, -5LL}) ada_in_variant(v, u, 0);
      field_alignment(u, 0);
      ada_is_wrapper_field(u, 0);
      ada_is_others_clause(u, 0);
      to_fixed_range_type(name.c_str(), nullptr, nullptr);
      type* s = named(TYPE_CODE_STRUCT, name.c_str(), name.c_str());
      is_thin_pntr(s);
      ada_is_array_descriptor_type(s);
      decode_packed_array_type(s);
      ada_find_parallel_type(s, "___XVE");
    });
  }
  free_all_values();
  return 0;
}
