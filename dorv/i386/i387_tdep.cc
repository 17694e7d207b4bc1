// The x87 unit: "info float", the tag of a register, and the FSAVE and FXSAVE areas in
// which the processor and the kernel hand its state over.
#include "dorv/i386/i387_tdep.h"

#include <cstring>

#include "dorv/arch/doublest.h"
#include "dorv/errors/errors.h"
#include "dorv/frame/frame.h"
#include "dorv/i386/i386_tdep.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/regcache.h"

namespace {

// The parts of a raw 10-byte register.
struct ext_parts {
  int sign;
  // The 15 bits as stored, with the bias still in them.
  unsigned exponent;
  // The extended format stores its leading significand bit explicitly, so it can contradict the
  // exponent; the classification below depends on it.
  int integer;
  uint64_t fraction;  // the 63 bits below the integer bit
};

// The register is little-endian, with the significand in bytes 0 to 7 and sign and exponent in
// bytes 8 and 9. For 1.0, bytes 9, 8 and 7 are 3f, ff and 80, giving exponent 0x3fff, integer 1
// and fraction 0.
ext_parts parts_of(const unsigned char* raw) {
  ext_parts p;
  p.sign = raw[9] & 0x80 ? 1 : 0;
  p.exponent = ((raw[9] & 0x7f) << 8) | raw[8];
  p.integer = raw[7] & 0x80 ? 1 : 0;
  uint64_t significand = 0;
  // Shifting in from the highest byte down gives the same result whatever the host's byte order.
  for (int i = 7; i >= 0; i--) significand = (significand << 8) | raw[i];
  p.fraction = significand & 0x7fffffffffffffffULL;
  return p;
}

void print_i387_value(const unsigned char* raw, ui_file* file) {
  long double value;
  floatformat_to_doublest(&floatformat_i387_ext, raw, &value);
  fprintf_filtered(file, " %-+27.19Lg", value);
}

// Classifies by exponent first, then by integer bit and fraction. With exponent 0x7fff and the
// integer bit set, a zero fraction is an infinity; otherwise the top fraction bit separates quiet
// from signalling NaNs, and the negative NaN with that bit alone is the indefinite value.
void print_i387_ext(const unsigned char* raw, ui_file* file) {
  ext_parts p = parts_of(raw);
  if (p.exponent == 0x7fff && p.integer) {
    if (p.fraction == 0)
      fprintf_filtered(file, " %cInf", p.sign ? '-' : '+');
    else if (p.sign && p.fraction == 0x4000000000000000ULL)
      fputs_filtered(" Real Indefinite (QNaN)", file);
    else if (p.fraction & 0x4000000000000000ULL)
      fputs_filtered(" QNaN", file);
    else
      fputs_filtered(" SNaN", file);
  } else if (p.exponent < 0x7fff && p.exponent > 0 && p.integer) {
    print_i387_value(raw, file);
  } else if (p.exponent == 0) {
    // Zero also comes here and is printed without a suffix, since both its integer bit and its
    // fraction are clear.
    print_i387_value(raw, file);
    if (p.integer)
      fputs_filtered(" Pseudo-denormal", file);
    else if (p.fraction != 0)
      fputs_filtered(" Denormal", file);
  } else {
    // What remains has a nonzero exponent but a clear integer bit, an encoding the x87 does not
    // accept as an operand.
    fputs_filtered(" Unsupported", file);
  }
}

// A clear flag prints as two blanks, so each name keeps its column from one display to the next.
void print_i387_status_word(unsigned status, ui_file* file) {
  fprintf_filtered(file, "Status Word:         %s", hex_string_custom(status, 4));
  fputs_filtered("  ", file);
  static const struct {
    unsigned bit;
    const char* name;
  } exceptions[] = {{0x0001, "IE"}, {0x0002, "DE"}, {0x0004, "ZE"}, {0x0008, "OE"}, {0x0010, "UE"}, {0x0020, "PE"}},
    codes[] = {{0x0100, "C0"}, {0x0200, "C1"}, {0x0400, "C2"}, {0x4000, "C3"}};
  for (const auto& e : exceptions) fprintf_filtered(file, " %s", status & e.bit ? e.name : "  ");
  fputs_filtered("  ", file);
  fprintf_filtered(file, " %s", status & 0x0080 ? "ES" : "  ");
  fputs_filtered("  ", file);
  fprintf_filtered(file, " %s", status & 0x0040 ? "SF" : "  ");
  fputs_filtered("  ", file);
  for (const auto& c : codes) fprintf_filtered(file, " %s", status & c.bit ? c.name : "  ");
  fputs_filtered("\n", file);
  fprintf_filtered(file, "                       TOP: %d\n", (status >> 11) & 7);
}

// For 0x037f all six mask names appear, (0x037f >> 8) & 3 = 3 selects extended precision and
// (0x037f >> 10) & 3 = 0 selects round to nearest. The & 3 keeps both indices inside their
// four-entry tables.
void print_i387_control_word(unsigned control, ui_file* file) {
  fprintf_filtered(file, "Control Word:        %s", hex_string_custom(control, 4));
  fputs_filtered("  ", file);
  static const struct {
    unsigned bit;
    const char* name;
  } masks[] = {{0x0001, "IM"}, {0x0002, "DM"}, {0x0004, "ZM"}, {0x0008, "OM"}, {0x0010, "UM"}, {0x0020, "PM"}};
  for (const auto& m : masks) fprintf_filtered(file, " %s", control & m.bit ? m.name : "  ");
  fputs_filtered("\n", file);
  static const char* const precision[] = {"Single Precision (24-bits)\n", "Reserved\n", "Double Precision (53-bits)\n",
                                          "Extended Precision (64-bits)\n"};
  static const char* const rounding[] = {"Round to nearest\n", "Round down\n", "Round up\n", "Round toward zero\n"};
  fputs_filtered("                       PC: ", file);
  fputs_filtered(precision[(control >> 8) & 3], file);
  fputs_filtered("                       RC: ", file);
  fputs_filtered(rounding[(control >> 10) & 3], file);
}

}  // namespace

