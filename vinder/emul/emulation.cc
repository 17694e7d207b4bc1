// Dispatch to the current emulation and the default hooks.
#include "vinder/emul/emulation.h"

#include <cstdlib>
#include <cstring>

#include "vinder/config.h"
#include "vinder/link_pass.h"
#include "vinder/search.h"
#include "vinder/messages.h"
#include "zel/arch.h"
#include "zel/target.h"

// Routes the linker's hook calls to one emulation record, the one vinder_emulation points to.
// choose_emulation_mode switches that pointer by searching the null-ended table by name, so hooks
// called before it go to elf_i386. Wrappers of mandatory slots call straight through, while those
// of optional slots test for null first and fall back to false, to doing nothing or to the
// unchanged argument. The default functions at the end are stored in the records themselves, and
// several of them read link state such as output_zel and link_info, which must be set up by the
// time their hook runs.
const vinder_emulation_xfer_type* const vinder_emulations[] = {
    &elf_i386_emulation,
    &i386linux_emulation,
    nullptr,
};
const vinder_emulation_xfer_type* vinder_emulation = &elf_i386_emulation;

void choose_emulation_mode(const char* name) {
  // The prefix is optional: "ivinderi386linux" and "i386linux" both select i386linux.
  if (strncmp(name, "ivinder", 7) == 0) name += 7;
  for (auto* const* e = vinder_emulations; *e; ++e) {
    if (strcmp(name, (*e)->emulation_name) == 0) {
      vinder_emulation = *e;
      return;
    }
  }
  // With no match vinder_emulation keeps its old value, and the known names are printed before the
  // report that carries %F.
  link_report("%P: unrecognised emulation mode: %s\n", name);
  fputs("Supported emulations: ", stderr);
  list_emulations(stderr);
  link_report("%F\n");
}

void list_emulations(FILE* stream) {
  // Empty before the first name, so blanks fall between names only. No newline is written; the
  // callers end the line.
  const char* space = "";
  for (auto* const* e = vinder_emulations; *e; ++e) {
    fprintf(stream, "%s%s", space, (*e)->emulation_name);
    space = " ";
  }
}

void list_emulation_options(FILE* stream) {
  bool any = false;
  for (auto* const* e = vinder_emulations; *e; ++e) {
    // A record without the hook, such as i386linux, gets no heading either.
    if (!(*e)->list_options) continue;
    fprintf(stream, "%s: \n", (*e)->emulation_name);
    (*e)->list_options(stream);
    any = true;
  }
  if (!any) fputs("  no emulation specific options.\n", stream);
}

// The wrappers from here to emulation_finish make no null test, so a record has to fill these
// slots; default_nothing serves where there is nothing to do.
void emulation_before_parse() { vinder_emulation->before_parse(); }
void emulation_syslib(const char* name) { vinder_emulation->syslib(name); }
void emulation_hll(const char* name) { vinder_emulation->hll(name); }
void emulation_after_parse() { vinder_emulation->after_parse(); }
void emulation_after_open() { vinder_emulation->after_open(); }
void emulation_after_allocation() { vinder_emulation->after_allocation(); }
void emulation_set_output_arch() { vinder_emulation->set_output_arch(); }
const char* emulation_choose_target(int argc, char** argv) {
  return vinder_emulation->choose_target(argc, argv);
}
void emulation_before_allocation() { vinder_emulation->before_allocation(); }
const char* emulation_get_script(bool* is_file) { return vinder_emulation->get_script(is_file); }
void emulation_finish() { vinder_emulation->finish(); }
void emulation_create_output_section_statements() {
  if (vinder_emulation->create_output_section_statements)
    vinder_emulation->create_output_section_statements();
}
bool emulation_open_dynamic_archive(const char* arch, const char* dir,
                                    lang_input_statement_type* s) {
  // A null slot gives the same false as a hook that declines, so callers need no separate case for
  // it.
  return vinder_emulation->open_dynamic_archive &&
         vinder_emulation->open_dynamic_archive(arch, dir, s);
}
bool emulation_place_orphan(zel_section* s) {
  return vinder_emulation->place_orphan && vinder_emulation->place_orphan(s);
}
void emulation_set_symbols() {
  if (vinder_emulation->set_symbols) vinder_emulation->set_symbols();
}
bool emulation_parse_args(int argc, char** argv) {
  return vinder_emulation->parse_args && vinder_emulation->parse_args(argc, argv);
}
void emulation_add_options(option_tables* tables) {
  if (vinder_emulation->add_options) vinder_emulation->add_options(tables);
}
bool emulation_handle_option(int code) {
  return vinder_emulation->handle_option && vinder_emulation->handle_option(code);
}
bool emulation_unrecognized_file(lang_input_statement_type* s) {
  return vinder_emulation->unrecognized_file && vinder_emulation->unrecognized_file(s);
}
bool emulation_recognized_file(lang_input_statement_type* s) {
  return vinder_emulation->recognized_file && vinder_emulation->recognized_file(s);
}
bool emulation_find_potential_libraries(const char* arch, lang_input_statement_type* s) {
  return vinder_emulation->find_potential_libraries &&
         vinder_emulation->find_potential_libraries(arch, s);
}
zel_version_expr* emulation_new_vers_pattern(zel_version_expr* pattern) {
  return vinder_emulation->new_vers_pattern ? vinder_emulation->new_vers_pattern(pattern)
                                            : pattern;
}

void default_nothing() {}
void default_syslib(const char* name) { info_printf("%S SYSLIB ignored\n"); }
void default_hll(const char* name) { info_printf("%S HLL ignored\n"); }

// Does nothing until both the output and an architecture exist. open_output reaches it through the
// emulation hook after creating output_zel.
void default_set_output_arch() {
  if (output_zel && output_arch)
    zel_set_arch_mach(output_zel, output_arch->arch, output_arch->mach);
}

const char* default_choose_target(int argc, char** argv) {
  // The environment variable wins over the emulation's own target; the command line is not
  // consulted.
  if (const char* from_env = getenv("IXOTARGET")) return from_env;
  return vinder_emulation->target_name;
}

const char* page_size_target_name() {
  // A missing default name and a name zel_find_target does not know both leave t null and end at
  // the emulation's target.
  const zel_target* t = default_target_name ? zel_find_target(default_target_name, nullptr) : nullptr;
  if (t && t->flavour == zel_target_elf_flavour) return default_target_name;
  return vinder_emulation->target_name;
}

// A relocatable link keeps its empty output sections. The i386linux hook calls this after it has
// sized its dynamic sections.
void default_before_allocation() {
  if (!link_info.relocatable) lang_drop_empty_output_sections();
}

void default_finish() {
  if (!link_info.relocatable) _zel_fix_excluded_sec_syms(output_zel, &link_info);
}
