// Settings: registration of set/show pairs, parsing and storing of typed values, showing.
#include "dorv/cli/settings.h"

#include <readline/tilde.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "dorv/errors/errors.h"
#include "dorv/output/pager.h"
#include "dorv/expr/parse.h"
#include "dorv/output/ui_file.h"
#include "dorv/output/ui_out.h"
#include "dorv/shell/completer.h"
#include "dorv/text/utils.h"

// Registers settings as pairs of a set and a show command on one variable, parses user text into
// that variable by its type, and prints it back. The add_setshow functions build both records;
// do_setshow_command later reads the record's role and goes to do_set or do_show, then calls the
// record's own handler. The variable is held as an untyped pointer, so the var_type given at
// registration must match its real type. Some types store a special largest value to stand for
// "unlimited", and showing turns it back into that word.
const char* boolean_enums[] = {"on", "off", nullptr};
const char* auto_boolean_enums[] = {"on", "off", "auto", nullptr};

// Optional listener, called after a set command has stored its value and run its handler.
void (*deprecated_set_hook)(cmd_list_element* c);

namespace {

// Default handler. It gives a setting without its own function something to call, so
// do_setshow_command can dispatch without a check.
void empty_sfunc(char*, int, cmd_list_element*) {}

// Whether text (of length len) begins the keyword.
bool begins(const char* text, int len, const char* keyword) {
  return len <= static_cast<int>(strlen(keyword)) && strncmp(text, keyword, len) == 0;
}

// Returns newly allocated text in both cases, so the result never shares storage with the
// arguments.
char* join_doc(const char* doc, const char* help_doc) {
  if (help_doc != nullptr) return xstrprintf("%s\n%s", doc, help_doc);
  return xstrdup(doc);
}

// Gives the functions below one common way into add_setshow_cmd_full.
void setshow(const char* name, int theclass, var_types var_type, void* var, const char* set_doc,
             const char* show_doc, const char* help_doc, cmd_sfunc_ftype* set_func,
             show_value_ftype* show_func, cmd_list_element** set_list,
             cmd_list_element** show_list, cmd_list_element** set_result,
             cmd_list_element** show_result) {
  add_setshow_cmd_full(name, theclass, var_type, var, set_doc, show_doc, help_doc, set_func,
                       show_func, set_list, show_list, set_result, show_result);
}

}  // namespace

// Creates one half of a pair. The role and the variable type recorded here decide later how
// do_setshow_command treats the command.
cmd_list_element* add_set_or_show_cmd(const char* name, cmd_types type, int theclass,
                                      var_types var_type, void* var, const char* doc,
                                      cmd_list_element** list) {
  cmd_list_element* c = add_cmd(name, theclass, nullptr, doc, list);
  if (!(type == set_cmd || type == show_cmd))
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "add_set_or_show_cmd",
                   "type == set_cmd || type == show_cmd");
  c->role = type;
  c->var_type = var_type;
  c->variable = var;
  set_cmd_sfunc(c, empty_sfunc);
  return c;
}

void add_setshow_cmd_full(const char* name, int theclass, var_types var_type, void* var,
                          const char* set_doc, const char* show_doc, const char* help_doc,
                          cmd_sfunc_ftype* set_func, show_value_ftype* show_func,
                          cmd_list_element** set_list, cmd_list_element** show_list,
                          cmd_list_element** set_result, cmd_list_element** show_result) {
  // The texts live as long as the records, that is for good.
  char* full_set_doc = join_doc(set_doc, help_doc);
  char* full_show_doc = join_doc(show_doc, help_doc);
  cmd_list_element* set = add_set_or_show_cmd(name, set_cmd, theclass, var_type, var, full_set_doc, set_list);
  // Just the set command gets the caller's function. The show command keeps the empty handler and
  // is given a printer instead.
  if (set_func != nullptr) set_cmd_sfunc(set, set_func);
  cmd_list_element* show =
      add_set_or_show_cmd(name, show_cmd, theclass, var_type, var, full_show_doc, show_list);
  show->show_printer = show_func;
  if (set_result != nullptr) *set_result = set;
  if (show_result != nullptr) *show_result = show;
}

