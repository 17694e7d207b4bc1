// Minimal symbols: collecting them in bunches during a read, installing them sorted and
// compacted with their two name hashes, and the lookups by name and by pc.
#include "dorv/objfiles/minsyms.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/types/cp_abi.h"
#include "dorv/text/utils.h"
#include "zel/zel.h"

namespace {

// Entries are collected in fixed bunches so that recording never moves earlier ones.
constexpr int BUNCH_SIZE = 127;
struct msym_bunch {
  msym_bunch* next;
  minimal_symbol contents[BUNCH_SIZE];
};

struct {
  msym_bunch* msym_bunch;
  int msym_bunch_index = BUNCH_SIZE;
  int msym_count;
} collection;

void discard_minimal_symbols(void*) {
  while (collection.msym_bunch != nullptr) {
    msym_bunch* next = collection.msym_bunch->next;
    xfree(collection.msym_bunch);
    collection.msym_bunch = next;
  }
}

// Address order; equal addresses by name, a nameless entry after a named one.
bool compare_minimal_symbols(const minimal_symbol& a, const minimal_symbol& b) {
  if (a.ginfo.value.address != b.ginfo.value.address) return a.ginfo.value.address < b.ginfo.value.address;
  const char* n1 = a.ginfo.name;
  const char* n2 = b.ginfo.name;
  if (n1 != nullptr && n2 != nullptr) return strcmp(n1, n2) < 0;
  return n1 != nullptr && n2 == nullptr;
}

int compact_minimal_symbols(minimal_symbol* msymbol, int mcount) {
  if (mcount <= 0) return mcount;
  minimal_symbol* copyfrom = msymbol;
  minimal_symbol* copyto = msymbol;
  while (copyfrom < msymbol + mcount - 1) {
    if (copyfrom->ginfo.value.address == (copyfrom + 1)->ginfo.value.address &&
        strcmp(copyfrom->ginfo.name, (copyfrom + 1)->ginfo.name) == 0) {
      if ((copyfrom + 1)->type == mst_unknown) (copyfrom + 1)->type = copyfrom->type;
      copyfrom++;
    } else {
      *copyto++ = *copyfrom++;
    }
  }
  *copyto++ = *copyfrom++;
  return static_cast<int>(copyto - msymbol);
}

void build_minimal_symbol_hash_tables(objfile* objfile) {
  std::fill(objfile->msymbol_hash, objfile->msymbol_hash + MINIMAL_SYMBOL_HASH_SIZE, nullptr);
  std::fill(objfile->msymbol_demangled_hash, objfile->msymbol_demangled_hash + MINIMAL_SYMBOL_HASH_SIZE, nullptr);
  for (int i = 0; i < objfile->minimal_symbol_count; i++) {
    minimal_symbol* msym = &objfile->msymbols[i];
    msym->hash_next = nullptr;
    add_minsym_to_hash_table(msym, objfile->msymbol_hash);
    msym->demangled_hash_next = nullptr;
    if (SYMBOL_SEARCH_NAME(msym) != msym->ginfo.name)
      add_minsym_to_demangled_hash_table(msym, objfile->msymbol_demangled_hash);
  }
}

}  // namespace

unsigned int msymbol_hash_iw(const char* string) {
  unsigned int hash = 0;
  while (*string && *string != '(') {
    // Only white space and '[' (an ABI tag) can be skipped.
    auto c = static_cast<unsigned char>(*string);
    if (c <= ' ' || c >= 0x7f || c == '[') {
      while (isspace(static_cast<unsigned char>(*string))) ++string;
      string = skip_abi_tags(string);
    }
    if (*string && *string != '(') {
      hash = hash * 67 + static_cast<unsigned int>(static_cast<int>(static_cast<signed char>(*string))) - 113;
      ++string;
    }
  }
  return hash;
}

unsigned int msymbol_hash(const char* string) {
  unsigned int hash = 0;
  for (; *string; ++string)
    hash = hash * 67 + static_cast<unsigned int>(static_cast<int>(static_cast<signed char>(*string))) - 113;
  return hash;
}

void add_minsym_to_hash_table(minimal_symbol* sym, minimal_symbol** table) {
  if (sym->hash_next == nullptr) {
    unsigned int hash = msymbol_hash(sym->ginfo.name) % MINIMAL_SYMBOL_HASH_SIZE;
    sym->hash_next = table[hash];
    table[hash] = sym;
  }
}

