// Calls into the program: the function runs as if the selected frame had called it, with
// its arguments and a return address that holds a breakpoint pushed for it, and a dummy
// frame that lets the unwinder see through the call. The whole run-control state comes
// back afterwards, or stays where the program stopped when the call did not return.
#include <string>
#include <vector>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/frame/frame.h"
#include "dorv/infrun/dummy_frame.h"
#include "dorv/infrun/infrun.h"
#include "dorv/lang/language.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/output/pager.h"
#include "dorv/ada/ada_types.h"
#include "dorv/breakpoint/watchpoint.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/overlay.h"
#include "dorv/symtab/pc_lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/target/target.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/regcache.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

int coerce_float_to_double_p = 1;
int unwind_on_signal_p = 0;
int inferior_calls_running;

namespace {

// The results of calls that came back in memory stay where the called functions wrote
// them, beyond the caller's stack pointer, and the expression may go on using them (a
// method called on an object that a call returned takes its address): a later call from
// the same stack pointer puts its frame beyond them. They are forgotten when the program
// runs on its own again.
struct call_results {
  bool kept = false;
  CORE_ADDR caller_sp = 0;
  CORE_ADDR inner_end = 0;  // the innermost address the results take
};
call_results results;

// Where a call from OLD_SP may start its frame: SP, or beyond the results kept for that
// stack pointer.
CORE_ADDR beyond_call_results(dorvarch* arch, CORE_ADDR old_sp, CORE_ADDR sp) {
  if (!results.kept || results.caller_sp != old_sp) return sp;
  if (!dorvarch_inner_than(arch, results.inner_end, sp)) return sp;
  return dorvarch_frame_align_p(arch) ? dorvarch_frame_align(arch, results.inner_end) : results.inner_end;
}

void keep_call_result(dorvarch* arch, CORE_ADDR old_sp, CORE_ADDR struct_addr, ULONGEST length) {
  CORE_ADDR inner = dorvarch_inner_than(arch, 1, 2) ? struct_addr : struct_addr + static_cast<CORE_ADDR>(length);
  if (results.kept && results.caller_sp == old_sp && !dorvarch_inner_than(arch, inner, results.inner_end)) return;
  results = {true, old_sp, inner};
}

void show_coerce_float_to_double_p(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Coercion of floats to doubles when calling functions is %s.\n"), value);
}

void show_unwind_on_signal_p(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Unwinding of stack if a signal is received while in a call dummy is %s.\n"), value);
}

void breakpoint_auto_delete_contents(void* arg) { breakpoint_auto_delete(*static_cast<bpstat*>(arg)); }

// The breakpoint sits below the aligned stack (downward stack) or at it (upward); the
// real pc is the function's.
CORE_ADDR generic_push_dummy_code(dorvarch* arch, CORE_ADDR sp, CORE_ADDR funaddr, CORE_ADDR* real_pc,
                                  CORE_ADDR* bp_addr) {
  if (!dorvarch_frame_align_p(arch))
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "generic_push_dummy_code",
                   "dorvarch_frame_align_p (dorvarch)");
  int bplen;
  CORE_ADDR bppc = sp;
  dorvarch_breakpoint_from_pc(arch, &bppc, &bplen);
  sp = dorvarch_frame_align(arch, sp);
  if (dorvarch_inner_than(arch, 1, 2)) {
    sp = dorvarch_frame_align(arch, sp - bplen);
    *bp_addr = sp;
  } else {
    *bp_addr = sp;
    sp = dorvarch_frame_align(arch, sp + bplen);
  }
  *real_pc = funaddr;
  return sp;
}

CORE_ADDR push_dummy_code(dorvarch* arch, CORE_ADDR sp, CORE_ADDR funaddr, value** args, int nargs,
                          type* value_type, CORE_ADDR* real_pc, CORE_ADDR* bp_addr, regcache* regcache) {
  if (dorvarch_push_dummy_code_p(arch))
    return dorvarch_push_dummy_code(arch, sp, funaddr, args, nargs, value_type, real_pc, bp_addr, regcache);
  return generic_push_dummy_code(arch, sp, funaddr, real_pc, bp_addr);
}

// The called function's name for the messages: symbol, minimal symbol, or its address.
std::string called_function_name(CORE_ADDR funaddr) {
  if (symbol* sym = find_pc_function(funaddr); sym != nullptr) return SYMBOL_PRINT_NAME(sym);
  if (minimal_symbol* msym = lookup_minimal_symbol_by_pc(funaddr); msym != nullptr) return SYMBOL_PRINT_NAME(msym);
  return std::string("at ") + hex_string(static_cast<LONGEST>(funaddr));
}

}  // namespace

