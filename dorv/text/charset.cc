// The four character sets and the twelve table translations between them, the current
// host and target sets, conversions through a translation, the identity or the C
// library's iconv, and the "charset", "host-charset" and "target-charset" settings.
#include "dorv/text/charset.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

#include "dorv/text/charset_tables.h"
#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

namespace tables = ixo::dorv::charset_tables;

// One character set as a node of the list headed by all_charsets. Both function members get the
// baton stored next to them as their first argument, so one function could serve several sets with
// different data. A zero valid_host_charset makes check_valid_host_charset refuse the set as host.
struct charset {
  charset* next;
  const char* name;
  int valid_host_charset;
  int (*host_char_print_literally)(void* baton, int host_char);
  void* host_char_print_literally_baton;
  int (*target_char_to_control_char)(void* baton, int target_char, int* target_ctrl_char);
  void* target_char_to_control_char_baton;
};

// One direction of conversion: going from A to B and from B to A takes two of these. A null
// function member is allowed and means a fallback picked in set_host_and_target_charsets: the
// default escape routines for the two escape hooks, identity or iconv for convert_char.
struct translation {
  translation* next;
  const char* from;
  const char* to;
  const char* (*c_target_char_has_backslash_escape)(void* baton, int target_char);
  void* c_target_char_has_backslash_escape_baton;
  int (*c_parse_backslash)(void* baton, int host_char, int* target_char);
  void* c_parse_backslash_baton;
  int (*convert_char)(void* baton, int from, int* to);
  void* convert_char_baton;
};

