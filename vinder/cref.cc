// The cross-reference table. Each symbol keeps one reference per file (defined, common,
// undefined), the newest first. A library loaded as needed may turn out unneeded: the
// table is saved before its symbols are read and put back when it is dropped, so that
// nothing it contributed shows. A library that only another library's needs brought in is
// decided when the dynamic sections are sized (ELF): the listing leaves out those that
// got no DT_NEEDED entry.
#include "vinder/cref.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vinder/config.h"
#include "vinder/messages.h"
#include "vinder/script/tree.h"
#include "zel/elf/elf_link.h"
#include "zel/flags.h"

namespace {

struct cref_ref {
  zel* file;
  bool defined, common, undefined;
};

struct cref_entry {
  const char* name;
  std::vector<cref_ref> refs;  // newest first
};

using cref_table = std::unordered_map<std::string_view, cref_entry>;

std::unique_ptr<cref_table> table;
std::unique_ptr<cref_table> saved;
bool saved_absent;  // the table did not exist when it was saved

constexpr int kFileColumn = 50;

bool defined(const zel_link_hash_entry* h) {
  return h->type == zel_link_entry_defined || h->type == zel_link_entry_weak_defined;
}

zel_link_hash_entry* main_entry(const char* name) {
  zel_link_hash_entry* h = zel_wrapped_link_hash_lookup(output_zel, &link_info, name, false, false, true);
  if (!h) link_report("%P: symbol `%T' missing from main hash table\n", name);
  return h;
}

bool is_shared(const zel* file) { return (file->flags & DYNAMIC) != 0; }

// The shared libraries brought in by others' needs that the program turned out not to
// need: the output does not name them, and the table shows nothing of theirs.
std::set<const zel*> unneeded_libraries() {
  std::set<const zel*> out;
  for (const elf_link_needed* n = zel_elf_get_needed_list(output_zel, &link_info); n; n = n->next)
    if (n->as_needed && !n->used) out.insert(n->by);
  return out;
}

void print_entry(FILE* stream, const cref_entry& e, const char* shown,
                 const std::set<const zel*>& unneeded) {
  std::vector<const cref_ref*> refs;
  for (const cref_ref& r : e.refs)
    if (!unneeded.count(r.file)) refs.push_back(&r);
  if (refs.empty()) return;
  zel_link_hash_entry* h = main_entry(e.name);
  if (h && defined(h)) {
    const zel_section* sec = h->u.def.section;
    // A shared library's sections go to no output section: its definitions are listed
    // when a regular file refers to them; other definitions only when their section
    // stays in the output.
    bool in_shared = sec->owner && is_shared(sec->owner);
    if (!in_shared && !sec->output_section) return;
    if (in_shared &&
        std::none_of(refs.begin(), refs.end(), [](const cref_ref* r) { return !is_shared(r->file); }))
      return;
  }
  int column = std::fprintf(stream, "%s ", shown);
  auto print_file = [&](const cref_ref& r) {
    if (column >= kFileColumn) {
      std::fputc('\n', stream);
      column = 0;
    }
    for (; column < kFileColumn; ++column) std::fputc(' ', stream);
    link_fprintf(stream, "%B\n", r.file);
    column = 0;
  };
  for (const cref_ref* r : refs)
    if (r->defined) print_file(*r);
  for (const cref_ref* r : refs)
    if (!r->defined) print_file(*r);
}

// ---- NOCROSSREFS ----

bool lists(const lang_nocrossrefs* n, const char* output_section) {
  for (const lang_nocrossref* l = n->list; l; l = l->next)
    if (std::strcmp(l->name, output_section) == 0) return true;
  return false;
}

// Every relocation of `file` outside the defining output section, in an output section
// the same command lists, that refers to the symbol `name` (null: the section symbol of
// `defsec`) is an error.
void check_relocs_of(zel* file, const char* name, bool global, zel_section* defsec,
                     const lang_nocrossrefs* ncrs) {
  bool owned;
  zel_symbol** syms = input_symbol_table(file, &owned, "%B%F: could not read symbols: %E\n");
  for (zel_section* s = file->sections; s; s = s->next) {
    zel_section* out = s->output_section;
    if (!out || out == defsec->output_section || !lists(ncrs, out->name)) continue;
    long size = zel_get_reloc_upper_bound(file, s);
    if (size < 0) link_report("%B%F: could not read relocs: %E\n", file);
    if (size == 0) continue;
    auto* relocs = static_cast<zel_reloc_entry**>(std::malloc(size));
    long count = zel_canonicalize_reloc(file, s, relocs, syms);
    if (count < 0) link_report("%B%F: could not read relocs: %E\n", file);
    for (long i = 0; i < count; ++i) {
      zel_reloc_entry* r = relocs[i];
      zel_symbol* sym = r->symbol_slot ? *r->symbol_slot : nullptr;
      if (!sym) continue;
      bool kind = global ? (zel_is_und_section(sym->section) || zel_is_com_section(sym->section) ||
                            (sym->flags & (SYM_WEAK | SYM_GLOBAL)))
                         : ((sym->flags & (SYM_LOCAL | SYM_SECTION_SYM)) && sym->section == defsec);
      if (!kind) continue;
      bool same = name ? sym->name && std::strcmp(sym->name, name) == 0
                       : (sym->flags & SYM_SECTION_SYM) != 0;
      if (!same) continue;
      link_report("%X%C: prohibited cross reference from %s to `%T' in %s\n", file, s, r->address,
                  out->name, sym->name, defsec->output_section->name);
    }
    std::free(relocs);
  }
  if (owned) std::free(syms);
}

void check_global(const cref_entry& e) {
  zel_link_hash_entry* h = main_entry(e.name);
  if (!h || !defined(h) || !h->u.def.section->output_section) return;
  zel_section* defsec = h->u.def.section;
  for (const lang_nocrossrefs* n = nocrossref_lists; n; n = n->next) {
    if (!lists(n, defsec->output_section->name)) continue;
    for (const cref_ref& r : e.refs) check_relocs_of(r.file, e.name, true, defsec, n);
  }
}

void check_locals(zel* file) {
  bool owned;
  zel_symbol** syms = input_symbol_table(file, &owned, "%B%F: could not read symbols: %E\n");
  for (zel_symbol** p = syms; p && *p; ++p) {
    zel_symbol* sym = *p;
    if (sym->flags & (SYM_GLOBAL | SYM_WARNING | SYM_INDIRECT | SYM_FILE)) continue;
    if (!(sym->flags & (SYM_LOCAL | SYM_SECTION_SYM))) continue;
    zel_section* sec = sym->section;
    if (!sec || !sec->output_section) continue;
    const char* name = (sym->flags & SYM_SECTION_SYM) ? nullptr : sym->name;
    for (const lang_nocrossrefs* n = nocrossref_lists; n; n = n->next)
      if (lists(n, sec->output_section->name)) check_relocs_of(file, name, false, sec, n);
  }
  if (owned) std::free(syms);
}

}  // namespace

