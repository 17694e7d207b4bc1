// Listing one object's symbols: reading them, filtering, the sort orders, the sizes of
// size sorting, and each symbol's line with its optional source position.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/xmalloc.h"
#include "vennik/common/common.h"
#include "vennik/tesko/listing.h"
#include "zel/elf/elf.h"

namespace {

// ---- Orders ----

int symbol_name_order(const zel_symbol* a, const zel_symbol* b) {
  const char* an = a->name;
  const char* bn = b->name;
  if (an == nullptr || bn == nullptr) return (an != nullptr) - (bn != nullptr);
  if (*an == '\0' || *bn == '\0') return (*an != '\0') - (*bn != '\0');
  return strcoll(an, bn);
}

zel_vma symbol_address(const zel_symbol* s) {
  return s->value + (s->section != nullptr ? s->section->vma : 0);
}

bool undefined(const zel_symbol* s) { return s->section != nullptr && zel_is_und_section(s->section); }

int symbol_value_order(const zel_symbol* a, const zel_symbol* b) {
  bool ua = undefined(a), ub = undefined(b);
  if (ua != ub) return ua ? -1 : 1;
  if (!ua) {
    zel_vma va = symbol_address(a), vb = symbol_address(b);
    if (va != vb) return va < vb ? -1 : 1;
  }
  return symbol_name_order(a, b);
}

bool compiler_marker(const char* name) {
  return name != nullptr &&
         (strstr(name, "rez_compiled") != nullptr || strstr(name, "gcc2_compiled") != nullptr);
}

bool file_symbol(const zel_symbol* s) {
  if ((s->flags & SYM_FILE) != 0) return true;
  if (s->name == nullptr) return false;
  size_t n = strlen(s->name);
  return n > 2 && s->name[n - 2] == '.' && (s->name[n - 1] == 'o' || s->name[n - 1] == 'a');
}

int symbol_address_order(const zel_symbol* a, const zel_symbol* b) {
  zel_vma va = symbol_address(a), vb = symbol_address(b);
  if (va != vb) return va < vb ? -1 : 1;
  zel_vma sa = a->section != nullptr ? a->section->vma : 0;
  zel_vma sb = b->section != nullptr ? b->section->vma : 0;
  if (sa != sb) return sa < sb ? -1 : 1;
  bool ca = compiler_marker(a->name), cb = compiler_marker(b->name);
  if (ca != cb) return ca ? -1 : 1;
  bool fa = file_symbol(a), fb = file_symbol(b);
  if (fa != fb) return fa ? -1 : 1;
  return symbol_name_order(a, b);
}

}  // namespace

bool symbol_listing::is_elf_symbol(const zel_symbol* s) const {
  if (object_->target->flavour != zel_target_elf_flavour) return false;
  return !(s >= synthetic_ && s < synthetic_ + synthetic_count_);
}

zel_vma symbol_listing::elf_size(const zel_symbol* s) const {
  return reinterpret_cast<const elf_symbol*>(s)->internal_elf_sym.st_size;
}

bool symbol_listing::read(zel* file) {
  object_ = file;
  if (!settings.dynamic && (file->flags & HAS_SYMS) == 0) {
    warn_message("%s: no symbols", file->filename);
    return true;
  }
  void* minisyms = nullptr;
  unsigned entry_size = 0;
  long count = zel_read_minisymbols(file, settings.dynamic, &minisyms, &entry_size);
  if (count < 0) {
    report_library_error(file->filename);
    return false;
  }
  minisyms_ = minisyms;
  if (count == 0) {
    warn_message("%s: no symbols", file->filename);
    return true;
  }
  if (entry_size == sizeof(zel_symbol*)) {
    auto** list = static_cast<zel_symbol**>(minisyms);
    symbols_.assign(list, list + count);
  } else {
    const auto* bytes = static_cast<const unsigned char*>(minisyms);
    for (long i = 0; i < count; ++i) {
      zel_symbol* spare = zel_make_empty_symbol(file);
      if (spare == nullptr) fatal_library_error(file->filename);
      symbols_.push_back(zel_minisymbol_to_symbol(file, settings.dynamic,
                                                  bytes + i * entry_size, spare));
    }
  }
  if (settings.synthetic && entry_size == sizeof(zel_symbol*)) add_synthetic(file);
  return true;
}

