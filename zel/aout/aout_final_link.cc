// The a.out final link: the output layout, then each a.out input once (its symbols, then
// its text and data relocated), the globals no input wrote, the relocations the linker
// asked for, the back end's dynamic finish and the string table. Symbols of each input
// are written in input order; a header file's stabs that an earlier input already wrote
// collapse to one N_EXCL record.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "zel/aout/aout_link.h"
#include "zel/link/link_strip.h"

namespace {

// Stab types that bracket the records of one header file: N_BINCL opens a range, N_EINCL closes
// it, and N_EXCL stands in for a range already written. All three have bits of N_STAB set, so
// zel_strip_debugger drops them with the other debugging records.
constexpr uint8_t N_BINCL = 0x82;
constexpr uint8_t N_EINCL = 0xa2;
constexpr uint8_t N_EXCL = 0xc2;

// Makes entries of the include table, keyed by header name. A new entry starts with no sums, which
// aout_link_write_symbols relies on when it searches the list of a name it has just added.
zel_hash_entry* aout_link_includes_newfunc(zel_hash_entry* entry, zel_hash_table* table,
                                           const char* name) {
  if (entry == nullptr) {
    entry = static_cast<zel_hash_entry*>(zel_hash_allocate(table, sizeof(aout_include_entry)));
    if (entry == nullptr) return nullptr;
  }
  entry = zel_hash_newfunc(entry, table, name);
  if (entry != nullptr) reinterpret_cast<aout_include_entry*>(entry)->sums = nullptr;
  return entry;
}

bool is_weak_def(uint8_t type) {
  return type == N_WEAKA || type == N_WEAKT || type == N_WEAKD || type == N_WEAKB;
}
bool is_set(uint8_t basic) {
  return basic == N_SETA || basic == N_SETT || basic == N_SETD || basic == N_SETB;
}

// TYPE must come without N_EXT, except for the weak types, whose low bit is part of the type.
// N_TEXT with N_EXT still set (5) would match no case and be taken as absolute.
zel_section* input_section_of(zel* input, uint8_t type) {
  aout_file_info* a = adata(input);
  switch (type) {
    case N_TEXT: case N_WEAKT: case N_SETT: return a->textsec;
    case N_DATA: case N_WEAKD: case N_SETD: return a->datasec;
    case N_BSS: case N_WEAKB: case N_SETB: return a->bsssec;
    default: return &zel_abs_section;
  }
}

// The value a record of section type TYPE gets in the output.
zel_vma relocated_value(zel* input, uint8_t type, zel_vma value) {
  zel_section* s = input_section_of(input, type);
  // A section the link did not place keeps its input addresses.
  if (zel_is_abs_section(s) || s->output_section == nullptr) return value;
  // Keeps the distance from the start of the input section. With an input section at 0x1000 placed
  // 0x200 into an output section at 0x4000, the value 0x1010 becomes 0x4000 + 0x200 + 0x10 =
  // 0x4210.
  return s->output_section->vma + s->output_offset + (value - s->vma);
}

// The a.out type of a definition in the output section S.
uint8_t type_of_output(zel* output, zel_section* s, bool weak) {
  aout_file_info* a = adata(output);
  if (s == a->textsec) return weak ? N_WEAKT : N_TEXT;
  if (s == a->datasec) return weak ? N_WEAKD : N_DATA;
  if (s == a->bsssec) return weak ? N_WEAKB : N_BSS;
  // Only the three standard sections have types of their own; a definition in any other output
  // section is written as absolute.
  return weak ? N_WEAKA : N_ABS;
}

// Fills one 12-byte record: name offset (4 bytes), type, other, desc (2 bytes), value (4 bytes).
// The multi-byte fields take the byte order of FILE, so callers pass the output, not the input the
// record came from.
void put_sym(zel* file, uint8_t* out, uint32_t strx, uint8_t type, uint8_t other, uint16_t desc,
             uint32_t value) {
  H_PUT_32(file, strx, out);
  out[4] = type;
  out[5] = other;
  H_PUT_16(file, desc, out + 6);
  H_PUT_32(file, value, out + 8);
}

// The sum over an include range's level-0 records: their names' characters as signed bytes,
// with the digits after each '(' left out (type numbers differ between inputs).
int32_t include_sum(zel* input, const uint8_t* sym, const uint8_t* end, int32_t* map,
                    uint32_t first, bool mark) {
  int32_t sum = 0;
  // Depth of header ranges inside this one. Only records at depth 0 are summed or marked; a nested
  // range is left for its own N_BINCL, which the main loop meets later and judges separately.
  int nest = 0;
  uint32_t k = first;
  for (const uint8_t* p = sym; p < end; p += AOUT_SYMESZ, ++k) {
    uint8_t t = raw_type(p);
    if (t == N_BINCL) {
      ++nest;
    } else if (t == N_EINCL) {
      // An N_EINCL at depth 0 closes the range itself. It is marked too, since the N_EXCL that
      // replaces the range needs no end record. Without an end the range runs to the end of the
      // table.
      if (nest == 0) {
        if (mark) map[k] = -1;
        break;
      }
      --nest;
    } else if (nest == 0) {
      if (mark) {
        map[k] = -1;
        continue;
      }
      const char* s = aout_raw_name(input, p);
      if (s == nullptr) s = "";
      for (; *s != 0; ++s) {
        // The parenthesis is summed but the digits right after it are not, so "(1,2)" and "(7,2)"
        // both give 40 + 44 + 50 + 41 = 175. Digits after the comma still count.
        sum += static_cast<signed char>(*s);
        if (*s == '(') {
          ++s;
          while (*s >= '0' && *s <= '9') ++s;
          // Steps back so that the loop's own increment lands on the first character after the
          // digits, and does not run past the terminator when the name ends there.
          --s;
        }
      }
    }
  }
  return sum;
}

// Builds the input's output records in f->output_syms and writes them in one go at f->symoff. On
// the way it fills f->symbol_map, from input index to output index, with -1 for a record that was
// dropped. Hash entries are marked written so that neither a later input nor
// aout_link_write_other_symbol writes them again.
bool aout_link_write_symbols(aout_link_state* f, zel* input) {
  zel* output = f->output_zel;
  zel_link_info* info = f->info;
  aout_file_info* a = adata(input);
  uint32_t count = a->external_sym_count;
  const uint8_t* syms = a->external_syms;
  aout_link_entry** hashes = a->sym_hashes != nullptr ? aout_sym_hashes(input) : nullptr;
  uint8_t* out = f->output_syms;
  uint32_t& outcount = adata(output)->external_sym_count;
  // Without keep_memory, aout_link_input_zel gives up the input's symbols as soon as it is linked,
  // so names that lie in its own strings have to be copied.
  bool copy = !info->keep_memory;

  bool strip_file = _zel_link_strips_name(info, input->filename) ||
                    info->discard == zel_discard_all;
  // A local text symbol named after the input marks where its text begins. It has no input record,
  // which is why output_syms is allocated with one slot more than the largest input's symbol
  // count.
  if (!strip_file) {
    long strx = aout_link_add_string(f, input->filename, copy);
    if (strx < 0) return false;
    zel_section* t = a->textsec;
    zel_vma v = t->output_section != nullptr ? t->output_section->vma + t->output_offset : t->vma;
    put_sym(output, out, static_cast<uint32_t>(strx), N_TEXT, 0, 0, v);
    out += AOUT_SYMESZ;
    ++outcount;
  }

  // Zero means not looked at yet. A -1 found on reaching a record was put there by include_sum,
  // for a header range that has collapsed.
  std::fill(f->symbol_map, f->symbol_map + count, 0);
  bool pass = false, skip_next = false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = syms + uint64_t{i} * AOUT_SYMESZ;
    if (f->symbol_map[i] == -1 && !pass) continue;
    // Counts the record as dropped until it is written, so each path that leaves the iteration
    // early already has the right map entry.
    f->symbol_map[i] = -1;
    uint8_t type = raw_type(p);
    const char* name = aout_raw_name(input, p);
    if (name == nullptr) return false;
    zel_vma val = raw_value(input, p);
    aout_link_entry* h = nullptr;
    // Second record of an indirect or warning pair whose first was written: it follows with its
    // own name and value, without symbol resolution, stripping or discarding, because the two only
    // make sense together.
    if (pass) {
      pass = false;
    } else if (skip_next) {
      skip_next = false;
      continue;
    } else {
      h = hashes != nullptr ? hashes[i] : nullptr;
      // From here h is the entry the record names, which carries the written mark and the index,
      // while r is what it finally stands for, which gives the type and value.
      aout_link_entry* r = h;
      if (h != nullptr && h->root.type != zel_link_entry_warning) name = h->root.root.string;
      if (h != nullptr && (h->root.type == zel_link_entry_indirect ||
                           h->root.type == zel_link_entry_warning)) {
        // A chain without a cycle cannot have more links than the table has entries, so the count
        // ends the walk if links form a loop.
        uint32_t steps = 0;
        while (r != nullptr && (r->root.type == zel_link_entry_indirect ||
                                r->root.type == zel_link_entry_warning) &&
               steps++ <= info->hash->table.count)
          r = reinterpret_cast<aout_link_entry*>(r->root.u.i.link);
        hashes[i] = r;
      }
      // Already dealt with through an earlier record: this one maps to the same output index. If
      // it opens a pair, its second record has to go as well, or it would be left alone in the
      // output.
      if (h != nullptr && h->written) {
        if ((type & N_TYPE) == N_INDR || type == N_WARNING) skip_next = true;
        f->symbol_map[i] = h->indx;
        continue;
      }
      bool skip = false;
      switch (info->strip) {
        case zel_strip_none: break;
        case zel_strip_debugger: skip = (type & N_STAB) != 0; break;
        case zel_strip_some: case zel_strip_all: skip = _zel_link_strips_name(info, name); break;
      }
      if (skip) {
        // Marking a stripped global as written keeps the later traversal of the hash table from
        // bringing it back.
        if (h != nullptr) h->written = true;
        continue;
      }
      uint8_t basic = type & N_TYPE;
      if ((type & N_STAB) == 0 && (basic == N_TEXT || basic == N_DATA || basic == N_BSS ||
                                   basic == N_ABS || is_weak_def(type))) {
        // Weak types are passed whole because masking with N_TYPE would change them: N_WEAKT
        // (0x0f) would become N_WEAKA (0x0e), and N_WEAKB (0x11) would become N_WEAKD (0x10).
        val = relocated_value(input, is_weak_def(type) ? type : basic, val);
      } else if (((type & N_STAB) == 0 && basic == N_INDR &&
                  (r == nullptr || (r->root.type != zel_link_entry_defined &&
                                    r->root.type != zel_link_entry_weak_defined &&
                                    r->root.type != zel_link_entry_common))) ||
                 type == N_WARNING) {
        // An indirection whose target is neither defined nor common cannot be resolved here, so it
        // stays a pair, as a warning does: this record and the next are both written.
        pass = true;
      } else if (type & N_STAB) {
        // Debugging records keep their values.
      } else {
        // What remains takes its value from the link's result. An indirection that gets here has a
        // known target, so it is written as that symbol and its second record is dropped.
        if (basic == N_INDR) skip_next = true;
        if (r == nullptr) {
          val = is_set(basic) ? relocated_value(input, basic, val) : 0;
        } else if (r->root.type == zel_link_entry_defined ||
                   r->root.type == zel_link_entry_weak_defined) {
          zel_section* s = r->root.u.def.section;
          zel_section* os = s->output_section != nullptr ? s->output_section : s;
          val = aout_entry_address(r);
          if (is_set(basic) && !(type & N_EXT)) type |= N_EXT;
          bool weak = r->root.type == zel_link_entry_weak_defined;
          uint8_t t = type_of_output(output, os, weak);
          // Replaces the type bits and keeps N_EXT: an undefined external (0x01) defined in text
          // becomes 0x01 | 0x04 = 0x05. A weak type is stored whole, as it has no separate
          // external bit.
          type = weak ? t : static_cast<uint8_t>((type & ~N_TYPE) | t);
        } else if (r->root.type == zel_link_entry_common) {
          val = r->root.u.c.common_size;
        } else if (r->root.type == zel_link_entry_weak_undefined) {
          val = 0;
          type = N_WEAKU;
        } else {
          val = 0;
        }
      }
      if (h != nullptr) {
        h->written = true;
        h->indx = static_cast<int32_t>(outcount);
      } else if ((type & N_TYPE) != N_SETT && (type & N_TYPE) != N_SETD &&
                 (type & N_TYPE) != N_SETB && (type & N_TYPE) != N_SETA) {
        bool discard = false;
        if ((type & N_STAB) == 0) {
          if (info->discard == zel_discard_local_labels)
            discard = zel_is_local_label_name(input, name);
          else if (info->discard == zel_discard_all)
            discard = true;
        }
        if (discard) {
          pass = false;
          continue;
        }
      }
      if (type == N_BINCL) {
        // The first pass only sums the range, since whether to drop it depends on the result. If
        // an earlier range of the same header name had the same sum, a second pass marks its
        // records and this one becomes N_EXCL; otherwise the sum is remembered and the range is
        // written in full.
        int32_t sum = include_sum(input, p + AOUT_SYMESZ, syms + uint64_t{count} * AOUT_SYMESZ,
                                  f->symbol_map, i + 1, false);
        auto* incl = reinterpret_cast<aout_include_entry*>(
            zel_hash_lookup(&f->includes, name, true, copy));
        if (incl == nullptr) return false;
        aout_include_sum* s = incl->sums;
        while (s != nullptr && s->sum != sum) s = s->next;
        if (s != nullptr) {
          type = N_EXCL;
          include_sum(input, p + AOUT_SYMESZ, syms + uint64_t{count} * AOUT_SYMESZ,
                      f->symbol_map, i + 1, true);
        } else {
          // Taken from the include table's own memory, so it goes when free_buffers frees the
          // table.
          s = static_cast<aout_include_sum*>(zel_hash_allocate(&f->includes, sizeof *s));
          if (s == nullptr) return false;
          s->sum = sum;
          s->next = incl->sums;
          incl->sums = s;
        }
      }
    }
    long strx = aout_link_add_string(f, name, copy && (h == nullptr));
    if (strx < 0) return false;
    // The other byte is copied as it is, while desc is read in the input's byte order and written
    // in the output's.
    put_sym(output, out, static_cast<uint32_t>(strx), type, p[5],
            static_cast<uint16_t>(H_GET_16(input, p + 6)), val);
    out += AOUT_SYMESZ;
    f->symbol_map[i] = static_cast<int32_t>(outcount);
    ++outcount;
  }

