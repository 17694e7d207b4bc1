// Ada exception and assertion catchpoints. The Ada run time calls one routine whenever an
// exception is raised, another when no handler will take it and a third when an
// assertion fails; a catchpoint is an ordinary breakpoint after the prologue of the right
// routine. Two generations of the run time are known, with different routine names; the
// first catchpoint after start-up, or after the executable changed, finds out which one
// the program has.
#define _REGEX_RE_COMP
#include "dorv/ada/ada_exceptions.h"

#include <regex.h>

#include <cctype>
#include <cstring>
#include <memory>

#include "dorv/ada/ada_lang.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/expr/expression.h"
#include "dorv/expr/parse.h"
#include "dorv/frame/frame.h"
#include "dorv/lang/language.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/output/annotate.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_out.h"
#include "dorv/print/valprint.h"
#include "dorv/shell/observer.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/pc_lookup.h"
#include "dorv/symtab/source.h"
#include "dorv/target/memory.h"
#include "dorv/target/ptid.h"
#include "dorv/text/utils.h"

namespace {

// The run-time routines of one generation, and how the name of an unhandled exception is
// found at a stop in its routine.
struct exception_support_info {
  const char* catch_exception_sym;
  const char* catch_exception_unhandled_sym;
  const char* catch_assert_sym;
  CORE_ADDR (*unhandled_exception_name_addr)();
};

CORE_ADDR ada_unhandled_exception_name_addr();
CORE_ADDR ada_unhandled_exception_name_addr_from_raise();

const exception_support_info default_exception_support_info = {
    "__kemb_debug_raise_exception", "__kemb_unhandled_exception", "__kemb_debug_raise_assert_failure",
    ada_unhandled_exception_name_addr};

// The older run time has no routine of its own for debuggers: the raise routine that
// every raise goes through, and the assertion package's.
const exception_support_info exception_support_info_fallback = {
    "__kemb_raise_nodefer_with_msg", "__kemb_unhandled_exception", "system__assertions__raise_assert_failure",
    ada_unhandled_exception_name_addr_from_raise};

// The generation in use; null until a catchpoint is set.
const exception_support_info* exception_info = nullptr;

// The run time's own source files and the system libraries.
const char* const known_runtime_file_name_patterns[] = {
    "^[agis]-.*\\.ad[bs]$", "/lib.*/libpthread\\.so[.0-9]*$", "/lib.*/libpthread\\.a$",
    "/lib.*/libc\\.so[.0-9]*$", "/lib.*/libc\\.a$",
};

// Functions the compiler generates around user code (finalisation).
const char* const known_auxiliary_function_name_patterns[] = {
    "___clean[.$a-zA-Z0-9_]*$",
};

char* skip_spaces(char* p) {
  while (isspace(static_cast<unsigned char>(*p))) p++;
  return p;
}

template <size_t N>
bool matches_any(const char* const (&patterns)[N], const char* name) {
  for (const char* pattern : patterns) {
    if (const char* complaint = re_comp(pattern))
      internal_error(__FILE__, __LINE__, _("bad support-routine pattern %s: %s"), pattern, complaint);
    if (re_exec(name) > 0) return true;
  }
  return false;
}

// The first word of the text and what follows it: blanks skipped, the word copied; null
// when only blanks remain.
char* ada_get_next_arg(char** argsp) {
  char* args = skip_spaces(*argsp);
  if (*args == '\0') return nullptr;
  char* end = args;
  while (*end != '\0' && !isspace(static_cast<unsigned char>(*end))) end++;
  char* arg = savestring(args, static_cast<int>(end - args));
  *argsp = end;
  return arg;
}

// Choosing the run-time generation; an error when neither is there.
void ada_exception_support_info_sniffer() {
  if (exception_info != nullptr) return;
  // Until a generation is chosen there is nothing to forget: the executable's changes are
  // followed from the first probe on.
  static bool observing = false;
  if (!observing) {
    observer_attach_executable_changed(ada_executable_changed_observer);
    observing = true;
  }
  if (standard_lookup(default_exception_support_info.catch_exception_sym, nullptr, VAR_DOMAIN) != nullptr) {
    exception_info = &default_exception_support_info;
    return;
  }
  if (standard_lookup(exception_support_info_fallback.catch_exception_sym, nullptr, VAR_DOMAIN) != nullptr) {
    exception_info = &exception_support_info_fallback;
    return;
  }
  if (ada_update_initial_language(language_unknown) != language_ada)
    error(_("Unable to insert catchpoint.  Is this an Ada main program?"));
  // The routines may be in a shared run-time library that is not loaded yet.
  if (ptid_get_pid(inferior_ptid) == 0) error(_("Unable to insert catchpoint. Try to start the program first."));
  error(_("Cannot insert catchpoints in this configuration."));
}

const char* ada_exception_sym_name(exception_catchpoint_kind kind) {
  dorv_assert(exception_info != nullptr);
  switch (kind) {
    case ex_catch_exception: return exception_info->catch_exception_sym;
    case ex_catch_exception_unhandled: return exception_info->catch_exception_unhandled_sym;
    case ex_catch_assert: return exception_info->catch_assert_sym;
  }
  internal_error(__FILE__, __LINE__, _("unexpected catchpoint kind (%d)"), static_cast<int>(kind));
}

// ---- The name of the exception at a stop.

CORE_ADDR ada_unhandled_exception_name_addr() { return parse_and_eval_address("e.full_name"); }

// In the older run time the unhandled-exception routine knows no exception: the name is
// the raise routine's, some callers up. The three frames nearest the stop are the
// run time's own propagation and are not looked at.
CORE_ADDR ada_unhandled_exception_name_addr_from_raise() {
  frame_info* fi = get_current_frame();
  for (int level = 0; level < 3 && fi != nullptr; level++) fi = get_prev_frame(fi);
  for (; fi != nullptr; fi = get_prev_frame(fi)) {
    const char* name = nullptr;
    if (find_pc_partial_function(get_frame_address_in_block(fi), &name, nullptr, nullptr) && name != nullptr &&
        std::strcmp(name, exception_info->catch_exception_sym) == 0)
      break;
  }
  if (fi == nullptr) return 0;
  select_frame(fi);
  return parse_and_eval_address("id.full_name");
}

CORE_ADDR ada_exception_name_addr_1(exception_catchpoint_kind kind) {
  switch (kind) {
    case ex_catch_exception: return parse_and_eval_address("e.full_name");
    case ex_catch_exception_unhandled: return exception_info->unhandled_exception_name_addr();
    case ex_catch_assert: return 0;  // assertions have no name
  }
  internal_error(__FILE__, __LINE__, _("unexpected catchpoint type"));
}

CORE_ADDR ada_exception_name_addr(exception_catchpoint_kind kind) {
  CORE_ADDR result = 0;
  dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] { result = ada_exception_name_addr_1(kind); });
  if (e.reason < 0) {
    warning(_("failed to get exception name: %s"), e.message);
    return 0;
  }
  return result;
}

