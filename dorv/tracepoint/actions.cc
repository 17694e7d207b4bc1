// Entering a tracepoint's actions: the "actions" command, the reading of its lines, the
// checking of each line, and the commands that exist only inside an actions list.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "dorv/ax/ax.h"
#include "dorv/ax/ax_dorv.h"
#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/expr/expression.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/shell/interps.h"
#include "dorv/shell/observer.h"
#include "dorv/shell/top.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/symtab.h"
#include "dorv/text/utils.h"
#include "dorv/tracepoint/tracepoint.h"

// Just the three letters after the dollar sign are compared, in either case, so $regs, $REG and
// $register all give 'R'. Zero means the item has to be parsed as an expression.
int collect_keyword(const char* item) {
  if (item[0] != '$') return 0;
  if (strncasecmp(item + 1, "reg", 3) == 0) return 'R';
  if (strncasecmp(item + 1, "arg", 3) == 0) return 'A';
  if (strncasecmp(item + 1, "loc", 3) == 0) return 'L';
  return 0;
}

// Raises an error unless the agent code is short enough, well formed and within the stack height
// limit. The code stays the caller's, so a cleanup that frees it should be in place before the
// call.
void check_collection_expr(agent_expr* aexpr) {
  if (aexpr->len > MAX_AGENT_EXPR_LEN) error(_("expression too complicated, try simplifying"));
  agent_reqs reqs{};
  ax_reqs(aexpr, &reqs);
  // The mask is freed before the tests because error() does not return.
  xfree(reqs.reg_mask);
  if (reqs.flaw != agent_flaw_none) error(_("malformed expression"));
  if (reqs.min_height < 0) error(_("dorv: Internal error: expression has min height < 0"));
  if (reqs.max_height > MAX_AGENT_EXPR_HEIGHT) error(_("expression too complicated, try simplifying"));
}

namespace {

// One collect item: accepted (0) or refused with a warning (-1); errors propagate.
int validate_collect_item(char** cursor, tracepoint* t) {
  char* p = *cursor;
  if (collect_keyword(p) != 0) {
    // The keyword and anything up to the next item are taken as they are.
    while (*p != '\0' && *p != ',') p++;
    *cursor = p;
    return 0;
  }
  // Names are looked up in the block at the tracepoint's address, not where the program now
  // stands. The parse moves p, and validate_actionline looks for a comma where it stopped.
  expression* exp = parse_exp_1(&p, block_for_pc(t->address), 1);
  *cursor = p;
  cleanup* old_chain = make_cleanup_free_expression(exp);
  // This matches a bare variable; a constant inside a larger expression such as n + 1 starts with
  // another opcode and goes on to the code generator.
  if (exp->elts[0].opcode == OP_VAR_VALUE) {
    symbol* sym = exp->elts[2].symbol;
    if (SYMBOL_CLASS(sym) == LOC_CONST) {
      warning(_("constant %s (value %ld) will not be collected."), SYMBOL_PRINT_NAME(sym),
              static_cast<long>(sym->ginfo.value.ivalue));
      do_cleanups(old_chain);
      return -1;
    }
    if (SYMBOL_CLASS(sym) == LOC_OPTIMIZED_OUT) {
      warning(_("%s is optimized away and cannot be collected."), SYMBOL_PRINT_NAME(sym));
      do_cleanups(old_chain);
      return -1;
    }
  }
  // The code is generated as a trial and thrown away; encode_collect_item generates it anew. Both
  // cleanups lie above old_chain, so one do_cleanups call frees the code and the expression.
  agent_expr* aexpr = gen_trace_for_expr(t->address, exp);
  make_cleanup_free_agent_expr(aexpr);
  check_collection_expr(aexpr);
  do_cleanups(old_chain);
  return 0;
}

}  // namespace

// Leaves *line where it was, so the caller can still store the whole text. A blank line gives
// BADLINE without a warning, while a comment gives GENERIC and is kept. A valid while-stepping
// line also stores its count in the tracepoint.
actionline_type validate_actionline(char** line, tracepoint* t) {
  if (*line == nullptr) return END;
  char* p = *line;
  while (isspace(static_cast<unsigned char>(*p))) p++;
  if (*p == '\0') return BADLINE;
  if (*p == '#') return GENERIC;

  char* word = p;
  cmd_list_element* c = lookup_action_command(&p);
  if (c == nullptr) {
    warning(_("'%s' is not an action that I know, or is ambiguous."), word);
    return BADLINE;
  }

  if (cmd_cfunc_eq(c, collect_pseudocommand)) {
    // With "collect $regs,x" the first item stops at the comma, the loop test steps over it, and
    // the second item stops at the terminator, which ends the loop.
    do {
      QUIT;
      while (isspace(static_cast<unsigned char>(*p))) p++;
      if (validate_collect_item(&p, t) < 0) return BADLINE;
    } while (*p++ == ',');
    return GENERIC;
  }
  if (cmd_cfunc_eq(c, while_stepping_pseudocommand)) {
    while (isspace(static_cast<unsigned char>(*p))) p++;
    char* steparg = p;
    char* end = p;
    // Base 0 accepts hex and octal: 0x10 gives 16 and 010 gives 8. A word without digits leaves
    // end at steparg and is refused, as is zero.
    long count = *p != '\0' ? strtol(p, &end, 0) : 0;
    if (*steparg == '\0' || end == steparg || count == 0) {
      warning(_("'%s': bad step-count; command ignored."), *line);
      return BADLINE;
    }
    t->step_count = count;
    return STEPPING;
  }
  if (cmd_cfunc_eq(c, end_actions_pseudocommand)) return END;
  warning(_("'%s' is not a supported tracepoint action."), *line);
  return BADLINE;
}

