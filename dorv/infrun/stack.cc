// Frame printing and the backtrace command.
#include "dorv/infrun/stack.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/frame/frame.h"
#include "dorv/frame/frame_block.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/solib.h"
#include "dorv/output/annotate.h"
#include "dorv/output/pager.h"
#include "dorv/expr/parse.h"
#include "dorv/shell/interps.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/print/valprint.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/dictionary.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/pc_lookup.h"
#include "dorv/symtab/source.h"
#include "dorv/symtab/symtab.h"
#include "dorv/target/target.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/output/ui_file.h"
#include "dorv/output/ui_out.h"
#include "dorv/text/utils.h"
#include "dorv/value/findvar.h"
#include "dorv/value/value.h"
#include "support/demangle.h"

namespace {

// The name a frame line or a frame's details show for a function's symbol: a C++ name
// without its parameter list (its linkage name demangled afresh without parameters while
// demangling is on: the symbol keeps its name with them), else the print name.
std::string frame_symbol_name(const general_symbol_info* ginfo) {
  if (ginfo->language == language_cplus) {
    // With demangling off the linkage name is shown as it stands.
    if (!demangle) return ginfo->name;
    // Leaving out the parameter option drops the list: _Z3fooi gives "foo", not "foo(int)". The
    // result is allocated with malloc, so it is copied and freed; a name that does not demangle
    // gives null and falls through to the print name.
    if (char* bare = cplus_demangle(ginfo->name, DEMANGLE_ANSI)) {
      std::string name = bare;
      free(bare);
      return name;
    }
  }
  return symbol_print_name(ginfo);
}

}  // namespace

// The name of the function at the frame's address-in-block, and its language; empty
// when neither a symbol nor a minimal symbol covers it.
std::string frame_function_name(frame_info* frame, enum language* funlang) {
  // The lookup uses the address-in-block and not the pc, because a return address can lie just
  // past the end of the calling function when the call is its last instruction.
  CORE_ADDR pc = get_frame_address_in_block(frame);
  symbol* func = find_pc_function(pc);
  *funlang = language_unknown;
  if (func != nullptr) {
    minimal_symbol* msymbol = lookup_minimal_symbol_by_pc(pc);
    // A minimal symbol that starts after the function's block does is closer to pc, which suggests
    // code without debug info behind the function. With the block at 0x1000, a minimal symbol at
    // 0x1040 and pc 0x1050, the minimal symbol names the frame, unless it is only a part of the
    // function. At equal addresses the full symbol wins.
    if (msymbol != nullptr && msymbol->ginfo.value.address > func->ginfo.value.block->startaddr &&
        !minimal_symbol_is_function_part(msymbol, func)) {
      *funlang = static_cast<enum language>(msymbol->ginfo.language);
      return frame_symbol_name(&msymbol->ginfo);
    }
    *funlang = static_cast<enum language>(func->ginfo.language);
    return frame_symbol_name(&func->ginfo);
  }
  minimal_symbol* msymbol = lookup_minimal_symbol_by_pc(pc);
  if (msymbol != nullptr) {
    *funlang = static_cast<enum language>(msymbol->ginfo.language);
    return frame_symbol_name(&msymbol->ginfo);
  }
  return "";
}