// Generates the typed registration functions. The typed var parameter lets the compiler check the
// variable before it becomes an untyped pointer. The last macro argument is a statement run on the
// new set record c, used to attach choices or a completer; (void)c stands where nothing is to be
// added.
#define DORV_SETSHOW_DEF(fn, vartype, kind, extra)                                              \
  void fn(const char* name, int theclass, vartype var, const char* set_doc,                    \
          const char* show_doc, const char* help_doc, cmd_sfunc_ftype* set_func,               \
          show_value_ftype* show_func, cmd_list_element** set_list,                            \
          cmd_list_element** show_list) {                                                      \
    cmd_list_element* c;                                                                       \
    setshow(name, theclass, kind, var, set_doc, show_doc, help_doc, set_func, show_func,      \
            set_list, show_list, &c, nullptr);                                                 \
    extra;                                                                                     \
  }
// The choices are the words attached to the set command; parse_binary_operation accepts more
// spellings than these two.
DORV_SETSHOW_DEF(add_setshow_boolean_cmd, int*, var_boolean, c->choices = boolean_enums)
DORV_SETSHOW_DEF(add_setshow_auto_boolean_cmd, int*, var_auto_boolean, c->choices = auto_boolean_enums)
DORV_SETSHOW_DEF(add_setshow_uinteger_cmd, unsigned int*, var_uinteger, (void)c)
DORV_SETSHOW_DEF(add_setshow_integer_cmd, int*, var_integer, (void)c)
DORV_SETSHOW_DEF(add_setshow_zinteger_cmd, int*, var_zinteger, (void)c)
DORV_SETSHOW_DEF(add_setshow_string_cmd, char**, var_string, (void)c)
DORV_SETSHOW_DEF(add_setshow_string_noescape_cmd, char**, var_string_noescape, (void)c)
DORV_SETSHOW_DEF(add_setshow_optional_filename_cmd, char**, var_optional_filename, (void)c)
DORV_SETSHOW_DEF(add_setshow_filename_cmd, char**, var_filename,
                 set_cmd_completer(c, filename_completer))
#undef DORV_SETSHOW_DEF

void add_setshow_enum_cmd(const char* name, int theclass, const char* enumlist[], const char** var,
                          const char* set_doc, const char* show_doc, const char* help_doc,
                          cmd_sfunc_ftype* set_func, show_value_ftype* show_func,
                          cmd_list_element** set_list, cmd_list_element** show_list) {
  cmd_list_element* c;
  setshow(name, theclass, var_enum, var, set_doc, show_doc, help_doc, set_func, show_func,
          set_list, show_list, &c, nullptr);
  // The array is kept by pointer, so it must outlive the setting and end with a null entry. do_set
  // stores one of its pointers in the variable.
  c->choices = enumlist;
}

cmd_list_element* deprecated_add_set_cmd(const char* name, int theclass, var_types var_type,
                                         void* var, const char* doc, cmd_list_element** list) {
  return add_set_or_show_cmd(name, set_cmd, theclass, var_type, var, doc, list);
}

// A missing or empty argument means on, so naming a boolean setting without a value enables it.
// Words may be shortened: "en" gives 1 and "dis" gives 0. The on words are tried first, so "o"
// gives 1.
int parse_binary_operation(const char* arg) {
  if (arg == nullptr || *arg == '\0') return 1;
  int length = strlen(arg);
  while (length > 0 && (arg[length - 1] == ' ' || arg[length - 1] == '\t')) length--;
  if (begins(arg, length, "on") || begins(arg, length, "1") || begins(arg, length, "yes") ||
      begins(arg, length, "enable"))
    return 1;
  if (begins(arg, length, "off") || begins(arg, length, "0") || begins(arg, length, "no") ||
      begins(arg, length, "disable"))
    return 0;
  error(_("\"on\" or \"off\" expected."));
}

