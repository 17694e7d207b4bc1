// The commands that evaluate and show data: print, call, output, set variable, whatis and
// printf; the format letters and print_formatted.
#include <cstring>
#include <string>
#include <vector>

#include "dorv/arch/dfp.h"
#include "dorv/arch/registry.h"
#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/expr/eval.h"
#include "dorv/expr/expression.h"
#include "dorv/lang/language.h"
#include "dorv/output/annotate.h"
#include "dorv/output/pager.h"
#include "dorv/target/memory.h"
#include "dorv/print/c_print.h"
#include "dorv/print/disasm.h"
#include "dorv/print/printcmd.h"
#include "dorv/print/valprint.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/findvar.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

// Evaluates expressions and shows the results under format letters. The commands decode an
// optional "/FMT" with decode_format, evaluate, and hand the value to print_formatted, which
// treats strings and instructions by address, leaves aggregates to the value printer and sends
// scalars to print_scalar_formatted. print_formatted also advances next_address, which ties these
// commands to "x"; last_format, the default letter, is shared with "x" as well. printf goes its
// own way: the format string is split into pieces, the arguments are evaluated and counted, and
// only then is output produced piece by piece.
char last_format = 'x';
int branch_delay_insns;

// Reads what follows the slash: "8xw " gives count 8, format x and size w, and leaves *string_ptr
// on the expression after the blanks. Letters may come in either order, a later one of the same
// kind replaces an earlier one, and a missing count is 1. '?' marks a letter as not given until
// the defaults oformat and osize fill it in.
format_data decode_format(char** string_ptr, int oformat, int osize) {
  format_data val{1, '?', '?'};
  char* p = *string_ptr;
  if (*p >= '0' && *p <= '9') val.count = atoi(p);
  while (*p >= '0' && *p <= '9') p++;
  while (*p >= 'a' && *p <= 'z') {
    if (*p == 'b' || *p == 'h' || *p == 'w' || *p == 'g')
      val.size = *p++;
    else
      val.format = *p++;
  }
  while (*p == ' ' || *p == '\t') p++;
  *string_ptr = p;
  if (val.format == '?') {
    if (val.size == '?') {
      val.format = static_cast<char>(oformat);
      val.size = static_cast<char>(osize);
    } else {
      // A size alone keeps the default format, except after i: a size says nothing about an
      // instruction, so "x/w" following "x/i" shows hexadecimal.
      val.format = oformat == 'i' ? 'x' : static_cast<char>(oformat);
    }
  } else if (val.size == '?') {
    // An osize of 0 stays 0 in each case, which is how print and output can tell that a size
    // letter was really typed. With a nonzero default, f keeps w or g and turns b or h into g.
    switch (val.format) {
      case 'a':
      case 's': val.size = osize ? 'w' : static_cast<char>(osize); break;
      case 'f': val.size = (osize == 'w' || osize == 'g') ? static_cast<char>(osize) : osize ? 'g' : 0; break;
      case 'c': val.size = osize ? 'b' : static_cast<char>(osize); break;
      default: val.size = static_cast<char>(osize); break;
    }
  }
  return val;
}

namespace {

void validate_format(format_data fmt, const char* cmdname) {
  if (fmt.size != 0) error(_("Size letters are meaningless in \"%s\" command."), cmdname);
  if (fmt.count != 1) error(_("Item count other than 1 is meaningless in \"%s\" command."), cmdname);
  if (fmt.format == 'i') error(_("Format letter \"%c\" is meaningless in \"%s\" command."), fmt.format, cmdname);
}

}  // namespace

