// The stabs first pass: one linear scan over every entry that records the a.out linker
// symbols as minimal symbols and builds one partial symtab per compilation unit, with
// the header files it includes and the units it depends on; and the dynamic symbols of a
// stripped a.out shared object.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/shell/interps.h"
#include "dorv/objfiles/elfread.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/stabs/stabs_internal.h"
#include "dorv/stabs/stream.h"
#include "dorv/symtab/buildsym.h"
#include "dorv/symtab/complaints.h"
#include "dorv/target/target.h"
#include "dorv/types/cp_abi.h"
#include "dorv/text/utils.h"
#include "zel/flags.h"
#include "zel/zel.h"

int symfile_relocatable;
int block_address_function_relative;
// The latest function's stab string, still with its colon and type text, so users cut it at the
// colon. The string is not copied here.
const char* last_function_name;

void read_dbx_symtab(objfile* objfile);
void read_dbx_dynamic_symtab(objfile* objfile);

using namespace ixo::stabs;

namespace {

// Starts each scan at all ones, meaning no text symbol yet. record_minimal_symbol lowers it, and
// the last unit of the file uses it to work out where its text ends.
CORE_ADDR lowest_text_address;
// Stays set for the rest of the scan once one line entry is seen, so from then on end_psymtab
// keeps units that would otherwise count as empty.
int has_line_numbers;
// The language given to new partial symbols. start_psymtab sets it from the source name, and
// header names may change it through note_language.
enum language psymtab_language = language_unknown;

// Ties a header's name and instance value to the unit that holds its full stabs, so that a later
// N_EXCL with the same pair can find that unit.
struct bincl_entry {
  const char* name;
  int instance;
  partial_symtab* pst;
};

// True where N_SO and function entries may carry 0 in place of an address. The readers below then
// take 0 as unknown and look for the address elsewhere.
bool sofun_address_maybe_missing() { return dorvarch_sofun_address_maybe_missing(current_dorvarch) != 0; }

// An unknown extension changes nothing, and a name deduced as C does not turn a C++ unit back into
// C, since C++ units include such headers too.
void note_language(const char* name) {
  enum language lang = deduce_language_from_filename(name);
  if (lang != language_unknown && (lang != language_c || psymtab_language != language_cplus)) psymtab_language = lang;
}

// Expects an address that has already been moved by its section offset. A type without a case of
// its own is still recorded, as mst_unknown with section index -1.
void record_minimal_symbol(const char* name, CORE_ADDR address, int type, objfile* objfile) {
  stabs_file_info* info = stabs_file_info_of(objfile);
  minimal_symbol_type ms_type;
  int section;
  zel_section* zsect;
  switch (type) {
    case STAB_N_TEXT | STAB_N_EXT:
      ms_type = mst_text;
      section = objfile->sect_index_text;
      zsect = info->text_section;
      break;
    case STAB_N_TEXT:
    case N_NBTEXT:
    case STAB_N_FN:
    case STAB_N_FN_SEQ:
      ms_type = mst_file_text;
      section = objfile->sect_index_text;
      zsect = info->text_section;
      break;
    case STAB_N_DATA | STAB_N_EXT:
    case STAB_N_SETV | STAB_N_EXT:
      ms_type = mst_data;
      section = objfile->sect_index_data;
      zsect = info->data_section;
      break;
    case STAB_N_DATA: {
      const char* tempstring = name;
      char leading = get_symbol_leading_char(objfile->ozel);
      // The vtable test wants the name without the target's prefix character, while __DYNAMIC is
      // compared with the name as it stands.
      if (leading != '\0' && *tempstring == leading) ++tempstring;
      // These two kinds are local in the symbol table but recorded as mst_data, because resolving
      // globals skips the mst_file kinds.
      ms_type = strcmp("__DYNAMIC", name) == 0 || is_vtable_name(tempstring) ? mst_data : mst_file_data;
      section = objfile->sect_index_data;
      zsect = info->data_section;
      break;
    }
    case STAB_N_SETV:
      ms_type = mst_file_data;
      section = objfile->sect_index_data;
      zsect = info->data_section;
      break;
    case STAB_N_BSS | STAB_N_EXT:
      ms_type = mst_bss;
      section = objfile->sect_index_bss;
      zsect = info->bss_section;
      break;
    case STAB_N_BSS:
      ms_type = mst_file_bss;
      section = objfile->sect_index_bss;
      zsect = info->bss_section;
      break;
    case STAB_N_ABS | STAB_N_EXT:
      ms_type = mst_abs;
      section = -1;
      zsect = nullptr;
      break;
    default:
      ms_type = mst_unknown;
      section = -1;
      zsect = nullptr;
      break;
  }
  if ((ms_type == mst_file_text || ms_type == mst_text) && address < lowest_text_address) lowest_text_address = address;
  prim_record_minimal_symbol_and_info(name, address, ms_type, nullptr, section, zsect, objfile);
}

// The first entry matching both name and instance wins. A miss gives a complaint and null, and the
// caller then records no dependency.
partial_symtab* find_corresponding_bincl_psymtab(const std::vector<bincl_entry>& bincls, const char* name,
                                                 int instance) {
  for (const bincl_entry& b : bincls)
    if (b.instance == instance && strcmp(name, b.name) == 0) return b.pst;
  complaint(symfile_complaints, _("\"repeated\" header file %s not previously seen, at symtab pos %d"), name, symnum);
  return nullptr;
}

// Scans the enumerators of a 't' or 'T' stab (text after the descriptor pair) into
// constants of the static list.
void scan_enumerators(const char* p, objfile* objfile) {
  while ((*p >= '0' && *p <= '9') || *p == '(' || *p == ',' || *p == ')' || *p == '=') p++;
  // The loop above has stepped over the type number and '='. In "(0,20)=ered:0,green:1,;" it stops
  // at 'e'; any other letter means the type is not an enum and has no constants to list.
  if (*p != 'e') return;
  p++;
  // A '-' after the 'e' starts a prefix that runs to the next colon. The first enumerator name
  // begins after it.
  if (*p == '-') {
    p = strchr(p, ':');
    if (p == nullptr) return;
    p++;
  }
  // With "red:0,green:1,;" the first turn adds "red" with length 3 and moves past the comma, the
  // second adds "green", and ';' ends the loop.
  while (*p != '\0' && *p != ';' && *p != ',') {
    // The list may go on in the next stab's string. p then points into that new string, so no
    // pointer into the old one may be used afterwards.
    if (continues_here(p)) {
      p = next_symbol_text_func(objfile);
      continue;
    }
    const char* colon = strchr(p, ':');
    // Malformed text ends the scan quietly. The constants added so far stay in the list.
    if (colon == nullptr) return;
    add_psymbol_to_list(p, static_cast<int>(colon - p), VAR_DOMAIN, LOC_CONST, &objfile->static_psymbols, 0, 0,
                        psymtab_language, objfile);
    // The number between colon and comma is skipped: a partial symbol needs just the name, and its
    // value is stored as 0.
    p = strchr(colon, ',');
    if (p == nullptr) return;
    p++;
  }
}

}  // namespace