// Unlike the plain boolean parser, this one rejects a missing argument.
int parse_auto_binary_operation(const char* arg) {
  if (arg != nullptr && *arg != '\0') {
    int length = strlen(arg);
    while (length > 0 && isspace(static_cast<unsigned char>(arg[length - 1]))) length--;
    if (begins(arg, length, "on") || begins(arg, length, "1") || begins(arg, length, "yes") ||
        begins(arg, length, "enable"))
      return AUTO_BOOLEAN_TRUE;
    if (begins(arg, length, "off") || begins(arg, length, "0") || begins(arg, length, "no") ||
        begins(arg, length, "disable"))
      return AUTO_BOOLEAN_FALSE;
    // The length test keeps a lone "-" from passing as a beginning of "-1".
    if (begins(arg, length, "auto") || (length > 1 && begins(arg, length, "-1")))
      return AUTO_BOOLEAN_AUTO;
  }
  error(_("\"on\", \"off\" or \"auto\" expected."));
}

namespace {

// Converts the text by the setting's type and stores it. Strings are copied to the heap and the
// old value is freed, so a string variable must hold null or an allocated string before its first
// set.
void do_set(char* arg, cmd_list_element* c) {
  switch (c->var_type) {
    case var_string: {
      if (arg == nullptr) arg = const_cast<char*>("");
      char* newobj = static_cast<char*>(xmalloc(strlen(arg) + 2));
      const char* p = arg;
      char* q = newobj;
      int ch;
      // Copies the text while replacing escapes. The output pointer never needs more room than the
      // buffer has, since an escape of at least two characters yields at most one.
      while ((ch = *p++) != '\000') {
        if (ch == '\\') {
          // A backslash at the end of the text ends it; the backslash itself is dropped.
          if (*p == '\000') break;
          ch = parse_escape(&p);
          // An escape that yields 0 ends the value, and a negative result adds no character.
          if (ch == 0) break;
          if (ch > 0) *q++ = ch;
        } else {
          *q++ = ch;
        }
      }
      *q++ = '\0';
      newobj = static_cast<char*>(xrealloc(newobj, q - newobj));
      // The old string is released after the new one is complete, so an error while parsing an
      // escape leaves the setting unchanged.
      xfree(*static_cast<char**>(c->variable));
      *static_cast<char**>(c->variable) = newobj;
      break;
    }
    // Backslashes are kept as typed, and a missing argument stores an empty string.
    case var_string_noescape:
    case var_optional_filename: {
      char* value = xstrdup(arg != nullptr ? arg : "");
      xfree(*static_cast<char**>(c->variable));
      *static_cast<char**>(c->variable) = value;
      break;
    }
    case var_filename: {
      if (arg == nullptr) error_no_arg(_("filename to set it to."));
      xfree(*static_cast<char**>(c->variable));
      // Trailing blanks are cut off in the caller's buffer, so arg must be writable. For an empty
      // argument end lies one before the start, and end[1] is then the first character.
      char* end = arg + strlen(arg) - 1;
      while (end >= arg && (*end == ' ' || *end == '\t')) end--;
      end[1] = '\0';
      char* expanded = tilde_expand(arg);
      *static_cast<char**>(c->variable) = xstrdup(expanded);
      // tilde_expand comes from readline and returns malloc memory, so it is released with free
      // after the copy has been made.
      free(expanded);
      break;
    }
    case var_boolean:
      *static_cast<int*>(c->variable) = parse_binary_operation(arg);
      break;
    case var_auto_boolean:
      *static_cast<int*>(c->variable) = parse_auto_binary_operation(arg);
      break;
    case var_uinteger: {
      if (arg == nullptr) error_no_arg(_("integer to set it to."));
      // The user writes 0 for no limit, and UINT_MAX is what gets stored: 0 becomes UINT_MAX,
      // while 200 stays 200.
      unsigned int value = static_cast<unsigned int>(parse_and_eval_long(arg));
      *static_cast<unsigned int*>(c->variable) = value == 0 ? UINT_MAX : value;
      break;
    }
    case var_integer: {
      if (arg == nullptr) error_no_arg(_("integer to set it to."));
      // The value is checked first and 0 mapped to unlimited after (ruling 38).
      LONGEST value = parse_and_eval_long(arg);
      unsigned int as_unsigned = static_cast<unsigned int>(value);
      int val = static_cast<int>(as_unsigned);
      // INT_MAX is refused as input because it is the stored mark for unlimited. The message
      // prints the unsigned form, so -1 is reported as 4294967295.
      if (val < 0 || val == INT_MAX) error(_("integer %u out of range"), as_unsigned);
      *static_cast<int*>(c->variable) = val == 0 ? INT_MAX : val;
      break;
    }
    // In this type 0 is an ordinary value and is stored as it is.
    case var_zinteger:
      if (arg == nullptr) error_no_arg(_("integer to set it to."));
      *static_cast<int*>(c->variable) = static_cast<int>(parse_and_eval_long(arg));
      break;
    case var_enum: {
      if (arg == nullptr) {
        char* msg;
        size_t msg_len = 0;
        // Counts two extra characters per name for the separator. For "on" and "off" this gives 4
        // + 5 = 9, and one more byte is added for the terminator.
        for (int i = 0; c->choices[i] != nullptr; i++) msg_len += strlen(c->choices[i]) + 2;
        msg = static_cast<char*>(xmalloc(msg_len + 1));
        msg[0] = '\0';
        // error() leaves this function without returning, so the message is handed to a cleanup
        // instead of being freed below.
        make_cleanup(xfree, msg);
        for (int i = 0; c->choices[i] != nullptr; i++) {
          if (i != 0) strcat(msg, ", ");
          strcat(msg, c->choices[i]);
        }
        error(_("Requires an argument. Valid arguments are %s."), msg);
      }
      // Just the part before the first space is compared.
      const char* p = strchr(arg, ' ');
      int len = p != nullptr ? p - arg : strlen(arg);
      int nmatches = 0;
      const char* match = nullptr;
      for (int i = 0; c->choices[i] != nullptr; i++) {
        if (strncmp(arg, c->choices[i], len) == 0) {
          // A complete name wins over longer names that begin with it: given "auto" and
          // "auto-load", the input "auto" selects the first and is not ambiguous. The input "aut"
          // would match both and be refused.
          if (c->choices[i][len] == '\0') {
            match = c->choices[i];
            nmatches = 1;
            break;
          }
          match = c->choices[i];
          nmatches++;
        }
      }
      if (nmatches <= 0) error(_("Undefined item: \"%s\"."), arg);
      if (nmatches > 1) error(_("Ambiguous item \"%s\"."), arg);
      *static_cast<const char**>(c->variable) = match;
      break;
    }
    default:
      error(_("dorv internal error: bad var_type in do_setshow_command"));
  }
}

// Formats the value into a temporary stream first, so the same text can go to a machine interface
// as a field or to a printer function as a string.
void do_show(cmd_list_element* c, int from_tty) {
  ui_out_stream* stb = ui_out_stream_new(uiout);
  cleanup* old_chain = make_cleanup_ui_out_stream_delete(stb);
  // Lets the setting refresh its variable before the value is read.
  if (c->before_show != nullptr) c->before_show(c);
  switch (c->var_type) {
    case var_string:
      // A string that was never set is null and shows as empty text. The quote character is passed
      // so that quotes inside the value are escaped.
      if (*static_cast<char**>(c->variable) != nullptr)
        fputstr_filtered(*static_cast<char**>(c->variable), '"', stb->stream);
      break;
    case var_string_noescape:
    case var_optional_filename:
    case var_filename:
    case var_enum:
      if (*static_cast<char**>(c->variable) != nullptr) fputs_filtered(*static_cast<char**>(c->variable), stb->stream);
      break;
    case var_boolean:
      fputs_filtered(*static_cast<int*>(c->variable) ? "on" : "off", stb->stream);
      break;
    case var_auto_boolean:
      switch (*static_cast<int*>(c->variable)) {
        case AUTO_BOOLEAN_TRUE: fputs_filtered("on", stb->stream); break;
        case AUTO_BOOLEAN_FALSE: fputs_filtered("off", stb->stream); break;
        case AUTO_BOOLEAN_AUTO: fputs_filtered("auto", stb->stream); break;
        default:
          internal_error(__FILE__, __LINE__, _("do_setshow_command: invalid var_auto_boolean"));
      }
      break;
    case var_uinteger:
      // Turns the stored mark back into the word, the reverse of the mapping from 0 in do_set.
      if (*static_cast<unsigned int*>(c->variable) == UINT_MAX)
        fputs_filtered("unlimited", stb->stream);
      else
        fprintf_filtered(stb->stream, "%u", *static_cast<unsigned int*>(c->variable));
      break;
    case var_integer:
      if (*static_cast<int*>(c->variable) == INT_MAX)
        fputs_filtered("unlimited", stb->stream);
      else
        fprintf_filtered(stb->stream, "%d", *static_cast<int*>(c->variable));
      break;
    case var_zinteger:
      fprintf_filtered(stb->stream, "%u", *static_cast<unsigned int*>(c->variable));
      break;
    default:
      error(_("dorv internal error: bad var_type in do_setshow_command"));
  }

  // Machine interfaces get the bare value without a sentence around it, and the setting's printer
  // is not called.
  if (ui_out_is_mi_like_p(uiout)) {
    ui_out_field_stream(uiout, "value", stb);
  } else {
    long length;
    char* value = ui_file_xstrdup(stb->stream, &length);
    // The copy joins the chain that began with the stream, so the final do_cleanups releases both.
    make_cleanup(xfree, value);
    if (c->show_printer != nullptr)
      c->show_printer(dorv_stdout, from_tty, c, value);
    else
      deprecated_show_value_hack(dorv_stdout, from_tty, c, value);
  }
  do_cleanups(old_chain);
}

}  // namespace