namespace {

// These arrays serve as identities: print_this_frame_argument_p compares print_frame_arguments
// with them by address, so the variable must point to one of them and not to an equal string
// elsewhere.
const char print_frame_arguments_all[] = "all";
const char print_frame_arguments_scalars[] = "scalars";
const char print_frame_arguments_none[] = "none";
const char* print_frame_arguments_choices[] = {print_frame_arguments_all, print_frame_arguments_scalars,
                                               print_frame_arguments_none, nullptr};
const char* print_frame_arguments = print_frame_arguments_all;

// A computed location needs its reader; without one the value cannot be read.
value* read_symbol_value(symbol* sym, frame_info* frame) {
  // Both callers catch the error: print_frame_args leaves the value null, and
  // print_frame_local_vars prints the message in place of the value.
  address_class cls = SYMBOL_CLASS(sym);
  if ((cls == LOC_COMPUTED || cls == LOC_COMPUTED_ARG) && (sym->ops == nullptr || sym->ops->read_variable == nullptr))
    error(_("Cannot read the location of `%s'."), SYMBOL_PRINT_NAME(sym));
  return read_var_value(sym, frame);
}

// Decides between a value and "..." for one argument. Under "scalars" typedefs and references are
// stripped first, so a reference to a struct counts as a struct and is left out, while a pointer
// to a struct is still printed.
bool print_this_frame_argument_p(symbol* sym) {
  if (print_frame_arguments == print_frame_arguments_all) return true;
  if (print_frame_arguments == print_frame_arguments_none) return false;
  type* t = check_typedef(sym->type);
  while (TYPE_CODE(t) == TYPE_CODE_REF) t = check_typedef(TYPE_TARGET_TYPE(t));
  switch (TYPE_CODE(t)) {
    case TYPE_CODE_ARRAY:
    case TYPE_CODE_STRUCT:
    case TYPE_CODE_UNION:
    case TYPE_CODE_SET:
    case TYPE_CODE_STRING:
    case TYPE_CODE_BITSTRING: return false;
    default: return true;
  }
}

// Writes the location line: level, address, function, arguments, then source position or library.
// The name and pc are fetched before the arguments are printed, since that may throw the frame
// away; what follows the arguments uses only these copies and sal.
void print_frame(frame_info* frame, int print_level, print_what print_what, int print_args,
                 symtab_and_line sal) {
  enum language funlang;
  std::string funname = frame_function_name(frame, &funlang);
  CORE_ADDR pc = get_frame_pc(frame);
  annotate_frame_begin(print_level ? frame_relative_level(frame) : 0, pc);
  cleanup* list_chain = make_cleanup_ui_out_tuple_begin_end(uiout, "frame");
  if (print_level) {
    ui_out_text(uiout, "#");
    ui_out_field_fmt_int(uiout, 2, ui_left, "level", frame_relative_level(frame));
  }
  // The address is left out when pc is exactly the start of its source line. With sal.pc 0x1000
  // and pc 0x1008 the frame is in the middle of the line and the address appears. LOC_AND_ADDRESS
  // asks for it in either case, but addressprint can still turn it off.
  if (addressprint && (sal.symtab == nullptr || pc != sal.pc || print_what == LOC_AND_ADDRESS)) {
    annotate_frame_address();
    ui_out_field_core_addr(uiout, "addr", pc);
    annotate_frame_address_end();
    ui_out_text(uiout, " in ");
  }
  annotate_frame_function_name();
  ui_out_field_string(uiout, "func", !funname.empty() ? funname.c_str() : "??");
  ui_out_wrap_hint(uiout, "   ");
  annotate_frame_args();
  ui_out_text(uiout, " (");
  // Without print_args the parentheses stay, with nothing between them.
  if (print_args) {
    cleanup* args_list_chain = make_cleanup_ui_out_list_begin_end(uiout, "args");
    // An error among the arguments is reported here, so the closing parenthesis and the source
    // position are still written. The list is closed right after, on both paths.
    dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] {
      print_frame_args(find_pc_function(get_frame_address_in_block(frame)), frame, dorv_stdout);
    });
    if (e.reason < 0) exception_print(dorv_stderr, e);
    do_cleanups(args_list_chain);
    QUIT;
  }
  ui_out_text(uiout, ")");
  if (sal.symtab != nullptr && sal.symtab->filename != nullptr) {
    annotate_frame_source_begin();
    ui_out_wrap_hint(uiout, "   ");
    ui_out_text(uiout, " at ");
    annotate_frame_source_file();
    ui_out_field_string(uiout, "file", sal.symtab->filename);
    if (ui_out_is_mi_like_p(uiout)) {
      const char* fullname = symtab_to_fullname(sal.symtab);
      if (fullname != nullptr) ui_out_field_string(uiout, "fullname", fullname);
    }
    annotate_frame_source_file_end();
    ui_out_text(uiout, ":");
    annotate_frame_source_line();
    ui_out_field_int(uiout, "line", sal.line);
    annotate_frame_source_end();
  }
  // The library is named only when the function or the source file is unknown; otherwise the line
  // already tells where the code is.
  if (funname.empty() || sal.symtab == nullptr) {
    if (char* lib = solib_address(pc)) {
      annotate_frame_where();
      ui_out_wrap_hint(uiout, "  ");
      ui_out_text(uiout, " from ");
      ui_out_field_string(uiout, "from", lib);
    }
  }
  do_cleanups(list_chain);
  ui_out_text(uiout, "\n");
}

