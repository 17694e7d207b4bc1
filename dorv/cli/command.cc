// Registration and lookup of commands in the command lists.
#include "dorv/cli/command.h"

#include <alloca.h>
#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

#include "dorv/errors/errors.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/symtab/completion.h"
#include "dorv/text/utils.h"

// Keeps commands as records in singly linked lists sorted by name, and resolves typed words to
// them. Registration goes through add_cmd, which inserts a zero-filled record and then drops older
// ones of the same name; prefix commands add a pointer to a sub-list's head, and aliases copy
// their target's handler and sub-list. For lookup, lookup_cmd wraps the recursive lookup_cmd_1,
// which searches one list per word with find_cmd and moves the caller's text pointer past each
// word matched; cmd_func then runs the record. The list heads and the alias registry are shared
// state, so init_cmd_lists must come before registration.
cmd_list_element* cmdlist;
cmd_list_element* infolist;
cmd_list_element* setlist;
cmd_list_element* unsetlist;
cmd_list_element* showlist;
cmd_list_element* sethistlist;
cmd_list_element* showhistlist;
cmd_list_element* unsethistlist;
cmd_list_element* setprintlist;
cmd_list_element* showprintlist;
cmd_list_element* setchecklist;
cmd_list_element* showchecklist;
cmd_list_element* setdebuglist;
cmd_list_element* showdebuglist;
cmd_list_element* enablelist;
cmd_list_element* enablebreaklist;
cmd_list_element* disablelist;
cmd_list_element* deletelist;
cmd_list_element* detachlist;
cmd_list_element* togglelist;
cmd_list_element* stoplist;
cmd_list_element* maintenancelist;
cmd_list_element* maintenanceinfolist;
cmd_list_element* maintenanceprintlist;

extern int max_user_call_depth;

