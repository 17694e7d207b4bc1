// Entering COFF inputs into a link: the link hash table and its entries, the external
// symbols of an object (with the PE rules for section symbols, weak externals and pooled
// constants named "??_" in COMDAT sections), the type, class and auxiliary entries a global
// keeps for the output, ".stab" sections prepared for merging, the archive member test,
// and the ".drectve" directives of PE inputs.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zel/coff/coff_link.h"

namespace {

// C_WEAKEXT is weak in any COFF file, but C_NT_WEAK is taken as weak only when the file is marked
// as PE.
bool is_pe_weak(zel* file, uint8_t sclass) {
  return sclass == C_WEAKEXT || (coff_data(file)->pe && sclass == C_NT_WEAK);
}

// A pooled constant ("??_" name) already defined in a COMDAT section of the same group name
// is not entered again: the entry of the first definition is answered, and the input's
// references resolve to it. A definition in a section without COFF data has no record to
// compare with, and the new symbol is entered.
zel_link_hash_entry* duplicate_pooled_constant(zel_link_info* info, zel_section* section,
                                               const char* name) {
  // The cheap prefix test comes first, so ordinary names cost no hash lookup. The symbol must also
  // carry exactly the name of its section's COMDAT group.
  if (std::strncmp(name, "??_", 3) != 0) return nullptr;
  coff_section_extra* extra = coff_section_data(section);
  if (extra == nullptr || extra->comdat == nullptr || extra->comdat->name == nullptr ||
      std::strcmp(name, extra->comdat->name) != 0)
    return nullptr;
  zel_link_hash_entry* h = zel_link_hash_lookup(info->hash, name, false, false, false);
  // A name that is absent, or so far only undefined or common, has no definition to share, so the
  // new symbol is entered normally.
  if (h == nullptr || (h->type != zel_link_entry_defined && h->type != zel_link_entry_weak_defined))
    return nullptr;
  zel_section* old = h->u.def.section;
  if (old == nullptr || zel_is_const_section(old) || !coff_has_data(old->owner)) return nullptr;
  coff_section_extra* oextra = coff_section_data(old);
  // Both definitions must sit in groups of the same name; an equal symbol name alone is not
  // enough.
  bool same = oextra != nullptr && oextra->comdat != nullptr && oextra->comdat->name != nullptr &&
              std::strcmp(oextra->comdat->name, extra->comdat->name) == 0;
  return same ? h : nullptr;
}

// Hands each stab section of the input, with the input's ".stabstr", to the stabs merger. It
// succeeds without doing anything when the output is relocatable, in traditional format or of
// another flavour, when debugging symbols are stripped, or when there is no ".stabstr".
bool prepare_stabs(zel* file, zel_link_info* info) {
  if (info->relocatable || info->traditional_format ||
      info->output_file->target->flavour != file->target->flavour ||
      info->strip == zel_strip_all || info->strip == zel_strip_debugger)
    return true;
  zel_section* stabstr = zel_get_section_by_name(file, ".stabstr");
  if (stabstr == nullptr) return true;
  // One running string offset serves all stab sections of the input, so it is set once before the
  // loop and passed on by address.
  zel_size_type string_offset = 0;
  for (zel_section* stab = file->sections; stab != nullptr; stab = stab->next) {
    const char* n = stab->name;
    // ".stab" and ".stab.1" pass, while ".stabstr" and ".stab.index" do not: the longer form needs
    // a digit right after the second dot.
    if (!(std::strcmp(n, ".stab") == 0 ||
          (std::strncmp(n, ".stab.", 6) == 0 && std::isdigit(static_cast<unsigned char>(n[6])))))
      continue;
    // The merger keeps its per-section state in stab_info of this record, so a section without a
    // record gets a zeroed one first.
    if (coff_section_data(stab) == nullptr) {
      auto* extra = static_cast<coff_section_extra*>(zel_zalloc(file, sizeof(coff_section_extra)));
      if (extra == nullptr) return false;
      stab->backend_section_data = extra;
    }
    if (!_zel_link_section_stabs(file, &coff_hash_table(info)->stab, stab, stabstr,
                                 &coff_section_data(stab)->stab_info, &string_offset))
      return false;
  }
  return true;
}

// Walks the external symbols once, enters each one that is not local into the link hash table, and
// records the entry in sym_hashes. The external symbols must be loaded beforehand, as both callers
// do.
bool coff_link_add_symbols(zel* file, zel_link_info* info) {
  coff_file_data* cd = coff_data(file);
  uint32_t count = cd->raw_syment_count;
  if (count == 0) return true;
  bool keep_syms = cd->keep_syms;
  cd->keep_syms = true;
  // The destructor puts the caller's keep_syms back on every way out, including the early error
  // returns.
  struct restore {
    coff_file_data* cd;
    bool keep;
    ~restore() { cd->keep_syms = keep; }
  } restore_keep{cd, keep_syms};

  // Unless memory is kept, coff_link_add_object_symbols frees the input's symbols after this walk,
  // so the hash table needs its own copies of the names.
  bool default_copy = !info->keep_memory;
  const coff_backend_record* bk = coff_backend(file);
  // The walk steps over auxiliary entries with the symbol size, which is only right if both kinds
  // of entry are equally long.
  if (bk->_zel_symesz != bk->_zel_auxesz) zel_assert(__FILE__, __LINE__);
  // There is one slot per native entry, so a symbol index leads straight to its hash entry. Zeroed
  // memory leaves the slots of local symbols and auxiliary entries null.
  auto* sym_hash =
      static_cast<coff_link_entry**>(zel_zalloc2(file, count, sizeof(coff_link_entry*)));
  if (sym_hash == nullptr) return false;
  cd->sym_hashes = reinterpret_cast<zel_link_hash_entry**>(sym_hash);

  bool pe = cd->pe;
  const uint8_t* esym = cd->external_syms;
  const uint8_t* esym_end = esym + uint64_t{count} * bk->_zel_symesz;
  while (esym < esym_end) {
    coff_symbol_entry sym;
    bk->_zel_coff_swap_sym_in(file, esym, &sym);
    // An auxiliary count that runs past the table is cut at its end.
    uint32_t left = static_cast<uint32_t>((esym_end - esym) / bk->_zel_symesz) - 1;
    // In a table of 10 entries, symbol 8 has 10 - 8 - 1 = 1 entry after it, so a count of 3
    // becomes 1. Both the copying of auxiliary entries and the step at the loop's end rely on the
    // reduced count.
    if (sym.n_numaux > left) sym.n_numaux = static_cast<uint8_t>(left);
    coff_symbol_kind kind = bk->_zel_coff_classify_symbol(file, &sym);
    if (kind != coff_kind_local) {
      // Room for an eight-character name, which has no terminator in the symbol itself, and a NUL.
      char buf[9];
      const char* name = _zel_coff_internal_syment_name(file, &sym, buf);
      if (name == nullptr) return false;
      // A name stored inside the symbol is built in BUF, which is reused on the next pass, so it
      // is copied even when memory is kept. Names from the string table follow the default.
      bool copy = default_copy || sym.n_name_u.n.zeroes != 0 || sym.n_name_u.n.offset == 0;
      uint32_t flags = 0;
      zel_section* section = nullptr;
      zel_vma value = sym.n_value;
      switch (kind) {
        case coff_kind_global:
          flags = SYM_GLOBAL;
          section = coff_section_from_zel_index(file, sym.n_scnum);
          // Hash entries hold section-relative values. A PE value is used as it stands; in other
          // files the section address is taken off, so 0x1010 in a section at 0x1000 becomes 0x10.
          if (!pe) value -= section->vma;
          break;
        case coff_kind_undefined:
          section = &zel_und_section;
          break;
        case coff_kind_common:
          flags = SYM_GLOBAL;
          // For a common symbol the value passed on is n_value unchanged, which in COFF is the
          // symbol's size.
          section = &zel_com_section;
          break;
        case coff_kind_local:
          break;
      }
      // Weakness replaces the flags chosen above but leaves the section, so a weak symbol may be
      // defined or undefined.
      if (is_pe_weak(file, sym.n_sclass)) flags = SYM_WEAK;

      zel_link_hash_entry* first = duplicate_pooled_constant(info, section, name);
      coff_link_entry* h = nullptr;
      if (first != nullptr) {
        // The input's relocations use the first definition; its entry keeps what that
        // definition gave it.
        *sym_hash = reinterpret_cast<coff_link_entry*>(first);
      } else {
        zel_link_hash_entry* added = nullptr;
        if (!bk->_zel_coff_link_add_one_symbol(info, file, name, flags, section, value, nullptr,
                                               copy, false, &added))
          return false;
        // H is set only on this path. For a shared pooled constant it stays null, which makes the
        // alignment and type steps below pass over the first definition's entry.
        h = *sym_hash = reinterpret_cast<coff_link_entry*>(added);
      }
      // A common symbol may not ask for more alignment than the backend's default for sections, so
      // a larger power is lowered to that.
      if (h != nullptr && h->root.type == zel_link_entry_common &&
          h->root.u.c.common_info != nullptr &&
          h->root.u.c.common_info->alignment_power > bk->_zel_coff_default_section_alignment_power)
        h->root.u.c.common_info->alignment_power = bk->_zel_coff_default_section_alignment_power;

      if (h != nullptr && info->output_file->target->flavour == file->target->flavour) {
        // The entry takes this symbol's class and type if it has none yet, if the symbol is in a
        // section, or if it has a value while no definition is known, as a common symbol does. A
        // plain reference therefore does not overwrite what a definition recorded.
        if ((h->symbol_class == C_NULL && h->type == 0) || sym.n_scnum != 0 ||
            (sym.n_value != 0 && h->root.type != zel_link_entry_defined &&
             h->root.type != zel_link_entry_weak_defined)) {
          h->symbol_class = sym.n_sclass;
          if (sym.n_type != 0) {
            // Differing types are reported only if the derived parts differ or both base types are
            // known. Going from 0x20, a function of unknown type, to 0x24, a function returning
            // int, adds detail and gives no warning.
            if (h->type != 0 && h->type != sym.n_type &&
                ((h->type & N_TMASK) != (sym.n_type & N_TMASK) ||
                 ((h->type & N_BTMASK) != 0 && (sym.n_type & N_BTMASK) != 0)))
              _zel_error_handler(ZEL_TEXT("Warning: type of symbol `%s' changed from %d to %d in %B"),
                                 file, name, static_cast<int>(h->type), static_cast<int>(sym.n_type));
            // A type without a base type does not replace a recorded one: after 0x24, a later 0x20
            // leaves 0x24 in place.
            if ((sym.n_type & N_BTMASK) != 0 || h->type == 0) h->type = sym.n_type;
          }
          h->aux_input = file;
          if (sym.n_numaux != 0) {
            h->numaux = sym.n_numaux;
            // The auxiliary entries are swapped into the hash table's memory because the input's
            // external symbols may be freed before the output is written.
            auto* aux = static_cast<coff_aux_entry*>(
                zel_hash_allocate(&info->hash->table, sym.n_numaux * sizeof(coff_aux_entry)));
            if (aux == nullptr) return false;
            h->aux = aux;
            const uint8_t* eaux = esym + bk->_zel_symesz;
            for (unsigned i = 0; i < sym.n_numaux; ++i, eaux += bk->_zel_symesz)
              bk->_zel_coff_swap_aux_in(file, eaux, sym.n_type, sym.n_sclass, static_cast<int>(i),
                                        sym.n_numaux, aux + i);
          }
        }
      }
    }
    // Both pointers advance by the symbol and its auxiliary entries together; if they drifted
    // apart, sym_hashes would no longer match the native indices.
    esym += (sym.n_numaux + 1) * bk->_zel_symesz;
    sym_hash += sym.n_numaux + 1;
  }
  return prepare_stabs(file, info);
}

// Loads the external symbols, enters them, and frees them again unless memory is kept, whether or
// not the entering succeeded.
bool coff_link_add_object_symbols(zel* file, zel_link_info* info) {
  if (!_zel_coff_get_external_symbols(file)) return false;
  bool ok = coff_link_add_symbols(file, info);
  if (!info->keep_memory) _zel_coff_free_symbols(file);
  return ok;
}

// Looks for the first global or common symbol of the member that the link still has as undefined.
// One is enough: the callback is told the name and the scan stops. A false return means an error,
// not that the member is unneeded.
bool coff_link_check_ar_symbols(zel* file, zel_link_info* info, bool* pneeded) {
  *pneeded = false;
  coff_file_data* cd = coff_data(file);
  const coff_backend_record* bk = coff_backend(file);
  const uint8_t* esym = cd->external_syms;
  const uint8_t* esym_end = esym + uint64_t{cd->raw_syment_count} * bk->_zel_symesz;
  while (esym < esym_end) {
    coff_symbol_entry sym;
    bk->_zel_coff_swap_sym_in(file, esym, &sym);
    coff_symbol_kind kind = bk->_zel_coff_classify_symbol(file, &sym);
    if (kind == coff_kind_global || kind == coff_kind_common) {
      char buf[9];
      const char* name = _zel_coff_internal_syment_name(file, &sym, buf);
      if (name == nullptr) return false;
      zel_link_hash_entry* h = zel_link_hash_lookup(info->hash, name, false, false, true);
      // With auto-import, a member that defines "__imp_foo" also satisfies an undefined "foo";
      // adding 6 skips the prefix.
      if (h == nullptr && info->auto_import && std::strncmp(name, "__imp_", 6) == 0)
        h = zel_link_hash_lookup(info->hash, name + 6, false, false, true);
      // A name the table holds as common never pulls a member in.
      if (h != nullptr && h->type == zel_link_entry_undefined) {
        if (!info->callbacks->add_archive_element(info, file, name)) return false;
        *pneeded = true;
        return true;
      }
    }
    esym += (sym.n_numaux + 1) * bk->_zel_symesz;
  }
  return true;
}

// Called for each candidate member by the generic archive code. A member without COFF data is
// passed over as not needed, without an error.
bool coff_link_check_archive_element(zel* file, zel_link_info* info, bool* pneeded) {
  if (!coff_has_data(file)) {
    *pneeded = false;
    return true;
  }
  if (!_zel_coff_get_external_symbols(file)) return false;
  if (!coff_link_check_ar_symbols(file, info, pneeded)) return false;
  // A needed member is entered at once, while its external symbols are still loaded.
  if (*pneeded && !coff_link_add_symbols(file, info)) return false;
  // The symbols stay loaded only for a member that was taken in a link that keeps memory.
  if (!info->keep_memory || !*pneeded) _zel_coff_free_symbols(file);
  return true;
}

// Directive text: a name ends at a blank, a NUL or the end.
const char* get_name(const char* ptr, const char* end, std::string* dst) {
  while (ptr < end && *ptr == ' ') ++ptr;
  // Leading blanks are already skipped, so the name may be empty if the text ends here. The
  // pointer returned stands on the character that ended the name.
  const char* start = ptr;
  while (ptr < end && *ptr != ' ' && *ptr != 0) ++ptr;
  dst->assign(start, static_cast<size_t>(ptr - start));
  return ptr;
}

// One number as the C library's unsigned conversion with base 0 reads it, within the text.
const char* read_number(const char* ptr, const char* end, uint32_t* value) {
  // The section text need not end in a NUL, which strtoul needs to stop, so the rest is copied
  // into a string first.
  std::string text(ptr, static_cast<size_t>(end - ptr));
  char* stop;
  unsigned long v = std::strtoul(text.c_str(), &stop, 0);
  *value = static_cast<uint32_t>(v);
  // The distance consumed in the copy is applied to the original text. If there is no number, the
  // pointer does not move and the value is 0.
  return ptr + (stop - text.c_str());
}

// "-heap" and "-stack" arguments: reserve[,commit] into the PE output's header.
const char* dores_com(const char* ptr, const char* end, zel* output, bool heap) {
  // For an output that is not PE nothing is consumed, and the caller's scan goes on through the
  // argument text until the next '-'.
  if (output->target->flavour != zel_target_coff_flavour || !coff_has_data(output) ||
      !coff_data(output)->pe)
    return ptr;
  pe_opt_header* a = &pe_data(output)->pe_opthdr;
  uint32_t reserve;
  ptr = read_number(ptr, end, &reserve);
  (heap ? a->SizeOfHeapReserve : a->SizeOfStackReserve) = reserve;
  // The commit size changes only when a comma follows. "-stack 0x200000,0x1000" sets a reserve of
  // 0x200000 and a commit of 0x1000; without the second number the header's commit stays as it
  // was.
  if (ptr < end && *ptr == ',') {
    uint32_t commit;
    ptr = read_number(ptr + 1, end, &commit);
    (heap ? a->SizeOfHeapCommit : a->SizeOfStackCommit) = commit;
  }
  return ptr;
}

}  // namespace

