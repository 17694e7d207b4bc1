// Symbol versions of a dynamic output's own symbols: each definition of a regular input
// takes a version node of the version script (or the version written in its name after
// an "@"), symbols a node makes local leave the dynamic symbol table, and the version
// definitions go into ".rez.version_d".
#include <cstring>
#include <string>

#include "support/paths.h"
#include "zel/elf/elf_link.h"
#include "zel/elf/elf_strtab.h"
#include "zel/libzel/libzel.h"

namespace {

bool is_defined(const elf_link_hash_entry* h) {
  return h && (h->root.type == zel_link_entry_defined ||
               h->root.type == zel_link_entry_weak_defined);
}

bool matches(zel_version_tree* t, zel_version_expr_head* head, const char* name) {
  // The list test comes first because a node that node_for_name makes when there is no script has
  // a null `match`; its zeroed lists stop here before the call.
  return head->list && t->match(head, nullptr, name) != nullptr;
}

bool is_bare_star(const zel_version_expr* e) {
  return e->pattern && e->pattern[0] == '*' && e->pattern[1] == '\0';
}

// State of one traversal. `verdefs` is a working copy of the list head: node_for_name may append
// to it, even to an empty list, so the caller must copy it back. `failed` tells an error from a
// traversal that simply ended.
struct version_walk {
  zel* output;
  zel_link_info* info;
  zel_version_tree* verdefs;
  bool failed;
};

// The node named `text`, or for a program a node made for it (numbered after the
// script's); null with `failed` set for a shared object.
zel_version_tree* node_for_name(version_walk* w, elf_link_hash_entry* h, const char* text,
                                bool* done) {
  *done = false;
  for (zel_version_tree* t = w->verdefs; t; t = t->next)
    if (std::strcmp(t->name, text) == 0) return t;
  if (!w->info->executable) {
    _zel_error_handler("%B: version node not found for symbol %s", w->output,
                       h->root.root.string);
    zel_set_error(zel_error_bad_value);
    w->failed = true;
    return nullptr;
  }
  // A program's symbol outside the dynamic symbol table needs no version, so no node is made;
  // `done` tells the caller that this null is not an error.
  if (h->dynamic_index == -1) {
    *done = true;
    return nullptr;
  }
  auto* t = static_cast<zel_version_tree*>(zel_zalloc(w->output, sizeof(zel_version_tree)));
  if (!t) {
    w->failed = true;
    return nullptr;
  }
  // The name is not copied: it points into the hash entry's own string, just past the "@" or "@@".
  t->name = text;
  t->name_indx = -1;
  t->used = true;
  t->match = w->verdefs ? w->verdefs->match : nullptr;
  // One walk counts the nodes and finds the tail. A leading node numbered 0 takes no number, so it
  // is not counted: nodes 1 and 2 give the new one 3, a lone node 0 gives 1, and an empty list
  // gives 1.
  unsigned count = 0;
  zel_version_tree** tail = &w->verdefs;
  for (; *tail; tail = &(*tail)->next) ++count;
  if (w->verdefs && w->verdefs->vernum == 0) --count;
  t->vernum = count + 1;
  *tail = t;
  return t;
}

// Picks the version node of one symbol. A version in the name wins; otherwise the script's nodes
// are tried in list order. Returning false stops the traversal and happens only with `failed` set.
bool assign_sym_version(zel_link_hash_entry* root, void* data) {
  auto* w = static_cast<version_walk*>(data);
  elf_link_hash_entry* h = elf_step_entry(root);
  if (!h || !h->def_in_object) return true;
  zel_link_info* info = w->info;
  const char* name = h->root.root.string;
  const char* at = std::strchr(name, '@');
  if (at && !h->vertree) {
    // "foo@V1" is a hidden version and "foo@@V1" the default one; both give the text "V1".
    bool hidden = at[1] != '@';
    const char* text = hidden ? at + 1 : at + 2;
    if (*text) {
      bool done = false;
      zel_version_tree* t = node_for_name(w, h, text, &done);
      if (w->failed) return false;
      if (done) return true;
      // Script patterns are matched against the name without its version, so "foo@@V1" is tested
      // as "foo". The symbol becomes local only if the node's local patterns match it and its
      // global ones do not.
      std::string plain(name, static_cast<size_t>(at - name));
      h->vertree = t;
      t->used = true;
      if (t->match && !matches(t, &t->globals, plain.c_str()) &&
          matches(t, &t->locals, plain.c_str()) && h->dynamic_index != -1 &&
          !info->export_dynamic)
        elf_force_local(info, h);
    }
    // elf_output_version_index later turns this mark into the VERSYM_HIDDEN bit.
    if (hidden) h->version_hidden = 1;
  }
  if (h->vertree || !w->verdefs) return true;
  // The node whose local pattern matched, kept as a fallback while later nodes may still claim the
  // symbol as global.
  zel_version_tree* local_ver = nullptr;
  for (zel_version_tree* t = w->verdefs; t; t = t->next) {
    if (t->globals.list) {
      bool symver_only = false;
      zel_version_expr* d = nullptr;
      // Passing the previous match back resumes the search after it, so several patterns of one
      // node can be tried.
      while ((d = t->match(&t->globals, d, name)) != nullptr) {
        // A pattern already satisfied by a versioned definition such as "foo@V1" does not bind the
        // plain "foo"; another pattern of the node still may.
        if (d->symver) {
          symver_only = true;
          continue;
        }
        h->vertree = t;
        // A global match overrides a bare star seen earlier: with V1 { local: *; } and V2 {
        // global: bar; }, "bar" first records V1, then ends up in V2.
        local_ver = nullptr;
        // Marks the pattern as used, which check_undefined_versions relies on.
        d->script = 1;
        break;
      }
      if (d) break;
      // Its default version is provided elsewhere (by a .symver directive).
      if (symver_only) elf_force_local(info, h);
    }
    if (t->locals.list) {
      zel_version_expr* d = nullptr;
      while ((d = t->match(&t->locals, d, name)) != nullptr) {
        local_ver = t;
        // A bare star keeps looking for a more explicit, perhaps global, match.
        if (!is_bare_star(d)) break;
      }
      // `d` is non-null only after an explicit local match, which ends the search; when only a
      // bare star matched, the loop ran on to null and the next node is tried.
      if (d) break;
    }
  }
  if (local_ver) {
    h->vertree = local_ver;
    if (h->dynamic_index != -1 && !info->export_dynamic) elf_force_local(info, h);
  }
  return true;
}

// Patterns that name a symbol defined with that version by a .symver directive.
void mark_symver_globals(zel_link_info* info, zel_version_tree* verdefs) {
  for (zel_version_tree* t = verdefs; t; t = t->next)
    for (zel_version_expr* d = t->globals.list; d; d = d->next) {
      // For the symbol foo in node V1, "foo@V1" is looked up first, then "foo@@V1". The lookups
      // create no entries, and a definition that comes from a shared input does not count.
      if (!d->symbol || d->symver) continue;
      std::string one = std::string(d->symbol) + "@" + t->name;
      auto* e = elf_entry(zel_link_hash_lookup(info->hash, one.c_str(), false, false, false));
      if (!is_defined(e)) {
        std::string two = std::string(d->symbol) + "@@" + t->name;
        e = elf_entry(zel_link_hash_lookup(info->hash, two.c_str(), false, false, false));
      }
      if (is_defined(e) && !e->def_in_shared) d->symver = 1;
    }
}

// Reports each global pattern that neither mark_symver_globals nor the traversal marked, and fails
// only at the end, so that one link names them all.
bool check_undefined_versions(zel_version_tree* verdefs) {
  bool ok = true;
  for (zel_version_tree* t = verdefs; t; t = t->next)
    for (zel_version_expr* d = t->globals.list; d; d = d->next)
      if (!d->symver && !d->script) {
        _zel_error_handler("%s: undefined version: %s", d->pattern ? d->pattern : d->symbol,
                           t->name);
        ok = false;
      }
  if (!ok) zel_set_error(zel_error_bad_value);
  return ok;
}

// Writes one 20-byte definition record. `aux` and `next` are byte offsets from the start of this
// record, and a zero `next` ends the chain.
void put_verdef(zel* output, uint8_t* p, uint16_t flags, uint16_t ndx, uint16_t cnt,
                const char* name, uint32_t aux, uint32_t next) {
  H_PUT_16(output, 1, p);
  H_PUT_16(output, flags, p + 2);
  H_PUT_16(output, ndx, p + 4);
  H_PUT_16(output, cnt, p + 6);
  H_PUT_32(output, static_cast<uint32_t>(zel_elf_hash(name)), p + 8);
  H_PUT_32(output, aux, p + 12);
  H_PUT_32(output, next, p + 16);
}

// Writes one 8-byte auxiliary record. `name_index` is a string table index, which
// elf_finalize_version_definitions later replaces with an offset; `next` counts from this record,
// zero ending the list.
void put_verdaux(zel* output, uint8_t* p, size_t name_index, uint32_t next) {
  H_PUT_32(output, static_cast<uint32_t>(name_index), p);
  H_PUT_32(output, next, p + 4);
}

// A version's name as a global absolute symbol of the output, in ".dynsym".
elf_link_hash_entry* define_version_symbol(zel_link_info* info, const char* name,
                                           zel_version_tree* node) {
  zel* dynobj = elf_hash_table(info)->dynamic_file;
  zel_link_hash_entry* bh = nullptr;
  if (!_zel_generic_link_add_one_symbol(
          info, dynobj, name, SYM_GLOBAL, &zel_abs_section, 0, nullptr, false,
          get_elf_backend_data(dynobj)->has(ELF_BF_COLLECT_CONSTRUCTORS), &bh))
    return nullptr;
  elf_link_hash_entry* h = elf_entry(bh);
  h->non_elf_origin = 0;
  h->def_in_object = 1;
  h->type = STT_OBJECT;
  h->vertree = node;
  // Recording the symbol also provides the `dynamic_name_index` that the version's auxiliary
  // record shares.
  if (!zel_elf_link_record_dynamic_symbol(info, h)) return nullptr;
  return h;
}

size_t dependency_count(const zel_version_tree* t) {
  size_t n = 0;
  for (const zel_version_deps* d = t->deps; d; d = d->next) ++n;
  return n;
}

}  // namespace