// Prints one scalar from the raw bytes at valaddr. A size of 0 means that no unit size was asked
// for; format 0 must have been dealt with by the caller.
void print_scalar_formatted(const unsigned char* valaddr, type* t, int format, int size, ui_file* stream) {
  if (format == 's') {
    val_print(t, valaddr, 0, 0, stream, 0, 0, 0, Val_pretty_default);
    return;
  }
  unsigned len = TYPE_LENGTH(t);
  // Integers too wide to unpack are rendered from their bytes.
  if ((TYPE_CODE(t) == TYPE_CODE_INT || TYPE_CODE(t) == TYPE_CODE_ENUM) && len > sizeof(LONGEST)) {
    switch (format) {
      case 'o': print_octal_chars(stream, valaddr, len); return;
      case 'd':
      case 'u': print_decimal_chars(stream, valaddr, len); return;
      case 't': print_binary_chars(stream, valaddr, len); return;
      case 'x': print_hex_chars(stream, valaddr, len); return;
      case 'c': print_char_chars(stream, valaddr, len); return;
      default: break;
    }
  }
  if (TYPE_CODE(t) == TYPE_CODE_PTR) len = dorvarch_addr_bit(current_dorvarch) / 8;
  LONGEST val_long = 0;
  if (format != 'f') val_long = unpack_long(t, valaddr);
  // Drops the copies of the sign bit that unpacking adds: a one-byte -1 becomes 0xff for x and 255
  // for u, while d keeps the sign. The length test also keeps the shift below the width of
  // LONGEST, where it would be undefined.
  if (format != 'd' && len < sizeof(LONGEST)) val_long &= (LONGEST{1} << (8 * len)) - 1;
  const builtin_type_set* bt = builtin_type(current_dorvarch);
  switch (format) {
    case 'x':
      if (size == 0) {
        print_longest(stream, 'x', 1, val_long);
      } else if (size == 'b' || size == 'h' || size == 'w' || size == 'g') {
        print_longest(stream, size, 1, val_long);
      } else {
        error(_("Undefined output size \"%c\"."), size);
      }
      break;
    case 'd': print_longest(stream, 'd', 1, val_long); break;
    case 'u': print_longest(stream, 'u', 0, val_long); break;
    case 'o':
      if (val_long)
        print_longest(stream, 'o', 1, val_long);
      else
        fprintf_filtered(stream, "0");
      break;
    case 'a': print_address(unpack_pointer(t, valaddr), stream); break;
    case 'c':
      value_print(value_from_longest(TYPE_UNSIGNED(t) ? bt->builtin_true_unsigned_char : bt->builtin_true_char,
                                     val_long),
                  stream, 0, Val_pretty_default);
      break;
    // Chooses the floating type by length alone, so a four-byte integer has its bits read as a
    // float where float has four bytes. A length matching none of the three keeps the value's own
    // type.
    case 'f': {
      type* ft = t;
      if (len == static_cast<unsigned>(TYPE_LENGTH(bt->builtin_float)))
        ft = bt->builtin_float;
      else if (len == static_cast<unsigned>(TYPE_LENGTH(bt->builtin_double)))
        ft = bt->builtin_double;
      else if (len == static_cast<unsigned>(TYPE_LENGTH(bt->builtin_long_double)))
        ft = bt->builtin_long_double;
      print_floating(valaddr, ft, stream);
      break;
    }
    case 't': {
      int width;
      switch (size) {
        case 'b': width = 8; break;
        case 'h': width = 16; break;
        case 'w': width = 32; break;
        case 'g':
        case 0: width = 64; break;
        default: error(_("Undefined output size \"%c\"."), size);
      }
      std::string bits;
      for (int b = width - 1; b >= 0; b--) bits.push_back(((static_cast<ULONGEST>(val_long) >> b) & 1) ? '1' : '0');
      // Without a size the leading zeros go: 5 prints as 101 and 0 as a single 0. With size b the
      // same 5 prints as 00000101.
      if (size == 0) {
        size_t first = bits.find('1');
        bits = first == std::string::npos ? "0" : bits.substr(first);
      }
      fputs_filtered(bits.c_str(), stream);
      break;
    }
    case 0: internal_error(__FILE__, __LINE__, _("failed internal consistency check"));
    default: error(_("Undefined output format \"%c\"."), format);
  }
}

