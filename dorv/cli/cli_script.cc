// The scripting layer: command bodies read up to "end", the control structures "while",
// "if"/"else", "loop_break" and "loop_continue", user-defined commands with "$arg0".."$arg9"
// and "$argc", "define", "document" and "show user".
#include <cctype>
#include <cstring>
#include <string>

#include "dorv/cli/command.h"
#include "dorv/cli/script.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/shell/interps.h"
#include "dorv/output/pager.h"
#include "dorv/expr/parse.h"
#include "dorv/value/value.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/shell/top.h"
#include "dorv/output/ui_file.h"
#include "dorv/output/ui_out.h"
#include "dorv/text/utils.h"

// The number of blocks open around the line being read. It sets the indentation of the prompt and
// limits the nesting. The readers assign it outright when they start, so a value left by a read
// that ended in an error does no harm.
int control_level;

namespace {

// A reference has a single digit after "$arg", so 0 to 9 are all the arguments that can be named.
constexpr int kMaxArgs = 10;
constexpr int kMaxControlLevel = 253;

// One frame for each running user-defined command, innermost first. The arg pointers lead into
// command, the frame's own copy of the argument text, and are not terminated there, so len must be
// used with them. They die with command.
struct user_args {
  user_args* next;
  char* command;
  struct {
    char* arg;
    int len;
  } a[kMaxArgs];
  int count;
} * current_user_args;

// What read_next_line found. A nop is a blank line or a comment, which the readers pass over. Only
// ok_command comes with a new command_line.
enum misc_command_type { ok_command, end_command, else_command, nop_command };

// Makes a block with one empty body, as calloc leaves bodies[0] null. The second body of an "if"
// is added by the reader when it meets "else".
command_line* build_command_line(command_control_type type, const char* args) {
  if (args == nullptr) {
    if (type == control_while || type == control_if) error(_("if/while commands require arguments."));
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "build_command_line", "args != NULL");
  }
  auto* cmd = static_cast<command_line*>(xzalloc(sizeof(command_line)));
  cmd->kind = type;
  cmd->nbodies = 1;
  cmd->bodies = static_cast<command_line**>(xcalloc(1, sizeof(command_line*)));
  cmd->text = xstrdup(args);
  return cmd;
}

// A line without bodies: nbodies stays 0 from the zeroed allocation, so the functions that copy or
// free a tree have nothing to descend into.
command_line* simple_line(command_control_type type, const char* text) {
  auto* cmd = static_cast<command_line*>(xzalloc(sizeof(command_line)));
  cmd->kind = type;
  cmd->text = xstrdup(text);
  return cmd;
}

// Reads one input line, strips the blanks at both ends and sorts it into one of the kinds above.
// The caller owns the command stored in *command.
misc_command_type read_next_line(command_line** command) {
  if (control_level >= kMaxControlLevel + 1) error(_("Control nesting too deep!"));
  // Room for the deepest allowed level: 253 spaces, the '>' and the terminator make 255
  // characters.
  char prompt[kMaxControlLevel + 2];
  const char* prompt_ptr = nullptr;
  if (instream == stdin || (instream == nullptr && deprecated_readline_hook != nullptr)) {
    memset(prompt, ' ', control_level);
    prompt[control_level] = '>';
    prompt[control_level + 1] = '\0';
    prompt_ptr = prompt;
  }
  char* p = command_line_input(prompt_ptr, instream == stdin, "commands");
  // The end of the input closes a block just as "end" does.
  if (p == nullptr) return end_command;

  while (*p == ' ' || *p == '\t') p++;
  char* p1 = p + strlen(p);
  while (p1 != p && (p1[-1] == ' ' || p1[-1] == '\t')) p1--;
  std::string line(p, p1 - p);
  if (line.empty() || line[0] == '#') return nop_command;
  if (line == "end") return end_command;
  if (line == "else") return else_command;

  // The argument of a block line runs to the end of the input line.
  auto block = [&](size_t keyword_len, command_control_type type) {
    const char* rest = p + keyword_len;
    while (*rest == ' ' || *rest == '\t') rest++;
    *command = build_command_line(type, rest);
  };
  if (line.size() > 5 && line.compare(0, 5, "while") == 0)
    block(5, control_while);
  else if (line.size() > 2 && line.compare(0, 2, "if") == 0)
    block(2, control_if);
  else if (line.size() >= 8 && line.compare(0, 8, "commands") == 0)
    block(8, control_commands);
  else if (line == "loop_break")
    *command = simple_line(control_loop_break, "");
  else if (line == "loop_continue")
    *command = simple_line(control_loop_continue, "");
  else
    *command = simple_line(control_simple, line.c_str());
  return ok_command;
}