  zel_size_type amt = static_cast<zel_size_type>(out - f->output_syms);
  if (amt != 0) {
    // The seek is needed each time because section contents and relocations are written elsewhere
    // in the file between one input's symbols and the next. A short write counts as failure.
    if (zel_seek(output, f->symoff, SEEK_SET) != 0 || zel_bwrite(f->output_syms, amt, output) != amt)
      return false;
    f->symoff += amt;
  }
  return true;
}

// Links a whole input at once. Symbols come before sections because f->symbol_map is shared by all
// inputs and must describe this one while its text and data are linked. A dynamic object goes to
// the back end instead, if that has a function for it.
bool aout_link_input_zel(aout_link_state* f, zel* input) {
  if (input->format != zel_object) zel_assert(__FILE__, __LINE__);
  const aout_backend_data* bk = aout_backend(input);
  if ((input->flags & DYNAMIC) && bk->link_dynamic_object != nullptr)
    return bk->link_dynamic_object(f->info, input);
  if (!aout_get_external_symbols(input)) return false;
  if (!aout_link_write_symbols(f, input)) return false;
  aout_file_info* a = adata(input);
  // The mark is set by aout_32_final_link on sections that some link order places; an unmarked
  // section is left out of the output.
  if (a->textsec->linker_mark &&
      !aout_link_input_section(f, input, a->textsec, &f->treloff, exec_hdr(input)->a_trsize))
    return false;
  if (a->datasec->linker_mark &&
      !aout_link_input_section(f, input, a->datasec, &f->dreloff, exec_hdr(input)->a_drsize))
    return false;
  if (!f->info->keep_memory) aout_link_free_symbols(input);
  return true;
}

