// The language registry: descriptors in registration order, the current language in
// automatic or manual mode, the type, range and case checks with their settings, and the
// descriptors of the unknown and automatic pseudo-languages.
#include "dorv/lang/language.h"

#include <cctype>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/arch/registry.h"
#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/fortran/f_lang.h"
#include "dorv/java/jv_lang.h"
#include "dorv/frame/frame.h"
#include "dorv/frame/frame_block.h"
#include "dorv/target/target.h"
#include "support/demangle.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/output/pager.h"
#include "dorv/value/regcache.h"
#include "dorv/value/valarith.h"
#include "dorv/symtab/completion.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/value.h"

// Keeps the registry of language descriptors and derives from the current one the type, range and
// case checks and the texts that the settings show. Descriptors enter through add_language;
// set_language and the "set language" command pick one, then refresh the checks still in automatic
// mode and rebuild the display texts. The globals below are the shared state, so code that changes
// current_language must also run set_type_range_case and set_lang_str. _initialize_language has to
// run before the commands work, while several query functions fall back to defaults as long as
// current_language is null.
const language_defn* current_language = nullptr;
// The language last announced or deliberately chosen. A difference from current_language tells
// check_language_after_command that the language has changed since then.
const language_defn* expected_language = nullptr;
language_mode_t language_mode = language_mode_automatic;
range_mode_t range_mode = range_mode_auto;
range_check_t range_check = range_check_off;
type_mode_t type_mode = type_mode_auto;
type_check_t type_check = type_check_off;
case_mode_t case_mode = case_mode_auto;
case_sensitivity_t case_sensitivity = case_sensitive_on;

namespace {

// Holds pointers, not copies, so a descriptor must outlive the registry. Order matters: searches
// by code stop at the first match.
std::vector<const language_defn*> languages;
// These four texts are heap strings with two roles: the set command leaves the user's typed word
// here, and the handler then replaces it with the display form, such as "auto; currently off".
char* language_text;
char* type_text;
char* range_text;
char* case_sensitive_text;
dorvarch_data_key* language_dorvarch_data = nullptr;

// The number of rows in the per-architecture table, which is indexed by language code. A
// registered language whose code is 13 or more would write past its end, so raise this together
// with the enum and kUnregisteredNames.
constexpr int nr_languages = 13;

// Replaces a heap string owned by the slot. The new text arrives as a std::string, a separate
// copy, so it stays valid even if it was built from the string freed here.
void set_text(char** slot, const std::string& text) {
  xfree(*slot);
  *slot = xstrdup(text.c_str());
}

// Needs a non-null current_language. In automatic mode with C current the text becomes "auto;
// currently c"; in manual mode it is just "c".
void set_lang_str() {
  std::string prefix = language_mode == language_mode_automatic ? "auto; currently " : "";
  set_text(&language_text, prefix + current_language->la_name);
}

void set_type_str() {
  const char* tmp;
  switch (type_check) {
    case type_check_on: tmp = "on"; break;
    case type_check_off: tmp = "off"; break;
    case type_check_warn: tmp = "warn"; break;
    // Relies on error() not returning; otherwise tmp would be read unset below.
    default: error(_("Unrecognized type check setting."));
  }
  set_text(&type_text, std::string(type_mode == type_mode_auto ? "auto; currently " : "") + tmp);
}

void set_range_str() {
  const char* tmp;
  switch (range_check) {
    case range_check_on: tmp = "on"; break;
    case range_check_off: tmp = "off"; break;
    case range_check_warn: tmp = "warn"; break;
    default: error(_("Unrecognized range check setting."));
  }
  set_text(&range_text, std::string(range_mode == range_mode_auto ? "auto; currently " : "") + tmp);
}

void set_case_str() {
  const char* tmp;
  switch (case_sensitivity) {
    case case_sensitive_on: tmp = "on"; break;
    case case_sensitive_off: tmp = "off"; break;
    default: error(_("Unrecognized case-sensitive setting."));
  }
  set_text(&case_sensitive_text, std::string(case_mode == case_mode_auto ? "auto; currently " : "") + tmp);
}

// The checks in automatic mode follow the current language.
void set_type_range_case() {
  // The values are settled before the texts are rebuilt, because the texts are made from them. A
  // check in manual mode keeps its value across language changes, but its text is rebuilt all the
  // same.
  if (range_mode == range_mode_auto) range_check = current_language->la_range_check;
  if (type_mode == type_mode_auto) type_check = current_language->la_type_check;
  if (case_mode == case_mode_auto) case_sensitivity = current_language->la_case_sensitivity;
  set_type_str();
  set_range_str();
  set_case_str();
}

const char lang_frame_mismatch_warn[] = "Warning: the current language does not match this frame.";

// Whether the selected frame's language is known and another than the current one.
bool frame_language_differs() {
  // An unknown frame language counts as no difference, so code without language information gives
  // no warning.
  enum language flang = get_frame_language();
  return flang != language_unknown && flang != current_language->la_language;
}

// Used on return to automatic mode. A frame with no known language gives nothing to follow, so the
// choice falls to set_initial_language.
void language_changed_to_frame_language() {
  enum language flang = get_frame_language();
  if (flang != language_unknown)
    set_language(flang);
  else
    set_initial_language();
}

void show_frame_mismatch(ui_file* file) {
  // Limited to manual mode, since in automatic mode the language is meant to follow the frame. The
  // mode test comes first and spares the frame query.
  if (language_mode == language_mode_manual && frame_language_differs())
    fprintf_filtered(file, "%s\n", lang_frame_mismatch_warn);
}

void show_language_command(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, "the current source language is \"%s\".\n", value);
  show_frame_mismatch(file);
}

