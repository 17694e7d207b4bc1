// Source path substitution: the rule list and the rewriting of one path.
#include "dorv/symtab/substitute_path.h"

#include <cstring>
#include <string>

#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/output/pager.h"
#include "dorv/symtab/source.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "support/paths.h"

// Head of a singly linked list, null when there are no rules. Order matters, since the first
// matching rule is the one applied.
substitute_path_rule* substitute_path_rules;

namespace {

// A rule matches when the path begins with its "from" text and a slash or the end follows.
bool rule_matches(const substitute_path_rule* rule, const char* path) {
  // For a "from" of "/usr/src", the paths "/usr/src" and "/usr/src/a.c" match, but
  // "/usr/srcfoo/a.c" does not, because the character after the prefix is "f".
  size_t len = strlen(rule->from);
  if (strlen(path) < len) return false;
  std::string prefix(path, len);
  // filename_cmp applies the host's own rules for comparing file names, which on some systems
  // ignore case, so the prefix is cut out as a string of its own first.
  if (filename_cmp(prefix.c_str(), rule->from) != 0) return false;
  return path[len] == '\0' || path[len] == '/';
}

}  // namespace

// Applies the first matching rule once and does not feed the result through the list again. With
// "/build" to "/home/src", the path "/build/lib/a.c" becomes "/home/src/lib/a.c". The result is a
// new string that the caller must free; null means that no rule matched and the path stands as it
// is.
char* rewrite_source_path(const char* path) {
  for (substitute_path_rule* rule = substitute_path_rules; rule != nullptr; rule = rule->next) {
    if (rule_matches(rule, path)) {
      std::string result = std::string(rule->to) + (path + strlen(rule->from));
      return xstrdup(result.c_str());
    }
  }
  return nullptr;
}

