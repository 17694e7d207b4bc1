// Help output, the search behind "apropos", and completion over command lists.
#include <alloca.h>
#include <cctype>
#include <cstring>

#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/output/ui_out.h"
#include "dorv/text/utils.h"

namespace {

// Prints command help, searches command names and documentation by regular expression, and builds
// completion lists, by walking linked lists of command records and descending into their sublists.
// Help requests enter at help_cmd, which lists the classes, lists everything or looks up one
// command. The listings pass through help_cmd_list and print_help_for_command, which call each
// other to reach nested commands. A record without a dispatch function stands for a class of
// commands. The two completion functions share one growing array, which goes to the caller with a
// null at its end.
void help_all(ui_file* stream) {
  for (cmd_list_element* c = cmdlist; c != nullptr; c = c->next) {
    if (c->is_abbreviation) continue;
    if (c->dispatch == nullptr) {
      fprintf_filtered(stream, "\nCommand class: %s\n\n", c->name);
      help_cmd_list(cmdlist, c->cmd_class, "", 1, stream);
    }
  }
  int seen_unclassified = 0;
  for (cmd_list_element* c = cmdlist; c != nullptr; c = c->next) {
    if (c->is_abbreviation) continue;
    if (c->cmd_class == no_class) {
      if (!seen_unclassified) {
        fprintf_filtered(stream, "\nUnclassified commands\n\n");
        seen_unclassified = 1;
      }
      print_help_for_command(c, "", 1, stream);
    }
  }
}

// Builds one completion candidate relative to where the word being completed starts.
char* candidate(const char* name, const char* text, const char* word) {
  // Both pointers must lie in the same input line. With text "print-ob" and word at its "ob", the
  // name "print-object" yields "object". When word starts before text, the characters between them
  // are copied in front of the name instead.
  char* result;
  if (word == text) {
    result = xstrdup(name);
  } else if (word > text) {
    result = xstrdup(name + (word - text));
  } else {
    size_t lead = text - word;
    result = static_cast<char*>(xmalloc(strlen(name) + lead + 1));
    memcpy(result, word, lead);
    strcpy(result + lead, name);
  }
  return result;
}

// Collects allocated strings and takes them over. Room starts at 10 entries and doubles when full,
// so the 11th add makes it 20.
struct candidate_list {
  char** items = nullptr;
  int count = 0;
  int size = 0;
  void add(char* item) {
    if (items == nullptr) {
      size = 10;
      items = static_cast<char**>(xmalloc(size * sizeof(char*)));
    } else if (count == size) {
      size *= 2;
      items = static_cast<char**>(xrealloc(items, size * sizeof(char*)));
    }
    items[count++] = item;
  }
  // Resizes to count + 1 because a full array has no slot left for the closing null. Without
  // candidates the result is null, not an empty array.
  char** finish() {
    if (count == 0) {
      xfree(items);
      return nullptr;
    }
    items = static_cast<char**>(xrealloc(items, (count + 1) * sizeof(char*)));
    items[count] = nullptr;
    return items;
  }
};

}  // namespace

void help_cmd(char* command, ui_file* stream) {
  if (command == nullptr) {
    help_list(cmdlist, "", all_classes, stream);
    return;
  }
  if (strcmp(command, "all") == 0) {
    help_all(stream);
    return;
  }
  // The lookup takes the address of the local pointer and so may move it; the code below uses just
  // the record found.
  cmd_list_element* c = lookup_cmd(&command, cmdlist, "", 0, 0);
  if (c == nullptr) return;

  fputs_filtered(c->doc, stream);
  fputs_filtered("\n", stream);
  // An ordinary command is done after its documentation. A command with subcommands goes on to
  // list them, and a class goes on to list its members.
  if (c->sublist == nullptr && c->dispatch != nullptr) return;
  fprintf_filtered(stream, "\n");
  if (c->sublist != nullptr)
    help_list(*c->sublist, c->sublist_prefix, all_commands, stream);
  if (c->dispatch == nullptr) help_list(cmdlist, "", c->cmd_class, stream);
  if (c->pre_hook != nullptr || c->post_hook != nullptr)
    fprintf_filtered(stream, "\nThis command has a hook (or hooks) defined:\n");
  if (c->pre_hook != nullptr)
    fprintf_filtered(stream, "\tThis command is run after  : %s (pre hook)\n", c->pre_hook->name);
  if (c->post_hook != nullptr)
    fprintf_filtered(stream, "\tThis command is run before : %s (post hook)\n", c->post_hook->name);
}

