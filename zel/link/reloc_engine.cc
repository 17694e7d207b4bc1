// The generic relocation engine: applying one relocation entry for a final or relocatable
// link, installing one while writing an object, the final-link patcher, clearing the field
// of a relocation against a discarded section, and the overflow check they share. All
// arithmetic is in the 32-bit address type.
#include <cstdlib>
#include <cstring>

#include "zel/link/link.h"
#include "zel/zel.h"

// The code turns a symbol, an addend and a place into a value, checks that it fits, and merges it
// into the bits of a field. zel_perform_relocation and zel_install_relocation work from a
// relocation entry, which they also rewrite for the output. _zel_final_link_relocate takes a value
// already resolved and shares relocate_contents with _zel_relocate_contents. The howto steers both
// routes: its size is a code rather than a byte count, and its masks say which bits hold the
// stored addend and which may change. A field's range is checked before the field is touched,
// except in the functions that take a bare location, where the caller must do it.
const zel_reloc_howto zel_howto_32 = {0,     0,       2,    32,         false, 0,
                                      zel_overflow_none, nullptr, "VRT32", false, 0xffffffff,
                                      0xffffffff, true};
// Both masks are zero, so an insertion with this howto gives back the field as it was.
// zel_generic_get_relocated_section_contents puts it on entries whose target section was
// discarded.
const zel_reloc_howto none_howto = {0, 0, 0, 0, false, 0, zel_overflow_none, nullptr,
                                    "unused", false, 0, 0, false};

namespace {

// The mask of the n low bits, valid for n = 1..32.
zel_vma low_bits(unsigned int n) {
  // Doubling 1 << (n - 1) avoids a shift by 32, which C++ leaves undefined. For n = 8 it gives
  // 0x80 * 2 - 2 = 0xfe, then 0xff; for n = 32 the doubling wraps to 0 and the result is
  // 0xffffffff.
  return ((static_cast<zel_vma>(1) << ((n - 1) % 32)) * 2 - 2) | 1;
}

// The place limit of a section, in bytes of the architecture.
zel_size_type section_limit(zel* file, const zel_section* section) {
  unsigned int octets = zel_octets_per_byte(file);
  zel_size_type size = zel_section_disk_size(section);
  // Relocation addresses count in the architecture's bytes while the section size is in octets,
  // hence the division; a ratio of 0 or 1 leaves the size alone.
  return octets > 1 ? size / octets : size;
}

// True when a field of `bytes` bytes at `address` lies wholly inside the section.
bool field_inside(zel* file, const zel_section* section, zel_vma address, unsigned bytes) {
  zel_size_type limit = section_limit(file, section);
  // Subtracting from the limit, rather than adding to the address, keeps a huge address from
  // wrapping round to a small one. With a limit of 16, a 4-byte field passes at 12 and fails at
  // 13. A field of no bytes passes at the limit itself.
  return address <= limit && bytes <= limit - address;
}

// A negative code reads the same width as its positive twin; the sign matters only to the
// arithmetic. The default case is for codes 2 and -2, so callers must deal with 3, 4 and unknown
// codes first.
zel_vma read_field(zel* file, int size, const uint8_t* p) {
  switch (size) {
    case 0: return p[0];
    case 1: case -1: return zel_get_16(file, p);
    default: return zel_get_32(file, p);
  }
}

// Bits above the field's width are dropped here without notice, so overflow has to be detected
// before the call.
void write_field(zel* file, int size, zel_vma x, uint8_t* p) {
  switch (size) {
    case 0: p[0] = static_cast<uint8_t>(x); break;
    case 1: case -1: zel_put_16(file, static_cast<uint16_t>(x), p); break;
    default: zel_put_32(file, x, p); break;
  }
}

// The insertion step shared by the appliers.
zel_vma insert(const zel_reloc_howto* howto, zel_vma x, zel_vma value, bool subtract) {
  // Low bits below the right shift are lost. With a shift of 2, position 0 and both masks
  // 0x00ffffff, a value of 0x100 becomes 0x40; added to the field 0xeb000001 it gives 0xeb000041.
  value >>= howto->right_shift;
  value <<= howto->bit_position;
  zel_vma part = x & howto->source_mask;
  part = subtract ? part - value : part + value;
  // Bits outside the destination mask come from the old field, so an instruction's other bits
  // survive, and a carry out of the field is cut off instead of spilling into them.
  return (x & ~howto->destination_mask) | (part & howto->destination_mask);
}

unsigned int address_bits(const zel* file) {
  unsigned int bits = static_cast<unsigned int>(file->arch_info->bits_per_address);
  return bits ? bits : 32;
}

// Bytes of the field the engine patches for a size code it supports, or -1.
int field_bytes(int size) {
  // Code 3 means there is no field, which is valid and differs from -1. Code 4 also yields -1: the
  // 8-byte field is handled in zel_install_relocation alone.
  switch (size) {
    case 0: return 1;
    case 1: case -1: return 2;
    case 2: case -2: return 4;
    case 3: return 0;
    default: return -1;
  }
}

// The value of a relocation before insertion: the symbol, its output place (the output
// section's address only when asked), the addend, less the place for pc-relative types.
zel_vma relocation_value(const zel_reloc_entry* reloc, const zel_symbol* symbol,
                         const zel_section* input_section, bool add_output_vma,
                         bool subtract_place) {
  const zel_reloc_howto* howto = reloc->howto;
  // A symbol in a common section counts as 0, so its value field does not enter the address.
  zel_vma relocation = zel_is_com_section(symbol->section) ? 0 : symbol->value;
  zel_section* reloc_target_output = symbol->section->output_section;
  if (reloc_target_output != nullptr && add_output_vma) relocation += reloc_target_output->vma;
  relocation += symbol->section->output_offset;
  relocation += reloc->addend;
  // Unsigned wraparound stands for negative distances. A symbol at 0x10 in a section placed at
  // 0x8000 + 0x200, with addend 4, gives 0x8214; for a place at 0x20 in a section at 0x8000 +
  // 0x100 the result is 0x8214 - 0x8100 - 0x20 = 0xf4. Without subtract_place the 0x20 stays in.
  if (howto->pc_relative) {
    zel_section* out = input_section->output_section;
    relocation -= (out ? out->vma : 0) + input_section->output_offset;
    if (subtract_place) relocation -= reloc->address;
  }
  return relocation;
}

}  // namespace

