// Entering a.out inputs into a link: the link hash table and its entries, the external
// symbols of an object by their type codes, and the archive member test, in which a
// common record can turn an undefined symbol common without pulling the member in.
#include <cstdlib>
#include <cstring>

#include "zel/aout/aout_link.h"

namespace {

// Enters the external symbols of a.out inputs into the link hash table. An object is loaded,
// entered and, unless memory is kept, released; an archive goes to the generic archive code, which
// gets a callback that tests a member against the names still undefined or common and enters it
// only if it is needed. Both paths meet in aout_link_add_symbols, which turns each raw record into
// a section, value and flags and notes the resulting entry under the record's index. The raw
// records and strings hang off the file's private data, so they must be loaded before either walk
// and freed only after it.
bool is_weak_def(uint8_t type) {
  return type == N_WEAKA || type == N_WEAKT || type == N_WEAKD || type == N_WEAKB;
}

// The section and value of a definition record of TYPE's section.
zel_section* section_of(zel* file, uint8_t type, zel_vma* value) {
  aout_file_info* a = adata(file);
  switch (type) {
    // Record values are addresses, while the hash table wants offsets in the section: 0x2010 in a
    // text section at 0x2000 becomes 0x10.
    case N_TEXT | N_EXT: case N_SETT: case N_SETT | N_EXT: case N_WEAKT:
      *value -= a->textsec->vma;
      return a->textsec;
    case N_DATA | N_EXT: case N_SETV | N_EXT: case N_SETD: case N_SETD | N_EXT: case N_WEAKD:
      *value -= a->datasec->vma;
      return a->datasec;
    case N_BSS | N_EXT: case N_SETB: case N_SETB | N_EXT: case N_WEAKB:
      *value -= a->bsssec->vma;
      return a->bsssec;
    // Absolute definitions, N_WEAKA among them, keep their value unchanged.
    default:
      return &zel_abs_section;
  }
}

bool aout_link_add_symbols(zel* file, zel_link_info* info) {
  aout_file_info* a = adata(file);
  const uint8_t* syms = a->external_syms;
  uint32_t count = a->external_sym_count;
  // Without keep_memory the string table is freed after entry, so the hash table must then hold
  // its own copies of the names.
  bool copy = !info->keep_memory;
  const aout_backend_data* bk = aout_backend(file);
  // The hook can replace the records, their count and the string table, so it has to run before
  // any of them is used.
  if (bk->add_dynamic_symbols != nullptr &&
      !bk->add_dynamic_symbols(file, info, &syms, &count, &a->external_strings, nullptr))
    return false;
  if (count == 0) return true;
  // One slot for each raw record, so a symbol's index in the file also finds its hash entry. Slots
  // start null, and those of skipped records stay so.
  auto* hashes = static_cast<aout_link_entry**>(zel_zalloc2(file, count, sizeof(aout_link_entry*)));
  if (hashes == nullptr) return false;
  a->sym_hashes = reinterpret_cast<zel_link_hash_entry**>(hashes);
  auto add_one = bk->add_one_symbol != nullptr ? bk->add_one_symbol : _zel_generic_link_add_one_symbol;
  unsigned power = file->arch_info != nullptr ? file->arch_info->section_align_power : 0;

  for (uint32_t i = 0; i < count; ++i) {
    // Widened before the multiplication, so a large index cannot wrap in 32 bits.
    const uint8_t* p = syms + uint64_t{i} * AOUT_SYMESZ;
    hashes[i] = nullptr;
    uint8_t type = raw_type(p);
    // Debugging records take no part in symbol resolution.
    if (type & N_STAB) continue;
    const char* name = aout_raw_name(file, p);
    if (name == nullptr) return false;
    zel_vma value = raw_value(file, p);
    uint32_t flags = SYM_GLOBAL;
    const char* string = nullptr;
    zel_section* section = nullptr;
    bool takes_next = false;
    switch (type) {
      // Other types, such as plain local symbols, are passed over; the continue moves on to the
      // next record.
      default:
        continue;
      case N_INDR:
        ++i;  // a local indirection: its target record goes with it
        continue;
      case N_UNDF | N_EXT:
        // The value tells the two apart: 0 is a plain reference, while 8 asks for a common symbol
        // of 8 bytes.
        if (value == 0) {
          section = &zel_und_section;
          flags = 0;
        } else {
          section = &zel_com_section;
        }
        break;
      case N_ABS | N_EXT:
        section = &zel_abs_section;
        break;
      case N_TEXT | N_EXT: case N_DATA | N_EXT: case N_SETV | N_EXT: case N_BSS | N_EXT:
        section = section_of(file, type, &value);
        break;
      // An indirection takes two records: this one names the alias, the next one the symbol it
      // stands for.
      case N_INDR | N_EXT:
        if (i + 1 >= count) {
          // The last record names no target: the file is broken.
          zel_set_error(zel_error_bad_value);
          return false;
        }
        section = &zel_ind_section;
        flags |= SYM_INDIRECT;
        string = aout_raw_name(file, p + AOUT_SYMESZ);
        if (string == nullptr) return false;
        takes_next = true;
        break;
      case N_COMM | N_EXT:
        section = &zel_com_section;
        break;
      // Set elements go in as constructors. The absolute ones need no section base taken off,
      // unlike those below.
      case N_SETA: case N_SETA | N_EXT:
        section = &zel_abs_section;
        flags |= SYM_CONSTRUCTOR;
        break;
      case N_SETT: case N_SETT | N_EXT: case N_SETD: case N_SETD | N_EXT: case N_SETB:
      case N_SETB | N_EXT:
        section = section_of(file, type, &value);
        flags |= SYM_CONSTRUCTOR;
        break;
      case N_WARNING:
        // The warning's text is this record's name; the symbol is the next record.
        if (i + 1 >= count) return true;
        // The two names trade places: the text moves to string before name is overwritten with the
        // symbol's.
        string = name;
        name = aout_raw_name(file, p + AOUT_SYMESZ);
        if (name == nullptr) return false;
        section = &zel_und_section;
        flags |= SYM_WARNING;
        takes_next = true;
        break;
      case N_WEAKU:
        section = &zel_und_section;
        // Assigned, not or-ed in, so that SYM_GLOBAL is dropped.
        flags = SYM_WEAK;
        break;
      case N_WEAKA: case N_WEAKT: case N_WEAKD: case N_WEAKB:
        section = section_of(file, type, &value);
        flags = SYM_WEAK;
        break;
    }
    zel_link_hash_entry* h = nullptr;
    if (!add_one(info, file, name, flags, section, value, string, copy, false, &h)) return false;
    hashes[i] = reinterpret_cast<aout_link_entry*>(h);
    // A common symbol may not ask for more alignment than the architecture gives sections: with a
    // limit of 2, a power of 4 is cut to 2.
    if (h != nullptr && h->type == zel_link_entry_common && h->u.c.common_info != nullptr &&
        h->u.c.common_info->alignment_power > power)
      h->u.c.common_info->alignment_power = power;
    // Only a constructor may leave its entry new. Such an entry says nothing about a symbol, so
    // the slot is cleared.
    if (h != nullptr && h->type == zel_link_entry_new) {
      if (!(flags & SYM_CONSTRUCTOR)) zel_assert(__FILE__, __LINE__);
      hashes[i] = nullptr;
    }
    // Steps over the second record of a pair, whose own slot stays null, and keeps slots and
    // records in step.
    if (takes_next) ++i;
  }
  return true;
}

bool aout_link_add_object_symbols(zel* file, zel_link_info* info) {
  if (!aout_get_external_symbols(file)) return false;
  bool ok = aout_link_add_symbols(file, info);
  // Runs after a failed entry too, which is why the result is held in ok.
  if (!info->keep_memory) aout_link_free_symbols(file);
  return ok;
}

// The answer is in *pneeded; a false return means an error, not an unneeded member. The walk stops
// at the first record that calls for the member, but common sizes merged before that point stay in
// the hash table.
bool aout_link_check_ar_symbols(zel* file, zel_link_info* info, bool* pneeded) {
  *pneeded = false;
  aout_file_info* a = adata(file);
  uint32_t count = a->external_sym_count;
  unsigned power = file->arch_info != nullptr ? file->arch_info->section_align_power : 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = a->external_syms + uint64_t{i} * AOUT_SYMESZ;
    uint8_t type = raw_type(p);
    // Weak definitions are let through whatever their N_EXT bit says. Warnings and local
    // indirections take their second record with them, or it would be tested as a symbol of its
    // own.
    if (((type & N_EXT) == 0 || (type & N_STAB) != 0 || type == N_FN) && !is_weak_def(type)) {
      if (type == N_WARNING || type == N_INDR) ++i;
      continue;
    }
    const char* name = aout_raw_name(file, p);
    if (name == nullptr) return false;
    // The lookup does not create entries: a name the link has not met gives null and cannot call
    // for the member.
    zel_link_hash_entry* h = zel_link_hash_lookup(info->hash, name, false, false, true);
    if (h == nullptr ||
        (h->type != zel_link_entry_undefined && h->type != zel_link_entry_common)) {
      if (type == (N_INDR | N_EXT)) ++i;
      continue;
    }
    zel_vma value = raw_value(file, p);
    if (type == (N_TEXT | N_EXT) || type == (N_DATA | N_EXT) || type == (N_BSS | N_EXT) ||
        type == (N_ABS | N_EXT) || type == (N_INDR | N_EXT)) {
      // A common symbol already has storage, so a definition pulls the member in only if the
      // setting allows it: with 2, a text definition does and a data definition does not.
      if (h->type == zel_link_entry_common) {
        // The common-skip setting: 1 skips text definitions, 2 data ones, others all.
        int skip = info->common_skip_archive_symbols;
        bool pull = (skip == 1 && type != (N_TEXT | N_EXT)) ||
                    (skip == 2 && type != (N_DATA | N_EXT));
        if (!pull) continue;
      }
      if (!info->callbacks->add_archive_element(info, file, name)) return false;
      *pneeded = true;
      return true;
    }
    if (type == (N_UNDF | N_EXT) && value != 0) {
      if (h->type == zel_link_entry_undefined) {
        // The file that made the reference is read out before the entry is rewritten as common,
        // because it will own the common section.
        zel* owner = h->u.undef.file;
        if (owner == nullptr) {
          // Undefined from outside (as -u makes it): this member satisfies it.
          if (!info->callbacks->add_archive_element(info, file, name)) return false;
          *pneeded = true;
          return true;
        }
        auto* ci = static_cast<zel_link_common_info*>(
            zel_hash_allocate(&info->hash->table, sizeof(zel_link_common_info)));
        if (ci == nullptr) return false;
        h->type = zel_link_entry_common;
        h->u.c.common_info = ci;
        h->u.c.common_size = value;
        unsigned p2 = zel_log2(value);
        // The alignment follows the size up to the architecture's limit: 16 bytes give a power of
        // 4, which a limit of 2 cuts to 2.
        ci->alignment_power = p2 > power ? power : p2;
        ci->section = zel_make_section_old_way(owner, "COMMON");
        if (ci->section == nullptr) return false;
      } else if (value > h->u.c.common_size) {
        // The largest request wins: a common of 8 bytes grows to 16 when this record asks for 16,
        // and never shrinks.
        h->u.c.common_size = value;
      }
      continue;
    }
    // A weak definition pulls the member in for an undefined symbol, but not for a common one.
    if (is_weak_def(type) && h->type == zel_link_entry_undefined) {
      if (!info->callbacks->add_archive_element(info, file, name)) return false;
      *pneeded = true;
      return true;
    }
  }
  return true;
}

