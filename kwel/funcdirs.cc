// .file/.appfile (the file symbol and logical file name) and .func/.endfunc.
#include <string>

#include "kwel/config/obj_elf.h"
#include "kwel/dependency.h"
#include "kwel/directives.h"
#include "kwel/frags.h"
#include "kwel/input.h"
#include "kwel/messages.h"
#include "kwel/read.h"
#include "kwel/settings.h"
#include "kwel/stabs.h"
#include "kwel/symbols.h"
#include "zel/zel.h"

namespace {

// The open .func: its name and the label that starts it (empty when none is open).
std::string open_func_name;
std::string open_func_label;

}  // namespace

void file_symbol_define(const char* name, int appfile) {
  dependency_register(name);
  // .appfile does not repeat a file symbol that already leads the table.
  asm_symbol* first = symbol_root();
  if (appfile && first && (first->bsym->flags & SYM_FILE)) return;
  asm_symbol* s = symbol_new(name, &zel_abs_section, 0, &zero_address_frag);
  s->bsym->flags |= SYM_FILE | SYM_LOCAL;
  symbol_remove(s);
  symbol_append(s, nullptr);
}

void s_file(int appfile) {
  skip_blank();
  int length;
  char* name = string_copy_operand(&length);
  if (!name) return;
  int changed = new_logical_line_flags(name, -1, 1);
  demand_empty_rest_of_line();
  if (!appfile || changed) file_symbol_define(name, appfile);
}

void s_func(int is_end) {
  if (is_end) {
    if (open_func_name.empty()) {
      report_error("missing .func");
      ignore_rest_of_line();
      return;
    }
    if (settings.debug_info_kind == DEBUG_STABS) stabs_endfunc(open_func_name, open_func_label);
    open_func_name.clear();
    open_func_label.clear();
    demand_empty_rest_of_line();
    return;
  }
  if (!open_func_name.empty()) {
    report_error(".endfunc missing for previous .func");
    ignore_rest_of_line();
    return;
  }
  char* name = read_symbol_name();
  if (!name) return;
  std::string label;
  skip_blank();
  if (*input_pointer == ',') {
    ++input_pointer;
    char* given = read_symbol_name();
    if (!given) return;
    label = given;
  } else {
    char lead = stdoutput->target->symbol_leading_char;
    label = lead ? std::string(1, lead) + name : std::string(name);
  }
  if (settings.debug_info_kind == DEBUG_STABS) stabs_func(name, label);
  open_func_name = name;
  open_func_label = label;
  demand_empty_rest_of_line();
}
