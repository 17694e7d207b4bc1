// Linking for the i386 Linux a.out target: the link table with its shared-library
// fix-ups, and the ".linux-dynamic" table they are written to.
//
// Shared-library stubs define their symbols as absolute values. An absolute definition of
// a name that is already defined records a fix-up (patch the address the stub names with
// the real symbol's address) instead of a second definition; "__PLT_name" and
// "__GOT_name" definitions name further places for "name". The table, written into the
// dynamic object's ".linux-dynamic", is: the count N, N pairs (new address, place) where a
// jump fix-up stores the displacement new - (place + 5) for the byte after the opcode, the
// builtin fix-ups behind a (0, 0) marker, zero pairs up to N, then the address of
// "__BUILTIN_FIXUPS__" or 0.
#include <cstdlib>
#include <cstring>
#include <string>

#include "zel/aout/aout_link.h"
#include "zel/aout/vectors.h"

namespace {

const char kDynamicSection[] = ".linux-dynamic";
const char kConflicts[] = "__SHARABLE_CONFLICTS__";
const char kBuiltins[] = "__BUILTIN_FIXUPS__";

zel_hash_entry* linux_link_hash_newfunc(zel_hash_entry* entry, zel_hash_table* table,
                                        const char* name);

// The fix-up state of the link, or null when the link's table is not one that
// linux_link_hash_table_create made.
linux_link_table* linux_table(zel_link_info* info) {
  if (!info->hash || info->hash->table.newfunc != linux_link_hash_newfunc) return nullptr;
  return reinterpret_cast<linux_link_table*>(info->hash);
}


linux_fixup_record* new_fixup(zel_link_info* info, aout_link_entry* h, zel_vma value, bool builtin) {
  linux_link_table* t = linux_table(info);
  auto* f = static_cast<linux_fixup_record*>(
      zel_hash_allocate(&t->root.table, sizeof(linux_fixup_record)));
  if (f == nullptr) return nullptr;
  f->next = t->fixup_list;
  t->fixup_list = f;
  f->h = h;
  f->value = value;
  f->builtin = builtin;
  f->jump = false;
  ++t->fixup_count;
  return f;
}

bool linux_link_create_dynamic_sections(zel* file, zel_link_info*) {
  zel_section* s = zel_make_section_with_flags(
      file, kDynamicSection, SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS | SEC_IN_MEMORY);
  if (s == nullptr) return false;
  s->alignment_power = 2;
  return true;
}

zel_hash_entry* linux_link_hash_newfunc(zel_hash_entry* entry, zel_hash_table* table,
                                        const char* name) {
  return aout_32_link_hash_newfunc(entry, table, name);
}

struct tally_state {
  zel_link_info* info;
};

bool linux_tally_symbols(zel_link_hash_entry* bh, void* data) {
  zel_link_info* info = static_cast<tally_state*>(data)->info;
  linux_link_table* t = linux_table(info);
  auto* h = reinterpret_cast<aout_link_entry*>(bh);
  if (h->root.type == zel_link_entry_warning) {
    h = reinterpret_cast<aout_link_entry*>(h->root.u.i.link);
    if (h == nullptr) return true;
  }
  const char* name = h->root.root.string;
  if (h->root.type == zel_link_entry_undefined && std::strncmp(name, "__NEEDS_SHRLIB_", 15) == 0) {
    std::string rest = name + 15;
    size_t us = rest.rfind('_');
    // The error handler ends the line itself.
    if (us != std::string::npos)
      _zel_error_handler(ZEL_TEXT("Output file requires shared library `%s.so.%s'"),
                         rest.substr(0, us).c_str(), rest.substr(us + 1).c_str());
    else
      _zel_error_handler(ZEL_TEXT("Output file requires shared library `%s'"), rest.c_str());
    // The sizing call reports the failure: a traversal cannot.
    t->needs_shared_library = true;
    return true;
  }
  bool is_plt = std::strncmp(name, "__PLT_", 6) == 0;
  if (!is_plt && std::strncmp(name, "__GOT_", 6) != 0) return true;
  const char* target = name + 6;
  auto* h1 = reinterpret_cast<aout_link_entry*>(
      zel_link_hash_lookup(info->hash, target, false, false, true));
  auto* h2 = reinterpret_cast<aout_link_entry*>(
      zel_link_hash_lookup(info->hash, target, false, false, false));
  bool h_abs = aout_entry_defined(h) && zel_is_abs_section(h->root.u.def.section);
  if (h1 != nullptr &&
      ((aout_entry_defined(h1) && !zel_is_abs_section(h1->root.u.def.section)) ||
       (h2 != nullptr && h2->root.type == zel_link_entry_indirect))) {
    bool seen = false;
    for (linux_fixup_record* f = t->fixup_list; f != nullptr; f = f->next) {
      if (f->h != h && f->h != h1) continue;
      if (!f->builtin && !f->jump) continue;
      if (!seen && f->h != h1 && h_abs) {
        linux_fixup_record* n = new_fixup(info, h1, f->h->root.u.def.value, false);
        if (n == nullptr) return true;
        n->jump = is_plt;
      }
      f->h = h1;
      f->jump = is_plt;
      f->builtin = false;
      seen = true;
    }
    if (!seen && h_abs) {
      linux_fixup_record* n = new_fixup(info, h1, h->root.u.def.value, false);
      if (n != nullptr) n->jump = is_plt;
    }
  }
  // The stub's own names never reach the output's symbol table.
  if (h_abs) h->written = true;
  return true;
}

void put_pair(zel* file, uint8_t* at, uint32_t a, uint32_t b) {
  H_PUT_32(file, a, at);
  H_PUT_32(file, b, at + 4);
}

}  // namespace