// Entries are appended through tail, which starts at t->actions, so the list must be empty on
// entry or its old entries would be lost.
void read_actions(tracepoint* t) {
  const char* prompt1 = "> ";
  const char* prompt2 = "  > ";
  const char* prompt = prompt1;
  bool stepping = false;

  immediate_quit++;
  cleanup* old_chain = make_cleanup([](void*) { immediate_quit--; }, nullptr);
  // A line that raises an error leaves the tracepoint without actions.
  cleanup* actions_chain = make_cleanup_free_actions(t);
  action_line** tail = &t->actions;
  for (;;) {
    QUIT;
    dorv_flush(dorv_stdout);
    dorv_flush(dorv_stderr);
    char* line;
    // A front end's line is the caller's to free; the line editor's stays its own.
    std::unique_ptr<char, void (*)(void*)> hooked(nullptr, xfree);
    if (deprecated_readline_hook != nullptr && instream == nullptr) {
      line = (*deprecated_readline_hook)(prompt);
      hooked.reset(line);
    } else {
      line = command_line_input_with_comments(instream == stdin ? prompt : nullptr, instream == stdin, "actions");
    }
    // Inside while-stepping this closes just the inner list, and the loop reads again.
    if (line == nullptr) {
      // End of input stands for "end".
      line = const_cast<char*>("end");
      printf_unfiltered("end\n");
    }
    char* cursor = line;
    actionline_type linetype = validate_actionline(&cursor, t);
    if (linetype == BADLINE) continue;

    // Stored without its indentation, so that a saved script reads back the same.
    while (isspace(static_cast<unsigned char>(*line))) line++;
    // The zeroed next pointer keeps the list terminated after each append, so the cleanup can walk
    // it if a later line raises an error.
    auto* entry = static_cast<action_line*>(xzalloc(sizeof(action_line)));
    entry->action = xstrdup(line);
    *tail = entry;
    tail = &entry->next;

    if (linetype == STEPPING) {
      if (stepping)
        warning(_("Already processing 'while-stepping'"));
      else {
        prompt = prompt2;
        stepping = true;
      }
    } else if (linetype == END) {
      // The first "end" after a while-stepping line closes the stepping part and the next one
      // leaves the loop. Both are stored, and encode_actions relies on them to switch lists.
      if (stepping) {
        prompt = prompt1;
        stepping = false;
      } else {
        break;
      }
    }
  }
  // The discard has to come first: actions_chain lies above old_chain, so running old_chain with
  // it still in place would free the list just read.
  discard_cleanups(actions_chain);
  do_cleanups(old_chain);
  // A list of only "end" collects nothing.
  if (t->actions != nullptr && t->actions->next == nullptr) free_actions(t);
}

void trace_actions_command(char* args, int from_tty) {
  tracepoint* t = get_tracepoint_by_number(&args, 0, 1);
  if (t == nullptr) return;
  char tmpbuf[128];
  snprintf(tmpbuf, sizeof tmpbuf, "Enter actions for tracepoint %d, one per line.", t->number);
  if (from_tty) {
    if (deprecated_readline_begin_hook != nullptr)
      (*deprecated_readline_begin_hook)("%s  %s\n", tmpbuf, "End with a line saying just \"end\".");
    else if (input_from_terminal_p())
      printf_filtered("%s\n%s\n", tmpbuf, "End with a line saying just \"end\".");
  }
  free_actions(t);
  // Validation sets the count when it meets a while-stepping line, so without this reset a new
  // list lacking one would keep the old count.
  t->step_count = 0;
  read_actions(t);
  if (deprecated_readline_end_hook != nullptr) (*deprecated_readline_end_hook)();
  tracepoint_modify_event(t->number);
}

// Within an actions list this function is not called but serves as the mark by which cmd_cfunc_eq
// recognizes the command; running it means the command was typed elsewhere.
void collect_pseudocommand(char*, int) {
  error(_("This command can only be used in a tracepoint actions list."));
}

void while_stepping_pseudocommand(char*, int) {
  error(_("This command can only be used in a tracepoint actions list."));
}

void end_actions_pseudocommand(char*, int) { error(_("This command cannot be used at the top level.")); }