namespace ixo::stabs {

// On a negative index this complains and leaves *out untouched. Callers either skip the symbol or
// start from 0 and go on with no offset.
bool stabs_section_offset(const objfile* objfile, int index, const char* what, CORE_ADDR* out) {
  if (index < 0) {
    complaint(symfile_complaints, _("%s (stabs)"), what);
    return false;
  }
  *out = objfile->section_offsets[index];
  return true;
}

}  // namespace ixo::stabs

// Opens a unit and saves what a later full read needs to find its stabs again. ldsymoff is the
// byte offset of the unit's first entry, and the entry size and table offsets are copied because
// they are globals that the next file or unit changes.
partial_symtab* start_psymtab(objfile* objfile, const char* filename, CORE_ADDR textlow, int ldsymoff,
                              partial_symbol** global_syms, partial_symbol** static_syms) {
  partial_symtab* pst =
      start_psymtab_common(objfile, objfile->section_offsets, filename, textlow, global_syms, static_syms);
  auto* loc = static_cast<stabs_psymtab_loc*>(obstack_alloc(&objfile->objfile_obstack, sizeof(stabs_psymtab_loc)));
  // Also sets ldsymlen to 0, which holds until end_psymtab learns where the unit stops.
  memset(loc, 0, sizeof *loc);
  loc->ldsymoff = ldsymoff;
  loc->symbol_size = symbol_size;
  loc->symbol_offset = symbol_table_offset;
  loc->file_string_offset = file_string_table_offset;
  pst->read_symtab_private = loc;
  pst->read_symtab = dbx_psymtab_to_symtab;
  elfstab_offset_sections(objfile, pst);
  psymtab_language = deduce_language_from_filename(filename);
  return pst;
}