namespace {

void do_cfunc(cmd_list_element* c, char* args, int from_tty) { c->handler.cfunc(args, from_tty); }
// The record goes along as a third argument, so one function can serve several commands and read
// what differs from the record, such as its context.
void do_sfunc(cmd_list_element* c, char* args, int from_tty) { c->handler.sfunc(args, from_tty, c); }

// Matches one word against one list: counts entries the word begins, remembering the
// last; an entry whose whole name is the word wins at once.
int find_cmd(const char* command, int len, cmd_list_element* clist, int ignore_help_classes,
             int* nfound, cmd_list_element** found) {
  *found = nullptr;
  *nfound = 0;
  // With set, show and step in the list, "s" ends with a count of 3 and step as the match. An
  // entry named exactly "s" sorts ahead of those and ends the loop with a count of 1.
  for (cmd_list_element* c = clist; c != nullptr; c = c->next) {
    // A len of 0 would match every name, so callers turn away empty words first. Help classes have
    // no dispatch, which is what ignore_help_classes tests.
    if (strncmp(command, c->name, len) == 0 && (!ignore_help_classes || c->dispatch != nullptr)) {
      *found = c;
      (*nfound)++;
      // Reading name[len] stays in bounds: the first len characters matched a word with no
      // terminator in them, so the name is at least that long.
      if (c->name[len] == '\0') {
        *nfound = 1;
        break;
      }
    }
  }
  return *nfound;
}

bool is_command_char(char c) {
  // isalnum is undefined for negative values other than EOF, hence the cast for characters above
  // 127.
  if (isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '+' || c == '<' ||
      c == '>' || c == '$')
    return true;
  return xdb_commands && (c == '!' || c == '/' || c == '?');
}

// Undefined-command error: the prefix text, the word, and the help hint for the prefix.
[[noreturn]] void undefined_command_error(const char* cmdtype, const char* word) {
  // cmdtype is empty or ends in a space. "info " has length 5, so the hint takes a space plus 4
  // characters and reads "help info"; an empty prefix gives plain "help".
  int len = strlen(cmdtype);
  error(_("Undefined %scommand: \"%s\".  Try \"help%s%.*s\"."), cmdtype, word, len > 0 ? " " : "",
        len > 0 ? len - 1 : 0, cmdtype);
}

// Every alias made, with the list that holds it, so that deleting the record an alias
// stands for never leaves the alias pointing at freed memory.
std::vector<std::pair<cmd_list_element*, cmd_list_element**>>& alias_registry() {
  // A function-local static is built on first use, so an alias made during another file's static
  // initialization still finds a working vector.
  static std::vector<std::pair<cmd_list_element*, cmd_list_element**>> aliases;
  return aliases;
}

void unlink_record(cmd_list_element* c, cmd_list_element** list) {
  // Walking the address of each link lets the head and inner records be unlinked by the same
  // assignment; a record not in the list changes nothing.
  for (cmd_list_element** link = list; *link != nullptr; link = &(*link)->next) {
    if (*link == c) {
      *link = c->next;
      return;
    }
  }
}

// An alias runs its command's function and shares its subcommands.
void point_alias_at(cmd_list_element* alias, cmd_list_element* target) {
  // These are copies, so a later change to the target's handler or sub-list does not reach the
  // alias until this runs again.
  alias->alias_target = target;
  alias->dispatch = target->dispatch;
  alias->handler = target->handler;
  alias->sublist = target->sublist;
  alias->sublist_prefix = target->sublist_prefix;
  alias->unknown_policy = target->unknown_policy;
}

void free_record(cmd_list_element* c) {
  // Name and doc are not freed, since records only borrow them; the replacement text is freed only
  // when the flag marks it as heap memory.
  if (c->flags & MALLOCED_REPLACEMENT) xfree(c->replacement);
  xfree(c);
}

// Removes every record called name except replacement, which may be null. Deletion passes null, so
// dependent aliases go too; add_cmd passes its new record, so they survive a redefinition.
void remove_cmds(const char* name, cmd_list_element** list, cmd_list_element* replacement) {
  cmd_list_element** link = list;
  while (*link != nullptr) {
    cmd_list_element* c = *link;
    if (c == replacement || strcmp(c->name, name) != 0) {
      link = &c->next;
      continue;
    }
    *link = c->next;
    // Hook links run both ways, so the partner's pointer must be cleared on either side before the
    // record is freed.
    if (c->pre_hook_of != nullptr) c->pre_hook_of->pre_hook = nullptr;
    if (c->post_hook_of != nullptr) c->post_hook_of->post_hook = nullptr;
    if (c->pre_hook != nullptr) c->pre_hook->pre_hook_of = nullptr;
    if (c->post_hook != nullptr) c->post_hook->post_hook_of = nullptr;

    auto& aliases = alias_registry();
    for (size_t i = 0; i < aliases.size();) {
      cmd_list_element* alias = aliases[i].first;
      // The record being removed may itself be an alias; its registry entry must go, or a later
      // removal of its target would touch freed memory.
      if (alias == c) {
        // Erasing moves the next entry into slot i, so i stays where it is.
        aliases.erase(aliases.begin() + i);
      } else if (alias->alias_target == c && replacement != nullptr) {
        point_alias_at(alias, replacement);
        i++;
      } else if (alias->alias_target == c) {
        cmd_list_element** alias_list = aliases[i].second;
        aliases.erase(aliases.begin() + i);
        // The removed record's link may be the alias's own; find our place again afterwards.
        unlink_record(alias, alias_list);
        free_record(alias);
        link = list;
      } else {
        i++;
      }
    }
    free_record(c);
  }
}

}  // namespace

// Heads are nulled without freeing what they held, so running this after registration would lose
// those commands.
void init_cmd_lists() {
  max_user_call_depth = 1024;
  cmdlist = infolist = setlist = unsetlist = showlist = nullptr;
  sethistlist = showhistlist = unsethistlist = nullptr;
  setprintlist = showprintlist = setchecklist = showchecklist = nullptr;
  setdebuglist = showdebuglist = nullptr;
  enablelist = enablebreaklist = disablelist = deletelist = detachlist = nullptr;
  togglelist = stoplist = nullptr;
  maintenancelist = maintenanceinfolist = maintenanceprintlist = nullptr;
}

