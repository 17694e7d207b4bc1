// Command-line completion. Every completer gets two positions in one text: where the
// argument starts (text) and where the line editor's word starts (word); candidates are
// returned relative to word.
#include "dorv/shell/completer.h"

#include <readline/readline.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "dorv/cli/cli_cmds.h"
#include "dorv/cli/command.h"
#include "dorv/lang/language.h"
#include "dorv/symtab/completion.h"
#include "dorv/text/utils.h"

namespace {

// The three sets decide where a word starts. File names break at blanks, quotes and shell signs
// but not at '/', so a path stays whole. The command set breaks at '/' and '.' too, but leaves out
// '-' and '_', which is_command_char accepts as parts of a name.
const char kCompleterQuoteCharacters[] = "'";
const char kFilenameBreakCharacters[] = " \t\n*|\"';:?><";
const char kCommandWordBreakCharacters[] = " \t\n!@#$%^&*()+=|~`}{[]\"';:?/>.<,";

// A growable null-terminated list.
struct CompletionList {
  char** items = nullptr;
  int count = 0;
  int room = 0;
  // Takes over item, which must be a heap string. One slot is kept for the terminator: room goes
  // from 0 to 2 at the first item, to 4 at the second and to 8 at the fourth. Until the first add,
  // items is null.
  void add(char* item) {
    if (count + 1 >= room) {
      room = room == 0 ? 2 : room * 2;
      items = static_cast<char**>(xrealloc(items, room * sizeof(char*)));
    }
    items[count++] = item;
    items[count] = nullptr;
  }
};

// The candidate name placed relative to word (which may start before or after text).
char* relative_to_word(const char* name, const char* text, const char* word) {
  if (word == text) return xstrdup(name);
  if (word > text) return xstrdup(name + (word - text));
  std::string s(word, text - word);
  s += name;
  return xstrdup(s.c_str());
}

bool is_command_char(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; }

// A command's own completer, with text moved as the completer needs it.
char** call_completer(cmd_list_element* c, char* text, char* word) {
  if (c->completer == filename_completer) {
    // Only the last file name of a list is completed.
    char* p = word;
    while (p > text && strchr(kFilenameBreakCharacters, p[-1]) == nullptr) p--;
    // The line editor reads this global when it inserts the match, so it must agree with the way
    // the name was split here.
    rl_completer_word_break_characters = const_cast<char*>(kFilenameBreakCharacters);
    return c->completer(p, word);
  }
  // Only blanks end a location, so "file.c:fun" reaches the completer whole although word may
  // begin after the colon.
  if (c->completer == location_completer) {
    char* p = word;
    while (p > text && p[-1] != ' ' && p[-1] != '\t') p--;
    return c->completer(p, word);
  }
  if (c->completer == nullptr) return nullptr;
  return c->completer(text, word);
}

char** list;
// The list and the index live across calls, since the line editor fetches one candidate per call.
int list_index;

}  // namespace

const char* get_dorv_completer_quote_characters() { return kCompleterQuoteCharacters; }

char** noop_completer(char*, char*) { return nullptr; }

char** command_completer(char* text, char* word) { return complete_on_cmdlist(cmdlist, text, word); }

char** filename_completer(char* text, char* word) {
  CompletionList result;
  // State 0 starts a new directory scan and 1 continues it. The step also runs on continue, so
  // skipping a name does not restart the scan.
  for (int state = 0;; state = 1) {
    char* p = rl_filename_completion_function(text, state);
    if (p == nullptr) break;
    // Backup files are never offered.
    size_t len = strlen(p);
    if (len > 0 && p[len - 1] == '~') {
      free(p);
      continue;
    }
    result.add(relative_to_word(p, text, word));
    free(p);
  }
  // No match gives an array holding just the terminator, not null.
  if (result.items == nullptr) result.items = static_cast<char**>(xcalloc(1, sizeof(char*)));
  return result.items;
}

// Scans once for the first colon outside quotes and for the start of the last symbol word. In
// "foo.c:ba" the colon splits the text into file "foo.c" and symbol "ba". Without a colon both
// symbols and source files are candidates.
char** location_completer(char* text, char* word) {
  const char* breaks = current_language_word_break_characters();
  char* symbol_start = text;
  char* colon = nullptr;
  int quote_char = '\0';
  for (char* p = text; *p != '\0'; ++p) {
    if (*p == '\\' && p[1] == '\'') {
      p++;
    } else if (*p == '\'' || *p == '"') {
      quote_char = *p;
      char* q = p + 1;
      while (*q != '\0' && *q != quote_char) {
        if (*q == '\\' && q[1] == quote_char) q++;
        q++;
      }
      // An unclosed quote ends the scan, and the symbol keeps the start found before it. For a
      // closed one, p jumps to the closing quote and the loop steps past it.
      if (*q == '\0') break;
      p = q;
    } else if (*p == ':' && colon == nullptr) {
      colon = p;
      symbol_start = p + 1;
    } else if (strchr(breaks, *p) != nullptr) {
      symbol_start = p + 1;
    }
  }
  // Done after the scan, which needs the opening quote. For "'foo.c':ba" the file part is then
  // "foo.c'", and the trailing quote is stripped below.
  if (*text == '\'' || *text == '"') text++;

  char** symbols = nullptr;
  char** files = nullptr;
  if (colon != nullptr) {
    std::string file(text, colon - text);
    while (!file.empty() && (file.back() == ':' || file.back() == '\'' || file.back() == '"')) file.pop_back();
    symbols = make_file_symbol_completion_list(symbol_start, word, file.data());
  } else {
    symbols = make_symbol_completion_list(symbol_start, word);
    // Source files are offered only when the whole text could be one file name.
    if (strpbrk(text, kFilenameBreakCharacters) == nullptr) files = make_source_files_completion_list(text, word);
  }
  if (files == nullptr) {
    // Nothing was found for the last word, so the whole text is tried as one symbol.
    if (symbols == nullptr) return make_symbol_completion_list(text, word);
    return symbols;
  }
  CompletionList result;
  for (char** s = symbols; s != nullptr && *s != nullptr; s++) result.add(*s);
  // The strings have moved into the result, so just the array is freed; the same holds for files
  // below.
  xfree(symbols);
  for (char** f = files; *f != nullptr; f++) {
    if (symbols == nullptr && word > text) {
      // Files alone: each name relative to word.
      result.add(xstrdup(*f + (word - text) <= *f + strlen(*f) ? *f + (word - text) : *f));
      xfree(*f);
    } else {
      result.add(*f);
    }
  }
  xfree(files);
  // Null when nothing was added.
  return result.items;
}

