// Adding an input's symbols to the generic link hash table: the state machine that
// merges one symbol into its entry, the symbol wrapping of the wrapped lookup, and the
// selection of the archive members that define undefined symbols.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zel/archive/archive.h"
#include "zel/link/link.h"
#include "zel/zel.h"

namespace {

bool is_referenced(const zel_link_hash_table* table, const zel_link_hash_entry* h) {
  return h->next_undefined != nullptr || table->undefined_tail == h;
}

zel* hash_entry_zel(zel_link_hash_entry* h) {
  switch (h->type) {
    case zel_link_entry_undefined:
    case zel_link_entry_weak_undefined: return h->u.undef.file;
    case zel_link_entry_defined:
    case zel_link_entry_weak_defined: return h->u.def.section->owner;
    case zel_link_entry_common: return h->u.c.common_info->section->owner;
    case zel_link_entry_warning: {
      zel_link_hash_entry* l = h->u.i.link;
      for (int i = 0; l && l->type == zel_link_entry_warning && i < 64; ++i) l = l->u.i.link;
      return l ? hash_entry_zel(l) : nullptr;
    }
    default: return nullptr;
  }
}

unsigned common_alignment(zel_vma size) {
  unsigned power = 0;
  while (power < 4 && (static_cast<zel_vma>(1) << (power + 1)) <= size) ++power;
  return power;
}

// The section in which a common symbol of `section` (a common section) lives in `file`.
zel_section* common_section_for(zel* file, zel_section* section) {
  if (section->owner == file) return section;
  const char* name = section == &zel_com_section ? "COMMON" : section->name;
  zel_section* s = zel_get_section_by_name(file, name);
  if (!s) s = zel_make_section(file, name);
  if (s) s->flags = SEC_ALLOC;
  return s;
}

enum action : int {
  FAIL, UND, WEAK, DEF, DEFW, DEFC, REF, CREF, CDEF, NOACT, BIG, MDEF, MIND, IND, CIND, SET,
  MWARN, WARN, CWARN, CYCLE, REFC, WARNC,
};

// Rows: kind of the new symbol; columns: type of the existing entry.
constexpr action link_action[8][8] = {
    /* undefined */ {UND, NOACT, UND, REF, REF, NOACT, REFC, WARNC},
    /* weak und  */ {WEAK, NOACT, NOACT, REF, REF, NOACT, REFC, WARNC},
    /* defined   */ {DEF, DEF, DEF, MDEF, DEF, CDEF, MDEF, CYCLE},
    /* weak def  */ {DEFW, DEFW, DEFW, NOACT, NOACT, NOACT, NOACT, CYCLE},
    /* common    */ {DEFC, DEFC, DEFC, CREF, DEFC, BIG, REFC, WARNC},
    /* indirect  */ {IND, IND, IND, MDEF, IND, CIND, MIND, CYCLE},
    /* warning   */ {MWARN, WARN, WARN, CWARN, CWARN, WARN, CWARN, NOACT},
    /* set       */ {SET, SET, SET, SET, SET, SET, CYCLE, CYCLE},
};

int symbol_row(uint32_t flags, const zel_section* section) {
  if (zel_is_ind_section(section) || (flags & SYM_INDIRECT)) return 5;
  if (flags & SYM_WARNING) return 6;
  if (flags & SYM_CONSTRUCTOR) return 7;
  if (zel_is_und_section(section)) return (flags & SYM_WEAK) ? 1 : 0;
  if (flags & SYM_WEAK) return 3;
  if (zel_is_com_section(section)) return 4;
  return 2;
}

// One or more underscores, "GLOBAL_", c, I or D, c.
bool constructor_name(const char* s, bool* ctor) {
  if (*s != '_') return false;
  while (*s == '_') ++s;
  if (std::strncmp(s, "GLOBAL_", 7) != 0) return false;
  s += 7;
  if (!s[0] || (s[1] != 'I' && s[1] != 'D') || s[2] != s[0]) return false;
  *ctor = s[1] == 'I';
  return true;
}

}  // namespace