// Can be called more than once: pointers are cleared and includes_made guards the table.
// aout_32_final_link relies on this, freeing the buffers early and then again through free_state.
void free_buffers(aout_link_state* f) {
  std::free(f->contents);
  std::free(f->relocs);
  std::free(f->symbol_map);
  std::free(f->output_syms);
  f->contents = f->relocs = f->output_syms = nullptr;
  f->symbol_map = nullptr;
  if (f->includes_made) zel_hash_table_free(&f->includes);
  f->includes_made = false;
}

void free_state(aout_link_state* f) {
  free_buffers(f);
  if (f->strtab != nullptr) _zel_stringtab_free(f->strtab);
  f->strtab = nullptr;
}

// Must hold before adata or exec_hdr is used on an input, as both cast private_data without
// checking what kind of file it belongs to.
bool is_aout(const zel* file) {
  return file->target->flavour == zel_target_aout_flavour && file->private_data != nullptr &&
         file->format == zel_object;
}

}  // namespace

// Returns the name's offset in the file's string table, or -1 on failure. The table begins with a
// 4-byte length, so the string at offset 0 of f->strtab is at 4 in the file; this leaves 0 free to
// mean no name.
long aout_link_add_string(aout_link_state* f, const char* name, bool copy) {
  if (name == nullptr || *name == 0) return 0;
  bool hash = !(f->output_zel->flags & ZEL_TRADITIONAL_FORMAT);
  uint32_t off = _zel_stringtab_add(f->strtab, name, hash, copy);
  if (off == static_cast<uint32_t>(-1)) return -1;
  return static_cast<long>(off) + 4;
}