// tail points to the caller's pointer to the last link, so the caller's position moves along with
// the list. That link must still be null, or what hangs from it is lost.
void append_line(command_line*** tail, command_line* next) {
  **tail = next;
  *tail = &next->next;
}

// Fills the bodies of current_cmd up to its "end", calling itself for blocks inside. It returns
// control_simple for a block properly closed and control_invalid for a misplaced "else" or "end",
// also when that happened further in. Whatever was read before a failure stays attached to
// current_cmd, and the caller frees it from there.
command_control_type recurse_read_control_structure(command_line* current_cmd) {
  if (current_cmd->kind == control_simple) error(_("Recursed on a simple control type."));
  if (current_cmd->nbodies < 1) error(_("Allocated body is smaller than this command type needs."));
  int current_body = 1;
  command_line** tail = &current_cmd->bodies[0];
  command_control_type ret = control_invalid;
  for (;;) {
    dont_repeat();
    command_line* next = nullptr;
    misc_command_type val = read_next_line(&next);
    if (val == nop_command) continue;
    if (val == end_command) {
      if (current_cmd->kind == control_while || current_cmd->kind == control_if ||
          current_cmd->kind == control_commands)
        ret = control_simple;
      else
        ret = control_invalid;
      break;
    }
    if (val == else_command) {
      // An "else" counts only in an "if" that is still in its first body. A second one, or one in
      // another kind of block, makes the whole structure invalid.
      if (current_cmd->kind == control_if && current_body == 1) {
        current_cmd->nbodies = 2;
        current_cmd->bodies =
            static_cast<command_line**>(xrealloc(current_cmd->bodies, 2 * sizeof(command_line*)));
        current_cmd->bodies[1] = nullptr;
        // The array may have moved, and tail may have pointed into it if the first body was empty,
        // so tail is set anew. The new slot was cleared above because realloc leaves it undefined.
        tail = &current_cmd->bodies[1];
        current_body = 2;
        continue;
      }
      ret = control_invalid;
      break;
    }
    // Linked in before its own body is read, so that a failure further down leaves it reachable
    // from current_cmd for freeing.
    append_line(&tail, next);
    if (next->kind == control_while || next->kind == control_if ||
        next->kind == control_commands) {
      control_level++;
      ret = recurse_read_control_structure(next);
      control_level--;
      if (ret != control_simple) break;
    }
  }
  return ret;
}

// Argument frames of running user-defined commands.
void arg_cleanup(void*) {
  // Takes off the innermost frame. Cleanups run in the reverse order of their making, so the frame
  // on top is the one whose cleanup is running.
  user_args* oargs = current_user_args;
  if (current_user_args == nullptr)
    internal_error(__FILE__, __LINE__, _("arg_cleanup called with no user args.\n"));
  current_user_args = current_user_args->next;
  xfree(oargs->command);
  xfree(oargs);
}

cleanup* setup_user_args(char* p) {
  auto* args = static_cast<user_args*>(xzalloc(sizeof(user_args)));
  args->next = current_user_args;
  current_user_args = args;
  // Registered before the text is parsed, so the error for too many arguments also removes the
  // frame.
  cleanup* old_chain = make_cleanup(arg_cleanup, nullptr);
  // Called without arguments, the frame still exists with a count of 0, so "$argc" gives 0 and
  // does not fall through to an outer command's frame.
  if (p == nullptr) return old_chain;

  args->command = p = xstrdup(p);
  while (*p != '\0') {
    if (args->count >= kMaxArgs) error(_("user defined function may only have %d arguments."), kMaxArgs);
    while (*p == ' ' || *p == '\t') p++;
    char* start_arg = p;
    bool squote = false, dquote = false, bsquote = false;
    while (*p != '\0') {
      if ((*p == ' ' || *p == '\t') && !squote && !dquote && !bsquote) break;
      // A backslash takes the next character out of consideration, inside quotes as well, which is
      // why this is tested before the quotes.
      if (bsquote) {
        bsquote = false;
      } else if (*p == '\\') {
        bsquote = true;
      } else if (squote) {
        if (*p == '\'') squote = false;
      } else if (dquote) {
        if (*p == '"') dquote = false;
      } else if (*p == '\'') {
        squote = true;
      } else if (*p == '"') {
        dquote = true;
      }
      p++;
    }
    args->a[args->count].arg = start_arg;
    args->a[args->count].len = static_cast<int>(p - start_arg);
    args->count++;
  }
  return old_chain;
}