void _zel_bad_reloc_size(const zel_reloc_howto*) { zel_abort(); }

// Tests the value alone, without an addend already stored in the field. For 16 bits, no shift and
// 32-bit addresses, the bitfield rule accepts both 0xffff and 0xffff8000, the signed rule refuses
// 0xffff, and the unsigned rule refuses 0xffff8000.
zel_reloc_status zel_check_overflow(zel_overflow_rule rule, unsigned int bit_size,
                                    unsigned int right_shift, unsigned int addr_bits,
                                    zel_vma value) {
  zel_vma field = low_bits(bit_size);
  zel_vma sign = ~field;
  // Bits above the address width are ignored, so an address that wrapped does not count as
  // overflow. Joining the field's mask keeps a field wider than an address from being cut.
  zel_vma addr_mask = low_bits(addr_bits) | field;
  zel_vma a = (value & addr_mask) >> right_shift;
  switch (rule) {
    case zel_overflow_none: return zel_reloc_ok;
    case zel_overflow_unsigned:
      return (a & sign) != 0 ? zel_reloc_overflow : zel_reloc_ok;
    case zel_overflow_signed:
      sign = ~(field >> 1);
      [[fallthrough]];
    case zel_overflow_bitfield: {
      zel_vma s = a & sign;
      // The bits above the field must be all clear or all set. The right shift brought zeros in at
      // the top of a, so the all-set pattern is shifted the same way: with a shift of 2,
      // 0xfffffff8 becomes 0x3ffffffe and still counts as negative.
      if (s != 0 && s != ((addr_mask >> right_shift) & sign)) return zel_reloc_overflow;
      return zel_reloc_ok;
    }
  }
  zel_abort();
}