bool elf_link_assign_versions(zel* output, zel_link_info* info, zel_version_tree** verdefs) {
  // Must precede the traversal, which reads the `symver` marks to decide whether a plain name
  // binds to a pattern.
  if (*verdefs) mark_symver_globals(info, *verdefs);
  version_walk w{output, info, *verdefs, false};
  zel_link_hash_traverse(info->hash, assign_sym_version, &w);
  *verdefs = w.verdefs;
  if (w.failed) return false;
  return info->allow_undefined_version || check_undefined_versions(*verdefs);
}

bool elf_link_size_version_definitions(zel* output, zel_link_info* info, const char* soname,
                                       zel_version_tree* verdefs) {
  elf_link_hash_table* htab = elf_hash_table(info);
  zel_section* s = zel_get_section_by_name(htab->dynamic_file, ".rez.version_d");
  if (!s) {
    zel_assert(__FILE__, __LINE__);
    return false;
  }
  zel_version_tree* first = verdefs;
  // A leading node numbered 0 gets no definition record; its symbols come out as index 0 + 1, the
  // base's own.
  if (first && first->vernum == 0) first = first->next;
  bool with_default = info->create_default_version;
  if (!first && !with_default) {
    s->flags |= SEC_EXCLUDE;
    return true;
  }
  // Every definition is followed by its own auxiliary records (readers walk them so),
  // the default version's too although it names the same string as the base.
  unsigned count = with_default ? 2 : 1;
  // Each definition takes 20 bytes plus 8 for its own name, and 8 more per dependency. Two nodes,
  // the second with one dependency and no default version, need 28 + 28 + 36 = 92 bytes and a
  // count of 3. The writes below must fill exactly this size.
  zel_size_type size = 28 + (with_default ? 28 : 0);
  for (zel_version_tree* t = first; t; t = t->next) {
    ++count;
    size += 28 + 8 * static_cast<zel_size_type>(dependency_count(t));
  }
  s->size = size;
  s->contents = static_cast<uint8_t*>(zel_zalloc(htab->dynamic_file, size));
  if (!s->contents) return false;
  uint8_t* p = s->contents;
  const char* base = soname ? soname : lbasename(output->filename);
  size_t base_index = _zel_elf_strtab_add(htab->dynamic_strings, base, true);
  if (base_index == static_cast<size_t>(-1)) return false;
  // The base is index 1. Its `next` can always be 28, since the early return above leaves at least
  // one more definition to follow.
  put_verdef(output, p, VER_FLG_BASE, 1, 1, base, 20, 28);
  p += 20;
  put_verdaux(output, p, base_index, 0);
  p += 8;
  if (with_default) {
    // The output's own name as a version of its own, which unversioned symbols take.
    if (!define_version_symbol(info, base, nullptr)) return false;
    put_verdef(output, p, 0, 2, 1, base, 20, first ? 28 : 0);
    p += 20;
    // Each further record that uses a string takes its own reference to it.
    _zel_elf_strtab_addref(htab->dynamic_strings, base_index);
    put_verdaux(output, p, base_index, 0);
    p += 8;
  }
  for (zel_version_tree* t = first; t; t = t->next) {
    elf_link_hash_entry* h = define_version_symbol(info, t->name, t);
    if (!h) return false;
    size_t deps = dependency_count(t);
    // A node with no patterns that no symbol's name asked for is marked weak.
    bool weak = !t->globals.list && !t->locals.list && !t->used;
    // Indexes follow the base, and the default version if there is one: node 1 gets 2, or 3 with a
    // default. elf_output_version_index must compute the same numbers.
    put_verdef(output, p, weak ? VER_FLG_WEAK : 0,
               static_cast<uint16_t>(t->vernum + (with_default ? 2 : 1)),
               static_cast<uint16_t>(deps + 1), t->name, 20,
               t->next ? static_cast<uint32_t>(20 + 8 * (deps + 1)) : 0);
    p += 20;
    _zel_elf_strtab_addref(htab->dynamic_strings, h->dynamic_name_index);
    put_verdaux(output, p, h->dynamic_name_index, deps ? 8 : 0);
    // Kept so that later nodes depending on this one can name it.
    t->name_indx = static_cast<int>(h->dynamic_name_index);
    p += 8;
    for (zel_version_deps* d = t->deps; d; d = d->next) {
      size_t idx = 0;
      // A dependency can be named only once it has an index, which this loop gives in list order;
      // otherwise the record keeps name index 0.
      if (d->version_needed && d->version_needed->name_indx > 0) {
        idx = static_cast<size_t>(d->version_needed->name_indx);
        _zel_elf_strtab_addref(htab->dynamic_strings, idx);
      }
      put_verdaux(output, p, idx, d->next ? 8 : 0);
      p += 8;
    }
  }
  // size_version_needs starts numbering the needed versions from this count, so it has to be set
  // before that runs.
  elf_tdata(output)->verdef_count = count;
  return _zel_elf_add_dynamic_entry(info, DT_VERDEF, 0) &&
         _zel_elf_add_dynamic_entry(info, DT_VERDEFNUM, count);
}

