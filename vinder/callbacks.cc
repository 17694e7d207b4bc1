// The link callbacks. Undefined references are limited per symbol: five messages, then
// one "more undefined references" line; --warn-once reports a symbol only once.
#include "vinder/callbacks.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/xstring.h"
#include "vinder/config.h"
#include "vinder/cref.h"
#include "vinder/load.h"
#include "vinder/messages.h"
#include "vinder/script/regions.h"
#include "vinder/script/tree.h"
#include "vinder/sets.h"
#include "zel/hash.h"


namespace {

bool map_header_printed;
std::string last_undefined;
int undefined_count;
zel_hash_table* once_table;

bool discarded(zel_section* s) {
  return s && s->output_section && zel_is_abs_section(s->output_section) && !zel_is_abs_section(s);
}

bool add_archive_element_cb(zel_link_info*, zel* member, const char* name) {
  lang_input_statement_type* entry =
      lang_make_input_statement(member->filename, lang_input_file_is_fake_enum, nullptr, false);
  entry->the_zel = member;
  entry->real = true;
  lang_register_loaded_file(entry);
  if (config.map_stream) {
    zel_link_hash_entry* h = zel_wrapped_link_hash_lookup(output_zel, &link_info, name, false, false, true);
    zel* from = nullptr;
    if (h) {
      switch (h->type) {
        case zel_link_entry_undefined:
        case zel_link_entry_weak_undefined: from = h->u.undef.file; break;
        case zel_link_entry_defined:
        case zel_link_entry_weak_defined: from = h->u.def.section->owner; break;
        case zel_link_entry_common: from = h->u.c.common_info->section->owner; break;
        default: break;
      }
    }
    if (!map_header_printed) {
      map_printf("Archive member included because of file (symbol)\n\n");
      map_header_printed = true;
    }
    int width;
    if (member->containing_archive)
      width = fprintf(config.map_stream, "%s(%s)", member->containing_archive->filename,
                      member->filename);
    else
      width = fprintf(config.map_stream, "%s", member->filename);
    if (width >= 29) {
      map_newline();
      width = 0;
    }
    while (width < 30) {
      map_space();
      ++width;
    }
    if (from) map_printf("%B ", from);
    if (h) map_printf("(%T)\n", h->root.string);
    else map_printf("(%s)\n", name);
  }
  if (trace_file_opens || verbose) info_printf("%I\n", entry);
  return true;
}

bool multiple_definition_cb(zel_link_info*, const char* name, zel* old_file, zel_section* old_section,
                            zel_vma old_value, zel* new_file, zel_section* new_section,
                            zel_vma new_value) {
  if (discarded(old_section) || discarded(new_section)) return true;
  link_report("%X%C: multiple definition of `%T'\n", new_file, new_section, new_value, name);
  if (old_file) link_report("%D: first defined here\n", old_file, old_section, old_value);
  if (command_line.relax) {
    link_report("%P: Disabling relaxation: it will not work with multiple definitions\n");
    command_line.relax = false;
  }
  return true;
}

bool is_definition(zel_link_entry_type t) {
  return t == zel_link_entry_defined || t == zel_link_entry_weak_defined ||
         t == zel_link_entry_indirect;
}

bool multiple_common_cb(zel_link_info*, const char* name, zel* old_file, zel_link_entry_type old_type,
                        zel_vma old_size, zel* new_file, zel_link_entry_type new_type,
                        zel_vma new_size) {
  if (!config.warn_common) return true;
  const char* first;
  const char* second;
  if (is_definition(new_type)) {
    first = "%B: warning: definition of `%T' overriding common\n";
    second = "%B: warning: common is here\n";
  } else if (is_definition(old_type)) {
    first = "%B: warning: common of `%T' overridden by definition\n";
    second = "%B: warning: defined here\n";
  } else if (old_type == zel_link_entry_common && new_type == zel_link_entry_common) {
    if (old_size > new_size) {
      first = "%B: warning: common of `%T' overridden by larger common\n";
      second = "%B: warning: larger common is here\n";
    } else if (new_size > old_size) {
      first = "%B: warning: common of `%T' overriding smaller common\n";
      second = "%B: warning: smaller common is here\n";
    } else {
      first = "%B: warning: multiple common of `%T'\n";
      second = "%B: warning: previous common is here\n";
    }
  } else {
    link_internal_assert(__FILE__, __LINE__);
    return true;
  }
  link_report(first, new_file, name);
  if (old_file) link_report(second, old_file);
  return true;
}

bool add_to_set_cb(zel_link_info*, zel_link_hash_entry* h, zel_reloc_code code, zel* file,
                   zel_section* section, zel_vma value) {
  if (config.warn_constructors)
    link_report("%P: warning: global constructor %s used\n", h->root.string);
  if (!config.build_constructors) return true;
  lang_add_set(h, code, nullptr, section, value);
  if (h->type == zel_link_entry_new) {
    h->type = zel_link_entry_undefined;
    h->u.undef.file = file;
    zel_link_add_undef(link_info.hash, h);
  }
  return true;
}

bool constructor_cb(zel_link_info*, bool constructor, const char* name, zel* file,
                    zel_section* section, zel_vma value) {
  if (config.warn_constructors) link_report("%P: warning: global constructor %s used\n", name);
  if (!config.build_constructors) return true;
  if (!zel_reloc_type_lookup(output_zel, ZEL_RELOC_CTOR) &&
      (link_info.relocatable || !zel_reloc_type_lookup(file, ZEL_RELOC_CTOR)))
    link_report("%P%F: ZEL backend error: ZEL_RELOC_CTOR unsupported\n");
  std::string set;
  if (file->target->symbol_leading_char) set += file->target->symbol_leading_char;
  set += constructor ? "__CTOR_LIST__" : "__DTOR_LIST__";
  zel_link_hash_entry* h = zel_wrapped_link_hash_lookup(output_zel, &link_info, set.c_str(), true, true, true);
  if (!h) link_report("%P%F: zel_link_hash_lookup failed: %E\n");
  if (h->type == zel_link_entry_new) {
    h->type = zel_link_entry_undefined;
    h->u.undef.file = file;
    zel_link_add_undef(link_info.hash, h);
  }
  lang_add_set(h, ZEL_RELOC_CTOR, name, section, value);
  return true;
}

bool warning_cb(zel_link_info*, const char* warning, const char* symbol, zel* file,
                zel_section* section, zel_vma address) {
  if (!config.warn_multiple_gp && strcmp(warning, "using multiple gp values") == 0) return true;
  if (section) {
    link_report("%C: %s%s\n", file, section, address, "warning: ", warning);
  } else if (!file) {
    link_report("%P: %s%s\n", "warning: ", warning);
  } else if (!symbol) {
    link_report("%B: %s%s\n", file, "warning: ", warning);
  } else {
    bool owned;
    zel_symbol** syms = input_symbol_table(file, &owned, "%B%F: could not read symbols: %E\n");
    bool found = false;
    for (zel_section* s = file->sections; s && !found; s = s->next) {
      long size = zel_get_reloc_upper_bound(file, s);
      if (size < 0) link_report("%B%F: could not read relocs: %E\n", file);
      if (size == 0) continue;
      auto* relocs = static_cast<zel_reloc_entry**>(malloc(size));
      long count = zel_canonicalize_reloc(file, s, relocs, syms);
      if (count < 0) link_report("%B%F: could not read relocs: %E\n", file);
      for (long i = 0; i < count && !found; ++i) {
        zel_reloc_entry* r = relocs[i];
        if (r->symbol_slot && *r->symbol_slot && strcmp((*r->symbol_slot)->name, symbol) == 0) {
          link_report("%C: %s%s\n", file, s, r->address, "warning: ", warning);
          found = true;
        }
      }
      free(relocs);
    }
    if (!found) link_report("%B: %s%s\n", file, "warning: ", warning);
    if (owned) free(syms);
  }
  return true;
}

bool undefined_symbol_cb(zel_link_info*, const char* name, zel* file, zel_section* section,
                         zel_vma address, bool error) {
  if (config.warn_once) {
    if (!once_table) {
      once_table = new zel_hash_table;
      if (!zel_hash_table_init(once_table, zel_hash_newfunc, sizeof(zel_hash_entry)))
        link_report("%F%P: zel_hash_table_init failed: %E\n");
    }
    if (zel_hash_lookup(once_table, name, false, false)) return true;
    if (!zel_hash_lookup(once_table, name, true, true))
      link_report("%F%P: zel_hash_lookup failed: %E\n");
  }
  if (last_undefined == name) {
    ++undefined_count;
  } else {
    undefined_count = 0;
    last_undefined = name;
  }
  if (section) {
    if (undefined_count < 5)
      link_report(error ? "%X%C: undefined reference to `%T'\n"
                        : "%C: warning: undefined reference to `%T'\n",
                  file, section, address, name);
    else if (undefined_count == 5)
      link_report(error ? "%X%D: more undefined references to `%T' follow\n"
                        : "%D: warning: more undefined references to `%T' follow\n",
                  file, section, address, name);
    else if (error)
      link_report("%X");
  } else {
    if (undefined_count < 5)
      link_report(error ? "%X%B: undefined reference to `%T'\n"
                        : "%B: warning: undefined reference to `%T'\n",
                  file, name);
    else if (undefined_count == 5)
      link_report(error ? "%X%B: more undefined references to `%T' follow\n"
                        : "%B: warning: more undefined references to `%T' follow\n",
                  file, name);
    else if (error)
      link_report("%X");
  }
  return true;
}

bool reloc_overflow_cb(zel_link_info*, zel_link_hash_entry* h, const char* name,
                       const char* reloc_name, zel_vma addend, zel* file, zel_section* section,
                       zel_vma address) {
  if (overflow_report_limit == -1) return true;
  link_report("%X%C:", file, section, address);
  if (overflow_report_limit >= 0 && overflow_report_limit-- == 0) {
    link_report(" additional relocation overflows omitted from the output\n");
    return true;
  }
  if (h) {
    while (h->type == zel_link_entry_indirect || h->type == zel_link_entry_warning)
      h = h->u.i.link;
    switch (h->type) {
      case zel_link_entry_undefined:
      case zel_link_entry_weak_undefined:
        link_report(" relocation truncated to fit: %s against undefined symbol `%T'", reloc_name,
                    h->root.string);
        break;
      case zel_link_entry_defined:
      case zel_link_entry_weak_defined:
        link_report(" relocation truncated to fit: %s against symbol `%T' defined in %A section in %B",
                    reloc_name, h->root.string, h->u.def.section,
                    zel_is_abs_section(h->u.def.section) ? output_zel : h->u.def.section->owner);
        break;
      default: VINDER_ABORT();
    }
  } else {
    link_report(" relocation truncated to fit: %s against `%T'", reloc_name, name);
  }
  if (addend) link_report("+%v", addend);
  link_report("\n");
  return true;
}

bool reloc_dangerous_cb(zel_link_info*, const char* message, zel* file, zel_section* section,
                        zel_vma address) {
  link_report("%X%C: dangerous relocation: %s\n", file, section, address, message);
  return true;
}

bool unattached_reloc_cb(zel_link_info*, const char* name, zel* file, zel_section* section,
                         zel_vma address) {
  link_report("%X%C: reloc refers to symbol `%T' which is not being output\n", file, section,
              address, name);
  return true;
}

bool notice_symbol_cb(zel_link_info* info, const char* name, zel* file, zel_section* section,
                      zel_vma value) {
  if (!name) return !cross_references_wanted() || cross_reference_as_needed(static_cast<int>(value));
  if (!info->notice_all ||
      (info->notice_hash && zel_hash_lookup(info->notice_hash, name, false, false))) {
    if (zel_is_und_section(section))
      info_printf("%B: reference to %s\n", file, name);
    else
      info_printf("%B: definition of %s\n", file, name);
  }
  if (cross_references_wanted()) add_cross_reference(name, file, section, value);
  return true;
}

}  // namespace

const zel_link_callbacks link_callbacks = {
    add_archive_element_cb,
    multiple_definition_cb,
    multiple_common_cb,
    add_to_set_cb,
    constructor_cb,
    warning_cb,
    undefined_symbol_cb,
    reloc_overflow_cb,
    reloc_dangerous_cb,
    unattached_reloc_cb,
    notice_symbol_cb,
    link_report,
    info_printf,
    map_printf,
    lang_segment_override_cb,
};