// A function known only as an indirect function's resolver is called through what the
// resolver returns, as the dynamic linker does: the resolver is called first, without
// arguments.
namespace {

CORE_ADDR resolve_indirect_function(CORE_ADDR funaddr) {
  minimal_symbol* msymbol = lookup_minimal_symbol_by_pc(funaddr);
  if (msymbol == nullptr || !msymbol->indirect || SYMBOL_VALUE_ADDRESS(msymbol) != funaddr) return funaddr;
  type* address_type = builtin_type(current_dorvarch)->builtin_data_ptr;
  value* resolver = value_from_pointer(lookup_pointer_type(lookup_function_type(address_type)), funaddr);
  return value_as_address(call_function_by_hand(resolver, 0, nullptr));
}

}  // namespace

CORE_ADDR find_function_addr(value* function, type** retval_type) {
  type* ftype = check_typedef(value_type(function));
  int code = TYPE_CODE(ftype);
  dorvarch* arch = current_dorvarch;
  type* value_type = nullptr;
  CORE_ADDR funaddr;
  if (code == TYPE_CODE_FUNC || code == TYPE_CODE_METHOD) {
    funaddr = VALUE_ADDRESS(function) + value_offset(function);
    value_type = TYPE_TARGET_TYPE(ftype);
  } else if (code == TYPE_CODE_PTR) {
    funaddr = value_as_address(function);
    ftype = check_typedef(TYPE_TARGET_TYPE(ftype));
    if (TYPE_CODE(ftype) == TYPE_CODE_FUNC || TYPE_CODE(ftype) == TYPE_CODE_METHOD) {
      funaddr = dorvarch_convert_from_func_ptr_addr(arch, funaddr, &current_target);
      value_type = TYPE_TARGET_TYPE(ftype);
    } else {
      value_type = builtin_type(arch)->builtin_int;
    }
  } else if (code == TYPE_CODE_INT) {
    // A symbol without debug information is an int-typed value at the function's address.
    if (TYPE_LENGTH(ftype) == 1) {
      funaddr = value_as_address(value_addr(function));
    } else {
      // A descriptor in memory converts to its entry; any other integer is the address.
      funaddr = static_cast<CORE_ADDR>(value_as_long(function));
      if (VALUE_LVAL(function) == lval_memory) {
        CORE_ADDR where = VALUE_ADDRESS(function) + value_offset(function);
        CORE_ADDR converted = dorvarch_convert_from_func_ptr_addr(current_dorvarch, where, &current_target);
        if (converted != where) funaddr = converted;
      }
    }
    value_type = builtin_type(arch)->builtin_int;
  } else {
    error(_("Invalid data type for function to be called."));
  }
  if (retval_type != nullptr) *retval_type = value_type;
  // A function named by its symbol; a pointer is called as it stands (the resolver itself
  // is called through one).
  if (code != TYPE_CODE_PTR) funaddr = resolve_indirect_function(funaddr);
  return funaddr + dorvarch_deprecated_function_start_offset(arch);
}

value* value_arg_coerce(value* arg, type* param_type, int is_prototyped, CORE_ADDR* sp) {
  type* arg_type = check_typedef(value_type(arg));
  type* t = param_type != nullptr ? check_typedef(param_type) : arg_type;
  dorvarch* arch = current_dorvarch;
  const builtin_type_set* builtins = builtin_type(arch);

  if (current_language->la_language == language_ada) arg = ada_convert_actual(arg, t, sp);

  switch (TYPE_CODE(t)) {
    case TYPE_CODE_REF: {
      if (TYPE_CODE(arg_type) == TYPE_CODE_REF) {
        value* new_value = value_cast_pointers(t, arg);
        return new_value;
      }
      // An object in memory of the referred type, qualifiers aside (an int for a const
      // int&), is passed where it lies: the cast to the qualified type would copy it.
      type* target = check_typedef(TYPE_TARGET_TYPE(t));
      if (VALUE_LVAL(arg) == lval_memory && TYPE_MAIN_TYPE(target) == TYPE_MAIN_TYPE(arg_type)) return value_ref(arg);
      value* new_value = value_ref(value_cast(TYPE_TARGET_TYPE(t), arg));
      return new_value;
    }
    case TYPE_CODE_INT:
    case TYPE_CODE_CHAR:
    case TYPE_CODE_BOOL:
    case TYPE_CODE_ENUM:
      if (!is_prototyped || TYPE_LENGTH(t) < TYPE_LENGTH(builtins->builtin_int)) {
        if (TYPE_LENGTH(t) < TYPE_LENGTH(builtins->builtin_int)) t = builtins->builtin_int;
      }
      break;
    case TYPE_CODE_FLT:
      if (!is_prototyped && coerce_float_to_double_p) {
        if (TYPE_LENGTH(t) < TYPE_LENGTH(builtins->builtin_double))
          t = builtins->builtin_double;
        else if (TYPE_LENGTH(t) > TYPE_LENGTH(builtins->builtin_double))
          t = builtins->builtin_long_double;
      }
      break;
    case TYPE_CODE_FUNC: t = lookup_pointer_type(t); break;
    case TYPE_CODE_ARRAY:
      if (current_language->c_style_arrays && !TYPE_VECTOR(t)) t = lookup_pointer_type(TYPE_TARGET_TYPE(t));
      break;
    default: break;
  }
  return value_cast(t, arg);
}

