#include "kwel/write.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kwel/cfi.h"
#include "kwel/config/obj_elf.h"
#include "kwel/dwarf2.h"
#include "kwel/config/tc_i386.h"
#include "kwel/expr.h"
#include "kwel/fixup.h"
#include "kwel/frags.h"
#include "kwel/input.h"
#include "kwel/leb128.h"
#include "kwel/messages.h"
#include "kwel/settings.h"
#include "kwel/symbols.h"
#include "zel/reloc.h"
#include "zel/zel.h"

bool need_pass_2 = false;

namespace {

bool frozen = false;

frag* first_frag(zel_section* s) {
  section_info* info = seg_info(s);
  return info && info->chains ? info->chains->root : nullptr;
}

// A `.reloc` directive: the offset and target symbols as written, resolved into a
// section, an address, a symbol and an addend once every symbol has its final value.
struct reloc_request {
  asm_symbol* offset;
  const zel_reloc_howto* howto;
  asm_symbol* symbol;
  int32_t addend;
  const char* file;
  unsigned line;
  zel_section* section;  // null until resolved, and for an entry in error
  uint32_t address;
};
std::vector<reloc_request> reloc_requests;

// The symbol a resolved value stands on and the number added to it: a symbol whose
// value is a constant is its own base; an equate of another symbol plus a number is
// based on that symbol. False when the value is neither.
bool reloc_base(asm_symbol* s, asm_symbol** base, int32_t* number) {
  resolve_symbol_value(s);
  if (s->value.op == op_constant) {
    *base = s;
    *number = 0;
    return true;
  }
  if (s->value.op != op_symbol || !s->value.add_symbol) return false;
  asm_symbol* under = s->value.add_symbol;
  resolve_symbol_value(under);
  if (under->value.op != op_constant) return false;
  *base = under;
  *number = s->value.add_number;
  return true;
}

// Gives every `.reloc` entry its section, address, symbol and addend.
void resolve_reloc_requests() {
  for (reloc_request& r : reloc_requests) {
    asm_symbol* base;
    int32_t number;
    if (!reloc_base(r.offset, &base, &number) || !section_is_normal(symbol_section_of(base)) ||
        zel_is_com_section(symbol_section_of(base))) {
      report_error_at(r.file, r.line, "invalid offset expression");
      continue;
    }
    zel_section* section = symbol_section_of(base);
    uint32_t address = static_cast<uint32_t>(number) + symbol_value_of(base);
    if (r.symbol) {
      asm_symbol* target;
      int32_t more;
      bool named = false;
      if (reloc_base(r.symbol, &target, &more)) {
        // An expression that came to a plain number leaves no symbol; one that came to
        // anything else but a symbol of the source cannot be written.
        named = symbol_of_source(target);
        if (!named && symbol_section_of(target) == &zel_abs_section) {
          more += static_cast<int32_t>(symbol_value_of(target));
          target = nullptr;
          named = true;
        }
      }
      if (!named) {
        report_error_at(r.file, r.line, "invalid reloc expression");
        continue;
      }
      r.symbol = target;
      r.addend += more;
      if (target) target->flags |= SYMF_USED_IN_RELOC;
    }
    r.section = section;
    r.address = address;
  }
}

// The entry's address must lie in the fixed part of one frag. A REL entry keeps its
// addend in the field: it is added to the bytes there.
bool install_reloc_addend(reloc_request& r) {
  uint32_t size = zel_get_reloc_size(r.howto);
  bool in_place = r.howto->partial_in_place && r.addend != 0 && r.howto->destination_mask != 0;
  for (frag* f = first_frag(r.section); f; f = f->next) {
    if (r.address < f->address || r.address - f->address >= f->fixed_size) continue;
    if (!in_place) return true;
    if (r.address - f->address + size > f->fixed_size) break;
    uint8_t* p = f->literal() + (r.address - f->address);
    int bits = static_cast<int>(8 * size);
    uint32_t field = static_cast<uint32_t>(zel_get_bits(p, bits, false));
    uint32_t mask = static_cast<uint32_t>(r.howto->destination_mask);
    field = (field & ~mask) | ((field + static_cast<uint32_t>(r.addend)) & mask);
    zel_put_bits(field, p, bits, false);
    return true;
  }
  report_error_at(r.file, r.line, "reloc not within (fixed part of) section");
  return false;
}

// Joins a section's subsection chains into one frag list and one fix-up list.
void chain_frchains_together(zel_section* s) {
  section_info* info = seg_info(s);
  if (!info) return;
  frag* prev_last = nullptr;
  fixup* tail = nullptr;
  for (frchain* c = info->chains; c; c = c->next) {
    if (prev_last) prev_last->next = c->root;
    prev_last = c->last;
    if (c->fix_root) {
      if (tail) tail->next = c->fix_root;
      else info->fix_root = c->fix_root;
      tail = c->fix_tail;
    }
  }
  info->fix_tail = tail;
}

uint32_t alignment_padding(uint32_t address, int log2) {
  uint32_t mask = (1u << log2) - 1;
  return ((address + mask) & ~mask) - address;
}

// The gap an alignment frag at that address asks for: none when it is more than the
// frag's maximum skip.
uint32_t alignment_gap(const frag* f, uint32_t address) {
  uint32_t pad = alignment_padding(address, f->offset);
  return f->subtype && pad > f->subtype ? 0 : pad;
}

[[noreturn]] void report_infinite_relaxation(zel_section* s) {
  report_fatal("Infinite loop encountered whilst attempting to compute the addresses of symbols in section %s",
               s->name);
}

// Addresses, and so sizes, are 32-bit: a section that passes 4 GiB would wrap around.
[[noreturn]] void report_section_too_large(zel_section* s) {
  report_fatal("section %s is larger than 4 GiB", s->name);
}

const char* plural(int count) { return count == 1 ? "" : "s"; }

int32_t symbol_target(frag* f) {
  int32_t target = f->offset;
  if (f->symbol) target += static_cast<int32_t>(resolve_symbol_value(f->symbol));
  return target;
}

// A .org or .space that would go backwards: the first two rounds may still move the
// frags before it, so they only ask for another round; from the third on it is reported
// once, and the frag (its size set to nothing here, its kind by the caller) keeps its place.
bool settled_backwards(frag* f, int pass, bool* changed) {
  if (pass < 2) {
    *changed = true;
    return false;
  }
  f->offset = 0;
  return true;
}

// Sizes that flip between two layouts: a LEB128 of a difference across an alignment can
// need a byte more when the padding is short, which lengthens the padding and makes the
// byte unneeded again. The breaker counts such growths of a pass (bits 4 and up: a LEB128
// that changed size, and the alignment after it that undid the change) and the passes in
// which they cancelled out (bits 0-3); after two such passes the alignment keeps one more
// whole unit of padding instead of shrinking, and the layout settles.
struct oscillation_breaker {
  uint32_t counter = 0;
  bool odd_events() const { return (counter & 16) != 0; }
  bool cycling() const { return odd_events() && (counter & 15) >= 2; }
  // A frag's size changed, making the pass's total growth so far `stretch`.
  // Padding of code counts as the plain kind does: the same cycle arises in code.
  void note(const frag* f, int32_t stretch) {
    bool alignment = f->type == frag_align || f->type == frag_align_code || f->type == frag_align_test;
    if (f->type == frag_leb128 || (alignment && odd_events() && stretch == 0)) counter += 16;
    else counter = 0;
  }
  void end_pass(int32_t stretch) {
    if (stretch == 0 && !odd_events() && (counter >> 4) != 0) ++counter;
    else counter = 0;
  }
};

// One pass over a section's frags; returns whether any address moved.
bool relax_pass(zel_section* s, int pass, oscillation_breaker* breaker) {
  bool changed = false;
  uint32_t address = 0;
  auto advance = [&address, s](uint32_t bytes) {
    if (bytes > UINT32_MAX - address) report_section_too_large(s);
    address += bytes;
  };
  int32_t total_growth = 0;
  for (frag* f = first_frag(s); f; f = f->next) {
    // What the frags before this one grew by in this pass: a frag not yet reached (its
    // marker not yet flipped) lies that much further on than its address says.
    int32_t stretch = static_cast<int32_t>(address - f->address);
    // The frag's size in the previous pass (its successor has not moved yet).
    bool measured = pass > 0 && f->next && f->type != frag_fill;
    uint32_t old_size = measured ? f->next->address - f->address - f->fixed_size : 0;
    f->relax_marker = pass == 0 ? false : !f->relax_marker;
    if (f->address != address) changed = true;
    f->address = address;
    advance(f->fixed_size);
    uint32_t grow = 0;
    switch (f->type) {
      case frag_fill: {
        uint64_t bytes = static_cast<uint64_t>(static_cast<uint32_t>(f->offset)) * f->variable_size;
        if (bytes > UINT32_MAX) report_section_too_large(s);
        grow = static_cast<uint32_t>(bytes);
        break;
      }
      case frag_align:
      case frag_align_code:
      case frag_align_test: {
        uint32_t pad = alignment_gap(f, address);
        // The pattern is written whole or not at all (reported when the frag is converted).
        if (f->variable_size > 1) pad -= pad % f->variable_size;
        grow = pad;
        if (measured && pad < old_size && breaker->cycling()) {
          frag* unit = frag_insert_alignment_unit(f);
          unit->address = address + pad;
          grow += static_cast<uint32_t>(unit->offset) * unit->variable_size;
          // The unit is counted with the alignment: the pass steps over it.
          advance(grow);
          if (grow != old_size) {
            total_growth += static_cast<int32_t>(grow - old_size);
            breaker->note(f, total_growth);
          }
          f = unit;
          continue;
        }
        break;
      }
      case frag_org: {
        int32_t target = symbol_target(f);
        int32_t gap = target - static_cast<int32_t>(address);
        if (gap < 0) {
          gap = 0;
          if (settled_backwards(f, pass, &changed)) {
            report_error_at(f->file, f->line, "attempt to move .org backwards");
            f->type = frag_align;
            f->subtype = 0;
          }
        }
        grow = static_cast<uint32_t>(gap);
        break;
      }
      case frag_space: {
        int32_t amount = static_cast<int32_t>(resolve_symbol_value(f->symbol));
        if (symbol_section_of(f->symbol) != &zel_abs_section) {
          report_error_at(f->file, f->line, ".space specifies non-absolute value");
          f->type = frag_fill;
          f->symbol = nullptr;
          f->offset = 0;
          break;
        }
        if (amount < 0) {
          amount = 0;
          if (settled_backwards(f, pass, &changed)) {
            report_warning_at(f->file, f->line, ".space or .fill with negative value, ignored");
            f->type = frag_fill;
            f->symbol = nullptr;
          }
        }
        grow = static_cast<uint32_t>(amount);
        break;
      }
      case frag_leb128: {
        uint32_t v = resolve_symbol_value(f->symbol) + static_cast<uint32_t>(f->offset);
        grow = leb128_size(v, f->subtype != 0);
        break;
      }
      case frag_machine_dependent:
        // The first pass only places the frags, so that forward targets have addresses.
        grow = pass == 0 ? md_frag_size(f) : md_relax_frag(s, f, f->address, stretch);
        break;
      case frag_cfa:
        grow = cfi_frag_size(f);
        break;
      case frag_dwarf2dbg:
        grow = dwarf2_frag_size(f);
        break;
      default:
        grow = relax_frag_size(f);
        break;
    }
    advance(grow);
    if (measured && grow != old_size) {
      total_growth += static_cast<int32_t>(grow - old_size);
      breaker->note(f, total_growth);
    }
  }
  if (pass > 0) breaker->end_pass(total_growth);
  return changed;
}

// Relaxes one section until its addresses settle; returns whether any of them differs
// from where the previous round left it.
bool relax_section(zel_section* s) {
  // Fix-ups made while relaxing (jumps finished at once) join this section's list.
  fixup_section_override = s;
  // Every settling pass fixes at least one frag for good, so n * n passes after the two
  // layout passes are plenty; sizes that still move then never settle (a frag whose size
  // feeds back into its own distance).
  uint32_t n = 0;
  for (frag* f = first_frag(s); f; f = f->next) ++n;
  uint32_t limit = n * n;
  if (limit < n) limit = n;
  bool moved = false;
  oscillation_breaker breaker;
  for (uint32_t pass = 0;; ++pass) {
    bool changed = relax_pass(s, static_cast<int>(pass), &breaker);
    moved = moved || changed;
    if (!changed && pass > 1) break;
    if (pass >= limit + 2) report_infinite_relaxation(s);
  }
  return moved;
}

// Turns every frag into a fill whose bytes can be written.
void size_section(zel_section* s) {
  subsection_change(s, 0);
  frag* last = nullptr;
  for (frag* f = first_frag(s); f; f = f->next) {
    last = f;
    uint32_t end = f->address + f->fixed_size;
    switch (f->type) {
      case frag_fill: break;
      case frag_align_code:
        // The target writes its no-operation pattern for the whole gap.
        kwel_assert(f->next);
        md_fill_nops(f, f->next->address - end);
        [[fallthrough]];
      case frag_align:
      case frag_align_test:
      case frag_org:
      case frag_space: {
        kwel_assert(f->next);
        if (f->type != frag_org && f->type != frag_space && f->variable_size > 1) {
          uint32_t pad = alignment_gap(f, end);
          if (pad % f->variable_size)
            report_error_at(f->file, f->line, "alignment padding (%lu bytes) not a multiple of %ld",
                            static_cast<unsigned long>(pad), static_cast<long>(f->variable_size));
        }
        int32_t gap = static_cast<int32_t>(f->next->address - end);
        if (gap < 0) {
          report_error_at(f->file, f->line, "attempt to .org/.space backwards? (%ld)", static_cast<long>(gap));
          gap = 0;
        }
        f->offset = gap / static_cast<int32_t>(f->variable_size ? f->variable_size : 1);
        f->type = frag_fill;
        break;
      }
      case frag_leb128: {
        uint32_t v = resolve_symbol_value(f->symbol) + static_cast<uint32_t>(f->offset);
        // No relocation can carry a LEB128 field: a value that only the linker knows (an
        // undefined symbol, an address) would be written as a wrong constant.
        if (symbol_section_of(f->symbol) != &zel_abs_section)
          report_error_at(f->file, f->line, "LEB128 operand is not a constant");
        f->fixed_size += leb128_write_value(f->literal() + f->fixed_size, v, f->subtype != 0);
        frag_make_fill(f);
        f->symbol = nullptr;
        break;
      }
      case frag_machine_dependent:
        md_convert_frag(s, f);
        frag_make_fill(f);
        break;
      case frag_cfa:
        cfi_convert_frag(f);
        break;
      case frag_dwarf2dbg:
        dwarf2_convert_frag(f);
        break;
      default:
        report_fatal("Case value %ld unexpected at line %d of file \"%s\"\n", static_cast<long>(f->type), __LINE__,
                     __FILE__);
    }
  }
  uint32_t size = last ? last->address + last->fixed_size + static_cast<uint32_t>(last->offset) * last->variable_size : 0;
  section_info* info = seg_info(s);
  if (size && !(info->flags & SECINFO_BSS)) s->flags |= SEC_HAS_CONTENTS;
  s->flags &= ~SEC_RELOC;
  if (!zel_set_section_size(stdoutput, s, size)) kwel_abort();
}

// Whether a symbol goes into the output symbol table.
bool symbol_is_output(asm_symbol* s) {
  zel_section* sec = symbol_section_of(s);
  if (sec == reg_section || sec == expr_section) return false;
  if (s->flags & SYMF_WEAKREF_ALIAS) return false;
  if (symbol_is_section_symbol(s)) return false;
  if (S_IS_LOCAL(s) && !(s->flags & SYMF_USED_IN_RELOC)) return false;
  if (S_IS_LOCAL(s) && (s->flags & SYMF_USED_IN_RELOC)) return true;
  // An undefined symbol that nothing uses is left out unless it is global: a `.weak` or
  // `.symver` of a name the source never uses leaves no entry.
  if (sec == &zel_und_section && !(s->flags & (SYMF_USED | SYMF_USED_IN_RELOC)) && !S_IS_EXTERNAL(s))
    return false;
  return true;
}

// Bytes of a section at an offset, straight into the output file.
void write_section_bytes(zel_section* s, uint64_t at, const uint8_t* bytes, uint64_t n, const char* failure) {
  if (at > s->size || n > s->size - at) kwel_abort();
  if (zel_set_section_contents(stdoutput, s, bytes, static_cast<file_ptr>(at), n)) return;
  if (failure) report_fatal("%s", failure);
  report_fatal("can't write %s: %s", settings.output_name, zel_errmsg(zel_get_error()));
}

void write_contents(zel_section* s) {
  if (!(s->flags & SEC_HAS_CONTENTS)) return;
  // Each frag's bytes go at its address, written as they are: a repeated pattern goes
  // through a small buffer of whole copies, so that no buffer of the section's size is
  // needed however large the section (2 GiB of padding is one frag). A pattern that does
  // not divide its gap leaves the rest of the gap as zero bytes.
  constexpr uint32_t kPieceBytes = 65536;
  std::unique_ptr<uint8_t[]> piece;
  for (frag* f = first_frag(s); f; f = f->next) {
    if (f->type != frag_fill || f->offset < 0) kwel_abort();
    uint64_t at = f->address;
    write_section_bytes(s, at, f->literal(), f->fixed_size, nullptr);
    at += f->fixed_size;
    const uint8_t* pattern = f->literal() + f->fixed_size;
    const uint32_t n = f->variable_size;
    uint64_t repeats = static_cast<uint64_t>(f->offset);
    if (n == 0 || repeats == 0) continue;
    if (n > 256) {
      for (; repeats > 0; --repeats, at += n) write_section_bytes(s, at, pattern, n, nullptr);
      continue;
    }
    if (!piece) piece.reset(new uint8_t[kPieceBytes]);
    const uint32_t per_piece = kPieceBytes / n;
    for (uint32_t k = 0; k < per_piece && k < repeats; ++k) memcpy(piece.get() + k * n, pattern, n);
    while (repeats > 0) {
      uint64_t k = repeats < per_piece ? repeats : per_piece;
      write_section_bytes(s, at, piece.get(), k * n, "cannot write to output file");
      at += k * n;
      repeats -= k;
    }
  }
}

}  // namespace