// The next "$argN" or "$argc" reference at or after p, or null.
char* locate_arg(char* p) {
  while ((p = strstr(p, "$arg")) != nullptr) {
    // A reference is these five characters and no more, which is why the callers step on by 5.
    if (isdigit(static_cast<unsigned char>(p[4])) || p[4] == 'c') return p;
    p++;
  }
  return nullptr;
}

// Returns a new string that the caller must free. A first pass checks the references and a second
// builds the text. With the arguments "x 12", the line "print $arg1+$argc" becomes "print 12+2".
char* insert_args(char* line) {
  // Outside a user-defined command the references are left as they stand.
  if (current_user_args == nullptr) return xstrdup(line);
  int count = current_user_args->count;
  for (char* p = line; (p = locate_arg(p)) != nullptr; p += 5) {
    if (p[4] == 'c') continue;
    int i = p[4] - '0';
    // Arguments count from 0, so with two of them $arg2 is the first that is missing.
    if (i >= count) error(_("Missing argument %d in user function."), i);
  }
  if (count < 0 || count > kMaxArgs)
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "insert_args",
                   "user_args->count >= 0 && user_args->count <= 10");
  std::string out;
  char* p = line;
  // The search goes on in the original line and not in the output, so a "$arg0" inside an
  // argument's own text is not replaced in turn.
  for (char* ref; (ref = locate_arg(p)) != nullptr; p = ref + 5) {
    out.append(p, ref - p);
    if (ref[4] == 'c')
      out += std::to_string(count);
    else
      out.append(current_user_args->a[ref[4] - '0'].arg, current_user_args->a[ref[4] - '0'].len);
  }
  out += p;
  return xstrdup(out.c_str());
}

// A condition's truth: the integer value of the expression.
bool condition_true(const char* text) { return parse_and_eval_long(text) != 0; }

void do_restore_instream_cleanup(void* stream) { instream = static_cast<FILE*>(stream); }

// The flag is cleared when the outermost user-defined command ends. After an inner one the depth
// is still above 0 and the flag stays set.
void lower_user_call_depth(void*) {
  if (--user_call_depth == 0) in_user_command = 0;
}

// Does nothing when called. Its address is the mark by which is_user_defined knows a command made
// by "define", whose body is run by execute_user_command.
void user_defined_command(char*, int) {}

// A command made by "define" (the help class of the same class has another handler).
bool is_user_defined(cmd_list_element* c) {
  return c->cmd_class == class_user && cmd_cfunc_eq(c, user_defined_command);
}

// Accepts letters, digits, '-' and '_'. The message shows the name from the first other character
// on.
void validate_comname(const char* comname) {
  if (comname == nullptr) error_no_arg(_("name of command to define"));
  for (const char* p = comname; *p != '\0'; p++)
    if (!isalnum(static_cast<unsigned char>(*p)) && *p != '-' && *p != '_')
      error(_("Junk in argument list: \"%s\""), p);
}

// The entry of exactly this name in cmdlist, or null.
cmd_list_element* exact_command(const char* name, int ignore_help_classes) {
  char* tem = const_cast<char*>(name);
  cmd_list_element* c = lookup_cmd(&tem, cmdlist, "", -1, ignore_help_classes);
  // A lookup hit counts only if the entry's full name equals the one asked for, so an entry found
  // under a shortened name is not taken for it.
  if (c != nullptr && strcmp(c->name, name) == 0) return c;
  return nullptr;
}

void print_indent(ui_out* uiout, int depth) {
  for (int i = 0; i < 2 * depth; i++) ui_out_spaces(uiout, 1);
}

