// The file and symbol commands: the program's current and known source files, a source
// file's line table, and disassembling by address range or by source line.
#include <cstdlib>
#include <cstring>

#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/expr/parse.h"
#include "dorv/mi/mi_cmds.h"
#include "dorv/mi/mi_getopt.h"
#include "dorv/mi/mi_main.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/output/ui_out.h"
#include "dorv/print/disasm.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/pc_lookup.h"
#include "dorv/symtab/source.h"
#include "dorv/symtab/symtab.h"
#include "dorv/text/utils.h"

mi_cmd_result mi_cmd_file_list_exec_source_file(char*, char** argv, int argc) {
  if (!mi_valid_noargs("mi_cmd_file_list_exec_source_file", argc, argv))
    error(_("mi_cmd_file_list_exec_source_file: Usage: No args"));
  set_default_source_symtab_and_line();
  symtab_and_line st = get_current_source_symtab_and_line();
  if (st.symtab == nullptr) error(_("mi_cmd_file_list_exec_source_file: No symtab"));
  ui_out_field_int(uiout, "line", st.line);
  ui_out_field_string(uiout, "file", st.symtab->filename);
  if (symtab_to_fullname(st.symtab) != nullptr) ui_out_field_string(uiout, "fullname", st.symtab->fullname);
  ui_out_field_int(uiout, "macro-info", st.symtab->macro_table != nullptr ? 1 : 0);
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_file_list_exec_source_files(char*, char** argv, int argc) {
  if (!mi_valid_noargs("mi_cmd_file_list_exec_source_files", argc, argv))
    error(_("mi_cmd_file_list_exec_source_files: Usage: No args"));
  cleanup* list = make_cleanup_ui_out_list_begin_end(uiout, "files");
  objfile* objfile;
  symtab* s;
  ALL_SYMTABS(objfile, s) {
    cleanup* tuple = make_cleanup_ui_out_tuple_begin_end(uiout, nullptr);
    ui_out_field_string(uiout, "file", s->filename);
    char* fullname = symtab_to_fullname(s);
    if (fullname != nullptr) ui_out_field_string(uiout, "fullname", fullname);
    do_cleanups(tuple);
  }
  partial_symtab* ps;
  ALL_PSYMTABS(objfile, ps) {
    if (ps->readin) continue;
    cleanup* tuple = make_cleanup_ui_out_tuple_begin_end(uiout, nullptr);
    ui_out_field_string(uiout, "file", ps->filename);
    char* fullname = psymtab_to_fullname(ps);
    if (fullname != nullptr) ui_out_field_string(uiout, "fullname", fullname);
    do_cleanups(tuple);
  }
  do_cleanups(list);
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_symbol_list_lines(char*, char** argv, int argc) {
  if (argc != 1) error(_("mi_cmd_symbol_list_lines: Usage: SOURCE_FILENAME"));
  symtab* s = lookup_symtab(argv[0]);
  if (s == nullptr) error(_("mi_cmd_symbol_list_lines: Unknown source file name."));
  cleanup* list = make_cleanup_ui_out_list_begin_end(uiout, "lines");
  if (s->linetable != nullptr) {
    for (int i = 0; i < s->linetable->nitems; i++) {
      cleanup* tuple = make_cleanup_ui_out_tuple_begin_end(uiout, nullptr);
      ui_out_field_core_addr(uiout, "pc", s->linetable->item[i].pc);
      ui_out_field_int(uiout, "line", s->linetable->item[i].line);
      do_cleanups(tuple);
    }
  }
  do_cleanups(list);
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_data_disassemble(char*, char** argv, int argc) {
  enum opt { FILE_OPT, LINE_OPT, NUM_OPT, START_OPT, END_OPT };
  static const mi_opt opts[] = {
      {"f", FILE_OPT, 1}, {"l", LINE_OPT, 1}, {"n", NUM_OPT, 1}, {"s", START_OPT, 1}, {"e", END_OPT, 1},
      {nullptr, 0, 0},
  };
  char* file_string = nullptr;
  cleanup* old_chain = make_cleanup(free_current_contents, &file_string);
  int line_num = -1;
  int how_many = -1;
  CORE_ADDR low = 0;
  CORE_ADDR high = 0;
  bool file_seen = false, line_seen = false, num_seen = false, start_seen = false, end_seen = false;
  int optind = 0;
  char* optarg;
  for (int opt; (opt = mi_getopt("mi_cmd_disassemble", argc, argv, opts, &optind, &optarg)) >= 0;) {
    switch (opt) {
      case FILE_OPT:
        xfree(file_string);
        file_string = xstrdup(optarg);
        file_seen = true;
        break;
      case LINE_OPT:
        line_num = static_cast<int>(strtol(optarg, nullptr, 10));
        line_seen = true;
        break;
      case NUM_OPT:
        how_many = static_cast<int>(strtol(optarg, nullptr, 10));
        num_seen = true;
        break;
      case START_OPT:
        low = parse_and_eval_address(optarg);
        start_seen = true;
        break;
      case END_OPT:
        high = parse_and_eval_address(optarg);
        end_seen = true;
        break;
      default: break;
    }
  }
  argv += optind;
  argc -= optind;
  // Either a source line, with or without a count, or an address range.
  if (!((line_seen && file_seen && !start_seen && !end_seen) ||
        (!line_seen && !file_seen && !num_seen && start_seen && end_seen)))
    error("mi_cmd_disassemble: Usage: ( [-f filename -l linenum [-n howmany]] | [-s startaddr -e endaddr]) "
          "[--] mixed_mode.");
  if (argc != 1)
    error("mi_cmd_disassemble: Usage: [-f filename -l linenum [-n howmany]] [-s startaddr -e endaddr] [--] "
          "mixed_mode.");
  long mixed_source_and_assembly = strtol(argv[0], nullptr, 10);
  if (mixed_source_and_assembly != 0 && mixed_source_and_assembly != 1)
    error(_("mi_cmd_disassemble: Mixed_mode argument must be 0 or 1."));

  if (line_seen && file_seen) {
    symtab* s = lookup_symtab(file_string);
    if (s == nullptr) error(_("mi_cmd_disassemble: Invalid filename."));
    if (!find_line_pc(s, line_num, &low)) error(_("mi_cmd_disassemble: Invalid line number"));
    if (find_pc_partial_function(low, nullptr, &low, &high) == 0)
      error(_("mi_cmd_disassemble: No function contains specified address"));
  }
  dorv_disassembly(uiout, file_string, line_num, static_cast<int>(mixed_source_and_assembly), how_many, low, high);
  do_cleanups(old_chain);
  return MI_RESULT_DONE;
}