namespace {

// Whether the howto adds the value to a whole 32-bit field that cannot overflow: nearly
// every relocation of a link. A field as wide as the address has no sign bits to check.
bool whole_word(const zel_reloc_howto* howto) {
  // The signed rule is left out because a 32-bit signed sum can still overflow, and that takes the
  // longer path. Code -2 is left out because it subtracts.
  return howto->size == 2 && howto->bit_size == 32 && howto->right_shift == 0 &&
         howto->bit_position == 0 && howto->source_mask == 0xffffffff &&
         howto->destination_mask == 0xffffffff && howto->overflow_rule != zel_overflow_signed;
}

// Unlike zel_check_overflow, this judges the sum of the value and the addend stored in the field.
// It does no range check: location must have room for the field.
__attribute__((always_inline)) inline zel_reloc_status relocate_contents(
    const zel_reloc_howto* howto, zel* file, zel_vma value, uint8_t* location) {
  if (whole_word(howto)) {
    zel_put_32(file, zel_get_32(file, location) + value, location);
    return zel_reloc_ok;
  }
  int size = howto->size;
  if (field_bytes(size) <= 0) return size == 3 ? zel_reloc_ok : zel_reloc_not_supported;
  // Negating once at the start turns a subtracting type into an adding one for both the overflow
  // check and the insertion, which is why insert is later called with subtract false.
  if (size < 0) value = -value;
  zel_vma x = read_field(file, size, location);
  bool overflow = false;
  if (howto->overflow_rule != zel_overflow_none) {
    zel_vma field = low_bits(howto->bit_size);
    zel_vma sign = ~field;
    zel_vma addr_mask = low_bits(address_bits(file)) | field;
    zel_vma a = (value & addr_mask) >> howto->right_shift;
    // The stored addend is brought down to bit 0, in the same units as the shifted value, so that
    // the two can be added.
    zel_vma b = (x & howto->source_mask & addr_mask) >> howto->bit_position;
    switch (howto->overflow_rule) {
      case zel_overflow_signed:
        sign = ~(field >> 1);
        [[fallthrough]];
      case zel_overflow_bitfield: {
        zel_vma s = a & sign;
        if (s != 0 && s != ((addr_mask >> howto->right_shift) & sign)) overflow = true;
        // t is the top bit of the source mask, and the xor and subtraction extend the addend's
        // sign from it. For mask 0xffff, t is 0x8000, and a stored 0xfffc becomes 0x7ffc - 0x8000
        // = -4. A full 32-bit mask gives t = 0 and leaves b as it is.
        zel_vma t = (((~howto->source_mask) >> 1) & howto->source_mask) >> howto->bit_position;
        b = (b ^ t) - t;
        zel_vma sum = a + b;
        // Overflow means two operands of like sign whose sum has the other sign. In a signed
        // 16-bit field, 0x7000 + 0x2000 = 0x9000 sets bit 15 although neither operand has it.
        if ((~(a ^ b) & (a ^ sum) & sign & addr_mask) != 0) overflow = true;
        break;
      }
      case zel_overflow_unsigned: {
        zel_vma sum = (a + b) & addr_mask;
        // The operands are tested along with the sum because the sum may wrap: 0xffffffff + 1 is
        // 0, which would look as if it fitted.
        if (((a | b | sum) & sign) != 0) overflow = true;
        break;
      }
      default: zel_abort();
    }
  }
  // The field is written even when the value overflowed, so a caller that chooses to go on gets
  // the truncated result.
  write_field(file, size, insert(howto, x, value, false), location);
  return overflow ? zel_reloc_overflow : zel_reloc_ok;
}

}  // namespace

zel_reloc_status _zel_relocate_contents(const zel_reloc_howto* howto, zel* file,
                                        zel_vma value, uint8_t* location) {
  return relocate_contents(howto, file, value, location);
}

zel_reloc_status _zel_final_link_relocate(const zel_reloc_howto* howto, zel* input_file,
                                          zel_section* input_section, uint8_t* contents,
                                          zel_vma address, zel_vma value, zel_vma addend) {
  int bytes = field_bytes(howto->size);
  // An unsupported size is checked as zero bytes, so that only the address is judged here and
  // relocate_contents then reports the size as unsupported.
  if (!field_inside(input_file, input_section, address, bytes < 0 ? 0 : bytes))
    return zel_reloc_out_of_range;
  zel_vma relocation = value + addend;
  if (howto->pc_relative) {
    zel_section* out = input_section->output_section;
    relocation -= (out ? out->vma : 0) + input_section->output_offset;
    // The section's own place has been taken off above; this takes off the offset within it too,
    // making the distance count from the field itself.
    if (howto->pc_relative_offset) relocation -= address;
  }
  return relocate_contents(howto, input_file, relocation, contents + address);
}

// Gives callers the range check that _zel_clear_contents and _zel_relocate_contents leave to them.
// An unsupported size tests only the address, which is enough for clearing since such a field is
// not touched.
bool _zel_reloc_field_inside(const zel_reloc_howto* howto, zel* file, const zel_section* section,
                             zel_vma address) {
  int bytes = field_bytes(howto->size);
  return field_inside(file, section, address, bytes < 0 ? 0 : bytes);
}

