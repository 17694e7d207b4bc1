// The symbol table of a copy: reading the input's, marking the symbols relocations name,
// and filtering into the output's with renames, prefixes, the strip level, the name
// lists and binding changes.
#include <cstring>
#include <string>

#include "vennik/common/common.h"
#include "vennik/trasko/copier.h"
#include "vennik/trasko/object_copy.h"
#include "zel/elf/elf_constants.h"
#include "zel/elf/elf_data.h"

namespace {

// A name that lives as long as the output.
const char* output_name(zel* output, const std::string& name) {
  char* kept = static_cast<char*>(zel_alloc(output, name.size() + 1));
  if (kept == nullptr) fatal_library_error(zel_get_archive_filename(output));
  memcpy(kept, name.c_str(), name.size() + 1);
  return kept;
}

bool hidden_elf_symbol(zel_symbol* sym) {
  if (sym->owner == nullptr || sym->owner->target->flavour != zel_target_elf_flavour) return false;
  unsigned visibility = reinterpret_cast<elf_symbol*>(sym)->internal_elf_sym.st_other & 3;
  return visibility == STV_INTERNAL || visibility == STV_HIDDEN;
}

const char* redefined(const char* name) {
  for (const symbol_redefinition& r : redefinitions)
    if (r.old_name == name) return r.new_name.c_str();
  return name;
}

// The output's name for a symbol: `name` under the leading-character and prefix settings.
const char* decorated(zel* input, zel* output, zel_symbol* sym, const char* name) {
  const char lead_in = input->target->symbol_leading_char;
  const char lead_out = output->target->symbol_leading_char;
  const bool begins_with_lead = lead_in != '\0' && name[0] == lead_in;
  if (begins_with_lead && !settings.change_leading_char && settings.remove_leading_char &&
      ((sym->flags & (SYM_GLOBAL | SYM_WEAK)) || zel_is_und_section(sym->section) ||
       zel_is_com_section(sym->section)))
    ++name;
  if (settings.change_leading_char) {
    if (lead_out != '\0' && (lead_in == '\0' || begins_with_lead)) {
      std::string out(1, lead_out);
      if (settings.has_prefix_symbols) out += settings.prefix_symbols;
      out += begins_with_lead ? name + 1 : name;
      return output_name(output, out);
    }
    if (lead_out == '\0' && begins_with_lead) ++name;
    return name;
  }
  if (settings.has_prefix_symbols) return output_name(output, settings.prefix_symbols + name);
  return name;
}

}  // namespace

bool read_input_symbols(zel* input, symbol_table* table) {
  long bound = zel_get_symtab_upper_bound(input);
  if (bound < 0) {
    report_library_error(zel_get_archive_filename(input));
    return false;
  }
  table->symbols = static_cast<zel_symbol**>(zel_zalloc(input, bound + sizeof(zel_symbol*)));
  if (table->symbols == nullptr) {
    report_library_error(zel_get_archive_filename(input));
    return false;
  }
  table->count = zel_canonicalize_symtab(input, table->symbols);
  if (table->count < 0) {
    report_library_error(zel_get_archive_filename(input));
    return false;
  }
  return true;
}

void mark_reloc_symbols_used(zel* input, zel_section* section, zel_symbol** symbols) {
  if (section->output_section == nullptr) return;
  long bound = zel_get_reloc_upper_bound(input, section);
  if (bound < 0) {
    if (zel_get_error() == zel_error_invalid_operation) return;
    fatal_library_error(zel_get_archive_filename(input));
  }
  if (bound == 0) return;
  std::vector<zel_reloc_entry*> relocs(static_cast<size_t>(bound) / sizeof(zel_reloc_entry*) + 1);
  long count = zel_canonicalize_reloc(input, section, relocs.data(), symbols);
  if (count < 0) fatal_library_error(zel_get_archive_filename(input));
  for (long i = 0; i < count; ++i) {
    zel_symbol** slot = relocs[i]->symbol_slot;
    if (slot == nullptr || *slot == nullptr) continue;
    zel_symbol* sym = *slot;
    if (sym != zel_abs_section.symbol && sym != zel_com_section.symbol && sym != zel_und_section.symbol)
      sym->flags |= SYM_KEEP;
  }
}

bool symbol_selection_requested() {
  return settings.discard_locals != LOCALS_UNDEF || settings.localize_hidden ||
         !settings.strip_specific.empty() || !settings.keep_specific.empty() ||
         !settings.localize_specific.empty() || !settings.globalize_specific.empty() ||
         !settings.keepglobal_specific.empty() || !settings.weaken_specific.empty() ||
         settings.has_prefix_symbols || settings.sections_removed || settings.sections_copied ||
         settings.convert_debugging || settings.change_leading_char || settings.remove_leading_char ||
         !redefinitions.empty() || settings.weaken;
}