namespace {

charset* all_charsets;
translation* all_translations;
// Both stay null until the first successful set_host_and_target_charsets; the public functions
// test for that and fall back to ISO-8859-1 behaviour.
charset* current_host_charset;
charset* current_target_charset;
// The variables behind the settings. They hold what was asked for, while the sets in effect are
// the two current_ pointers above.
const char* host_charset_name = "ISO-8859-1";
const char* target_charset_name = "ISO-8859-1";

// The routines in effect for the current pair, each with its baton. set_host_and_target_charsets
// replaces all four pairs together, so they must agree with the current sets; null means that
// nothing has been selected yet.
const char* (*c_target_char_has_backslash_escape_func)(void*, int);
void* c_target_char_has_backslash_escape_baton;
int (*c_parse_backslash_func)(void*, int, int*);
void* c_parse_backslash_baton;
int (*host_char_to_target_func)(void*, int, int*);
void* host_char_to_target_baton;
int (*target_char_to_host_func)(void*, int, int*);
void* target_char_to_host_baton;

// One open iconv descriptor for one ordered pair of sets.
struct cached_iconv {
  charset* from = nullptr;
  charset* to = nullptr;
  // The value (iconv_t)-1, which iconv_open returns on failure, marks an empty cache; from and to
  // mean something only while a descriptor is open.
  iconv_t i = reinterpret_cast<iconv_t>(-1);
};
cached_iconv cached_iconv_host_to_target;
cached_iconv cached_iconv_target_to_host;

// Appends at the tail, so the list keeps the order of registration.
void register_charset(charset* cs) {
  cs->next = nullptr;
  charset** ptr = &all_charsets;
  while (*ptr != nullptr) ptr = &(*ptr)->next;
  *ptr = cs;
}

// Pushes at the head, so if the same pair is registered twice, lookup_translation finds the later
// one.
void register_translation(translation* t) {
  t->next = all_translations;
  all_translations = t;
}

// The match is exact and directional: a translation from B to A does not answer a request for A to
// B. Null is no error here, since the caller may still use identity or iconv.
translation* lookup_translation(const char* from, const char* to) {
  for (translation* t = all_translations; t != nullptr; t = t->next)
    if (strcmp(from, t->from) == 0 && strcmp(to, t->to) == 0) return t;
  return nullptr;
}

// Keeps the name pointer without copying it, so the string must live as long as the set; the
// callers here pass literals.
charset* simple_charset(const char* name, int valid_host_charset, int (*print_literally)(void*, int),
                        void* print_literally_baton, int (*to_control)(void*, int, int*), void* to_control_baton) {
  auto* cs = static_cast<charset*>(xzalloc(sizeof(charset)));
  cs->name = name;
  cs->valid_host_charset = valid_host_charset;
  cs->host_char_print_literally = print_literally;
  cs->host_char_print_literally_baton = print_literally_baton;
  cs->target_char_to_control_char = to_control;
  cs->target_char_to_control_char_baton = to_control_baton;
  return cs;
}

int ascii_print_literally(void*, int c) { return c >= 32 && c < 127; }
// Keeps the low five bits, so both 'A' (0x41) and 'a' (0x61) give 1.
int ascii_to_control(void*, int c, int* ctrl_char) {
  *ctrl_char = c & 037;
  return 1;
}

// The upper range 0xA0 to 0xFF counts as printable only while sevenbit_strings is off; 0x80 to
// 0x9F is refused either way.
int iso_8859_print_literally(void*, int c) {
  return (c >= 0x20 && c <= 0x7e) || (!sevenbit_strings && c >= 0xA0 && c <= 0xff);
}
// The mask 0237 (0x9F) clears bits 5 and 6 but keeps bit 7, so the upper half has control
// characters of its own: 0x41 gives 0x01 and 0xC1 gives 0x81.
int iso_8859_to_control(void*, int c, int* ctrl_char) {
  *ctrl_char = c & 0237;
  return 1;
}

int ebcdic_print_literally(void*, int c) { return c >= 64 && c <= 254; }
// Returns 0 and leaves the output alone: no character of these sets has a control form.
int ebcdic_to_control(void*, int, int*) { return 0; }

charset* iso_8859_family_charset(const char* name) {
  return simple_charset(name, 1, iso_8859_print_literally, nullptr, iso_8859_to_control, nullptr);
}

// The 0 marks the family as unfit for the host side, where ASCII supersets are required; as a
// target it is accepted.
charset* ebcdic_family_charset(const char* name) {
  return simple_charset(name, 0, ebcdic_print_literally, nullptr, ebcdic_to_control, nullptr);
}

// The baton is a table indexed by character code, with -1 where there is no counterpart. The range
// test must come before the indexing, because a sign-extended char arrives negative. On failure
// *to is left untouched.
int table_convert_char(void* baton, int from, int* to) {
  const int* table = static_cast<const int*>(baton);
  if (0 <= from && from <= 255 && table[from] != -1) {
    *to = table[from];
    return 1;
  }
  return 0;
}

translation* table_translation(const char* from, const char* to, const int* table,
                               const char* (*c_target_char_has_backslash_escape)(void*, int),
                               void* backslash_escape_baton, int (*c_parse_backslash)(void*, int, int*),
                               void* parse_backslash_baton) {
  auto* t = static_cast<translation*>(xzalloc(sizeof(translation)));
  t->from = from;
  t->to = to;
  t->c_target_char_has_backslash_escape = c_target_char_has_backslash_escape;
  t->c_target_char_has_backslash_escape_baton = backslash_escape_baton;
  t->c_parse_backslash = c_parse_backslash;
  t->c_parse_backslash_baton = parse_backslash_baton;
  t->convert_char = table_convert_char;
  // The const is cast away just to fit the void* baton; table_convert_char casts it back and does
  // no more than read.
  t->convert_char_baton = const_cast<int*>(table);
  return t;
}

// The null hooks make set_host_and_target_charsets install the default escape routines, which work
// through the current conversion functions.
translation* simple_table_translation(const char* from, const char* to, const int* table) {
  return table_translation(from, to, table, nullptr, nullptr, nullptr, nullptr);
}

// The C escapes, in host terms.
const struct {
  // Codes are decimal and hold for any host set that extends ASCII. The last entry, for the null
  // character, serves printing; default_c_parse_backslash passes over it.
  int host_char;
  char letter;
} c_escapes[] = {{7, 'a'}, {8, 'b'}, {12, 'f'}, {10, 'n'}, {13, 'r'}, {9, 't'}, {11, 'v'}, {0, '0'}};

// Converts to the host set first, so one escape table serves every target. With identical sets, 10
// stays 10 and gives "n". The result lies in a static buffer that the next successful call
// overwrites, so use or copy it before asking again.
const char* default_c_target_char_has_backslash_escape(void*, int target_char) {
  static char escape[2];
  int host_char;
  // A character without a host counterpart cannot be matched against the table, so it has no
  // escape.
  if (!target_char_to_host(target_char, &host_char)) return nullptr;
  for (const auto& e : c_escapes)
    if (e.host_char == host_char) {
      escape[0] = e.letter;
      escape[1] = '\0';
      return escape;
    }
  return nullptr;
}

// Works the other way round: the letter 'n' finds host code 10, which is then converted to the
// target set. A 0 means either that the letter is no escape or that the target set lacks the
// character.
int default_c_parse_backslash(void*, int host_char, int* target_char) {
  // '0' is skipped, so a typed zero returns 0 here and is left to the caller.
  for (const auto& e : c_escapes)
    if (e.letter != '0' && e.letter == host_char) return host_char_to_target(e.host_char, target_char);
  return 0;
}

// Accepts any value without a range check, unlike table_convert_char.
int identity_either_char_to_other(void*, int either_char, int* other_char) {
  *other_char = either_char;
  return 1;
}

// Makes the cache hold an open descriptor for this ordered pair. Returns 0 when it is ready and -1
// when iconv does not offer the conversion, leaving the wording of that error to the caller; a
// failed close raises an error from here.
int check_iconv_cache(cached_iconv* ci, charset* from, charset* to) {
  if (ci->i != reinterpret_cast<iconv_t>(-1)) {
    // Comparing pointers is enough, since sets are looked up from one list and not copied.
    if (ci->from == from && ci->to == to) return 0;
    if (iconv_close(ci->i) == -1)
      error(_("Error closing `iconv' descriptor for `%s'-to-`%s' character conversion: %s"), ci->from->name,
            ci->to->name, safe_strerror(errno));
    // Marked empty before the open below, which may fail; otherwise a later call would close the
    // same descriptor twice.
    ci->i = reinterpret_cast<iconv_t>(-1);
  }
  // iconv_open takes the destination first, the reverse of this function's parameters.
  iconv_t i = iconv_open(to->name, from->name);
  if (i == reinterpret_cast<iconv_t>(-1)) return -1;
  ci->i = i;
  ci->from = from;
  ci->to = to;
  return 0;
}

// Converts exactly one byte into one byte, so it suits single-byte sets. The result goes through
// unsigned char, so a byte 0xE9 comes out as 233 and not as a negative number.
int cached_iconv_convert(void* baton, int from_char, int* to_char) {
  auto* ci = static_cast<cached_iconv*>(baton);
  char from = static_cast<char>(from_char);
  char to = 0;
  char* from_ptr = &from;
  char* to_ptr = &to;
  size_t from_left = 1, to_left = 1;
  // Null buffers put the descriptor back into its initial shift state, so that an earlier
  // conversion cannot influence this one.
  iconv(ci->i, nullptr, nullptr, nullptr, nullptr);
  size_t count = iconv(ci->i, &from_ptr, &from_left, &to_ptr, &to_left);
  if (count == static_cast<size_t>(-1)) {
    // EILSEQ is the ordinary "no counterpart" answer. Other failures, such as E2BIG when the
    // result needs more than the one byte of room, are treated as internal errors.
    if (errno == EILSEQ) return 0;
    internal_error(__FILE__, __LINE__, _("Error converting character `%d' from `%s' to `%s' character set: %s"),
                   from_char, ci->from->name, ci->to->name, safe_strerror(errno));
  }
  // Both counters start at 1 and must reach 0: the input byte consumed and one output byte
  // written.
  if (from_left != 0 || to_left != 0)
    internal_error(__FILE__, __LINE__, _("Error converting character `%d' from `%s' to `%s' character set: %s"),
                   from_char, ci->from->name, ci->to->name, "input or output left over");
  *to_char = static_cast<unsigned char>(to);
  return 1;
}

// Makes the pair current in three steps: find the translations, make sure both directions can be
// converted, then install functions and sets. The installation after the checks raises no errors.
// If host and target differ, both must be non-null, because check_iconv_cache reads both names.
void set_host_and_target_charsets(charset* host, charset* target) {
  translation* h2t = nullptr;
  translation* t2h = nullptr;
  if (host != nullptr && target != nullptr) {
    h2t = lookup_translation(host->name, target->name);
    t2h = lookup_translation(target->name, host->name);
  }
  // Every check comes before any change, so a refused pair leaves the sets as they were.
  if (host != target) {
    // iconv is consulted only where no table converts this direction. The tables registered in
    // _initialize_charset cover all twelve ordered pairs of the four sets, so this matters for a
    // set added without tables.
    if ((h2t == nullptr || h2t->convert_char == nullptr) &&
        check_iconv_cache(&cached_iconv_host_to_target, host, target) == -1)
      error(_("DORV can't convert from the `%s' character set to `%s'."), host->name, target->name);
    if ((t2h == nullptr || t2h->convert_char == nullptr) &&
        check_iconv_cache(&cached_iconv_target_to_host, target, host) == -1)
      error(_("DORV can't convert from the `%s' character set to `%s'."), target->name, host->name);
  }
  // The escape query starts from a target character, so its hook comes from the target-to-host
  // translation; parsing starts from a typed host character and uses the opposite one below.
  if (t2h != nullptr && t2h->c_target_char_has_backslash_escape != nullptr) {
    c_target_char_has_backslash_escape_func = t2h->c_target_char_has_backslash_escape;
    c_target_char_has_backslash_escape_baton = t2h->c_target_char_has_backslash_escape_baton;
  } else {
    c_target_char_has_backslash_escape_func = default_c_target_char_has_backslash_escape;
    c_target_char_has_backslash_escape_baton = nullptr;
  }
  if (h2t != nullptr && h2t->c_parse_backslash != nullptr) {
    c_parse_backslash_func = h2t->c_parse_backslash;
    c_parse_backslash_baton = h2t->c_parse_backslash_baton;
  } else {
    c_parse_backslash_func = default_c_parse_backslash;
    c_parse_backslash_baton = nullptr;
  }
  // Prefers a table, then identity, then iconv. The iconv branch relies on the checks above having
  // opened the cache for the same direction, so the conditions here and there must be kept in
  // step.
  auto choose = [](translation* t, charset* a, charset* b, cached_iconv* cache, int (**func)(void*, int, int*),
                   void** baton) {
    if (t != nullptr && t->convert_char != nullptr) {
      *func = t->convert_char;
      *baton = t->convert_char_baton;
    } else if (a == b) {
      *func = identity_either_char_to_other;
      *baton = nullptr;
    } else {
      *func = cached_iconv_convert;
      *baton = cache;
    }
  };
  // Each direction gets the cache that was checked for it above; swapping them would convert the
  // wrong way.
  choose(h2t, host, target, &cached_iconv_host_to_target, &host_char_to_target_func, &host_char_to_target_baton);
  choose(t2h, target, host, &cached_iconv_target_to_host, &target_char_to_host_func, &target_char_to_host_baton);
  current_host_charset = host;
  current_target_charset = target;
}

// error does not return, so callers may use the result without testing for null.
charset* lookup_charset_or_error(const char* name) {
  charset* cs = lookup_charset(name);
  if (cs == nullptr) error(_("DORV doesn't know of any character set named `%s'."), name);
  return cs;
}

void check_valid_host_charset(charset* cs) {
  if (!cs->valid_host_charset) error(_("DORV can't use `%s' as its host character set."), cs->name);
}

// The choices offered by the settings, ended by null. Each name must match a registered set
// exactly, or the lookup in the set functions fails; the host list leaves out the sets that
// check_valid_host_charset refuses.
const char* host_charset_enum[] = {"ASCII", "ISO-8859-1", nullptr};
const char* target_charset_enum[] = {"ASCII", "ISO-8859-1", "EBCDIC-US", "IBM1047", nullptr};

// One name serves both sides, so it must pass the host check as well. Copying it into
// target_charset_name keeps the "target-charset" setting in line with the sets now in effect.
void set_charset_sfunc(char*, int, cmd_list_element*) {
  charset* cs = lookup_charset_or_error(host_charset_name);
  check_valid_host_charset(cs);
  target_charset_name = host_charset_name;
  set_host_and_target_charsets(cs, cs);
}

void set_host_charset_sfunc(char*, int, cmd_list_element*) { set_host_charset(host_charset_name); }
void set_target_charset_sfunc(char*, int, cmd_list_element*) { set_target_charset(target_charset_name); }

// Reports the sets in effect and ignores the value it is handed, so that one command can cover
// both sides.
void show_charset(ui_file* file, int, cmd_list_element*, const char*) {
  if (current_host_charset == current_target_charset) {
    fprintf_filtered(file, _("The current host and target character set is `%s'.\n"), host_charset());
  } else {
    fprintf_filtered(file, _("The current host character set is `%s'.\n"), host_charset());
    fprintf_filtered(file, _("The current target character set is `%s'.\n"), target_charset());
  }
}

void show_host_charset_name(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("The host character set is \"%s\".\n"), value);
}

