/*
 * Records places in the output whose bytes depend on symbols, and later settles each one as a
 * constant or a relocation. The fix_new functions break an expression into an add symbol, a
 * subtract symbol and an offset, and append the record to the open frag chain's list or to a
 * section's joined list. The later passes take a section's list: adjust_reloc_syms swaps symbols
 * for section symbols plus offsets, fixup_segment folds what it can and marks what stays for
 * relocation, and write_relocs turns every entry not marked fx_done into an output relocation.
 * They need final symbol values and frag addresses, so they belong after relaxation.
 */
#include "kwel/fixup.h"

#include <cstring>
#include <vector>

#include "kwel/config/obj_elf.h"
#include "kwel/config/tc_i386.h"
#include "kwel/expr.h"
#include "kwel/frags.h"
#include "kwel/input.h"
#include "kwel/messages.h"
#include "kwel/notes.h"
#include "kwel/symbols.h"
#include "kwel/write.h"
#include "zel/reloc.h"
#include "zel/zel.h"

namespace {

unsigned long count = 0;

// Picks the list by state: the override section's joined list if one is set, the current section's
// joined list if that has entries and no chain is open, else the open chain's list. The last case
// dereferences frchain_now, so a chain must be open then. Appending at the tail keeps fix-ups in
// creation order.
void append(fixup* f) {
  fixup** root;
  fixup** tail;
  section_info* info = seg_info(fixup_section_override ? fixup_section_override : now_seg);
  if (fixup_section_override) {
    root = &info->fix_root;
    tail = &info->fix_tail;
  } else if (info && info->fix_root && !frchain_now) {
    root = &info->fix_root;
    tail = &info->fix_tail;
  } else {
    root = &frchain_now->fix_root;
    tail = &frchain_now->fix_tail;
  }
  if (*tail) (*tail)->next = f;
  else *root = f;
  *tail = f;
}

}  // namespace

zel_section* fixup_section_override = nullptr;

unsigned long fixup_count() { return count; }

fixup* fix_new_internal(frag* f, int32_t where, int size, asm_symbol* add, asm_symbol* sub, int32_t offset,
                        bool pcrel, zel_reloc_code code) {
  ++count;
  fixup* x = notes_new<fixup>();
  x->fx_frag = f;
  x->fx_where = where;
  // fx_size is one byte wide, so a larger size would be cut down silently by the cast below.
  if (size > 255) {
    report_error("field fx_size too small to hold %d", size);
    kwel_abort();
  }
  x->fx_size = static_cast<uint8_t>(size);
  x->fx_add_symbol = add;
  x->fx_sub_symbol = sub;
  x->fx_offset = offset;
  x->fx_pcrel = pcrel;
  x->fx_reloc_type = code;
  // Dot is captured now because it moves on with later statements; fixup_segment needs the value
  // from this moment when it makes a difference pc-relative.
  x->fx_dot = expr_dot_value();
  input_where(&x->fx_source_file, &x->fx_source_line);
  append(x);
  return x;
}

fixup* fix_new(frag* f, int32_t where, int size, asm_symbol* add, int32_t offset, bool pcrel, zel_reloc_code code) {
  return fix_new_internal(f, where, size, add, nullptr, offset, pcrel, code);
}

// Maps the expression's top operation onto the add/subtract/offset triple. For example, a - b + 4
// arrives as op_subtract and gives add a, subtract b, offset 4. Operations that do not fit the
// triple are wrapped whole in an expression symbol with offset 0.
fixup* fix_new_exp(frag* f, int32_t where, int size, expr_rec* e, bool pcrel, zel_reloc_code code) {
  switch (e->op) {
    case op_absent: return fix_new_internal(f, where, size, nullptr, nullptr, 0, pcrel, code);
    case op_constant: return fix_new_internal(f, where, size, nullptr, nullptr, e->add_number, pcrel, code);
    case op_symbol_rva:
      // The operation decides the relocation here; the caller's code is ignored.
      return fix_new_internal(f, where, size, e->add_symbol, nullptr, e->add_number, pcrel, ZEL_RELOC_RVA);
    case op_symbol: return fix_new_internal(f, where, size, e->add_symbol, nullptr, e->add_number, pcrel, code);
    case op_subtract:
      return fix_new_internal(f, where, size, e->add_symbol, e->op_symbol, e->add_number, pcrel, code);
    case op_uminus:
      // A negated symbol is a difference with nothing on the left, so the symbol goes into the
      // subtract slot.
      return fix_new_internal(f, where, size, nullptr, e->add_symbol, e->add_number, pcrel, code);
    case op_register:
      report_error("register value used as expression");
      return fix_new_internal(f, where, size, nullptr, nullptr, 0, pcrel, code);
    case op_add: {
      expr_rec s{};
      s.op = op_symbol;
      // The expression symbol already carries the entire sum, add_number included, so s keeps an
      // offset of 0; copying the number too would count it twice. The recursion ends at once in
      // the op_symbol case.
      s.add_symbol = expr_to_symbol(e);
      return fix_new_exp(f, where, size, &s, pcrel, code);
    }
    default:
      return fix_new_internal(f, where, size, expr_to_symbol(e), nullptr, 0, pcrel, code);
  }
}