bool aout_link_check_archive_element(zel* file, zel_link_info* info, bool* pneeded) {
  *pneeded = false;
  // A member of another format, or one without a.out data, is no error; it is just reported as not
  // needed.
  if (file->target->flavour != zel_target_aout_flavour || file->private_data == nullptr)
    return true;
  if (!aout_get_external_symbols(file)) return false;
  if (!aout_link_check_ar_symbols(file, info, pneeded)) return false;
  // Must come before the release below, as it reads the same raw records and strings.
  if (*pneeded && !aout_link_add_symbols(file, info)) return false;
  // A rejected member's symbols are dropped even when memory is to be kept.
  if (!info->keep_memory || !*pneeded) aout_link_free_symbols(file);
  return true;
}

}  // namespace

const char* aout_raw_name(zel* file, const uint8_t* sym) {
  aout_file_info* a = adata(file);
  uint32_t strx = raw_strx(file, sym);
  if (a->external_strings == nullptr) {
    // With no string table, offset 0 is the only one accepted and stands for the empty name.
    if (strx == 0) return "";
  } else if (strx < a->external_string_size) {
    return a->external_strings + strx;
  }
  _zel_error_handler(ZEL_TEXT("%B: string offset 0x%lx outside the string table"), file,
                     static_cast<unsigned long>(strx));
  zel_set_error(zel_error_bad_value);
  return nullptr;
}