// Rewrites the name indexes in place as final string offsets. It must run once, after the string
// table is final: a second pass would take offsets for indexes. Since no two definitions share
// auxiliary records, each name is converted once.
void elf_finalize_version_definitions(zel* output, elf_strtab* strs, zel_section* s) {
  for (zel_size_type at = 0; at + 20 <= s->size;) {
    uint8_t* d = s->contents + at;
    uint32_t aux = H_GET_32(output, d + 12), next = H_GET_32(output, d + 16);
    if (aux)
      for (zel_size_type a = at + aux; a + 8 <= s->size;) {
        uint8_t* p = s->contents + a;
        uint32_t idx = H_GET_32(output, p);
        if (idx) H_PUT_32(output, static_cast<uint32_t>(_zel_elf_strtab_offset(strs, idx)), p);
        uint32_t an = H_GET_32(output, p + 4);
        if (!an) break;
        a += an;
      }
    if (!next) break;
    at += next;
  }
}

// The ".rez.version" value of a symbol. With a default version, an unversioned definition gets 1 +
// 1 = 2 and one in node 1 gets 1 + 1 + 1 = 3, matching the records written above.
unsigned elf_output_version_index(const zel_link_info* info, const elf_link_hash_entry* h) {
  if (h->made_local) return VER_NDX_LOCAL;
  if (h->def_in_object) {
    unsigned v = h->vertree ? h->vertree->vernum + 1 : VER_NDX_GLOBAL;
    if (info->create_default_version) ++v;
    if (h->version_hidden) v |= VERSYM_HIDDEN;
    return v;
  }
  // The same sum that find_version_dependencies stored in `vna_other`, so the symbol points at its
  // need record.
  if (h->def_in_shared && h->version)
    return static_cast<const elf_verdef*>(h->version)->vd_export_refno + 1;
  return VER_NDX_GLOBAL;
}