// The value is stored before the handler runs, so a handler reads its variable and gets no
// argument text. If parsing fails, error() leaves here, and neither the handler nor the hook is
// called.
void do_setshow_command(char* arg, int from_tty, cmd_list_element* c) {
  if (c->role == set_cmd)
    do_set(arg, c);
  else if (c->role == show_cmd)
    do_show(c, from_tty);
  else
    error(_("dorv internal error: bad cmd_type in do_setshow_command"));
  c->dispatch(c, nullptr, from_tty);
  if (c->role == set_cmd && deprecated_set_hook != nullptr) deprecated_set_hook(c);
}

// Fallback for settings without a printer. The documentation must begin with "Show ", whose 5
// characters are skipped: "Show internal profiling." with the value "off" prints "Internal
// profiling is off."
void deprecated_show_value_hack(ui_file*, int, cmd_list_element* c, const char* value) {
  if (c == nullptr || value == nullptr) return;
  // The summary of the show documentation without its leading "Show ".
  print_doc_line(dorv_stdout, c->doc + 5);
  switch (c->var_type) {
    case var_string:
    case var_string_noescape:
    case var_optional_filename:
    case var_filename:
    case var_enum:
      printf_filtered((" is \"%s\".\n"), value);
      break;
    default:
      printf_filtered((" is %s.\n"), value);
      break;
  }
}