zel_link_hash_table* linux_link_hash_table_create(zel* file) {
  auto* ret = static_cast<linux_link_table*>(zel_malloc(sizeof(linux_link_table)));
  if (ret == nullptr) return nullptr;
  if (!aout_32_link_hash_table_init(&ret->root, file, linux_link_hash_newfunc,
                                    sizeof(aout_link_entry))) {
    std::free(ret);
    return nullptr;
  }
  ret->dynobj = nullptr;
  ret->fixup_count = 0;
  ret->local_builtins = 0;
  ret->fixup_list = nullptr;
  ret->needs_shared_library = false;
  return &ret->root;
}

bool linux_add_one_symbol(zel_link_info* info, zel* file, const char* name, uint32_t flags,
                          zel_section* section, zel_vma value, const char* string, bool copy,
                          bool collect, zel_link_hash_entry** hashp) {
  linux_link_table* t = linux_table(info);
  if (t == nullptr)
    return _zel_generic_link_add_one_symbol(info, file, name, flags, section, value, string, copy,
                                            collect, hashp);
  bool insert = false;
  if (!info->relocatable && t->dynobj == nullptr && std::strcmp(name, kConflicts) == 0 &&
      (flags & SYM_CONSTRUCTOR) && file->target == info->output_file->target) {
    if (!linux_link_create_dynamic_sections(file, info)) return false;
    t->dynobj = file;
    insert = true;
  }
  if (zel_is_abs_section(section) && file->target == info->output_file->target) {
    auto* h = reinterpret_cast<aout_link_entry*>(
        zel_link_hash_lookup(info->hash, name, false, false, false));
    if (h != nullptr && aout_entry_defined(h)) {
      if (hashp != nullptr) *hashp = &h->root;
      bool plt = std::strncmp(name, "__PLT_", 6) == 0;
      linux_fixup_record* f = new_fixup(info, h, value, !plt);
      if (f == nullptr) return false;
      f->jump = plt;
      return true;
    }
  }
  if (!_zel_generic_link_add_one_symbol(info, file, name, flags, section, value, string, copy,
                                        collect, hashp))
    return false;
  if (insert) {
    zel_section* s = zel_get_section_by_name(t->dynobj, kDynamicSection);
    if (s == nullptr) zel_assert(__FILE__, __LINE__);
    if (!_zel_generic_link_add_one_symbol(info, t->dynobj, kConflicts, SYM_GLOBAL | SYM_CONSTRUCTOR,
                                          s, 0, nullptr, false, false, nullptr))
      return false;
  }
  return true;
}