// Makes SAL, centred in the listing when CENTER is set, the current source line.
void set_current_sal(symtab_and_line sal, int center) {
  if (sal.symtab == nullptr) return;
  if (center) sal.line = std::max(sal.line - get_lines_to_list() / 2, 1);
  set_current_source_symtab_and_line(&sal);
}

// The source line is centred only for SRC_LINE and SRC_AND_LOC. If printing throws, the current
// source line stays as it was.
int print_stack_frame_stub(frame_info* frame, int print_level, print_what what) {
  // Printing the frame may call into the program, and the call throws FRAME away: its
  // source line is found first.
  symtab_and_line sal;
  find_frame_sal(frame, &sal);
  print_frame_info(frame, print_level, what, 1);
  set_current_sal(sal, what == SRC_LINE || what == SRC_AND_LOC);
  return 0;
}

// Here a count of -1 means no limit, a positive one prints that many innermost frames, and a
// negative count from the user selects the outermost ones. Zero prints no frame.
void backtrace_command_1(char* count_exp, int show_locals, int from_tty) {
  if (!target_has_stack()) error(_("No stack."));
  frame_info* trailing = get_current_frame();
  if (trailing == nullptr) error(_("No stack."));
  int count = -1;
  if (count_exp != nullptr) {
    count = static_cast<int>(parse_and_eval_long(count_exp));
    if (count < 0) {
      // The outermost -COUNT frames: start that many frames below the end.
      frame_info* current = trailing;
      while (current != nullptr && count++ < 0) current = get_prev_frame(current);
      // current leads trailing by the requested number of frames, and both move out until current
      // runs off the end. With five frames and a count of -2, current starts at frame 2 and
      // trailing stops at frame 3, so 3 and 4 are printed. If the stack is shorter than the count,
      // current is already null and printing starts at the innermost frame.
      while (current != nullptr) {
        QUIT;
        trailing = get_prev_frame(trailing);
        current = get_prev_frame(current);
      }
      // The loop above has counted the variable upwards, so it is set back to "no limit";
      // otherwise its leftover value would cut the listing short.
      count = -1;
    }
  }
  frame_info* fi = trailing;
  frame_info* last = nullptr;
  for (; fi != nullptr && count != 0; fi = get_prev_frame(fi)) {
    QUIT;
    // The printers of the frame's arguments and locals may call into the program, and the
    // call throws the frames away: FI is found again by its level after each.
    int level = frame_relative_level(fi);
    // Handed to frame_find_again by address along with the level, after each printer that may have
    // thrown the frames away.
    unsigned long generation = frame_cache_generation();
    print_frame_info(fi, 1, LOCATION, 1);
    fi = frame_find_again(fi, level, &generation);
    if (show_locals) {
      print_frame_local_vars(fi, 1, dorv_stdout);
      fi = frame_find_again(fi, level, &generation);
    }
    // Taken after the frame was found again, so it points to the current frame object and not to
    // one thrown away.
    last = fi;
    // Only a positive count goes down; -1 stays and never ends the loop.
    if (count > 0) count--;
  }
  // A frame left over means that the count ended the loop, not the stack.
  if (fi != nullptr && from_tty) printf_filtered(_("(More stack frames follow...)\n"));
  // Here the walk ran off the end of the stack, so the last printed frame is asked why unwinding
  // stopped there.
  if (fi == nullptr && last != nullptr) {
    unwind_stop_reason reason = get_frame_unwind_stop_reason(last);
    if (reason > UNWIND_NULL_ID + 1) printf_filtered(_("Backtrace stopped: %s\n"), frame_stop_reason_string(reason));
  }
}

// xdb's backtrace with the locals of each frame.
void backtrace_full_command(char* arg, int from_tty) { backtrace_command_1(arg, 1, from_tty); }