// Closes a unit: fixes its length, text range and symbol counts, copies its dependencies and makes
// a psymtab for each included file. Returns null if the unit was empty and has been discarded, so
// pst must not be used after the call without checking.
partial_symtab* end_psymtab(partial_symtab* pst, const char** include_list, int num_includes,
                            int capping_symbol_offset, CORE_ADDR capping_text, partial_symtab** dependency_list,
                            int number_dependencies, int textlow_not_set) {
  objfile* objfile = pst->objfile;
  auto* loc = static_cast<stabs_psymtab_loc*>(pst->read_symtab_private);
  // Both values are byte offsets. With 12-byte entries, a unit from entry 10 up to entry 50 has
  // ldsymoff 120, capping offset 600 and ldsymlen 480. A capping offset of -1 leaves the length
  // alone.
  if (capping_symbol_offset != -1 && loc != nullptr) loc->ldsymlen = capping_symbol_offset - loc->ldsymoff;
  pst->texthigh = capping_text;
  // With no end address given, the unit ends where its last function does: the minimal symbol's
  // address plus its size. For "main:F1" the name looked up is "main", then "main_" for compilers
  // that append an underscore.
  if (pst->texthigh == 0 && last_function_name != nullptr && sofun_address_maybe_missing()) {
    const char* colon = strchr(last_function_name, ':');
    std::string name(last_function_name, colon != nullptr ? colon - last_function_name : strlen(last_function_name));
    minimal_symbol* minsym = lookup_minimal_symbol(name.c_str(), pst->filename, objfile);
    if (minsym == nullptr) minsym = lookup_minimal_symbol((name + "_").c_str(), pst->filename, objfile);
    if (minsym != nullptr) pst->texthigh = SYMBOL_VALUE_ADDRESS(minsym) + static_cast<CORE_ADDR>(minsym->size);
    // Cleared so that a following unit without functions does not take its end from this one.
    last_function_name = nullptr;
  }
  if (sofun_address_maybe_missing()) {
    // No address was ever found for this unit, so its range is made empty.
    if (textlow_not_set) {
      pst->textlow = pst->texthigh;
    } else {
      // Other units of the file that have a start but no end are taken to end where this one
      // starts.
      for (partial_symtab* p1 = objfile->psymtabs; p1 != nullptr; p1 = p1->next)
        if (p1 != pst && p1->texthigh == 0 && p1->textlow != 0) p1->texthigh = pst->textlow;
    }
  }
  // The unit's symbols are those from its starting offset to the list's current end: offset 40 and
  // end 55 give 15. This holds because one unit is open at a time, and it must be done before
  // sorting.
  pst->n_global_syms = static_cast<int>(objfile->global_psymbols.next - (objfile->global_psymbols.list + pst->globals_offset));
  pst->n_static_syms = static_cast<int>(objfile->static_psymbols.next - (objfile->static_psymbols.list + pst->statics_offset));
  pst->number_of_dependencies = number_dependencies;
  // Copied to the objfile's obstack because the caller clears its vector as soon as this returns.
  if (number_dependencies > 0) {
    pst->dependencies = static_cast<partial_symtab**>(
        obstack_alloc(&objfile->objfile_obstack, number_dependencies * sizeof(partial_symtab*)));
    memcpy(pst->dependencies, dependency_list, number_dependencies * sizeof(partial_symtab*));
  } else {
    pst->dependencies = nullptr;
  }
  // An included file gets a psymtab with no symbols and no text range. Its one dependency is the
  // including unit, which is where its contents are found.
  for (int i = 0; i < num_includes; i++) {
    partial_symtab* subpst = allocate_psymtab(include_list[i], objfile);
    subpst->section_offsets = pst->section_offsets;
    auto* subloc = static_cast<stabs_psymtab_loc*>(obstack_alloc(&objfile->objfile_obstack, sizeof(stabs_psymtab_loc)));
    memset(subloc, 0, sizeof *subloc);
    subpst->read_symtab_private = subloc;
    subpst->textlow = subpst->texthigh = 0;
    subpst->dependencies = static_cast<partial_symtab**>(obstack_alloc(&objfile->objfile_obstack, sizeof(partial_symtab*)));
    subpst->dependencies[0] = pst;
    subpst->number_of_dependencies = 1;
    subpst->globals_offset = subpst->n_global_syms = subpst->statics_offset = subpst->n_static_syms = 0;
    subpst->readin = 0;
    subpst->symtab = nullptr;
    subpst->read_symtab = pst->read_symtab;
  }
  sort_pst_symbols(pst);
  // A unit with includes must survive, since the include psymtabs made above point to it, and so
  // do the N_BINCL records, which are added together with an include.
  if (num_includes == 0 && number_dependencies == 0 && pst->n_global_syms == 0 && pst->n_static_syms == 0 &&
      !has_line_numbers) {
    discard_psymtab(pst);
    return nullptr;
  }
  return pst;
}