// ---- Support frames.

bool is_known_support_routine(frame_info* frame) {
  symtab_and_line sal;
  find_frame_sal(frame, &sal);
  if (sal.symtab == nullptr) return true;
  if (symtab_to_fullname(sal.symtab) == nullptr) return true;
  if (ixo::is_known_runtime_file_name(sal.symtab->filename)) return true;
  if (sal.symtab->objfile != nullptr && sal.symtab->objfile->name != nullptr &&
      ixo::is_known_runtime_file_name(sal.symtab->objfile->name))
    return true;
  const char* func_name = nullptr;
  if (!find_pc_partial_function(get_frame_address_in_block(frame), &func_name, nullptr, nullptr) ||
      func_name == nullptr)
    return true;
  return ixo::is_known_auxiliary_function_name(func_name);
}

// Selects the first frame outwards from the current one that is the user's code.
void ada_find_printable_frame(frame_info* fi) {
  for (; fi != nullptr; fi = get_prev_frame(fi))
    if (!is_known_support_routine(fi)) {
      select_frame(fi);
      return;
    }
}

// ---- The three print operations of each kind.

print_stop_action print_it_exception(exception_catchpoint_kind kind, breakpoint* b) {
  // The name is read up to its terminating zero within 255 bytes; a name that cannot be
  // read leaves the report without one.
  std::unique_ptr<char, decltype(&xfree)> exception_name(nullptr, xfree);
  if (CORE_ADDR addr = ada_exception_name_addr(kind); addr != 0) {
    char* text = nullptr;
    int errcode = 0;
    target_read_string(addr, &text, 255, &errcode);
    if (errcode == 0) exception_name.reset(text);
    else xfree(text);
  }
  ada_find_printable_frame(get_current_frame());
  annotate_catchpoint(b->number);
  switch (kind) {
    case ex_catch_exception:
      if (exception_name != nullptr)
        printf_filtered(_("\nCatchpoint %d, %s at "), b->number, exception_name.get());
      else
        printf_filtered(_("\nCatchpoint %d, exception at "), b->number);
      break;
    case ex_catch_exception_unhandled:
      if (exception_name != nullptr)
        printf_filtered(_("\nCatchpoint %d, unhandled %s at "), b->number, exception_name.get());
      else
        printf_filtered(_("\nCatchpoint %d, unhandled exception at "), b->number);
      break;
    case ex_catch_assert: printf_filtered(_("\nCatchpoint %d, failed assertion at "), b->number); break;
  }
  return PRINT_SRC_AND_LOC;
}