bool zel_i386linux_size_dynamic_sections(zel* output, zel_link_info* info) {
  if (output->target != &i386linux_vec) return true;
  linux_link_table* t = linux_table(info);
  if (t == nullptr) return true;
  tally_state st{info};
  zel_link_hash_traverse(info->hash, linux_tally_symbols, &st);
  if (t->needs_shared_library) {
    zel_set_error(zel_error_bad_value);
    return false;
  }
  for (linux_fixup_record* f = t->fixup_list; f != nullptr; f = f->next)
    if (f->builtin) {
      ++t->fixup_count;
      ++t->local_builtins;
      break;
    }
  if (t->dynobj == nullptr) {
    if (t->fixup_count == 0) return true;
    // The fix-ups have nowhere to go.
    _zel_error_handler(ZEL_TEXT("%B: fix-ups need a .linux-dynamic section, but no input has __SHARABLE_CONFLICTS__"),
                       output);
    zel_set_error(zel_error_bad_value);
    return false;
  }
  zel_section* s = zel_get_section_by_name(t->dynobj, kDynamicSection);
  if (s != nullptr) {
    s->size = (t->fixup_count + 1) * 8;
    s->contents = static_cast<uint8_t*>(zel_zalloc(output, s->size));
    if (s->contents == nullptr) return false;
  }
  return true;
}

bool linux_finish_dynamic_link(zel* output, zel_link_info* info) {
  linux_link_table* t = linux_table(info);
  if (t == nullptr || t->dynobj == nullptr) return true;
  zel_section* s = zel_get_section_by_name(t->dynobj, kDynamicSection);
  if (s == nullptr || s->contents == nullptr || s->output_section == nullptr) {
    zel_assert(__FILE__, __LINE__);
    return true;
  }
  uint8_t* p = s->contents;
  uint8_t* end = s->contents + s->size;
  H_PUT_32(output, t->fixup_count, p);
  p += 4;
  uint32_t written = 0;
  auto store = [&](bool builtin_pass) {
    for (linux_fixup_record* f = t->fixup_list; f != nullptr; f = f->next) {
      if (f->builtin != builtin_pass) continue;
      if (!aout_entry_defined(f->h)) {
        _zel_error_handler(ZEL_TEXT("Symbol %s not defined for fixups\n"), f->h->root.root.string);
        continue;
      }
      if (p + 8 > end - 4) continue;
      zel_vma new_addr = aout_entry_address(f->h);
      if (f->jump)
        put_pair(output, p, new_addr - (f->value + 5), f->value + 1);
      else
        put_pair(output, p, new_addr, f->value);
      p += 8;
      ++written;
    }
  };
  store(false);
  if (t->local_builtins != 0) {
    if (p + 8 <= end - 4) {
      put_pair(output, p, 0, 0);
      p += 8;
      ++written;
    }
    store(true);
  }
  if (written != t->fixup_count) {
    _zel_error_handler(ZEL_TEXT("Warning: fixup count mismatch\n"));
    while (written < t->fixup_count && p + 8 <= end - 4) {
      put_pair(output, p, 0, 0);
      p += 8;
      ++written;
    }
  }
  auto* b = reinterpret_cast<aout_link_entry*>(
      zel_link_hash_lookup(info->hash, kBuiltins, false, false, false));
  H_PUT_32(output, b != nullptr && aout_entry_defined(b) ? aout_entry_address(b) : 0, end - 4);
  file_ptr pos = s->output_section->contents_position + static_cast<file_ptr>(s->output_offset);
  return zel_seek(output, pos, SEEK_SET) == 0 && zel_bwrite(s->contents, s->size, output) == s->size;
}