// Looks up the name before the colon, plain and then with "_" appended, first within filename and
// then without that limit. Returns 0 when nothing is found, which callers treat as an unknown
// address.
CORE_ADDR find_stab_function_addr(const char* namestring, const char* filename, objfile* objfile) {
  const char* colon = strchr(namestring, ':');
  std::string p(namestring, colon != nullptr ? colon - namestring : strlen(namestring));
  minimal_symbol* msym = lookup_minimal_symbol(p.c_str(), filename, objfile);
  if (msym == nullptr) msym = lookup_minimal_symbol((p + "_").c_str(), filename, objfile);
  // With a null filename the first two lookups were already unrestricted, so repeating them would
  // gain nothing.
  if (msym == nullptr && filename != nullptr) {
    msym = lookup_minimal_symbol(p.c_str(), nullptr, objfile);
    if (msym == nullptr) msym = lookup_minimal_symbol((p + "_").c_str(), nullptr, objfile);
  }
  return msym != nullptr ? SYMBOL_VALUE_ADDRESS(msym) : 0;
}

// N_SO entries open and close units, and the entries between them add symbols, includes and
// dependencies to the open one, pst. At most one unit is open at a time, and pst is null between
// units. The cursor (symnum, symbuf_idx) is global because fetching continuation strings moves
// through the same entries.
void read_dbx_symtab(objfile* objfile) {
  zel* file = objfile->ozel;
  stabs_file_info* info = stabs_file_info_of(objfile);
  use_string_table(objfile);
  file_string_table_offset = 0;
  next_file_string_table_offset = 0;
  std::vector<const char*> includes;
  std::vector<partial_symtab*> dependencies;
  includes.reserve(30);
  dependencies.reserve(30);
  std::vector<bincl_entry> bincls;
  bincls.reserve(20);
  lowest_text_address = static_cast<CORE_ADDR>(-1);
  // The last function's name points into this object's strings: none from an earlier one.
  last_function_name = nullptr;
  symfile_zel = file;
  symbuf_end = symbuf_idx = 0;
  next_symbol_text_func = dbx_next_symbol_text;
  partial_symtab* pst = nullptr;
  int textlow_not_set = 1;
  has_line_numbers = 0;
  bool past_first_source_file = false;
  const char* dirname_nso = nullptr;
  int first_so_symnum = 0;
  // Can never equal symnum - 1, which is at least -1, so the first N_SO always starts a new group.
  int prev_so_symnum = -10;
  CORE_ADDR last_function_start = 0;
  // The index whose offset moves global and static variables. An object without a data section
  // falls back to bss, then rodata; if all are missing, each such variable is skipped with a
  // complaint.
  int data_sect_index = objfile->sect_index_data;
  if (data_sect_index == -1) data_sect_index = objfile->sect_index_bss;
  if (data_sect_index == -1) data_sect_index = objfile->sect_index_rodata;

  // Needs an open unit, as end_psymtab dereferences pst. The includes and dependencies are emptied
  // for the next unit, but bincls is kept because N_EXCL refers to headers of earlier units.
  auto close_psymtab = [&](int capping, CORE_ADDR text_high, int tns) {
    end_psymtab(pst, includes.data(), static_cast<int>(includes.size()), capping, text_high, dependencies.data(),
                static_cast<int>(dependencies.size()), tns);
    pst = nullptr;
    includes.clear();
    dependencies.clear();
  };

  symnum_limit = info->symcount;
  for (symnum = 0; symnum < info->symcount; symnum++) {
    QUIT;
    if (deprecated_interactive_hook != nullptr) deprecated_interactive_hook();
    // Must come before the type byte is read straight from the buffer below, which bypasses
    // next_entry.
    if (symbuf_idx == symbuf_end) fill_symbuf(file);
    // Line entries only say that the file has line numbers.
    if (symbuf[static_cast<size_t>(symbuf_idx) * symbol_size + 4] == N_SLINE) {
      has_line_numbers = 1;
      // next_entry is not called on this path, so the index is moved by hand. Otherwise the next
      // turn would read the same entry again.
      symbuf_idx++;
      continue;
    }
    stab_entry e;
    next_entry(&e);
    objfile->stats.n_stabs++;
    CORE_ADDR offset = 0;
    switch (e.type) {
      case STAB_N_UNDF:
        if (processing_acc_compilation && e.strx == 1) {
          // A unit header: the unit's strings follow the previous unit's.
          past_first_source_file = true;
          file_string_table_offset = next_file_string_table_offset;
          // Added in 64 bits so that a large size cannot wrap before the check. If the next offset
          // is 0x1000 and the header's value is 0x250, this unit's strings start at 0x1000 and the
          // following unit's at 0x1250.
          uint64_t next = static_cast<uint64_t>(static_cast<uint32_t>(next_file_string_table_offset)) + e.value;
          if (next > INT32_MAX) error(_("string table offset backs up at %d"), symnum);
          next_file_string_table_offset = static_cast<int>(next);
        }
        break;
      case STAB_N_UNDF | STAB_N_EXT:
        // An undefined external with a nonzero value is a common symbol, and the value is its
        // size. The address therefore comes from the target, and the symbol is recorded just when
        // the lookup returns 0.
        if (e.value != 0) {
          CORE_ADDR reladdr;
          const char* name = set_namestring(objfile, &e);
          if (target_lookup_symbol(const_cast<char*>(name), &reladdr) == 0)
            record_minimal_symbol(name, reladdr, STAB_N_BSS | STAB_N_EXT, objfile);
        }
        break;
      case STAB_N_ABS | STAB_N_EXT:
        record_minimal_symbol(set_namestring(objfile, &e), e.value, e.type, objfile);
        break;
      case STAB_N_TEXT:
      case STAB_N_FN_SEQ:
      case STAB_N_FN:
      case N_NBTEXT: {
        if (!stabs_section_offset(objfile, objfile->sect_index_text, "sect_index_text not initialized", &offset)) break;
        CORE_ADDR valu = e.value + offset;
        const char* name = set_namestring(objfile, &e);
        size_t len = strlen(name);
        // A name such as "-lm" or "crt0.o" marks the start of a linked file rather than a
        // function, so it is not recorded but may end the open unit.
        if ((name[0] == '-' && name[1] == 'l') || (len >= 2 && strcmp(name + len - 2, ".o") == 0)) {
          // A marker below the unit's start does not end it. The end is the larger of the marker's
          // address and texthigh, which function end entries may have raised already.
          if (past_first_source_file && pst != nullptr && valu >= pst->textlow)
            close_psymtab(symnum * symbol_size, valu > pst->texthigh ? valu : pst->texthigh, textlow_not_set);
          else
            past_first_source_file = true;
        } else {
          record_minimal_symbol(name, valu, e.type, objfile);
        }
        break;
      }
      case STAB_N_TEXT | STAB_N_EXT:
      case N_NBTEXT | STAB_N_EXT:
        if (stabs_section_offset(objfile, objfile->sect_index_text, "sect_index_text not initialized", &offset))
          record_minimal_symbol(set_namestring(objfile, &e), e.value + offset, e.type, objfile);
        break;
      case STAB_N_DATA:
      case STAB_N_DATA | STAB_N_EXT:
      case N_NBDATA | STAB_N_EXT:
        if (stabs_section_offset(objfile, objfile->sect_index_data, "sect_index_data not initialized", &offset))
          record_minimal_symbol(set_namestring(objfile, &e), e.value + offset, e.type, objfile);
        break;
      case STAB_N_BSS:
      case STAB_N_BSS | STAB_N_EXT:
      case STAB_N_SETV | STAB_N_EXT:
      case N_NBBSS | STAB_N_EXT:
        if (stabs_section_offset(objfile, objfile->sect_index_bss, "Section index is uninitialized", &offset))
          record_minimal_symbol(set_namestring(objfile, &e), e.value + offset, e.type, objfile);
        break;
      case N_SO: {
        CORE_ADDR text_offset = 0;
        // The result is ignored on purpose of flow: without a text section the offset stays 0 and
        // the unit is still opened.
        stabs_section_offset(objfile, objfile->sect_index_text, "sect_index_text not initialized", &text_offset);
        CORE_ADDR valu = e.value + text_offset;
        // The flag is about to describe the new unit, but closing the old one needs the old value.
        int prev_textlow_not_set = textlow_not_set;
        if (e.value == 0 && sofun_address_maybe_missing()) {
          textlow_not_set = 1;
          valu = 0;
        } else {
          textlow_not_set = 0;
        }
        past_first_source_file = true;
        // A unit may open with two adjacent entries, the directory and then the file. With "/src/"
        // at entry 100 and "a.c" at 101, entry 100 closes the old unit and 101 joins its group, so
        // the psymtab starts at entry 100.
        if (prev_so_symnum != symnum - 1) {
          first_so_symnum = symnum;
          if (pst != nullptr)
            close_psymtab(symnum * symbol_size, valu > pst->texthigh ? valu : pst->texthigh, prev_textlow_not_set);
        }
        prev_so_symnum = symnum;
        const char* name = set_namestring(objfile, &e);
        // An empty name just ends a unit, which the code above has done. It also keeps name[len -
        // 1] below within the string.
        if (*name == '\0') break;
        size_t len = strlen(name);
        if (name[len - 1] == '/') {
          dirname_nso = name;
          break;
        }
        // A second file name directly after the first finds the psymtab open and leaves it
        // unchanged.
        if (pst == nullptr) {
          pst = start_psymtab(objfile, name, valu, first_so_symnum * symbol_size, objfile->global_psymbols.next,
                              objfile->static_psymbols.next);
          pst->dirname = const_cast<char*>(dirname_nso);
          // Used up, so that a later unit without a directory entry does not inherit this one.
          dirname_nso = nullptr;
        }
        break;
      }
      case N_BINCL: {
        const char* name = set_namestring(objfile, &e);
        note_language(name);
        if (pst == nullptr) {
          complaint(symfile_complaints, _("N_BINCL %s not in entries for any file, at symtab pos %d"), name, symnum);
          break;
        }
        // The entry's value serves as the instance number, telling apart copies of one header that
        // expanded differently.
        bincls.push_back({name, static_cast<int>(e.value), pst});
        includes.push_back(name);
        break;
      }
      case N_SOL: {
        const char* name = set_namestring(objfile, &e);
        note_language(name);
        // N_SOL also marks the return from a header to the main source file, which is not an
        // include of itself.
        if (pst != nullptr && strcmp(name, pst->filename) == 0) break;
        bool seen = false;
        for (const char* inc : includes)
          if (strcmp(name, inc) == 0) seen = true;
        // The same header can be named many times as lines alternate between files. Listing it
        // once avoids duplicate psymtabs.
        if (!seen) includes.push_back(name);
        break;
      }
      // Stands for a header whose stabs were left out here because an earlier unit holds an
      // identical copy. This unit must have that one read first, hence the dependency, added once
      // and never on itself.
      case N_EXCL: {
        const char* name = set_namestring(objfile, &e);
        partial_symtab* needed = find_corresponding_bincl_psymtab(bincls, name, static_cast<int>(e.value));
        if (needed != nullptr && needed != pst) {
          bool found = false;
          for (partial_symtab* d : dependencies)
            if (d == needed) found = true;
          if (!found) dependencies.push_back(needed);
        }
        break;
      }
      case N_ENDM:
        // The end of the module is known but not its address, so 0 is passed and end_psymtab
        // derives the end from the last function.
        if (pst != nullptr && sofun_address_maybe_missing()) close_psymtab(symnum * symbol_size, 0, textlow_not_set);
        break;
      case N_GSYM: case N_FUN: case N_STSYM: case N_LCSYM: case N_ROSYM: case N_PC: case N_M2C: case N_LSYM:
      case N_SCOPE: case N_NBSTS: case N_NBLCS: {
        const char* name = set_namestring(objfile, &e);
        // A nameless N_FUN ends the current function, and its value is the function's size. A
        // start of 0x1000 and a value of 0x40 raise texthigh to 0x1040 if it was lower.
        if (e.type == N_FUN && *name == '\0') {
          if (pst != nullptr) {
            CORE_ADDR valu = e.value + last_function_start;
            if (pst->texthigh == 0 || valu > pst->texthigh) pst->texthigh = valu;
          }
          break;
        }
        const char* p = strchr(name, ':');
        // Symbol stabs have the form name:descriptor. In "count:S(0,1)" namelen is 5 and the
        // switch sees 'S'. Without a colon there is no symbol to add.
        if (p == nullptr) break;
        int namelen = static_cast<int>(p - name);
        switch (p[1]) {
          case 'S': {
            if (!stabs_section_offset(objfile, data_sect_index, "sect_index_rodata not initialized", &offset)) break;
            CORE_ADDR valu = e.value + offset;
            if (dorvarch_static_transform_name_p(current_dorvarch)) {
              // Copied to give the hook a terminated name without the stab's type text. If it
              // returns null, the plain name is added below.
              std::string plain(name, namelen);
              char* transformed = dorvarch_static_transform_name(current_dorvarch, plain.data());
              if (transformed != nullptr) {
                add_psymbol_to_list(transformed, static_cast<int>(strlen(transformed)), VAR_DOMAIN, LOC_STATIC,
                                    &objfile->static_psymbols, 0, valu, psymtab_language, objfile);
                break;
              }
            }
            add_psymbol_to_list(name, namelen, VAR_DOMAIN, LOC_STATIC, &objfile->static_psymbols, 0, valu,
                                psymtab_language, objfile);
            break;
          }
          case 'G':
            if (!stabs_section_offset(objfile, data_sect_index, "sect_index_rodata not initialized", &offset)) break;
            add_psymbol_to_list(name, namelen, VAR_DOMAIN, LOC_STATIC, &objfile->global_psymbols, 0, e.value + offset,
                                psymtab_language, objfile);
            break;
          case 'T':
            // An empty name or a single space means an untagged type, which gets no symbol. Its
            // enumerators are still scanned below, since they can be looked up by their own names.
            if (namelen >= 2 || (namelen == 1 && name[0] != ' ')) {
              add_psymbol_to_list(name, namelen, STRUCT_DOMAIN, LOC_TYPEDEF, &objfile->static_psymbols,
                                  static_cast<int32_t>(e.value), 0, psymtab_language, objfile);
              // "Tt" declares tag and typedef at once, as for a C++ class, so the name goes into
              // both domains.
              if (p[2] == 't')
                add_psymbol_to_list(name, namelen, VAR_DOMAIN, LOC_TYPEDEF, &objfile->static_psymbols,
                                    static_cast<int32_t>(e.value), 0, psymtab_language, objfile);
            }
            scan_enumerators(p + 2, objfile);
            break;
          case 't':
            if (namelen != 0)
              add_psymbol_to_list(name, namelen, VAR_DOMAIN, LOC_TYPEDEF, &objfile->static_psymbols,
                                  static_cast<int32_t>(e.value), 0, psymtab_language, objfile);
            scan_enumerators(p + 2, objfile);
            break;
          case 'c':
            add_psymbol_to_list(name, namelen, VAR_DOMAIN, LOC_CONST, &objfile->static_psymbols,
                                static_cast<int32_t>(e.value), 0, psymtab_language, objfile);
            break;
          case 'f':
          case 'F': {
            if (pst == nullptr)
              complaint(symfile_complaints, _("function `%s' appears to be defined outside of all compilation units"),
                        std::string(name, namelen).c_str());
            CORE_ADDR text_offset = 0;
            if (!stabs_section_offset(objfile, objfile->sect_index_text, "sect_index_text not initialized",
                                      &text_offset))
              break;
            CORE_ADDR valu = e.value + text_offset;
            last_function_name = name;
            // The entry's own value was 0. The minimal symbol's address is used if there is one,
            // else the bare section offset remains.
            if (valu == text_offset && sofun_address_maybe_missing()) {
              CORE_ADDR minsym_valu = find_stab_function_addr(name, pst != nullptr ? pst->filename : nullptr, objfile);
              if (minsym_valu != 0) valu = minsym_valu;
            }
            // The N_SO gave no address, so the first function seen provides the unit's start.
            if (pst != nullptr && textlow_not_set && sofun_address_maybe_missing()) {
              pst->textlow = valu;
              textlow_not_set = 0;
            }
            // Kept for the nameless N_FUN that follows, whose value is relative to this start.
            last_function_start = valu;
            // Functions need not come in address order: with textlow 0x2000, one at 0x1800 lowers
            // it. An address equal to the bare offset is still unknown and must not.
            if (pst != nullptr && (textlow_not_set || (valu < pst->textlow && valu != text_offset))) {
              pst->textlow = valu;
              textlow_not_set = 0;
            }
            add_psymbol_to_list(name, namelen, VAR_DOMAIN, LOC_BLOCK,
                                p[1] == 'F' ? &objfile->global_psymbols : &objfile->static_psymbols, 0, valu,
                                psymtab_language, objfile);
            break;
          }
          // Locals, whose type follows the colon directly, and function statics ('V') are among
          // these. They wait for the full read and need no partial symbol.
          case 'V': case '(': case '-': case '#': case ':':
          case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
            break;
          default:
            complaint(symfile_complaints, _("unknown symbol descriptor `%c'"), p[1]);
            break;
        }
        break;
      }
      // Known types that add nothing to a partial symtab. They are listed so that the default
      // complains just about types it does not know.
      case STAB_N_ABS: case STAB_N_INDR: case STAB_N_INDR | STAB_N_EXT:
      case 0x14: case 0x15: case 0x16: case 0x17: case 0x18: case 0x19: case 0x1a: case 0x1b: case 0x1c:
      case N_FNAME: case N_MAIN: case N_NSYMS: case N_OBJ: case N_OPT: case N_RSYM: case N_DSLINE: case N_BSLINE:
      case N_DEFD: case N_EHDECL: case N_CATCH: case N_SSYM: case N_ALIAS: case N_PSYM: case N_EINCL: case N_ENTRY:
      case N_LBRAC: case N_PATCH: case N_RBRAC: case N_BCOMM: case N_ECOMM: case N_ECOML: case N_NBDATA:
      case N_NBBSS: case N_LENG:
        break;
      default:
        complaint(symfile_complaints, _("unknown symbol type %s"), hex_string(e.type));
        break;
    }
  }
  // No further N_SO closes the last unit. symnum is now past the last entry, so the unit's length
  // runs to the end of the table.
  if (pst != nullptr) {
    CORE_ADDR text_offset = 0;
    stabs_section_offset(objfile, objfile->sect_index_text, "sect_index_text not initialized", &text_offset);
    // Without any text symbol, the section's own address plus its offset stands in for the lowest
    // one. A low of 0x1000 and a text size of 0x800 put the end at 0x1800 or at texthigh if that
    // is larger.
    CORE_ADDR low = lowest_text_address == static_cast<CORE_ADDR>(-1) ? info->text_addr + text_offset : lowest_text_address;
    CORE_ADDR high = low + info->text_size;
    close_psymtab(symnum * symbol_size, pst->texthigh > high ? pst->texthigh : high, textlow_not_set);
  }
}