void add_minsym_to_demangled_hash_table(minimal_symbol* sym, minimal_symbol** table) {
  if (sym->demangled_hash_next == nullptr) {
    unsigned int hash = msymbol_hash_iw(SYMBOL_SEARCH_NAME(sym)) % MINIMAL_SYMBOL_HASH_SIZE;
    sym->demangled_hash_next = table[hash];
    table[hash] = sym;
  }
}

void init_minimal_symbol_collection() {
  collection.msym_count = 0;
  collection.msym_bunch = nullptr;
  collection.msym_bunch_index = BUNCH_SIZE;
}

cleanup* make_cleanup_discard_minimal_symbols() { return make_cleanup(discard_minimal_symbols, nullptr); }

void prim_record_minimal_symbol(const char* name, CORE_ADDR address, minimal_symbol_type ms_type, objfile* objfile) {
  int section;
  switch (ms_type) {
    case mst_text:
    case mst_file_text:
    case mst_solib_trampoline:
      section = SECT_OFF_TEXT(objfile);
      break;
    case mst_data:
    case mst_file_data:
      section = SECT_OFF_DATA(objfile);
      break;
    case mst_bss:
    case mst_file_bss:
      section = SECT_OFF_BSS(objfile);
      break;
    default:
      section = -1;
  }
  prim_record_minimal_symbol_and_info(name, address, ms_type, nullptr, section, nullptr, objfile);
}

minimal_symbol* prim_record_minimal_symbol_and_info(const char* name, CORE_ADDR address, minimal_symbol_type ms_type,
                                                    char* info, int section, zel_section* zel_section,
                                                    objfile* objfile) {
  if (ms_type == mst_file_text) {
    // Markers that some compilers leave in every object.
    if (name[0] == 'g' && (strcmp(name, "gcc_compiled.") == 0 || strcmp(name, "gcc2_compiled.") == 0))
      return nullptr;
  }
  if (objfile->ozel != nullptr && name[0] != '\0' && name[0] == get_symbol_leading_char(objfile->ozel)) ++name;
  if (ms_type == mst_file_text && strncmp(name, "__rez_compiled", 14) == 0) return nullptr;

  if (collection.msym_bunch_index == BUNCH_SIZE) {
    auto* bunch = static_cast<msym_bunch*>(xmalloc(sizeof(msym_bunch)));
    collection.msym_bunch_index = 0;
    bunch->next = collection.msym_bunch;
    collection.msym_bunch = bunch;
  }
  minimal_symbol* msymbol = &collection.msym_bunch->contents[collection.msym_bunch_index];
  memset(msymbol, 0, sizeof *msymbol);
  symbol_init_language_specific(&msymbol->ginfo, language_auto);
  symbol_set_names(&msymbol->ginfo, name, static_cast<int>(strlen(name)), objfile);
  msymbol->ginfo.value.address = address;
  msymbol->ginfo.section = static_cast<short>(section);
  msymbol->ginfo.zsection = zel_section;
  msymbol->type = static_cast<unsigned char>(ms_type);
  msymbol->info = info;
  collection.msym_bunch_index++;
  collection.msym_count++;
  objfile->stats.n_minsyms++;
  return msymbol;
}

void install_minimal_symbols(objfile* objfile) {
  if (collection.msym_count <= 0) return;
  // Sorted and compacted in a scratch array, then copied to the obstack at its final size.
  std::vector<minimal_symbol> all(objfile->msymbols, objfile->msymbols + objfile->minimal_symbol_count);
  all.reserve(all.size() + collection.msym_count);
  int bindex = collection.msym_bunch_index;
  for (msym_bunch* bunch = collection.msym_bunch; bunch != nullptr; bunch = bunch->next) {
    all.insert(all.end(), bunch->contents, bunch->contents + bindex);
    bindex = BUNCH_SIZE;
  }
  collection.msym_bunch_index = BUNCH_SIZE;

  std::stable_sort(all.begin(), all.end(), compare_minimal_symbols);
  int mcount = compact_minimal_symbols(all.data(), static_cast<int>(all.size()));

  auto* msymbols = static_cast<minimal_symbol*>(obstack_alloc(&objfile->objfile_obstack, (mcount + 1) * sizeof(minimal_symbol)));
  memcpy(msymbols, all.data(), mcount * sizeof(minimal_symbol));
  memset(&msymbols[mcount], 0, sizeof(minimal_symbol));
  msymbols[mcount].ginfo.language = language_unknown;
  objfile->minimal_symbol_count = mcount;
  objfile->msymbols = msymbols;

  // The first current-ABI name with a demangled form chooses that C++ ABI for "auto".
  for (int i = 0; i < mcount; i++) {
    const char* name = msymbols[i].ginfo.name;
    if (name[0] == '_' && name[1] == 'Z' && SYMBOL_DEMANGLED_NAME(&msymbols[i]) != nullptr) {
      // Only an ABI that is built can become the default.
      if (find_cp_abi("ixo-v3") != nullptr) set_cp_abi_as_auto_default("ixo-v3");
      break;
    }
  }
  build_minimal_symbol_hash_tables(objfile);
}