void free_command_lines_cleanup(void* arg) { free_command_lines(static_cast<command_line**>(arg)); }

}  // namespace

// Frees a list and, by recursion, the bodies of its blocks, then sets the caller's pointer to
// null. Calling it again through the same pointer does nothing.
void free_command_lines(command_line** lptr) {
  command_line* l = *lptr;
  while (l != nullptr) {
    for (int i = 0; i < l->nbodies; i++) free_command_lines(&l->bodies[i]);
    // Fetched before the node is freed.
    command_line* next = l->next;
    xfree(l->bodies);
    xfree(l->text);
    xfree(l);
    l = next;
  }
  *lptr = nullptr;
}

// Takes the address of the list pointer and reads it when the cleanup runs. Lines added in the
// meantime are therefore freed too, and the pointer variable must live until the cleanup is run or
// discarded.
cleanup* make_cleanup_free_command_lines(command_line** arg) { return make_cleanup(free_command_lines_cleanup, arg); }

// A deep copy that shares neither text nor bodies with the source, so either can be freed first.
// It recurses along next as well, so its depth grows with the length of the list.
command_line* copy_command_lines(command_line* cmds) {
  if (cmds == nullptr) return nullptr;
  auto* result = static_cast<command_line*>(xzalloc(sizeof(command_line)));
  result->next = copy_command_lines(cmds->next);
  result->text = xstrdup(cmds->text);
  result->kind = cmds->kind;
  result->nbodies = cmds->nbodies;
  if (cmds->nbodies > 0) {
    result->bodies = static_cast<command_line**>(xcalloc(cmds->nbodies, sizeof(command_line*)));
    for (int i = 0; i < cmds->nbodies; i++) result->bodies[i] = copy_command_lines(cmds->bodies[i]);
  }
  return result;
}

// Reads lines up to the closing "end" and returns a list that the caller owns. Null means either
// an empty body or a structure that could not be read.
command_line* read_command_lines(const char* prompt_arg, int from_tty) {
  control_level = 0;
  if (from_tty && input_from_terminal_p()) {
    if (deprecated_readline_begin_hook != nullptr) {
      deprecated_readline_begin_hook("%s  %s\n", prompt_arg, _("End with a line saying just \"end\"."));
    } else {
      printf_unfiltered("%s\n%s\n", prompt_arg, _("End with a line saying just \"end\"."));
      dorv_flush(dorv_stdout);
    }
  }
  command_line* head = nullptr;
  command_line** tail = &head;
  // Guards the list while it grows. On success the cleanup is discarded and the list goes to the
  // caller.
  cleanup* old_chain = make_cleanup_free_command_lines(&head);
  command_control_type ret = control_simple;
  for (;;) {
    dont_repeat();
    command_line* next = nullptr;
    misc_command_type val = read_next_line(&next);
    if (val == nop_command) continue;
    if (val == end_command) break;
    if (val == else_command) {
      // At this level there is no "if" for an "else" to belong to.
      ret = control_invalid;
      break;
    }
    if (next->kind == control_while || next->kind == control_if ||
        next->kind == control_commands) {
      control_level++;
      ret = recurse_read_control_structure(next);
      control_level--;
      if (ret == control_invalid) {
        // The block is linked in only after it has been read completely, so here it is not yet in
        // the list and must be freed by itself.
        free_command_lines(&next);
        break;
      }
    }
    append_line(&tail, next);
  }
  // Running the cleanup frees the lines read so far and sets head to null, which is then the
  // result.
  if (ret == control_invalid)
    do_cleanups(old_chain);
  else
    discard_cleanups(old_chain);
  if (from_tty && input_from_terminal_p() && deprecated_readline_end_hook != nullptr)
    deprecated_readline_end_hook();
  return head;
}