cmd_list_element* add_cmd(const char* name, int theclass, cmd_cfunc_ftype* fun, const char* doc,
                          cmd_list_element** list) {
  // Zero-filled memory leaves hooks, flags, sub-list, alias target and context empty, so only the
  // fields with other needs are set below.
  cmd_list_element* c = static_cast<cmd_list_element*>(xzalloc(sizeof(cmd_list_element)));
  c->name = name;
  // Inserting ahead of an equal head or after equal inner entries both keep strcmp order; the
  // duplicates are removed at the end.
  if (*list == nullptr || strcmp((*list)->name, name) >= 0) {
    c->next = *list;
    *list = c;
  } else {
    cmd_list_element* p = *list;
    while (p->next != nullptr && strcmp(p->next->name, name) <= 0) p = p->next;
    c->next = p->next;
    p->next = c;
  }
  c->cmd_class = theclass;
  set_cmd_cfunc(c, fun);
  c->doc = doc;
  c->unknown_policy = 0;
  c->role = not_set_cmd;
  c->var_type = var_boolean;
  c->completer = symbol_completer;
  // Same-named entries go only now, so that their aliases can be pointed at this one.
  remove_cmds(name, list, c);
  return c;
}

cmd_list_element* add_com(const char* name, int theclass, cmd_cfunc_ftype* fun, const char* doc) {
  return add_cmd(name, theclass, fun, doc, &cmdlist);
}

cmd_list_element* add_info(const char* name, cmd_cfunc_ftype* fun, const char* doc) {
  return add_cmd(name, no_class, fun, doc, &infolist);
}

cmd_list_element* add_prefix_cmd(const char* name, int theclass, cmd_cfunc_ftype* fun,
                                 const char* doc, cmd_list_element** sublist,
                                 const char* sublist_prefix, int unknown_policy,
                                 cmd_list_element** list) {
  // The sub-list can still be empty here: what is stored is the address of its head, so commands
  // added later are found through it.
  cmd_list_element* c = add_cmd(name, theclass, fun, doc, list);
  c->sublist = sublist;
  c->sublist_prefix = sublist_prefix;
  c->unknown_policy = unknown_policy;
  return c;
}

cmd_list_element* add_abbrev_prefix_cmd(const char* name, int theclass, cmd_cfunc_ftype* fun,
                                        const char* doc, cmd_list_element** sublist,
                                        const char* sublist_prefix, int unknown_policy,
                                        cmd_list_element** list) {
  cmd_list_element* c =
      add_prefix_cmd(name, theclass, fun, doc, sublist, sublist_prefix, unknown_policy, list);
  c->is_abbreviation = 1;
  return c;
}

cmd_list_element* add_alias_cmd(const char* name, const char* oldname, int theclass,
                                int is_abbreviation, cmd_list_element** list) {
  // lookup_cmd advances the pointer it is given, so tmp moves while copied_name keeps the address
  // to free.
  char* copied_name = xstrdup(oldname);
  char* tmp = copied_name;
  // Unknown names are allowed here, so a missing target gives null rather than an error; an
  // ambiguous one still raises an error. Help classes are skipped and cannot be aliased this way.
  cmd_list_element* old = lookup_cmd(&tmp, *list, "", 1, 1);
  xfree(copied_name);
  if (old == nullptr) {
    // With no target, an existing command under the alias name is removed as well, so the name
    // does not keep its former meaning.
    delete_cmd(name, list);
    return nullptr;
  }
  // Created without a function, the record is a help class until point_alias_at fills it in. The
  // doc string is shared with the target.
  cmd_list_element* c = add_cmd(name, theclass, nullptr, old->doc, list);
  point_alias_at(c, old);
  c->is_abbreviation = is_abbreviation;
  alias_registry().emplace_back(c, list);
  return c;
}

cmd_list_element* add_com_alias(const char* name, const char* oldname, int theclass, int is_abbreviation) {
  return add_alias_cmd(name, oldname, theclass, is_abbreviation, &cmdlist);
}