void print_one_exception(exception_catchpoint_kind kind, breakpoint* b, CORE_ADDR* last_addr) {
  if (addressprint) {
    annotate_field(4);
    ui_out_field_core_addr(uiout, "addr", b->loc->address);
  }
  annotate_field(5);
  *last_addr = b->loc->address;
  switch (kind) {
    case ex_catch_exception:
      if (b->expression_text != nullptr) {
        char* msg = xstrprintf(_("`%s' Ada exception"), b->expression_text);
        ui_out_field_string(uiout, "what", msg);
        xfree(msg);
      } else {
        ui_out_field_string(uiout, "what", "all Ada exceptions");
      }
      return;
    case ex_catch_exception_unhandled: ui_out_field_string(uiout, "what", "unhandled Ada exceptions"); return;
    case ex_catch_assert: ui_out_field_string(uiout, "what", "failed Ada assertions"); return;
  }
  internal_error(__FILE__, __LINE__, _("unexpected catchpoint type"));
}

void print_mention_exception(exception_catchpoint_kind kind, breakpoint* b) {
  switch (kind) {
    case ex_catch_exception:
      if (b->expression_text != nullptr)
        printf_filtered(_("Catchpoint %d: `%s' Ada exception"), b->number, b->expression_text);
      else
        printf_filtered(_("Catchpoint %d: all Ada exceptions"), b->number);
      return;
    case ex_catch_exception_unhandled: printf_filtered(_("Catchpoint %d: unhandled Ada exceptions"), b->number); return;
    case ex_catch_assert: printf_filtered(_("Catchpoint %d: failed Ada assertions"), b->number); return;
  }
  internal_error(__FILE__, __LINE__, _("unexpected catchpoint type"));
}

print_stop_action print_it_catch_exception(breakpoint* b) { return print_it_exception(ex_catch_exception, b); }
void print_one_catch_exception(breakpoint* b, CORE_ADDR* last_addr) {
  print_one_exception(ex_catch_exception, b, last_addr);
}
void print_mention_catch_exception(breakpoint* b) { print_mention_exception(ex_catch_exception, b); }

print_stop_action print_it_catch_exception_unhandled(breakpoint* b) {
  return print_it_exception(ex_catch_exception_unhandled, b);
}
void print_one_catch_exception_unhandled(breakpoint* b, CORE_ADDR* last_addr) {
  print_one_exception(ex_catch_exception_unhandled, b, last_addr);
}
void print_mention_catch_exception_unhandled(breakpoint* b) {
  print_mention_exception(ex_catch_exception_unhandled, b);
}

print_stop_action print_it_catch_assert(breakpoint* b) { return print_it_exception(ex_catch_assert, b); }
void print_one_catch_assert(breakpoint* b, CORE_ADDR* last_addr) { print_one_exception(ex_catch_assert, b, last_addr); }
void print_mention_catch_assert(breakpoint* b) { print_mention_exception(ex_catch_assert, b); }

const breakpoint_ops catch_exception_breakpoint_ops = {print_it_catch_exception, print_one_catch_exception,
                                                       print_mention_catch_exception};
const breakpoint_ops catch_exception_unhandled_breakpoint_ops = {
    print_it_catch_exception_unhandled, print_one_catch_exception_unhandled,
    print_mention_catch_exception_unhandled};
const breakpoint_ops catch_assert_breakpoint_ops = {print_it_catch_assert, print_one_catch_assert,
                                                    print_mention_catch_assert};