// On entry language_text holds what the user typed, not the display form. Each way out rebuilds it
// with set_lang_str, so that a later "show language" prints the setting and not the raw input.
void set_language_command(char*, int, cmd_list_element*) {
  if (language_text == nullptr || *language_text == '\0') {
    printf_unfiltered(_("The currently understood settings are:\n\n"));
    printf_unfiltered(_("local or auto    Automatic setting based on source file\n"));
    for (const language_defn* lang : languages) {
      // Skips the pseudo-languages, whose codes are the lowest in the enum; "local or auto" has
      // its own line above.
      if (lang->la_language <= language_auto) continue;
      // The name is printed a second time with its first letter raised: "fortran" gives "Use the
      // Fortran language".
      printf_unfiltered("%-16s Use the %c%s language\n", lang->la_name, toupper(lang->la_name[0]),
                        lang->la_name + 1);
    }
    set_lang_str();
    return;
  }
  for (const language_defn* lang : languages) {
    if (strcmp(lang->la_name, language_text) != 0) continue;
    // Compares the code and not the name, so "local" and "auto" both land here.
    if (lang->la_language == language_auto) {
      // The mode is set before the language, because set_language builds the text from the mode.
      language_mode = language_mode_automatic;
      language_changed_to_frame_language();
    } else {
      language_mode = language_mode_manual;
      current_language = lang;
      // Assigning current_language directly bypasses set_language, so the automatic checks must be
      // refreshed here.
      set_type_range_case();
    }
    set_lang_str();
    // Marks the new language as already known to the user, so the check after the command does not
    // announce it again.
    expected_language = current_language;
    return;
  }
  // The typed name is copied first because set_lang_str frees language_text. The text is restored
  // before error(), which leaves the function, so a wrong name changes neither the language nor
  // the shown setting.
  std::string typed = language_text;
  set_lang_str();
  error(_("Unknown language `%s'."), typed.c_str());
}

// A mismatch arises from a manual setting: with a language whose type check is off, "set check
// type on" makes the two values differ. In automatic mode set_type_range_case has copied the
// language's own value.
void show_check_mismatch(bool mismatch, const char* text) {
  if (mismatch) printf_unfiltered("%s", text);
}

void show_type_command(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, "type checking is \"%s\".\n", value);
  show_check_mismatch(type_check != current_language->la_type_check,
                      "Warning: the current type check setting does not match the language.\n");
}

void show_range_command(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, "range checking is \"%s\".\n", value);
  show_check_mismatch(range_check != current_language->la_range_check,
                      "Warning: the current range check setting does not match the language.\n");
}

void show_case_command(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, "case sensitivity in name search is \"%s\".\n", value);
  show_check_mismatch(case_sensitivity != current_language->la_case_sensitivity,
                      "Warning: the current case sensitivity setting does not match the language.\n");
}

