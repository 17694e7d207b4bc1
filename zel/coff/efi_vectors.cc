// The three EFI vectors. Until the COFF/PE back end fills their slots they carry the
// format's constant fields and recognisers that answer "wrong format".
#include "zel/coff/efi_vectors.h"

#include "zel/libzel/archive.h"
#include "zel/libzel/libzel.h"

namespace {

constexpr zel_target make_efi_vec(const char* name) {
  zel_target t = zel_generic_target_template();
  t.name = name;
  t.flavour = zel_target_coff_flavour;
  zel_target_set_byte_order(t, ZEL_ENDIAN_LITTLE, ZEL_ENDIAN_LITTLE);
  t.object_flags = 0x1bf;
  t.section_flags = 0xe013f;
  t.symbol_leading_char = '_';
  zel_target_set_archive_sysv(t);
  t.archive_pad_char = '/';
  t.ar_max_namelen = 15;
  return t;
}

}  // namespace

const zel_target zel_efi_app_ia32_vec = make_efi_vec("efi-app-ia32");
const zel_target zel_efi_bsdrv_ia32_vec = make_efi_vec("efi-bsdrv-ia32");
const zel_target zel_efi_rtdrv_ia32_vec = make_efi_vec("efi-rtdrv-ia32");
