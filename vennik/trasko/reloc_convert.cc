// Relocations of a copy into another flavour. Formats differ in three things that a copy
// must carry over:
// - the type numbers: an ELF R_386_PC32 (2) is COFF's DISP32 (20) and a.out's pc-relative
//   32-bit record; the relocation code both formats map to links the two;
// - where a pc-relative field counts from: ELF from the field itself (the field holds
//   -4 for a call), COFF from the end of the field (it holds 0), a.out from the start of
//   the section (it holds minus the field's offset as well);
// - what a field against a defined symbol holds: COFF and ELF name the symbol and keep
//   the addend in the field; the a.out writer turns such a relocation into one against
//   the symbol's section, whose field then holds the symbol's address in the object.
#include "vennik/trasko/reloc_convert.h"

#include "vennik/common/common.h"
#include "zel/flags.h"
#include "zel/libzel/libzel.h"
#include "zel/reloc.h"
#include "zel/target.h"

namespace {

// The codes every format of the list can hold, in both directions.
constexpr zel_reloc_code kPortable[] = {ZEL_RELOC_32,       ZEL_RELOC_16,       ZEL_RELOC_8,
                                        ZEL_RELOC_32_PCREL, ZEL_RELOC_16_PCREL, ZEL_RELOC_8_PCREL};

const zel_reloc_howto* output_howto(zel* input, zel* output, const zel_reloc_howto* howto) {
  if (howto == nullptr) return nullptr;
  for (zel_reloc_code code : kPortable)
    if (zel_reloc_type_lookup(input, code) == howto) return zel_reloc_type_lookup(output, code);
  return nullptr;
}

// What a pc-relative field counts from, as an offset from the start of its section.
zel_vma pc_origin(const zel* file, const zel_reloc_howto* howto, zel_size_type address) {
  if (!howto->pc_relative_offset) return 0;
  zel_vma origin = address;
  if (file->target->flavour == zel_target_coff_flavour) origin += zel_get_reloc_size(howto);
  return origin;
}

// The output section of a symbol's section, or that section itself where it has none.
const zel_section* output_section_of(const zel_symbol* sym) {
  return sym->section->output_section != nullptr ? sym->section->output_section : sym->section;
}

// Whether the a.out writer makes the relocation one against the symbol's section.
bool aout_section_relative(const zel_symbol* sym) {
  const zel_section* out = output_section_of(sym);
  return !zel_is_com_section(out) && !zel_is_abs_section(out) && !zel_is_und_section(out) &&
         !(sym->flags & SYM_WEAK);
}

}  // namespace

zel_vma aout_object_address(zel* output, const zel_section* section) {
  zel_vma address = 0;
  for (const char* name : {".text", ".data", ".bss"}) {
    zel_section* s = zel_get_section_by_name(output, name);
    if (s == section) return address;
    if (s == nullptr) continue;
    // The writer rounds the text's size up to its alignment; the data follows as it is.
    zel_vma mask = name[1] == 't' ? (zel_vma{1} << s->alignment_power) - 1 : 0;
    address += (s->size + mask) & ~mask;
  }
  return 0;
}

void place_aout_object_sections(zel* output) {
  for (const char* name : {".text", ".data", ".bss"}) {
    zel_section* s = zel_get_section_by_name(output, name);
    if (s != nullptr) s->vma = s->lma = aout_object_address(output, s);
  }
}

bool relocations_convert(const zel* input, const zel* output) {
  auto holds = [](const zel* file) {
    zel_flavour f = file->target->flavour;
    return f == zel_target_elf_flavour || f == zel_target_coff_flavour || f == zel_target_aout_flavour;
  };
  return input->target->flavour != output->target->flavour && holds(input) && holds(output);
}

bool convert_relocations(zel* input, zel_section* isection, zel* output, zel_reloc_entry** relocs,
                         long count, std::vector<field_change>* changes) {
  const bool to_aout = output->target->flavour == zel_target_aout_flavour;
  // An a.out object's fields hold addresses in the object's own layout (data after text)
  // and its relocation addresses count from there too; nothing here lays them out again,
  // so such a copy is refused rather than written wrong.
  if (input->target->flavour == zel_target_aout_flavour && count > 0) {
    warn_message("%s: section `%s': relocations of an a.out object cannot be converted to %s",
                 zel_get_archive_filename(input), isection->name, output->target->name);
    return false;
  }
  for (long i = 0; i < count; ++i) {
    const zel_reloc_entry* in = relocs[i];
    const zel_reloc_howto* howto = output_howto(input, output, in->howto);
    if (howto == nullptr) {
      warn_message("%s: section `%s': relocation `%s' cannot be represented in %s",
                   zel_get_archive_filename(input), isection->name,
                   in->howto != nullptr && in->howto->name != nullptr ? in->howto->name : "?",
                   output->target->name);
      return false;
    }
    auto* out = static_cast<zel_reloc_entry*>(zel_alloc(output, sizeof(zel_reloc_entry)));
    if (out == nullptr) {
      report_library_error(zel_get_archive_filename(output));
      return false;
    }
    *out = *in;
    out->howto = howto;
    zel_vma delta = 0;
    if (!in->howto->partial_in_place) {
      delta += in->addend;
      out->addend = 0;
    }
    if (howto->pc_relative)
      delta += pc_origin(output, howto, in->address) - pc_origin(input, in->howto, in->address);
    zel_symbol* sym = in->symbol_slot != nullptr ? *in->symbol_slot : nullptr;
    if (to_aout && howto->partial_in_place && sym != nullptr && sym->section != nullptr &&
        aout_section_relative(sym)) {
      delta += sym->value + aout_object_address(output, output_section_of(sym));
      if (howto->pc_relative) delta -= aout_object_address(output, isection->output_section);
    }
    if (delta != 0) {
      if (howto->partial_in_place)
        changes->push_back({in->address, zel_get_reloc_size(howto), delta});
      else
        out->addend += delta;
    }
    relocs[i] = out;
  }
  return true;
}

void apply_field_changes(zel* output, const std::vector<field_change>& changes, uint8_t* bytes,
                         zel_size_type size) {
  for (const field_change& c : changes) {
    if (c.address > size || size - c.address < c.size) continue;
    uint8_t* field = bytes + c.address;
    switch (c.size) {
      case 1: *field = static_cast<uint8_t>(*field + c.delta); break;
      case 2: zel_put_16(output, zel_get_16(output, field) + c.delta, field); break;
      case 4: zel_put_32(output, zel_get_32(output, field) + c.delta, field); break;
      default: break;
    }
  }
}
