// The stack commands: frames, their depth, their arguments and locals, and selecting one.
#include <cstdlib>
#include <cstring>

#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/frame/frame.h"
#include "dorv/frame/frame_block.h"
#include "dorv/mi/mi_cmds.h"
#include "dorv/mi/mi_main.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/output/ui_out.h"
#include "dorv/infrun/stack.h"
#include "dorv/print/valprint.h"
#include "dorv/shell/defs.h"
#include "dorv/shell/interps.h"
#include "dorv/print/c_print.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/dictionary.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/findvar.h"
#include "dorv/value/value.h"

namespace {

enum print_values { PRINT_NO_VALUES = 0, PRINT_ALL_VALUES = 1, PRINT_SIMPLE_VALUES = 2 };

const char no_values[] = "--no-values";
const char all_values[] = "--all-values";
const char simple_values[] = "--simple-values";

int word_number(const char* word) { return static_cast<int>(strtol(word, nullptr, 10)); }

void between_frames() {
  QUIT;
  if (deprecated_interactive_hook != nullptr) deprecated_interactive_hook();
}

bool is_local_class(int c) {
  switch (c) {
    case LOC_STATIC:
    case LOC_REGISTER:
    case LOC_LOCAL:
    case LOC_BASEREG:
    case LOC_COMPUTED: return true;
    default: return false;
  }
}

bool is_argument_class(int c) {
  switch (c) {
    case LOC_ARG:
    case LOC_REF_ARG:
    case LOC_REGPARM:
    case LOC_REGPARM_ADDR:
    case LOC_LOCAL_ARG:
    case LOC_BASEREG_ARG:
    case LOC_COMPUTED_ARG: return true;
    default: return false;
  }
}

// The list "locals" or "args" of the frame's variables, to the detail values asks.
void list_args_or_locals(bool locals, int values, frame_info* fi) {
  ui_out_stream* stb = ui_out_stream_new(uiout);
  cleanup* old_chain = make_cleanup_ui_out_stream_delete(stb);
  make_cleanup_ui_out_list_begin_end(uiout, locals ? "locals" : "args");
  for (const block* b = get_frame_block(fi, nullptr); b != nullptr; b = b->superblock) {
    dict_iterator iter;
    for (symbol* sym = dict_iterator_first(b->dict, &iter); sym != nullptr; sym = dict_iterator_next(&iter)) {
      int c = SYMBOL_CLASS(sym);
      if (locals ? !is_local_class(c) : !is_argument_class(c)) continue;
      cleanup* tuple = values != PRINT_NO_VALUES ? make_cleanup_ui_out_tuple_begin_end(uiout, nullptr) : nullptr;
      ui_out_field_string(uiout, "name", demangle ? SYMBOL_NATURAL_NAME(sym) : SYMBOL_LINKAGE_NAME(sym));
      // An argument's value is that of the variable of its name: its local copy, if any.
      symbol* sym2 = sym;
      if (!locals) {
        sym2 = lookup_symbol(SYMBOL_LINKAGE_NAME(sym), b, VAR_DOMAIN, nullptr, nullptr);
        if (sym2 == nullptr) sym2 = sym;
      }
      auto print_value = [&] {
        ui_file_rewind(stb->stream);
        common_val_print(read_var_value(sym2, fi), stb->stream, 0, 1, 0, Val_no_prettyprint);
        ui_out_field_stream(uiout, "value", stb);
      };
      if (values == PRINT_SIMPLE_VALUES) {
        type* sym_type = sym2->type;
        ui_file_rewind(stb->stream);
        type_print(sym_type, "", stb->stream, -1);
        ui_out_field_stream(uiout, "type", stb);
        int code = TYPE_CODE(check_typedef(sym_type));
        if (code != TYPE_CODE_ARRAY && code != TYPE_CODE_STRUCT && code != TYPE_CODE_UNION) print_value();
      } else if (values == PRINT_ALL_VALUES) {
        print_value();
      }
      if (tuple != nullptr) do_cleanups(tuple);
    }
    if (b->function != nullptr) break;
  }
  do_cleanups(old_chain);
}

// The frame at level low outwards from the current one; the error names the command.
frame_info* frame_at_level(int low, const char* message) {
  int missing = low;
  frame_info* fi = find_relative_frame(get_current_frame(), &missing);
  if (missing != 0) error("%s", message);
  return fi;
}

// The list of each frame from level low to high (-1: all), after the quit check and the hook.
template <typename Each>
void list_frames(const char* list_name, int low, int high, const char* message, Each each) {
  int level = low < 0 ? 0 : low;
  frame_info* fi = frame_at_level(level, message);
  cleanup* list = make_cleanup_ui_out_list_begin_end(uiout, list_name);
  if (level <= high || high == -1) {
    for (; fi != nullptr && (level <= high || high == -1); level++, fi = get_prev_frame(fi)) {
      between_frames();
      each(fi, level);
    }
  }
  do_cleanups(list);
}

}  // namespace