char** complete_line(const char* text, char* line_buffer, int point) {
  rl_completer_word_break_characters = const_cast<char*>(current_language_word_break_characters());
  // Only the text before the cursor counts. The copy is also writable, which the completers' char*
  // parameters ask for.
  std::string copy(line_buffer, point);
  char* tmp = copy.data();
  // Relies on text being the tail of the line before the cursor.
  char* word = tmp + copy.size() - strlen(text);

  char* p = tmp;
  while (*p == ' ' || *p == '\t') p++;
  cmd_list_element* result_list = nullptr;
  cmd_list_element* c;
  if (*p == '\0') {
    // A blank line is handled as an ambiguous command, so every command is a candidate.
    c = CMD_LIST_AMBIGUOUS;
  } else {
    c = lookup_cmd_1(&p, cmdlist, &result_list, 1);
  }
  while (*p == ' ' || *p == '\t') p++;

  if (c == nullptr) return nullptr;
  if (c == CMD_LIST_AMBIGUOUS) {
    char* q = p;
    while (is_command_char(*q)) q++;
    // An ambiguous word must run right up to the cursor. If something follows it, the command is
    // unknown and so is what its argument could be.
    if (q != tmp + copy.size()) return nullptr;
    rl_completer_word_break_characters = const_cast<char*>(kCommandWordBreakCharacters);
    if (result_list != nullptr) return complete_on_cmdlist(*result_list->sublist, p, word);
    return complete_on_cmdlist(cmdlist, p, word);
  }

  if (*p == '\0') {
    // The cursor is right after the command and its blanks.
    if (!copy.empty() && (copy.back() == ' ' || copy.back() == '\t')) {
      if (c->sublist != nullptr) {
        rl_completer_word_break_characters = const_cast<char*>(kCommandWordBreakCharacters);
        return complete_on_cmdlist(*c->sublist, p, word);
      }
      if (c->choices != nullptr) {
        rl_completer_word_break_characters = const_cast<char*>(kCommandWordBreakCharacters);
        return complete_on_enum(c->choices, p, word);
      }
      return call_completer(c, p, word);
    }
    // The command word itself ends at the cursor: complete it on the list it was found in.
    char* q = p;
    while (q > tmp && is_command_char(q[-1])) q--;
    rl_completer_word_break_characters = const_cast<char*>(kCommandWordBreakCharacters);
    // Here result_list is itself the list to search, whereas in the ambiguous case above it is the
    // prefix command whose sublist is searched.
    return complete_on_cmdlist(result_list != nullptr ? result_list : cmdlist, q, word);
  }

  // Text after a prefix command that accepts no unknown subcommands has no meaning to complete.
  if (c->sublist != nullptr && !c->unknown_policy) return nullptr;
  if (c->choices != nullptr) return complete_on_enum(c->choices, p, word);
  return call_completer(c, p, word);
}

char* line_completion_function(const char* text, int matches, char* line_buffer, int point) {
  if (matches == 0) {
    // The texts went to the line editor, which frees them; only the array is ours.
    xfree(list);
    // Cleared before the new search, so that an error thrown from it leaves no freed array behind.
    list = nullptr;
    list_index = 0;
    list = complete_line(text, line_buffer, point);
  }
  char* output = nullptr;
  if (list != nullptr) {
    output = list[list_index];
    // The index stays on the terminator, so further calls keep returning null.
    if (output != nullptr) list_index++;
  }
  return output;
}

char* readline_line_completion_function(const char* text, int matches) {
  return line_completion_function(text, matches, rl_line_buffer, rl_point);
}

// Returns the first break character outside quotes, or the place just after the first closing
// quote: "foo bar" stops at the blank, "'a b' c" at the blank after the quote. An unclosed quote
// runs to the end of the string. Null sets select the defaults.
const char* skip_quoted_chars(const char* str, const char* quotechars, const char* breakchars) {
  if (quotechars == nullptr) quotechars = kCompleterQuoteCharacters;
  if (breakchars == nullptr) breakchars = current_language_word_break_characters();
  char quote_char = '\0';
  const char* scan;
  for (scan = str; *scan != '\0'; scan++) {
    if (quote_char != '\0') {
      if (*scan == quote_char) {
        scan++;
        break;
      }
    } else if (strchr(quotechars, *scan) != nullptr) {
      quote_char = *scan;
    } else if (strchr(breakchars, *scan) != nullptr) {
      break;
    }
  }
  return scan;
}

const char* skip_quoted(const char* str) { return skip_quoted_chars(str, nullptr, nullptr); }

void init_readline_completion() {
  rl_completion_entry_function = readline_line_completion_function;
  // Just the starting value; complete_line sets it anew for each completion, because completers
  // change it.
  rl_completer_word_break_characters = const_cast<char*>(current_language_word_break_characters());
  rl_completer_quote_characters = const_cast<char*>(get_dorv_completer_quote_characters());
}
