// The sorted symbol table of disassembly. Lookups are binary searches over the array;
// the searches confined to one section go through a per-section list of indexes, so the
// cost of naming an address never grows with the symbols of other sections.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "disassembler/dis_asm.h"
#include "support/xmalloc.h"
#include "vennik/ovik/ovik.h"
#include "vennik/ovik/sorted_symbols.h"

// Builds one array of symbol pointers ordered by address and answers address-to-symbol queries on
// it. build_sorted_symbols filters, sorts and then indexes the array by section; the lookups need
// that done first, and free_sorted_symbols empties both structures together. Among symbols at one
// address the sort puts the preferred name first, and the lookups depend on this by choosing the
// lowest suitable index. The array borrows its symbols from the shared tables, so it must not be
// used after those are freed.
zel_symbol** sorted_syms = nullptr;
long sorted_symcount = 0;

namespace {

// For each section, the indexes of its symbols in the sorted array, ascending.
std::unordered_map<const zel_section*, std::vector<long>> section_members;

bool is_compiler_marker(const char* name) {
  return strstr(name, "rez_compiled") != nullptr || strstr(name, "gcc2_compiled") != nullptr;
}

// A name ending in .o or .a counts as a file even without the flag, as in "crt1.o". The length
// test keeps the index len - 2 from wrapping on shorter names.
bool is_file_symbol(const zel_symbol* sym) {
  if ((sym->flags & SYM_FILE) != 0) return true;
  size_t len = strlen(sym->name);
  return len >= 2 && sym->name[len - 2] == '.' &&
         (sym->name[len - 1] == 'o' || sym->name[len - 1] == 'a');
}

// Orders a before b when `first(a)` holds and `first(b)` does not.
template <typename Pred>
int prefer(const zel_symbol* a, const zel_symbol* b, Pred first) {
  bool fa = first(a), fb = first(b);
  if (fa != fb) return fa ? -1 : 1;
  return 0;
}

// Rejecting null and empty names here lets the comparator read names without checks. Undefined and
// common symbols are dropped because they mark no place in a section's contents.
bool keep_for_disassembly(const zel_symbol* sym) {
  if (sym->name == nullptr || *sym->name == '\0' || sym->section == nullptr) return false;
  if ((sym->flags & (SYM_DEBUGGING | SYM_SECTION_SYM)) != 0) return false;
  return !zel_is_und_section(sym->section) && !zel_is_com_section(sym->section);
}

bool accepted(zel_symbol* sym, zel_section* sec, bool want_section, disassemble_info* info) {
  return (!want_section || sym->section == sec) && info->symbol_is_valid(sym, info);
}

}  // namespace

// The result is both a count and the index of the first symbol at or above vma. With addresses
// 0x10, 0x20, 0x20, 0x30, asking for 0x20 gives 1 here and 3 from symbols_not_above, so the run at
// 0x20 is indexes 1 and 2.
long symbols_below(zel_vma vma) {
  return std::lower_bound(sorted_syms, sorted_syms + sorted_symcount, vma,
                          [](const zel_symbol* s, zel_vma v) { return symbol_address(s) < v; }) -
         sorted_syms;
}

long symbols_not_above(zel_vma vma) {
  return std::upper_bound(sorted_syms, sorted_syms + sorted_symcount, vma,
                          [](zel_vma v, const zel_symbol* s) { return v < symbol_address(s); }) -
         sorted_syms;
}

// Each test decides only when all earlier ones tie, so their order is the naming preference.
// Changing it changes which of several symbols at one address is shown.
int symbol_sort_order(const void* pa, const void* pb) {
  const zel_symbol* a = *static_cast<zel_symbol* const*>(pa);
  const zel_symbol* b = *static_cast<zel_symbol* const*>(pb);
  zel_vma va = symbol_address(a), vb = symbol_address(b);
  if (va != vb) return va < vb ? -1 : 1;
  // std::less gives a consistent order for pointers to unrelated objects, which plain < does not
  // guarantee. It only groups a section's symbols together; which section comes first has no
  // meaning.
  if (a->section != b->section) return std::less<const zel_section*>()(a->section, b->section) ? -1 : 1;
  if (int r = prefer(a, b, [](const zel_symbol* s) { return !is_compiler_marker(s->name); }))
    return r;
  if (int r = prefer(a, b, [](const zel_symbol* s) { return !is_file_symbol(s); })) return r;
  if (int r = prefer(a, b, [](const zel_symbol* s) { return !(s->flags & SYM_DEBUGGING); }))
    return r;
  if (int r = prefer(a, b, [](const zel_symbol* s) { return (s->flags & SYM_FUNCTION) != 0; }))
    return r;
  if (int r = prefer(a, b, [](const zel_symbol* s) { return !(s->flags & SYM_LOCAL); })) return r;
  if (int r = prefer(a, b, [](const zel_symbol* s) { return (s->flags & SYM_GLOBAL) != 0; }))
    return r;
  if (int r = prefer(a, b, [](const zel_symbol* s) { return s->name[0] != '.'; })) return r;
  return strcmp(a->name, b->name);
}