namespace {

// Copies both strings, so the caller may free its own, and appends at the tail, so that older
// rules are tried before newer ones. Walking a pointer to the link, not to the node, lets an empty
// list be handled without a special case.
void add_substitute_path_rule(const char* from, const char* to) {
  auto* rule = static_cast<substitute_path_rule*>(xmalloc(sizeof(substitute_path_rule)));
  rule->from = xstrdup(from);
  rule->to = xstrdup(to);
  rule->next = nullptr;
  substitute_path_rule** link = &substitute_path_rules;
  while (*link != nullptr) link = &(*link)->next;
  *link = rule;
}

// Unlinks the rule and then frees it with its strings. The rule must be on the list, as the walk
// has no test for the end.
void delete_substitute_path_rule(substitute_path_rule* rule) {
  substitute_path_rule** link = &substitute_path_rules;
  while (*link != rule) link = &(*link)->next;
  *link = rule->next;
  xfree(rule->from);
  xfree(rule->to);
  xfree(rule);
}

// Compares the whole "from" text, unlike rule_matches, which accepts a prefix: a rule for "/usr"
// is not found by "/usr/src".
substitute_path_rule* find_substitute_path_rule(const char* from) {
  for (substitute_path_rule* rule = substitute_path_rules; rule != nullptr; rule = rule->next)
    if (filename_cmp(rule->from, from) == 0) return rule;
  return nullptr;
}

// A null vector, which the commands pass when they were given no arguments, counts as zero.
int argv_count(char** argv) {
  int n = 0;
  while (argv != nullptr && argv[n] != nullptr) n++;
  return n;
}

// Rules are stored without the trailing slash because rule_matches expects the slash to follow the
// prefix. "/" becomes an empty string, which then matches absolute paths: with "/" to "/mnt",
// "/usr/a.c" becomes "/mnt/usr/a.c".
void strip_one_trailing_slash(char* path) {
  size_t len = strlen(path);
  if (len > 0 && path[len - 1] == '/') path[len - 1] = '\0';
}

void set_substitute_path_command(char* args, int) {
  char** argv = args != nullptr ? buildargv(args) : nullptr;
  // Registered before the checks, so that the vector is released when error leaves the function
  // early; the normal path releases it through do_cleanups at the end.
  cleanup* chain = make_cleanup_freeargv(argv);
  int argc = argv_count(argv);
  // Must come before argv[0] is read, since argv is null when the command has no arguments.
  if (argc < 2) error(_("Incorrect usage, too few arguments in command"));
  if (argc > 2) error(_("Incorrect usage, too many arguments in command"));
  if (*argv[0] == '\0') error(_("First argument must be at least one character long"));
  strip_one_trailing_slash(argv[0]);
  strip_one_trailing_slash(argv[1]);
  // The lookup uses the stripped text, the same form in which rules are stored. A replaced rule
  // loses its position, as the new one goes to the end of the list and is tried last.
  if (substitute_path_rule* old = find_substitute_path_rule(argv[0])) delete_substitute_path_rule(old);
  add_substitute_path_rule(argv[0], argv[1]);
  // Cached source information may rest on paths found under the previous rules, so it is dropped
  // after the list changes.
  forget_cached_source_info();
  do_cleanups(chain);
}

// With no argument, deletes the whole list after a confirmation; with one, deletes the rules whose
// "from" equals it.
void unset_substitute_path_command(char* args, int) {
  char** argv = args != nullptr ? buildargv(args) : nullptr;
  cleanup* chain = make_cleanup_freeargv(argv);
  int argc = argv_count(argv);
  if (argc > 1) error(_("Incorrect usage, too many arguments in command"));
  if (argc == 0) {
    // A refusal leaves through error before anything is deleted, so the rules and the cache stay
    // as they were.
    if (!query(_("Delete all source path substitution rules? "))) error(_("Canceled"));
    while (substitute_path_rules != nullptr) delete_substitute_path_rule(substitute_path_rules);
  } else {
    bool found = false;
    substitute_path_rule* rule = substitute_path_rules;
    while (rule != nullptr) {
      // Read before the deletion, which frees the rule and its next pointer.
      substitute_path_rule* next = rule->next;
      if (filename_cmp(rule->from, argv[0]) == 0) {
        delete_substitute_path_rule(rule);
        found = true;
      }
      rule = next;
    }
    if (!found) error(_("No substitution rule defined for `%s'"), argv[0]);
  }
  forget_cached_source_info();
  do_cleanups(chain);
}

void show_substitute_path_command(char* args, int) {
  char** argv = args != nullptr ? buildargv(args) : nullptr;
  cleanup* chain = make_cleanup_freeargv(argv);
  int argc = argv_count(argv);
  if (argc > 1) error(_("Too many arguments in command"));
  // Null stands for no filter, so the loop below prints the full list in the order in which the
  // rules are tried.
  const char* from = argc == 1 ? argv[0] : nullptr;
  if (from != nullptr)
    printf_filtered(_("Source path substitution rule matching `%s':\n"), from);
  else
    printf_filtered(_("List of all source path substitution rules:\n"));
  for (substitute_path_rule* rule = substitute_path_rules; rule != nullptr; rule = rule->next)
    if (from == nullptr || filename_cmp(rule->from, from) == 0)
      printf_filtered("  `%s' -> `%s'.\n", rule->from, rule->to);
  do_cleanups(chain);
}

// Runs when "unset" is given without a subcommand, and lists the available ones.
void unset_command(char*, int) {
  printf_filtered(_("\"unset\" must be followed by the name of an unset subcommand.\n"));
  help_list(unsetlist, "unset ", -1, dorv_stdout);
}

}  // namespace

void _initialize_substitute_path() {
  // The "unset" prefix belongs to the environment commands; it is made here while no
  // module that runs programs has made it.
  bool have_unset = false;
  for (cmd_list_element* c = cmdlist; c != nullptr; c = c->next)
    if (strcmp(c->name, "unset") == 0) have_unset = true;
  if (!have_unset)
    add_prefix_cmd("unset", class_support, unset_command, _("Complement to certain \"set\" commands."), &unsetlist,
                   "unset ", 0, &cmdlist);
  // The same command name is registered in three separate lists, so "set", "unset" and "show" each
  // reach their own handler.
  add_cmd("substitute-path", class_files, set_substitute_path_command,
          _("Usage: set substitute-path FROM TO\nAdd a substitution rule replacing FROM into TO in source file "
            "names.\nIf a substitution rule was previously set for FROM, the old rule\nis replaced by the new one."),
          &setlist);
  add_cmd("substitute-path", class_files, unset_substitute_path_command,
          _("Usage: unset substitute-path [FROM]\nDelete the rule for substituting FROM in source file names.  If "
            "FROM\nis not specified, all substituting rules are deleted.\nIf the debugger cannot find a rule for FROM, "
            "it will display a warning."),
          &unsetlist);
  add_cmd("substitute-path", class_files, show_substitute_path_command,
          _("Usage: show substitute-path [FROM]\nPrint the rule for substituting FROM in source file names. If "
            "FROM\nis not specified, print all substitution rules."),
          &showlist);
}
