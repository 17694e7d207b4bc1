// The a.out vector "a.out-i386-linux". Until the a.out back end fills its slots it carries
// the format's constant fields and recognisers that answer "wrong format".
#include "zel/aout/vectors.h"

#include "zel/libzel/archive.h"
#include "zel/libzel/libzel.h"

namespace {

constexpr zel_target make_i386linux_vec() {
  zel_target t = zel_generic_target_template();
  t.name = "a.out-i386-linux";
  t.flavour = zel_target_aout_flavour;
  zel_target_set_byte_order(t, ZEL_ENDIAN_LITTLE, ZEL_ENDIAN_LITTLE);
  t.object_flags = 0x1ff;
  t.section_flags = 0x137;
  t.symbol_leading_char = '_';
  zel_target_set_archive_bsd(t);
  t.archive_pad_char = ' ';
  t.ar_max_namelen = 15;
  // The a.out format makes no debugging symbols through this slot.
  t._zel_make_debug_symbol = nullptr;
  return t;
}

}  // namespace

const zel_target i386linux_vec = make_i386linux_vec();