// Serves as the traversal callback and is also called directly for "__DYNAMIC". Each false return
// sets f->failed first, since the traversal's caller looks only at that flag.
bool aout_link_write_other_symbol(zel_link_hash_entry* bh, void* data) {
  auto* h = reinterpret_cast<aout_link_entry*>(bh);
  auto* f = static_cast<aout_link_state*>(data);
  zel* output = f->output_zel;
  zel_link_info* info = f->info;
  if (h->root.type == zel_link_entry_warning) {
    h = reinterpret_cast<aout_link_entry*>(h->root.u.i.link);
    if (h == nullptr || h->root.type == zel_link_entry_new) return true;
  }
  const aout_backend_data* bk = aout_backend(output);
  // The back end is called before the written check, so it also sees symbols that an input's own
  // records have already put in the table.
  if (bk->write_dynamic_symbol != nullptr && !bk->write_dynamic_symbol(output, info, h)) {
    f->failed = true;
    return false;
  }
  if (h->written) return true;
  h->written = true;
  // An index of -2 overrides stripping: such a symbol is written whatever the strip setting says.
  if (h->indx != -2 && _zel_link_strips_name(info, h->root.root.string)) return true;
  uint8_t type;
  zel_vma val;
  switch (h->root.type) {
    default:
      return true;
    case zel_link_entry_undefined:
      type = N_UNDF | N_EXT;
      val = 0;
      break;
    case zel_link_entry_defined:
    case zel_link_entry_weak_defined: {
      zel_section* s = h->root.u.def.section;
      zel_section* os = s->output_section != nullptr ? s->output_section : s;
      if (!zel_is_abs_section(os) && os->owner != output) zel_assert(__FILE__, __LINE__);
      bool weak = h->root.type == zel_link_entry_weak_defined;
      uint8_t t = type_of_output(output, os, weak);
      // Adding N_EXT to a weak type would turn it into another one: N_WEAKD (0x10) would become
      // N_WEAKB (0x11).
      type = weak ? t : static_cast<uint8_t>(t | N_EXT);
      val = aout_entry_address(h);
      break;
    }
    case zel_link_entry_common:
      // In a.out a common symbol is an undefined external with a nonzero value, which is its size.
      type = N_UNDF | N_EXT;
      val = h->root.u.c.common_size;
      break;
  }
  long strx = aout_link_add_string(f, h->root.root.string, false);
  if (strx < 0) {
    f->failed = true;
    return false;
  }
  uint8_t out[AOUT_SYMESZ];
  put_sym(output, out, static_cast<uint32_t>(strx), type, 0, 0, val);
  if (zel_seek(output, f->symoff, SEEK_SET) != 0 || zel_bwrite(out, AOUT_SYMESZ, output) != AOUT_SYMESZ) {
    f->failed = true;
    return false;
  }
  f->symoff += AOUT_SYMESZ;
  // The index is kept for the relocations the linker asked for, which are written after this
  // traversal.
  h->indx = static_cast<int32_t>(adata(output)->external_sym_count);
  ++adata(output)->external_sym_count;
  return true;
}