// Reads a file's canonical symbols once into its `output_symbols`.
bool _zel_generic_link_read_symbols(zel* file) {
  if (file->output_symbols != nullptr) return true;
  long storage = zel_get_symtab_upper_bound(file);
  if (storage < 0) return false;
  if (storage == 0) return true;
  auto** syms = static_cast<zel_symbol**>(zel_alloc(file, static_cast<zel_size_type>(storage)));
  if (!syms) return false;
  long count = zel_canonicalize_symtab(file, syms);
  if (count < 0) return false;
  file->output_symbols = syms;
  file->symbol_count = static_cast<uint32_t>(count);
  return true;
}

zel_link_hash_entry* zel_wrapped_link_hash_lookup(zel* file, zel_link_info* info,
                                                  const char* name, bool create, bool copy,
                                                  bool follow) {
  if (info->wrap_hash == nullptr)
    return zel_link_hash_lookup(info->hash, name, create, copy, follow);
  std::string prefix;
  const char* rest = name;
  char lead = file->target->symbol_leading_char;
  if (*name != '\0' && ((lead != '\0' && *name == lead) || *name == info->wrap_char)) {
    prefix.assign(1, *name);
    ++rest;
  }
  if (zel_hash_lookup(info->wrap_hash, rest, false, false) != nullptr) {
    std::string n = prefix + "__wrap_" + rest;
    return zel_link_hash_lookup(info->hash, n.c_str(), create, true, follow);
  }
  if (std::strncmp(rest, "__real_", 7) == 0 &&
      zel_hash_lookup(info->wrap_hash, rest + 7, false, false) != nullptr) {
    std::string n = prefix + (rest + 7);
    return zel_link_hash_lookup(info->hash, n.c_str(), create, true, follow);
  }
  return zel_link_hash_lookup(info->hash, name, create, copy, follow);
}

bool zel_link_notice(zel_link_info* info, const char* name, zel* file, zel_section* section,
                     zel_vma value) {
  if (!info->notice_all &&
      !(info->notice_hash && zel_hash_lookup(info->notice_hash, name, false, false)))
    return true;
  return info->callbacks->notice(info, name, file, section, value);
}

