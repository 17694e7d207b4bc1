// Building the main symbol table from the executable: one entry per function, or with
// -l one entry per source line followed by the function entries. The line table walks
// the code section address by address through the nearest-line lookup, twice.
#include <cstring>
#include <string>
#include <unordered_set>

#include "kalvo/kalvo.h"

namespace {

// The mapping entry naming this symbol's function, or null.
const function_map_entry* mapping_for(const char* name) {
  for (unsigned i = 0; i < symbol_map_count; ++i)
    if (strcmp(symbol_map[i].function_name, name) == 0) return &symbol_map[i];
  return nullptr;
}

// With a mapping file, consecutive functions of one object file make one entry: only a
// symbol whose entry begins a run of its object file is counted.
bool counted_with_mapping(const char* name) {
  const function_map_entry* found = mapping_for(name);
  if (found == nullptr) return true;
  return found == symbol_map || strcmp(found->file_name, found[-1].file_name) != 0;
}

}  // namespace

void core_create_function_syms() {
  long count = 0;
  for (long i = 0; i < core_num_syms; ++i) {
    if (core_sym_class(core_syms[i]) == 0) continue;
    if (symbol_map_count != 0 && !counted_with_mapping(core_syms[i]->name)) continue;
    ++count;
  }
  if (count == 0) {
    fprintf(stderr, "%s: file `%s' has no symbols\n", settings.whoami, core_zel->filename);
    profile_done(1);
  }
  symtab.base = new profile_symbol[count + 2];
  symtab.len = 0;
  zel_vma min_vma = ~static_cast<zel_vma>(0), max_vma = 0;
  for (long i = 0; i < core_num_syms; ++i) {
    zel_symbol* sym = core_syms[i];
    int cls = core_sym_class(sym);
    if (cls == 0) {
      if (debugging(AOUTDEBUG))
        printf("[core_create_function_syms] rejecting: 0x%lx %s\n",
               static_cast<unsigned long>(sym->value), sym->name);
      continue;
    }
    if (symbol_map_count != 0 && !counted_with_mapping(sym->name)) continue;
    profile_symbol* entry = &symtab.base[symtab.len];
    init_symbol(entry);
    entry->addr = sym->value + sym->section->vma;
    const function_map_entry* mapped = symbol_map_count != 0 ? mapping_for(sym->name) : nullptr;
    if (mapped != nullptr) {
      entry->name = mapped->file_name;
      entry->is_mapped = true;
    } else {
      entry->name = sym->name;
    }
    const char* filename;
    const char* func_name;
    int line;
    if (get_src_info(entry->addr, &filename, &func_name, &line)) {
      entry->line = line;
      entry->source = get_source_file(filename);
    }
    entry->is_function = true;
    entry->is_local = cls == 't';
    if (entry->addr < min_vma) min_vma = entry->addr;
    zel_vma section_end = sym->section->vma + sym->section->size - 1;
    if (section_end > max_vma) max_vma = section_end;
    if (debugging(AOUTDEBUG))
      printf("[core_create_function_syms] %ld %s 0x%lx\n", static_cast<long>(symtab.len),
             entry->name, static_cast<unsigned long>(entry->addr));
    ++symtab.len;
  }
  profile_symbol* lo = &symtab.base[symtab.len++];
  init_symbol(lo);
  lo->name = "<locore>";
  lo->addr = 0;
  lo->last_addr = min_vma - 1;
  profile_symbol* hi = &symtab.base[symtab.len++];
  init_symbol(hi);
  hi->name = "<hicore>";
  hi->addr = max_vma + 1;
  hi->last_addr = ~static_cast<zel_vma>(0);
  symtab_finalize(&symtab);
}

namespace {

// The source position of the previous counted address, to skip runs of one line.
struct LinePosition {
  std::string file;
  std::string function;
  int line = 0;
  bool same(const char* f, const char* fn, int l) const {
    return l == line && function == fn && file == f;
  }
};

// The line entries' function names, one copy of each; finalising the table drops
// entries, so the names cannot belong to them.
const char* line_symbol_name(const char* name) {
  static std::unordered_set<std::string> names;
  return names.emplace(name).first->c_str();
}

}  // namespace

void core_create_line_syms() {
  core_create_function_syms();
  zel_vma text_start = core_text_sect->vma;
  zel_vma text_end = text_start + core_text_sect->size;

  // Pass one: count the lines.
  long count = 0;
  LinePosition prev;
  prev.file.reserve(1024);
  prev.function.reserve(1024);
  zel_vma min_vma = ~static_cast<zel_vma>(0), max_vma = 0;
  for (zel_vma vma = text_start; vma < text_end; vma += min_insn_size) {
    const char* filename;
    const char* func_name;
    int line;
    if (!get_src_info(vma, &filename, &func_name, &line)) continue;
    if (count != 0 && prev.same(filename, func_name, line)) continue;
    ++count;
    prev.file = filename;
    prev.function = func_name;
    prev.line = line;
    if (vma < min_vma) min_vma = vma;
    if (vma > max_vma) max_vma = vma;
  }

  // Pass two: one entry per line, then the function entries.
  profile_symbol_table ltab;
  ltab.base = new profile_symbol[count + symtab.len];
  ltab.len = 0;
  for (zel_vma vma = text_start; vma < text_end; vma += min_insn_size) {
    const char* filename;
    const char* func_name;
    int line;
    if (!get_src_info(vma, &filename, &func_name, &line)) continue;
    profile_symbol* prev_entry = ltab.len != 0 ? &ltab.base[ltab.len - 1] : nullptr;
    if (prev_entry != nullptr && prev_entry->line == line &&
        strcmp(prev_entry->name, func_name) == 0 &&
        strcmp(prev_entry->source->name, filename) == 0)
      continue;
    profile_symbol* entry = &ltab.base[ltab.len];
    init_symbol(entry);
    entry->name = line_symbol_name(func_name);
    entry->line = line;
    entry->source = get_source_file(filename);
    entry->addr = vma;
    if (prev_entry != nullptr && prev_entry->source == entry->source &&
        strcmp(prev_entry->name, entry->name) == 0) {
      entry->is_local = prev_entry->is_local;
    } else {
      profile_symbol* function = sym_lookup(&symtab, vma);
      if (function != nullptr) entry->is_local = function->is_local;
    }
    if (debugging(AOUTDEBUG))
      printf("[core_create_line_syms] %lu %s 0x%lx\n", static_cast<unsigned long>(ltab.len),
             entry->name, static_cast<unsigned long>(entry->addr));
    ++ltab.len;
  }

  // Widen the sentinels to cover every line entry.
  for (profile_symbol* s = symtab.base; s < symtab.limit(); ++s) {
    if (strcmp(s->name, "<locore>") == 0 && count != 0 && s->last_addr >= min_vma)
      s->last_addr = min_vma - 1;
    if (strcmp(s->name, "<hicore>") == 0 && count != 0 && max_vma >= s->addr)
      s->addr = max_vma + 1;
  }

  memcpy(ltab.base + ltab.len, symtab.base, symtab.len * sizeof(profile_symbol));
  ltab.len += symtab.len;
  if (static_cast<long>(ltab.len) != count + static_cast<long>(symtab.len)) {
    fprintf(stderr, "%s: somebody miscounted: ltab.len=%d instead of %ld\n", settings.whoami,
            static_cast<int>(ltab.len), count + static_cast<long>(symtab.len));
    profile_done(1);
  }
  delete[] symtab.base;
  symtab = ltab;
  symtab_finalize(&symtab);
}