cmd_list_element* add_info_alias(const char* name, const char* oldname, int is_abbreviation) {
  return add_alias_cmd(name, oldname, 0, is_abbreviation, &infolist);
}

// Every entry of that name goes. Hooks on either side are unlinked so that no record keeps
// a pointer to a freed one, and the aliases of a removed record are re-pointed at the record
// that replaces it, or removed with it when nothing does.
void delete_cmd(const char* name, cmd_list_element** list) { remove_cmds(name, list, nullptr); }

cmd_list_element* deprecate_cmd(cmd_list_element* cmd, const char* replacement) {
  // Setting the warning bit again re-arms the message after deprecated_cmd_warning has cleared it.
  // The replacement pointer is stored uncopied, so the text must stay valid as long as the record
  // uses it.
  cmd->flags |= (CMD_DEPRECATED | DEPRECATED_WARN_USER);
  cmd->replacement = replacement != nullptr ? const_cast<char*>(replacement) : nullptr;
  return cmd;
}

void set_cmd_cfunc(cmd_list_element* cmd, cmd_cfunc_ftype* cfunc) {
  // Dispatch and handler must change together, because dispatch decides which union member is
  // read. A null function leaves a help class that cannot be run.
  cmd->dispatch = cfunc == nullptr ? nullptr : do_cfunc;
  cmd->handler.cfunc = cfunc;
}

void set_cmd_sfunc(cmd_list_element* cmd, cmd_sfunc_ftype* sfunc) {
  cmd->dispatch = sfunc == nullptr ? nullptr : do_sfunc;
  cmd->handler.sfunc = sfunc;
}

int cmd_cfunc_eq(cmd_list_element* cmd, cmd_cfunc_ftype* cfunc) {
  // Dispatch is tested first because the union may hold an sfunc. A help class therefore compares
  // unequal even to a null cfunc.
  return cmd->dispatch == do_cfunc && cmd->handler.cfunc == cfunc;
}

void set_cmd_context(cmd_list_element* cmd, void* context) { cmd->context = context; }
void* get_cmd_context(cmd_list_element* cmd) { return cmd->context; }
cmd_types cmd_type(cmd_list_element* cmd) { return cmd->role; }

cmd_list_element* set_cmd_completer(cmd_list_element* cmd, completer_ftype* completer) {
  cmd->completer = completer;
  return cmd;
}

// Does nothing when run, but gives a record a non-null dispatch, so lookups that ignore help
// classes still find it.
void not_just_help_class_command(char*, int) {}

// Returns 0 when the text starts with a blank or its end. For "x/4i" the length is 1, as the slash
// counts only when xdb_commands is set.
int find_command_name_length(const char* text) {
  const char* p = text;
  while (is_command_char(*p)) p++;
  return p - text;
}

// Resolves as many words as it can, one list per recursion. Returns null if the first word is
// missing or unknown, CMD_LIST_AMBIGUOUS, or the deepest command found, with *text left just after
// the last matched word or at the next non-blank.
cmd_list_element* lookup_cmd_1(char** text, cmd_list_element* clist,
                               cmd_list_element** result_list, int ignore_help_classes) {
  char* line = *text;
  while (**text == ' ' || **text == '\t') (*text)++;

  int len = find_command_name_length(*text);
  if (len == 0) return nullptr;

  char* command = static_cast<char*>(alloca(len + 1));
  memcpy(command, *text, len);
  command[len] = '\0';

  int nfound;
  cmd_list_element* found;
  find_cmd(command, len, clist, ignore_help_classes, &nfound, &found);
  // A word that matched nothing in the case typed is tried again in lower case.
  if (nfound == 0) {
    // Only the private copy is lowered, so the caller's text keeps its case for arguments and
    // messages; "INFO" is found as "info".
    for (int tmp = 0; tmp < len; tmp++) command[tmp] = tolower(static_cast<unsigned char>(command[tmp]));
    find_cmd(command, len, clist, ignore_help_classes, &nfound, &found);
  }
  if (nfound == 0) return nullptr;
  if (nfound > 1) {
    // Null means the ambiguity lies in the list this call searched; the calling level replaces it
    // with its prefix record.
    if (result_list != nullptr) *result_list = nullptr;
    return CMD_LIST_AMBIGUOUS;
  }

  *text += len;
  if (found->alias_target != nullptr) {
    if (found->flags & DEPRECATED_WARN_USER) deprecated_cmd_warning(&line);
    // Callers get the real command, never the alias, so handlers and sub-lists come from one
    // record.
    found = found->alias_target;
  }

  if (found->sublist != nullptr) {
    cmd_list_element* c = lookup_cmd_1(text, *found->sublist, result_list, ignore_help_classes);
    // For "info foo" with no such subcommand, the result is info itself and *text rests on "foo",
    // leaving the caller to accept or reject it.
    if (c == nullptr) {
      if (result_list != nullptr) *result_list = clist;
      return found;
    }
    if (c == CMD_LIST_AMBIGUOUS) {
      // Only the innermost prefix is recorded: outer levels find the slot already filled and leave
      // it.
      if (result_list != nullptr && *result_list == nullptr) *result_list = found;
      return c;
    }
    return c;
  }
  if (result_list != nullptr) *result_list = clist;
  return found;
}