// A non-null ENTRY was allocated by the caller, which lets a larger entry type build on this one.
// The generic part is set up first, then the COFF fields.
zel_hash_entry* _zel_coff_link_hash_newfunc(zel_hash_entry* entry, zel_hash_table* table,
                                            const char* name) {
  if (entry == nullptr) {
    entry = static_cast<zel_hash_entry*>(zel_hash_allocate(table, sizeof(coff_link_entry)));
    if (entry == nullptr) return nullptr;
  }
  entry = _zel_link_hash_newfunc(entry, table, name);
  if (entry == nullptr) return nullptr;
  auto* h = reinterpret_cast<coff_link_entry*>(entry);
  h->indx = -1;
  h->type = 0;
  h->symbol_class = 0;
  h->numaux = 0;
  h->aux_input = nullptr;
  h->aux = nullptr;
  h->coff_link_hash_flags = 0;
  return entry;
}

bool _zel_coff_link_hash_table_init(coff_link_table* table, zel* file,
                                    zel_hash_newfunc_t newfunc, unsigned int entry_size) {
  // The stabs state must start as zeros, because _zel_coff_link_hash_table_free tells from null
  // pointers which parts were ever made.
  std::memset(&table->stab, 0, sizeof table->stab);
  return _zel_link_hash_table_init(&table->root, file, newfunc, entry_size);
}