// Separates "full" from the count, in either order: "bt full 3" and "bt 3 full" do the same. Only
// the first such word is taken as the qualifier, and the rest are joined with single spaces into
// one expression, so "1 + 2" still works as a count.
void backtrace_command(char* arg, int from_tty) {
  int show_locals = 0;
  std::string count_text;
  if (arg != nullptr) {
    char** argv = buildargv(arg);
    if (argv == nullptr) nomem(0);
    cleanup* chain = make_cleanup_freeargv(argv);
    bool full_seen = false;
    for (char** w = argv; *w != nullptr; w++) {
      for (char* c = *w; *c; c++) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
      if (!full_seen && subset_compare(*w, "full")) {
        full_seen = true;
        show_locals = 1;
        continue;
      }
      if (!count_text.empty()) count_text += " ";
      count_text += *w;
    }
    // The words can be freed here because count_text holds its own copy of them.
    do_cleanups(chain);
  }
  dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] {
    // A null count asks for all frames, so an empty text must not be passed on as an expression.
    backtrace_command_1(count_text.empty() ? nullptr : count_text.data(), show_locals, from_tty);
  });
  if (e.reason < 0) throw_exception(e);
}

void show_print_frame_arguments(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Printing of non-scalar frame arguments is \"%s\".\n"), value);
}

}  // namespace

// The arguments of the function's block, in dictionary order. Every value is read before
// any is printed: a printer may call into the program, and the call throws FRAME away
// with the rest of the frame chain.
void print_frame_args(symbol* func, frame_info* frame, ui_file* stream) {
  // A frame without a function symbol prints no arguments, which leaves "()" on its line.
  if (func == nullptr) return;
  const block* b = func->ginfo.value.block;
  struct argument {
    symbol* sym;
    bool shown;
    value* val;
  };
  std::vector<argument> args;
  dict_iterator iter;
  for (symbol* sym = dict_iterator_first(b->dict, &iter); sym != nullptr; sym = dict_iterator_next(&iter)) {
    QUIT;
    if (!symbol_class_is_argument(SYMBOL_CLASS(sym))) continue;
    // The value printed is that of the variable of the same name (a register copy of a
    // stack argument, say), unless that one is a register variable.
    if (SYMBOL_LINKAGE_NAME(sym)[0] != '\0') {
      // The lookup is by name in the block that supplied the symbol, so it should find at least
      // that symbol; finding nothing is an internal error.
      symbol* nsym = lookup_block_symbol(b, SYMBOL_LINKAGE_NAME(sym), nullptr, VAR_DOMAIN);
      if (nsym == nullptr) internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "print_frame_args", "nsym != NULL");
      // Replacing sym does not disturb the loop, which advances through iter.
      if (SYMBOL_CLASS(nsym) != LOC_REGISTER) sym = nsym;
    }
    argument arg{sym, print_this_frame_argument_p(sym), nullptr};
    // A value that cannot be read stays null and shows as "???".
    if (arg.shown) try_catch(RETURN_MASK_ERROR, [&] { arg.val = read_symbol_value(sym, frame); });
    args.push_back(arg);
  }
  int first = 1;
  for (const argument& arg : args) {
    QUIT;
    if (!first) ui_out_text(uiout, ", ");
    ui_out_wrap_hint(uiout, "    ");
    annotate_arg_begin();
    cleanup* tuple = make_cleanup_ui_out_tuple_begin_end(uiout, nullptr);
    ui_out_field_string(uiout, "name", SYMBOL_PRINT_NAME(arg.sym));
    annotate_arg_name_end();
    ui_out_text(uiout, "=");
    if (arg.shown) {
      ui_out_stream* stb = ui_out_stream_new(uiout);
      dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] {
        // An unread value is turned into an error, so it takes the same path as a value whose
        // printing fails.
        if (arg.val == nullptr) error("???");
        annotate_arg_value(value_type(arg.val));
        common_val_print(arg.val, stb->stream, 0, 0, 2, Val_no_prettyprint);
      });
      if (e.reason < 0) {
        ui_file_rewind(stb->stream);
        fputs_filtered("???", stb->stream);
      }
      ui_out_field_stream(uiout, "value", stb);
      ui_out_stream_delete(stb);
    } else {
      ui_out_text(uiout, "...");
    }
    annotate_arg_end();
    do_cleanups(tuple);
    first = 0;
  }
  (void)stream;
}

