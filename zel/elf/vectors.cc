// The ELF target vectors. Until the ELF back end fills their slots, they carry the
// constant fields of their formats and recognisers that answer "wrong format", so that the
// vector list, the default vector and name lookup are complete.
#include "zel/elf/vectors.h"

#include "zel/libzel/archive.h"
#include "zel/libzel/libzel.h"

namespace {

constexpr zel_target make_elf32_vec(const char* name, zel_endian order,
                                    const zel_target* alternative) {
  zel_target t = zel_generic_target_template();
  t.name = name;
  t.flavour = zel_target_elf_flavour;
  zel_target_set_byte_order(t, order, order);
  t.object_flags = HAS_RELOC | EXEC_P | HAS_LINENO | HAS_DEBUG | HAS_SYMS | HAS_LOCALS |
                   DYNAMIC | WP_TEXT | D_PAGED;
  t.section_flags = 0x3c1a13f;
  t.symbol_leading_char = 0;
  zel_target_set_archive_sysv(t);
  t.archive_pad_char = '/';
  t.ar_max_namelen = 15;
  t.alternative_target = alternative;
  return t;
}

}  // namespace

const zel_target zel_elf32_i386_vec =
    make_elf32_vec("elf32-i386", ZEL_ENDIAN_LITTLE, nullptr);
const zel_target zel_elf32_little_vec =
    make_elf32_vec("elf32-little", ZEL_ENDIAN_LITTLE, &zel_elf32_big_vec);
const zel_target zel_elf32_big_vec =
    make_elf32_vec("elf32-big", ZEL_ENDIAN_BIG, &zel_elf32_little_vec);
const zel_target zel_elf32_i386_freebsd_vec =
    make_elf32_vec("elf32-i386-freebsd", ZEL_ENDIAN_LITTLE, nullptr);
const zel_target zel_elf32_i386_vxworks_vec =
    make_elf32_vec("elf32-i386-vxworks", ZEL_ENDIAN_LITTLE, nullptr);