bool aout_32_final_link(zel* file, zel_link_info* info, aout_final_link_callback callback) {
  // Value initialisation leaves every pointer null and includes_made false, so fail can free the
  // state from any point below.
  aout_link_state flaginfo{};
  aout_link_state* f = &flaginfo;
  f->info = info;
  f->output_zel = file;
  auto fail = [&]() {
    free_state(f);
    return false;
  };
  if (info->shared) file->flags |= DYNAMIC;
  if (!zel_hash_table_init_n(&f->includes, aout_link_includes_newfunc, sizeof(aout_include_entry), 251))
    return fail();
  f->includes_made = true;

  aout_file_info* oa = adata(file);
  aout_header* oh = exec_hdr(file);
  zel_size_type trsize = 0, drsize = 0, max_contents = 0, max_relocs = 0;
  uint32_t max_syms = 0;
  // Finds the largest contents, relocation and symbol sizes of any a.out input, so that one set of
  // buffers serves them all in turn. For a relocatable link it also adds up the relocation bytes
  // that will be carried over.
  for (zel* sub = info->input_files; sub != nullptr; sub = sub->link_next) {
    bool aout = is_aout(sub);
    if (info->relocatable) {
      if (!aout) {
        _zel_error_handler(ZEL_TEXT("%s: relocatable link from %s to %s not supported"),
                           file->filename, sub->target->name, file->target->name);
        zel_set_error(zel_error_invalid_operation);
        return fail();
      }
      trsize += exec_hdr(sub)->a_trsize;
      drsize += exec_hdr(sub)->a_drsize;
    }
    if (aout) {
      aout_file_info* a = adata(sub);
      max_contents = std::max({max_contents, a->textsec->size, a->datasec->size});
      max_relocs = std::max({max_relocs, exec_hdr(sub)->a_trsize, exec_hdr(sub)->a_drsize});
      max_syms = std::max(max_syms, exec_hdr(sub)->a_syms / AOUT_SYMESZ);
    }
  }
  bool have_link_order_relocs = false;
  if (info->relocatable) {
    for (zel_section* o = file->sections; o != nullptr; o = o->next) {
      unsigned n = 0;
      for (zel_link_order* p = o->link_list_head.link_order; p != nullptr; p = p->next)
        if (p->type == zel_section_reloc_link_order || p->type == zel_symbol_reloc_link_order) ++n;
      // Each relocation the linker asked for takes one more record in its section's table: three
      // of 8 bytes add 24.
      if (o == oa->textsec) trsize += n * oa->reloc_entry_size;
      else if (o == oa->datasec) drsize += n * oa->reloc_entry_size;
    }
  }
  oh->a_trsize = trsize;
  oh->a_drsize = drsize;
  oh->a_entry = file->start_address;

  zel_size_type text_size;
  if (!aout_32_adjust_sizes_and_vmas(file, &text_size)) return fail();
  file->output_has_begun = true;
  if (!callback(file, &f->treloff, &f->dreloff, &f->symoff)) return fail();
  // The starting positions are saved now because f->symoff moves on with every write, and the
  // string table's position is later worked out from the start.
  oa->textsec->relocations_position = f->treloff;
  oa->datasec->relocations_position = f->dreloff;
  oa->sym_filepos = f->symoff;
  oa->external_sym_count = 0;
  f->strtab = _zel_stringtab_init();
  if (f->strtab == nullptr) return fail();

  // Allocates n items, or leaves the pointer null and succeeds when there are none, unless the
  // buffer is always needed. The output symbols always are, for the file name record.
  auto get = [](auto** p, uint64_t n, size_t each, bool always) {
    if (n == 0 && !always) return true;
    *p = static_cast<std::remove_reference_t<decltype(**p)>*>(
        zel_malloc2(static_cast<zel_size_type>(std::max<uint64_t>(n, 1)), static_cast<zel_size_type>(each)));
    return *p != nullptr;
  };
  if (!get(&f->contents, max_contents, 1, false) || !get(&f->relocs, max_relocs, 1, false) ||
      !get(&f->symbol_map, max_syms, sizeof(int32_t), false) ||
      !get(&f->output_syms, uint64_t{max_syms} + 1, AOUT_SYMESZ, true))
    return fail();

  // Comes before any input while the symbol count is still zero, so "__DYNAMIC", if it is written,
  // gets index 0.
  if (zel_link_hash_entry* h = zel_link_hash_lookup(info->hash, "__DYNAMIC", false, false, false)) {
    if (!aout_link_write_other_symbol(h, f) && f->failed) return fail();
  }

  // From here the flag on an input means that it has been linked, which keeps its second section
  // from linking it again.
  for (zel* sub = info->input_files; sub != nullptr; sub = sub->link_next) sub->output_has_begun = false;
  // All marks are set before any input is linked, because the first link order that names one of
  // an input's sections links both its text and its data. Marking along the way would miss the
  // section whose order comes later.
  for (zel_section* o = file->sections; o != nullptr; o = o->next)
    for (zel_link_order* p = o->link_list_head.link_order; p != nullptr; p = p->next)
      if (p->type == zel_indirect_link_order) p->u.indirect.section->linker_mark = true;

  for (zel_section* o = file->sections; o != nullptr; o = o->next) {
    for (zel_link_order* p = o->link_list_head.link_order; p != nullptr; p = p->next) {
      if (p->type == zel_indirect_link_order && is_aout(p->u.indirect.section->owner)) {
        zel* input = p->u.indirect.section->owner;
        if (!input->output_has_begun) {
          if (!aout_link_input_zel(f, input)) return fail();
          input->output_has_begun = true;
        }
      } else if (p->type == zel_section_reloc_link_order ||
                 p->type == zel_symbol_reloc_link_order) {
        // Put off until the globals are written, since a relocation against a symbol needs the
        // index it gets there.
        have_link_order_relocs = true;
      } else if (!_zel_default_link_order(file, info, o, p)) {
        return fail();
      }
    }
  }

  zel_link_hash_traverse(info->hash, aout_link_write_other_symbol, f);
  if (f->failed) return fail();

  if (have_link_order_relocs) {
    for (zel_section* o = file->sections; o != nullptr; o = o->next)
      for (zel_link_order* p = o->link_list_head.link_order; p != nullptr; p = p->next)
        if ((p->type == zel_section_reloc_link_order || p->type == zel_symbol_reloc_link_order) &&
            !aout_link_reloc_link_order(f, o, p))
          return fail();
  }

  // The string table stays, because its size and contents are written last, after the back end has
  // finished.
  free_buffers(f);

  const aout_backend_data* bk = aout_backend(file);
  if (bk->finish_dynamic_link != nullptr && !bk->finish_dynamic_link(file, info)) return fail();

  file->symbol_count = oa->external_sym_count;
  // The strings follow the last symbol directly: ten symbols take 120 bytes, so the string table
  // starts 120 bytes after sym_filepos.
  oh->a_syms = file->symbol_count * AOUT_SYMESZ;
  oa->str_filepos = oa->sym_filepos + oh->a_syms;
  oa->textsec->relocation_count = oh->a_trsize / oa->reloc_entry_size;
  oa->datasec->relocation_count = oh->a_drsize / oa->reloc_entry_size;

  if (zel_seek(file, oa->str_filepos, SEEK_SET) != 0) return fail();
  if (file->symbol_count != 0) {
    uint8_t word[4];
    // The length counts its own four bytes, in step with the 4 that aout_link_add_string adds to
    // every offset. With no symbols, a zero word alone is written.
    H_PUT_32(file, _zel_stringtab_size(f->strtab) + 4, word);
    if (zel_bwrite(word, 4, file) != 4 || !_zel_stringtab_emit(file, f->strtab)) return fail();
  } else {
    uint8_t zero[4] = {};
    if (zel_bwrite(zero, 4, file) != 4) return fail();
  }
  free_state(f);
  return true;
}