// Runs one node of the tree and returns how to go on: control_simple for the next line, the two
// loop kinds for the enclosing "while" to act on, and control_invalid for a failure that ends the
// blocks around it.
command_control_type execute_control_command(command_line* cmd) {
  // A null entry that marks the start of this call's cleanups, so the one call at the end frees
  // the expanded line whichever case made it. An error in the command frees it as well.
  cleanup* old_chain = make_cleanup(null_cleanup, nullptr);
  command_control_type ret = control_invalid;
  switch (cmd->kind) {
    case control_simple: {
      char* new_line = insert_args(cmd->text);
      make_cleanup(xfree, new_line);
      execute_command(new_line, 0);
      ret = cmd->kind;
      break;
    }
    case control_loop_continue:
    case control_loop_break:
      print_command_trace(cmd->kind == control_loop_continue ? "loop_continue" : "loop_break");
      ret = cmd->kind;
      break;
    case control_while: {
      std::string trace = std::string("while ") + cmd->text;
      print_command_trace(trace.c_str());
      // The arguments are put in once, as they cannot change while the loop runs. The expression
      // itself is evaluated anew in each round.
      char* new_line = insert_args(cmd->text);
      make_cleanup(xfree, new_line);
      ret = control_simple;
      bool loop = true;
      while (loop) {
        // Lets the user interrupt a loop whose condition stays true.
        quit_check();
        if (deprecated_interactive_hook != nullptr) deprecated_interactive_hook();
        bool cond = condition_true(new_line);
        // Values made by the condition are released in each round, so a long loop does not pile
        // them up.
        free_all_values();
        if (!cond) break;
        command_line* current = cmd->bodies[0];
        while (current != nullptr) {
          command_nest_depth++;
          ret = execute_control_command(current);
          command_nest_depth--;
          if (ret == control_invalid || ret == control_loop_break) {
            loop = false;
            break;
          }
          // Leaves the body but not the loop, so the condition is tested next.
          if (ret == control_loop_continue) break;
          current = current->next;
        }
      }
      // A break or continue has done its work in this loop and must not reach an outer one, so it
      // is turned into control_simple. A failure is passed on.
      ret = ret == control_invalid ? control_invalid : control_simple;
      break;
    }
    case control_if: {
      std::string trace = std::string("if ") + cmd->text;
      print_command_trace(trace.c_str());
      char* new_line = insert_args(cmd->text);
      make_cleanup(xfree, new_line);
      bool cond = condition_true(new_line);
      free_all_values();
      command_line* current = nullptr;
      if (cond)
        current = cmd->bodies[0];
      else if (cmd->nbodies == 2)
        current = cmd->bodies[1];
      // Stands if there is nothing to run, as when the condition is false and there is no "else".
      ret = control_simple;
      while (current != nullptr) {
        command_nest_depth++;
        ret = execute_control_command(current);
        command_nest_depth--;
        // An "if" does not act on a break or continue itself. It stops and returns it, so that the
        // "while" around it can.
        if (ret != control_simple) break;
        current = current->next;
      }
      break;
    }
    case control_commands: {
      char* new_line = insert_args(cmd->text);
      make_cleanup(xfree, new_line);
      ret = commands_from_control_command(new_line, cmd);
      break;
    }
    default:
      // ret is still control_invalid here, so the caller stops too.
      warning(_("Invalid control type in canned commands structure."));
      break;
  }
  do_cleanups(old_chain);
  return ret;
}

// Runs the stored body of a user-defined command with args as its "$arg" values. The cleanups put
// on top of the argument frame restore the input stream and the call depth first, then remove the
// frame, also when a command in the body raises an error.
void execute_user_command(cmd_list_element* c, char* args) {
  cleanup* old_chain = setup_user_args(args);
  command_line* cmdlines = c->user_body;
  if (cmdlines == nullptr) {
    do_cleanups(old_chain);
    return;
  }
  // Stops runaway recursion. The test comes before the depth is raised and its cleanup is made, so
  // a refused call does not lower a count it never raised.
  if (user_call_depth + 1 > max_user_call_depth) error(_("Max user call depth exceeded -- command aborted."));
  user_call_depth++;
  make_cleanup(lower_user_call_depth, nullptr);
  make_cleanup(do_restore_instream_cleanup, instream);
  // The body comes from the stored lines and not from a stream. The former stream was recorded
  // just above.
  instream = nullptr;
  in_user_command = 1;
  command_nest_depth++;
  while (cmdlines != nullptr) {
    command_control_type ret = execute_control_command(cmdlines);
    if (ret != control_simple && ret != control_loop_break) {
      warning(_("Error executing canned sequence of commands."));
      break;
    }
    cmdlines = cmdlines->next;
  }
  command_nest_depth--;
  do_cleanups(old_chain);
}