// The locals of the frame's blocks, innermost first, up to the function's block. A
// value's printer may call into the program, and the call throws FRAME away: it is found
// again by its level before each value is read.
void print_frame_local_vars(frame_info* frame, int num_tabs, ui_file* stream) {
  // Without a block for this address the message is printed and nothing else is tried.
  const block* b = block_for_pc(get_frame_address_in_block(frame));
  if (b == nullptr) {
    fprintf_filtered(stream, _("No symbol table info available.\n"));
    return;
  }
  int level = frame_relative_level(frame);
  unsigned long generation = frame_cache_generation();
  bool printed = false;
  // Each block lists its own symbols, so a variable that hides an outer one of the same name
  // appears first, followed by the outer one.
  for (; b != nullptr; b = b->superblock) {
    dict_iterator iter;
    for (symbol* sym = dict_iterator_first(b->dict, &iter); sym != nullptr; sym = dict_iterator_next(&iter)) {
      // Classes outside this list print nothing. LOC_COMPUTED_ARG is one of them, as arguments
      // belong to the frame line.
      switch (SYMBOL_CLASS(sym)) {
        case LOC_LOCAL:
        case LOC_REGISTER:
        case LOC_STATIC:
        case LOC_BASEREG:
        case LOC_COMPUTED: {
          frame = frame_find_again(frame, level, &generation);
          for (int j = 0; j < num_tabs; j++) fputs_filtered("\t", stream);
          fputs_filtered(SYMBOL_PRINT_NAME(sym), stream);
          fputs_filtered(" = ", stream);
          // A variable that cannot be read gets an error note on its own line, and the loop goes
          // on with the next one.
          dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] {
            common_val_print(read_symbol_value(sym, frame), stream, 0, 1, 0, Val_no_prettyprint);
          });
          if (e.reason < 0) fprintf_filtered(stream, "<error reading variable %s (%s)>", SYMBOL_PRINT_NAME(sym), e.message);
          fputs_filtered("\n", stream);
          printed = true;
          break;
        }
        default: break;
      }
    }
    // The block that carries a function is the outermost of that function. Going on to its
    // superblocks would list variables from outside the function as locals.
    if (b->function != nullptr) break;
  }
  // Said once for all the blocks together; a variable whose value failed still counts as printed.
  if (!printed) fprintf_filtered(stream, _("No locals.\n"));
}

// Prints a frame in up to two parts, the location line and the source line, chosen by print_what.
// Dummy and signal handler frames get a fixed marker instead and return early, so for them
// print_what and print_args have no effect and the default breakpoint does not move.
void print_frame_info(frame_info* frame, int print_level, print_what print_what, int print_args) {
  if (get_frame_type(frame) == DUMMY_FRAME || get_frame_type(frame) == SIGTRAMP_FRAME) {
    annotate_frame_begin(print_level ? frame_relative_level(frame) : 0, get_frame_pc(frame));
    cleanup* uiout_cleanup = make_cleanup_ui_out_tuple_begin_end(uiout, "frame");
    if (print_level) {
      ui_out_text(uiout, "#");
      ui_out_field_fmt_int(uiout, 2, ui_left, "level", frame_relative_level(frame));
    }
    if (ui_out_is_mi_like_p(uiout)) ui_out_field_core_addr(uiout, "addr", get_frame_pc(frame));
    if (get_frame_type(frame) == DUMMY_FRAME) {
      annotate_function_call();
      ui_out_field_string(uiout, "func", "<function called from dorv>");
    } else {
      annotate_signal_handler_caller();
      ui_out_field_string(uiout, "func", "<signal handler called>");
    }
    ui_out_text(uiout, "\n");
    annotate_frame_end();
    do_cleanups(uiout_cleanup);
    return;
  }

  symtab_and_line sal;
  find_frame_sal(frame, &sal);
  // The arguments' printers may call into the program, and the call throws FRAME away:
  // its pc is kept for what follows the location line.
  CORE_ADDR pc = get_frame_pc(frame);
  // SRC_LINE without a symtab has no source to show, so it falls back to the location line and the
  // frame still prints something.
  int location_print = print_what == LOCATION || print_what == SRC_AND_LOC || print_what == LOC_AND_ADDRESS ||
                       (print_what == SRC_LINE && sal.symtab == nullptr);
  if (location_print) print_frame(frame, print_level, print_what, print_args, sal);

  int source_print = (print_what == SRC_LINE || print_what == SRC_AND_LOC);
  if (source_print && sal.symtab != nullptr) {
    // With SRC_LINE alone a pc inside the line puts the address before the source text.
    // SRC_AND_LOC does not need this, since print_frame has already shown the address under the
    // same pc test.
    int mid_statement = print_what == SRC_LINE && pc != sal.pc;
    int done = 0;
    // With annotations on, a nonzero result means the line has been identified in that form, and
    // its text is not printed as well.
    if (annotation_level) done = identify_source_line(sal.symtab, sal.line, mid_statement, pc);
    if (!done) {
      if (addressprint && mid_statement) {
        ui_out_field_core_addr(uiout, "addr", pc);
        ui_out_text(uiout, "\t");
      }
      if (deprecated_print_frame_info_listing_hook != nullptr)
        deprecated_print_frame_info_listing_hook(sal.symtab, sal.line, sal.line + 1, 0);
      else
        print_source_lines(sal.symtab, sal.line, sal.line + 1, 0);
    }
  }
  // LOCATION, which the backtrace uses, does not move the default breakpoint, so listing the stack
  // leaves it where it was.
  if (print_what != LOCATION) set_default_breakpoint(1, pc, sal.symtab, sal.line);
  annotate_frame_end();
  dorv_flush(dorv_stdout);
}