void help_list(cmd_list_element* list, const char* cmdtype, int theclass, ui_file* stream) {
  int len = strlen(cmdtype);
  // " info" and "info sub" from the prefix text "info ".
  char* cmdtype1 = static_cast<char*>(alloca(len + 1));
  // The buffer holds cmdtype without its last character, plus " sub" and the terminator. For "info
  // " that is 4 + 4 + 1 = 9 bytes, which is len + 4.
  char* cmdtype2 = static_cast<char*>(alloca(len + 4));
  cmdtype1[0] = '\0';
  cmdtype2[0] = '\0';
  // The prefix text must end in one separator character, since the last character is dropped. An
  // empty prefix leaves both strings empty, giving "List of commands:".
  if (len > 0) {
    cmdtype1[0] = ' ';
    memcpy(cmdtype1 + 1, cmdtype, len - 1);
    cmdtype1[len] = '\0';
    memcpy(cmdtype2, cmdtype, len - 1);
    strcpy(cmdtype2 + len - 1, " sub");
  }

  if (theclass == all_classes)
    fprintf_filtered(stream, "List of classes of %scommands:\n\n", cmdtype2);
  else
    fprintf_filtered(stream, "List of %scommands:\n\n", cmdtype2);

  // Subcommands are listed too just when the class number is not negative.
  help_cmd_list(list, theclass, cmdtype, theclass >= 0, stream);

  if (theclass == all_classes) {
    fprintf_filtered(stream, "\nType \"help%s\" followed by a class name for a list of commands in ", cmdtype1);
    wrap_here("");
    fprintf_filtered(stream, "that class.");
    fprintf_filtered(stream, "\nType \"help all\" for the list of all commands.");
  }
  fprintf_filtered(stream, "\nType \"help%s\" followed by %scommand name ", cmdtype1, cmdtype2);
  wrap_here("");
  fputs_filtered("for ", stream);
  wrap_here("");
  fputs_filtered("full ", stream);
  wrap_here("");
  fputs_filtered("documentation.\n", stream);
  fputs_filtered("Type \"apropos word\" to search for commands related to \"word\".\n", stream);
  fputs_filtered("Command name abbreviations are allowed if unambiguous.\n", stream);
}

// Selects by class: all_commands takes each record that is not an abbreviation, all_classes takes
// the class records, and a class number takes that class's commands but not the class record
// itself.
void help_cmd_list(cmd_list_element* list, int theclass, const char* prefix, int recurse,
                   ui_file* stream) {
  for (cmd_list_element* c = list; c != nullptr; c = c->next) {
    if (c->is_abbreviation) continue;
    if (theclass == all_commands || (theclass == all_classes && c->dispatch == nullptr) ||
        (theclass == c->cmd_class && c->dispatch != nullptr)) {
      print_help_for_command(c, prefix, recurse, stream);
    }
  }
}

// With recurse set, the subcommands follow directly below their parent, each shown with the
// sublist's full prefix.
void print_help_for_command(cmd_list_element* c, const char* prefix, int recurse, ui_file* stream) {
  fprintf_filtered(stream, "%s%s -- ", prefix, c->name);
  print_doc_line(stream, c->doc);
  fputs_filtered("\n", stream);
  if (recurse && c->sublist != nullptr && c->is_abbreviation == 0)
    help_cmd_list(*c->sublist, all_commands, c->sublist_prefix, 1, stream);
}

// Shortens the documentation to its first clause, ending before the first newline, period or
// comma, and capitalizes it. "set a value, then go" becomes "Set a value".
void print_doc_line(ui_file* stream, const char* str) {
  // The buffer is kept between calls and replaced just when a longer clause arrives. A clause of
  // 79 characters fits the first 80 bytes; one of 80 needs 81.
  static char* line_buffer = nullptr;
  static int line_size;
  if (line_buffer == nullptr) {
    line_size = 80;
    line_buffer = static_cast<char*>(xmalloc(line_size));
  }
  const char* p = str;
  while (*p != '\0' && *p != '\n' && *p != '.' && *p != ',') p++;
  if (p - str > line_size - 1) {
    line_size = p - str + 1;
    xfree(line_buffer);
    line_buffer = static_cast<char*>(xmalloc(line_size));
  }
  strncpy(line_buffer, str, p - str);
  // strncpy adds no terminator here, because it copies exactly the length of the clause.
  line_buffer[p - str] = '\0';
  if (islower(static_cast<unsigned char>(line_buffer[0])))
    line_buffer[0] = toupper(static_cast<unsigned char>(line_buffer[0]));
  ui_out_text(uiout, line_buffer);
}

void apropos_cmd(ui_file* stream, cmd_list_element* commandlist, regex_t* regex, const char* prefix) {
  for (cmd_list_element* c = commandlist; c != nullptr; c = c->next) {
    // Keeps a command from being printed twice when both its name and its documentation match.
    bool matched = false;
    if (c->name != nullptr && regexec(regex, c->name, 0, nullptr, 0) == 0) {
      print_help_for_command(c, prefix, 0, stream);
      matched = true;
    }
    if (!matched && c->doc != nullptr && regexec(regex, c->doc, 0, nullptr, 0) == 0)
      print_help_for_command(c, prefix, 0, stream);
    // The descent does not depend on a match, so a subcommand is found even under a parent that
    // does not match.
    if (c->sublist != nullptr) apropos_cmd(stream, *c->sublist, regex, c->sublist_prefix);
  }
}

char** complete_on_cmdlist(cmd_list_element* list, char* text, char* word) {
  candidate_list out;
  size_t textlen = strlen(text);
  for (cmd_list_element* ptr = list; ptr != nullptr; ptr = ptr->next) {
    // Class records have neither a dispatch function nor a sublist and are left out, as they
    // cannot be run. An empty text has length 0 and matches every name.
    if (strncmp(ptr->name, text, textlen) == 0 && !ptr->is_abbreviation &&
        (ptr->dispatch != nullptr || ptr->sublist != nullptr))
      out.add(candidate(ptr->name, text, word));
  }
  return out.finish();
}

// The array must end with a null entry, which is the loop's sole stop.
char** complete_on_enum(const char* enumlist[], char* text, char* word) {
  candidate_list out;
  size_t textlen = strlen(text);
  for (int i = 0; enumlist[i] != nullptr; i++) {
    if (strncmp(enumlist[i], text, textlen) == 0) out.add(candidate(enumlist[i], text, word));
  }
  return out.finish();
}
