// Byte order and address width of profile data files: those of the executable.
#include "kalvo/gmon_io.h"

#include "kalvo/kalvo.h"

// Worked out once from the open executable and then cached, with 0 meaning not yet known, so
// core_zel must be set before the first call.
unsigned gmon_address_size() {
  static unsigned size = 0;
  if (size != 0) return size;
  unsigned bits = core_zel->target->flavour == zel_target_elf_flavour
                      ? static_cast<unsigned>(zel_get_arch_size(core_zel))
                      : zel_arch_bits_per_address(core_zel);
  if (bits != 32 && bits != 64) {
    fprintf(stderr, "%s: address size has unexpected value of %u\n", settings.whoami, bits);
    profile_done(1);
  }
  size = bits / 8;
  return size;
}

bool gmon_big_endian() { return core_zel->target->byteorder == ZEL_ENDIAN_BIG; }

// Bytes of v above the lowest n are dropped. Writing 0x1234 in two bytes gives 12 34 for
// big-endian and 34 12 otherwise.
void GmonWriter::put_uint(unsigned n, uint64_t v) {
  bool big = gmon_big_endian();
  for (unsigned i = 0; i < n; ++i) {
    unsigned shift = big ? 8 * (n - 1 - i) : 8 * i;
    bytes_.push_back(static_cast<uint8_t>(v >> shift));
  }
}
