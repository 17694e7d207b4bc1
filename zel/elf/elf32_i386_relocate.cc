// The i386 relocation pass of the final link: each relocation's value from its symbol
// (through the ".iplt" entry for an indirect function), the GOT words filled as they are
// first used, the TLS code sequences rewritten for the model the link chose, and the
// field installed by the relocation's howto.
#include <algorithm>
#include <cstring>

#include "zel/elf/elf32_i386.h"
#include "zel/elf/elf_link.h"
#include "zel/link/merge.h"

namespace {

constexpr zel_vma kNone = static_cast<zel_vma>(-1);

bool known_type(unsigned t) {
  return t <= 10 || (t >= 14 && t <= 23) || (t >= 32 && t <= 43);
}

struct reloc_context {
  zel* output;
  zel_link_info* info;
  zel* input;
  zel_section* sec;
  uint8_t* contents;
  elf_i386_link_hash_table* htab;
  elf_link_file_data* ld;
};

zel_vma got_base(const reloc_context& c) {
  return c.htab->got_plt_section ? elf_section_address(c.htab->got_plt_section) : 0;
}

// A GOT word the sizing did not give (input whose symbols changed between the scan and
// the relocation pass): the link fails rather than writing outside the GOT.
bool missing_got(reloc_context& c) {
  _zel_error_handler("%B(%A): relocation needs a GOT entry that was not made", c.input, c.sec);
  zel_set_error(zel_error_bad_value, c.input);
  return false;
}

// The TLS descriptor of a symbol or local symbol, filled when first used: the offset of
// the descriptor from the GOT base.
bool use_tls_descriptor(reloc_context& c, elf_link_hash_entry* h, unsigned r_symndx,
                        zel_vma value, zel_vma* out) {
  zel_vma* slot = h ? &reinterpret_cast<elf_i386_link_hash_entry*>(h)->tlsdesc_got
                    : (c.ld && c.ld->local_tlsdesc_got ? &c.ld->local_tlsdesc_got[r_symndx] : nullptr);
  if (!slot || *slot == kNone) return missing_got(c);
  zel_vma desc = *slot & ~static_cast<zel_vma>(1);
  if (!(*slot & 1)) {
    if (!elf_i386_fill_tls_descriptor(c.output, c.info, h, desc, value)) return missing_got(c);
    *slot |= 1;
  }
  *out = c.htab->got_plt_jump_table_size + desc;
  return true;
}

// The GOT word of a symbol or local symbol, filled with `value` when first used.
bool use_got(reloc_context& c, elf_link_refcount* slot, zel_vma value, zel_vma* out) {
  if (!c.htab->got_section || !slot || !c.htab->got_section->contents) return missing_got(c);
  zel_vma off = slot->offset;
  if (off == kNone || off == kNone - 1 || (off & ~static_cast<zel_vma>(1)) + 4 > c.htab->got_section->size)
    return missing_got(c);
  if (off & 1) {
    off &= ~static_cast<zel_vma>(1);
  } else {
    H_PUT_32(c.output, value, c.htab->got_section->contents + off);
    slot->offset |= 1;
  }
  *out = off;
  return true;
}

void put32(reloc_context& c, zel_vma off, zel_vma v) { H_PUT_32(c.output, v, c.contents + off); }

// Rewrites a TLS access for the local-exec model (type as written in the input).
bool rewrite_to_le(reloc_context& c, unsigned written, zel_vma o, zel_vma tp, bool* skip_next) {
  uint8_t* p = c.contents;
  static const uint8_t gd_le[] = {0x65, 0xa1, 0, 0, 0, 0, 0x81, 0xe8, 0, 0, 0, 0};
  switch (written) {
    case R_386_TLS_GD:
      if (p[o - 2] == 0x04) {
        std::memcpy(p + o - 3, gd_le, sizeof gd_le);
        put32(c, o + 5, tp);
      } else {
        std::memcpy(p + o - 2, gd_le, sizeof gd_le);
        put32(c, o + 6, tp);
      }
      *skip_next = true;
      return true;
    case R_386_TLS_GOTDESC:
      p[o - 1] ^= 0x86;
      put32(c, o, -tp);
      return true;
    case R_386_TLS_DESC_CALL:
      p[o] = 0x66;
      p[o + 1] = 0x90;
      return true;
    case R_386_TLS_IE: {
      uint8_t v = p[o - 1];
      if (v == 0xa1) {
        p[o - 1] = 0xb8;
      } else {
        uint8_t op = p[o - 2];
        if (op == 0x8b) p[o - 2] = 0xc7;
        else if (op == 0x03) p[o - 2] = 0x81;
        else zel_assert(__FILE__, __LINE__);
        p[o - 1] = static_cast<uint8_t>(0xc0 | ((v >> 3) & 7));
      }
      put32(c, o, -tp);
      return true;
    }
    case R_386_TLS_IE_32:
    case R_386_TLS_GOTIE: {
      uint8_t v = p[o - 1];
      uint8_t reg = (v >> 3) & 7;
      uint8_t op = p[o - 2];
      if (op == 0x8b) {
        p[o - 2] = 0xc7;
        p[o - 1] = static_cast<uint8_t>(0xc0 | reg);
      } else if (op == 0x2b) {
        p[o - 2] = 0x81;
        p[o - 1] = static_cast<uint8_t>(0xe8 | reg);
      } else if (op == 0x03) {
        p[o - 2] = 0x81;
        p[o - 1] = static_cast<uint8_t>(0xc0 | reg);
      } else {
        zel_assert(__FILE__, __LINE__);
      }
      put32(c, o, written == R_386_TLS_GOTIE ? -tp : tp);
      return true;
    }
    default: zel_assert(__FILE__, __LINE__); return true;
  }
}

// A local symbol in a merged section: a section symbol's field holds the offset into the
// section, which moves with the entry it points at (the field gets its new offset from
// the symbol's value); another symbol's value is its entry's merged place.
// (Inline in the short path, where the field's size and kind are known.)
__attribute__((always_inline)) inline zel_vma merged_local_target(reloc_context& c,
                                                          const zel_reloc_howto* howto,
                                                          unsigned size, const elf_sym* sym,
                                                          zel_section* symsec, zel_vma o,
                                                          zel_vma relocation) {
  zel_section* msec = symsec;
  void* merged = elf_section_data_of(symsec)->section_info;
  if (ELF_ST_TYPE(sym->st_info) != STT_SECTION)
    return _zel_merged_section_offset(c.output, &msec, merged, sym->st_value) + elf_section_address(msec);
  uint8_t* p = c.contents + o;
  zel_vma addend;
  switch (size) {
    case 1: addend = static_cast<zel_vma>(static_cast<int32_t>(static_cast<int8_t>(p[0]))); break;
    case 2: addend = static_cast<zel_vma>(static_cast<int32_t>(static_cast<int16_t>(zel_inline_getl16(p)))); break;
    case 4: addend = zel_inline_getl32(p); break;
    default: return relocation;
  }
  // A pc-relative field is relative to its own end: the entry lies `size` bytes further.
  if (howto->pc_relative) addend += size;
  addend = _zel_merged_section_offset(c.output, &msec, merged, sym->st_value + addend) - relocation +
           elf_section_address(msec);
  if (howto->pc_relative) addend -= size;
  switch (size) {
    case 1: p[0] = static_cast<uint8_t>(addend); break;
    case 2: zel_inline_putl16(static_cast<uint16_t>(addend), p); break;
    default: zel_inline_putl32(addend, p); break;
  }
  return relocation;
}

// Adds `delta` to the addend a field holds, in the field's own width.
bool add_to_field(const zel_reloc_howto* howto, zel* input, uint8_t* p, zel_vma delta) {
  switch (zel_get_reloc_size(howto)) {
    case 1: p[0] = static_cast<uint8_t>(p[0] + delta); return true;
    case 2: zel_inline_putl16(static_cast<uint16_t>(zel_inline_getl16(p) + delta), p); return true;
    case 4: zel_inline_putl32(zel_inline_getl32(p) + delta, p); return true;
    case 0: return true;
    default:
      _zel_error_handler("%B: relocation `%s' has a field this linker cannot adjust", input,
                         howto->name ? howto->name : "");
      zel_set_error(zel_error_bad_value, input);
      return false;
  }
}

// The local symbol the short path met last, which the next relocations mostly name too:
// its section, or null where its words take the general path, and its value.
struct local_word_symbol {
  uint32_t index = UINT32_MAX;
  zel_section* section = nullptr;
  zel_vma value = 0;  // the section's address plus the symbol's value
  bool merged = false;
};

// The common case of a final link's debugging sections: R_386_32 words against local
// symbols of kept sections, which need no GOT, PLT, TLS or dynamic relocation, taken in
// a loop of their own from `rel` on. Takes a relocation only where the general loop
// would reach the patcher with the same value and nothing else to do; answers the first
// one it does not take (or `end`), which goes that way.
elf_rela* apply_local_words(reloc_context& c, local_word_symbol& last, elf_rela* rel,
                            elf_rela* end, uint32_t word_locals, const elf_sym* syms,
                            zel_section* const* sections, zel_size_type bytes) {
  const zel_reloc_howto* howto = elf_i386_rtype_to_howto(c.input, R_386_32);
  const zel_target* t = c.input->target;
  bool little = t->zel_getx32 == zel_getl32 && t->zel_putx32 == zel_putl32;
  for (; rel < end; ++rel) {
    uint32_t k = ELF32_R_SYM(rel->r_info);
    if (ELF32_R_TYPE(rel->r_info) != R_386_32 || k >= word_locals) return rel;
    if (k != last.index) {
      zel_section* symsec = sections[k];
      last.index = k;
      last.section = symsec && !zel_is_und_section(symsec) && !zel_is_abs_section(symsec) &&
                             !elf_discarded_section(symsec)
                         ? symsec
                         : nullptr;
      if (last.section) {
        last.value = elf_section_address(symsec) + syms[k].st_value;
        last.merged = symsec->sec_info_kind == ZEL_SEC_INFO_MERGE;
      }
    }
    zel_vma o = rel->r_offset;
    if (!last.section || o > bytes || bytes - o < 4) return rel;
    zel_vma relocation = last.merged ? merged_local_target(c, howto, 4, &syms[k], last.section,
                                                           o, last.value)
                                     : last.value;
    uint8_t* p = c.contents + o;
    if (little) zel_inline_putl32(zel_inline_getl32(p) + relocation, p);
    else zel_put_32(c.input, zel_get_32(c.input, p) + relocation, p);
  }
  return end;
}

const char* local_name(reloc_context& c, elf_sym* sym, zel_section* sec) {
  const char* n = zel_elf_sym_name(c.input, &elf_tdata(c.input)->symtab_header, sym, sec);
  if (n && !*n && sec) n = sec->name;
  return n ? n : "";
}

}  // namespace

