// Symbol tables: sorting and cleaning a built table, looking an address up in it, and
// the list of source files the entries name.
#include <algorithm>
#include <cstring>

#include "kalvo/kalvo.h"
#include "support/paths.h"
#include "support/xstring.h"

// Turns a built array of symbols into a sorted table with one entry per address and closed address
// ranges, then finds the entry covering an address by binary search. symtab_finalize has to run
// before sym_lookup, which relies on strictly ascending addresses and on the range ends filled in
// there. The source file functions work apart from the tables: they share the linked list headed
// by first_src_file, which get_source_file extends and find_source_file_by_base_name only reads.
profile_symbol_table symtab;
profile_source_file* first_src_file = nullptr;
profile_source_file non_existent_file = {nullptr, const_cast<char*>("<non-existent-file>"), 0, 0,
                                         nullptr};

namespace {

// Among equal addresses: functions first, then globals before locals.
bool entry_before(const profile_symbol& l, const profile_symbol& r) {
  if (l.addr != r.addr) return l.addr < r.addr;
  if (l.is_function != r.is_function) return l.is_function;
  return !l.is_local && r.is_local;
}

char locality(const profile_symbol* s) { return s->is_local ? 't' : 'T'; }
char function_mark(const profile_symbol* s) { return s->is_function ? 'F' : 'f'; }

// Whether a duplicate at the kept entry's address should take its place.
bool favoured(const profile_symbol* dup, const profile_symbol* kept) {
  // Locality outranks the function flag here, unlike in entry_before: global data sorts after a
  // local function at the same address, yet takes its place.
  if (!dup->is_local && kept->is_local) return true;
  if (dup->is_local != kept->is_local) return false;
  if (dup->is_function && !kept->is_function) return true;
  if (dup->is_function != kept->is_function) return false;
  const char* d = dup->name != nullptr ? dup->name : "";
  const char* k = kept->name != nullptr ? kept->name : "";
  // With both flags equal the names decide: no leading underscore wins, then no underscore in
  // second place, so ab replaces a_b. On a tie the kept entry stays.
  if (d[0] != '_' && k[0] == '_') return true;
  return d[0] != '\0' && d[1] != '_' && k[0] != '\0' && k[1] == '_';
}

}  // namespace

void symtab_finalize(profile_symbol_table* tab) {
  if (tab->len == 0) return;
  std::stable_sort(tab->base, tab->limit(), entry_before);
  bool debug = debugging(AOUTDEBUG | IDDEBUG);
  zel_vma prev_addr = tab->base[0].addr + 1;
  // Survivors are packed towards the front of the same array; dst never passes src, so no unread
  // entry is overwritten.
  profile_symbol* dst = tab->base;
  int removed = 0;
  for (profile_symbol* src = tab->base; src < tab->limit(); ++src) {
    if (dst > tab->base && src->addr == prev_addr) {
      profile_symbol* kept = dst - 1;
      ++removed;
      if (favoured(src, kept)) {
        // Printed before the copy, while kept still holds the losing entry.
        if (debug)
          printf("[symtab_finalize] favor %s@%c%c over %s@%c%c (addr=%lx)\n", src->name,
                 locality(src), function_mark(src), kept->name, locality(kept),
                 function_mark(kept), static_cast<unsigned long>(src->addr));
        *kept = *src;
      } else if (debug) {
        printf("[symtab_finalize] favor %s@%c%c over %s@%c%c (addr=%lx)\n", kept->name,
               locality(kept), function_mark(kept), src->name, locality(src),
               function_mark(src), static_cast<unsigned long>(src->addr));
      }
      continue;
    }
    // A last_addr of 0 marks an open range, which ends just below the next address. This must
    // follow the duplicate check, as an equal address would put the end below the start, and
    // precede the range test, as a dropped entry still closes its predecessor.
    if (dst > tab->base && dst[-1].last_addr == 0) dst[-1].last_addr = src->addr - 1;
    if (src->last_addr == 0 || src->last_addr >= src->addr) {
      *dst++ = *src;
      prev_addr = src->addr;
    }
  }
  // The last entry has no successor, so the section's end closes it: vma 0x1000 and size 0x300
  // give 0x12ff.
  if (dst > tab->base && dst[-1].last_addr == 0 && core_text_sect != nullptr)
    dst[-1].last_addr = core_text_sect->vma + core_text_sect->size - 1;
  tab->len = static_cast<uint32_t>(dst - tab->base);
  if (debug) {
    printf("[symtab_finalize]: removed %d duplicate entries\n", removed);
    for (profile_symbol* s = tab->base; s < tab->limit(); ++s)
      printf("[symtab_finalize] 0x%lx-0x%lx\t%s\n", static_cast<unsigned long>(s->addr),
             static_cast<unsigned long>(s->last_addr), s->name != nullptr ? s->name : "");
  }
}

profile_symbol* sym_lookup(const profile_symbol_table* tab, zel_vma address) {
  if (tab->len == 0) return nullptr;
  profile_symbol* sym = tab->base;
  long low = 0, high = static_cast<long>(tab->len) - 1, mid = -1;
  int probes = 0;
  while (low != high) {
    ++probes;
    mid = (low + high) / 2;
    // mid is below high here, so mid + 1 stays inside the table.
    if (sym[mid].addr <= address && address < sym[mid + 1].addr) {
      if (debugging(LOOKUPDEBUG))
        printf("[sym_lookup] %d probes (symtab->len=%u)\n", probes, tab->len);
      return address <= sym[mid].last_addr ? &sym[mid] : nullptr;
    }
    if (sym[mid].addr > address)
      high = mid;
    else
      low = mid + 1;
  }
  if (debugging(LOOKUPDEBUG))
    printf("[sym_lookup] %d (%u) probes, fall off\n", probes, tab->len - 1);
  // For an address at or above the last start, mid + 1 is the last entry; with one entry mid is
  // still -1, giving index 0. For an address below the first start it is entry 1, whose range test
  // fails.
  profile_symbol* last = &sym[mid + 1];
  if (last->addr <= address && address <= last->last_addr) return last;
  return nullptr;
}

profile_source_file* get_source_file(const char* path) {
  for (profile_source_file* sf = first_src_file; sf != nullptr; sf = sf->next)
    if (filename_cmp(path, sf->name) == 0) return sf;
  auto* sf = new profile_source_file{};
  // The entry holds its own copy of the path.
  sf->name = xstrdup(path);
  sf->next = first_src_file;
  first_src_file = sf;
  return sf;
}

profile_source_file* find_source_file_by_base_name(const char* name) {
  // New entries go to the front, so among equal base names the latest added is found.
  for (profile_source_file* sf = first_src_file; sf != nullptr; sf = sf->next)
    if (filename_cmp(name, base_name_of(sf->name)) == 0) return sf;
  return nullptr;
}