// Yields 0 for valid, 1 for zero and 2 for special. It never yields 3, empty, because the
// register's bits cannot show that; i387_supply_fxsave decides it from the saved tag byte.
int i387_tag(const unsigned char* raw) {
  ext_parts p = parts_of(raw);
  if (p.exponent == 0x7fff) return 2;
  if (p.exponent == 0) return p.fraction == 0 && !p.integer ? 1 : 2;
  return p.integer ? 0 : 2;
}

// The two callbacks are the sole source of register contents, so the printer does not depend on
// where they come from. Both take dorv register numbers.
void i387_print_float_state(ui_file* file, const std::function<void(int regnum, unsigned char* buf)>& read,
                            const std::function<ULONGEST(int regnum)>& read_unsigned) {
  const int st0 = I386_ST0_REGNUM;
  // The eight control registers follow st0 to st7 in the order fctrl, fstat, ftag, fiseg, fioff,
  // foseg, fooff, fop.
  unsigned fctrl = static_cast<unsigned>(read_unsigned(st0 + 8));
  unsigned fstat = static_cast<unsigned>(read_unsigned(st0 + 9));
  unsigned ftag = static_cast<unsigned>(read_unsigned(st0 + 10));
  unsigned fiseg = static_cast<unsigned>(read_unsigned(st0 + 11));
  unsigned fioff = static_cast<unsigned>(read_unsigned(st0 + 12));
  unsigned foseg = static_cast<unsigned>(read_unsigned(st0 + 13));
  unsigned fooff = static_cast<unsigned>(read_unsigned(st0 + 14));
  unsigned fop = static_cast<unsigned>(read_unsigned(st0 + 15));
  int top = (fstat >> 11) & 7;
  // Lines go by physical register, while the data registers are numbered by stack position. With
  // TOP 6, R6 gets the arrow and shows st0, and R7 shows (7 + 8 - 6) % 8 = 1, st1.
  for (int fpreg = 7; fpreg >= 0; fpreg--) {
    fprintf_filtered(file, "%sR%d: ", fpreg == top ? "=>" : "  ", fpreg);
    // The tag word has two bits per physical register, so it is indexed by fpreg and not by stack
    // position.
    int tag = (ftag >> (fpreg * 2)) & 3;
    static const char* const tags[] = {"Valid   ", "Zero    ", "Special ", "Empty   "};
    fputs_filtered(tags[tag], file);
    unsigned char raw[MAX_REGISTER_SIZE];
    read(st0 + (fpreg + 8 - top) % 8, raw);
    fputs_filtered("0x", file);
    for (int i = 9; i >= 0; i--) fprintf_filtered(file, "%02x", raw[i]);
    // An empty register shows its raw bytes but no decoded value, as what it holds is left over.
    if (tag != 3) print_i387_ext(raw, file);
    fputs_filtered("\n", file);
  }
  fputs_filtered("\n", file);
  print_i387_status_word(fstat, file);
  print_i387_control_word(fctrl, file);
  fprintf_filtered(file, "Tag Word:            %s\n", hex_string_custom(ftag, 4));
  fprintf_filtered(file, "Instruction Pointer: %s:", hex_string_custom(fiseg, 2));
  fprintf_filtered(file, "%s\n", hex_string_custom(fioff, 8));
  fprintf_filtered(file, "Operand Pointer:     %s:", hex_string_custom(foseg, 2));
  fprintf_filtered(file, "%s\n", hex_string_custom(fooff, 8));
  // The unit keeps the low 11 bits of an opcode, whose upper five are the same for all x87
  // instructions. Adding 0xd800 restores them, so 0x1c0 prints as 0xd9c0; zero stays zero.
  fprintf_filtered(file, "Opcode:              %s\n", hex_string_custom(fop ? (fop | 0xd800) : 0, 4));
}

