// The commands that select and describe frames: frame selection by level or address, frame, up, down,
// select-frame, info frame, info locals, info args, info catch, return and func.
#include <cstring>
#include <string>
#include <vector>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/arch/reggroups.h"
#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/expr/eval.h"
#include "dorv/frame/frame.h"
#include "dorv/frame/frame_block.h"
#include "dorv/infrun/infrun.h"
#include "dorv/infrun/stack.h"
#include "dorv/lang/language.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/output/pager.h"
#include "dorv/expr/parse.h"
#include "dorv/print/valprint.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/dictionary.h"
#include "dorv/symtab/linespec.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/pc_lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/target/target.h"
#include "dorv/shell/top.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/output/ui_file.h"
#include "dorv/output/ui_out.h"
#include "dorv/text/utils.h"
#include "dorv/value/regcache.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

namespace {

// Up to four blank-separated expressions: none is the selected frame, one a level or a
// stack address, two a stack address and a pc.
frame_info* parse_frame_specification_1(const char* frame_exp, const char* message, int* selected_frame_p) {
  // Each word becomes one address-sized number, and the count of words picks the meaning further
  // down. A null string and a string of blanks both leave the list empty.
  std::vector<CORE_ADDR> args;
  if (frame_exp != nullptr) {
    const char* p = frame_exp;
    while (true) {
      while (*p == ' ' || *p == '\t') p++;
      if (*p == '\0') break;
      const char* start = p;
      while (*p != '\0' && *p != ' ' && *p != '\t') p++;
      // The check comes before the word is evaluated, so a fifth expression has no side effects.
      // Three or four words pass here and are refused at the end of the function.
      if (args.size() == 4) error(_("Too many args in frame specification"));
      // Words are cut at blanks before the expression parser sees them, so an expression must be
      // written without blanks: "$sp+8" is one argument, while "$sp + 8" is three.
      std::string word(start, p);
      args.push_back(value_as_address(parse_and_eval(word.c_str())));
    }
  }
  if (args.empty()) {
    // Only this path reports the selected frame. A frame named by a number is reported as not
    // selected, even when it happens to be the same one.
    if (selected_frame_p != nullptr) *selected_frame_p = 1;
    return get_selected_frame(message);
  }
  if (selected_frame_p != nullptr) *selected_frame_p = 0;
  if (args.size() == 1) {
    // A level, when that many callers exist.
    int level = static_cast<int>(static_cast<LONGEST>(args[0]));
    // The walk starts at the innermost frame, not at the selection, so the number is an absolute
    // level. The call counts LEVEL down as it goes: with frames 0 to 3, "2" ends at zero and gives
    // frame 2, while "7" leaves a remainder and is tried as a stack address.
    frame_info* fid = find_relative_frame(get_current_frame(), &level);
    if (level == 0) return fid;
    // Otherwise a stack address: the outermost frame whose stack address matches.
    frame_id id = frame_id_build_wild(args[0]);
    frame_info* match = nullptr;
    // The search goes from the innermost frame outwards and stops at the first run of neighbouring
    // frames whose ids match.
    for (frame_info* f = get_current_frame(); f != nullptr; f = get_prev_frame(f))
      if (frame_id_eq(id, get_frame_id(f))) {
        match = f;
        // Neighbouring frames can share a stack address, so the match moves outwards as long as
        // the next caller's id still matches. If frames 1 and 2 both match and 3 does not, frame 2
        // is returned.
        while (true) {
          frame_info* prev = get_prev_frame(match);
          if (prev == nullptr || !frame_id_eq(id, get_frame_id(prev))) break;
          match = prev;
        }
        return match;
      }
    // No frame of the chain has this address, so one is made for it, with 0 as its pc.
    return create_new_frame(args[0], 0);
  }
  // An address with a pc is not looked up in the chain: a frame is made from the pair directly.
  if (args.size() == 2) return create_new_frame(args[0], args[1]);
  error(_("Too many args in frame specification"));
}

// Shared by frame and select-frame. The message is used when no expression is given and there is
// no frame to fall back on.
void select_frame_command_1(char* level_exp) { select_frame(parse_frame_specification_1(level_exp, "No stack.", nullptr)); }

// Selects first, then prints whatever is selected, so without an argument the selection stays and
// is shown again. return_command also calls this, with level "0", to show where the program ends
// up.
void frame_command(char* level_exp, int from_tty) {
  select_frame_command_1(level_exp);
  print_stack_frame(get_selected_frame(nullptr), 1, SRC_AND_LOC);
  (void)from_tty;
}

void current_frame_command(char*, int) {
  if (!target_has_stack()) error(_("No stack."));
  print_stack_frame(get_selected_frame(nullptr), 1, SRC_AND_LOC);
}

// Moves the selection N frames (up: towards the callers).
void up_silently_base(char* count_exp) {
  // The default is one frame. A negative count reverses the direction, so "up -1" moves towards
  // the callees.
  int count = count_exp != nullptr ? static_cast<int>(parse_and_eval_long(count_exp)) : 1;
  // COUNT is passed by address and comes back holding the steps that could not be made; zero means
  // the whole move succeeded.
  frame_info* frame = find_relative_frame(get_selected_frame("No stack."), &count);
  // A short move is an error only when no count was typed. With a count, as in "up 100" on a
  // shallow stack, the frame where the walk stopped is selected without complaint.
  if (count != 0 && count_exp == nullptr) error(_("Initial frame selected; you cannot go up."));
  select_frame(frame);
}

void down_silently_base(char* count_exp) {
  // The same walk as for up with the sign turned round: "down 2" asks for -2, and "down -1" moves
  // towards the callers.
  int count = count_exp != nullptr ? -static_cast<int>(parse_and_eval_long(count_exp)) : -1;
  frame_info* frame = find_relative_frame(get_selected_frame("No stack."), &count);
  if (count != 0 && count_exp == nullptr) error(_("Bottom (innermost) frame selected; you cannot go down."));
  select_frame(frame);
}

void up_silently_command(char* count_exp, int) { up_silently_base(count_exp); }
void down_silently_command(char* count_exp, int) { down_silently_base(count_exp); }

void up_command(char* count_exp, int) {
  // An error raised here leaves the selection as it was and skips the printing below.
  up_silently_base(count_exp);
  print_stack_frame(get_selected_frame(nullptr), 1, SRC_AND_LOC);
}

void down_command(char* count_exp, int) {
  down_silently_base(count_exp);
  print_stack_frame(get_selected_frame(nullptr), 1, SRC_AND_LOC);
}

// Describes one frame piece by piece. Much of the output is built from line fragments, so whether
// a comma or newline is due depends on which earlier pieces were printed. FI may be replaced
// halfway, after the arguments are printed, and the later parts must use the new pointer.
void frame_info_command(char* addr_exp, int from_tty) {
  if (!target_has_stack()) error(_("No stack."));
  int selected_frame_p;
  frame_info* fi = parse_frame_specification_1(addr_exp, "No stack.", &selected_frame_p);
  dorvarch* arch = get_frame_arch(fi);
  symtab_and_line sal;
  find_frame_sal(fi, &sal);
  enum language funlang = language_unknown;
  std::string funname = frame_function_name(fi, &funlang);
  symtab* s = find_pc_symtab(get_frame_pc(fi));
  // A negative register number means the architecture names no pc register, and the plain word
  // "pc" stands in for it.
  const char* pc_regname = dorvarch_pc_regnum(arch) >= 0 ? dorvarch_register_name(arch, dorvarch_pc_regnum(arch)) : "pc";

  // The level is shown only when no frame was specified: "info frame 2" prints "Stack frame at"
  // even if it found the frame at level 2.
  if (selected_frame_p && frame_relative_level(fi) >= 0)
    printf_filtered(_("Stack level %d, frame at "), frame_relative_level(fi));
  else
    printf_filtered(_("Stack frame at "));
  fputs_filtered(paddress(get_frame_base(fi)), dorv_stdout);
  printf_filtered(":\n");
  printf_filtered(" %s = ", pc_regname);
  fputs_filtered(paddress(get_frame_pc(fi)), dorv_stdout);
  wrap_here("   ");
  if (!funname.empty()) {
    printf_filtered(" in ");
    fputs_filtered(funname.c_str(), dorv_stdout);
  }
  wrap_here("   ");
  if (sal.symtab != nullptr) printf_filtered(" (%s:%d)", sal.symtab->filename, sal.line);
  puts_filtered("; ");
  wrap_here("    ");
  printf_filtered("saved %s ", pc_regname);
  // This is the pc unwound from the frame, the place where its caller resumes, as opposed to the
  // frame's own pc printed above.
  fputs_filtered(paddress(frame_pc_unwind(fi)), dorv_stdout);
  printf_filtered("\n");

  frame_info* calling_frame_info = get_prev_frame(fi);
  if (calling_frame_info != nullptr) {
    printf_filtered(" called by frame at ");
    fputs_filtered(paddress(get_frame_base(calling_frame_info)), dorv_stdout);
  } else {
    // Without a caller, the reason the unwinding stopped is given if there is one. That message
    // ends its own line, which is why the comma and newline below test CALLING_FRAME_INFO again.
    unwind_stop_reason reason = get_frame_unwind_stop_reason(fi);
    if (reason != UNWIND_NO_REASON)
      printf_filtered(_(" Outermost frame: %s\n"), frame_stop_reason_string(reason));
  }
  // The comma joins "called by" and "caller of", so both neighbours must exist. The newline
  // further down needs just one of them: an innermost frame with a caller prints "called by" and a
  // newline, with no comma.
  if (get_next_frame(fi) != nullptr && calling_frame_info != nullptr) puts_filtered(",");
  wrap_here("   ");
  if (get_next_frame(fi) != nullptr) {
    printf_filtered(" caller of frame at ");
    fputs_filtered(paddress(get_frame_base(get_next_frame(fi))), dorv_stdout);
  }
  if (get_next_frame(fi) != nullptr || calling_frame_info != nullptr) puts_filtered("\n");
  if (s != nullptr) printf_filtered(" source language %s.\n", language_str(static_cast<enum language>(s->language)));

  {
    CORE_ADDR arg_list = get_frame_args_address(fi);
    // Zero stands for an unknown address here, and likewise for the locals below.
    if (arg_list == 0) {
      printf_filtered(" Arglist at unknown address.\n");
    } else {
      printf_filtered(" Arglist at ");
      fputs_filtered(paddress(arg_list), dorv_stdout);
      printf_filtered(",");
      // Not every architecture can tell the number of arguments; without that, the list is
      // introduced with no count.
      if (!dorvarch_frame_num_args_p(arch)) {
        printf_filtered(" args: ");
      } else {
        int numargs = dorvarch_frame_num_args(arch, fi);
        if (numargs == 0)
          puts_filtered(" no args.");
        else if (numargs == 1)
          puts_filtered(" 1 arg: ");
        else
          printf_filtered(" %d args: ", numargs);
      }
      // The arguments' printers may call into the program, and the call throws FI away: a
      // frame of the chain is found again by its level, one made for an address made again.
      int level = frame_relative_level(fi);
      // A frame made for an address has level 0 without being the current frame. Looking it up
      // again by level would give the innermost frame instead, so it has to be told apart before
      // the printing.
      bool made = level == 0 && fi != get_current_frame();
      // Base and pc are copied now because FI may no longer be valid once the arguments have been
      // printed.
      CORE_ADDR base = get_frame_base(fi);
      CORE_ADDR pc = get_frame_pc(fi);
      unsigned long generation = frame_cache_generation();
      // The function is looked up by the address in the block, not the pc: a caller's pc is a
      // return address, which can lie just past the function's end when the call is its last
      // instruction.
      print_frame_args(find_pc_function(get_frame_address_in_block(fi)), fi, dorv_stdout);
      puts_filtered("\n");
      // A changed generation means the frame cache was rebuilt during the printing. Only then does
      // a made frame have to be created anew from the saved base and pc.
      if (made && generation != frame_cache_generation())
        fi = create_new_frame(base, pc);
      else
        fi = frame_find_again(fi, level, &generation);
    }
  }
  {
    // FI is the frame found again above. This part ends in a comma with no newline; the stack
    // pointer text or the final newline completes the line.
    CORE_ADDR arg_list = get_frame_locals_address(fi);
    if (arg_list == 0) {
      printf_filtered(" Locals at unknown address,");
    } else {
      printf_filtered(" Locals at ");
      fputs_filtered(paddress(arg_list), dorv_stdout);
      printf_filtered(",");
    }
  }

  // The caller's stack pointer: a value, a place in memory, or a register.
  int count = 0;
  int sp_regnum = dorvarch_sp_regnum(arch);
  if (sp_regnum >= 0) {
    int optimized, realnum;
    enum lval_type lval;
    CORE_ADDR addr;
    unsigned char value[MAX_REGISTER_SIZE];
    // Asks where the caller's value of the register is to be found. LVAL decides which output
    // counts: VALUE for not_lval, ADDR for lval_memory, REALNUM for lval_register.
    frame_register_unwind(fi, sp_regnum, &optimized, &lval, &addr, &realnum, value);
    if (!optimized && lval == not_lval) {
      CORE_ADDR sp = extract_unsigned_integer(value, register_size(arch, sp_regnum));
      printf_filtered(" Previous frame's sp is ");
      fputs_filtered(paddress(sp), dorv_stdout);
      printf_filtered("\n");
      // COUNT records that something ended the "Locals at" line, which the last test of the
      // function relies on.
      count++;
    } else if (!optimized && lval == lval_memory) {
      printf_filtered(" Previous frame's sp at ");
      fputs_filtered(paddress(addr), dorv_stdout);
      printf_filtered("\n");
      count++;
    } else if (!optimized && lval == lval_register) {
      printf_filtered(" Previous frame's sp in %s\n", dorvarch_register_name(arch, realnum));
      count++;
    }
  }

  // The registers this frame saved in memory.
  int numregs = dorvarch_num_regs(arch) + dorvarch_num_pseudo_regs(arch);
  int saved = 0;
  for (int i = 0; i < numregs; i++) {
    // The stack pointer has been reported above, so it is left out of the list. If the
    // architecture has none, its negative number matches no register here.
    if (i == sp_regnum || !dorvarch_register_reggroup_p(arch, i, all_reggroup)) continue;
    int optimized, realnum;
    enum lval_type lval;
    CORE_ADDR addr;
    // Only the location is wanted, so no buffer is passed for the value. Registers that were not
    // saved in memory are passed over.
    frame_register_unwind(fi, i, &optimized, &lval, &addr, &realnum, nullptr);
    if (!optimized && lval == lval_memory) {
      if (saved == 0)
        puts_filtered(" Saved registers:\n ");
      else
        puts_filtered(",");
      wrap_here(" ");
      printf_filtered(" %s at ", dorvarch_register_name(arch, i));
      fputs_filtered(paddress(addr), dorv_stdout);
      saved++;
      count++;
    }
  }
  // The register list has no newline of its own, and with COUNT at zero the "Locals at" line is
  // still open. If only the stack pointer was printed, SAVED is 0 and COUNT is 1: its line is
  // already ended and nothing is added.
  if (saved != 0 || count == 0) puts_filtered("\n");
  (void)from_tty;
}

void locals_info(char*, int) {
  print_frame_local_vars(get_selected_frame(_("No frame selected.")), 0, dorv_stdout);
}

// The arguments of the function's block: name " = " value, the variable of the same name
// giving the value.
void print_frame_arg_vars(frame_info* frame, ui_file* stream) {
  symbol* func = get_frame_function(frame);
  if (func == nullptr) {
    fprintf_filtered(stream, _("No symbol table info available.\n"));
    return;
  }
  const block* b = func->ginfo.value.block;
  // A value's printer may call into the program, and the call throws FRAME away.
  int level = frame_relative_level(frame);
  // The generation remembered here lets the loop notice that the frames were rebuilt since FRAME
  // was last obtained.
  unsigned long generation = frame_cache_generation();
  bool values_printed = false;
  dict_iterator iter;
  for (symbol* sym = dict_iterator_first(b->dict, &iter); sym != nullptr; sym = dict_iterator_next(&iter)) {
    if (!symbol_class_is_argument(SYMBOL_CLASS(sym))) continue;
    // Renewed before each argument, since printing the previous one may have invalidated the
    // pointer. The read below must use this renewed FRAME.
    frame = frame_find_again(frame, level, &generation);
    values_printed = true;
    fputs_filtered(SYMBOL_PRINT_NAME(sym), stream);
    fputs_filtered(" = ", stream);
    symbol* sym2 = lookup_symbol(SYMBOL_LINKAGE_NAME(sym), b, VAR_DOMAIN, nullptr, nullptr);
    // If the lookup by name finds nothing, the argument's own symbol supplies the value.
    if (sym2 == nullptr) sym2 = sym;
    // An error while reading or printing one value is caught here, so the remaining arguments are
    // still listed. The name and " = " are already out, and the error text takes the value's
    // place.
    dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] { common_val_print(read_var_value(sym2, frame), stream, 0, 1, 0, Val_no_prettyprint); });
    if (e.reason < 0) fprintf_filtered(stream, "<error reading variable %s (%s)>", SYMBOL_PRINT_NAME(sym), e.message);
    fprintf_filtered(stream, "\n");
  }
  if (!values_printed) fprintf_filtered(stream, _("No arguments.\n"));
}