zel_hash_entry* aout_32_link_hash_newfunc(zel_hash_entry* entry, zel_hash_table* table,
                                          const char* name) {
  // A caller with a larger entry type passes in its own allocation; only a null entry is allocated
  // here.
  if (entry == nullptr) {
    entry = static_cast<zel_hash_entry*>(zel_hash_allocate(table, sizeof(aout_link_entry)));
    if (entry == nullptr) return nullptr;
  }
  // The generic part is set up first, then the a.out fields behind it.
  entry = _zel_link_hash_newfunc(entry, table, name);
  if (entry == nullptr) return nullptr;
  auto* h = reinterpret_cast<aout_link_entry*>(entry);
  h->written = false;
  h->indx = -1;
  return entry;
}

bool aout_32_link_hash_table_init(zel_link_hash_table* table, zel* file,
                                  zel_hash_newfunc_t newfunc, unsigned int entry_size) {
  return _zel_link_hash_table_init(table, file, newfunc, entry_size);
}

zel_link_hash_table* aout_32_link_hash_table_create(zel* file) {
  auto* ret = static_cast<zel_link_hash_table*>(zel_malloc(sizeof(zel_link_hash_table)));
  if (ret == nullptr) return nullptr;
  if (!aout_32_link_hash_table_init(ret, file, aout_32_link_hash_newfunc, sizeof(aout_link_entry))) {
    // The table is not yet handed to anyone, so a failed setup has to free it here.
    std::free(ret);
    return nullptr;
  }
  return ret;
}

bool aout_32_link_add_symbols(zel* file, zel_link_info* info) {
  switch (file->format) {
    case zel_object:
      return aout_link_add_object_symbols(file, info);
    case zel_archive:
      // The generic code walks the archive and leaves the decision on a member to the callback.
      return _zel_generic_link_add_archive_symbols(file, info, aout_link_check_archive_element);
    default:
      zel_set_error(zel_error_wrong_format);
      return false;
  }
}

// Pointers and counts are cleared along with the memory, so a second call does no harm and a later
// walk finds no records. The sym_hashes array is left alone.
bool aout_link_free_symbols(zel* file) {
  aout_file_info* a = adata(file);
  std::free(a->external_syms);
  a->external_syms = nullptr;
  a->external_sym_count = 0;
  std::free(a->external_strings);
  a->external_strings = nullptr;
  a->external_string_size = 0;
  return true;
}