// True when the fix-up must reach the object file as a relocation even if its value could be
// computed here. The vtable types are tested first because they count even without an add symbol.
bool generic_force_reloc(const fixup* fix) {
  if (fix->fx_reloc_type == ZEL_RELOC_VTABLE_INHERIT || fix->fx_reloc_type == ZEL_RELOC_VTABLE_ENTRY) return true;
  if (!fix->fx_add_symbol) return false;
  // An indirect function is only reached through what its resolver returns.
  if (obj_elf_is_ifunc(fix->fx_add_symbol)) return true;
  return symbol_must_keep_reloc(fix->fx_add_symbol, fix->fx_sub_symbol == nullptr);
}

static bool is_linkonce(const zel_section* s) {
  return (s->flags & SEC_LINK_ONCE) || strncmp(s->name, ".rez.linkonce", 13) == 0;
}

void adjust_reloc_syms(zel_section* section) {
  section_info* info = seg_info(section);
  if (!info) return;
  for (fixup* fix = info->fix_root; fix; fix = fix->next) {
    if (fix->fx_done || !fix->fx_add_symbol) continue;
    asm_symbol* s = fix->fx_add_symbol;
    resolve_symbol_value(s);
    if (fix->fx_sub_symbol) resolve_symbol_value(fix->fx_sub_symbol);
    // Follows equates and weakref aliases to the symbol underneath, collecting their offsets: with
    // x = y + 4, a fix-up on x + 2 becomes y + 6. A symbol that refers to itself ends the walk.
    while ((symbol_is_expression_equate(s) || (s->flags & SYMF_WEAKREF_ALIAS)) && s->value.add_symbol &&
           s->value.add_symbol != s) {
      fix->fx_offset += s->value.add_number;
      s = s->value.add_symbol;
      fix->fx_add_symbol = s;
    }
    zel_section* ss = symbol_section_of(s);
    if (!ss) kwel_abort();
    // A difference that cannot be resolved keeps its symbols for the message that names them.
    if (fix->fx_sub_symbol && symbol_section_of(fix->fx_sub_symbol) != section &&
        symbol_section_of(fix->fx_sub_symbol) != &zel_abs_section && symbol_section_of(fix->fx_sub_symbol) != ss)
      continue;
    // These cases keep the named symbol. In a mergeable section the linker may move each entry
    // separately, so section start plus offset could land in a different entry once an addend or a
    // subtracted symbol is involved.
    if (symbol_must_keep_reloc(s, true) || !tc_fix_adjustable(fix) || symbol_is_section_symbol(s) ||
        ss == &zel_abs_section || (ss != section && !S_IS_LOCAL(s) && is_linkonce(ss)) ||
        ((ss->flags & SEC_MERGE) && (fix->fx_offset != 0 || fix->fx_sub_symbol)) || (ss->flags & SEC_THREAD_LOCAL))
      continue;
    if (ss == expr_section || ss == reg_section) continue;
    // A symbol at 0x20 in its section with offset 4 becomes the section symbol with offset 0x24,
    // so the relocation no longer needs the symbol itself.
    fix->fx_offset += static_cast<int32_t>(symbol_value_of(s));
    fix->fx_add_symbol = section_symbol(ss);
  }
}