void print_formatted(value* val, int format, int size, ui_file* stream) {
  type* t = check_typedef(value_type(val));
  // Makes a following bare "x" continue after this value: a four-byte integer at 0x1000 leaves
  // 0x1004. The string and instruction branches replace this with the end of what they printed.
  if (VALUE_LVAL(val) == lval_memory) next_address = VALUE_ADDRESS(val) + value_offset(val) + TYPE_LENGTH(t);
  // A nonzero size comes from "x" or an examining display and makes the value's address the start
  // of the string. With size 0, as in "print/s", the value goes to the value printer further down.
  if (size != 0 && format == 's') {
    CORE_ADDR addr = VALUE_ADDRESS(val) + value_offset(val);
    next_address = addr + val_print_string(addr, -1, 1, stream);
    return;
  }
  if (size != 0 && format == 'i') {
    CORE_ADDR addr = VALUE_ADDRESS(val) + value_offset(val);
    wrap_here("    ");
    // The instruction's length in bytes, returned by dorv_print_insn, gives the start of the next
    // one, so "x/3i" can walk through instructions of differing lengths.
    next_address = addr + dorv_print_insn(addr, stream, &branch_delay_insns);
    return;
  }
  // An optimized-out value has no bytes to format: the value printer says so.
  if (format == 0 || format == 's' || value_optimized_out(val) || TYPE_CODE(t) == TYPE_CODE_ARRAY ||
      TYPE_CODE(t) == TYPE_CODE_STRING || TYPE_CODE(t) == TYPE_CODE_STRUCT || TYPE_CODE(t) == TYPE_CODE_UNION ||
      TYPE_CODE(t) == TYPE_CODE_NAMESPACE || TYPE_CODE(t) == TYPE_CODE_REF) {
    value_print(val, stream, format, Val_pretty_default);
    return;
  }
  // A function has no scalar contents of its own: a format shows its address.
  if (TYPE_CODE(t) == TYPE_CODE_FUNC || TYPE_CODE(t) == TYPE_CODE_METHOD) {
    val = value_coerce_function(val);
    // The type has to be taken again, since print_scalar_formatted reads length and kind from t,
    // which still describes the function.
    t = check_typedef(value_type(val));
  }
  print_scalar_formatted(value_contents(val), t, format, size, stream);
}