// The dynamic symbols of an a.out shared object. Only a stripped object, which has no
// linker symbols of its own, takes them as minimal symbols: by the kind of section each
// lies in, moved by the section's address and the objfile's offset of that kind.
void read_dbx_dynamic_symtab(objfile* objfile) {
  zel* file = objfile->ozel;
  if (file->target->flavour != zel_target_aout_flavour || (file->flags & DYNAMIC) == 0 ||
      zel_get_arch(file) == zel_arch_unknown)
    return;
  long storage = zel_get_dynamic_symtab_upper_bound(file);
  if (storage < 0) return;
  // The extra slot keeps the vector from being empty when storage is 0, and slots that are not
  // filled stay null.
  std::vector<zel_symbol*> symbols(static_cast<size_t>(storage) / sizeof(zel_symbol*) + 1);
  long count = zel_canonicalize_dynamic_symtab(file, symbols.data());
  if (count < 0) error(_("Can't read symbols from %s: %s"), objfile->name, zel_errmsg(zel_get_error()));
  if (file->symbol_count != 0) return;
  // Keeps the loop within the vector whatever count was returned.
  count = std::min<long>(count, static_cast<long>(symbols.size()));
  for (long i = 0; i < count; i++) {
    const zel_symbol* sym = symbols[i];
    const zel_section* sec = sym != nullptr ? sym->section : nullptr;
    if (sec == nullptr || sym->name == nullptr) continue;
    int type, index;
    const char* what;
    // The order matters: code and data sections are normally allocated too, so testing SEC_ALLOC
    // first would put them all in bss.
    if ((sec->flags & SEC_CODE) != 0) {
      type = STAB_N_TEXT, index = objfile->sect_index_text, what = "sect_index_text not initialized";
    } else if ((sec->flags & SEC_DATA) != 0) {
      type = STAB_N_DATA, index = objfile->sect_index_data, what = "sect_index_data not initialized";
    } else if ((sec->flags & SEC_ALLOC) != 0) {
      type = STAB_N_BSS, index = objfile->sect_index_bss, what = "Section index is uninitialized";
    } else {
      continue;
    }
    CORE_ADDR offset = 0;
    if (!stabs_section_offset(objfile, index, what, &offset)) continue;
    // Turns the local type into its external form, so a global in a code section becomes mst_text
    // instead of mst_file_text.
    if ((sym->flags & SYM_GLOBAL) != 0) type |= STAB_N_EXT;
    // The symbol's value is relative to its section: 0x20 in a section at 0x2000, with an offset
    // of 0x40000000, gives 0x40002020.
    record_minimal_symbol(sym->name, sym->value + sec->vma + offset, type, objfile);
  }
}