// Works with two numbers per fix-up: value, which is passed on to md_apply_fix and range checked,
// and fx_offset, the addend kept in the record. They part ways once a pc-relative base is
// subtracted. An entry with fx_done set after tc_validate_fix is skipped.
void fixup_segment(fixup* list, zel_section* section) {
  for (fixup* fix = list; fix; fix = fix->next) {
    kwel_assert(fix->fx_frag);
    tc_validate_fix(fix);
    if (fix->fx_done) continue;
    int32_t value = fix->fx_offset;
    zel_section* a = fix->fx_add_symbol ? symbol_section_of(fix->fx_add_symbol) : &zel_abs_section;
    if (fix->fx_add_symbol) resolve_symbol_value(fix->fx_add_symbol);
    if (fix->fx_sub_symbol) {
      asm_symbol* b = fix->fx_sub_symbol;
      resolve_symbol_value(b);
      zel_section* sb = symbol_section_of(b);
      // Both ends lie in one section, so the distance is fixed wherever the section ends up: 0x30
      // - 0x10 + 4 gives 0x24 and no symbol is left.
      if (fix->fx_add_symbol && sb == a && section_is_normal(a)) {
        value += static_cast<int32_t>(symbol_value_of(fix->fx_add_symbol) - symbol_value_of(b));
        fix->fx_offset = value;
        fix->fx_add_symbol = fix->fx_sub_symbol = nullptr;
        a = &zel_abs_section;
      } else if (sb == &zel_abs_section) {
        value -= static_cast<int32_t>(symbol_value_of(b));
        fix->fx_offset = value;
        fix->fx_sub_symbol = nullptr;
      } else if (sb == section) {
        value -= static_cast<int32_t>(symbol_value_of(b));
        fix->fx_offset = value + static_cast<int32_t>(fix->fx_dot + fix->fx_frag->address);
        if (!fix->fx_pcrel) value += static_cast<int32_t>(md_pcrel_from(fix));
        fix->fx_pcrel = true;
        fix->fx_sub_symbol = nullptr;
      } else {
        report_unresolved_difference(fix);
        fix->fx_done = true;
        continue;
      }
    }
    if (fix->fx_add_symbol) {
      // Target and place move together, so the distance is final and needs no relocation. GOT and
      // PLT types are left out because the linker builds those tables.
      if (a == section && fix->fx_pcrel && fix->fx_reloc_type != ZEL_RELOC_386_GOT32 &&
          fix->fx_reloc_type != ZEL_RELOC_386_PLT32 && fix->fx_reloc_type != ZEL_RELOC_386_GOTPC &&
          !generic_force_reloc(fix)) {
        value += static_cast<int32_t>(symbol_value_of(fix->fx_add_symbol));
        fix->fx_offset = value;
        value -= static_cast<int32_t>(md_pcrel_from(fix));
        fix->fx_pcrel = false;
        fix->fx_add_symbol = nullptr;
        md_apply_fix(fix, &value, section);
        goto range_check;
      }
      if (a == &zel_abs_section && !generic_force_reloc(fix)) {
        value += static_cast<int32_t>(symbol_value_of(fix->fx_add_symbol));
        fix->fx_offset = value;
        fix->fx_add_symbol = nullptr;
      }
    }
    if (fix->fx_pcrel) {
      value -= static_cast<int32_t>(md_pcrel_from(fix));
      // A pc-relative reference to a plain number still depends on where the section is loaded, so
      // it stays a relocation, against the absolute section's symbol.
      if (!fix->fx_done && !fix->fx_add_symbol) fix->fx_add_symbol = section_symbol(&zel_abs_section);
    }
    if (!fix->fx_done) {
      md_apply_fix(fix, &value, section);
      if (!fix->fx_done) {
        if (!fix->fx_add_symbol) fix->fx_add_symbol = section_symbol(&zel_abs_section);
        fix->fx_add_symbol->flags |= SYMF_USED_IN_RELOC;
        if (fix->fx_sub_symbol) fix->fx_sub_symbol->flags |= SYMF_USED_IN_RELOC;
      }
    }
  range_check:
    if (!fix->fx_no_overflow_check && fix->fx_size > 0 && fix->fx_size < 4) {
      // The bits above the field must be all zeros or all ones. One byte thus accepts -256 to 255,
      // or -128 to 127 with fx_signed_range, so 200 passes only in the first case. Sizes of 0 and
      // 4 are kept out above, since their shift counts could be -1 or 32.
      uint32_t mask = ~0u << (8 * fix->fx_size - (fix->fx_signed_range ? 1 : 0));
      uint32_t v = static_cast<uint32_t>(value);
      if ((v & mask) != 0 && (v & mask) != mask)
        report_error_at(fix->fx_source_file, fix->fx_source_line, "value of %ld too large for field of %d bytes at %ld",
                        static_cast<long>(value), fix->fx_size,
                        static_cast<long>(fix->fx_frag->address + static_cast<uint32_t>(fix->fx_where)));
    }
  }
}