void check_call_argument(value* arg, const char* callee, int argno) {
  // An optimized-out value has no contents: its bytes are zeros that stand for nothing, and
  // passing them (a null object, most often) would crash the program inside the call.
  if (arg == nullptr || !value_optimized_out(arg)) return;
  if (argno == 0) error(_("Cannot call %s: its object has been optimized out."), callee);
  error(_("Cannot call %s: argument %d has been optimized out."), callee, argno);
}

value* call_function_by_hand(value* function, int nargs, value** args) {
  // 1. The function's type, a process, an architecture that can push a call.
  type* ftype = check_typedef(value_type(function));
  const bool through_pointer = TYPE_CODE(ftype) == TYPE_CODE_PTR;
  if (through_pointer) ftype = check_typedef(TYPE_TARGET_TYPE(ftype));
  if (!target_has_execution()) noprocess();
  frame_info* frame = get_current_frame();
  dorvarch* arch = get_frame_arch(frame);
  if (!dorvarch_push_dummy_call_p(arch)) error(_("This target does not support function calls"));

  // Every argument has a value to pass, before anything is written or run. A method's
  // first argument is its object.
  for (int i = 0; i < nargs; i++) {
    if (!value_optimized_out(args[i])) continue;
    CORE_ADDR where = through_pointer ? value_as_address(function) : VALUE_ADDRESS(function) + value_offset(function);
    check_call_argument(args[i], called_function_name(where).c_str(), TYPE_CODE(ftype) == TYPE_CODE_METHOD ? i : i + 1);
  }

  // 2. The scratch cache for the return, the saved status, the caller's registers.
  regcache* retbuf = regcache_xmalloc(arch);
  cleanup* retbuf_cleanup = make_cleanup_regcache_xfree(retbuf);
  inferior_status* inf_status = save_inferior_status(1);
  cleanup* inf_status_cleanup = make_cleanup_restore_inferior_status(inf_status);
  regcache* caller_regcache = frame_save_as_regcache(frame);
  cleanup* caller_regcache_cleanup = make_cleanup_regcache_xfree(caller_regcache);

  // 3. The stack pointer: aligned, past the red zone, never the caller's own address.
  CORE_ADDR old_sp = get_frame_sp(frame);
  CORE_ADDR sp = old_sp;
  if (dorvarch_frame_align_p(arch)) {
    sp = dorvarch_frame_align(arch, old_sp);
    if (dorvarch_inner_than(arch, 1, 2))
      sp = dorvarch_frame_align(arch, sp - dorvarch_frame_red_zone_size(arch));
    else
      sp = dorvarch_frame_align(arch, sp + dorvarch_frame_red_zone_size(arch));
    if (sp != dorvarch_frame_align(arch, sp))
      internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "call_function_by_hand",
                     "sp == dorvarch_frame_align (diririd, sp)");
    if (sp == old_sp) sp = dorvarch_frame_align(arch, dorvarch_inner_than(arch, 1, 2) ? old_sp - 1 : old_sp + 1);
    if (!((dorvarch_inner_than(arch, 1, 2) && sp <= old_sp) || (dorvarch_inner_than(arch, 2, 1) && sp >= old_sp)))
      internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "call_function_by_hand",
                     "(dorvarch_inner_than (diririd, 1, 2) && sp <= old_sp) || "
                     "(dorvarch_inner_than (diririd, 2, 1) && sp >= old_sp)");
  }
  sp = beyond_call_results(arch, old_sp, sp);

  // 4. The entry address and how the value comes back.
  type* values_type = nullptr;
  CORE_ADDR funaddr = find_function_addr(function, &values_type);
  values_type = check_typedef(values_type);
  int hidden_first_param_p = 0;
  int struct_return = 0;
  type* target_values_type = values_type;
  if (language_pass_by_reference(values_type)) {
    hidden_first_param_p = 1;
    target_values_type = builtin_type(arch)->builtin_void;
  } else {
    struct_return = using_struct_return(values_type);
  }

  // 5. Where the call returns to.
  CORE_ADDR real_pc = funaddr;
  CORE_ADDR bp_addr = 0;
  switch (dorvarch_call_dummy_location(arch)) {
    case ON_STACK:
      sp = push_dummy_code(arch, sp, funaddr, args, nargs, target_values_type, &real_pc, &bp_addr,
                           get_current_regcache());
      break;
    case AT_ENTRY_POINT:
      real_pc = funaddr;
      bp_addr = dorvarch_convert_from_func_ptr_addr(arch, entry_point_address(), &current_target);
      break;
    case AT_SYMBOL: {
      minimal_symbol* sym = lookup_minimal_symbol("__CALL_DUMMY_ADDRESS", nullptr, nullptr);
      real_pc = funaddr;
      bp_addr = sym != nullptr ? SYMBOL_VALUE_ADDRESS(sym)
                               : dorvarch_convert_from_func_ptr_addr(arch, entry_point_address(), &current_target);
      break;
    }
    default: internal_error(__FILE__, __LINE__, _("bad switch"));
  }

  // 6-7. The arguments, last first, coerced to what is passed.
  if (nargs < TYPE_NFIELDS(ftype)) error(_("too few arguments in function call"));
  for (int i = nargs - 1; i >= 0; i--) {
    int prototyped;
    type* param_type = nullptr;
    if (TYPE_CODE(ftype) == TYPE_CODE_METHOD)
      prototyped = 1;
    else if (i < TYPE_NFIELDS(ftype))
      prototyped = TYPE_PROTOTYPED(ftype);
    else
      prototyped = 0;
    if (i < TYPE_NFIELDS(ftype)) param_type = TYPE_FIELD_TYPE(ftype, i);
    args[i] = value_arg_coerce(args[i], param_type, prototyped, &sp);
    if (param_type != nullptr && language_pass_by_reference(param_type)) args[i] = value_addr(args[i]);
  }

  // 8. Room for a value returned in memory.
  CORE_ADDR struct_addr = 0;
  std::vector<value*> all_args(args, args + nargs);
  if (struct_return || hidden_first_param_p) {
    int len = TYPE_LENGTH(values_type);
    if (dorvarch_inner_than(arch, 1, 2)) {
      sp -= len;
      if (dorvarch_frame_align_p(arch)) sp = dorvarch_frame_align(arch, sp);
      struct_addr = sp;
    } else {
      if (dorvarch_frame_align_p(arch)) sp = dorvarch_frame_align(arch, sp);
      struct_addr = sp;
      sp += len;
      if (dorvarch_frame_align_p(arch)) sp = dorvarch_frame_align(arch, sp);
    }
    if (hidden_first_param_p) {
      value* addr = value_from_pointer(lookup_pointer_type(values_type), struct_addr);
      all_args.insert(all_args.begin(), addr);
    }
  }

  // 9. The architecture pushes the call; the dummy frame's id follows from it.
  sp = dorvarch_push_dummy_call(arch, function, get_current_regcache(), bp_addr, static_cast<int>(all_args.size()),
                                all_args.data(), sp, struct_return, struct_addr);
  frame_id dummy_id = frame_id_build(sp, bp_addr);

  // 10. The return breakpoint, and the dummy frame that owns the caller's registers.
  {
    symtab_and_line sal{};
    sal.pc = bp_addr;
    sal.section = find_pc_overlay(sal.pc);
    breakpoint* bpt = set_momentary_breakpoint(sal, dummy_id, bp_call_dummy);
    bpt->disposition = disp_del;
  }
  dummy_frame_push(caller_regcache, &dummy_id);
  discard_cleanups(caller_regcache_cleanup);

  // 11. Run it.
  {
    // Earlier results of the expression stay: the program runs only for this call.
    call_results earlier = results;
    clear_proceed_status();
    results = earlier;
    cleanup* old_cleanups = make_cleanup(breakpoint_auto_delete_contents, &stop_bpstat);
    disable_watchpoints_before_interactive_call_start();
    proceed_to_finish = 1;
    // The call completes before its value is read: an asynchronous target runs it as a
    // synchronous one.
    struct synchronous_call {
      int saved = target_can_async_p() ? target_async_mask(0) : -1;
      ~synchronous_call() {
        if (saved >= 0) target_async_mask(saved);
      }
    } synchronous;
    struct running_call {
      running_call() { inferior_calls_running++; }
      ~running_call() { inferior_calls_running--; }
    };
    {
      running_call running;
      proceed(real_pc, TARGET_SIGNAL_0, 0);
    }
    enable_watchpoints_after_interactive_call_stop();
    discard_cleanups(old_cleanups);
  }

  // 13. It stopped somewhere else.
  if (stopped_by_random_signal || !stop_stack_dummy) {
    std::string name = called_function_name(funaddr);
    if (stopped_by_random_signal) {
      if (unwind_on_signal_p) {
        // The frame where the signal came goes; the restore puts the caller back.
        frame_pop(get_current_frame());
        do_cleanups(inf_status_cleanup);
        error(_("The program being debugged was signaled while in a function called from DORV.\n"
                "DORV has restored the context to what it was before the call.\n"
                "To change this behavior use \"set unwindonsignal off\"\n"
                "Evaluation of the expression containing the function (%s) will be abandoned."),
              name.c_str());
      }
      discard_inferior_status(inf_status);
      discard_cleanups(inf_status_cleanup);
      error(_("The program being debugged was signaled while in a function called from DORV.\n"
              "DORV remains in the frame where the signal was received.\n"
              "To change this behavior use \"set unwindonsignal on\"\n"
              "Evaluation of the expression containing the function (%s) will be abandoned."),
            name.c_str());
    }
    discard_inferior_status(inf_status);
    discard_cleanups(inf_status_cleanup);
    error(_("The program being debugged stopped while in a function called from DORV.\n"
            "When the function (%s) is done executing, DORV will silently\n"
            "stop (instead of continuing to evaluate the expression containing\n"
            "the function call)."),
          name.c_str());
  }

  // 12. It returned: the registers of the return, then the state of before the call.
  regcache_cpy_no_passthrough(retbuf, stop_registers);
  do_cleanups(inf_status_cleanup);

  value* result;
  if (hidden_first_param_p || struct_return) {
    result = value_at(values_type, struct_addr);
    keep_call_result(arch, old_sp, struct_addr, TYPE_LENGTH(values_type));
  } else if (TYPE_CODE(values_type) == TYPE_CODE_VOID) {
    result = allocate_value(values_type);
  } else {
    result = allocate_value(values_type);
    dorvarch_return_value(arch, values_type, retbuf, value_contents_raw(result), nullptr);
  }
  do_cleanups(retbuf_cleanup);
  return result;
}