void show_target_charset_name(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("The target character set is \"%s\".\n"), value);
}

}  // namespace

// The comparison is case-sensitive; an unknown name gives null, which lookup_charset_or_error
// turns into an error.
charset* lookup_charset(const char* name) {
  for (charset* cs = all_charsets; cs != nullptr; cs = cs->next)
    if (strcmp(name, cs->name) == 0) return cs;
  return nullptr;
}

// Changes the host side and keeps the target, but the whole pair is checked and installed again,
// because every conversion function depends on both sets.
void set_host_charset(const char* name) {
  charset* cs = lookup_charset_or_error(name);
  check_valid_host_charset(cs);
  set_host_and_target_charsets(cs, current_target_charset);
}

// Needs no host check: any registered set may be the target.
void set_target_charset(const char* name) {
  charset* cs = lookup_charset_or_error(name);
  set_host_and_target_charsets(current_host_charset, cs);
}

// Before start-up has selected the sets, both are ISO-8859-1 and nothing is translated.
const char* host_charset() { return current_host_charset != nullptr ? current_host_charset->name : "ISO-8859-1"; }
const char* target_charset() {
  return current_target_charset != nullptr ? current_target_charset->name : "ISO-8859-1";
}

int host_char_print_literally(int c) {
  if (current_host_charset == nullptr) return iso_8859_print_literally(nullptr, c);
  return current_host_charset->host_char_print_literally(current_host_charset->host_char_print_literally_baton, c);
}