zel_link_hash_table* _zel_coff_link_hash_table_create(zel* file) {
  auto* ret = static_cast<coff_link_table*>(zel_malloc(sizeof(coff_link_table)));
  if (ret == nullptr) return nullptr;
  if (!_zel_coff_link_hash_table_init(ret, file, _zel_coff_link_hash_newfunc,
                                      sizeof(coff_link_entry))) {
    std::free(ret);
    return nullptr;
  }
  // The root is the table's first member, so coff_hash_table can cast this pointer back to the
  // whole table.
  return &ret->root;
}

void _zel_coff_link_hash_table_free(zel_link_hash_table* table) {
  auto* t = reinterpret_cast<coff_link_table*>(table);
  // The stabs parts exist only if stabs were merged. They are released before the generic free,
  // while the table that holds them is still intact.
  if (t->stab.strings != nullptr) _zel_stringtab_free(t->stab.strings);
  if (t->stab.includes.buckets != nullptr) zel_hash_table_free(&t->stab.includes);
  _zel_generic_link_hash_table_free(table);
}

zel_hash_entry* _zel_coff_debug_merge_hash_newfunc(zel_hash_entry* entry, zel_hash_table* table,
                                                   const char* name) {
  if (entry == nullptr) {
    entry = static_cast<zel_hash_entry*>(zel_hash_allocate(table, sizeof(coff_debug_merge_entry)));
    if (entry == nullptr) return nullptr;
  }
  entry = zel_hash_newfunc(entry, table, name);
  // An entry starts with an empty list of types.
  if (entry != nullptr) reinterpret_cast<coff_debug_merge_entry*>(entry)->types = nullptr;
  return entry;
}