// Prints a list in the form in which it can be typed again, with two spaces for each depth. Simple
// lines are finished within the switch and go on to the next node, while blocks leave it to print
// their bodies and the closing "end".
void print_command_lines(ui_out* uiout, command_line* cmd, unsigned depth) {
  for (command_line* list = cmd; list != nullptr; list = list->next) {
    print_indent(uiout, depth);
    switch (list->kind) {
      case control_simple:
        ui_out_field_string(uiout, nullptr, list->text);
        ui_out_text(uiout, "\n");
        continue;
      case control_loop_continue:
        ui_out_field_string(uiout, nullptr, "loop_continue");
        ui_out_text(uiout, "\n");
        continue;
      case control_loop_break:
        ui_out_field_string(uiout, nullptr, "loop_break");
        ui_out_text(uiout, "\n");
        continue;
      case control_while:
        ui_out_field_fmt(uiout, nullptr, "while %s", list->text);
        break;
      case control_if:
        ui_out_field_fmt(uiout, nullptr, "if %s", list->text);
        break;
      case control_commands:
        // Without an argument the keyword is printed alone, so no blank trails after it.
        if (*list->text != '\0')
          ui_out_field_fmt(uiout, nullptr, "commands %s", list->text);
        else
          ui_out_field_string(uiout, nullptr, "commands");
        break;
      default:
        continue;
    }
    ui_out_text(uiout, "\n");
    print_command_lines(uiout, list->bodies[0], depth + 1);
    // A second body exists only if the "if" had an "else".
    if (list->kind == control_if && list->nbodies == 2) {
      print_indent(uiout, depth);
      ui_out_field_string(uiout, nullptr, "else");
      ui_out_text(uiout, "\n");
      print_command_lines(uiout, list->bodies[1], depth + 1);
    }
    print_indent(uiout, depth);
    ui_out_field_string(uiout, nullptr, "end");
    ui_out_text(uiout, "\n");
  }
}

void show_user_1(cmd_list_element* c, ui_file* stream) {
  command_line* cmdlines = c->user_body;
  // An entry of the class without a body prints nothing, not even a heading.
  if (cmdlines == nullptr) return;
  fputs_filtered("User command ", stream);
  fputs_filtered(c->name, stream);
  fputs_filtered(":\n", stream);
  print_command_lines(uiout, cmdlines, 1);
  fputs_filtered("\n", stream);
}

void show_user(char* args, int) {
  if (args != nullptr) {
    cmd_list_element* c = lookup_cmd(&args, cmdlist, "", 0, 1);
    if (c->cmd_class != class_user) error(_("Not a user command."));
    show_user_1(c, dorv_stdout);
    return;
  }
  for (cmd_list_element* c = cmdlist; c != nullptr; c = c->next)
    if (c->cmd_class == class_user) show_user_1(c, dorv_stdout);
}

// A top-level "while" or "if": the body is read at once, then run.
static void while_or_if_command(command_control_type type, char* arg) {
  // The opening line has already been typed, so its body is prompted for as one level deep.
  control_level = 1;
  command_line* command = build_command_line(type, arg);
  cleanup* old_chain = make_cleanup_free_command_lines(&command);
  command_control_type ret = recurse_read_control_structure(command);
  control_level = 0;
  if (ret != control_simple) {
    warning(_("Error reading in canned sequence of commands."));
    do_cleanups(old_chain);
    return;
  }
  // Set just before the call because the first thing execute_control_command traces is the "while"
  // or "if" line itself.
  suppress_next_print_command_trace = 1;
  execute_control_command(command);
  do_cleanups(old_chain);
}

void while_command(char* arg, int) { while_or_if_command(control_while, arg); }
void if_command(char* arg, int) { while_or_if_command(control_if, arg); }