void args_info(char*, int) { print_frame_arg_vars(get_selected_frame(_("No frame selected.")), dorv_stdout); }

void catch_info(char*, int) {
  // The frame itself is not used; the call is made for the error it raises when no frame can be
  // selected.
  get_selected_frame(_("No frame selected."));
  printf_filtered("print_frame_label_vars disabled.\n");
}

// Each half fetches the selected frame for itself, so a call into the program while the arguments
// are printed does not leave the locals with a stale pointer.
void args_plus_locals_info(char* ignore, int from_tty) {
  args_info(ignore, from_tty);
  locals_info(ignore, from_tty);
}

void func_command(char* arg, int) {
  if (arg == nullptr) return;
  symtabs_and_lines sals = decode_line_spec(arg, 1);
  // One name can resolve to several places, so a range is kept for each, and a frame in any of
  // them will do.
  std::vector<std::pair<CORE_ADDR, CORE_ADDR>> bounds;
  for (int i = 0; i < sals.nelts; i++) {
    CORE_ADDR low = 0, high = 0;
    // A place outside any known function gets the empty range 0 to 0, which no pc can satisfy,
    // since the upper bound is exclusive.
    if (find_pc_partial_function(sals.sals[i].pc, nullptr, &low, &high) == 0) low = high = 0;
    bounds.emplace_back(low, high);
  }
  xfree(sals.sals);
  // The search begins at the innermost frame whatever is selected, so for a recursive function the
  // most recent call is found.
  frame_info* fp = get_current_frame();
  bool found = false;
  for (int level = 1; fp != nullptr && !found; level++) {
    for (auto [low, high] : bounds)
      if (get_frame_pc(fp) >= low && get_frame_pc(fp) < high) found = true;
    // FP advances only after a miss, so on success it still points to the matching frame; at the
    // end of the chain it is null.
    if (!found) fp = get_prev_frame(fp);
  }
  if (!found)
    printf_filtered(_("'%s' not within current stack frame.\n"), arg);
  else if (fp != get_selected_frame(nullptr))
    select_and_print_frame(fp);
}

}  // namespace