void _zel_clear_contents(const zel_reloc_howto* howto, zel* file, uint8_t* location) {
  int size = howto->size;
  if (field_bytes(size) <= 0) return;
  zel_vma x = read_field(file, size, location);
  // Only the bits the relocation would have set become zero; the rest of an instruction stays.
  write_field(file, size, x & ~howto->destination_mask, location);
}

void _zel_clear_discarded_field(const zel_reloc_howto* howto, zel* file, const zel_section* section,
                                uint8_t* location) {
  _zel_clear_contents(howto, file, location);
  // A pair of zeros ends a list of .debug_ranges or .debug_loc: a pair blanked to it would
  // drop the entries after it (the unit's kept functions), so there the field becomes 1,
  // an empty pair.
  if (!section->name || (std::strcmp(section->name, ".debug_ranges") != 0 &&
                         std::strcmp(section->name, ".debug_loc") != 0))
    return;
  int size = howto->size;
  if (field_bytes(size) <= 0) return;
  zel_vma x = read_field(file, size, location);
  // The field was cleared first, so this sets it to exactly 1 when the mask covers the lowest bit,
  // and otherwise leaves it at 0.
  write_field(file, size, x | (howto->destination_mask & 1), location);
}

// A null output asks for the final value in data; otherwise the entry is carried over to a
// relocatable output. Either way the entry may be changed, so applying it a second time would not
// give the same result.
zel_reloc_status zel_perform_relocation(zel* file, zel_reloc_entry* reloc, void* data,
                                        zel_section* input_section, zel* output,
                                        char** error_message) {
  const zel_reloc_howto* howto = reloc->howto;
  zel_symbol* symbol = *reloc->symbol_slot;
  // An absolute symbol does not move with a section, so in a relocatable link only the place of
  // the entry changes.
  if (zel_is_abs_section(symbol->section) && output != nullptr) {
    reloc->address += input_section->output_offset;
    return zel_reloc_ok;
  }
  zel_reloc_status flag = zel_reloc_ok;
  // A strong undefined symbol does not stop the work: the field is still patched and the status is
  // returned at the end, with the overflow check skipped so that it cannot replace this status.
  // Weak ones pass without a report.
  if (zel_is_und_section(symbol->section) && (symbol->flags & SYM_WEAK) == 0 &&
      output == nullptr)
    flag = zel_reloc_undefined;
  // The special function runs before the size and range checks, so it must check its own field.
  // Returning zel_reloc_continue hands the entry back to the generic steps.
  if (howto != nullptr && howto->special_function != nullptr) {
    zel_reloc_status cont = howto->special_function(file, reloc, symbol, data, input_section,
                                                    output, error_message);
    if (cont != zel_reloc_continue) return cont;
  }
  if (howto == nullptr) return zel_reloc_other;
  int bytes = field_bytes(howto->size);
  if (bytes < 0) return howto->size == 4 ? zel_reloc_not_supported : zel_reloc_other;
  // The whole field, not only its first byte, must lie inside the section.
  if (!field_inside(file, input_section, reloc->address, static_cast<unsigned>(bytes)))
    return zel_reloc_out_of_range;
  // The field is at its input place, whatever the entry's address becomes for the output.
  unsigned int octets = zel_octets_per_byte(file);
  uint8_t* p = static_cast<uint8_t*>(data) + reloc->address * (octets ? octets : 1);

  zel_vma relocation =
      relocation_value(reloc, symbol, input_section, output == nullptr || howto->partial_in_place,
                       howto->pc_relative_offset);

  if (output != nullptr) {
    // When the addend lives in the entry, the whole value goes there and the section contents stay
    // untouched.
    if (!howto->partial_in_place) {
      reloc->addend = relocation;
      reloc->address += input_section->output_offset;
      return flag;
    }
    reloc->address += input_section->output_offset;
    // For COFF the addend is taken out again and cleared, so just the symbol's part is added to
    // the field: 0x8214 with addend 4 adds 0x8210. For other flavours the whole value goes into
    // both the entry and the field.
    if (file->target->flavour == zel_target_coff_flavour) {
      relocation -= reloc->addend;
      reloc->addend = 0;
    } else {
      reloc->addend = relocation;
    }
  } else {
    reloc->addend = 0;
  }

  if (howto->overflow_rule != zel_overflow_none && flag == zel_reloc_ok)
    flag = zel_check_overflow(howto->overflow_rule, howto->bit_size, howto->right_shift,
                              address_bits(file), relocation);

  if (howto->size == 3) return flag;
  zel_vma x = read_field(file, howto->size, p);
  write_field(file, howto->size, insert(howto, x, relocation, howto->size < 0), p);
  return flag;
}