void i387_print_float_info(dorvarch* dorvarch, ui_file* file, frame_info* frame, const char*) {
  // The frame's registers are read under this architecture's numbers, so the two must agree.
  dorv_assert(dorvarch == get_frame_arch (frame));
  i387_print_float_state(
      file, [&](int regnum, unsigned char* buf) { get_frame_register(frame, regnum, buf); },
      [&](int regnum) { return get_frame_register_unsigned(frame, regnum); });
}

// The areas. Offsets by register, from fctrl (st0 + 8) up; -1 where the area has none.

namespace {

// fctrl fstat ftag fiseg fioff foseg fooff fop, then st0..st7.
const int fsave_control_offset[8] = {0, 4, 8, 16, 12, 24, 20, 18};
// The control, status and tag fields are packed two bytes apart here, not four, with fop following
// at 6. Each pointer's offset precedes its selector: fioff at 8, fiseg at 12.
const int fxsave_control_offset[8] = {0, 2, 4, 12, 8, 20, 16, 6};

// Valid from fctrl to fop, giving 0 to 7. A data register would give a negative index, so callers
// deal with those first.
int control_index(int regnum) { return regnum - (I386_ST0_REGNUM + 8); }
bool is_fioff_or_fooff(int regnum) { return regnum == I386_ST0_REGNUM + 12 || regnum == I386_ST0_REGNUM + 14; }
bool is_fop(int regnum) { return regnum == I386_ST0_REGNUM + 15; }
bool is_ftag(int regnum) { return regnum == I386_ST0_REGNUM + 10; }

// An FXSAVE area carries SSE state, so its users also need an architecture with xmm registers.
void check_tdep(regcache* cache, bool sse) {
  i386_tdep* tdep = i386_tdep_of(get_regcache_arch(cache));
  dorv_assert(tdep->st0_regnum >= I386_ST0_REGNUM);
  if (sse) dorv_assert(tdep->num_xmm_regs > 0);
}

// The x87 registers of an area: the data registers and the two offsets as they are; the
// other control registers widened from 16 bits (fop keeps its low 11).
void supply_x87(regcache* cache, int regnum, const unsigned char* area, const int* control, int data_base,
                int data_stride) {
  for (int i = I386_ST0_REGNUM; i < I386_ST0_REGNUM + 16; i++) {
    if (regnum != -1 && regnum != i) continue;
    if (area == nullptr) continue;  // unavailable: nothing is supplied
    if (i < I386_ST0_REGNUM + 8) {
      regcache_raw_supply(cache, i, area + data_base + data_stride * (i - I386_ST0_REGNUM));
    } else if (is_fioff_or_fooff(i)) {
      regcache_raw_supply(cache, i, area + control[control_index(i)]);
    } else {
      const unsigned char* at = area + control[control_index(i)];
      // Just two bytes are taken because the next two may belong to another field: in the FSAVE
      // area fiseg is at 16 and fop at 18.
      unsigned char val[4] = {at[0], at[1], 0, 0};
      if (is_fop(i)) val[1] &= 0x07;
      regcache_raw_supply(cache, i, val);
    }
  }
}

void collect_x87(const regcache* cache, int regnum, unsigned char* area, const int* control, int data_base,
                 int data_stride, bool skip_ftag) {
  for (int i = I386_ST0_REGNUM; i < I386_ST0_REGNUM + 16; i++) {
    if (regnum != -1 && regnum != i) continue;
    if (i < I386_ST0_REGNUM + 8) {
      regcache_raw_collect(cache, i, area + data_base + data_stride * (i - I386_ST0_REGNUM));
    } else if (is_fioff_or_fooff(i)) {
      regcache_raw_collect(cache, i, area + control[control_index(i)]);
    } else if (!(skip_ftag && is_ftag(i))) {
      // The cache fills four bytes, so the value goes through a buffer and two are stored;
      // collecting straight into the area would overwrite the neighbouring field. With skip_ftag
      // the tag is left to the caller, as FXSAVE keeps it in another form.
      unsigned char buf[4];
      regcache_raw_collect(cache, i, buf);
      unsigned char* at = area + control[control_index(i)];
      if (is_fop(i)) {
        // The upper five bits of the field keep what the area held.
        at[0] = buf[0];
        at[1] = static_cast<unsigned char>((at[1] & ~0x07) | (buf[1] & 0x07));
      } else {
        at[0] = buf[0];
        at[1] = buf[1];
      }
    }
  }
}

int first_xmm(dorvarch* a) { (void)a; return I386_ST0_REGNUM + 16; }

}  // namespace