bool _zel_generic_link_add_one_symbol(zel_link_info* info, zel* file, const char* name,
                                      uint32_t flags, zel_section* section, zel_vma value,
                                      const char* string, bool copy, bool collect,
                                      zel_link_hash_entry** hashp) {
  int row = symbol_row(flags, section);
  zel_link_hash_entry* h = hashp && *hashp ? *hashp : nullptr;
  if (!h) {
    h = row <= 1 ? zel_wrapped_link_hash_lookup(file, info, name, true, copy, false)
                 : zel_link_hash_lookup(info->hash, name, true, copy, false);
    if (!h) {
      if (hashp) *hashp = nullptr;
      return false;
    }
  }
  if (!zel_link_notice(info, h->root.string, file, section, value)) return false;
  if (hashp) *hashp = h;
  zel_link_hash_table* table = info->hash;

  auto define = [&](zel_link_entry_type type) {
    h->type = type;
    h->u.def.section = section;
    h->u.def.value = value;
    bool ctor;
    if (collect && constructor_name(h->root.string, &ctor))
      return info->callbacks->constructor(info, ctor, h->root.string, file, section, value);
    return true;
  };
  auto mark_referenced = [&]() {
    if (h->next_undefined == nullptr && table->undefined_tail != h) h->next_undefined = h;
  };
  auto multiple_definition = [&]() {
    if (info->allow_multiple_definition) return true;
    zel_section* msec;
    zel_vma mval;
    if (h->type == zel_link_entry_defined) {
      msec = h->u.def.section;
      mval = h->u.def.value;
    } else if (h->type == zel_link_entry_indirect) {
      msec = &zel_ind_section;
      mval = 0;
    } else {
      zel_abort();
    }
    if (zel_is_abs_section(section) && zel_is_abs_section(msec) && value == mval) return true;
    return info->callbacks->multiple_definition(info, h->root.string, msec->owner, msec, mval,
                                                file, section, value);
  };
  auto make_warning = [&]() {
    auto* sub = reinterpret_cast<zel_link_hash_entry*>(
        table->table.newfunc(nullptr, &table->table, h->root.string));
    if (!sub) return false;
    *sub = *h;
    sub->type = zel_link_entry_warning;
    sub->u.i.link = h;
    const char* text = string;
    if (copy && string) {
      size_t len = std::strlen(string) + 1;
      char* w = static_cast<char*>(zel_hash_allocate(&table->table, static_cast<unsigned>(len)));
      if (!w) return false;
      std::memcpy(w, string, len);
      text = w;
    }
    sub->u.i.warning_text = text;
    zel_hash_replace(&table->table, &h->root, &sub->root);
    if (hashp) *hashp = sub;
    return true;
  };
  auto warn = [&]() {
    return info->callbacks->warning(info, string, h->root.string, hash_entry_zel(h), nullptr, 0);
  };
  auto make_common = [&](bool was_new) {
    if (was_new) zel_link_add_undef(table, h);
    h->type = zel_link_entry_common;
    auto* ci = static_cast<zel_link_common_info*>(
        zel_hash_allocate(&table->table, sizeof(zel_link_common_info)));
    if (!ci) return false;
    h->u.c.common_info = ci;
    h->u.c.common_size = value;
    ci->alignment_power = common_alignment(value);
    ci->section = common_section_for(file, section);
    return ci->section != nullptr;
  };
  auto make_indirect = [&](bool& again) {
    zel_link_hash_entry* inh = zel_wrapped_link_hash_lookup(file, info, string, true, copy, false);
    if (!inh) return false;
    if (inh->type == zel_link_entry_indirect && inh->u.i.link == h) {
      _zel_error_handler("%B: indirect symbol `%s' to `%s' is a loop", file, name, string);
      zel_set_error(zel_error_invalid_operation);
      return false;
    }
    if (inh->type == zel_link_entry_new) {
      inh->type = zel_link_entry_undefined;
      inh->u.undef.file = file;
      zel_link_add_undef(table, inh);
    }
    if (h->type != zel_link_entry_new) {
      row = 0;
      again = true;
    }
    h->type = zel_link_entry_indirect;
    h->u.i.link = inh;
    return true;
  };
  auto multiple_common = [&](zel_link_entry_type ntype, zel_vma nsize) {
    if (h->type != zel_link_entry_common) zel_assert(__FILE__, __LINE__);
    zel* owner = h->u.c.common_info ? h->u.c.common_info->section->owner : nullptr;
    return info->callbacks->multiple_common(info, h->root.string, owner, zel_link_entry_common,
                                            h->u.c.common_size, file, ntype, nsize);
  };

  // Indirect chains from damaged input could be followed for ever: the table bounds them.
  uint32_t steps = 0;
  bool cycle;
  do {
    cycle = false;
    if (steps++ > table->table.count + 8) break;
    action a = link_action[row][h->type];
    switch (a) {
      case FAIL: zel_abort();
      case UND:
        h->type = zel_link_entry_undefined;
        h->u.undef.file = file;
        zel_link_add_undef(table, h);
        break;
      case WEAK:
        h->type = zel_link_entry_weak_undefined;
        h->u.undef.file = file;
        h->u.undef.weak_file = file;
        break;
      case CDEF:
        if (!multiple_common(zel_link_entry_defined, 0)) return false;
        [[fallthrough]];
      case DEF:
        if (!define(zel_link_entry_defined)) return false;
        break;
      case DEFW:
        if (!define(zel_link_entry_weak_defined)) return false;
        break;
      case DEFC:
        if (!make_common(h->type == zel_link_entry_new)) return false;
        break;
      case REF: mark_referenced(); break;
      case CREF: {
        zel* owner = (h->type == zel_link_entry_defined || h->type == zel_link_entry_weak_defined)
                         ? h->u.def.section->owner
                         : nullptr;
        if (!info->callbacks->multiple_common(info, h->root.string, owner, h->type, 0, file,
                                              zel_link_entry_common, value))
          return false;
        break;
      }
      case NOACT: break;
      case BIG:
        if (!multiple_common(zel_link_entry_common, value)) return false;
        if (value > h->u.c.common_size) {
          h->u.c.common_size = value;
          h->u.c.common_info->alignment_power = common_alignment(value);
          zel_section* s = common_section_for(file, section);
          if (!s) return false;
          h->u.c.common_info->section = s;
        }
        break;
      case MIND:
        if (h->u.i.link && string && std::strcmp(h->u.i.link->root.string, string) == 0) break;
        [[fallthrough]];
      case MDEF:
        if (!multiple_definition()) return false;
        break;
      case CIND:
        if (!multiple_common(zel_link_entry_indirect, 0)) return false;
        [[fallthrough]];
      case IND:
        if (!string || !make_indirect(cycle)) return false;
        break;
      case SET:
        if (!info->callbacks->add_to_set(info, h, ZEL_RELOC_CTOR, file, section, value))
          return false;
        break;
      case CWARN:
        if (!is_referenced(table, h)) {
          if (!make_warning()) return false;
          break;
        }
        [[fallthrough]];
      case WARN:
        if (!warn()) return false;
        break;
      case MWARN:
        if (!make_warning()) return false;
        break;
      case REFC:
        mark_referenced();
        [[fallthrough]];
      case CYCLE:
        h = h->u.i.link;
        if (!h) return false;
        cycle = true;
        break;
      case WARNC:
        if (h->u.i.warning_text) {
          if (!info->callbacks->warning(info, h->u.i.warning_text, h->root.string, file,
                                        nullptr, 0))
            return false;
          h->u.i.warning_text = nullptr;
        }
        h = h->u.i.link;
        if (!h) return false;
        cycle = true;
        break;
    }
  } while (cycle);
  return true;
}