void msymbols_sort(objfile* objfile) {
  // Moving every section by one amount keeps the order, and with it the hash chains.
  if (std::is_sorted(objfile->msymbols, objfile->msymbols + objfile->minimal_symbol_count, compare_minimal_symbols))
    return;
  std::stable_sort(objfile->msymbols, objfile->msymbols + objfile->minimal_symbol_count, compare_minimal_symbols);
  build_minimal_symbol_hash_tables(objfile);
}

minimal_symbol* lookup_minimal_symbol(const char* name, const char* sfile, objfile* objf) {
  minimal_symbol* found_symbol = nullptr;
  minimal_symbol* found_file_symbol = nullptr;
  minimal_symbol* trampoline_symbol = nullptr;
  unsigned int hash = msymbol_hash(name) % MINIMAL_SYMBOL_HASH_SIZE;
  unsigned int dem_hash = msymbol_hash_iw(name) % MINIMAL_SYMBOL_HASH_SIZE;

  if (sfile != nullptr) {
    if (const char* p = strrchr(sfile, '/')) sfile = p + 1;
  }

  for (objfile* objfile = object_files; objfile != nullptr && found_symbol == nullptr; objfile = objfile->next) {
    if (objf != nullptr && objf != objfile && objf->separate_debug_objfile != objfile) continue;
    for (int pass = 1; pass <= 2 && found_symbol == nullptr; pass++) {
      minimal_symbol* msymbol = pass == 1 ? objfile->msymbol_hash[hash] : objfile->msymbol_demangled_hash[dem_hash];
      while (msymbol != nullptr && found_symbol == nullptr) {
        const char* dem = SYMBOL_DEMANGLED_NAME(msymbol);
        if (strcmp(msymbol->ginfo.name, name) == 0 || (dem != nullptr && strcmp_iw(dem, name) == 0)) {
          switch (msymbol->type) {
            case mst_file_text:
            case mst_file_data:
            case mst_file_bss:
              if (sfile == nullptr || (msymbol->filename != nullptr && strcmp(msymbol->filename, sfile) == 0))
                found_file_symbol = msymbol;
              break;
            case mst_solib_trampoline:
              if (trampoline_symbol == nullptr) trampoline_symbol = msymbol;
              break;
            default:
              found_symbol = msymbol;
              break;
          }
        }
        msymbol = pass == 1 ? msymbol->hash_next : msymbol->demangled_hash_next;
      }
    }
  }
  if (found_symbol != nullptr) return found_symbol;
  if (found_file_symbol != nullptr) return found_file_symbol;
  return trampoline_symbol;
}

minimal_symbol* lookup_minimal_symbol_text(const char* name, objfile* objf) {
  minimal_symbol* found_file_symbol = nullptr;
  unsigned int hash = msymbol_hash(name) % MINIMAL_SYMBOL_HASH_SIZE;
  for (objfile* objfile = object_files; objfile != nullptr; objfile = objfile->next) {
    if (objf != nullptr && objf != objfile && objf->separate_debug_objfile != objfile) continue;
    for (minimal_symbol* msymbol = objfile->msymbol_hash[hash]; msymbol != nullptr; msymbol = msymbol->hash_next) {
      if (strcmp(msymbol->ginfo.name, name) != 0) continue;
      if (msymbol->type == mst_text) return msymbol;
      if (msymbol->type == mst_file_text) found_file_symbol = msymbol;
    }
  }
  return found_file_symbol;
}