const breakpoint_ops* ada_exception_breakpoint_ops(exception_catchpoint_kind kind) {
  switch (kind) {
    case ex_catch_exception: return &catch_exception_breakpoint_ops;
    case ex_catch_exception_unhandled: return &catch_exception_unhandled_breakpoint_ops;
    case ex_catch_assert: return &catch_assert_breakpoint_ops;
  }
  internal_error(__FILE__, __LINE__, _("unexpected catchpoint kind (%d)"), static_cast<int>(kind));
}

// ---- The location.

// The routine's parameter e is the raised exception's identity; the named exception's
// address is compared with it.
char* ada_exception_catchpoint_cond_string(const char* exp_string) {
  return xstrprintf("long_integer (e) = long_integer (&%s)", exp_string);
}

using malloc_text = std::unique_ptr<char, decltype(&xfree)>;

symtab_and_line ada_exception_sal(exception_catchpoint_kind kind, const char* exp_string, char** addr_string,
                                  char** cond_string, expression** cond, const breakpoint_ops** ops) {
  ada_exception_support_info_sniffer();
  const char* sym_name = ada_exception_sym_name(kind);
  symbol* sym = standard_lookup(sym_name, nullptr, VAR_DOMAIN);
  if (sym == nullptr) error(_("Unable to break on '%s' in this configuration."), sym_name);
  if (SYMBOL_CLASS(sym) != LOC_BLOCK)
    error(_("Symbol \"%s\" is not a function (class = %d)"), sym_name, static_cast<int>(SYMBOL_CLASS(sym)));
  symtab_and_line sal = find_function_start_sal(sym, 1);
  malloc_text address_text(xstrdup(sym_name), xfree);

  if (cond_string != nullptr && cond != nullptr) {
    xfree(*cond_string);
    *cond_string = nullptr;
    xfree(*cond);
    *cond = nullptr;
    if (exp_string != nullptr) {
      malloc_text text(ada_exception_catchpoint_cond_string(exp_string), xfree);
      // The condition is Ada, as the breakpoint is, whatever the current language.
      enum language saved_language = set_language(language_ada);
      char* s = text.get();
      dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { *cond = parse_exp_1(&s, block_for_pc(sal.pc), 0); });
      set_language(saved_language);
      if (e.reason < 0) throw_exception(e);
      *cond_string = text.release();
    }
  }
  *ops = ada_exception_breakpoint_ops(kind);
  *addr_string = address_text.release();
  return sal;
}

}  // namespace

void catch_ada_exception_command_split(char* args, exception_catchpoint_kind* kind, char** exception_name) {
  static char nothing[] = "";
  if (args == nullptr) args = nothing;
  malloc_text exception_text(ada_get_next_arg(&args), xfree);
  if (*skip_spaces(args) != '\0') error(_("Junk at end of expression"));
  *exception_name = nullptr;
  if (exception_text == nullptr) {
    *kind = ex_catch_exception;
  } else if (std::strcmp(exception_text.get(), "unhandled") == 0) {
    *kind = ex_catch_exception_unhandled;
  } else {
    *kind = ex_catch_exception;
    *exception_name = exception_text.release();
  }
}

symtab_and_line ada_decode_exception_location(char* args, char** addr_string, char** exp_string,
                                              char** cond_string, expression** cond, const breakpoint_ops** ops) {
  exception_catchpoint_kind kind;
  char* name = nullptr;
  catch_ada_exception_command_split(args, &kind, &name);
  malloc_text exception_name(name, xfree);
  symtab_and_line sal = ada_exception_sal(kind, name, addr_string, cond_string, cond, ops);
  *exp_string = exception_name.release();
  return sal;
}

symtab_and_line ada_decode_assert_location(char* args, char** addr_string, const breakpoint_ops** ops) {
  if (args != nullptr && *skip_spaces(args) != '\0') error(_("Junk at end of arguments."));
  return ada_exception_sal(ex_catch_assert, nullptr, addr_string, nullptr, nullptr, ops);
}

int ada_exception_catchpoint_p(const breakpoint* b) {
  return b->ops == &catch_exception_breakpoint_ops || b->ops == &catch_exception_unhandled_breakpoint_ops ||
         b->ops == &catch_assert_breakpoint_ops;
}

void ada_executable_changed_observer(void*) { exception_info = nullptr; }

namespace ixo {

bool is_known_runtime_file_name(const char* name) { return matches_any(known_runtime_file_name_patterns, name); }

bool is_known_auxiliary_function_name(const char* name) {
  return matches_any(known_auxiliary_function_name_patterns, name);
}

}  // namespace ixo