bool cross_references_wanted() { return command_line.cref || nocrossref_lists; }

void add_cross_reference(const char* name, zel* file, zel_section* section, zel_vma) {
  if (!table) table = std::make_unique<cref_table>();
  cref_entry& e = (*table)[name];
  if (!e.name) e.name = name;
  auto it = std::find_if(e.refs.begin(), e.refs.end(), [&](const cref_ref& r) { return r.file == file; });
  if (it == e.refs.end()) it = e.refs.insert(e.refs.begin(), cref_ref{file, false, false, false});
  if (zel_is_und_section(section)) it->undefined = true;
  else if (zel_is_com_section(section)) it->common = true;
  else it->defined = true;
}

bool cross_reference_as_needed(int action) {
  switch (action) {
    case 0:
      saved_absent = !table;
      saved = table ? std::make_unique<cref_table>(*table) : nullptr;
      return true;
    case 1:
      if (saved_absent) table.reset();
      else if (saved) table = std::move(saved);
      saved.reset();
      return true;
    case 2: saved.reset(); return true;
    default: return false;
  }
}

void print_cross_reference_table(FILE* stream) {
  std::fprintf(stream, "\nCross Reference Table\n\n");
  int column = std::fprintf(stream, "Symbol");
  for (; column < kFileColumn; ++column) std::fputc(' ', stream);
  std::fprintf(stream, "File\n");
  if (!table) {
    std::fprintf(stream, "No symbols\n");
    return;
  }
  struct shown_entry {
    const cref_entry* entry;
    char* demangled;
    const char* shown;
  };
  std::vector<shown_entry> all;
  all.reserve(table->size());
  for (auto& [key, e] : *table) {
    char* d = zel_demangle(output_zel, e.name, 3);
    all.push_back({&e, d, d ? d : e.name});
  }
  std::sort(all.begin(), all.end(),
            [](const shown_entry& a, const shown_entry& b) { return std::strcmp(a.shown, b.shown) < 0; });
  std::set<const zel*> unneeded = unneeded_libraries();
  for (const shown_entry& s : all) {
    print_entry(stream, *s.entry, s.shown, unneeded);
    std::free(s.demangled);
  }
}

void run_nocrossrefs_checks() {
  if (!table) return;
  std::vector<const cref_entry*> entries;  // in name order, so the errors come in an order
  for (auto& [key, e] : *table) entries.push_back(&e);
  std::sort(entries.begin(), entries.end(),
            [](const cref_entry* a, const cref_entry* b) { return std::strcmp(a->name, b->name) < 0; });
  for (const cref_entry* e : entries) check_global(*e);
  for (lang_statement_union_type* f = file_chain.head; f; f = f->input_statement.next) {
    zel* file = f->input_statement.the_zel;
    if (file) check_locals(file);
  }
}