void build_sorted_symbols() {
  // Dynamic symbols stand in only when there are no static ones; the two tables are never mixed.
  zel_symbol** from = symcount > 0 ? syms : dynsyms;
  long count = symcount > 0 ? symcount : dynsymcount;
  // The extra slot keeps the request above zero bytes when there are no symbols at all.
  sorted_syms = static_cast<zel_symbol**>(xmalloc((count + synthcount + 1) * sizeof(zel_symbol*)));
  long n = 0;
  for (long i = 0; i < count; ++i)
    if (from[i] != nullptr && keep_for_disassembly(from[i])) sorted_syms[n++] = from[i];
  // Synthetic symbols skip the filter, so they must already have names the comparator can read.
  for (long i = 0; i < synthcount; ++i) sorted_syms[n++] = &synthsyms[i];
  qsort(sorted_syms, n, sizeof *sorted_syms, symbol_sort_order);
  sorted_symcount = n;
  // The lists hold positions in the sorted array, so they can be filled only after the sort.
  // Walking upwards leaves each list ascending, as the binary searches over it require.
  section_members.clear();
  for (long i = 0; i < n; ++i) section_members[sorted_syms[i]->section].push_back(i);
}

void free_sorted_symbols() {
  free(sorted_syms);
  sorted_syms = nullptr;
  sorted_symcount = 0;
  section_members.clear();
}

// Returns null when no symbol qualifies, and then leaves *place untouched. The caller must have
// set info->caller_data to a disasm_context.
zel_symbol* lookup_symbol_at_address(zel_vma vma, disassemble_info* info, long* place) {
  if (sorted_symcount < 1) return nullptr;
  auto* ctx = static_cast<disasm_context*>(info->caller_data);
  zel_section* sec = ctx->sec;
  zel* file = ctx->file;

  // The last symbol not above vma, then the first of the symbols at its address; when
  // every symbol lies above vma, the first one. Both are binary searches, so a run of
  // many symbols at one address (each section of a relocatable file starts at 0) costs
  // no more than any other.
  long thisplace = symbols_not_above(vma) - 1;
  // With addresses 0, 0, 8, 8, 20 and vma 12, the last symbol not above is index 3, and stepping
  // to the start of its run gives 2.
  if (thisplace < 0)
    thisplace = 0;
  else
    thisplace = symbols_below(symbol_address(sorted_syms[thisplace]));

  unsigned opb = zel_octets_per_byte(file);
  // Sections of a relocatable file can overlap in address, so an address inside sec must be named
  // by a symbol of sec. The size is in octets and is divided to match address units.
  bool want_section =
      ctx->require_sec || ((file->flags & HAS_RELOC) != 0 && sec != nullptr &&
                           vma >= sec->vma && vma < sec->vma + sec->size / opb);

  if (!accepted(sorted_syms[thisplace], sec, want_section, info)) {
    long last = symbols_not_above(symbol_address(sorted_syms[thisplace])) - 1;
    long found = -1;
    if (want_section) {
      // Backwards over this section's symbols from the end of the run.
      auto it = section_members.find(sec);
      if (it != section_members.end()) {
        const std::vector<long>& members = it->second;
        auto pos = std::upper_bound(members.begin(), members.end(), last);
        // Continues past the first hit while the address stays the same, so found ends on the
        // lowest valid index there, the preferred name. It stops at the first valid symbol with a
        // different address.
        while (pos != members.begin()) {
          --pos;
          zel_symbol* s = sorted_syms[*pos];
          if (!info->symbol_is_valid(s, info)) continue;
          if (found >= 0 && symbol_address(s) != symbol_address(sorted_syms[found])) break;
          found = *pos;
        }
        // Nothing valid lies at or before the address, so the nearest valid symbol after it in the
        // section is taken.
        if (found < 0) {
          for (auto fwd = std::upper_bound(members.begin(), members.end(), thisplace);
               fwd != members.end(); ++fwd)
            if (info->symbol_is_valid(sorted_syms[*fwd], info)) {
              found = *fwd;
              break;
            }
        }
      }
    } else {
      // The same backward search without the section limit, over the whole array.
      for (long i = last; i >= 0; --i) {
        if (!info->symbol_is_valid(sorted_syms[i], info)) continue;
        if (found >= 0 && symbol_address(sorted_syms[i]) != symbol_address(sorted_syms[found]))
          break;
        found = i;
      }
      if (found < 0)
        for (long i = thisplace + 1; i < sorted_symcount; ++i)
          if (info->symbol_is_valid(sorted_syms[i], info)) {
            found = i;
            break;
          }
    }
    if (found < 0) return nullptr;
    thisplace = found;
    if (!accepted(sorted_syms[thisplace], sec, want_section, info)) return nullptr;
  }
  if (place != nullptr) *place = thisplace;
  return sorted_syms[thisplace];
}

// The search starts at index from itself, not after it, and skips symbols at or below the address
// above. On failure *place is sorted_symcount, one past the last index; place must not be null.
zel_symbol* next_symbol_in_section(zel_section* section, long from, zel_vma above,
                                   disassemble_info* info, long* place) {
  *place = sorted_symcount;
  auto it = section_members.find(section);
  if (it == section_members.end()) return nullptr;
  const std::vector<long>& members = it->second;
  for (auto pos = std::lower_bound(members.begin(), members.end(), from); pos != members.end();
       ++pos) {
    zel_symbol* s = sorted_syms[*pos];
    if (symbol_address(s) > above && info->symbol_is_valid(s, info)) {
      *place = *pos;
      return s;
    }
  }
  return nullptr;
}