bool elf_i386_relocate_section(zel* output, zel_link_info* info, zel* input, zel_section* sec,
                               uint8_t* contents, elf_rela* relocs, elf_sym* local_syms,
                               zel_section** local_sections) {
  reloc_context c{output, info, input, sec, contents, elf_i386_hash_table(info),
                  elf_link_data(input)};
  elf_shdr* symtab = &elf_tdata(input)->symtab_header;
  uint32_t nsyms = symtab->sh_entsize ? symtab->sh_size / symtab->sh_entsize : 0;
  zel_size_type bytes = zel_section_disk_size(sec);
  elf_rela* end = relocs + sec->relocation_count;
  // Locals whose R_386_32 words may take the short path: those of a section the loader
  // never sees, in a final link whose patcher counts places in octets.
  uint32_t word_locals = 0;
  if (!info->relocatable && !(sec->flags & SEC_ALLOC) && zel_octets_per_byte(input) == 1)
    word_locals = std::min<uint32_t>(symtab->sh_info, nsyms);
  local_word_symbol last_word;
  // i386 code keeps addends in the fields. Entries read from a RELA section carry theirs
  // apart: they are added to the fields first, so every path below sees the field's own
  // addend, unless a relocatable link writes RELA entries again and keeps them there.
  const elf_reloc_tables tables(elf_section_data_of(sec));
  auto from_rela = [&](const elf_rela* rel) { return tables.rela(static_cast<uint32_t>(rel - relocs)); };
  bool rela_out = info->relocatable && sec->output_section && sec->output_section->use_rela;
  if (tables.any_rela() && !rela_out) {
    for (elf_rela* rel = relocs; rel < end; ++rel) {
      if (!from_rela(rel) || rel->r_addend == 0) continue;
      unsigned t = ELF32_R_TYPE(rel->r_info);
      if (!known_type(t)) continue;  // reported below
      const zel_reloc_howto* howto = elf_i386_rtype_to_howto(input, t);
      unsigned size = zel_get_reloc_size(howto);
      if (rel->r_offset > bytes || size > bytes - rel->r_offset) continue;  // reported below
      if (!add_to_field(howto, input, contents + rel->r_offset, static_cast<zel_vma>(rel->r_addend))) return false;
      rel->r_addend = 0;
    }
  }
  for (elf_rela* rel = relocs; rel < end; ++rel) {
    if (word_locals) {
      rel = apply_local_words(c, last_word, rel, end, word_locals, local_syms, local_sections,
                              bytes);
      if (rel == end) break;
    }
    unsigned r_type = ELF32_R_TYPE(rel->r_info);
    if (r_type == R_386_REZ_VTINHERIT || r_type == R_386_REZ_VTENTRY) continue;
    if (!known_type(r_type)) {
      _zel_error_handler("%B: unrecognized relocation (0x%x) in section `%A'", input, sec, r_type);
      zel_set_error(zel_error_bad_value);
      return false;
    }
    const zel_reloc_howto* howto = elf_i386_rtype_to_howto(input, r_type);
    unsigned r_symndx = ELF32_R_SYM(rel->r_info);
    if (r_symndx >= nsyms && r_symndx != 0) {
      _zel_error_handler("%B: bad symbol index: %d", input, static_cast<int>(r_symndx));
      zel_set_error(zel_error_bad_value, input);
      return false;
    }
    zel_vma o = rel->r_offset;
    unsigned field_size = zel_get_reloc_size(howto);
    bool field_inside = o <= bytes && field_size <= bytes - o;
    elf_link_hash_entry* h = nullptr;
    elf_sym* sym = nullptr;
    zel_section* symsec = nullptr;
    zel_vma relocation = 0;
    bool unresolved = false;
    bool bound_by_loader = false;
    if (r_symndx < symtab->sh_info) {
      sym = &local_syms[r_symndx];
      symsec = local_sections[r_symndx];
      if (symsec && !zel_is_und_section(symsec))
        relocation = elf_section_address(symsec) + sym->st_value;
      if (symsec && zel_is_abs_section(symsec)) relocation = sym->st_value;
      if (symsec && symsec->sec_info_kind == ZEL_SEC_INFO_MERGE && field_inside)
        relocation = merged_local_target(c, howto, field_size, sym, symsec, o, relocation);
    } else {
      uint32_t k = r_symndx - symtab->sh_info;
      if (!c.ld || k >= c.ld->sym_hash_count || !c.ld->sym_hashes[k]) {
        zel_set_error(zel_error_bad_value, input);
        return false;
      }
      h = elf_real_entry(c.ld->sym_hashes[k]);
      switch (h->root.type) {
        case zel_link_entry_defined:
        case zel_link_entry_weak_defined:
          symsec = h->root.u.def.section;
          if (!symsec || (!symsec->output_section && !zel_is_abs_section(symsec)))
            unresolved = true;
          else if (zel_is_abs_section(symsec))
            relocation = h->root.u.def.value;
          else
            relocation = h->root.u.def.value + elf_section_address(symsec);
          break;
        case zel_link_entry_weak_undefined: break;
        default:
          if (info->relocatable) break;
          if (info->unresolved_in_objects == zel_report_ignore && elf_visibility(h) == STV_DEFAULT)
            break;
          if (!info->callbacks->undefined_symbol(
                  info, h->root.root.string, input, sec, o,
                  info->unresolved_in_objects == zel_report_error || elf_visibility(h) != STV_DEFAULT))
            return false;
          break;
      }
      auto* eh = reinterpret_cast<elf_i386_link_hash_entry*>(h);
      if (eh->iplt != kNone && c.htab->iplt_section)
        relocation = elf_i386_iplt_target(info, eh, r_type);
      if (c.htab->elf.dynamic_sections_made) {
        bool via_plt = h->plt.offset != kNone && c.htab->plt_section &&
                       (r_type == R_386_PLT32 || r_type == R_386_PC32 ||
                        (r_type == R_386_32 && !info->shared));
        // The PLT of a position-independent executable reaches the GOT through %ebx,
        // which only code built for position independence sets before a call: a plain
        // PC-relative call into it from other code would jump through a stray register.
        if (via_plt && r_type == R_386_PC32 && info->pie) {
          _zel_error_handler("%B(%A+0x%lx): relocation R_386_PC32 against `%s' reaches the PLT of a "
                             "position-independent executable; recompile with -fPIE",
                             input, sec, static_cast<unsigned long>(o), h->root.root.string);
          zel_set_error(zel_error_bad_value, input);
          return false;
        }
        if (via_plt) {
          relocation = elf_section_address(c.htab->plt_section) + h->plt.offset;
          unresolved = false;
        } else if (symsec && symsec->owner && symsec->owner != output &&
                   (symsec->owner->flags & DYNAMIC)) {
          // Bound by the loader (a shared input's; the output, a shared object or a
          // position-independent program itself, holds the linker's own definitions).
          relocation = 0;
          unresolved = false;
          bound_by_loader = true;
          symsec = nullptr;
        }
      }
    }
    if (symsec && elf_discarded_section(symsec)) {
      if (field_inside) _zel_clear_discarded_field(howto, input, sec, contents + o);
      rel->r_info = 0;
      rel->r_addend = 0;
      continue;
    }
    if (info->relocatable) {
      // The field holds the addend from its section's start; the section now starts at
      // its output offset in the output section the relocation is made against.
      if (sym && ELF_ST_TYPE(sym->st_info) == STT_SECTION && symsec && field_inside &&
          !zel_is_const_section(symsec) && symsec->output_offset != 0) {
        if (rela_out && from_rela(rel)) rel->r_addend += static_cast<int32_t>(symsec->output_offset);
        else if (!add_to_field(howto, input, contents + o, symsec->output_offset)) return false;
      }
      continue;
    }
    if (!field_inside) {
      _zel_error_handler("%B(%A+0x%lx): reloc against `%s': error %d", input, sec,
                         static_cast<unsigned long>(o),
                         h ? h->root.root.string : local_name(c, sym, symsec),
                         static_cast<int>(zel_reloc_out_of_range));
      zel_set_error(zel_error_bad_value, input);
      return false;
    }

    bool skip_next = false;
    bool done = false;
    switch (r_type) {
      case R_386_GOT32:
      case R_386_GOT32X: {
        elf_link_refcount* slot = h ? &h->got
                                    : (c.ld && c.ld->local_got ? &c.ld->local_got[r_symndx] : nullptr);
        bool first_use = slot && (slot->offset & 1) == 0;
        zel_vma off;
        if (!use_got(c, slot, relocation, &off)) return false;
        // A local symbol's GOT word in position-independent output moves with the load.
        if (first_use && !h && info->shared && c.htab->elf.dynamic_sections_made)
          elf_i386_emit_got_reloc(output, info, elf_section_address(c.htab->got_section) + off, 0,
                                  R_386_RELATIVE);
        relocation = elf_section_address(c.htab->got_section) + off - got_base(c);
        // Without a base register (mod 0, r/m 5) the field is the word's address.
        if (r_type == R_386_GOT32X && o >= 2 && (contents[o - 1] & 0xc7) == 0x05)
          relocation += got_base(c);
        unresolved = false;
        break;
      }
      case R_386_GOTOFF:
        // A protected function's address in a library is its own code, while the program
        // that links the library compares it with the PLT entry it sees as the address.
        if (h && info->shared && !info->executable && h->type == STT_FUNC &&
            elf_visibility(h) == STV_PROTECTED && h->def_in_object) {
          _zel_error_handler("%B: relocation R_386_GOTOFF against protected function `%s' can not be "
                             "used when making a shared object",
                             input, h->root.root.string);
          zel_set_error(zel_error_bad_value, input);
          return false;
        }
        // A place relative to this output's GOT cannot reach a variable another module
        // holds (a program's common that a library's definition won over, say).
        if (h && h->def_in_shared && !h->def_in_object &&
            (h->root.type == zel_link_entry_defined || h->root.type == zel_link_entry_weak_defined) &&
            !h->root.u.def.section->output_section) {
          _zel_error_handler("%B: relocation R_386_GOTOFF against `%s', which a shared object defines, "
                             "cannot be resolved in this output",
                             input, h->root.root.string);
          zel_set_error(zel_error_bad_value, input);
          return false;
        }
        relocation -= got_base(c);
        break;
      case R_386_GOTPC:
        relocation = got_base(c);
        unresolved = false;
        break;
      case R_386_TLS_GD:
      case R_386_TLS_GOTDESC:
      case R_386_TLS_DESC_CALL:
      case R_386_TLS_IE_32:
      case R_386_TLS_IE:
      case R_386_TLS_GOTIE: {
        auto* eh = reinterpret_cast<elf_i386_link_hash_entry*>(h);
        unsigned kind = h ? eh->tls_type
                          : (c.ld && c.ld->local_got_tls_type ? c.ld->local_got_tls_type[r_symndx]
                                                              : tls_got_none);
        if (kind == tls_got_ie) kind = tls_got_ie_neg;
        unsigned final_type = r_type;
        if (!elf_i386_tls_transition(info, input, sec, contents, symtab, rel, end, h,
                                     &final_type, kind))
          return false;
        if (final_type == R_386_TLS_LE_32) {
          // A program's local-dynamic offsets become offsets from the thread pointer
          // (R_386_TLS_LDO_32 below), so the module base they are added to is the thread
          // pointer itself.
          zel_vma tp = h && h == c.htab->tls_module_base ? 0 : elf_i386_tpoff(info, relocation);
          rewrite_to_le(c, r_type, o, tp, &skip_next);
          done = true;
          break;
        }
        if (final_type == r_type && (r_type == R_386_TLS_GOTDESC || r_type == R_386_TLS_DESC_CALL)) {
          if (!elf_i386_uses_tls_descriptor(info, kind)) return missing_got(c);
          if (!use_tls_descriptor(c, h, r_symndx, relocation, &relocation)) return false;
          // The call through the descriptor has no field.
          done = r_type == R_386_TLS_DESC_CALL;
          unresolved = false;
          break;
        }
        // The instruction holds the GOT word's address, which moves with a shared object.
        if (final_type == R_386_TLS_IE && !info->executable && c.htab->elf.dynamic_sections_made)
          elf_i386_emit_dynamic_reloc(output, info, elf_section_address(sec) + o, 0, R_386_RELATIVE);
        elf_link_refcount* slot = h ? &h->got
                                    : (c.ld && c.ld->local_got ? &c.ld->local_got[r_symndx] : nullptr);
        if (!slot || !c.htab->got_section || !c.htab->got_section->contents) return missing_got(c);
        zel_vma off = slot->offset;
        zel_vma words = (kind == tls_got_gd || kind == 10 || kind == tls_got_ie_both) ? 8 : 4;
        if (off == kNone || off == kNone - 1 ||
            (off & ~static_cast<zel_vma>(1)) + words > c.htab->got_section->size)
          return missing_got(c);
        bool first = (off & 1) == 0;
        off &= ~static_cast<zel_vma>(1);
        if (first) {
          elf_i386_fill_tls_got(output, info, h, kind, off, relocation);
          slot->offset |= 1;
        }
        zel_vma got_word = elf_section_address(c.htab->got_section) + off;
        if (final_type == r_type) {
          relocation = got_word - got_base(c);
          if ((r_type == R_386_TLS_IE || r_type == R_386_TLS_GOTIE) && kind == tls_got_ie_both)
            relocation += 4;
          if (r_type == R_386_TLS_IE) relocation += got_base(c);
          unresolved = false;
          break;
        }
        if (r_type == R_386_TLS_GD) {
          static const uint8_t gd_ie[] = {0x65, 0xa1, 0, 0, 0, 0, 0x2b, 0x80, 0, 0, 0, 0};
          uint8_t r = contents[o - 1];
          zel_vma at = o - 2;
          if (contents[o - 2] == 0x04) {
            at = o - 3;
            r >>= 3;
          }
          std::memcpy(contents + at, gd_ie, sizeof gd_ie);
          contents[at + 7] = static_cast<uint8_t>(0x80 | (r & 7));
          if (kind == tls_got_ie_pos) contents[at + 6] = 0x03;
          H_PUT_32(output, got_word - got_base(c), contents + at + 8);
          skip_next = true;
        } else if (r_type == R_386_TLS_GOTDESC) {
          contents[o - 2] = 0x8b;
          H_PUT_32(output, got_word + (kind == tls_got_ie_both ? 4 : 0) - got_base(c), contents + o);
        } else if (r_type == R_386_TLS_DESC_CALL) {
          contents[o] = kind == tls_got_ie_neg ? 0xf7 : 0x66;
          contents[o + 1] = kind == tls_got_ie_neg ? 0xd8 : 0x90;
        } else {
          zel_assert(__FILE__, __LINE__);
        }
        done = true;
        break;
      }
      case R_386_TLS_LDM: {
        unsigned final_type = r_type;
        if (!elf_i386_tls_transition(info, input, sec, contents, symtab, rel, end, h,
                                     &final_type, tls_got_none))
          return false;
        if (final_type != r_type) {
          static const uint8_t ldm_le[] = {0x65, 0xa1, 0, 0, 0, 0, 0x90, 0x8d, 0x74, 0x26, 0};
          std::memcpy(contents + o - 2, ldm_le, sizeof ldm_le);
          skip_next = true;
          done = true;
          break;
        }
        zel_vma off = c.htab->tls_ldm_got.offset;
        if (!c.htab->got_section || !c.htab->got_section->contents || off == kNone ||
            (off & ~static_cast<zel_vma>(1)) + 8 > c.htab->got_section->size)
          return missing_got(c);
        if (!(off & 1)) {
          // This module's number: the loader's in a shared object, else the program's (1).
          bool loader = elf_i386_tls_needs_loader(info, nullptr);
          H_PUT_32(output, loader ? 0 : 1, c.htab->got_section->contents + off);
          H_PUT_32(output, 0, c.htab->got_section->contents + off + 4);
          if (loader)
            elf_i386_emit_got_reloc(output, info, elf_section_address(c.htab->got_section) + off, 0,
                                    R_386_TLS_DTPMOD32);
          c.htab->tls_ldm_got.offset |= 1;
        }
        off &= ~static_cast<zel_vma>(1);
        relocation = elf_section_address(c.htab->got_section) + off - got_base(c);
        unresolved = false;
        break;
      }
      case R_386_TLS_LDO_32:
        // An offset in this module's block, or from this module's thread pointer (below),
        // cannot reach another module's variable.
        if (bound_by_loader) unresolved = true;
        else if (info->executable && (sec->flags & SEC_CODE))
          relocation = -elf_i386_tpoff(info, relocation);
        else
          relocation -= elf_i386_dtpoff_base(info);
        break;
      case R_386_TLS_LE_32:
      case R_386_TLS_LE:
        if (bound_by_loader && info->executable) {
          unresolved = true;
        } else if (!info->executable && (sec->flags & SEC_ALLOC) && c.htab->elf.dynamic_sections_made) {
          // The loader knows the offset of this module's block from the thread pointer: it
          // adds it to the field (or resolves the symbol of another module).
          unsigned d = elf_i386_loader_symbol(info, h);
          elf_i386_emit_dynamic_reloc(output, info, elf_section_address(sec) + o, d,
                                      r_type == R_386_TLS_LE_32 ? R_386_TLS_TPOFF32 : R_386_TLS_TPOFF);
          if (d) {
            done = true;
            break;
          }
          zel_vma dtp = elf_i386_dtpoff_base(info);
          relocation = r_type == R_386_TLS_LE_32 ? dtp - relocation : relocation - dtp;
        } else {
          relocation = r_type == R_386_TLS_LE_32 ? elf_i386_tpoff(info, relocation)
                                                 : -elf_i386_tpoff(info, relocation);
        }
        break;
      default: break;
    }
    if (skip_next) ++rel;
    if (done) continue;
    if (unresolved && !(sec->flags & SEC_DEBUGGING)) {
      _zel_error_handler("%B(%A+0x%lx): unresolvable %s relocation against symbol `%s'", input,
                         sec, static_cast<unsigned long>(o), howto->name, h->root.root.string);
      return false;
    }
    if (unresolved) relocation = 0;
    if ((r_type == R_386_32 || r_type == R_386_PC32) && c.htab->elf.dynamic_sections_made &&
        (sec->flags & SEC_ALLOC)) {
      unsigned t;
      if (h) t = elf_i386_dynamic_reloc_type(info, h, r_type);
      else t = r_type == R_386_32 && info->shared && !(symsec && zel_is_abs_section(symsec))
                   ? R_386_RELATIVE
                   : R_386_NONE;
      // Entries of ".eh_frame" move, and the fields rewritten pc-relative need nothing
      // from the loader.
      zel_vma at = _zel_elf_section_offset(sec, o);
      if (at == kEhFrameRemoved || at == kEhFrameNoReloc) t = R_386_NONE;
      zel_vma where = elf_section_address(sec) + at;
      if (t == R_386_RELATIVE) {
        elf_i386_emit_dynamic_reloc(output, info, where, 0, t);
      } else if (t != R_386_NONE) {
        // The loader adds the symbol's address to the addend left in the field.
        elf_i386_emit_dynamic_reloc(output, info, where, static_cast<unsigned>(h->dynamic_index), t);
        continue;
      }
    }
    zel_reloc_status r = _zel_final_link_relocate(howto, input, sec, contents, o, relocation, 0);
    if (r == zel_reloc_ok) continue;
    const char* name = h ? h->root.root.string : local_name(c, sym, symsec);
    if (r == zel_reloc_overflow) {
      if (!info->callbacks->reloc_overflow(info, h ? &h->root : nullptr, name, howto->name, 0,
                                           input, sec, o))
        return false;
      continue;
    }
    _zel_error_handler("%B(%A+0x%lx): reloc against `%s': error %d", input, sec,
                       static_cast<unsigned long>(o), name, static_cast<int>(r));
    return false;
  }
  return true;
}