// Whether the setting's show operation follows ("auto" re-derives silently).
template <typename Check, typename Mode>
bool set_a_check(char** text, Check* check, Mode* mode, const char* unrecognized, bool has_warn, Check on,
                 Check off, Check warn, void (*rebuild)()) {
  // One template serves the three checks because their mode enums agree: 0 is automatic and 1 is
  // manual. Reordering one of those enums would break the casts here.
  if (strcmp(*text, "on") == 0) {
    *check = on;
    *mode = static_cast<Mode>(1);
  } else if (has_warn && strcmp(*text, "warn") == 0) {
    *check = warn;
    *mode = static_cast<Mode>(1);
  } else if (strcmp(*text, "off") == 0) {
    *check = off;
    *mode = static_cast<Mode>(1);
  } else if (strcmp(*text, "auto") == 0) {
    *mode = static_cast<Mode>(0);
    // Takes the check back from the current language and rebuilds the texts, so the typed "auto"
    // turns into, for example, "auto; currently off".
    set_type_range_case();
    return false;
  } else {
    // The warning must come before rebuild(), which frees the typed word. Check and mode are left
    // as they were, so the rebuild puts the previous setting's text back.
    warning(unrecognized, *text);
  }
  rebuild();
  return true;
}

void set_type_command(char*, int from_tty, cmd_list_element* c) {
  if (!set_a_check(&type_text, &type_check, &type_mode, _("Unrecognized type check setting: \"%s\""), true, type_check_on,
              type_check_off, type_check_warn, set_type_str))
    return;
  // Reads type_text only now, after the rebuild has replaced the string; a pointer saved before
  // set_a_check would dangle.
  show_type_command(dorv_stdout, from_tty, c, type_text);
}

void set_range_command(char*, int from_tty, cmd_list_element* c) {
  if (!set_a_check(&range_text, &range_check, &range_mode, _("Unrecognized range check setting: \"%s\""), true,
              range_check_on, range_check_off, range_check_warn, set_range_str))
    return;
  show_range_command(dorv_stdout, from_tty, c, range_text);
}

void set_case_command(char*, int from_tty, cmd_list_element* c) {
  // Case sensitivity has no "warn" state: has_warn is false, so the word "warn" is reported as
  // unrecognized and the warn argument goes unused.
  if (!set_a_check(&case_sensitive_text, &case_sensitivity, &case_mode, _("Unrecognized case-sensitive setting: \"%s\""),
              false, case_sensitive_on, case_sensitive_off, case_sensitive_on, set_case_str))
    return;
  show_case_command(dorv_stdout, from_tty, c, case_sensitive_text);
}

void set_check(char*, int) {
  printf_unfiltered("\"set check\" must be followed by the name of a check subcommand.\n");
  help_list(setchecklist, "set check ", -1, dorv_stdout);
}

void show_check(char*, int from_tty) { cmd_show_list(showchecklist, from_tty, ""); }

// Builds one architecture's table of language types, with the language code as row index. Rows of
// languages not registered when this runs stay zeroed, which the primitive type lookup reads as an
// empty list.
void* language_dorvarch_post_init(dorvarch* dorvarch) {
  auto* l = static_cast<language_arch_info*>(dorvarch_obstack_zalloc(dorvarch, nr_languages * sizeof(language_arch_info)));
  // "local" and "auto" share a code and so fill the same row, with the same function and the same
  // result.
  for (const language_defn* lang : languages) {
    if (lang->la_language_arch_info != nullptr) lang->la_language_arch_info(dorvarch, &l[lang->la_language]);
  }
  return l;
}