void i387_supply_fsave(regcache* cache, int regnum, const void* fsave) {
  check_tdep(cache, false);
  dorvarch* a = get_regcache_arch(cache);
  // Seven 4-byte control slots put st0 at 28, and eight registers of 10 bytes end the area at 108.
  supply_x87(cache, regnum, static_cast<const unsigned char*>(fsave), fsave_control_offset, 28, 10);
  int xmm0 = first_xmm(a);
  // FSAVE holds no SSE state, so the xmm registers are marked unavailable instead of keeping stale
  // values.
  int nxmm = i386_tdep_of(a)->num_xmm_regs;
  for (int i = xmm0; i < xmm0 + nxmm; i++)
    if (regnum == -1 || regnum == i) regcache_invalidate(cache, i);
  int mxcsr = xmm0 + nxmm;
  if (nxmm > 0 && (regnum == -1 || regnum == mxcsr)) {
    // The reset value of mxcsr, with all six exceptions masked, stands in for the one the area
    // lacks.
    unsigned char power_on[4] = {0x80, 0x1f, 0, 0};  // 0x1f80
    regcache_raw_supply(cache, mxcsr, power_on);
  }
}

// The format has no room for xmm registers or mxcsr, so a request for one of them writes nothing.
void i387_collect_fsave(const regcache* cache, int regnum, void* fsave) {
  check_tdep(const_cast<regcache*>(cache), false);
  collect_x87(cache, regnum, static_cast<unsigned char*>(fsave), fsave_control_offset, 28, 10, false);
}