cmd_list_element* lookup_cmd(char** line, cmd_list_element* list, const char* cmdtype,
                             int unknown_policy, int ignore_help_classes) {
  if (*line == nullptr) error(_("Lack of needed %scommand"), cmdtype);

  cmd_list_element* last_list = nullptr;
  cmd_list_element* c = lookup_cmd_1(line, list, &last_list, ignore_help_classes);

  if (c == nullptr) {
    // With a nonzero policy an unknown first word yields null, so such callers must check the
    // result.
    if (!unknown_policy) {
      const char* p = *line;
      int len = find_command_name_length(p);
      char* q = static_cast<char*>(alloca(len + 1));
      memcpy(q, p, len);
      q[len] = '\0';
      undefined_command_error(cmdtype, q);
    }
    return nullptr;
  }

  if (c == CMD_LIST_AMBIGUOUS) {
    // An ambiguity under a prefix is judged by that prefix's own policy, name and sub-list; the
    // caller's values apply only at the top level.
    int local_allow_unknown = last_list != nullptr ? last_list->unknown_policy : unknown_policy;
    const char* local_cmdtype = last_list != nullptr ? last_list->sublist_prefix : cmdtype;
    cmd_list_element* local_list = last_list != nullptr ? *last_list->sublist : list;

    // A negative policy accepts ambiguity too, returning the prefix with *line still on the
    // ambiguous word. A positive one accepts unknown words but not ambiguous ones.
    if (local_allow_unknown < 0) return last_list != nullptr ? last_list : nullptr;

    int amb_len;
    for (amb_len = 0; (*line)[amb_len] != '\0' && (*line)[amb_len] != ' ' && (*line)[amb_len] != '\t';
         amb_len++) {
    }
    char ambbuf[100];
    ambbuf[0] = '\0';
    for (cmd_list_element* e = local_list; e != nullptr; e = e->next) {
      if (strncmp(*line, e->name, amb_len) == 0) {
        // The 6 leaves space for the separator, a closing ".." and the terminator: after an append
        // the text is at most 95 characters, so ".." makes 97 and still fits in 100.
        if (strlen(ambbuf) + strlen(e->name) + 6 < sizeof ambbuf) {
          if (strlen(ambbuf) != 0) strcat(ambbuf, ", ");
          strcat(ambbuf, e->name);
        } else {
          strcat(ambbuf, "..");
          break;
        }
      }
    }
    error(_("Ambiguous %scommand \"%s\": %s."), local_cmdtype, *line, ambbuf);
  }

  while (**line == ' ' || **line == '\t') (*line)++;
  // Text left after a prefix is an unknown subcommand unless the prefix takes arguments, which a
  // nonzero policy allows.
  if (c->sublist != nullptr && **line != '\0' && !c->unknown_policy)
    undefined_command_error(c->sublist_prefix, *line);
  return c;
}