void filter_symbols(zel* input, zel* output, const symbol_table& in, symbol_table* out) {
  const bool relocatable = (input->flags & (EXEC_P | DYNAMIC)) == 0;
  out->symbols = static_cast<zel_symbol**>(zel_zalloc(output, (in.count + 1) * sizeof(zel_symbol*)));
  if (out->symbols == nullptr) fatal_library_error(zel_get_archive_filename(output));
  out->count = 0;
  for (long i = 0; i < in.count; ++i) {
    zel_symbol* sym = in.symbols[i];
    const uint32_t flags = sym->flags;
    const bool undefined = zel_is_und_section(sym->section);
    const bool common = zel_is_com_section(sym->section);
    // The name lists speak of the names the user knows: after redefinition, before any
    // prefix or leading-character change.
    const char* name = redefined(sym->name);
    sym->name = decorated(input, output, sym, name);

    bool keep = false;
    bool used_in_reloc = false;
    if (settings.strip != STRIP_ALL) {
      zel_symbol* section_symbol = sym->section != nullptr ? sym->section->symbol : nullptr;
      if ((flags & SYM_KEEP) || ((flags & SYM_SECTION_SYM) && section_symbol != nullptr &&
                                 (section_symbol->flags & SYM_KEEP))) {
        keep = used_in_reloc = true;
      } else if ((relocatable && (flags & (SYM_GLOBAL | SYM_WEAK))) || zel_decode_symclass(sym) == 'I') {
        keep = true;
      } else if ((flags & (SYM_GLOBAL | SYM_WEAK)) || undefined || common) {
        keep = settings.strip != STRIP_UNNEEDED;
      } else if (flags & SYM_DEBUGGING) {
        keep = !(settings.strip == STRIP_DEBUG || settings.strip == STRIP_UNNEEDED ||
                 settings.convert_debugging);
      } else if (sym->section != nullptr && sym->section->owner != nullptr &&
                 sym->section->owner->target->flavour == zel_target_coff_flavour &&
                 (sym->section->flags & SEC_LINK_ONCE)) {
        // A symbol of a COMDAT section.
        keep = true;
      } else {
        keep = !(settings.strip == STRIP_UNNEEDED || settings.discard_locals == LOCALS_ALL ||
                 (settings.discard_locals == LOCALS_START_L && zel_is_local_label(input, sym)));
      }
      if (keep && name_in_symbol_list(name, settings.strip_specific)) {
        if (used_in_reloc) {
          warn_message("not stripping symbol `%s' because it is named in a relocation", name);
          copier_status = 1;
        } else {
          keep = false;
        }
      }
      if (keep && !(flags & SYM_KEEP) && name_in_symbol_list(name, settings.strip_unneeded)) keep = false;
    }
    if (!keep && ((settings.keep_file_symbols && (flags & SYM_FILE)) ||
                  name_in_symbol_list(name, settings.keep_specific)))
      keep = true;
    // Undefined, common and absolute symbols lie in the library's own sections, which no
    // request removes.
    if (keep && sym->section != nullptr && !zel_is_const_section(sym->section) &&
        section_is_removed(input, sym->section))
      keep = false;
    if (!keep) continue;

    uint32_t changed = flags;
    if ((flags & SYM_GLOBAL) && (settings.weaken || name_in_symbol_list(name, settings.weaken_specific))) {
      changed &= ~SYM_GLOBAL;
      changed |= SYM_WEAK;
    }
    if (!undefined && (flags & (SYM_GLOBAL | SYM_WEAK)) &&
        (name_in_symbol_list(name, settings.localize_specific) ||
         (!settings.keepglobal_specific.empty() && !name_in_symbol_list(name, settings.keepglobal_specific)) ||
         (settings.localize_hidden && hidden_elf_symbol(sym)))) {
      changed &= ~(SYM_GLOBAL | SYM_WEAK);
      changed |= SYM_LOCAL;
    }
    if (!undefined && (flags & SYM_LOCAL) && name_in_symbol_list(name, settings.globalize_specific)) {
      changed &= ~SYM_LOCAL;
      changed |= SYM_GLOBAL;
    }
    sym->flags = changed;
    out->symbols[out->count++] = sym;
  }
  out->symbols[out->count] = nullptr;
}