bool symbol_table_frozen() { return frozen; }

uint32_t relax_frag_size(frag* f) { return obj_relax_frag_size(f); }

void reloc_list_add(asm_symbol* offset, const zel_reloc_howto* howto, asm_symbol* symbol, int32_t addend) {
  reloc_request r{offset, howto, symbol, addend, nullptr, 0, nullptr, 0};
  input_where(&r.file, &r.line);
  reloc_requests.push_back(r);
}

void reloc_entries_for_section(zel_section* section, std::vector<zel_reloc_entry*>* out) {
  for (reloc_request& r : reloc_requests) {
    if (r.section != section || !install_reloc_addend(r)) continue;
    asm_symbol* s = r.symbol ? r.symbol : section_symbol(&zel_abs_section);
    out->push_back(new_reloc_entry(s, r.address, r.howto, static_cast<uint32_t>(r.addend)));
  }
}

void write_object() {
  // The closing counts: a kept object after errors is bad, and without -Z errors mean no
  // object at all.
  int errors = error_count();
  int warnings = warning_count();
  if (settings.keep_after_errors) {
    if (errors || warnings)
      report_warning("%d error%s, %d warning%s, generating bad object file", errors, plural(errors), warnings,
                     plural(warnings));
  } else if (errors) {
    report_fatal("%d error%s, %d warning%s, no object file generated", errors, plural(errors), warnings,
                 plural(warnings));
  }
  for (zel_section* s = stdoutput->sections; s; s = s->next) chain_frchains_together(s);
  // Rounds over every section until none moves: a section's sizes may depend on the
  // addresses of a later one (a LEB128 difference of labels in code placed after it).
  for (int round = 0;; ++round) {
    zel_section* moved = nullptr;
    for (zel_section* s = stdoutput->sections; s; s = s->next)
      if (seg_info(s) && relax_section(s)) moved = s;
    if (!moved) break;
    // Sections that keep moving each other never settle either.
    if (round >= 1000) report_infinite_relaxation(moved);
  }
  fixup_section_override = nullptr;
  for (zel_section* s = stdoutput->sections; s; s = s->next)
    if (seg_info(s)) size_section(s);
  symbols_set_final(true);
  for (asm_symbol* s = symbol_root(); s; s = symbol_next(s)) resolve_symbol_value(s);
  resolve_reloc_requests();
  for (zel_section* s = stdoutput->sections; s; s = s->next)
    if (seg_info(s)) adjust_reloc_syms(s);
  for (zel_section* s = stdoutput->sections; s; s = s->next)
    if (seg_info(s)) fixup_segment(seg_info(s)->fix_root, s);
  obj_frob_file_before_symbols();

  // The symbol table: every symbol that is kept, its library record filled in.
  std::vector<zel_symbol*> out;
  for (asm_symbol* s = symbol_root(); s; s = symbol_next(s)) {
    // A numeric or dollar label referred to (`3b`, `3f`) but never defined.
    const char* name = symbol_name_of(s);
    const char* shown = local_label_display_name(name);
    if (shown != name && symbol_section_of(s) == &zel_und_section)
      report_error("local label `%s' is not defined", shown);
    // A symbol that stands for an undefined or common one is written as that symbol.
    if (symbol_is_expression_equate(s) || (s->flags & SYMF_WEAKREF_ALIAS)) {
      if (symbol_is_common(s) && !(s->flags & SYMF_WEAKREF_ALIAS) && (!S_IS_EXTERNAL(s) || S_IS_LOCAL(s)))
        report_error("Local symbol `%s' can't be equated to common symbol `%s'", name,
                     s->value.add_symbol ? symbol_name_of(s->value.add_symbol) : "");
      continue;
    }
    if (!symbol_is_output(s)) continue;
    s->bsym->value = symbol_value_of(s);
    obj_frob_symbol(s);
    s->flags |= SYMF_WRITTEN;
    out.push_back(s->bsym);
  }
  frozen = true;
  for (zel_section* s = stdoutput->sections; s; s = s->next)
    if (seg_info(s)) write_relocs(s);
  if (error_count() && !settings.keep_after_errors) return;
  // Relocations against section symbols need a symbol table even when nothing else
  // goes into it.
  if (out.empty()) {
    for (zel_section* s = stdoutput->sections; s; s = s->next)
      for (unsigned i = 0; i < s->relocation_count; ++i) {
        zel_symbol* sym = *s->output_relocations[i]->symbol_slot;
        bool seen = false;
        for (zel_symbol* o : out) seen |= o == sym;
        if (!seen) out.push_back(sym);
      }
  }
  auto** table = static_cast<zel_symbol**>(zel_alloc(stdoutput, (out.size() + 1) * sizeof(zel_symbol*)));
  for (size_t i = 0; i < out.size(); ++i) table[i] = out[i];
  table[out.size()] = nullptr;
  if (!zel_set_symtab(stdoutput, table, static_cast<unsigned>(out.size()))) kwel_abort();
  obj_frob_file_after_relocs();
  for (zel_section* s = stdoutput->sections; s; s = s->next)
    if (seg_info(s)) write_contents(s);
}