bool symbol_of_source(const asm_symbol* s) {
  return (s->flags & SYMF_IN_CHAIN) || symbol_is_section_symbol(s);
}

zel_reloc_entry* new_reloc_entry(asm_symbol* s, uint32_t address, const zel_reloc_howto* howto, uint32_t addend) {
  auto* e = static_cast<zel_reloc_entry*>(zel_zalloc(stdoutput, sizeof(zel_reloc_entry)));
  // The entry refers to its symbol through a pointer to a pointer, so the slot needs storage from
  // the output as well.
  auto** slot = static_cast<zel_symbol**>(zel_alloc(stdoutput, sizeof(zel_symbol*)));
  *slot = symbol_is_section_symbol(s) && symbol_section_of(s)->symbol ? symbol_section_of(s)->symbol : s->bsym;
  e->symbol_slot = slot;
  e->address = address;
  e->addend = addend;
  e->howto = howto;
  return e;
}

// Registers are tested first so that they get their own message rather than the general one for
// unnamed symbols. A missing side is shown as 0 in *ABS*.
void report_unresolved_difference(const fixup* fix) {
  asm_symbol* add = fix->fx_add_symbol;
  asm_symbol* sub = fix->fx_sub_symbol;
  auto in_register = [](const asm_symbol* s) { return s && symbol_section_of(s) == reg_section; };
  if (in_register(add) || in_register(sub)) {
    report_error_at(fix->fx_source_file, fix->fx_source_line, "register value used as expression");
  } else if ((add && !symbol_of_source(add)) || (sub && !symbol_of_source(sub))) {
    report_error_at(fix->fx_source_file, fix->fx_source_line, "expression too complex");
  } else {
    auto shown = [](const asm_symbol* x) {
      const char* name = x ? symbol_display_name(x) : nullptr;
      return name ? name : "0";
    };
    report_error_at(fix->fx_source_file, fix->fx_source_line, "can't resolve `%s' {%s section} - `%s' {%s section}",
                    shown(add), add ? symbol_section_of(add)->name : "*ABS*", shown(sub),
                    sub ? symbol_section_of(sub)->name : "*ABS*");
  }
}

// Reads only the section's joined list; fix-ups still on a chain's own list are not seen here.
void write_relocs(zel_section* section) {
  section_info* info = seg_info(section);
  if (!info) return;
  std::vector<zel_reloc_entry*> relocs;
  for (fixup* fix = info->fix_root; fix; fix = fix->next) {
    if (fix->fx_done) continue;
    // The patched bytes must lie inside the frag's fixed part: 4 bytes at offset 6 need a
    // fixed_size of at least 10.
    if (static_cast<uint32_t>(fix->fx_where) + fix->fx_size > fix->fx_frag->fixed_size) {
      report_error_at(fix->fx_source_file, fix->fx_source_line, "internal error: fixup not contained within frag");
      continue;
    }
    zel_reloc_entry* r = tc_gen_reloc(section, fix);
    if (r) relocs.push_back(r);
  }
  reloc_entries_for_section(section, &relocs);
  if (relocs.empty()) return;
  section->flags |= SEC_RELOC;
  // The array is allocated with the output because the local vector is gone when this function
  // returns.
  auto** array = static_cast<zel_reloc_entry**>(zel_alloc(stdoutput, relocs.size() * sizeof(zel_reloc_entry*)));
  for (size_t i = 0; i < relocs.size(); ++i) array[i] = relocs[i];
  zel_set_reloc(stdoutput, section, array, static_cast<unsigned>(relocs.size()));
}