// Returns 0 when the target set has no control form for the character, as the EBCDIC family does.
int target_char_to_control_char(int c, int* ctrl_char) {
  if (current_target_charset == nullptr) return iso_8859_to_control(nullptr, c, ctrl_char);
  return current_target_charset->target_char_to_control_char(current_target_charset->target_char_to_control_char_baton,
                                                              c, ctrl_char);
}

// Before any selection the character passes through unchanged and the call succeeds.
int host_char_to_target(int c, int* target_c) {
  if (host_char_to_target_func == nullptr) return identity_either_char_to_other(nullptr, c, target_c);
  return host_char_to_target_func(host_char_to_target_baton, c, target_c);
}

int target_char_to_host(int c, int* host_c) {
  if (target_char_to_host_func == nullptr) return identity_either_char_to_other(nullptr, c, host_c);
  return target_char_to_host_func(target_char_to_host_baton, c, host_c);
}

// The default routine answers from a static buffer, so a caller should not hold on to the pointer
// across calls.
const char* c_target_char_has_backslash_escape(int target_char) {
  if (c_target_char_has_backslash_escape_func == nullptr)
    return default_c_target_char_has_backslash_escape(nullptr, target_char);
  return c_target_char_has_backslash_escape_func(c_target_char_has_backslash_escape_baton, target_char);
}