namespace {

bool generic_link_add_symbol_list(zel* file, zel_link_info* info, bool collect) {
  zel_symbol** syms = file->output_symbols;
  uint32_t count = file->symbol_count;
  for (uint32_t i = 0; i < count; ++i) {
    zel_symbol* p = syms[i];
    if (!p) continue;
    if (!_zel_generic_symbol_is_global_like(p)) continue;
    const char* name = p->name;
    const char* string = nullptr;
    if ((p->flags & SYM_INDIRECT) || zel_is_ind_section(p->section)) {
      if (i + 1 < count && syms[i + 1]) string = syms[++i]->name;
    } else if ((p->flags & SYM_WARNING) && i + 1 < count && syms[i + 1]) {
      string = name;
      name = syms[++i]->name;
    }
    zel_link_hash_entry* h = nullptr;
    if (!_zel_generic_link_add_one_symbol(info, file, name, p->flags, p->section, p->value,
                                          string, false, collect, &h))
      return false;
    if ((p->flags & SYM_CONSTRUCTOR) && (!h || h->type == zel_link_entry_new)) {
      p->user_data = nullptr;
      continue;
    }
    if (h && info->output_file && file->target == info->output_file->target) {
      auto* g = reinterpret_cast<zel_generic_link_hash_entry*>(h);
      if (g->symbol == nullptr ||
          (!zel_is_und_section(p->section) &&
           (!zel_is_com_section(p->section) || zel_is_und_section(g->symbol->section)))) {
        g->symbol = p;
        if (zel_is_com_section(p->section)) p->flags |= SYM_WAS_COMMON;
      }
      p->user_data = h;
    }
  }
  return true;
}

bool generic_link_check_archive_element(zel* member, zel_link_info* info, bool* needed,
                                        bool collect) {
  *needed = false;
  if (!_zel_generic_link_read_symbols(member)) return false;
  for (uint32_t i = 0; i < member->symbol_count; ++i) {
    zel_symbol* p = member->output_symbols[i];
    if (!p) continue;
    if (!zel_is_com_section(p->section) && (p->flags & (SYM_GLOBAL | SYM_INDIRECT | SYM_WEAK)) == 0)
      continue;
    zel_link_hash_entry* h = zel_link_hash_lookup(info->hash, p->name, false, false, true);
    if (!h || (h->type != zel_link_entry_undefined && h->type != zel_link_entry_common))
      continue;
    if (!zel_is_com_section(p->section)) {
      if (!info->callbacks->add_archive_element(info, member, p->name)) return false;
      *needed = true;
      return generic_link_add_symbol_list(member, info, collect);
    }
    if (h->type == zel_link_entry_undefined) {
      zel* file = h->u.undef.file;
      if (file == nullptr) {
        if (!info->callbacks->add_archive_element(info, member, p->name)) return false;
        *needed = true;
        return generic_link_add_symbol_list(member, info, collect);
      }
      zel_vma size = p->value + p->section->vma;
      h->type = zel_link_entry_common;
      auto* ci = static_cast<zel_link_common_info*>(
          zel_hash_allocate(&info->hash->table, sizeof(zel_link_common_info)));
      if (!ci) return false;
      h->u.c.common_info = ci;
      h->u.c.common_size = size;
      ci->alignment_power = common_alignment(size);
      const char* sname = p->section == &zel_com_section ? "COMMON" : p->section->name;
      zel_section* s = zel_get_section_by_name(file, sname);
      if (!s) s = zel_make_section(file, sname);
      if (!s) return false;
      s->flags = SEC_ALLOC;
      ci->section = s;
    } else if (p->value > h->u.c.common_size) {
      h->u.c.common_size = p->value;
    }
  }
  return true;
}

bool check_plain(zel* m, zel_link_info* info, bool* needed) {
  return generic_link_check_archive_element(m, info, needed, false);
}
bool check_collect(zel* m, zel_link_info* info, bool* needed) {
  return generic_link_check_archive_element(m, info, needed, true);
}

bool generic_link_add_symbols(zel* file, zel_link_info* info, bool collect) {
  switch (file->format) {
    case zel_object:
      return _zel_generic_link_read_symbols(file) && generic_link_add_symbol_list(file, info, collect);
    case zel_archive:
      return _zel_generic_link_add_archive_symbols(file, info,
                                                   collect ? check_collect : check_plain);
    default:
      zel_set_error(zel_error_wrong_format);
      return false;
  }
}

}  // namespace