// Creates or replaces a user-defined command. The name check, the questions and the reading of the
// body come first, and the command table is changed after them, so a refusal leaves the old
// command as it was.
void define_command(char* comname, int from_tty) {
  enum { CMD_PRE_HOOK, CMD_POST_HOOK, CMD_NO_HOOK };
  validate_comname(comname);

  cmd_list_element* c = exact_command(comname, 1);
  if (c != nullptr) {
    int q;
    if (c->cmd_class == class_user || c->cmd_class == class_alias)
      q = query(_("Redefine command \"%s\"? "), c->name);
    else
      q = query(_("Really redefine built-in command \"%s\"? "), c->name);
    if (!q) error(_("Command \"%s\" not redefined."), c->name);
  }

  int hook_type = CMD_NO_HOOK;
  const char* hook_name_end = nullptr;
  // The prefix decides the kind of hook and the rest names the command it belongs to: "hook-print"
  // runs with "print" as its pre-hook, "hookpost-print" as its post-hook.
  if (strncmp(comname, "hook-", 5) == 0) {
    hook_type = CMD_PRE_HOOK;
    hook_name_end = comname + 5;
  } else if (strncmp(comname, "hookpost-", 9) == 0) {
    hook_type = CMD_POST_HOOK;
    hook_name_end = comname + 9;
  }
  cmd_list_element* hookc = nullptr;
  if (hook_type != CMD_NO_HOOK) {
    hookc = exact_command(hook_name_end, 0);
    // A hook for an unknown command may still be defined after confirmation. hookc stays null
    // then, and no link is made below.
    if (hookc == nullptr) {
      warning(_("Your new `%s' command does not hook any existing command."), comname);
      if (!query(_("Proceed? "))) error(_("Not confirmed."));
    }
  }

  // The command is stored under its lower-case name: "define Foo" makes "foo".
  std::string lower(comname);
  for (char& ch : lower) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));

  char* prompt = xstrprintf(_("Type commands for definition of \"%s\"."), lower.c_str());
  cleanup* old_chain = make_cleanup(xfree, prompt);
  command_line* cmds = read_command_lines(prompt, from_tty);
  do_cleanups(old_chain);

  // The record of the lower-case name, which the new one replaces; a user-defined one
  // owns its name and documentation.
  cmd_list_element* old = exact_command(lower.c_str(), 1);
  const char* doc;
  char* old_name = nullptr;
  if (old != nullptr && is_user_defined(old)) {
    free_command_lines(&old->user_body);
    doc = old->doc;
    // The documentation passes to the new record, so redefining a command keeps it. The old record
    // gives up its pointer so that the text has one owner.
    old->doc = nullptr;
    old_name = const_cast<char*>(old->name);
  } else {
    doc = xstrdup(_("User-defined."));
  }
  // A heap copy, since the record keeps the name and a later redefinition frees it.
  char* name = xstrdup(lower.c_str());
  cmd_list_element* newc = add_cmd(name, class_user, user_defined_command, doc, &cmdlist);
  newc->user_body = cmds;
  // Freed after add_cmd has put the new record in place, because until then the old record still
  // uses the name. For a new command or a built-in one this is null.
  xfree(old_name);
  if (hookc != nullptr) {
    if (hook_type == CMD_PRE_HOOK) {
      // Both directions are set: the hooked command finds its hook, and the hook knows which
      // command it serves.
      hookc->pre_hook = newc;
      newc->pre_hook_of = hookc;
    } else {
      hookc->post_hook = newc;
      newc->post_hook_of = hookc;
    }
  }
}

void document_command(char* comname, int from_tty) {
  validate_comname(comname);
  char* tem = comname;
  cmd_list_element* c = lookup_cmd(&tem, cmdlist, "", 0, 1);
  // This also protects the xfree below: the documentation of a command made by "define" is on the
  // heap, while a built-in one may have a literal.
  if (!is_user_defined(c)) error(_("Command \"%s\" is built-in."), comname);

  char* prompt = xstrprintf(_("Type documentation for \"%s\"."), comname);
  cleanup* old_chain = make_cleanup(xfree, prompt);
  command_line* doclines = read_command_lines(prompt, from_tty);
  do_cleanups(old_chain);

  std::string doc;
  for (command_line* cl = doclines; cl != nullptr; cl = cl->next) {
    // The newline goes between lines, so the text does not end in one.
    if (!doc.empty() || cl != doclines) doc += '\n';
    doc += cl->text;
  }
  // The old text is replaced after the new one has been read in full, so an error during input
  // leaves the documentation unchanged.
  xfree(const_cast<char*>(c->doc));
  c->doc = xstrdup(doc.c_str());
  free_command_lines(&doclines);
}