namespace {

// "print", "call" and "inspect". With inspect (under the epoch interface) the value goes
// into a buffer form that the interface shows in a window of its own:
// "\031(dorv-makebuffer \"EXP\"  N '(\"" VALUE "\") )\030".
void print_command_1(char* exp, int inspect, int voidprint) {
  // An empty cleanup marks the place to unwind to, so the final do_cleanups both resets inspect_it
  // and frees the expression.
  struct cleanup* old_chain = make_cleanup(null_cleanup, nullptr);
  inspect_it = inspect;
  make_cleanup([](void*) { inspect_it = 0; }, nullptr);
  format_data fmt{1, 0, 0};
  if (exp != nullptr && *exp == '/') {
    exp++;
    fmt = decode_format(&exp, last_format, 0);
    validate_format(fmt, "print");
    // Remembered only after validation, so a rejected format does not become the default for print
    // or "x".
    last_format = fmt.format;
  }
  value* val;
  if (exp != nullptr && *exp != '\0') {
    expression* expr = parse_expression(exp);
    make_cleanup_free_expression(expr);
    val = evaluate_expression(expr);
  } else {
    // With no expression a value from the history is shown, and it passes through
    // record_latest_value below just like a new one.
    val = access_value_history(0);
  }
  // call passes voidprint as 0, so a void result prints nothing and is not recorded; print shows
  // it.
  if (voidprint || (val != nullptr && value_type(val) != nullptr && TYPE_CODE(value_type(val)) != TYPE_CODE_VOID)) {
    int histindex = record_latest_value(val);
    // A value kept in the history is marked with its number (a void result is kept too);
    // one without a history number is marked as a bare value.
    if (histindex >= 0)
      annotate_value_history_begin(histindex, value_type(val));
    else
      annotate_value_begin(value_type(val));
    if (inspect)
      printf_unfiltered("\031(dorv-makebuffer \"%s\"  %d '(\"", inspect_quoted(exp != nullptr ? exp : "").c_str(),
                        histindex);
    else if (histindex >= 0)
      printf_filtered("$%d = ", histindex);
    if (histindex >= 0) annotate_value_history_value();
    print_formatted(val, fmt.format, fmt.size, dorv_stdout);
    printf_filtered("\n");
    if (histindex >= 0)
      annotate_value_history_end();
    else
      annotate_value_end();
    if (inspect) printf_unfiltered("\") )\030");
  }
  do_cleanups(old_chain);
}

void print_command(char* exp, int) { print_command_1(exp, 0, 1); }
void call_command(char* exp, int) { print_command_1(exp, 0, 0); }
// Outside the epoch interface the flag is 0 and this is plain print.
void inspect_command(char* exp, int) { print_command_1(exp, epoch_interface, 1); }

void output_command(char* exp, int) {
  struct cleanup* old_chain = make_cleanup(null_cleanup, nullptr);
  format_data fmt{1, 0, 0};
  if (exp != nullptr && *exp == '/') {
    exp++;
    // Zero defaults keep output independent of the letter last used by print or "x", and
    // last_format is not changed here.
    fmt = decode_format(&exp, 0, 0);
    validate_format(fmt, "output");
  }
  expression* expr = parse_expression(exp);
  make_cleanup_free_expression(expr);
  value* val = evaluate_expression(expr);
  annotate_value_begin(value_type(val));
  print_formatted(val, fmt.format, fmt.size, dorv_stdout);
  annotate_value_end();
  wrap_here("");
  dorv_flush(dorv_stdout);
  do_cleanups(old_chain);
}

void set_command(char* exp, int) {
  expression* expr = parse_expression(exp);
  struct cleanup* old_chain = make_cleanup_free_expression(expr);
  evaluate_expression(expr);
  do_cleanups(old_chain);
}

// printf: the format is split into pieces, each with at most one conversion that was
// checked here; only such a piece ever reaches the host's formatter.
enum argclass { literal_piece, int_arg, long_arg, long_long_arg, ptr_arg, string_arg, double_arg, long_double_arg,
                decfloat_arg };

// text is the literal part before a conversion followed by the conversion itself, whose letter is
// the last character. decfloat_size is 4, 8 or 16 bytes for H, D and DD, and otherwise 0.
struct piece {
  std::string text;
  argclass cls;
  int decfloat_size;
};

// Cuts the string just after each conversion letter: "a=%d, b=%s!" becomes "a=%d", ", b=%s" and a
// literal "!". Pieces keep the order of the arguments they consume.
std::vector<piece> split_format(const std::string& f) {
  std::vector<piece> pieces;
  size_t start = 0;
  size_t i = 0;
  while (i < f.size()) {
    if (f[i] != '%') {
      i++;
      continue;
    }
    // A doubled percent is no conversion and stays in the surrounding piece; it is turned into one
    // percent at output.
    if (i + 1 < f.size() && f[i + 1] == '%') {
      i += 2;
      continue;
    }
    size_t conv_start = i++;
    bool seen_hash = false, seen_zero = false, seen_space = false, seen_plus = false;
    while (i < f.size() && strchr("0-+ #", f[i]) != nullptr) {
      if (f[i] == '#') seen_hash = true;
      if (f[i] == '0') seen_zero = true;
      if (f[i] == ' ') seen_space = true;
      if (f[i] == '+') seen_plus = true;
      i++;
    }
    while (i < f.size() && f[i] >= '0' && f[i] <= '9') i++;
    bool seen_prec = false;
    if (i < f.size() && f[i] == '.') {
      seen_prec = true;
      i++;
      while (i < f.size() && f[i] >= '0' && f[i] <= '9') i++;
    }
    int lcount = 0;
    bool seen_h = false, seen_big_l = false, seen_big_h = false, seen_big_d = false, seen_double_big_d = false;
    if (i < f.size() && f[i] == 'h') {
      seen_h = true;
      i++;
    } else if (i < f.size() && f[i] == 'l') {
      lcount++;
      i++;
      if (i < f.size() && f[i] == 'l') {
        lcount++;
        i++;
      }
    } else if (i < f.size() && f[i] == 'L') {
      seen_big_l = true;
      i++;
    } else if (i < f.size() && f[i] == 'H') {
      seen_big_h = true;
      i++;
    } else if (i < f.size() && f[i] == 'D') {
      i++;
      if (i < f.size() && f[i] == 'D') {
        seen_double_big_d = true;
        i++;
      } else {
        seen_big_d = true;
      }
    }
    // Reached for "%*d" and "%.*f" alike. A star would make the host formatter take a further
    // argument, and each piece is given just one.
    if (i < f.size() && f[i] == '*') error(_("`*' not supported for precision or width in printf"));
    if (i >= f.size()) error(_("Incomplete format specifier at end of format string"));
    char c = f[i];
    bool bad = false;
    argclass cls = int_arg;
    int dsize = 0;
    switch (c) {
      // The cases build on each other: u refuses #, then shares the refusal of space and + with o,
      // x and X, then shares the choice of class with d and i. So "%+d" passes and "%+u" does not.
      case 'u':
        if (seen_hash) bad = true;
        [[fallthrough]];
      case 'o':
      case 'x':
      case 'X':
        if (seen_space || seen_plus) bad = true;
        [[fallthrough]];
      case 'd':
      case 'i':
        cls = lcount == 0 ? int_arg : lcount == 1 ? long_arg : long_long_arg;
        if (seen_big_l) bad = true;
        break;
      case 'c':
        cls = int_arg;
        if (lcount || seen_h || seen_big_l || seen_prec || seen_zero || seen_space || seen_plus) bad = true;
        break;
      case 'p':
        cls = ptr_arg;
        if (lcount || seen_h || seen_big_l || seen_prec || seen_zero || seen_space || seen_plus) bad = true;
        break;
      case 's':
        cls = string_arg;
        if (lcount || seen_h || seen_big_l || seen_zero || seen_space || seen_plus) bad = true;
        break;
      case 'e':
      case 'f':
      case 'g':
      case 'E':
      case 'G':
        if (seen_big_h || seen_big_d || seen_double_big_d) {
          cls = decfloat_arg;
          dsize = seen_big_h ? 4 : seen_big_d ? 8 : 16;
        } else {
          cls = seen_big_l ? long_double_arg : double_arg;
        }
        if (lcount || seen_h) bad = true;
        break;
      // This conversion stores a count through its argument instead of printing, which would write
      // to the debugger's own memory.
      case 'n': error(_("Format specifier `n' not supported in printf"));
      default: error(_("Unrecognized format specifier '%c' in printf"), c);
    }
    if (bad) error(_("Inappropriate modifiers to format specifier '%c' in printf"), c);
    (void)conv_start;
    i++;
    pieces.push_back({f.substr(start, i - start), cls, dsize});
    start = i;
  }
  if (start < f.size()) pieces.push_back({f.substr(start), literal_piece, 0});
  return pieces;
}

std::string read_c_string(CORE_ADDR addr) {
  std::string s;
  for (;;) {
    QUIT;
    unsigned char c;
    // One byte at a time, so nothing beyond the terminator is touched; the memory after it may not
    // be readable.
    read_memory(addr + s.size(), &c, 1);
    if (c == 0) break;
    s.push_back(static_cast<char>(c));
    // Checked after the append, so exactly MAX_VALUE_CONTENTS characters are still accepted and
    // one more raises the error. Without a limit, a missing terminator could keep the loop going
    // through memory.
    if (s.size() > MAX_VALUE_CONTENTS)
      error(_("Value of %u bytes exceeds the limit of %u bytes."), static_cast<unsigned>(s.size()), MAX_VALUE_CONTENTS);
  }
  return s;
}

void printf_command(char* arg, int) {
  if (arg == nullptr) error_no_arg(_("format-control string and values to print"));
  char* s = arg;
  while (*s == ' ' || *s == '\t') s++;
  if (*s++ != '"') error(_("Bad format string, missing '\"'."));
  std::string f;
  for (;;) {
    char c = *s++;
    if (c == '\0') error(_("Bad format string, non-terminated '\"'."));
    if (c == '"') break;
    if (c != '\\') {
      f.push_back(c);
      continue;
    }
    // If the text ends right after the backslash, c is the terminating zero and the default case
    // raises an error before s is read any further.
    c = *s++;
    switch (c) {
      case '\\': f.push_back('\\'); break;
      case 'a': f.push_back('\a'); break;
      case 'b': f.push_back('\b'); break;
      case 'f': f.push_back('\f'); break;
      case 'n': f.push_back('\n'); break;
      case 'r': f.push_back('\r'); break;
      case 't': f.push_back('\t'); break;
      case 'v': f.push_back('\v'); break;
      case '"': f.push_back('"'); break;
      default: error(_("Unrecognized escape character \\%c in format string."), c);
    }
  }
  while (*s == ' ' || *s == '\t') s++;
  if (*s != ',' && *s != '\0') error(_("Invalid argument syntax"));
  if (*s == ',') s++;
  while (*s == ' ' || *s == '\t') s++;

  // Done before any argument is evaluated, so a format refused here fails without running calls or
  // assignments among the arguments.
  std::vector<piece> pieces = split_format(f);
  size_t nargs_wanted = 0;
  for (const piece& p : pieces)
    if (p.cls != literal_piece) nargs_wanted++;
  std::vector<value*> args;
  while (*s != '\0') {
    char* s1 = s;
    args.push_back(parse_to_comma_and_eval(&s1));
    s = s1;
    if (*s == ',') s++;
  }
  // Compared after evaluation, so side effects of the arguments remain when this fails, but printf
  // has shown nothing yet. Past this point args[argi++] stays in range.
  if (args.size() != nargs_wanted) error(_("Wrong number of arguments for specified format-string"));

  const builtin_type_set* bt = builtin_type(current_dorvarch);
  size_t argi = 0;
  char buf[512];
  for (const piece& p : pieces) {
    const char* text = p.text.c_str();
    if (p.cls == literal_piece) {
      // No conversion in it but "%%", which the host formatter turns into one '%'.
      snprintf(buf, sizeof buf, "%s", "");
      std::string out;
      for (size_t i = 0; i < p.text.size(); i++) {
        // Copies one percent and steps over its twin, so "100%%" comes out as "100%".
        out.push_back(p.text[i]);
        if (p.text[i] == '%' && i + 1 < p.text.size() && p.text[i + 1] == '%') i++;
      }
      printf_filtered("%s", out.c_str());
      continue;
    }
    value* v = args[argi++];
    std::string out;
    auto format_into = [&](auto x) {
      // The first pass only measures: for "n=%d" and 42 it returns 4. Five characters are then
      // reserved, as snprintf writes a terminating zero, and the string is cut back to 4.
      int n = snprintf(nullptr, 0, text, x);
      if (n < 0) error(_("Bad format string"));
      out.resize(n + 1);
      snprintf(out.data(), out.size(), text, x);
      out.resize(n);
    };
    // The piece's literal text before its conversion may hold "%%".
    switch (p.cls) {
      case int_arg:
      case long_arg: format_into(static_cast<int>(value_as_long(v))); break;
      case long_long_arg: format_into(static_cast<long long>(value_as_long(v))); break;
      case double_arg: {
        // A value of four or eight bytes that is not binary floating point has its bits read as a
        // float or double: a four-byte integer 0x3f800000 prints as 1 with "%g" where float is
        // IEEE single. Other lengths, such as a two-byte integer, go to value_as_double as they
        // are.
        type* t = check_typedef(value_type(v));
        if (TYPE_LENGTH(t) == 4 && TYPE_CODE(t) != TYPE_CODE_FLT) v = value_from_double(bt->builtin_float, unpack_double(bt->builtin_float, value_contents(v), nullptr));
        else if (TYPE_LENGTH(t) == 8 && TYPE_CODE(t) != TYPE_CODE_FLT) v = value_from_double(bt->builtin_double, unpack_double(bt->builtin_double, value_contents(v), nullptr));
        format_into(static_cast<double>(value_as_double(v)));
        break;
      }
      case long_double_arg: format_into(value_as_double(v)); break;
      case string_arg: {
        // The argument is an address in the program, so the text is copied over before the host
        // formatter sees it.
        std::string str = read_c_string(value_as_address(v));
        format_into(str.c_str());
        break;
      }
      case ptr_arg: {
        // The pointer conversion is rebuilt so that the host's own "%p" is never used.
        size_t pct = p.text.rfind('%');
        // No percent follows the conversion within a piece, so the last one found starts it; head
        // keeps the text before it, doubled percents included.
        std::string head = p.text.substr(0, pct);
        std::string width;
        for (size_t i = pct + 1; i < p.text.size() - 1; i++)
          if (p.text[i] >= '0' && p.text[i] <= '9') width.push_back(p.text[i]);
        ULONGEST addr = static_cast<ULONGEST>(value_as_address(v));
        // Address 0x1f under "%12p" is printed with "%#12llx", and a null pointer with "%12s" and
        // the text (nil), so the width holds for both.
        std::string rebuilt = head + "%" + (addr != 0 ? "#" : "") + width + (addr != 0 ? "llx" : "s");
        int n = addr != 0 ? snprintf(nullptr, 0, rebuilt.c_str(), static_cast<unsigned long long>(addr))
                          : snprintf(nullptr, 0, rebuilt.c_str(), "(nil)");
        out.resize(n + 1);
        if (addr != 0)
          snprintf(out.data(), out.size(), rebuilt.c_str(), static_cast<unsigned long long>(addr));
        else
          snprintf(out.data(), out.size(), rebuilt.c_str(), "(nil)");
        out.resize(n);
        break;
      }
      case decfloat_arg: {
        // The value at the size the modifier names, printed as text in place of the
        // conversion: its flags, width and precision do not apply.
        unsigned char dec[16];
        // The source type decides the route: decimal floats are resized, integers and binary
        // floats are converted, and a value of another type prints as 0.
        type* t = check_typedef(value_type(v));
        if (TYPE_CODE(t) == TYPE_CODE_DECFLOAT)
          decimal_convert(value_contents(v), TYPE_LENGTH(t), dec, p.decfloat_size);
        else if (is_integral_type(t))
          decimal_from_integral(v, dec, p.decfloat_size);
        else if (TYPE_CODE(t) == TYPE_CODE_FLT)
          decimal_from_floating(v, dec, p.decfloat_size);
        else
          decimal_from_string(dec, p.decfloat_size, "0");
        char text[MAX_DECIMAL_STRING];
        decimal_to_string(dec, p.decfloat_size, text);
        std::string rebuilt = p.text.substr(0, p.text.rfind('%')) + "%s";
        int n = snprintf(nullptr, 0, rebuilt.c_str(), text);
        if (n < 0) error(_("Bad format string"));
        out.resize(n + 1);
        snprintf(out.data(), out.size(), rebuilt.c_str(), text);
        out.resize(n);
        break;
      }
      default: break;
    }
    // Passed as an argument and not as a format, so percent signs in the text are not interpreted
    // again. Each piece goes out at once, so if a later argument fails, for instance on an
    // unreadable string, the earlier output has already been sent.
    printf_filtered("%s", out.c_str());
  }
}

}  // namespace