// The unknown and automatic pseudo-languages.
int unk_lang_parser() { return 1; }
void unk_lang_error(const char*) { error(_("Attempted to parse an expression with unknown language")); }
void unk_lang_emit_char(int, ui_file*, int) {
  error(_("internal error - unimplemented function unk_lang_emit_char called."));
}
void unk_lang_printchar(int, ui_file*) { error(_("internal error - unimplemented function unk_lang_printchar called.")); }
void unk_lang_printstr(ui_file*, const unsigned char*, unsigned, int, int) {
  error(_("internal error - unimplemented function unk_lang_printstr called."));
}
void unk_lang_print_type(type*, const char*, ui_file*, int, int) {
  error(_("internal error - unimplemented function unk_lang_print_type called."));
}
int unk_lang_val_print(type*, const unsigned char*, int, CORE_ADDR, ui_file*, int, int, int, int) {
  error(_("internal error - unimplemented function unk_lang_val_print called."));
}
int unk_lang_value_print(value*, ui_file*, int, int) {
  error(_("internal error - unimplemented function unk_lang_value_print called."));
}
// Zero means that the address is no trampoline, so skip_language_trampoline goes on to the next
// language.
CORE_ADDR unk_lang_trampoline(frame_info*, CORE_ADDR) { return 0; }
char* unk_lang_demangle(const char* mangled, int options) { return cplus_demangle(mangled, options); }
char* unk_lang_class_name(const char*) { return nullptr; }
const op_print unk_op_print_tab[] = {{nullptr, OP_NULL, PREC_NULL, 0}};
void unknown_language_arch_info(dorvarch* dorvarch, language_arch_info* lai) {
  lai->string_char_type = builtin_type(dorvarch)->builtin_char;
  // One zeroed element is just the terminating null: a valid list with no primitive types.
  lai->primitive_type_vector = static_cast<type**>(dorvarch_obstack_zalloc(dorvarch, sizeof(type*)));
}

// The initializers are positional and must follow the field order of language_defn exactly.
// LANG_MAGIC comes last, where add_language checks it, so a field added to the struct needs its
// value here too.
#define PSEUDO_LANGUAGE(var, name, code)                                                                      \
  const language_defn var = {name, code, range_check_off, type_check_off, case_sensitive_on, array_row_major, \
                             &exp_descriptor_standard, unk_lang_parser, unk_lang_error, null_post_parser,     \
                             unk_lang_printchar, unk_lang_printstr, unk_lang_emit_char, unk_lang_print_type,  \
                             unk_lang_val_print, unk_lang_value_print, unk_lang_trampoline, nullptr,          \
                             basic_nonlocal, basic_lookup_transparent_type, unk_lang_demangle,                \
                             unk_lang_class_name, unk_op_print_tab, 1, 0, default_word_break_characters,      \
                             default_make_symbol_completion_list, unknown_language_arch_info,                 \
                             default_print_array_index, default_pass_by_reference, LANG_MAGIC}
PSEUDO_LANGUAGE(unknown_language_defn, "unknown", language_unknown);
PSEUDO_LANGUAGE(auto_language_defn, "auto", language_auto);
// Carries the code of "auto" under another name, which makes "set language local" a synonym for
// "set language auto".
PSEUDO_LANGUAGE(local_language_defn, "local", language_auto);

}  // namespace

// Adapts basic_lookup_symbol_nonlocal to the descriptor's hook, which passes the domain as a plain
// int.
symbol* basic_nonlocal(const char* name, const char* linkage_name, const block* block, int domain, symtab** s) {
  return basic_lookup_symbol_nonlocal(name, linkage_name, block, static_cast<domain_enum>(domain), s);
}

namespace {

// The names of the languages whose descriptors are not registered yet, so that settings
// naming them (extension languages, symbol languages) keep working.
const char* const kUnregisteredNames[] = {"unknown", "auto",   "c",      "c++", "objective-c", "java",   "fortran",
                                         "modula-2", "asm",   "pascal", "ada", "scheme",      "minimal"};

}  // namespace

void add_language(const language_defn* lang) {
  // The magic number is the last field, so an initializer list that is too short or shifted shows
  // up here instead of as a call through a wrong function pointer later.
  if (lang->la_magic != LANG_MAGIC) {
    fprintf_unfiltered(dorv_stderr, "Magic number of %s language struct wrong\n", lang->la_name);
    internal_error(__FILE__, __LINE__, _("failed internal consistency check"));
  }
  languages.push_back(lang);
}

enum language language_enum(const char* name) {
  // Registered descriptors come first, which is how "local" is found although the table below
  // lacks it.
  for (const language_defn* lang : languages)
    if (strcmp(lang->la_name, name) == 0) return lang->la_language;
  // The index is the language code, so the table must keep the enum's order. With no Ada
  // descriptor registered, "ada" still gives code 10. A name found nowhere gives language_unknown,
  // the same answer as for "unknown" itself.
  for (unsigned i = 0; i < sizeof kUnregisteredNames / sizeof kUnregisteredNames[0]; i++)
    if (strcmp(name, kUnregisteredNames[i]) == 0) return static_cast<enum language>(i);
  return language_unknown;
}