// Walks the text from cmdlist and reports the command, the alias used to reach it and the prefix
// above it. Returns 1 on reaching a command without a sub-list; text that ends at a prefix returns
// 0 although the outputs may be set.
int lookup_cmd_composition(const char* text, cmd_list_element** alias,
                           cmd_list_element** prefix_cmd, cmd_list_element** cmd) {
  cmd_list_element* cur_list = cmdlist;
  cmd_list_element* prev_cmd = nullptr;
  *alias = nullptr;
  *prefix_cmd = nullptr;
  *cmd = nullptr;
  for (;;) {
    while (*text == ' ' || *text == '\t') text++;
    int len = find_command_name_length(text);
    if (len == 0) return 0;
    char* command = static_cast<char*>(alloca(len + 1));
    memcpy(command, text, len);
    command[len] = '\0';

    int nfound;
    find_cmd(command, len, cur_list, 1, &nfound, cmd);
    if (nfound == 0) {
      for (int tmp = 0; tmp < len; tmp++) command[tmp] = tolower(static_cast<unsigned char>(command[tmp]));
      find_cmd(command, len, cur_list, 1, &nfound, cmd);
    }
    if (nfound == 0 || *cmd == nullptr) return 0;
    // The alias is kept apart from its target because the deprecation warning needs both names.
    if ((*cmd)->alias_target != nullptr) {
      *alias = *cmd;
      *cmd = (*cmd)->alias_target;
    }
    *prefix_cmd = prev_cmd;
    if ((*cmd)->sublist == nullptr) return 1;
    cur_list = *(*cmd)->sublist;
    prev_cmd = *cmd;
    text += len;
  }
}

void deprecated_cmd_warning(char** text) {
  cmd_list_element* alias = nullptr;
  cmd_list_element* prefix_cmd = nullptr;
  cmd_list_element* c = nullptr;
  if (!lookup_cmd_composition(*text, &alias, &prefix_cmd, &c)) return;
  // Either record may carry the warning bit; when neither does, the message has already been shown
  // or was never asked for.
  if (!((alias != nullptr && (alias->flags & DEPRECATED_WARN_USER)) ||
        (c->flags & DEPRECATED_WARN_USER)))
    return;

  printf_filtered("Warning:");
  // If only the alias is deprecated the text reads "Warning: 'old', an alias for the command 'new'
  // is deprecated."; if the command is, it reads "Warning: command 'new' (old) is deprecated."
  if (alias != nullptr && !(c->flags & CMD_DEPRECATED)) printf_filtered(" '%s', an alias for the", alias->name);
  printf_filtered(" command '");
  if (prefix_cmd != nullptr) printf_filtered("%s", prefix_cmd->sublist_prefix);
  printf_filtered("%s", c->name);
  if (alias != nullptr && (c->flags & CMD_DEPRECATED))
    printf_filtered("' (%s) is deprecated.\n", alias->name);
  else
    printf_filtered("' is deprecated.\n");

  // The advice comes from whichever record the message calls deprecated, the command taking
  // precedence.
  const char* replacement =
      (alias != nullptr && !(c->flags & CMD_DEPRECATED)) ? alias->replacement : c->replacement;
  if (replacement != nullptr)
    printf_filtered("Use '%s'.\n\n", replacement);
  else
    printf_filtered("No alternative known.\n\n");

  // Clearing just the warning bit makes the message appear once, while CMD_DEPRECATED stays set.
  if (alias != nullptr) alias->flags &= ~DEPRECATED_WARN_USER;
  c->flags &= ~DEPRECATED_WARN_USER;
}

int cmd_func_p(cmd_list_element* cmd) { return cmd->dispatch != nullptr; }

// A help class has nothing to dispatch to, so running one raises an error instead of calling
// through null.
void cmd_func(cmd_list_element* cmd, char* args, int from_tty) {
  if (cmd_func_p(cmd))
    cmd->dispatch(cmd, args, from_tty);
  else
    error(_("Invalid command"));
}