// An error while printing is reported here and does not reach the caller. For MI-like output the
// requested form is overridden by LOC_AND_ADDRESS, which gives the address and no source text.
void print_stack_frame(frame_info* frame, int print_level, print_what print_what) {
  if (ui_out_is_mi_like_p(uiout)) print_what = LOC_AND_ADDRESS;
  dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] { print_stack_frame_stub(frame, print_level, print_what); });
  if (e.reason < 0) exception_print(dorv_stderr, e);
}

// Makes the frame's line the current source line without printing anything; a frame without a
// symtab leaves the current line alone.
void set_current_sal_from_frame(frame_info* frame, int center) {
  symtab_and_line sal;
  find_frame_sal(frame, &sal);
  set_current_sal(sal, center);
}

// The block of the selected frame's pc (its address-in-block), or null without a stack.
const block* get_selected_block(CORE_ADDR* addr_in_block) {
  // On both early returns addr_in_block is not written, so it is meaningful only with a block.
  if (!target_has_stack()) return nullptr;
  frame_info* frame = get_selected_frame(nullptr);
  if (frame == nullptr) return nullptr;
  return get_frame_block(frame, addr_in_block);
}

// A null frame is still passed to select_frame, but nothing is printed for it.
void select_and_print_frame(frame_info* frame) {
  select_frame(frame);
  if (frame != nullptr) print_stack_frame(frame, 1, SRC_AND_LOC);
}

// "info stack" runs the same function as "backtrace" and takes the same arguments. The xdb "T"
// command hands its whole argument on as the count, so the "full" word is not recognised there.
void _initialize_stack() {
  add_com("backtrace", class_stack, backtrace_command,
          _("Print backtrace of all stack frames, or innermost COUNT frames.\n"
            "With a negative argument, print outermost -COUNT frames.\n"
            "Use of the 'full' qualifier also prints the values of the local variables.\n"));
  add_com_alias("bt", "backtrace", class_stack, 0);
  if (xdb_commands) {
    add_com_alias("t", "backtrace", class_stack, 0);
    add_com("T", class_stack, backtrace_full_command,
            _("Print backtrace of all stack frames, or innermost COUNT frames\n"
              "and the values of the local variables.\n"
              "With a negative argument, print outermost -COUNT frames.\n"
              "Usage: T <count>\n"));
  }
  add_com_alias("where", "backtrace", class_alias, 0);
  add_info("stack", backtrace_command, _("Backtrace of the stack, or innermost COUNT frames."));
  add_info_alias("s", "stack", 1);
  register_stack_commands();
  add_setshow_enum_cmd("frame-arguments", class_stack, print_frame_arguments_choices, &print_frame_arguments,
                       _("Set printing of non-scalar frame arguments"),
                       _("Show printing of non-scalar frame arguments"), nullptr, nullptr,
                       show_print_frame_arguments, &setprintlist, &showprintlist);
}