frame_info* parse_frame_specification(const char* frame_exp) {
  return parse_frame_specification_1(frame_exp, nullptr, nullptr);
}

// Unlike frame, this changes the selection without printing.
void select_frame_command(char* level_exp, int) { select_frame_command_1(level_exp); }

// The order matters: the value is computed while the frame still exists, the user confirms, the
// frames are popped, and only then is the value stored. An error or a refusal before the popping
// leaves the stack unpopped.
void return_command(char* retval_exp, int from_tty) {
  frame_info* thisframe = get_selected_frame(_("No selected frame."));
  symbol* thisfun = get_frame_function(thisframe);
  dorvarch* arch = get_frame_arch(thisframe);
  std::string query_prefix;
  value* return_value = nullptr;

  // The value, cast to what the function returns.
  if (retval_exp != nullptr) {
    type* return_type = nullptr;
    // Evaluated with the selected frame still in place, so the expression can use its variables.
    // Any side effects happen before the confirmation is asked for.
    return_value = evaluate_expression(parse_expression(retval_exp));
    if (thisfun != nullptr) return_type = TYPE_TARGET_TYPE(thisfun->type);
    // Used when no function symbol covers the frame or its type names no return type: the value is
    // then returned as an int of the frame's architecture.
    if (return_type == nullptr) return_type = builtin_type(arch)->builtin_int;
    return_type = check_typedef(return_type);
    return_value = value_cast(return_type, return_value);
    // A lazy value has not read its contents yet. They may lie in a frame about to be popped, so
    // they are fetched now.
    if (value_lazy(return_value)) value_fetch_lazy(return_value);
    // For a void function the expression has been evaluated, but nothing is stored.
    if (TYPE_CODE(return_type) == TYPE_CODE_VOID) {
      return_value = nullptr;
    } else if (using_struct_return(return_type)) {
      // The warning is put in front of the confirmation question, so it is seen only when the
      // command asks one. The value is dropped in either case.
      query_prefix =
          "The location at which to store the function's return value is unknown.\n"
          "If you continue, the return value that you specified will be ignored.\n";
      return_value = nullptr;
    }
  }

  // A command that does not come from the terminal goes ahead without asking.
  if (from_tty) {
    int confirmed;
    if (thisfun == nullptr)
      confirmed = query(_("%sMake selected stack frame return now? "), query_prefix.c_str());
    else
      confirmed = query(_("%sMake %s return now? "), query_prefix.c_str(), SYMBOL_PRINT_NAME(thisfun));
    if (!confirmed) error(_("Not confirmed"));
  }

  // Pop every frame up to and including the selected one. The frames are counted by
  // level, not matched by id: the outermost frame's id is null, and a frame whose id
  // equals its callee's (after an "enter" prologue) would end the walk one frame early.
  // (A call into the program made by the value has rebuilt the frames: the selection is
  // taken again.)
  frame_info* selected = get_selected_frame(nullptr);
  // The id is kept by value, because the frame pointer is not to be used once popping has begun.
  frame_id selected_id = get_frame_id(selected);
  // Counting down to zero inclusive pops one frame more than the level: with level 2 selected,
  // frames 0, 1 and 2 go, and the caller at the old level 3 becomes current.
  for (int inner = frame_relative_level(selected); inner >= 0; inner--) {
    frame_info* frame = get_current_frame();
    // If the selected frame is inner to the current one, the popping has already gone past it, and
    // the walk stops rather than unwinding further.
    if (frame_id_inner(arch, selected_id, get_frame_id(frame)))
      error(_("Problem while popping stack frames (corrupt stack?)"));
    frame_pop(frame);
  }

  if (return_value != nullptr) {
    type* return_type = value_type(return_value);
    // With no register cache and no buffers, this call only asks how the type is returned. Types
    // returned in memory had their value dropped above, so any answer but registers is an internal
    // error.
    if (dorvarch_return_value(current_dorvarch, return_type, nullptr, nullptr, nullptr) !=
        RETURN_VALUE_REGISTER_CONVENTION)
      internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "return_command",
                     "dorvarch_return_value (current_dorvarch, return_type, NULL, NULL, NULL) == "
                     "RETURN_VALUE_REGISTER_CONVENTION");
    // The second call writes the value into the registers. It must follow the popping, which
    // restores the caller's registers and could overwrite the result.
    dorvarch_return_value(current_dorvarch, return_type, get_current_regcache(), nullptr,
                          value_contents(return_value));
    // The cached frames were computed from the registers before this write. Frame pointers
    // obtained earlier are invalid from here on, so the current frame is fetched again below.
    reinit_frame_cache();
  }

  // A call into the program whose function just returned goes too.
  if (get_frame_type(get_current_frame()) == DUMMY_FRAME) frame_pop(get_current_frame());

  if (from_tty) {
    // An array rather than a literal, because frame_command takes a pointer to writable
    // characters.
    char level[] = "0";
    frame_command(level, 1);
  } else {
    // Not from the terminal: the new innermost frame is selected without being printed.
    select_frame(get_current_frame());
  }
}