namespace {

// The best minimal symbol of one objfile for pc, or null.
minimal_symbol* lookup_in_objfile_by_pc(objfile* objfile, CORE_ADDR pc, zel_section* section) {
  minimal_symbol* msymbol = objfile->msymbols;
  int count = objfile->minimal_symbol_count;
  if (msymbol == nullptr || count <= 0 || pc < msymbol[0].ginfo.value.address) return nullptr;

  int lo = 0;
  int hi = count - 1;
  if (msymbol[hi].ginfo.value.address > pc) {
    while (msymbol[hi].ginfo.value.address > pc) {
      int mid = (lo + hi) / 2;
      if (msymbol[mid].ginfo.value.address >= pc || lo == mid)
        hi = mid;
      else
        lo = mid;
    }
  }
  // hi ends on the last of the entries with its address.
  while (hi < count - 1 && msymbol[hi].ginfo.value.address == msymbol[hi + 1].ginfo.value.address) hi++;

  int best_zero_sized = -1;
  while (hi >= 0) {
    const minimal_symbol& m = msymbol[hi];
    if (m.type == mst_abs) {
      hi--;
      continue;
    }
    if (section != nullptr && m.ginfo.zsection != nullptr && !matching_zel_sections(m.ginfo.zsection, section)) {
      hi--;
      continue;
    }
    if (m.size == 0 && best_zero_sized == -1) {
      best_zero_sized = hi;
      hi--;
      continue;
    }
    if (m.size == 0) {
      hi--;
      continue;
    }
    // A sized symbol that ends at or before pc, inside the extent of the one before it
    // (a nested symbol): the enclosing one is wanted.
    if (hi > 0 && pc >= m.ginfo.value.address + m.size &&
        pc < msymbol[hi - 1].ginfo.value.address + msymbol[hi - 1].size) {
      hi--;
      continue;
    }
    break;
  }
  if (best_zero_sized != -1 && (hi < 0 || msymbol[hi].size == 0)) hi = best_zero_sized;
  if (hi >= 0 && msymbol[hi].size != 0 && pc >= msymbol[hi].ginfo.value.address + msymbol[hi].size) {
    if (best_zero_sized == -1) return nullptr;
    hi = best_zero_sized;
  }
  return hi >= 0 ? &msymbol[hi] : nullptr;
}

}  // namespace

minimal_symbol* lookup_minimal_symbol_by_pc_section(CORE_ADDR pc, zel_section* section) {
  obj_section* pc_section = find_pc_section(pc);
  if (pc_section == nullptr) return nullptr;
  objfile* owner = pc_section->objfile;
  // The separate debug file first, then the file itself.
  objfile* order[2] = {owner->separate_debug_objfile != nullptr ? owner->separate_debug_objfile : owner,
                       owner->separate_debug_objfile != nullptr ? owner : nullptr};
  minimal_symbol* best = nullptr;
  for (objfile* objfile : order) {
    if (objfile == nullptr) continue;
    minimal_symbol* m = lookup_in_objfile_by_pc(objfile, pc, section);
    if (m != nullptr && (best == nullptr || best->ginfo.value.address < m->ginfo.value.address)) best = m;
  }
  return best;
}

minimal_symbol* lookup_minimal_symbol_by_pc(CORE_ADDR pc) {
  obj_section* section = find_pc_section(pc);
  if (section == nullptr) return nullptr;
  return lookup_minimal_symbol_by_pc_section(pc, section->the_zel_section);
}

minimal_symbol* lookup_solib_trampoline_symbol_by_pc(CORE_ADDR pc) {
  minimal_symbol* msymbol = lookup_minimal_symbol_by_pc(pc);
  if (msymbol != nullptr && msymbol->type == mst_solib_trampoline) return msymbol;
  return nullptr;
}

CORE_ADDR find_solib_trampoline_target(frame_info*, CORE_ADDR pc) {
  minimal_symbol* tsymbol = lookup_solib_trampoline_symbol_by_pc(pc);
  if (tsymbol == nullptr || tsymbol->ginfo.name == nullptr) return 0;
  objfile* objfile;
  minimal_symbol* msymbol;
  ALL_MSYMBOLS(objfile, msymbol) {
    if (msymbol->type == mst_text && strcmp(msymbol->ginfo.name, tsymbol->ginfo.name) == 0)
      return msymbol->ginfo.value.address;
  }
  return 0;
}

int get_symbol_leading_char(zel* file) {
  if (file != nullptr) return file->target->symbol_leading_char;
  if (symfile_objfile != nullptr && symfile_objfile->ozel != nullptr)
    return symfile_objfile->ozel->target->symbol_leading_char;
  return 0;
}