mi_cmd_result mi_cmd_stack_list_frames(char*, char** argv, int argc) {
  if (argc != 0 && argc != 2) error(_("mi_cmd_stack_list_frames: Usage: [FRAME_LOW FRAME_HIGH]"));
  int low = argc == 2 ? word_number(argv[0]) : -1;
  int high = argc == 2 ? word_number(argv[1]) : -1;
  list_frames("stack", low, high, _("mi_cmd_stack_list_frames: Not enough frames in stack."),
              [](frame_info* fi, int) { print_frame_info(fi, 1, LOC_AND_ADDRESS, 0); });
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_stack_info_depth(char*, char** argv, int argc) {
  if (argc > 1) error(_("mi_cmd_stack_info_depth: Usage: [MAX_DEPTH]"));
  int frame_high = argc == 1 ? word_number(argv[0]) : -1;
  int depth = 0;
  for (frame_info* fi = get_current_frame(); fi != nullptr && (depth < frame_high || frame_high == -1);
       fi = get_prev_frame(fi)) {
    between_frames();
    depth++;
  }
  ui_out_field_int(uiout, "depth", depth);
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_stack_list_locals(char*, char** argv, int argc) {
  if (argc != 1) error(_("mi_cmd_stack_list_locals: Usage: PRINT_VALUES"));
  frame_info* frame = get_selected_frame(nullptr);
  int values;
  if (strcmp(argv[0], "0") == 0 || strcmp(argv[0], no_values) == 0)
    values = PRINT_NO_VALUES;
  else if (strcmp(argv[0], "1") == 0 || strcmp(argv[0], all_values) == 0)
    values = PRINT_ALL_VALUES;
  else if (strcmp(argv[0], "2") == 0 || strcmp(argv[0], simple_values) == 0)
    values = PRINT_SIMPLE_VALUES;
  else
    error(_("Unknown value for PRINT_VALUES: must be: 0 or \"%s\", 1 or \"%s\", 2 or \"%s\""), no_values,
          all_values, simple_values);
  list_args_or_locals(true, values, frame);
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_stack_list_args(char*, char** argv, int argc) {
  if (argc != 1 && argc != 3) error(_("mi_cmd_stack_list_args: Usage: PRINT_VALUES [FRAME_LOW FRAME_HIGH]"));
  int low = argc == 3 ? word_number(argv[1]) : -1;
  int high = argc == 3 ? word_number(argv[2]) : -1;
  int values = word_number(argv[0]);
  list_frames("stack-args", low, high, _("mi_cmd_stack_list_args: Not enough frames in stack."), [&](frame_info* fi, int level) {
    cleanup* frame = make_cleanup_ui_out_tuple_begin_end(uiout, "frame");
    ui_out_field_int(uiout, "level", level);
    list_args_or_locals(false, values, fi);
    do_cleanups(frame);
  });
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_stack_select_frame(char*, char** argv, int argc) {
  if (argc != 1) error(_("mi_cmd_stack_select_frame: Usage: FRAME_SPEC"));
  select_frame_command(argv[0], 1);
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_stack_info_frame(char*, char**, int argc) {
  if (argc > 0) error(_("mi_cmd_stack_info_frame: No arguments required"));
  print_frame_info(get_selected_frame(nullptr), 1, LOC_AND_ADDRESS, 0);
  return MI_RESULT_DONE;
}