// Returns null for a code without a descriptor, so callers must test the result. For language_auto
// it finds "local", which is registered before "auto".
const language_defn* language_def(enum language lang) {
  for (const language_defn* l : languages)
    if (l->la_language == lang) return l;
  return nullptr;
}


const char* language_str(enum language lang) {
  for (const language_defn* l : languages)
    if (l->la_language == lang) return l->la_name;
  // The unsigned conversion turns a negative code into a large number, so one comparison rejects
  // both ends of the range.
  unsigned i = static_cast<unsigned>(lang);
  return i < sizeof kUnregisteredNames / sizeof kUnregisteredNames[0] ? kUnregisteredNames[i] : "Unknown";
}

// Returns the previous language's code so that a caller can restore it. A code without a
// descriptor leaves everything unchanged, with no error, and the return value does not reveal
// this. The mode is not touched.
enum language set_language(enum language lang) {
  enum language prev = current_language != nullptr ? current_language->la_language : language_unknown;
  for (const language_defn* l : languages) {
    if (l->la_language != lang) continue;
    current_language = l;
    // Must follow the assignment above, since the automatic checks are read from the new
    // descriptor.
    set_type_range_case();
    set_lang_str();
    break;
  }
  return prev;
}

void language_info(int quietly) {
  // The quiet form reports a language once: the line below records it as expected, and the next
  // quiet call returns here until the language changes again.
  if (quietly && expected_language == current_language) return;
  expected_language = current_language;
  printf_unfiltered(_("Current language:  %s\n"), language_text);
  show_frame_mismatch(dorv_stdout);
  if (!quietly) {
    printf_unfiltered(_("Type checking:     %s\n"), type_text);
    show_check_mismatch(type_check != current_language->la_type_check,
                        "Warning: the current type check setting does not match the language.\n");
    printf_unfiltered(_("Range checking:    %s\n"), range_text);
    show_check_mismatch(range_check != current_language->la_range_check,
                        "Warning: the current range check setting does not match the language.\n");
    printf_unfiltered(_("Case sensitivity:  %s\n"), case_sensitive_text);
    show_check_mismatch(case_sensitivity != current_language->la_case_sensitivity,
                        "Warning: the current case sensitivity setting does not match the language.\n");
  }
}

CORE_ADDR skip_language_trampoline(frame_info* frame, CORE_ADDR pc) {
  // Asks the registered languages in order, not just the current one, and takes the first nonzero
  // target.
  for (const language_defn* l : languages)
    if (l->skip_trampoline != nullptr)
      if (CORE_ADDR real_pc = l->skip_trampoline(frame, pc)) return real_pc;
  return 0;
}

char* language_demangle(const language_defn* lang, const char* mangled, int options) {
  return lang != nullptr && lang->la_demangle != nullptr ? lang->la_demangle(mangled, options) : nullptr;
}

char* language_class_name_from_physname(const language_defn* lang, const char* physname) {
  return lang != nullptr && lang->la_class_name_from_physname != nullptr ? lang->la_class_name_from_physname(physname)
                                                                         : nullptr;
}

int language_pass_by_reference(type* t) { return current_language->la_pass_by_reference(t); }
int default_pass_by_reference(type*) { return 0; }

const char* default_word_break_characters() { return " \t\n!@#$%^&*()+=|~`}{[]\"';:?/>.<,-"; }

// Writes the prefix of an array element, such as "[3] = ", with the index formatted by the current
// language, which must be set.
void default_print_array_index(value* index_value, ui_file* stream, int format, int pretty) {
  fprintf_filtered(stream, "[");
  LA_VALUE_PRINT(index_value, stream, format, pretty);
  fprintf_filtered(stream, "] = ");
}

type* language_string_char_type(const language_defn* la, dorvarch* dorvarch) {
  // Before _initialize_language has registered the data key there is no table to read, so plain
  // char is the answer.
  if (la == nullptr || language_dorvarch_data == nullptr) return builtin_type(dorvarch)->builtin_char;
  auto* ld = static_cast<language_arch_info*>(dorvarch_data(dorvarch, language_dorvarch_data));
  return ld[la->la_language].string_char_type;
}