void register_stack_commands() {
  add_com("return", class_stack, return_command,
          _("Make selected stack frame return to its caller.\n"
            "Control remains in the debugger, but when control\n"
            "is returned to the program, the stack frame you selected is popped.\n"
            "Argument EXPR means return the value of EXPR from that frame."));
  add_com("up", class_stack, up_command,
          _("Select and print stack frame that called this one.\n"
            "An argument says how many frames up to go."));
  add_com("up-silently", class_support, up_silently_command,
          _("Same as the `up' command, but does not print anything.\n"
            "This is useful in command scripts."));
  add_com("down", class_stack, down_command,
          _("Select and print stack frame called by this one.\n"
            "An argument says how many frames down to go."));
  add_com_alias("do", "down", class_stack, 1);
  add_com_alias("dow", "down", class_stack, 1);
  add_com("down-silently", class_support, down_silently_command,
          _("Same as the `down' command, but does not print anything.\n"
            "This is useful in command scripts."));
  add_com("frame", class_stack, frame_command,
          _("Select and print a stack frame.\n"
            "With no argument, print the selected stack frame.  (See also \"info frame\").\n"
            "An argument specifies the frame to select.\n"
            "It can be a stack frame number or the address of the frame.\n"
            "With argument, nothing is printed if input is coming from\n"
            "a command file or a user-defined command."));
  add_com_alias("f", "frame", class_stack, 1);
  // The flag is read once, when the commands are registered, so it has to be set before this runs;
  // the same holds for the tests of xdb_commands and dbx_commands below.
  if (xdb_commands) {
    add_com("L", class_stack, current_frame_command, _("Print the current stack frame.\n"));
    add_com_alias("V", "frame", class_stack, 1);
  }
  add_com("select-frame", class_stack, select_frame_command,
          _("Select a stack frame without printing anything.\n"
            "An argument specifies the frame to select.\n"
            "It can be a stack frame number or the address of the frame.\n"));
  add_info("frame", frame_info_command, _("All about selected stack frame, or frame at ADDR."));
  add_info_alias("f", "frame", 1);
  add_info("locals", locals_info, _("Local variables of current stack frame."));
  add_info("args", args_info, _("Argument variables of current stack frame."));
  if (xdb_commands)
    add_com("l", class_info, args_plus_locals_info, _("Argument and local variables of current stack frame."));
  if (dbx_commands)
    add_com("func", class_stack, func_command,
            _("Select the stack frame that contains <func>.\nUsage: func <name>\n"));
  add_info("catch", catch_info, _("Exceptions that can be caught in the current stack frame."));
}