bool _zel_generic_link_add_symbols(zel* file, zel_link_info* info) {
  return generic_link_add_symbols(file, info, false);
}

bool _zel_generic_link_add_symbols_collect(zel* file, zel_link_info* info) {
  return generic_link_add_symbols(file, info, true);
}

void _zel_generic_link_just_syms(zel_section* sec, zel_link_info*) {
  sec->output_section = &zel_abs_section;
  sec->output_offset = sec->vma;
}

bool _zel_generic_link_add_archive_symbols(zel* file, zel_link_info* info,
                                           bool (*check)(zel*, zel_link_info*, bool*)) {
  if (!file->has_armap) {
    if (zel_openr_next_archived_file(file, nullptr) == nullptr) return true;
    zel_set_error(zel_error_no_archive_index);
    return false;
  }
  archive_data* ar = zel_ardata(file);
  // Each name of the index with the positions of its entries, in index order.
  std::unordered_map<std::string_view, std::vector<uint32_t>> map;
  for (uint32_t i = 0; ar && i < ar->map_count; ++i)
    map[ar->map_entries[i].name].push_back(i);

  int32_t pass = file->archive_pass + 1;
  zel_link_hash_table* table = info->hash;
  zel_link_hash_entry** pundef = &table->undefined_head;
  while (*pundef != nullptr) {
    zel_link_hash_entry* h = *pundef;
    if (h->type != zel_link_entry_undefined && h->type != zel_link_entry_common) {
      if (h != table->undefined_tail) {
        *pundef = h->next_undefined;
        h->next_undefined = nullptr;
        continue;
      }
      pundef = &h->next_undefined;
      continue;
    }
    auto it = map.find(h->root.string);
    if (it == map.end() && info->auto_import) {
      std::string imp = std::string("__imp_") + h->root.string;
      it = map.find(imp);
    }
    if (it != map.end()) {
      for (uint32_t index : it->second) {
        if (h->type != zel_link_entry_undefined && h->type != zel_link_entry_common) break;
        zel* element = _zel_get_elt_at_index(file, index);
        if (!element) return false;
        if (element->archive_pass == -1 || element->archive_pass == pass) continue;
        if (!zel_check_format(element, zel_object)) {
          element->archive_pass = -1;
          continue;
        }
        bool needed;
        if (!check(element, info, &needed)) return false;
        if (needed) {
          element->archive_pass = -1;
          ++pass;
        } else {
          element->archive_pass = pass;
        }
      }
    }
    pundef = &h->next_undefined;
  }
  file->archive_pass = pass;
  return true;
}

bool _zel_generic_link_split_section(zel*, zel_section*) { return false; }
