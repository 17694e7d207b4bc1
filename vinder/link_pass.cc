// The link pass.
#include "vinder/link_pass.h"

#include <cstring>

#include "vinder/config.h"
#include "vinder/emul/emulation.h"
#include "vinder/messages.h"
#include "vinder/search.h"
#include "zel/arch.h"

unsigned octets_shift;

namespace {

const char* current_input_target;

void open_output(const char* name) {
  output_target = lang_output_target_name();
  output_zel = zel_openw(name, output_target);
  if (!output_zel) {
    if (zel_get_error() == zel_error_invalid_target)
      link_report("%P%F: target %s not found\n", output_target);
    link_report("%P%F: cannot open output file %s: %E\n", name);
  }
  output_opened = true;
  if (!zel_set_format(output_zel, zel_object))
    link_report("%P%F:%s: can not make object file: %E\n", name);
  if (output_arch && !zel_set_arch_mach(output_zel, output_arch->arch, output_arch->mach))
    link_report("%P%F:%s: can not set architecture: %E\n", name);
  link_info.hash = zel_link_hash_table_create(output_zel);
  if (!link_info.hash) link_report("%P%F: can not create hash table: %E\n");
  link_info.output_file = output_zel;
  zel_set_gp_size(output_zel, static_cast<unsigned>(small_data_size));
  emulation_set_output_arch();
}

void output_opener(lang_statement_union_type* s) {
  if (s->header.type == lang_target_statement_enum)
    current_input_target = s->target_statement.target;
  else if (s->header.type == lang_output_statement_enum && !output_zel)
    open_output(s->output_statement.name);
}

void open_inputs(lang_statement_union_type* s) {
  if (s->header.type == lang_input_statement_enum && s->input_statement.real)
    open_input_file(&s->input_statement);
}

}  // namespace

const char* lang_output_target_name() {
  if (output_target) return output_target;
  if (current_input_target && strcmp(current_input_target, default_target_name) != 0)
    return current_input_target;
  return default_target_name;
}

void lang_realize_output_section(lang_output_section_statement_type*) {}
void lang_drop_empty_output_sections() {}

void lang_link_pass() {
  current_input_target = default_target_name;
  lang_walk_all_statements(output_opener);
  lang_walk_all_statements(open_inputs);
  link_report("%P%F: linking is not built yet\n");
}