void _initialize_infcall() {
  add_setshow_boolean_cmd("coerce-float-to-double", class_obscure, &coerce_float_to_double_p,
                          _("Set coercion of floats to doubles when calling functions."),
                          _("Show coercion of floats to doubles when calling functions"),
                          _("Variables of type float should generally be converted to doubles before\n"
                            "calling an unprototyped function, and left alone when calling a prototyped\n"
                            "function.  However, some older debug info formats do not provide enough\n"
                            "information to determine that a function is prototyped.  If this flag is\n"
                            "set, DORV will perform the conversion for a function it considers\n"
                            "unprototyped.\n"
                            "The default is to perform the conversion.\n"),
                          nullptr, show_coerce_float_to_double_p, &setlist, &showlist);
  add_setshow_boolean_cmd("unwindonsignal", no_class, &unwind_on_signal_p,
                          _("Set unwinding of stack if a signal is received while in a call dummy."),
                          _("Show unwinding of stack if a signal is received while in a call dummy."),
                          _("The unwindonsignal lets the user determine what DORV should do if a signal\n"
                            "is received while in a function called from DORV (call dummy).  If set, DORV\n"
                            "unwinds the stack and restore the context to what as it was before the call.\n"
                            "The default is to stop in the frame where the signal was received."),
                          nullptr, show_unwind_on_signal_p, &setlist, &showlist);
}

void forget_call_results() { results.kept = false; }