void symbol_listing::add_synthetic(zel* file) {
  std::vector<zel_symbol*> statics(symbols_);
  statics.push_back(nullptr);
  std::vector<zel_symbol*> dynamics;
  long static_count = 0;
  if (settings.dynamic) {
    dynamics = statics;
  } else {
    static_count = static_cast<long>(symbols_.size());
    long bytes = zel_get_dynamic_symtab_upper_bound(file);
    if (bytes > 0) {
      dynamics.resize(static_cast<size_t>(bytes) / sizeof(zel_symbol*) + 1);
      long n = zel_canonicalize_dynamic_symtab(file, dynamics.data());
      if (n < 0) fatal_library_error(file->filename);
      dynamics.resize(static_cast<size_t>(n) + 1);
      dynamics[static_cast<size_t>(n)] = nullptr;
    }
  }
  long dynamic_count = dynamics.empty() ? 0 : static_cast<long>(dynamics.size()) - 1;
  zel_symbol* synth = nullptr;
  long n = zel_get_synthetic_symtab(file, settings.dynamic ? 0 : static_count,
                                    settings.dynamic ? nullptr : statics.data(), dynamic_count,
                                    dynamic_count > 0 ? dynamics.data() : nullptr, &synth);
  if (n > 0) {
    synthetic_ = synth;
    synthetic_count_ = n;
    for (long i = 0; i < n; ++i) symbols_.push_back(&synth[i]);
  } else {
    free(synth);
  }
}

void symbol_listing::filter(zel* file) {
  size_t out = 0;
  for (zel_symbol* s : symbols_) {
    bool und = undefined(s);
    bool keep;
    if (settings.undefined_only)
      keep = und;
    else if (settings.external_only)
      keep = (s->flags & (SYM_GLOBAL | SYM_WEAK)) != 0 || und || zel_is_com_section(s->section);
    else
      keep = true;
    if (keep && !settings.debug_syms && (s->flags & SYM_DEBUGGING) != 0) keep = false;
    if (keep && settings.size_sort && (und || (s->section != nullptr && zel_is_abs_section(s->section))))
      keep = false;
    if (keep && settings.defined_only && und) keep = false;
    if (keep && !settings.special_syms && zel_is_target_special_symbol(file, s)) keep = false;
    if (keep) symbols_[out++] = s;
  }
  symbols_.resize(out);
}

void symbol_listing::sort() {
  if (settings.no_sort) return;
  if (settings.size_sort) {
    sort_by_size();
    return;
  }
  int sign = settings.reverse_sort ? -1 : 1;
  auto order = settings.numeric_sort ? symbol_value_order : symbol_name_order;
  std::stable_sort(symbols_.begin(), symbols_.end(), [&](const zel_symbol* a, const zel_symbol* b) {
    return sign * order(a, b) < 0;
  });
}

void symbol_listing::sort_by_size() {
  std::stable_sort(symbols_.begin(), symbols_.end(), [](const zel_symbol* a, const zel_symbol* b) {
    return symbol_address_order(a, b) < 0;
  });
  sized_.clear();
  for (size_t i = 0; i < symbols_.size(); ++i) {
    zel_symbol* s = symbols_[i];
    zel_vma size;
    if (is_elf_symbol(s)) {
      size = elf_size(s);
    } else if (zel_is_com_section(s->section)) {
      size = s->value;
    } else if (i + 1 < symbols_.size() && symbols_[i + 1]->section == s->section) {
      size = symbols_[i + 1]->value - s->value;
    } else {
      size = s->section != nullptr && s->section->size > s->value ? s->section->size - s->value : 0;
    }
    if (size != 0) sized_.push_back({s, size});
  }
  bool reverse = settings.reverse_sort;
  std::stable_sort(sized_.begin(), sized_.end(), [&](const sized_symbol& a, const sized_symbol& b) {
    int c = a.size != b.size ? (a.size < b.size ? -1 : 1) : symbol_name_order(a.symbol, b.symbol);
    return (reverse ? -c : c) < 0;
  });
}

void symbol_listing::print(zel* archive) {
  if (settings.size_sort && !settings.no_sort) {
    for (const sized_symbol& s : sized_) print_line(archive, s.symbol, s.size);
  } else {
    for (zel_symbol* s : symbols_) print_line(archive, s, 0);
  }
}