// Walks a show list depth first and prints each setting with its prefix and name. Every entry has
// its own output tuple, closed by its cleanup before the next entry begins.
void cmd_show_list(cmd_list_element* list, int from_tty, const char* prefix) {
  cleanup* showlist_chain = make_cleanup_ui_out_tuple_begin_end(uiout, "showlist");
  for (; list != nullptr; list = list->next) {
    if (list->sublist != nullptr && !list->is_abbreviation) {
      cleanup* optionlist_chain = make_cleanup_ui_out_tuple_begin_end(uiout, "optionlist");
      // Keeps what follows "show " in the sublist's prefix: "show print " gives "print ", and
      // "maintenance show " gives an empty string. The prefix must contain "show ", as the result
      // of strstr is used directly.
      const char* new_prefix = strstr(list->sublist_prefix, "show ") + 5;
      if (ui_out_is_mi_like_p(uiout)) ui_out_field_string(uiout, "prefix", new_prefix);
      cmd_show_list(*list->sublist, from_tty, new_prefix);
      do_cleanups(optionlist_chain);
    } else {
      cleanup* option_chain = make_cleanup_ui_out_tuple_begin_end(uiout, "option");
      ui_out_text(uiout, prefix);
      ui_out_field_string(uiout, "name", list->name);
      ui_out_text(uiout, ":  ");
      // Settings go straight to the show code; any other command in the list is run as a command
      // to print its own state.
      if (list->role == show_cmd)
        do_setshow_command(nullptr, from_tty, list);
      else
        cmd_func(list, nullptr, from_tty);
      do_cleanups(option_chain);
    }
  }
  do_cleanups(showlist_chain);
}