// An object is entered directly. An archive goes through the generic member search, which calls
// coff_link_check_archive_element to decide on a member and enter it. Any other format is an
// error.
bool _zel_coff_link_add_symbols(zel* file, zel_link_info* info) {
  switch (file->format) {
    case zel_object:
      return coff_link_add_object_symbols(file, info);
    case zel_archive:
      return _zel_generic_link_add_archive_symbols(file, info, coff_link_check_archive_element);
    default:
      zel_set_error(zel_error_wrong_format);
      return false;
  }
}

// Scans the ".drectve" text for "-attr", "-heap" and "-stack"; other text is skipped without a
// message. An input without the section succeeds.
bool process_embedded_commands(zel* output, zel_link_info*, zel* file) {
  zel_section* sec = zel_get_section_by_name(file, ".drectve");
  if (sec == nullptr) return true;
  if (!_zel_coff_section_in_file(sec, false)) return false;
  uint8_t* copy = nullptr;
  if (!zel_malloc_and_get_section(file, sec, &copy)) {
    // The buffer may or may not have been allocated when the read fails; free accepts null, so
    // both cases are covered.
    std::free(copy);
    return false;
  }
  const char* s = reinterpret_cast<const char*>(copy);
  const char* e = s + sec->size;
  while (s < e) {
    if (*s != '-') {
      ++s;
      continue;
    }
    // The remaining length is tested before each comparison, because the text is bounded by the
    // section size and not by a NUL.
    if (e - s >= 5 && std::strncmp(s, "-attr", 5) == 0) {
      std::string name;
      s = get_name(s + 5, e, &name);
      bool had_write = false, had_exec = false;
      while (s < e && *s == ' ') ++s;
      for (; s < e; ++s) {
        // R and S are accepted but change nothing; the first character outside R, S, W and X ends
        // the list.
        if (*s == 'R' || *s == 'S') continue;
        if (*s == 'W') {
          had_write = true;
          continue;
        }
        if (*s == 'X') {
          had_exec = true;
          continue;
        }
        break;
      }
      // The flags go to the input's own section, and a name that matches none is ignored. "RX"
      // adds SEC_CODE and SEC_READONLY, while "RWS" adds neither. Flags are only added here, never
      // cleared.
      if (zel_section* asec = zel_get_section_by_name(file, name.c_str())) {
        if (had_exec) asec->flags |= SEC_CODE;
        if (!had_write) asec->flags |= SEC_READONLY;
      }
    } else if (e - s >= 5 && std::strncmp(s, "-heap", 5) == 0) {
      s = dores_com(s + 5, e, output, true);
    } else if (e - s >= 6 && std::strncmp(s, "-stack", 6) == 0) {
      s = dores_com(s + 6, e, output, false);
    } else {
      // An unknown directive is left by stepping over its '-', after which the scan looks for the
      // next one.
      ++s;
    }
  }
  std::free(copy);
  return true;
}
