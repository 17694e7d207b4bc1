// The i386linux emulation: a.out executables for i386 Linux. It has no built-in
// scripts; it names script files of the script directory instead.
#include <cstdlib>
#include <cstring>

#include "support/xmalloc.h"
#include "vinder/config.h"
#include "vinder/emul/emulation.h"
#include "vinder/messages.h"
#include "vinder/script/tree.h"
#include "vinder/search.h"
#include "zel/arch.h"
#include "zel/aout/vectors.h"

namespace {

void linux_before_parse() {
  set_output_arch_by_name("i386", &zel_i386_arch);
  config.search_shared = true;
  config.shared_supported = true;
}

const char* linux_get_script(bool* is_file) {
  *is_file = true;
  if (link_info.relocatable)
    return config.build_constructors ? "vinderscripts/i386linux.xu" : "vinderscripts/i386linux.xr";
  if (!config.text_readonly) return "vinderscripts/i386linux.xbn";
  if (config.demand_paged) return "vinderscripts/i386linux.x";
  return "vinderscripts/i386linux.xn";
}

// The a.out header takes the first 32 bytes of the text segment, so an address given
// for .text is where the header goes.
void adjust_text_address(lang_statement_union_type* s) {
  if (s->header.type != lang_address_statement_enum) return;
  lang_address_statement_type* a = &s->address_statement;
  if (strcmp(a->section_name, ".text") != 0) return;
  VINDER_ASSERT(a->address->type.node_class == etree_value);
  a->address->value.value += 32;
}

void linux_create_output_section_statements() { lang_walk_all_statements(adjust_text_address); }

bool linux_open_dynamic_archive(const char* arch, const char* dir, lang_input_statement_type* s) {
  return s->is_archive && try_open_library(dir, s, arch, ".sa");
}

// Sizes the ".linux-dynamic" fix-up table of the a.out back end once every input is
// entered; a relocatable link has no fix-ups to place.
void linux_before_allocation() {
  if (link_info.relocatable) return;
  if (!zel_i386linux_size_dynamic_sections(output_zel, &link_info))
    link_report("%P%F: failed to set dynamic section sizes: %E\n");
  default_before_allocation();
}

}  // namespace

const vinder_emulation_xfer_type i386linux_emulation = {
    linux_before_parse,
    default_syslib,
    default_hll,
    default_nothing,
    default_nothing,
    default_nothing,
    default_set_output_arch,
    default_choose_target,
    linux_before_allocation,
    linux_get_script,
    "i386linux",
    "a.out-i386-linux",
    default_finish,
    linux_create_output_section_statements,
    linux_open_dynamic_archive,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};