type* language_lookup_primitive_type_by_name(const language_defn* la, dorvarch* dorvarch, const char* name) {
  if (la == nullptr || language_dorvarch_data == nullptr) return nullptr;
  auto* ld = static_cast<language_arch_info*>(dorvarch_data(dorvarch, language_dorvarch_data));
  type** p = ld[la->la_language].primitive_type_vector;
  // The vector ends with a null entry, and a zeroed row has no vector at all; both end the loop.
  // Names are compared exactly, whatever the case sensitivity setting.
  for (; p != nullptr && *p != nullptr; p++)
    if (strcmp(TYPE_NAME(*p), name) == 0) return *p;
  return nullptr;
}

namespace {

// Receives type_check or range_check as an int and depends on both enums having the order off 0,
// warn 1, on 2. "Off" still prints the message to the error stream, without the force of a warning
// or an error.
void report_check(int check, const char* fmt, va_list args) {
  switch (check) {
    case 0:  // off
      vfprintf_filtered(dorv_stderr, fmt, args);
      fprintf_filtered(dorv_stderr, "\n");
      break;
    case 1: vwarning(fmt, args); break;
    // No break is needed because verror does not return; with the check on, type_error and
    // range_error leave their caller too.
    case 2: verror(fmt, args);
    default: internal_error(__FILE__, __LINE__, _("bad switch"));
  }
}

}  // namespace

void type_error(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  report_check(type_check, fmt, args);
  va_end(args);
}

void range_error(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  report_check(range_check, fmt, args);
  va_end(args);
}

type* lang_bool_type() {
  if (current_language == nullptr) return builtin_type(current_dorvarch)->builtin_int;
  const builtin_type_set* bt = builtin_type(current_dorvarch);
  // Prefers a boolean type that the program itself defines. The type code test rejects a symbol
  // that has the right name but some other type, and the built-in type is used instead.
  auto by_name = [&](const char* name) -> type* {
    symbol* sym = lookup_symbol(name, nullptr, VAR_DOMAIN, nullptr, nullptr);
    if (sym != nullptr && sym->type != nullptr && TYPE_CODE(sym->type) == TYPE_CODE_BOOL) return sym->type;
    return nullptr;
  };
  switch (current_language->la_language) {
    case language_cplus:
      if (type* t = by_name("bool")) return t;
      return bt->builtin_bool;
    case language_fortran:
      // Without a "logical" of the program's own, the two-byte Fortran logical.
      if (type* t = by_name("logical")) return t;
      return builtin_f_type(current_dorvarch)->builtin_logical_s2;
    case language_pascal:
    case language_ada:
      if (type* t = by_name("boolean")) return t;
      return bt->builtin_bool;
    case language_java:
      if (type* t = by_name("boolean")) return t;
      return java_boolean_type;
    // Languages without a case above, C among them, use int for truth values.
    default: return bt->builtin_int;
  }
}

int value_true(value* val) { return !value_logical_not(val); }

// What the rest of the debugger asks of the current language.
// Before the registry is set up (unit tests of other modules) C's answers stand.
enum language current_language_enum() {
  return current_language != nullptr ? current_language->la_language : language_c;
}
int current_language_c_style_arrays() { return current_language != nullptr ? current_language->c_style_arrays : 1; }
int current_language_string_lower_bound() {
  return current_language != nullptr ? current_language->string_lower_bound : 0;
}
const char* current_language_word_break_characters() {
  return current_language != nullptr ? current_language->la_word_break_characters() : default_word_break_characters();
}
bool case_sensitivity_is_off() { return case_sensitivity == case_sensitive_off; }
symbol* language_lookup_symbol_nonlocal(enum language lang, const char* name, const char* linkage_name,
                                        const block* block, int domain, symtab** symtab) {
  // Goes by the language given, not the current one, so a symbol can be looked up under its own
  // language's rules.
  const language_defn* l = language_def(lang);
  if (l == nullptr)
    return basic_lookup_symbol_nonlocal(name, linkage_name, block, static_cast<domain_enum>(domain), symtab);
  return l->la_lookup_symbol_nonlocal(name, linkage_name, block, domain, symtab);
}
type* language_lookup_transparent_type(const char* name) {
  if (current_language == nullptr) return basic_lookup_transparent_type(name);
  return current_language->la_lookup_transparent_type(name);
}
void set_language_c_at_startup() {
  set_language(language_c);
  // Keeps the start-up choice from being announced as a change after the first command.
  expected_language = current_language;
}
namespace {

// Whether the selected frame is there, or can be built from the registers already read.
bool frame_known_without_fetch() {
  if (frame_is_selected()) return true;
  // A negative number means that the architecture has no such register, so there is nothing to
  // wait for. Otherwise the program counter must already be in the register cache.
  int pc = dorvarch_pc_regnum(current_dorvarch);
  return pc < 0 || regcache_valid_p(get_current_regcache(), pc);
}

}  // namespace