void register_symbolic_address_settings();
void register_examine_command();
void register_display_commands();
void register_symbol_info_commands();

// Sets up the printing commands from one place; register_examine_command also creates the unit
// types that "x" and examining displays rely on.
void _initialize_printcmd() {
  register_symbol_info_commands();
  register_display_commands();
  register_examine_command();
  add_com("output", class_vars, output_command,
          _("Like \"print\" but don't put in value history and don't print newline.\n"
            "This is useful in user-defined commands."));
  const char* set_doc =
      _("Evaluate expression EXP and assign result to variable VAR, using assignment\n"
        "syntax appropriate for the current language (VAR = EXP or VAR := EXP for\n"
        "example).  VAR may be a debugger \"convenience\" variable (names starting\n"
        "with $), a register (a few standard names starting with $), or an actual\n"
        "variable in the program being debugged.  EXP is any valid expression.\n"
        "Use \"set variable\" for variables with names identical to set subcommands.\n\n"
        "With a subcommand, this command modifies parts of the dorv environment.\n"
        "You can see these environment settings with the \"show\" command.");
  add_prefix_cmd("set", class_vars, set_command, set_doc, &setlist, "set ", 1, &cmdlist);
  // dbx's name for an assignment.
  if (dbx_commands) add_com("assign", class_vars, set_command, set_doc);
  add_cmd("variable", class_vars, set_command,
          _("Evaluate expression EXP and assign result to variable VAR, using assignment\n"
            "syntax appropriate for the current language (VAR = EXP or VAR := EXP for\n"
            "example).  VAR may be a debugger \"convenience\" variable (names starting\n"
            "with $), a register (a few standard names starting with $), or an actual\n"
            "variable in the program being debugged.  EXP is any valid expression.\n"
            "This may usually be abbreviated to simply \"set\"."),
          &setlist);
  add_com("call", class_vars, call_command,
          _("Call a function in the program.\n"
            "The argument is the function name and arguments, in the notation of the\n"
            "current working language.  The result is printed and saved in the value\n"
            "history, if it is not void."));
  add_com("print", class_vars, print_command,
          _("Print value of expression EXP.\n"
            "Variables accessible are those of the lexical environment of the selected\n"
            "stack frame, plus all those whose scope is global or an entire file.\n\n"
            "$NUM gets previous value number NUM.  $ and $$ are the last two values.\n"
            "$$NUM refers to NUM'th value back from the last one."));
  add_com_alias("p", "print", class_vars, 1);
  add_com("inspect", class_vars, inspect_command,
          _("Same as \"print\" command, except that if you are running in the epoch\n"
            "environment, the value is printed in its own window."));
  add_com("printf", class_vars, printf_command,
          _("printf \"printf format string\", arg1, arg2, arg3, ..., argn\n"
            "This is useful for formatted output in user-defined commands."));
  register_symbolic_address_settings();
}