void symbol_listing::print_line(zel* archive, zel_symbol* sym, zel_vma recorded_size) {
  listed_symbol s{};
  zel_get_symbol_info(object_, sym, &s.info);
  s.symbol = sym;
  s.is_elf = is_elf_symbol(sym);
  if (s.is_elf) {
    s.size = elf_size(sym);
    s.elf_type = reinterpret_cast<const elf_symbol*>(sym)->internal_elf_sym.st_info & 0xf;
  } else {
    s.size = recorded_size;
  }
  format->symbol_prefix(archive, object_);
  format->symbol_line(s, object_);
  if (settings.line_numbers) print_source_line(sym);
  putchar('\n');
}

line_caches::~line_caches() { forget(); }

void line_caches::forget() {
  free(symbols);
  symbols = nullptr;
  symbols_of = nullptr;
  for (section_relocs& r : relocs) free(r.relocs);
  relocs.clear();
  by_name.clear();
  relocs_of = nullptr;
}

line_caches lines;

void symbol_listing::print_source_line(zel_symbol* sym) {
  zel* file = object_;
  if (lines.symbols_of != file) {
    lines.forget();
    lines.symbols_of = file;
    long bytes = zel_get_symtab_upper_bound(file);
    if (bytes > 0) {
      lines.symbols = static_cast<zel_symbol**>(xcalloc(1, static_cast<size_t>(bytes)));
      if (zel_canonicalize_symtab(file, lines.symbols) < 0) fatal_library_error(file->filename);
    }
  }
  const char* filename = nullptr;
  const char* function = nullptr;
  unsigned line = 0;
  if (undefined(sym)) {
    if (lines.relocs_of != file) {
      lines.relocs_of = file;
      for (zel_section* sec = file->sections; sec != nullptr; sec = sec->next) {
        section_relocs r{sec, nullptr, 0};
        if ((sec->flags & SEC_RELOC) != 0) {
          long bytes = zel_get_reloc_upper_bound(file, sec);
          if (bytes < 0) fatal_library_error(file->filename);
          r.relocs = static_cast<zel_reloc_entry**>(xcalloc(1, static_cast<size_t>(bytes)));
          r.count = zel_canonicalize_reloc(file, sec, r.relocs, lines.symbols);
          if (r.count < 0) fatal_library_error(file->filename);
        }
        lines.relocs.push_back(r);
      }
      for (size_t s = 0; s < lines.relocs.size(); ++s) {
        const section_relocs& r = lines.relocs[s];
        for (long i = 0; i < r.count; ++i) {
          const zel_reloc_entry* rel = r.relocs[i];
          if (rel->symbol_slot == nullptr || *rel->symbol_slot == nullptr ||
              (*rel->symbol_slot)->name == nullptr)
            continue;
          lines.by_name.emplace((*rel->symbol_slot)->name, std::make_pair(s, i));
        }
      }
    }
    if (sym->name == nullptr) return;
    auto [first, last] = lines.by_name.equal_range(sym->name);
    std::vector<std::pair<size_t, long>> uses;
    for (auto it = first; it != last; ++it) uses.push_back(it->second);
    std::sort(uses.begin(), uses.end());  // the first use in file order answers
    for (const auto& [s, i] : uses) {
      const section_relocs& r = lines.relocs[s];
      const zel_reloc_entry* rel = r.relocs[i];
      const zel_symbol* target = *rel->symbol_slot;
      if (target->section != sym->section || target->value != sym->value) continue;
      if (zel_find_nearest_line(file, r.section, lines.symbols, rel->address, &filename, &function,
                                &line) &&
          filename != nullptr) {
        printf("\t%s:%u", filename, line);
        return;
      }
    }
    return;
  }
  if (sym->owner != file || sym->section == nullptr || zel_is_const_section(sym->section)) return;
  bool found = zel_find_line(file, lines.symbols, sym, &filename, &line);
  if (!found)
    found = zel_find_nearest_line(file, sym->section, lines.symbols, sym->value, &filename, &function,
                                  &line);
  if (found && filename != nullptr && line != 0) printf("\t%s:%u", filename, line);
}

symbol_listing::~symbol_listing() {
  free(minisyms_);
  free(synthetic_);
}