void check_language_after_command() {
  // Armed again whenever the current language changes, so that the mismatch with the
  // frame is told once per change.
  static bool frame_mismatch_warned = false;
  if (current_language == nullptr) return;
  if (expected_language != current_language) {
    // language_info(1) also updates expected_language, which ends this branch for the following
    // commands.
    if (language_mode == language_mode_automatic) language_info(1);
    frame_mismatch_warned = false;
  }
  // A frame that cannot be read now (or while the program runs in the background) has
  // no language to compare; nor has one that would have to fetch the registers first
  // (those that a "flushregs" has just dropped stay unread).
  bool differs = false;
  // The tests run in order, and the last one guards the frame query from causing a register fetch.
  // If the query raises an error, it is caught and differs stays false, so nothing is printed.
  if (target_has_stack() && !target_executing && !frame_mismatch_warned && frame_known_without_fetch())
    try_catch(RETURN_MASK_ERROR, [&] { differs = frame_language_differs(); });
  if (differs) {
    printf_filtered("%s\n", lang_frame_mismatch_warn);
    frame_mismatch_warned = true;
  }
}

void _initialize_language() {
  language_dorvarch_data = dorvarch_data_register_post_init(language_dorvarch_post_init);
  add_setshow_string_noescape_cmd("language", class_support, &language_text, _("Set the current source language."),
                                  _("Show the current source language."), nullptr, set_language_command,
                                  show_language_command, &setlist, &showlist);
  add_prefix_cmd("check", no_class, set_check, _("Set the status of the type/range checker."), &setchecklist,
                 "set check ", 0, &setlist);
  // "c" also begins "case-sensitive", which joins the same list below; the exact alias makes it
  // mean "check".
  add_alias_cmd("c", "check", no_class, 1, &setlist);
  add_alias_cmd("ch", "check", no_class, 1, &setlist);
  add_prefix_cmd("check", no_class, show_check, _("Show the status of the type/range checker."), &showchecklist,
                 "show check ", 0, &showlist);
  add_alias_cmd("c", "check", no_class, 1, &showlist);
  add_alias_cmd("ch", "check", no_class, 1, &showlist);
  add_setshow_string_noescape_cmd("type", class_support, &type_text, _("Set type checking.  (on/warn/off/auto)"),
                                  _("Show type checking.  (on/warn/off/auto)"), nullptr, set_type_command,
                                  show_type_command, &setchecklist, &showchecklist);
  add_setshow_string_noescape_cmd("range", class_support, &range_text, _("Set range checking.  (on/warn/off/auto)"),
                                  _("Show range checking.  (on/warn/off/auto)"), nullptr, set_range_command,
                                  show_range_command, &setchecklist, &showchecklist);
  add_setshow_string_noescape_cmd("case-sensitive", class_support, &case_sensitive_text,
                                  _("Set case sensitivity in name search.  (on/off/auto)"),
                                  _("Show case sensitivity in name search.  (on/off/auto)"),
                                  _("For Fortran the default is off; for other languages the default is on."),
                                  set_case_command, show_case_command, &setlist, &showlist);
  // These must be registered before set_language below, which searches the registry and would
  // otherwise leave current_language null.
  add_language(&unknown_language_defn);
  add_language(&local_language_defn);
  add_language(&auto_language_defn);
  // Heap copies, because set_text frees the old string when it stores a new one. The set_language
  // call below already replaces all four.
  language_text = xstrdup("auto");
  type_text = xstrdup("auto");
  range_text = xstrdup("auto");
  case_sensitive_text = xstrdup("auto");
  // Finds the "local" descriptor, the first with this code, so the texts start as "auto; currently
  // local" for the language, "auto; currently off" for the type and range checks and "auto;
  // currently on" for case.
  set_language(language_auto);
  expected_language = current_language;
}

bool language_mode_auto() { return language_mode == language_mode_automatic; }