int c_parse_backslash(int host_char, int* target_char) {
  if (c_parse_backslash_func == nullptr) return default_c_parse_backslash(nullptr, host_char, target_char);
  return c_parse_backslash_func(c_parse_backslash_baton, host_char, target_char);
}

// The order matters: sets and translations must be registered before the initial pair is selected,
// since the selection looks both up by name.
void _initialize_charset() {
  register_charset(simple_charset("ASCII", 1, ascii_print_literally, nullptr, ascii_to_control, nullptr));
  register_charset(iso_8859_family_charset("ISO-8859-1"));
  register_charset(ebcdic_family_charset("EBCDIC-US"));
  register_charset(ebcdic_family_charset("IBM1047"));

  // The first name is the source and the second the destination, and the table must run the same
  // way; a swapped pair would go unnoticed here and convert wrongly later.
  register_translation(simple_table_translation("ASCII", "ISO-8859-1", tables::ascii_to_iso_8859_1));
  register_translation(simple_table_translation("ASCII", "EBCDIC-US", tables::ascii_to_ebcdic_us));
  register_translation(simple_table_translation("ASCII", "IBM1047", tables::ascii_to_ibm1047));
  register_translation(simple_table_translation("ISO-8859-1", "ASCII", tables::iso_8859_1_to_ascii));
  register_translation(simple_table_translation("ISO-8859-1", "EBCDIC-US", tables::iso_8859_1_to_ebcdic_us));
  register_translation(simple_table_translation("ISO-8859-1", "IBM1047", tables::iso_8859_1_to_ibm1047));
  register_translation(simple_table_translation("EBCDIC-US", "ASCII", tables::ebcdic_us_to_ascii));
  register_translation(simple_table_translation("EBCDIC-US", "ISO-8859-1", tables::ebcdic_us_to_iso_8859_1));
  register_translation(simple_table_translation("EBCDIC-US", "IBM1047", tables::ebcdic_us_to_ibm1047));
  register_translation(simple_table_translation("IBM1047", "ASCII", tables::ibm1047_to_ascii));
  register_translation(simple_table_translation("IBM1047", "ISO-8859-1", tables::ibm1047_to_iso_8859_1));
  register_translation(simple_table_translation("IBM1047", "EBCDIC-US", tables::ibm1047_to_ebcdic_us));

  // Both sets are chosen together, so that neither is ever checked against no set.
  charset* host = lookup_charset_or_error(host_charset_name);
  // The same host check as the set commands apply, so the starting value of host_charset_name has
  // to pass it too.
  check_valid_host_charset(host);
  set_host_and_target_charsets(host, lookup_charset_or_error(target_charset_name));

  // Shares host_charset_name and its list with "host-charset" below; the two settings differ in
  // the function run after a change, which here moves the target as well.
  add_setshow_enum_cmd("charset", class_support, host_charset_enum, &host_charset_name,
                       _("Set the host and target character sets."), _("Show the host and target character sets."),
                       _("The `host character set' is the one used by the system DORV is running on.\n"
                         "The `target character set' is the one used by the program being debugged.\n"
                         "You may only use supersets of ASCII for your host character set; DORV does\n"
                         "not support any others.\n"
                         "To see a list of the character sets DORV supports, type `set charset <TAB>'."),
                       set_charset_sfunc, show_charset, &setlist, &showlist);
  add_setshow_enum_cmd("host-charset", class_support, host_charset_enum, &host_charset_name,
                       _("Set the host character set."), _("Show the host character set."),
                       _("The `host character set' is the one used by the system DORV is running on.\n"
                         "You may only use supersets of ASCII for your host character set; DORV does\n"
                         "not support any others.\n"
                         "To see a list of the character sets DORV supports, type `set host-charset <TAB>'."),
                       set_host_charset_sfunc, show_host_charset_name, &setlist, &showlist);
  // Has its own variable and the longer list, as the EBCDIC sets are allowed on this side.
  add_setshow_enum_cmd("target-charset", class_support, target_charset_enum, &target_charset_name,
                       _("Set the target character set."), _("Show the target character set."),
                       _("The `target character set' is the one used by the program being debugged.\n"
                         "DORV translates characters and strings between the host and target\n"
                         "character sets as needed.\n"
                         "To see a list of the character sets DORV supports, type `set target-charset'<TAB>"),
                       set_target_charset_sfunc, show_target_charset_name, &setlist, &showlist);
}