void i387_supply_fxsave(regcache* cache, int regnum, const void* fxsave) {
  check_tdep(cache, true);
  dorvarch* a = get_regcache_arch(cache);
  const auto* area = static_cast<const unsigned char*>(fxsave);
  // This also supplies the two tag bytes as they stand, so the rebuilt tag word below has to come
  // after it.
  supply_x87(cache, regnum, area, fxsave_control_offset, 32, 16);
  int ftag_reg = I386_ST0_REGNUM + 10;
  if (area != nullptr && (regnum == -1 || regnum == ftag_reg)) {
    // Rebuild the full tag word from the abridged one.
    int top = (area[3] >> 3) & 7;
    unsigned tags = 0;
    // The saved byte has one bit per physical register, but the data slots go by stack position.
    // With TOP 7, byte 0x80 and 1.0 in the first slot, R7 maps to slot 0 and gets tag 0, the
    // others get 3, and the word is 0x3fff.
    for (int fpreg = 7; fpreg >= 0; fpreg--) {
      int tag = 3;
      if (area[4] & (1 << fpreg)) tag = i387_tag(area + 32 + 16 * ((fpreg + 8 - top) % 8));
      tags |= static_cast<unsigned>(tag) << (2 * fpreg);
    }
    unsigned char val[4] = {static_cast<unsigned char>(tags), static_cast<unsigned char>(tags >> 8), 0, 0};
    regcache_raw_supply(cache, ftag_reg, val);
  }
  int xmm0 = first_xmm(a);
  int nxmm = i386_tdep_of(a)->num_xmm_regs;
  // The xmm registers start at 32 + 8 * 16 = 160. Without an area they are invalidated.
  for (int i = xmm0; i < xmm0 + nxmm; i++) {
    if (regnum != -1 && regnum != i) continue;
    if (area == nullptr)
      regcache_invalidate(cache, i);
    else
      regcache_raw_supply(cache, i, area + 160 + 16 * (i - xmm0));
  }
  int mxcsr = xmm0 + nxmm;
  if (regnum == -1 || regnum == mxcsr) {
    if (area == nullptr)
      regcache_invalidate(cache, mxcsr);
    else
      regcache_raw_supply(cache, mxcsr, area + 24);
  }
}

void i387_collect_fxsave(const regcache* cache, int regnum, void* fxsave) {
  check_tdep(const_cast<regcache*>(cache), true);
  dorvarch* a = get_regcache_arch(cache);
  auto* area = static_cast<unsigned char*>(fxsave);
  collect_x87(cache, regnum, area, fxsave_control_offset, 32, 16, true);
  int ftag_reg = I386_ST0_REGNUM + 10;
  if (regnum == -1 || regnum == ftag_reg) {
    unsigned char buf[4];
    regcache_raw_collect(cache, ftag_reg, buf);
    unsigned tags = buf[0] | (buf[1] << 8);
    // One bit per physical register, set unless its tag is 3: 0x3fff becomes 0x80. Whether a
    // register was valid, zero or special is lost, but i387_supply_fxsave works it out again from
    // the contents.
    unsigned char abridged = 0;
    for (int fpreg = 7; fpreg >= 0; fpreg--)
      if (((tags >> (2 * fpreg)) & 3) != 3) abridged |= static_cast<unsigned char>(1 << fpreg);
    area[4] = abridged;
    area[5] = 0;
  }
  int xmm0 = first_xmm(a);
  int nxmm = i386_tdep_of(a)->num_xmm_regs;
  for (int i = xmm0; i < xmm0 + nxmm; i++)
    if (regnum == -1 || regnum == i) regcache_raw_collect(cache, i, area + 160 + 16 * (i - xmm0));
  if (regnum == -1 || regnum == xmm0 + nxmm) regcache_raw_collect(cache, xmm0 + nxmm, area + 24);
}

void i387_return_value(dorvarch*, regcache* cache) {
  ULONGEST fstat;
  regcache_raw_read_unsigned(cache, I386_ST0_REGNUM + 9, &fstat);
  // TOP is three bits wide, so OR-ing in 7 sets it fully whatever it was, and the other status
  // bits stay.
  fstat |= 7 << 11;
  regcache_raw_write_unsigned(cache, I386_ST0_REGNUM + 9, fstat);
  // With TOP 7, st0 is R7: the top two bits 00 mark it valid, and the fourteen ones mark R6 to R0
  // empty.
  regcache_raw_write_unsigned(cache, I386_ST0_REGNUM + 10, 0x3fff);
}