// data_start points at the bytes that begin data_start_offset into the section, so a field at
// 0x120 with an offset of 0x100 lies 0x20 into the buffer.
zel_reloc_status zel_install_relocation(zel* file, zel_reloc_entry* reloc, void* data_start,
                                        zel_vma data_start_offset, zel_section* input_section,
                                        char** error_message) {
  const zel_reloc_howto* howto = reloc->howto;
  zel_symbol* symbol = *reloc->symbol_slot;
  if (zel_is_abs_section(symbol->section)) {
    reloc->address += input_section->output_offset;
    return zel_reloc_ok;
  }
  if (howto != nullptr && howto->special_function != nullptr) {
    // Moving the pointer back lets the special function index by section address, as it does when
    // called from zel_perform_relocation.
    uint8_t* shifted = static_cast<uint8_t*>(data_start) - data_start_offset;
    zel_reloc_status cont = howto->special_function(file, reloc, symbol, shifted,
                                                    input_section, file, error_message);
    if (cont != zel_reloc_continue) return cont;
  }
  if (howto == nullptr) return zel_reloc_other;
  unsigned int bytes;
  // This table differs from field_bytes: it accepts the 8-byte code 4 and refuses -1.
  switch (howto->size) {
    case 0: bytes = 1; break;
    case 1: bytes = 2; break;
    case 2: case -2: bytes = 4; break;
    case 3: bytes = 0; break;
    case 4: bytes = 8; break;
    default: return zel_reloc_other;
  }
  if (!field_inside(file, input_section, reloc->address, bytes)) return zel_reloc_out_of_range;

  // Output address and place are folded in only when the value goes into the contents; a separate
  // addend stays relative to the output section.
  zel_vma relocation = relocation_value(reloc, symbol, input_section, howto->partial_in_place,
                                        howto->pc_relative_offset && howto->partial_in_place);
  reloc->address += input_section->output_offset;
  if (!howto->partial_in_place) {
    reloc->addend = relocation;
    return zel_reloc_ok;
  }
  if (file->target->flavour == zel_target_coff_flavour) {
    relocation -= reloc->addend;
    reloc->addend = 0;
  } else {
    reloc->addend = relocation;
  }
  zel_reloc_status flag = zel_reloc_ok;
  if (howto->overflow_rule != zel_overflow_none)
    flag = zel_check_overflow(howto->overflow_rule, howto->bit_size, howto->right_shift,
                              address_bits(file), relocation);
  unsigned int octets = zel_octets_per_byte(file);
  // The address has already moved by the output offset; the field is at its input place.
  zel_vma place = (reloc->address - input_section->output_offset) * (octets ? octets : 1);
  uint8_t* p = static_cast<uint8_t*>(data_start) + place - data_start_offset;
  if (howto->size == 3) return flag;
  if (howto->size == 4) {
    uint64_t x = zel_get_64(file, p);
    // The value is widened before the left shift so that bits moved past bit 31 are kept:
    // 0x12345678 at position 16 becomes 0x123456780000.
    uint64_t v = static_cast<uint64_t>(relocation >> howto->right_shift) << howto->bit_position;
    uint64_t smask = howto->source_mask, dmask = howto->destination_mask;
    x = (x & ~dmask) | (((x & smask) + v) & dmask);
    file->target->zel_putx64(x, p);
    return flag;
  }
  zel_vma x = read_field(file, howto->size, p);
  write_field(file, howto->size, insert(howto, x, relocation, howto->size < 0), p);
  return flag;
}

// Only the constructor code on a 32-bit architecture has a generic answer; another request is
// reported as an assertion and yields null.
const zel_reloc_howto* zel_default_reloc_type_lookup(zel* file, zel_reloc_code code) {
  if (code == ZEL_RELOC_CTOR && zel_arch_bits_per_address(file) == 32) return &zel_howto_32;
  zel_assert(__FILE__, __LINE__);
  return nullptr;
}

const char* zel_get_reloc_code_name(zel_reloc_code code) {
  // The code indexes the name table directly, so one outside it must be turned away first.
  if (static_cast<int>(code) < 0 || static_cast<int>(code) >= zel_reloc_code_count)
    return nullptr;
  return zel_reloc_code_real_names[code];
}

bool zel_generic_relax_section(zel*, zel_section*, zel_link_info*, bool* again) {
  *again = false;
  return true;
}
bool zel_generic_gc_sections(zel*, zel_link_info*) { return true; }
bool zel_generic_merge_sections(zel*, zel_link_info*) { return true; }
